// Paths are UTF-8 text everywhere in this program. std::filesystem reads a
// narrow string in the platform's own narrow encoding, which on Windows is
// not UTF-8 (MinGW's library ignores the UTF-8 code page manifest there), so
// a path crosses into std::filesystem and back only through these two.
#pragma once
#include <filesystem>
#include <string>

inline std::filesystem::path utf8_path(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string path_utf8(const std::filesystem::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}
