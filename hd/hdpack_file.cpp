#include "hd/hdpack_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

uint8_t* hdpack_read_file(const char* path, size_t max, size_t* size) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return nullptr;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 || (uint64_t)st.st_size > max) {
        ::close(fd);
        return nullptr;
    }
    const size_t n = (size_t)st.st_size;
    uint8_t* buf = (uint8_t*)std::malloc(n + 1);
    size_t got = 0;
    while (buf && got < n) {
        const ssize_t r = ::read(fd, buf + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += (size_t)r;
    }
    // A file that grew since it was measured is not the file that was checked.
    uint8_t extra;
    const bool longer = buf && got == n && ::read(fd, &extra, 1) > 0;
    ::close(fd);
    if (!buf || got != n || longer) {
        std::free(buf);
        return nullptr;
    }
    buf[n] = 0;
    *size = n;
    return buf;
}

int hdpack_write_file(const char* path, const void* data, size_t n) {
    std::string tmp = std::string(path) + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return 0;
    bool ok = n == 0 || std::fwrite(data, 1, n, f) == n;
    if (std::fflush(f) != 0) ok = false;
    if (std::fclose(f) != 0) ok = false;
    std::error_code ec;
    if (ok) {
        fs::rename(fs::path(tmp), fs::path(path), ec);
        ok = !ec;
    }
    if (!ok) fs::remove(fs::path(tmp), ec);
    return ok ? 1 : 0;
}

int hdpack_make_folder(const char* path) {
    std::error_code ec;
    fs::create_directories(fs::path(path), ec);
    return fs::is_directory(fs::path(path), ec) ? 1 : 0;
}

std::vector<HdDirEntry> hdpack_list(const char* folder) {
    std::vector<HdDirEntry> out;
    std::error_code ec;
    fs::directory_iterator it(fs::path(folder), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        HdDirEntry e;
        e.name = it->path().filename().string();
        std::error_code tec;
        const fs::file_status st = fs::status(it->path(), tec);
        e.kind = tec ? -1 : fs::is_regular_file(st) ? 0 : fs::is_directory(st) ? 1 : -1;
        out.push_back(std::move(e));
    }
    std::sort(out.begin(), out.end(), [](const HdDirEntry& a, const HdDirEntry& b) { return a.name < b.name; });
    return out;
}
