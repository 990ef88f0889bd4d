/*
 * Loads replacement tile art from a folder tree into a hash table and binds it to the tiles now in
 * video memory, matching each tile by a hash of its 32 bytes. A load walks the tree three times:
 * sheets, then single-tile pictures, then palette lists, so a sheet's art wins over a single
 * picture's and the lists only fill entries that still lack colours. hdpack_update then compares
 * video memory with its own copy and looks up just the tiles that changed. Growing the table moves
 * its entries, so art pointers hold only until the next load or unload.
 */
#include "hd/hdpack.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <stb_image.h>

#include "common/files.h"
#include "hd/hdpack_file.h"
#include "machine/bus.h"

namespace {

// Open-addressed table; key 0 marks a free slot, so a tile whose hash came out as 0 can have no
// art.
HdKeyEntry* tab;
uint32_t tab_cap;
uint32_t tab_n;
// Art pixels per tile pixel, 1 to 4; 0 until the first usable picture sets it for the rest of the
// pack.
int pack_scale;
// 0 makes the next hdpack_update look up all tiles again, whatever vram_copy holds.
int copy_valid;
uint8_t vram_copy[VDP_TILES * 32];
uint64_t lookups;

// A sheet's text file is a few hundred KiB at most; palettes.txt grows with
// the dump.
constexpr size_t SHEET_TEXT_MAX = (size_t)4 << 20;
constexpr size_t PALETTES_MAX = (size_t)64 << 20;
// The root is depth 0, so files up to four folders below it are read.
constexpr int WALK_MAX_DEPTH = 4;
// What the current walk may still look at, and whether a walk ran out.
size_t walk_left;
// Stays set across later loads until hdpack_unload clears it.
int walk_cut;

// cap must be a power of two for the mask to work; the shift mixes high key bits into the low ones
// that pick the slot.
inline uint32_t slot_of(uint64_t k, uint32_t cap) { return (uint32_t)((k ^ (k >> 29)) & (cap - 1)); }

// Probes onward from the key's home slot, wrapping at the end. The loop ends because insert keeps
// at least half the slots free, so a missing key meets an empty one.
HdKeyEntry* find_entry(uint64_t key) {
    if (!tab_cap || !key) return nullptr;
    for (uint32_t i = slot_of(key, tab_cap);; i = (i + 1) & (tab_cap - 1)) {
        if (tab[i].key == key) return &tab[i];
        if (tab[i].key == 0) return nullptr;
    }
}

// Doubles the table, or makes the first one of 4096 slots. Entries are placed afresh because a
// slot depends on the capacity. When the allocation fails the old table stays in use, unchanged.
bool grow(void) {
    const uint32_t cap = tab_cap ? tab_cap * 2 : 4096;
    HdKeyEntry* nt = (HdKeyEntry*)std::calloc(cap, sizeof(HdKeyEntry));
    if (!nt) return false;
    for (uint32_t i = 0; i < tab_cap; i++) {
        if (!tab[i].key) continue;
        uint32_t j = slot_of(tab[i].key, cap);
        while (nt[j].key) j = (j + 1) & (cap - 1);
        nt[j] = tab[i];
    }
    std::free(tab);
    tab = nt;
    tab_cap = cap;
    // Bound art pointers moved with their entries.
    copy_valid = 0;
    return true;
}

int hex_val(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The key written as the first 16 characters of s, or 0 when they are not
// all hexadecimal digits.
uint64_t parse_key(const char* s) {
    uint64_t k = 0;
    for (int i = 0; i < 16; i++) {
        const int v = hex_val((unsigned char)s[i]);
        if (v < 0) return 0;
        k = k << 4 | (uint64_t)v;
    }
    return k;
}

// Only s is folded to lower case, so tail must already be lower case.
bool ends_with_nocase(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; i++)
        if (std::tolower((unsigned char)s[s.size() - n + i]) != tail[i]) return false;
    return true;
}

bool starts_with_nocase(const std::string& s, const char* head) {
    const size_t n = std::strlen(head);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; i++)
        if (std::tolower((unsigned char)s[i]) != head[i]) return false;
    return true;
}

// The first picture decides; later ones are resampled to its scale. Either way the result is the
// side divided by 8, held to 1-4: 24 pixels give 3, 64 give 4.
void set_scale_from_side(int side_px, bool tile) {
    if (pack_scale) return;
    if (tile) {
        const int s = side_px / 8;
        pack_scale = s < 1 ? 1 : s > 4 ? 4 : s;
    } else {
        pack_scale = side_px < 8 ? 1 : side_px > 39 ? 4 : side_px / 8;
    }
}

// Nearest-neighbour copy of an n x n square at (sx, sy) of a picture of row
// width pw into a new (scale*8) squared array; with flip_h / flip_v the
// result is mirrored so that it shows the tile's own orientation.
uint32_t* resample(const uint32_t* src, int pw, int sx, int sy, int n, bool flip_h, bool flip_v) {
    const int d = pack_scale * 8;
    uint32_t* out = (uint32_t*)std::malloc((size_t)d * (size_t)d * sizeof(uint32_t));
    if (!out) return nullptr;
    for (int y = 0; y < d; y++) {
        const int ty = flip_v ? d - 1 - y : y;
        // Source positions round down: with n = 32 and d = 16, output row 5 reads row 5 * 32 / 16
        // = 10. A flip mirrors where a pixel is written, not where it is read.
        const uint32_t* row = src + (size_t)(sy + (int)((int64_t)y * n / d)) * (size_t)pw + sx;
        for (int x = 0; x < d; x++) {
            const int tx = flip_h ? d - 1 - x : x;
            out[(size_t)ty * d + tx] = row[(int64_t)x * n / d];
        }
    }
    return out;
}

// Accepts only a square picture whose side is a multiple of 8. A key that already has art keeps
// it. The new pixels belong to the table once insert succeeds; until then each early return has to
// free them.
void load_tile(const std::string& path, uint64_t key) {
    int w = 0, h = 0;
    uint32_t* px = load_png(path.c_str(), &w, &h);
    if (!px) return;
    if (w != h || w % 8 != 0) {
        std::free(px);
        return;
    }
    set_scale_from_side(w, true);
    if (find_entry(key)) {
        std::free(px);
        return;
    }
    uint32_t* art = resample(px, w, 0, 0, w, false, false);
    std::free(px);
    if (!art) return;
    HdKeyEntry* e = insert(key);
    if (!e) {
        std::free(art);
        return;
    }
    e->art.pixels = art;
    e->art.has_pal = 0;
    // Lets the palettes.txt pass supply this tile's colours, as a single picture brings none.
    e->art.pal_missing = 1;
}

// One cell of a sheet's grid as its text describes it; key 0 means the cell holds no tile.
struct SheetCell {
    uint64_t key;
    uint8_t flip_h, flip_v;
    uint8_t slot;  // 0-3, 255 none given
};

// Up to 511 characters of the next line (with its newline), as a line
// reader with a 512-byte buffer returns it.
const char* next_line(const char* p, const char* end, char* line) {
    int n = 0;
    while (p < end && n < 511) {
        const char c = *p++;
        line[n++] = c;
        if (c == '\n') break;
    }
    line[n] = 0;
    return p;
}

void load_sheet(const std::string& png_path) {
    // The text sits beside the picture under the same name, its last four characters replaced.
    const std::string txt_path = png_path.substr(0, png_path.size() - 4) + ".txt";
    uint64_t tn = 0;
    uint8_t* bytes = nullptr;
    if (file_read_all(txt_path.c_str(), 0, SHEET_TEXT_MAX, &bytes, &tn) != FILE_OK) return;
    char* text = (char*)bytes;
    const char* p = text;
    const char* end = text + tn;
    char* q = nullptr;
    const long cols_l = std::strtol(p, &q, 10);
    const bool got_cols = q != p;
    p = q;
    const long rows_l = std::strtol(p, &q, 10);
    const bool got_rows = q != p;
    p = q;
    if (!got_cols || !got_rows || cols_l < 1 || cols_l > 128 || rows_l < 1 || rows_l > 64) {
        std::free(text);
        return;
    }
    const int cols = (int)cols_l, rows = (int)rows_l;
    // Static because 8192 cells would be a large stack frame. Only the cells in use are cleared,
    // which also leaves key 0 in those the text ends before reaching.
    static SheetCell cells[128 * 64];
    const int ncells = cols * rows;
    std::memset(cells, 0, sizeof(SheetCell) * (size_t)ncells);
    for (int i = 0; i < ncells; i++) {
        while (p < end && std::isspace((unsigned char)*p)) p++;
        if (p >= end) break;
        char tok[96];
        int n = 0;
        while (p < end && n < 95 && !std::isspace((unsigned char)*p)) tok[n++] = *p++;
        tok[n] = 0;
        SheetCell& c = cells[i];
        c.slot = 255;
        // A word too short for a key still uses up its cell, so it can stand for a blank and the
        // cells after it keep their places.
        if (n < 16) continue;
        c.key = parse_key(tok);
        if (!c.key) continue;
        // Reads the suffixes after the key: "0123456789abcdef:h:p2" sets flip_h and slot 2.
        // Unknown suffixes are passed over.
        for (int j = 16; j + 1 < n; j++) {
            if (tok[j] != ':') continue;
            if (tok[j + 1] == 'h') c.flip_h = 1;
            else if (tok[j + 1] == 'v') c.flip_v = 1;
            else if (tok[j + 1] == 'p' && j + 2 < n && tok[j + 2] >= '0' && tok[j + 2] <= '3')
                c.slot = (uint8_t)(tok[j + 2] - '0');
        }
    }
    uint32_t pal[5][16];
    bool pal_ok[5] = {false, false, false, false, false};
    char line[512];
    while (p < end) {
        p = next_line(p, end, line);
        if (std::strncmp(line, "pal", 3) != 0) continue;
        // Slot 4 keeps the unnumbered "pal" line, used by cells that name no slot.
        int slot = 4;
        const char* colours = line + 3;
        if (line[3] >= '0' && line[3] <= '3') {
            slot = line[3] - '0';
            colours = line + 4;
        }
        // A later line for the same slot replaces the earlier one, even when it does not parse.
        pal_ok[slot] = parse_pal(colours, pal[slot]) != 0;
    }
    std::free(text);

    int w = 0, h = 0;
    uint32_t* px = load_png(png_path.c_str(), &w, &h);
    if (!px) return;
    // Cells must be square with a side that is a multiple of 8. For 16 columns and 8 rows, 256 x
    // 128 passes: 256 % 128 is 0 and 16 * 128 equals 8 * 256.
    if (w % (cols * 8) != 0 || (int64_t)cols * h != (int64_t)rows * w) {
        std::free(px);
        return;
    }
    const int side = w / cols;
    set_scale_from_side(side, false);
    for (int i = 0; i < ncells; i++) {
        const SheetCell& c = cells[i];
        // The first art for a key wins, also when one sheet shows the same tile twice.
        if (!c.key || find_entry(c.key)) continue;
        // Cells run left to right, then down: with 16 columns of side 16, cell 18 starts at (32,
        // 16).
        uint32_t* art = resample(px, w, (i % cols) * side, (i / cols) * side, side, c.flip_h, c.flip_v);
        if (!art) continue;
        HdKeyEntry* e = insert(c.key);
        if (!e) {
            std::free(art);
            continue;
        }
        e->art.pixels = art;
        const int slot = c.slot > 3 ? 4 : c.slot;
        // A cell naming a slot without a good line does not fall back to slot 4; it waits for
        // palettes.txt instead.
        if (pal_ok[slot]) {
            e->art.has_pal = 1;
            std::memcpy(e->art.pal, pal[slot], sizeof e->art.pal);
        } else {
            e->art.pal_missing = 1;
        }
    }
    std::free(px);
}

// One palettes.txt line from s to e (its newline excluded) in the form the
// dump writes: a key of 16 hexadecimal digits, then 16 colours of exactly 6
// digits, each after spaces or tabs, then nothing but spaces. Anything else
// is a damaged line (cut by a kill or a full disk, or merged with the next
// one) and is skipped rather than read as another tile's colours.
bool palette_line(const char* s, const char* e, uint64_t* key, uint32_t pal[16]) {
    // parse_key reads 16 characters without knowing where the line ends, so the length is checked
    // first.
    if (e - s < 16) return false;
    *key = parse_key(s);
    if (!*key) return false;
    const char* p = s + 16;
    for (int i = 0; i < 16; i++) {
        const char* gap = p;
        while (p < e && (*p == ' ' || *p == '\t')) p++;
        // Requiring a gap also rejects a colour of seven digits: the seventh stands where the next
        // gap should be.
        if (p == gap || e - p < 6) return false;
        uint32_t v = 0;
        for (int d = 0; d < 6; d++, p++) {
            const int h = hex_val((unsigned char)*p);
            if (h < 0) return false;
            v = v << 4 | (uint32_t)h;
        }
        pal[i] = 0xFF000000u | v;
    }
    while (p < e && (*p == ' ' || *p == '\t' || *p == '\r')) p++;
    return p == e;
}

void load_palettes(const std::string& path) {
    uint64_t n = 0;
    uint8_t* bytes = nullptr;
    if (file_read_all(path.c_str(), 0, PALETTES_MAX, &bytes, &n) != FILE_OK) return;
    const char* p = (const char*)bytes;
    const char* end = p + n;
    while (p < end) {
        const char* nl = (const char*)std::memchr(p, '\n', (size_t)(end - p));
        const char* e = nl ? nl : end;
        uint64_t key = 0;
        uint32_t pal[16];
        const bool ok = palette_line(p, e, &key, pal);
        p = nl ? nl + 1 : end;
        if (!ok) continue;
        HdKeyEntry* entry = find_entry(key);
        // Lines for tiles without art are dropped, and a sheet's own palette is never replaced.
        // Clearing pal_missing below makes the first good line for a key the one that counts.
        if (!entry || !entry->art.pal_missing) continue;
        entry->art.has_pal = 1;
        std::memcpy(entry->art.pal, pal, sizeof pal);
        entry->art.pal_missing = 0;
    }
    std::free(bytes);
}

// pass 0 sheets, 1 single tiles, 2 palettes.txt files.
void walk(const std::string& folder, int depth, int pass) {
    // One more than is left tells a folder that was cut from one that fit.
    const std::vector<HdDirEntry> list = hdpack_list(folder.c_str(), walk_left + 1);
    const size_t n = std::min(list.size(), walk_left);
    if (list.size() > n) walk_cut = 1;
    // Taken off before going into subfolders, so they share what remains. Entries of every kind
    // count, not just pictures.
    walk_left -= n;
    for (size_t i = 0; i < n; i++) {
        const HdDirEntry& e = list[i];
        const std::string path = folder + e.name;
        if (e.kind == 1) {
            if (depth < WALK_MAX_DEPTH) walk(path + "/", depth + 1, pass);
            continue;
        }
        if (e.kind != 0) continue;
        if (pass == 2) {
            // With the length fixed at 12, the prefix test becomes a whole-name match that ignores
            // case.
            if (e.name.size() == 12 && starts_with_nocase(e.name, "palettes.txt")) load_palettes(path);
            continue;
        }
        if (e.name.size() < 5 || !ends_with_nocase(e.name, ".png")) continue;
        // 20 characters are a 16-digit key plus ".png". Such a file is never tried as a sheet; a
        // name of that length that is no key goes on to the prefix test.
        if (e.name.size() == 20) {
            const uint64_t key = parse_key(e.name.c_str());
            if (key) {
                if (pass == 1) load_tile(path, key);
                continue;
            }
        }
        if (pass == 0 && (starts_with_nocase(e.name, "spr_") || starts_with_nocase(e.name, "ctx_"))) load_sheet(path);
    }
}

}  // namespace

// Xors each byte in before multiplying (the FNV-1a order). Passing one call's result as the next
// call's h hashes the two runs of bytes as if they were joined.
uint64_t hdpack_fnv(uint64_t h, const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; i++) {
        h ^= bytes[i];
        h *= HDPACK_FNV_PRIME;
    }
    return h;
}

// The mask wraps t into 0-2047, so the 32 bytes read stay within the first 64 KiB of g_vram.
uint64_t hdpack_tile_key(int t) { return hdpack_fnv(HDPACK_FNV_BASIS, g_vram + (size_t)(t & 0x7FF) * 32, 32); }

// Returns the key's entry, adding a zeroed one if needed, or null for key 0 or when memory runs
// out. An existing entry comes back with its art, so look first with find_entry before storing
// pixels, or the old ones leak. Adding may move the table, which ends the use of entry pointers
// taken earlier.
HdKeyEntry* insert(uint64_t key) {
    if (!key) return nullptr;
    if (HdKeyEntry* e = find_entry(key)) return e;
    // Grows before the table would pass half full: with 4096 slots, the 2049th key triggers it.
    if (tab_cap < 2 * tab_n + 2 && !grow()) return nullptr;
    uint32_t i = slot_of(key, tab_cap);
    while (tab[i].key) i = (i + 1) & (tab_cap - 1);
    tab[i].key = key;
    tab_n++;
    return &tab[i];
}

// Returns pixels the caller must release with std::free, or null on failure, in which case w and h
// are left alone.
uint32_t* load_png(const char* path, int* w, int* h) {
    uint64_t n = 0;
    uint8_t* file = nullptr;
    if (file_read_all(path, 0, HDPACK_PNG_MAX_BYTES, &file, &n) != FILE_OK) return nullptr;
    int x = 0, y = 0, comp = 0;
    // The header alone decides whether the picture is worth decoding.
    if (!stbi_info_from_memory(file, (int)n, &x, &y, &comp) || x < 1 || y < 1 || x > HDPACK_PNG_MAX_SIDE ||
        y > HDPACK_PNG_MAX_SIDE || (int64_t)x * y > HDPACK_PNG_MAX_PIXELS) {
        std::free(file);
        return nullptr;
    }
    stbi_uc* rgba = stbi_load_from_memory(file, (int)n, &x, &y, &comp, 4);
    std::free(file);
    if (!rgba) return nullptr;
    const size_t count = (size_t)x * (size_t)y;
    uint32_t* out = (uint32_t*)std::malloc(count * sizeof(uint32_t));
    if (out)
        for (size_t i = 0; i < count; i++) {
            const stbi_uc* q = rgba + i * 4;
            // Turns the decoder's R, G, B, A bytes into 0xAARRGGBB: 10 20 30 FF becomes
            // 0xFF102030.
            out[i] = (uint32_t)q[3] << 24 | (uint32_t)q[0] << 16 | (uint32_t)q[1] << 8 | q[2];
        }
    stbi_image_free(rgba);
    if (!out) return nullptr;
    *w = x;
    *h = y;
    return out;
}

// Looser than palette_line: a colour may have one to six digits and text after the sixteenth is
// ignored. Short colours fill from the right, so "F00" gives 0xFF000F00. On a 0 result, out may be
// partly written.
int parse_pal(const char* text, uint32_t out[16]) {
    const char* p = text;
    for (int i = 0; i < 16; i++) {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\v' || *p == '\f') p++;
        uint32_t v = 0;
        int digits = 0;
        while (digits < 6 && hex_val((unsigned char)*p) >= 0) {
            v = v << 4 | (uint32_t)hex_val((unsigned char)*p);
            p++;
            digits++;
        }
        if (!digits) return 0;
        out[i] = 0xFF000000u | v;
    }
    return 1;
}

int hdpack_load(const char* folder) { return hdpack_load_bounded(folder, HDPACK_WALK_MAX_ENTRIES); }

int hdpack_load_cut(void) { return walk_cut; }

// Adds to what is already loaded, where earlier art wins, and returns how many keys are new.
int hdpack_load_bounded(const char* folder, int max_entries) {
    const uint32_t before = tab_n;
    std::string root(folder);
    if (!root.empty() && root.back() != '/' && root.back() != '\\') root += '/';
    for (int pass = 0; pass < 3; pass++) {
        // Each pass gets the full allowance; a shared one could leave nothing for the palettes.
        walk_left = max_entries > 0 ? (size_t)max_entries : 0;
        walk(root, 0, pass);
    }
    // New art must also reach tiles whose bytes have not changed since the last update.
    copy_valid = 0;
    return (int)(tab_n - before);
}

// Frees the art along with the table, so pointers in a binding are dead until the next
// hdpack_update, which sets them all to null if nothing has been loaded since. Clearing the scale
// lets the next pack choose its own.
void hdpack_unload(void) {
    walk_cut = 0;
    for (uint32_t i = 0; i < tab_cap; i++)
        if (tab[i].key) std::free(tab[i].art.pixels);
    std::free(tab);
    tab = nullptr;
    tab_cap = 0;
    tab_n = 0;
    pack_scale = 0;
    copy_valid = 0;
}

int hdpack_scale(void) { return pack_scale; }
int hdpack_count(void) { return (int)tab_n; }

const HdTileArt* hdpack_find(uint64_t key) {
    const HdKeyEntry* e = find_entry(key);
    return e ? &e->art : nullptr;
}

// Writes only the tiles that changed, so the same binding must be passed each time; a different
// one would keep stale entries for the rest.
void hdpack_update(HdTileBinding* b) {
    for (int t = 0; t < VDP_TILES; t++) {
        const uint8_t* bytes = g_vram + (size_t)t * 32;
        uint8_t* copy = vram_copy + (size_t)t * 32;
        if (copy_valid && std::memcmp(bytes, copy, 32) == 0) continue;
        std::memcpy(copy, bytes, 32);
        const HdTileArt* art = nullptr;
        // Without a table the hash is skipped, but the tile is still bound to null.
        if (tab_cap) {
            lookups++;
            const HdKeyEntry* e = find_entry(hdpack_fnv(HDPACK_FNV_BASIS, bytes, 32));
            art = e ? &e->art : nullptr;
        }
        b->art[t] = art;
    }
    copy_valid = 1;
    // The scale is never reported as 0, so a caller without a pack sees 1.
    b->scale = pack_scale ? pack_scale : 1;
}

// A running total of tiles hashed and looked up by hdpack_update; unloading does not reset it.
uint64_t hdpack_lookups(void) { return lookups; }
