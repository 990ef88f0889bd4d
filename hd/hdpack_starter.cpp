/*
 * Builds a starter pack from a dump folder by enlarging its small PNG images four times and
 * carrying its .txt files over unchanged. The folder walk hands each listed entry of kind 0 to a
 * per-file step, which picks the treatment by extension. Enlarging is two passes of an edge-aware
 * doubling filter, then a PNG encode in memory. A file that can't be handled adds nothing to the
 * total and doesn't stop the walk.
 */
#include <cstdlib>
#include <string>
#include <vector>

#include <stb_image_write.h>

#include "common/files.h"
#include "hd/hdpack.h"
#include "hd/hdpack_file.h"

namespace {

// Text files of a dump are sheet descriptions and palettes.txt.
constexpr size_t STARTER_TEXT_MAX = (size_t)64 << 20;
// Applies to each source side, so the largest output is 1024 by 1024; an image over the limit on
// either side is skipped.
constexpr int STARTER_MAX_SIDE = 256;

bool ends_with_nocase(const std::string& s, const char* tail4) {
    if (s.size() < 4) return false;
    for (int i = 0; i < 4; i++) {
        char c = s[s.size() - 4 + i];
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
        if (c != tail4[i]) return false;
    }
    return true;
}

void append_bytes(void* ctx, void* data, int size) {
    auto* v = static_cast<std::vector<uint8_t>*>(ctx);
    const uint8_t* b = static_cast<const uint8_t*>(data);
    v->insert(v->end(), b, b + size);
}

int starter_one(const std::string& src, const std::string& dst, const std::string& name) {
    if (name.size() <= 4) return 0;
    if (ends_with_nocase(name, ".txt")) {
        uint64_t n = 0;
        uint8_t* data = nullptr;
        if (file_read_all(src.c_str(), 0, STARTER_TEXT_MAX, &data, &n) == FILE_OK)
            file_replace_bytes(dst.c_str(), data, (size_t)n);
        // Runs after a failed read too: data starts null, and freeing null does nothing.
        std::free(data);
        return 0;
    }
    if (!ends_with_nocase(name, ".png")) return 0;
    int w = 0, h = 0;
    uint32_t* px = load_png(src.c_str(), &w, &h);
    if (!px) return 0;
    if (w > STARTER_MAX_SIDE || h > STARTER_MAX_SIDE) {
        std::free(px);
        return 0;
    }
    uint32_t* x2 = scale2x(px, w, h);
    std::free(px);
    // A failed first pass carries through as null, so one check of x4 covers both passes.
    uint32_t* x4 = x2 ? scale2x(x2, w * 2, h * 2) : nullptr;
    std::free(x2);
    if (!x4) return 0;
    const int ow = w * 4, oh = h * 4;
    std::vector<uint8_t> rgba((size_t)ow * oh * 4);
    // Pixels hold alpha in the top byte, while the encoder wants R, G, B, A bytes: 0x80112233
    // becomes 11 22 33 80.
    for (size_t i = 0; i < (size_t)ow * oh; i++) {
        rgba[i * 4 + 0] = (uint8_t)(x4[i] >> 16);
        rgba[i * 4 + 1] = (uint8_t)(x4[i] >> 8);
        rgba[i * 4 + 2] = (uint8_t)x4[i];
        rgba[i * 4 + 3] = (uint8_t)(x4[i] >> 24);
    }
    std::free(x4);
    std::vector<uint8_t> png;
    if (!stbi_write_png_to_func(append_bytes, &png, ow, oh, 4, rgba.data(), ow * 4)) return 0;
    return file_replace_bytes(dst.c_str(), png.data(), png.size());
}

}  // namespace

// The caller releases the result with free(); null means a side below 1 or no memory.
uint32_t* scale2x(const uint32_t* px, int w, int h) {
    if (w < 1 || h < 1) return nullptr;
    uint32_t* out = (uint32_t*)std::malloc((size_t)w * 2 * (size_t)h * 2 * sizeof(uint32_t));
    if (!out) return nullptr;
    const size_t ow = (size_t)w * 2;
    for (int y = 0; y < h; y++) {
        const uint32_t* row = px + (size_t)y * w;
        // Neighbours beyond the border repeat the edge pixel, so no read leaves the image.
        const uint32_t* up = px + (size_t)(y > 0 ? y - 1 : 0) * w;
        const uint32_t* down = px + (size_t)(y < h - 1 ? y + 1 : h - 1) * w;
        for (int x = 0; x < w; x++) {
            const uint32_t E = row[x], B = up[x], H = down[x];
            const uint32_t D = row[x > 0 ? x - 1 : 0], F = row[x < w - 1 ? x + 1 : w - 1];
            uint32_t* o = out + (size_t)y * 2 * ow + (size_t)x * 2;
            // A corner takes its two adjacent neighbours' colour only where they agree and an edge
            // turns there. With D and B red and E, F and H blue, only the top-left output turns
            // red; flat areas keep E.
            o[0] = (D == B && B != F && D != H) ? D : E;
            o[1] = (B == F && B != D && F != H) ? F : E;
            o[ow] = (D == H && D != B && H != F) ? D : E;
            o[ow + 1] = (H == F && D != H && B != F) ? F : E;
        }
    }
    return out;
}

int hdpack_make_starter(const char* dump, const char* pack) {
    hdpack_make_folder(pack);
    // Names are appended with no separator, so both paths must already end in one.
    const std::string d(dump), p(pack);
    int count = 0;
    for (const HdDirEntry& e : hdpack_list(dump))
        if (e.kind == 0) count += starter_one(d + e.name, p + e.name, e.name);
    return count;
}
