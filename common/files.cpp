#include "common/files.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/os.h"

namespace {

// The platform side (opening, the temporary file, the flush to disk, the
// rename, the append) is in the os_ seam; this file is the same on every
// platform.

// Longest path a rewrite takes, in UTF-8 bytes with the ending zero.
constexpr size_t PATH_BYTES = 4096;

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
    FILE* f = nullptr;
    uint64_t n = 0;
    const int st = os_open_regular(path, 0, max, &f, &n);
    if (st == FILE_OK) std::fclose(f);
    return st;
}

int file_read_all(const char* path, uint64_t min, uint64_t max, uint8_t** data, uint64_t* size) {
    FILE* f = nullptr;
    uint64_t n = 0;
    if (max > (uint64_t)SIZE_MAX - 1) max = (uint64_t)SIZE_MAX - 1;
    const int st = os_open_regular(path, min, max, &f, &n);
    if (st != FILE_OK) return st;
    uint8_t* buf = (uint8_t*)std::malloc((size_t)n + 1);
    if (!buf) {
        std::fclose(f);
        return FILE_READ_FAILED;
    }
    const uint64_t got = n ? std::fread(buf, 1, (size_t)n, f) : 0;
    // One more byte means the file grew since it was measured: it is no
    // longer the file that was checked.
    const bool more = std::fgetc(f) != EOF;
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (got != n || more || failed) {
        std::free(buf);
        return FILE_READ_FAILED;
    }
    buf[n] = 0;
    *data = buf;
    *size = n;
    return FILE_OK;
}

FILE* file_open_read(const char* path, uint64_t max, int* status) {
    FILE* f = nullptr;
    uint64_t n = 0;
    const int st = os_open_regular(path, 0, max, &f, &n);
    if (status) *status = st;
    return st == FILE_OK ? f : nullptr;
}

namespace {
thread_local int last_replace_error = 0;
}  // namespace

int file_replace_error(void) { return last_replace_error; }

int file_replace(const char* path, FileFill fill, void* ctx) { return file_replace_then(path, fill, ctx, nullptr, nullptr); }

int file_replace_then(const char* path, FileFill fill, void* ctx, FileReady ready, void* ready_ctx) {
    char tmp[PATH_BYTES + 8];
    const int len = std::snprintf(tmp, sizeof tmp, "%s.tmp", path);
    if (len < 0 || (size_t)len >= sizeof tmp) {
        std::fprintf(stderr, "Could not save %s: the name is too long\n", path);
        last_replace_error = ENAMETOOLONG;
        return 0;
    }
    int err = 0;
    FILE* f = os_temp_create(tmp, &err);
    if (!f) {
        std::fprintf(stderr, "Could not save %s (%s); the previous file is kept\n", path, std::strerror(err));
        last_replace_error = err;
        return 0;
    }
    // A write the stream refused (a full disk, the file size limit) says
    // why in errno; a filler that gave up on its own has no such cause.
    errno = 0;
    bool ok = fill(f, ctx) != 0;
    if (!ok) err = std::ferror(f) && errno ? errno : EIO;
    errno = 0;
    if (std::fflush(f) != 0 || std::ferror(f)) {
        if (!err) err = errno ? errno : EIO;
        ok = false;
    }
    if (ok && !os_sync(f, &err)) ok = false;
    errno = 0;
    if (std::fclose(f) != 0 && ok) {
        err = errno ? errno : EIO;
        ok = false;
    }
    if (ok && ready && !ready(ready_ctx)) {
        err = ECANCELED;
        ok = false;
    }
    if (ok && !os_rename_over(tmp, path, &err)) ok = false;
    if (!ok) {
        int gone_err = 0;
        os_remove(tmp, &gone_err);
        std::fprintf(stderr, "Could not save %s (%s); the previous file is kept\n", path, std::strerror(err));
        last_replace_error = err;
    }
    return ok ? 1 : 0;
}

int file_dir_writable(const char* dir, int* err) {
    const size_t n = std::strlen(dir);
    const bool sep = n > 0 && (dir[n - 1] == '/' || dir[n - 1] == '\\');
    // A name of this process and this call alone: two copies starting at
    // once, or two threads, never create, or remove, each other's test file.
    static std::atomic<unsigned> probes{0};
    char probe[PATH_BYTES];
    const int len = std::snprintf(probe, sizeof probe, "%s%s.write_check.%lu.%u.tmp", dir, sep ? "" : "/",
                                  os_process_id(), probes.fetch_add(1));
    if (n == 0 || len < 0 || (size_t)len >= sizeof probe) {
        *err = n == 0 ? ENOENT : ENAMETOOLONG;
        return 0;
    }
    FILE* f = os_temp_create(probe, err);
    if (!f) return 0;
    std::fclose(f);
    int gone_err = 0;
    os_remove(probe, &gone_err);
    return 1;
}

int file_move(const char* from, const char* to) {
    int err = 0;
    if (os_rename_over(from, to, &err)) return 1;
    std::fprintf(stderr, "Could not move %s to %s (%s)\n", from, to, std::strerror(err));
    return 0;
}

int file_remove(const char* path) {
    int err = 0;
    if (os_remove(path, &err)) return 1;
    std::fprintf(stderr, "Could not remove %s (%s)\n", path, std::strerror(err));
    return 0;
}

int file_append_line(const char* path, const void* data, size_t size) {
    int err = 0;
    const intptr_t fd = os_append_open(path, &err);
    if (fd < 0) {
        std::fprintf(stderr, "Could not add to %s (%s)\n", path, std::strerror(err));
        return 0;
    }
    uint64_t was = 0;
    bool ok = os_append_size(fd, &was) != 0;
    if (!ok) err = EIO;
    // A line cut short (by a kill mid-append) is ended first, so that the
    // new line never merges with it; a reader skips the cut one.
    char last = '\n';
    if (ok && was > 0 && os_append_last_byte(fd, was, &last) && last != '\n') ok = os_append_write(fd, "\n", 1, &err) != 0;
    if (ok) ok = os_append_write(fd, data, size, &err) != 0;
    if (!ok && !os_append_cut(fd, was))
        std::fprintf(stderr, "Could not cut %s back after a failed write\n", path);
    os_append_close(fd);
    if (!ok) std::fprintf(stderr, "Could not add to %s (%s)\n", path, std::strerror(err));
    return ok ? 1 : 0;
}

int file_replace_bytes(const char* path, const void* data, size_t size) {
    Bytes b{data, size};
    return file_replace(path, fill_bytes, &b);
}
