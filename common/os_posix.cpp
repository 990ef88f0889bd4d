#include "common/os.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/files.h"

int os_same_file(const char* a, const char* b) {
    struct stat sa, sb;
    if (::stat(a, &sa) != 0 || ::stat(b, &sb) != 0) return 0;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int os_runnable(const char* path) {
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode) && ::access(path, X_OK) == 0;
}

void os_utf8_args(int*, char***) {}

namespace {

// One of the child's standard streams on /dev/null, kept across the exec;
// 0 with errno set when it cannot be.
int child_null_stream(int fd, int flags) {
    const int n = ::open("/dev/null", flags);
    if (n < 0) return 0;
    if (n == fd) return 1;
    const int ok = ::dup2(n, fd) == fd;
    const int err = errno;
    ::close(n);
    errno = err;
    return ok;
}

// The forked child up to its exec. The fork copied only the calling
// thread of a program that has several, so nothing here may take a lock
// (no allocation, no stdio): system calls only. Why it could not run goes
// to the parent as an errno value through report.
[[noreturn]] void child_exec(const char* const* args, int report, pid_t parent) {
    int err = 0;
    // The streams below must not land on the report pipe.
    if (report <= 2) {
        const int moved = ::fcntl(report, F_DUPFD_CLOEXEC, 3);
        if (moved < 0) {
            err = errno;
            ssize_t ignored = ::write(report, &err, sizeof err);
            (void)ignored;
            ::_exit(127);
        }
        report = moved;
    }
    // The builder dies with the program, however the program ends (a crash,
    // kill -9, the out-of-memory killer), rather than writing on into a
    // pack nobody waits for. The signal comes when the thread that forked
    // ends, not the process: jobs are started from the main thread, which
    // lives as long as the program. A program that died before this took
    // effect is seen as a new parent.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) err = errno;
    else if (::getppid() != parent) ::_exit(127);
    else if (!child_null_stream(0, O_RDONLY) || !child_null_stream(1, O_WRONLY)) err = errno;
    else {
        ::execv(args[0], const_cast<char* const*>(args));
        err = errno;
    }
    ssize_t ignored = ::write(report, &err, sizeof err);
    (void)ignored;
    ::_exit(127);
}

}  // namespace

intptr_t os_child_start(const char* const* args, char* why, int size) {
    // A failed exec comes back through this pipe; a successful one closes
    // it unwritten.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        std::snprintf(why, (size_t)size, "%s", std::strerror(errno));
        return 0;
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) child_exec(args, report[1], parent);
    const int fork_err = errno;
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        std::snprintf(why, (size_t)size, "%s", std::strerror(fork_err));
        return 0;
    }
    int err = 0;
    ssize_t got;
    do got = ::read(report[0], &err, sizeof err);
    while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got == 0) return (intptr_t)pid;
    // Ended already when it said why; ended here when the pipe failed.
    ::kill(pid, SIGKILL);
    int st = 0;
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    std::snprintf(why, (size_t)size, "%s", std::strerror(got == (ssize_t)sizeof err ? err : EIO));
    return 0;
}

int os_child_poll(intptr_t child, int* status) {
    int st = 0;
    pid_t got;
    do got = ::waitpid((pid_t)child, &st, WNOHANG);
    while (got < 0 && errno == EINTR);
    if (got == 0) return 0;
    // Reaped elsewhere (got < 0): nothing more will come from it.
    *status = got < 0 ? -1 : WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? -WTERMSIG(st) : -1;
    return 1;
}

void os_child_kill(intptr_t child) {
    ::kill((pid_t)child, SIGKILL);
    int st = 0;
    while (::waitpid((pid_t)child, &st, 0) < 0 && errno == EINTR) {
    }
}

int os_on_path(const char* name) {
    const char* path = std::getenv("PATH");
    if (!path) return 0;
    for (const char* p = path;;) {
        const char* end = std::strchr(p, ':');
        const std::string dir(p, end ? (size_t)(end - p) : std::strlen(p));
        // An empty entry would be the current folder, which is never used.
        if (!dir.empty() && os_runnable((dir + "/" + name).c_str())) return 1;
        if (!end) return 0;
        p = end + 1;
    }
}

unsigned long os_process_id(void) { return (unsigned long)::getpid(); }

int os_open_regular(const char* path, uint64_t min, uint64_t max, FILE** f, uint64_t* size) {
    // Non-blocking so a FIFO is not waited on; the checks are made on the
    // open descriptor, so the file cannot be swapped after them.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return FILE_MISSING;
    struct stat st;
    int status = FILE_OK;
    if (::fstat(fd, &st) != 0) status = FILE_READ_FAILED;
    else if (!S_ISREG(st.st_mode)) status = FILE_NOT_REGULAR;
    else if (st.st_size < 0 || (uint64_t)st.st_size < min || (uint64_t)st.st_size > max) status = FILE_BAD_SIZE;
    FILE* stream = nullptr;
    if (status == FILE_OK) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        stream = ::fdopen(fd, "rb");
        if (!stream) status = FILE_READ_FAILED;
    }
    if (status != FILE_OK) {
        ::close(fd);
        return status;
    }
    *f = stream;
    *size = (uint64_t)st.st_size;
    return FILE_OK;
}

FILE* os_temp_create(const char* tmp, int* err) {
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

int os_sync(FILE* f, int* err) {
    if (::fsync(::fileno(f)) == 0) return 1;
    *err = errno;
    return 0;
}

int os_rename_over(const char* from, const char* to, int* err) {
    if (::rename(from, to) == 0) return 1;
    *err = errno;
    return 0;
}

int os_remove(const char* path, int* err) {
    if (::unlink(path) == 0 || errno == ENOENT) return 1;
    *err = errno;
    return 0;
}

intptr_t os_append_open(const char* path, int* err) {
    const int fd = ::open(path, O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        *err = errno;
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *err = EINVAL;
        ::close(fd);
        return -1;
    }
    return fd;
}

int os_append_size(intptr_t h, uint64_t* size) {
    struct stat st;
    if (::fstat((int)h, &st) != 0 || st.st_size < 0) return 0;
    *size = (uint64_t)st.st_size;
    return 1;
}

int os_append_last_byte(intptr_t h, uint64_t size, char* c) {
    return size > 0 && ::pread((int)h, c, 1, (off_t)(size - 1)) == 1;
}

int os_append_write(intptr_t h, const void* data, size_t n, int* err) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = ::write((int)h, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            *err = w < 0 ? errno : EIO;
            return 0;
        }
        p += w;
        n -= (size_t)w;
    }
    return 1;
}

int os_append_cut(intptr_t h, uint64_t size) { return ::ftruncate((int)h, (off_t)size) == 0; }

void os_append_close(intptr_t h) { ::close((int)h); }

int os_device_name(const char*) { return 0; }

// A device node is never a folder: nothing can be made under it.
const char* os_nowhere(void) { return "/dev/null/"; }
