/*
 * Wraps std::filesystem calls in their error_code forms, so a filesystem failure shows only in
 * what is returned.
 */
#include "hd/hdpack_file.h"

#include <algorithm>
#include <filesystem>
#include "common/utf8_path.h"

namespace fs = std::filesystem;

int hdpack_make_folder(const char* path) {
    std::error_code ec;
    fs::create_directories(utf8_path(path), ec);
    // Decides the result because create_directories also returns false for a folder that already
    // exists.
    return fs::is_directory(utf8_path(path), ec) ? 1 : 0;
}

std::vector<HdDirEntry> hdpack_list(const char* folder, size_t max) {
    std::vector<HdDirEntry> out;
    std::error_code ec;
    fs::directory_iterator it(utf8_path(folder), ec), end;
    // A failed increment sets ec and ends the walk, keeping the entries gathered so far.
    for (; !ec && it != end && out.size() < max; it.increment(ec)) {
        HdDirEntry e;
        e.name = path_utf8(it->path().filename());
        // Kept apart from ec, so one unreadable entry becomes kind -1 without ending the loop.
        std::error_code tec;
        const fs::file_status own = it->symlink_status(tec);
        if (tec) {
            e.kind = -1;
        } else if (fs::is_symlink(own)) {
            // Follows the link; a dangling one is no regular file and gets -1.
            const fs::file_status st = fs::status(it->path(), tec);
            e.kind = !tec && fs::is_regular_file(st) ? 0 : -1;
        } else {
            e.kind = fs::is_regular_file(own) ? 0 : fs::is_directory(own) ? 1 : -1;
        }
        out.push_back(std::move(e));
    }
    std::sort(out.begin(), out.end(), [](const HdDirEntry& a, const HdDirEntry& b) { return a.name < b.name; });
    return out;
}
