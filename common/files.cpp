#include "common/files.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opens for reading without blocking on a FIFO, then checks the descriptor:
// a regular file of min..max bytes. The descriptor is left blocking.
int open_regular(const char* path, uint64_t min, uint64_t max, int* fd_out, uint64_t* size_out) {
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return FILE_MISSING;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return FILE_READ_FAILED;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return FILE_NOT_REGULAR;
    }
    const uint64_t n = (uint64_t)st.st_size;
    if (st.st_size < 0 || n < min || n > max) {
        ::close(fd);
        return FILE_BAD_SIZE;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    *fd_out = fd;
    *size_out = n;
    return FILE_OK;
}

// The platform side of a rewrite sits in the next four functions.

// Creates the temporary file as a new regular file. Whatever was left at its
// name (a stale file, a link, a FIFO) is removed first, and the create is
// exclusive and never follows a link, so nothing planted there is written
// through or waited on. A folder cannot be removed and refuses the save.
FILE* temp_create(const char* tmp, int* err) {
    if (::unlink(tmp) != 0 && errno != ENOENT && errno != EISDIR && errno != EPERM) {
        *err = errno;
        return nullptr;
    }
    const int fd = ::open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        *err = errno;
        return nullptr;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // Something swapped in between the create and the check: not ours
        // to remove.
        *err = EINVAL;
        ::close(fd);
        return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        *err = errno;
        ::close(fd);
        ::unlink(tmp);
    }
    return f;
}

// Puts the written bytes on the disk before the rename makes them the file.
bool sync_file(FILE* f, int* err) {
    if (::fsync(::fileno(f)) == 0) return true;
    *err = errno;
    return false;
}

// Replaces to by from in one step.
bool rename_over(const char* from, const char* to, int* err) {
    if (::rename(from, to) == 0) return true;
    *err = errno;
    return false;
}

void remove_file(const char* path) { ::unlink(path); }

struct Bytes {
    const void* data;
    size_t size;
};

int fill_bytes(FILE* f, void* ctx) {
    const Bytes* b = static_cast<const Bytes*>(ctx);
    return b->size == 0 || std::fwrite(b->data, 1, b->size, f) == b->size;
}

}  // namespace

const char* file_status_text(int status) {
    switch (status) {
    case FILE_OK: return "can be read";
    case FILE_MISSING: return "cannot be opened";
    case FILE_NOT_REGULAR: return "is not a regular file";
    case FILE_BAD_SIZE: return "is too large or too small";
    default: return "could not be read";
    }
}

int file_probe(const char* path, uint64_t max) {
    int fd = -1;
    uint64_t n = 0;
    const int st = open_regular(path, 0, max, &fd, &n);
    if (st == FILE_OK) ::close(fd);
    return st;
}

int file_read_all(const char* path, uint64_t min, uint64_t max, uint8_t** data, uint64_t* size) {
    int fd = -1;
    uint64_t n = 0;
    if (max > (uint64_t)SIZE_MAX - 1) max = (uint64_t)SIZE_MAX - 1;
    const int st = open_regular(path, min, max, &fd, &n);
    if (st != FILE_OK) return st;
    uint8_t* buf = (uint8_t*)std::malloc((size_t)n + 1);
    if (!buf) {
        ::close(fd);
        return FILE_READ_FAILED;
    }
    uint64_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(fd, buf + got, (size_t)(n - got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += (uint64_t)r;
    }
    // One more byte means the file grew since it was measured: it is no
    // longer the file that was checked.
    uint8_t extra;
    ssize_t more;
    do more = ::read(fd, &extra, 1);
    while (more < 0 && errno == EINTR);
    ::close(fd);
    if (got != n || more != 0) {
        std::free(buf);
        return FILE_READ_FAILED;
    }
    buf[n] = 0;
    *data = buf;
    *size = n;
    return FILE_OK;
}

FILE* file_open_read(const char* path, uint64_t max, int* status) {
    int fd = -1;
    uint64_t n = 0;
    int st = open_regular(path, 0, max, &fd, &n);
    FILE* f = nullptr;
    if (st == FILE_OK) {
        f = ::fdopen(fd, "rb");
        if (!f) {
            ::close(fd);
            st = FILE_READ_FAILED;
        }
    }
    if (status) *status = st;
    return f;
}

int file_replace(const char* path, FileFill fill, void* ctx) { return file_replace_then(path, fill, ctx, nullptr, nullptr); }

int file_replace_then(const char* path, FileFill fill, void* ctx, FileReady ready, void* ready_ctx) {
    char tmp[PATH_MAX + 8];
    const int len = std::snprintf(tmp, sizeof tmp, "%s.tmp", path);
    if (len < 0 || (size_t)len >= sizeof tmp) {
        std::fprintf(stderr, "Could not save %s: the name is too long\n", path);
        return 0;
    }
    int err = 0;
    FILE* f = temp_create(tmp, &err);
    if (!f) {
        std::fprintf(stderr, "Could not save %s (%s); the previous file is kept\n", path, std::strerror(err));
        return 0;
    }
    bool ok = fill(f, ctx) != 0;
    err = ok ? 0 : EIO;
    if (std::fflush(f) != 0 || std::ferror(f)) {
        if (!err) err = errno ? errno : EIO;
        ok = false;
    }
    if (ok && !sync_file(f, &err)) ok = false;
    if (std::fclose(f) != 0 && ok) {
        err = errno;
        ok = false;
    }
    if (ok && ready && !ready(ready_ctx)) {
        err = ECANCELED;
        ok = false;
    }
    if (ok && !rename_over(tmp, path, &err)) ok = false;
    if (!ok) {
        remove_file(tmp);
        std::fprintf(stderr, "Could not save %s (%s); the previous file is kept\n", path, std::strerror(err));
    }
    return ok ? 1 : 0;
}

int file_replace_bytes(const char* path, const void* data, size_t size) {
    Bytes b{data, size};
    return file_replace(path, fill_bytes, &b);
}
