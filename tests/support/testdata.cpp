#include "tests/support/testdata.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <atomic>
#include <filesystem>
#include <random>
#include <zlib.h>

namespace vt {

std::string source_dir() {
    const char* s = std::getenv("VANTOR_SOURCE_DIR");
    return s && *s ? s : ".";
}

std::string binary_dir() {
    const char* s = std::getenv("VANTOR_BINARY_DIR");
    return s ? s : "";
}

std::string testdata_dir(const std::string& sub) {
    std::string p = source_dir() + "/../shared/testdata/" + sub;
    struct stat st;
    if (stat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "";
    return p;
}

bool read_file(const std::string& path, std::vector<uint8_t>& out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    out.clear();
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool read_gz_file(const std::string& path, std::vector<uint8_t>& out) {
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return false;
    out.clear();
    uint8_t buf[65536];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0) out.insert(out.end(), buf, buf + n);
    bool ok = n == 0;
    gzclose(f);
    return ok;
}

TempDir::TempDir() {
    // A name no other test has taken: create_directory fails on one that
    // exists, so parallel tests never share a folder.
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) return;
    static std::atomic<unsigned> serial{0};
    std::random_device seed;
    for (int tries = 0; tries < 100; tries++) {
        char name[64];
        std::snprintf(name, sizeof name, "vantor-test.%08x%04x", (unsigned)seed(), serial++ & 0xFFFFu);
        const std::filesystem::path p = base / name;
        if (std::filesystem::create_directory(p, ec) && !ec) {
            path = p.generic_string();
            return;
        }
    }
}

TempDir::~TempDir() {
    if (path.empty()) return;
    std::error_code ec;
    // Tests may take write permission away to provoke failures.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path, ec);
}

std::string slurp(const std::string& path) {
    std::vector<uint8_t> b;
    if (!read_file(path, b)) return "";
    return std::string(b.begin(), b.end());
}

void spit(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        ADD_FAILURE() << "cannot write " << path;
        return;
    }
    if (std::fwrite(text.data(), 1, text.size(), f) != text.size()) ADD_FAILURE() << "short write " << path;
    std::fclose(f);
}

}  // namespace vt
