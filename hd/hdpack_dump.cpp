#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <stb_image_write.h>

#include "common/files.h"
#include "hd/hdpack.h"
#include "hd/hdpack_file.h"
#include "machine/bus.h"

namespace {

// The graphics already written, one set per dump folder: the set describes
// the folder's contents, so each game's dump is whole whatever another
// game's dump in the same session already holds. During play a graphic is
// written to its folder once even when the folder's files are deleted; an
// extraction job empties its folder's set first (hdpack_dump_restart), so
// a job after the folder was deleted dumps the whole set again.
struct DumpSet {
    std::string folder;  // as the callers spell it, trailing separators cut
    uint64_t* slots;     // open addressing; 0 marks an empty slot
    uint32_t n, cap;
};
std::vector<DumpSet> sets;
// The set of the folder the running call writes to.
DumpSet* cur;

TileUseMask used;

// The three kinds of values share one set; these keep them apart.
constexpr uint64_t SPRITE_TAG = 0x5350525F5350525Full;
constexpr uint64_t CONTEXT_TAG = 0x4354585F43545858ull;

inline uint32_t dslot(uint64_t v, uint32_t cap) { return (uint32_t)((v ^ (v >> 31)) & (cap - 1)); }

// "dump/" and "dump" are one folder.
size_t folder_len(const char* folder) {
    size_t n = std::strlen(folder);
    while (n > 1 && (folder[n - 1] == '/' || folder[n - 1] == '\\')) n--;
    return n;
}

// Looks the folder's set up, adding an empty one the first time; after the
// first call for a folder nothing is allocated here.
DumpSet* set_for(const char* folder) {
    const size_t len = folder_len(folder);
    for (DumpSet& d : sets)
        if (d.folder.size() == len && std::memcmp(d.folder.data(), folder, len) == 0) return &d;
    sets.push_back(DumpSet{std::string(folder, len), nullptr, 0, 0});
    return &sets.back();
}

bool dumped_grow(DumpSet* d) {
    const uint32_t cap = d->cap ? d->cap * 2 : 8192;
    uint64_t* nt = (uint64_t*)std::calloc(cap, sizeof(uint64_t));
    if (!nt) return false;
    for (uint32_t i = 0; i < d->cap; i++) {
        const uint64_t v = d->slots[i];
        if (!v) continue;
        uint32_t j = dslot(v, cap);
        while (nt[j]) j = (j + 1) & (cap - 1);
        nt[j] = v;
    }
    std::free(d->slots);
    d->slots = nt;
    d->cap = cap;
    return true;
}

bool was_seen(uint64_t v) {
    if (!cur->cap) return false;
    for (uint32_t i = dslot(v, cur->cap);; i = (i + 1) & (cur->cap - 1)) {
        if (cur->slots[i] == v) return true;
        if (!cur->slots[i]) return false;
    }
}

// Only once a graphic's files are written: one that failed is tried again.
void mark_seen(uint64_t v) {
    // 0 marks empty slots; such a value can be neither stored nor found, so
    // it is reported as new every time.
    if (!v || was_seen(v)) return;
    if (cur->cap < 2 * cur->n + 2 && !dumped_grow(cur)) return;
    uint32_t i = dslot(v, cur->cap);
    while (cur->slots[i]) i = (i + 1) & (cur->cap - 1);
    cur->slots[i] = v;
    cur->n++;
}

// Takes v out of the set again (linear probing: the entries after it that
// could have sat in its slot move back, so every other value stays found).
void forget_seen(uint64_t v) {
    if (!cur->cap || !v) return;
    uint64_t* slots = cur->slots;
    const uint32_t mask = cur->cap - 1;
    uint32_t i = dslot(v, cur->cap);
    while (slots[i] != v) {
        if (!slots[i]) return;
        i = (i + 1) & mask;
    }
    for (uint32_t j = (i + 1) & mask; slots[j]; j = (j + 1) & mask) {
        const uint32_t home = dslot(slots[j], cur->cap);
        // The entry at j stays when its home lies cyclically in (i, j].
        const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
        if (stays) continue;
        slots[i] = slots[j];
        i = j;
    }
    slots[i] = 0;
    cur->n--;
}

// Writes that failed in the current call, and how many a call tries before
// it leaves the rest for a later frame: on a full disk every write fails,
// and a frame should not wait for two thousand of them.
int failures;
constexpr int DUMP_MAX_FAILURES = 4;

void append_png_bytes(void* ctx, void* data, int size) {
    auto* v = static_cast<std::vector<uint8_t>*>(ctx);
    const uint8_t* b = static_cast<const uint8_t*>(data);
    v->insert(v->end(), b, b + size);
}

// Encodes w x h RGBA bytes as a PNG and writes it whole; 1 on success.
int write_png(const std::string& path, const uint8_t* rgba, int w, int h) {
    std::vector<uint8_t> png;
    if (!stbi_write_png_to_func(append_png_bytes, &png, w, h, 4, rgba, w * 4)) return 0;
    return file_replace_bytes(path.c_str(), png.data(), png.size());
}

void append_pal(std::string& s, int p) {
    char buf[8];
    for (int i = 0; i < 16; i++) {
        std::snprintf(buf, sizeof buf, " %06X", (unsigned)(vdp_color(g_cram[(p & 3) * 16 + i]) & 0xFFFFFF));
        s += buf;
    }
}

std::string key_hex(uint64_t k) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llX", (unsigned long long)k);
    return buf;
}

bool tile_blank(int t) {
    const uint8_t* b = g_vram + (size_t)(t & 0x7FF) * 32;
    for (int i = 0; i < 32; i++)
        if (b[i]) return false;
    return true;
}

int dump_sprites(const char* folder) {
    const bool h40 = vdp_display_width() == 320;
    const int n = h40 ? 80 : 64;
    const uint32_t base = (uint32_t)(g_vreg[5] & (h40 ? 0x7E : 0x7F)) << 9;
    int count = 0;
    int link = 0;
    for (int visit = 0; visit < n; visit++) {
        const uint8_t* e = g_vram + ((base + (uint32_t)link * 8) & 0xFFF8);
        const int w = ((e[2] >> 2) & 3) + 1, h = (e[2] & 3) + 1;
        const int next = e[3] & 0x7F;
        if (w * h > 1) {
            const uint16_t attr = (uint16_t)(e[4] << 8 | e[5]);
            const int first = attr & 0x7FF, pal = (attr >> 13) & 3;
            const uint8_t size_bytes[8] = {(uint8_t)w, 0, 0, 0, (uint8_t)h, 0, 0, 0};
            uint64_t key = hdpack_fnv(HDPACK_FNV_BASIS, size_bytes, 8);
            bool blank = true;
            for (int i = 0; i < w * h; i++) {
                const int t = (first + i) & 0x7FF;
                key = hdpack_fnv(key, g_vram + (size_t)t * 32, 32);
                if (!tile_blank(t)) blank = false;
            }
            if (!blank && failures < DUMP_MAX_FAILURES && !was_seen(key ^ SPRITE_TAG)) {
                hdpack_make_folder(folder);
                const std::string stem = std::string(folder) + "spr_" + key_hex(key);
                char head[32];
                std::snprintf(head, sizeof head, "%d %d\n", w, h);
                std::string text = head;
                for (int r = 0; r < h; r++) {
                    for (int c = 0; c < w; c++) {
                        if (c) text += ' ';
                        text += key_hex(hdpack_tile_key((first + r + c * h) & 0x7FF));
                    }
                    text += '\n';
                }
                text += "pal";
                append_pal(text, pal);
                text += '\n';
                std::vector<uint8_t> img((size_t)w * 8 * h * 8 * 4);
                for (int r = 0; r < h; r++)
                    for (int c = 0; c < w; c++)
                        pattern_rgba((first + r + c * h) & 0x7FF, pal, img.data() + ((size_t)r * 8 * w * 8 + c * 8) * 4,
                                     w * 8 * 4);
                if (file_replace_bytes((stem + ".txt").c_str(), text.data(), text.size()) &&
                    write_png(stem + ".png", img.data(), w * 8, h * 8)) {
                    mark_seen(key ^ SPRITE_TAG);
                    count++;
                } else {
                    failures++;
                }
            }
        }
        if (next == 0 || next >= n) break;
        link = next;
    }
    return count;
}

}  // namespace

int seen(const char* folder, uint64_t v) {
    cur = set_for(folder);
    if (was_seen(v)) return 1;
    mark_seen(v);
    return 0;
}

void pattern_rgba(int t, int p, uint8_t* out, int stride) {
    const uint8_t* b = g_vram + (size_t)(t & 0x7FF) * 32;
    for (int y = 0; y < 8; y++) {
        uint8_t* row = out + (size_t)y * (size_t)stride;
        for (int x = 0; x < 8; x++) {
            const int i = (x & 1) ? b[y * 4 + (x >> 1)] & 15 : b[y * 4 + (x >> 1)] >> 4;
            const uint32_t c = vdp_color(g_cram[(p & 3) * 16 + i]);
            row[x * 4 + 0] = (uint8_t)(c >> 16);
            row[x * 4 + 1] = (uint8_t)(c >> 8);
            row[x * 4 + 2] = (uint8_t)c;
            row[x * 4 + 3] = i ? 255 : 0;
        }
    }
}

int hdpack_dump(const char* folder, int width) {
    cur = set_for(folder);
    std::memset(used, 0, sizeof used);
    vdp_render_used_tiles(used, width);
    // Nothing is allocated and the folder is not touched until there is
    // something new to write: after the first frames of a scene a call
    // writes nothing.
    int count = 0;
    failures = 0;
    uint8_t img[8 * 8 * 4];
    for (int t = 0; t < VDP_TILES && failures < DUMP_MAX_FAILURES; t++) {
        if (!used[t] || tile_blank(t)) continue;
        const uint64_t key = hdpack_tile_key(t);
        if (was_seen(key)) continue;
        if (!count && !failures) hdpack_make_folder(folder);
        const std::string dir(folder);
        const int p = __builtin_ctz(used[t]);
        pattern_rgba(t, p, img, 8 * 4);
        // The palette line is appended whole or not at all; a tile is done
        // only when both its picture and its line are written.
        std::string line = key_hex(key);
        append_pal(line, p);
        line += '\n';
        if (!write_png(dir + key_hex(key) + ".png", img, 8, 8) ||
            !file_append_line((dir + "palettes.txt").c_str(), line.data(), line.size())) {
            failures++;
            continue;
        }
        mark_seen(key);
        count++;
    }
    return count + dump_sprites(folder);
}

int hdpack_dump_failures(void) { return failures; }

void hdpack_dump_restart(const char* folder) {
    DumpSet* d = set_for(folder);
    // The slots are kept: the job that follows fills them again, and a
    // frame of it allocates nothing more than the first job's frames did.
    if (d->cap) std::memset(d->slots, 0, (size_t)d->cap * sizeof(uint64_t));
    d->n = 0;
}

int hdpack_dump_plane(const char* folder, const WsPlane* plane) {
    failures = 0;
    cur = set_for(folder);
    if (!plane || !plane->cells || plane->w <= 0 || plane->h <= 0) return 0;
    int count = 0;
    std::vector<uint64_t> fresh_cells;
    for (int c0 = 0; c0 < plane->w; c0 += 64) {
        const int cols = plane->w - c0 < 64 ? plane->w - c0 : 64, rows = plane->h;
        int fresh = 0;
        fresh_cells.clear();
        uint64_t ctx = HDPACK_FNV_BASIS;
        for (int r = 0; r < rows; r++)
            for (int c = 0; c < cols; c++) {
                const uint16_t cell = plane->cells[(size_t)r * plane->w + c0 + c];
                if (cell == 0xFFFF) continue;
                const uint64_t v = hdpack_tile_key(cell & 0x7FF) ^ CONTEXT_TAG;
                if (!seen(folder, v)) {
                    fresh++;
                    fresh_cells.push_back(v);
                }
                uint8_t le[8];
                for (int i = 0; i < 8; i++) le[i] = (uint8_t)(v >> (8 * i));
                ctx = hdpack_fnv(ctx, le, 8);
            }
        // A window too small to write keeps its cells marked all the same;
        // one that is not written leaves them new for the next try.
        if (fresh <= 3) continue;
        if (failures >= DUMP_MAX_FAILURES) {
            for (uint64_t v : fresh_cells) forget_seen(v);
            continue;
        }
        char head[32];
        std::snprintf(head, sizeof head, "%d %d\n", cols, rows);
        std::string text = head;
        std::vector<uint8_t> img((size_t)cols * 8 * rows * 8 * 4, 0);
        const size_t stride = (size_t)cols * 8 * 4;
        uint8_t tile[8 * 8 * 4];
        for (int r = 0; r < rows; r++) {
            for (int c = 0; c < cols; c++) {
                if (c) text += ' ';
                const uint16_t cell = plane->cells[(size_t)r * plane->w + c0 + c];
                if (cell == 0xFFFF) {
                    text += '-';
                    continue;
                }
                const int t = cell & 0x7FF, p = (cell >> 13) & 3;
                const bool hf = cell & 0x800, vf = cell & 0x1000;
                char suffix[16];
                std::snprintf(suffix, sizeof suffix, "%s%s:p%d", hf ? ":h" : "", vf ? ":v" : "", p);
                text += key_hex(hdpack_tile_key(t)) + suffix;
                pattern_rgba(t, p, tile, 8 * 4);
                for (int y = 0; y < 8; y++)
                    for (int x = 0; x < 8; x++) {
                        const int sx = hf ? 7 - x : x, sy = vf ? 7 - y : y;
                        std::memcpy(img.data() + (size_t)(r * 8 + y) * stride + (size_t)(c * 8 + x) * 4,
                                    tile + (sy * 8 + sx) * 4, 4);
                    }
            }
            text += '\n';
        }
        for (int p = 0; p < 4; p++) {
            text += "pal" + std::to_string(p);
            append_pal(text, p);
            text += '\n';
        }
        hdpack_make_folder(folder);
        const std::string stem = std::string(folder) + "ctx_" + key_hex(ctx);
        if (!file_replace_bytes((stem + ".txt").c_str(), text.data(), text.size()) ||
            !write_png(stem + ".png", img.data(), cols * 8, rows * 8)) {
            failures++;
            for (uint64_t v : fresh_cells) forget_seen(v);
            continue;
        }
        count++;
    }
    return count;
}
