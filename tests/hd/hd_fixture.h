// Fixtures of the HD pack tests: PNG files written from 0xAARRGGBB words,
// folders of art made on the fly, and art built from the tiles in video RAM.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "hd/hdpack.h"

namespace hdt {

// Writes w x h 0xAARRGGBB words as an RGBA PNG (parent folders created).
void write_png(const std::string& path, const std::vector<uint32_t>& px, int w, int h);
// Decodes a PNG with the loader's decoder; empty when it does not decode.
std::vector<uint32_t> read_png(const std::string& path, int* w, int* h);
// An n x n picture whose pixel (x, y) is 0xFF000000 | seed << 16 | y << 8 | x.
std::vector<uint32_t> pattern(int n, uint32_t seed);
// Writes text to path, creating its folders.
void write_text(const std::string& path, const std::string& text);
// "%016llX" of a key.
std::string hex(uint64_t key);
// The sorted names of a folder's regular files.
std::vector<std::string> files_of(const std::string& folder);

}  // namespace hdt
