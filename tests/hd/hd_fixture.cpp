/*
 * Turns pixel words and text into files on disk and reads pictures and folder listings back, so
 * tests can build art folders and compare what was written.
 */
#include "tests/hd/hd_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <stb_image_write.h>

namespace fs = std::filesystem;

namespace hdt {

void write_png(const std::string& path, const std::vector<uint32_t>& px, int w, int h) {
    fs::create_directories(fs::path(path).parent_path());
    std::vector<uint8_t> rgba((size_t)w * h * 4);
    for (size_t i = 0; i < (size_t)w * h; i++) {
        // PNG wants bytes in R, G, B, A order: 0x80FF0010 becomes FF 00 10 80. Shifting keeps this
        // independent of the host's byte order.
        rgba[i * 4 + 0] = (uint8_t)(px[i] >> 16);
        rgba[i * 4 + 1] = (uint8_t)(px[i] >> 8);
        rgba[i * 4 + 2] = (uint8_t)px[i];
        rgba[i * 4 + 3] = (uint8_t)(px[i] >> 24);
    }
    ASSERT_TRUE(stbi_write_png(path.c_str(), w, h, 4, rgba.data(), w * 4)) << path;
}

std::vector<uint32_t> read_png(const std::string& path, int* w, int* h) {
    uint32_t* p = load_png(path.c_str(), w, h);
    if (!p) return {};
    std::vector<uint32_t> v(p, p + (size_t)*w * *h);
    std::free(p);
    return v;
}

// Keep n at 256 or less: a larger x would spill into the green byte. Seed 1 gives pixel (2, 3) the
// value 0xFF010302.
std::vector<uint32_t> pattern(int n, uint32_t seed) {
    std::vector<uint32_t> v((size_t)n * n);
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) v[(size_t)y * n + x] = 0xFF000000u | (seed & 0xFF) << 16 | (uint32_t)y << 8 | (uint32_t)x;
    return v;
}

void write_text(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream f(path, std::ios::binary);
    f << text;
    ASSERT_TRUE(f.good()) << path;
}

std::string hex(uint64_t key) {
    char b[17];
    std::snprintf(b, sizeof b, "%016llX", (unsigned long long)key);
    return b;
}

std::vector<std::string> files_of(const std::string& folder) {
    std::vector<std::string> out;
    // With the error code, a missing folder yields an empty list instead of an exception.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.is_regular_file()) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace hdt
