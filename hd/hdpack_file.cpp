#include "hd/hdpack_file.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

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
