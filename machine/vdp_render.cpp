#include "machine/vdp_render.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "machine/vdp.h"

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the tile-row renderer keeps eight dots in one little-endian word"
#endif

// Component levels of the console's DAC, indexed by the 3-bit CRAM value,
// for normal, shadowed and highlighted output.
const uint8_t lv_norm[8] = {0, 52, 87, 116, 144, 172, 206, 255};
const uint8_t lv_shad[8] = {0, 29, 52, 70, 87, 101, 116, 130};
const uint8_t lv_high[8] = {130, 144, 158, 172, 187, 206, 228, 255};

namespace {

// Plane size code to cells.
const int plane_cells[4] = {32, 64, 32, 128};

// Sprite limits per cell mode: table entries, sprites per line, dots per line.
struct SpriteMode {
    int entries, per_line, dots;
};
const SpriteMode sprite_mode[2] = {{64, 16, 256}, {80, 20, 320}};

// Layer buffers of the last frame, read after the call by the HD
// composition and the graphics dump. A frame whose caller reads neither
// leaves them empty and draws through the line bytes below alone.
uint32_t fa[VDP_LINES][VDP_MAX_WIDTH];
uint32_t fbuf_b[VDP_LINES][VDP_MAX_WIDTH];
uint32_t fs[VDP_LINES][VDP_MAX_WIDTH];
int8_t flvl[VDP_LINES][VDP_MAX_WIDTH];
const HdTileBinding* cur_hd;
int last_width;  // columns of the layer buffers that may hold anything

// The line being drawn, one byte per dot and layer: 0 where the layer is
// transparent, else colour | palette << 4 | priority << 7. Rounded up to
// whole 16-dot blocks for the composition.
constexpr int LINE_BYTES = VDP_MAX_WIDTH + 16;
alignas(16) uint8_t line_a[LINE_BYTES];
alignas(16) uint8_t line_b[LINE_BYTES];
alignas(16) uint8_t line_s[LINE_BYTES];
#if !defined(__SSE2__)
alignas(16) uint8_t line_idx[LINE_BYTES];  // level * 64 + colour index, level 0 shadowed
alignas(16) int8_t line_lvl[LINE_BYTES];
#endif

// The frame's colours by level: shadowed, normal, highlighted, indexed by
// level * 64 + colour index.
uint32_t pal_levels[3 * 64];
uint32_t* const pal_shad = pal_levels;
uint32_t* const pal_norm = pal_levels + 64;
uint32_t* const pal_high = pal_levels + 128;
// The frame's colours of two neighbouring dots at once, indexed by first |
// second << 6: normal, and shadowed (frames with shadow/highlight only).
uint64_t pal_pairs[2][64 * 64];
// line_s holds no sprite dot: a line without sprites need not clear it.
bool line_s_clear;

// One frame's register values.
struct Frame {
    int width;       // display width W
    int row_width;   // output row width, extensions included
    int x0;          // console x of output column 0
    int h40;
    int pw, ph;      // plane size in cells
    uint32_t hscroll_base;
    uint32_t hscroll_mask;  // line * 4 masked to the line's scroll entry
    int vscroll_cols;
    int limits;
    int wide_x;
};
Frame fr;

// The name rows of planes A and B as the whole-cell loop reads them, each
// decoded on its first use in a frame: every line of a cell row, however it
// is scrolled, reads the same names. A cell is its pattern-row address for
// row 0 with the vertical flip folded in (the row's address is that xor
// 4 * row), bit 16 its horizontal flip and bits 24-31 its line-byte palette
// and priority bits.
enum { NAME_CELLS = 4096 };  // the largest plane the size rules allow
alignas(16) uint32_t name_cells[2][NAME_CELLS];
alignas(16) uint16_t name_words[2][NAME_CELLS];  // the names themselves, for the records
uint32_t name_row_stamp[2][128];
uint32_t frame_stamp;

constexpr uint32_t NC_HFLIP = 1u << 16;

#if defined(__SSE2__)
constexpr uint32_t NC_EMPTY = 1u << 17;  // a world cell with nothing to draw

// The row of a world plane the last line read, over the whole cells that
// line spans, decoded once for the eight lines that share it (lines are
// drawn top to bottom, so a row is never needed again once left).
enum { WORLD_SPAN = VDP_MAX_WIDTH / 8 + 1 };
struct WorldRow {
    uint32_t stamp;
    int32_t row;
    uint32_t cell[WORLD_SPAN];
    uint16_t word[WORLD_SPAN];
};
WorldRow world_rows[2];
#endif

inline uint32_t name_cell(uint16_t nw) {
    return (uint32_t)(nw & 0x7FF) << 5 | ((nw & 0x1000) ? 28u : 0u) | (uint32_t)(nw >> 11 & 1) << 16 |
           (uint32_t)((nw >> 9 & 0x30) | (nw >> 8 & 0x80)) << 24;
}

// The link chain as walked from entry 0, decoded once per frame: the walk
// does not depend on the line.
struct SpriteEntry {
    int y;       // 10-bit y
    int sh, sw;  // size in cells
    int x;       // 9-bit x or signed 16-bit x
    uint16_t attr;
};
SpriteEntry sprites[80];
int sprite_count;
// The entries that reach each line, in link order.
uint8_t line_sprites[VDP_LINES][80];
uint8_t line_sprite_count[VDP_LINES];

inline uint16_t vram_word(uint32_t addr) {
    addr &= 0xFFFE;
    return (uint16_t)(g_vram[addr] << 8 | g_vram[addr + 1]);
}

constexpr uint64_t BYTES_01 = 0x0101010101010101ull;

// Line-byte palette and priority bits of a name word, in every byte,
// indexed by the word's high byte.
struct AttrTable {
    uint64_t v[256];
    constexpr AttrTable() : v() {
        for (int h = 0; h < 256; h++) v[h] = (uint64_t)((h >> 1 & 0x30) | (h & 0x80)) * BYTES_01;
    }
};
constexpr AttrTable attrs;

inline uint64_t name_attr(uint16_t nw) { return attrs.v[nw >> 8]; }

// The eight dots of the pattern row at VRAM address a in display order
// (turned around for a horizontal flip), one colour per byte; attr (palette
// and priority bits of the line bytes) is added to the opaque dots only, so
// a transparent dot stays 0 whatever its cell's priority.
inline uint64_t row_dots_at(uint32_t a, bool hf, uint64_t attr) {
    uint32_t p;
    std::memcpy(&p, g_vram + a, 4);
    if (!p) return 0;
    // Pattern byte k to bytes 2k and 2k+1: its high nibble is the first dot.
    uint64_t y = p;
    y = (y | y << 16) & 0x0000FFFF0000FFFFull;
    y = (y | y << 8) & 0x00FF00FF00FF00FFull;
    uint64_t v = (y >> 4 & 0x000F000F000F000Full) | (y & 0x000F000F000F000Full) << 8;
    if (hf) v = __builtin_bswap64(v);
    // Colours are at most 15: adding 0x7F carries into bit 7 of a byte
    // exactly when its colour is nonzero.
    const uint64_t opaque = (((v + 0x7F * BYTES_01) & 0x80 * BYTES_01) >> 7) * 0xFF;
    return v | (attr & opaque);
}

inline uint64_t row_dots(int tile, int py, int hf, uint64_t attr) {
    return row_dots_at((uint32_t)tile * 32 + (uint32_t)py * 4, hf != 0, attr);
}

#if defined(__SSE2__)
// The pattern rows p0 and p1 of the decoded cells c0 and c1 as sixteen line
// bytes: both spread to dots at once, each turned around when its cell is
// flipped, the cells' palette and priority bits on the opaque dots.
inline __m128i spread_pair(uint32_t p0, uint32_t p1, uint32_t c0, uint32_t c1) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_set1_epi16(0x000F), high = _mm_set1_epi16(0x0F00);
    const __m128i q = _mm_cvtsi64_si128((long long)((uint64_t)p1 << 32 | p0));
    const __m128i t = _mm_unpacklo_epi8(q, q);
    __m128i v = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(t, 4), low), _mm_and_si128(t, high));
    __m128i r = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0x1B), 0x1B);
    r = _mm_or_si128(_mm_srli_epi16(r, 8), _mm_slli_epi16(r, 8));
    const __m128i hf = _mm_set_epi64x(-(long long)(c1 >> 16 & 1), -(long long)(c0 >> 16 & 1));
    v = _mm_or_si128(_mm_andnot_si128(hf, v), _mm_and_si128(hf, r));
    const __m128i attr = _mm_set_epi64x((long long)((c1 >> 24) * BYTES_01), (long long)((c0 >> 24) * BYTES_01));
    return _mm_or_si128(v, _mm_andnot_si128(_mm_cmpeq_epi8(v, zero), attr));
}
#endif

// Decodes plane row r (row address addr) of plane which for this frame;
// out of line, as most lines find their row decoded already.
__attribute__((noinline)) void decode_name_row(int which, int r, uint32_t addr) {
    uint32_t* cells = name_cells[which] + r * fr.pw;
    uint16_t* words = name_words[which] + r * fr.pw;
    name_row_stamp[which][r] = frame_stamp;
    int c = 0;
#if defined(__SSE2__)
    // Eight names at a time. A name table starts on an 8 KiB boundary and
    // holds at most 4096 names, so no row runs past the end of video RAM.
    {
        const __m128i tile = _mm_set1_epi16(0x7FF), vrow = _mm_set1_epi16(28);
        const __m128i hflip = _mm_set1_epi16(1), pal = _mm_set1_epi16(0x3000);
        const __m128i pri = _mm_set1_epi16((short)0x8000);
        for (; c < fr.pw; c += 8) {
            const __m128i n = _mm_loadu_si128((const __m128i*)(g_vram + addr + (uint32_t)c * 2));
            const __m128i w = _mm_or_si128(_mm_slli_epi16(n, 8), _mm_srli_epi16(n, 8));
            _mm_store_si128((__m128i*)(words + c), w);
            const __m128i lo = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(w, tile), 5),
                                            _mm_and_si128(_mm_srai_epi16(_mm_slli_epi16(w, 3), 15), vrow));
            const __m128i hi = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(w, 11), hflip),
                                            _mm_or_si128(_mm_and_si128(_mm_srli_epi16(w, 1), pal), _mm_and_si128(w, pri)));
            _mm_store_si128((__m128i*)(cells + c), _mm_unpacklo_epi16(lo, hi));
            _mm_store_si128((__m128i*)(cells + c + 4), _mm_unpackhi_epi16(lo, hi));
        }
    }
#endif
    for (; c < fr.pw; c++) {
        words[c] = vram_word(addr + (uint32_t)c * 2);
        cells[c] = name_cell(words[c]);
    }
}

// Plane row r of plane which, decoded on its first use in this frame.
inline const uint32_t* plane_name_row(int which, int r, uint32_t addr) {
    if (name_row_stamp[which][r] != frame_stamp) decode_name_row(which, r, addr);
    return name_cells[which] + r * fr.pw;
}

// LayerPixel bits a name word gives: tile, flips, palette, priority.
inline uint32_t name_bits(uint16_t nw) {
    return (nw & LP_TILE_MASK) | (uint32_t)(nw & 0x1800) << 6 | (uint32_t)(nw & 0xE000) << 10 |
           LP_VALID;
}

// The eight LayerPixels of a cell row whose dots are v (display order).
inline void row_records(uint32_t* dst, uint16_t nw, int py, uint64_t v) {
    const uint32_t flip = (nw & 0x800) ? 7 : 0;
    const uint32_t base = name_bits(nw) | (uint32_t)py << LP_PY_SHIFT | flip << LP_PX_SHIFT;
#if defined(__SSE2__)
    // Four records a store: the colours widened from bytes to words.
    const __m128i zero = _mm_setzero_si128();
    const __m128i c = _mm_unpacklo_epi8(_mm_and_si128(_mm_cvtsi64_si128((long long)v), _mm_set1_epi8(15)), zero);
    const __m128i b = _mm_set1_epi32((int)base);
    const __m128i k0 = _mm_set_epi32(3 << LP_PX_SHIFT, 2 << LP_PX_SHIFT, 1 << LP_PX_SHIFT, 0);
    const __m128i k4 = _mm_set_epi32(7 << LP_PX_SHIFT, 6 << LP_PX_SHIFT, 5 << LP_PX_SHIFT, 4 << LP_PX_SHIFT);
    _mm_storeu_si128((__m128i*)dst,
                     _mm_or_si128(_mm_xor_si128(b, k0), _mm_slli_epi32(_mm_unpacklo_epi16(c, zero), LP_COLOR_SHIFT)));
    _mm_storeu_si128((__m128i*)(dst + 4),
                     _mm_or_si128(_mm_xor_si128(b, k4), _mm_slli_epi32(_mm_unpackhi_epi16(c, zero), LP_COLOR_SHIFT)));
#else
    for (uint32_t k = 0; k < 8; k++)
        dst[k] = (base ^ k << LP_PX_SHIFT) | (uint32_t)(v >> (8 * k) & 15) << LP_COLOR_SHIFT;
#endif
}

// Dots px..px+n-1 of the cell nw at plane y (low 3 bits y7) into the line
// bytes and, with Rec, the layer records.
template <bool Rec>
inline void put_cell(uint8_t* bytes, uint32_t* recs, uint16_t nw, int y7, int px, int n) {
    const int py = (nw & 0x1000) ? 7 - y7 : y7;
    uint64_t v = row_dots(nw & 0x7FF, py, nw & 0x800, name_attr(nw));
    if (Rec) {
        if (n == 8) {
            row_records(recs, nw, py, v);
        } else {
            uint32_t tmp[8];
            row_records(tmp, nw, py, v);
            std::memcpy(recs, tmp + px, sizeof(uint32_t) * (size_t)n);
        }
    }
    if (n == 8) {
        std::memcpy(bytes, &v, 8);
    } else {
        v >>= 8 * px;
        std::memcpy(bytes, &v, (size_t)n);
    }
}

// One line of VDP plane A (which 0) or B (which 1) for console x
// start..start+count-1.
template <bool Rec>
void draw_plane(uint8_t* bytes, uint32_t* recs, int line, int which, uint32_t base, int start, int count, int w) {
    const uint32_t off = (uint32_t)line * 4 & fr.hscroll_mask;
    const int hs = vram_word(fr.hscroll_base + off + (uint32_t)which * 2) & 0x3FF;
    const int xmask = fr.pw * 8 - 1, ymask = fr.ph * 8 - 1;
    const int last_col = w / 16 - 1;

    int i = 0;
    int j = start;
    while (i < count) {
        // The vertical scroll holds for one stretch of console x: the whole
        // line, or one 16-dot column (the extensions take the edge columns').
        int vi = which, stretch = count - i;
        if (fr.vscroll_cols) {
            int col;
            if (j < 0) { col = 0; stretch = std::min(stretch, -j); }
            else if (j >= w) col = last_col;
            else { col = j >> 4; stretch = std::min(stretch, 16 - (j & 15)); }
            vi = (col * 2 + which) % 40;
        }
        const int y = line + (g_vsram[vi] & 0x3FF);
        const int prow = (y & ymask) >> 3;
        const uint32_t row = base + (uint32_t)(prow * fr.pw) * 2;
        const int y7 = y & 7;
        const int end = i + stretch;
        int x = j - hs;
        if (x & 7) {
            const int px = x & 7;
            const int n = std::min(8 - px, end - i);
            put_cell<Rec>(bytes + i, recs + i, vram_word(row + (uint32_t)((x & xmask) >> 3) * 2), y7, px, n);
            i += n;
            x += n;
        }
        // Whole cells: the name word steps along the row, wrapping at the
        // plane's edge.
        const int wrap = fr.pw - 1;
        int col = (x >> 3) & wrap;
        {
            const uint32_t* cells = plane_name_row(which, prow, row);
            const uint32_t y4 = (uint32_t)y7 * 4;
#if defined(__SSE2__)
            const uint16_t* words = name_words[which] + prow * fr.pw;
            const __m128i zero = _mm_setzero_si128();
            // Four cells a step without records: one test passes over a
            // blank stretch, the usual run of an unfilled plane.
            for (; !Rec && i + 32 <= end; i += 32) {
                uint32_t c[4], p[4];
                for (int k = 0; k < 4; k++) {
                    c[k] = cells[col];
                    col = (col + 1) & wrap;
                    std::memcpy(&p[k], g_vram + ((uint16_t)c[k] ^ y4), 4);
                }
                if (!(p[0] | p[1] | p[2] | p[3])) {
                    _mm_storeu_si128((__m128i*)(bytes + i), zero);
                    _mm_storeu_si128((__m128i*)(bytes + i + 16), zero);
                    continue;
                }
                _mm_storeu_si128((__m128i*)(bytes + i), (p[0] | p[1]) ? spread_pair(p[0], p[1], c[0], c[1]) : zero);
                _mm_storeu_si128((__m128i*)(bytes + i + 16), (p[2] | p[3]) ? spread_pair(p[2], p[3], c[2], c[3]) : zero);
            }
            // Two cells at a time, then the records of both for a frame
            // that keeps them.
            for (; i + 16 <= end; i += 16) {
                const int k0 = col, k1 = (col + 1) & wrap;
                col = (k1 + 1) & wrap;
                const uint32_t c0 = cells[k0], c1 = cells[k1];
                uint32_t p0, p1;
                std::memcpy(&p0, g_vram + ((uint16_t)c0 ^ y4), 4);
                std::memcpy(&p1, g_vram + ((uint16_t)c1 ^ y4), 4);
                // Most of a plane is usually blank pattern rows: nothing to
                // spread, flip or colour.
                if (!(p0 | p1)) {
                    _mm_storeu_si128((__m128i*)(bytes + i), zero);
                    if (Rec) {
                        row_records(recs + i, words[k0], (c0 & 28) ? 7 - y7 : y7, 0);
                        row_records(recs + i + 8, words[k1], (c1 & 28) ? 7 - y7 : y7, 0);
                    }
                    continue;
                }
                const __m128i v = spread_pair(p0, p1, c0, c1);
                _mm_storeu_si128((__m128i*)(bytes + i), v);
                if (Rec) {
                    row_records(recs + i, words[k0], (c0 & 28) ? 7 - y7 : y7, (uint64_t)_mm_cvtsi128_si64(v));
                    row_records(recs + i + 8, words[k1], (c1 & 28) ? 7 - y7 : y7,
                                (uint64_t)_mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v)));
                }
            }
#endif
            for (; !Rec && i + 8 <= end; i += 8, col = (col + 1) & wrap) {
                const uint32_t c = cells[col];
                const uint64_t v = row_dots_at((uint16_t)c ^ y4, (c & NC_HFLIP) != 0, (uint64_t)(c >> 24) * BYTES_01);
                std::memcpy(bytes + i, &v, 8);
            }
        }
        for (; i + 8 <= end; i += 8, col = (col + 1) & wrap)
            put_cell<Rec>(bytes + i, recs + i, vram_word(row + (uint32_t)col * 2), y7, 0, 8);
        if (i < end) {
            put_cell<Rec>(bytes + i, recs + i, vram_word(row + (uint32_t)col * 2), y7, 0, end - i);
            i = end;
        }
        j = start + i;
    }
}

// Dots (and with Rec records) of world cell nw at y7, px..px+n-1 of it;
// the empty name draws nothing.
template <bool Rec>
inline void world_cell(uint8_t* bytes, uint32_t* recs, uint16_t nw, int y7, int px, int n) {
    if (nw == 0xFFFF) {
        std::memset(bytes, 0, (size_t)n);
        if (Rec) std::memset(recs, 0, sizeof(uint32_t) * (size_t)n);
    } else {
        put_cell<Rec>(bytes, recs, nw, y7, px, n);
    }
}

// One line of world plane which (0 A, 1 B) for console x
// start..start+count-1.
template <bool Rec>
void draw_world(uint8_t* bytes, uint32_t* recs, int line, int which, const WsPlane* p, int start, int count) {
    const int y = line + p->yscroll;
    const int row = (y >> 3) - p->y0;  // arithmetic shift floors
    if (row < 0 || row >= p->h || !p->cells || p->w <= 0) {
        std::memset(bytes, 0, (size_t)count);
        if (Rec) std::memset(recs, 0, sizeof(uint32_t) * (size_t)count);
        return;
    }
    const uint16_t* cells = p->cells + (size_t)row * (size_t)p->w;
    const int y7 = y & 7;
    // The cell the line starts inside, up to its edge.
    const int xs = start + p->xscroll;
    int i = 0;
    if (xs & 7) {
        const int col = (xs >> 3) - p->x0;
        i = std::min(8 - (xs & 7), count);
        world_cell<Rec>(bytes, recs, (col >= 0 && col < p->w) ? cells[col] : 0xFFFF, y7, xs & 7, i);
    }
#if defined(__SSE2__)
    // Whole cells two at a time; a cell off the window or empty spreads a
    // blank pattern row. Every line of a frame starts its whole cells at
    // the same column, so a row's cells are the same for all its lines.
    WorldRow& wr = world_rows[which];
    if (wr.stamp != frame_stamp || wr.row != row) {
        wr.stamp = frame_stamp;
        wr.row = row;
        const int col0 = ((xs + i) >> 3) - p->x0, cols = (count - i) >> 3;
        for (int k = 0; k < cols; k++) {
            const int col = col0 + k;
            const uint16_t nw = (col >= 0 && col < p->w) ? cells[col] : 0xFFFF;
            wr.word[k] = nw;
            wr.cell[k] = nw == 0xFFFF ? NC_EMPTY : name_cell(nw);
        }
    }
    const uint32_t y4 = (uint32_t)y7 * 4;
    for (int k = 0; i + 16 <= count; i += 16, k += 2) {
        const uint32_t c0 = wr.cell[k], c1 = wr.cell[k + 1];
        uint32_t p0, p1;
        std::memcpy(&p0, g_vram + ((uint16_t)c0 ^ y4), 4);
        std::memcpy(&p1, g_vram + ((uint16_t)c1 ^ y4), 4);
        if (c0 & NC_EMPTY) p0 = 0;
        if (c1 & NC_EMPTY) p1 = 0;
        const __m128i v = (p0 | p1) ? spread_pair(p0, p1, c0, c1) : _mm_setzero_si128();
        _mm_storeu_si128((__m128i*)(bytes + i), v);
        if (Rec) {
            const uint16_t nw0 = wr.word[k], nw1 = wr.word[k + 1];
            if (c0 & NC_EMPTY) std::memset(recs + i, 0, sizeof(uint32_t) * 8);
            else row_records(recs + i, nw0, (nw0 & 0x1000) ? 7 - y7 : y7, (uint64_t)_mm_cvtsi128_si64(v));
            if (c1 & NC_EMPTY) std::memset(recs + i + 8, 0, sizeof(uint32_t) * 8);
            else row_records(recs + i + 8, nw1, (nw1 & 0x1000) ? 7 - y7 : y7,
                             (uint64_t)_mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v)));
        }
    }
#endif
    while (i < count) {
        const int x = i + xs;
        const int n = std::min(8 - (x & 7), count - i);
        const int col = (x >> 3) - p->x0;
        world_cell<Rec>(bytes + i, recs + i, (col >= 0 && col < p->w) ? cells[col] : 0xFFFF, y7, x & 7, n);
        i += n;
    }
}

// The window over plane A on one line; never reaches the extensions.
template <bool Rec>
void draw_window(uint8_t* bytes, uint32_t* recs, int line) {
    const int r17 = g_vreg[17], r18 = g_vreg[18];
    if (((r17 | r18) & 0x9F) == 0) return;
    const int w = fr.width;
    int from, to;  // console x range of the window on this line
    if ((line < (r18 & 0x1F) * 8) != ((r18 >> 7) & 1)) {
        from = 0;
        to = w;
    } else {
        const int h = std::min((r17 & 0x1F) * 16, w);
        if (r17 & 0x80) { from = h; to = w; }
        else { from = 0; to = h; }
    }
    from = std::max(from, fr.x0);
    to = std::min(to, fr.x0 + fr.row_width);
    if (from >= to) return;
    const uint32_t base = fr.h40 ? (uint32_t)(g_vreg[3] & 0x3C) << 10 : (uint32_t)(g_vreg[3] & 0x3E) << 10;
    const uint32_t row = (uint32_t)(line >> 3) << (fr.h40 ? 6 : 5);
    int x = from;
    while (x < to) {
        const int px = x & 7;
        const int n = std::min(8 - px, to - x);
        const uint16_t nw = vram_word(base + (row + (uint32_t)(x >> 3)) * 2);
        put_cell<Rec>(bytes + (x - fr.x0), recs + (x - fr.x0), nw, line & 7, px, n);
        x += n;
    }
}

void walk_sprites() {
    const SpriteMode& m = sprite_mode[fr.h40];
    const uint32_t base = fr.h40 ? (uint32_t)(g_vreg[5] & 0x7E) << 9 : (uint32_t)g_vreg[5] << 9;
    int link = 0;
    sprite_count = 0;
    do {
        const uint32_t a = (base + (uint32_t)link * 8) & 0xFFF8;
        const uint8_t* e = g_vram + a;
        SpriteEntry& s = sprites[sprite_count++];
        s.y = (e[0] & 3) << 8 | e[1];
        s.sh = (e[2] & 3) + 1;
        s.sw = ((e[2] >> 2) & 3) + 1;
        s.attr = (uint16_t)(e[4] << 8 | e[5]);
        s.x = fr.wide_x ? (int)(int16_t)(e[6] << 8 | e[7]) : ((e[6] & 1) << 8 | e[7]);
        link = e[3] & 0x7F;
    } while (link != 0 && link < m.entries && sprite_count < m.entries);

    // Each line learns its sprites once instead of testing every entry.
    std::memset(line_sprite_count, 0, sizeof line_sprite_count);
    for (int n = 0; n < sprite_count; n++) {
        const SpriteEntry& s = sprites[n];
        const int top = std::max(s.y - 128, 0), end = std::min(s.y - 128 + s.sh * 8, (int)VDP_LINES);
        for (int l = top; l < end; l++) line_sprites[l][line_sprite_count[l]++] = (uint8_t)n;
    }
}

// One line of sprites into line_s (cleared first) and, with Rec, fs.
template <bool Rec>
void draw_sprites(int line) {
    const int rw = fr.row_width;
    if (Rec) std::memset(fs[line], 0, (size_t)rw * sizeof(uint32_t));
    const int count = line_sprite_count[line];
    if (!line_s_clear || count) std::memset(line_s, 0, (size_t)rw);
    line_s_clear = !count;
    if (!count) return;
    uint32_t* buf = fs[line];
    const SpriteMode& m = sprite_mode[fr.h40];
    int on_line = 0, dots = 0;
    bool drawn_nonzero_x = false;
    for (int q = 0; q < count; q++) {
        const SpriteEntry& s = sprites[line_sprites[line][q]];
        const int r = line + 128 - s.y;
        if (fr.limits) {
            if (on_line == m.per_line) break;
            on_line++;
        }
        if (s.x == 0) {
            // An x = 0 sprite masks the rest of the line once a sprite with
            // x != 0 was on it.
            if (drawn_nonzero_x) break;
        } else {
            drawn_nonzero_x = true;
            int len = s.sw * 8;
            if (fr.limits) len = std::min(len, m.dots - dots);
            const int hf = (s.attr >> 11) & 1, vf = (s.attr >> 12) & 1;
            const int rr = vf ? s.sh * 8 - 1 - r : r;
            const int py = rr & 7;
            const uint64_t attr = name_attr(s.attr);
            const uint32_t bits = name_bits(s.attr) & ~LP_TILE_MASK;
            const int col0 = s.x - 128 - fr.x0;
            for (int k0 = 0; k0 < len; k0 += 8) {
                const int at = col0 + k0;
                if (at + 8 <= 0 || at >= rw) continue;
                // Chunks start on cell edges, so each is one pattern row.
                const int c0 = hf ? s.sw * 8 - 1 - k0 : k0;
                const int tile = ((s.attr & 0x7FF) + (rr >> 3) + (c0 >> 3) * s.sh) & 0x7FF;
                const uint64_t v = row_dots(tile, py, hf, attr);
                const int kn = std::min(len - k0, 8);
                if (Rec) {
                    const bool art = cur_hd && cur_hd->art[tile];
                    if (!v && !art) continue;
                    const uint32_t lp = bits | (uint32_t)tile | (uint32_t)py << LP_PY_SHIFT;
                    for (int k = 0; k < kn; k++) {
                        const int bc = at + k;
                        if (bc < 0 || bc >= rw) continue;
                        const uint32_t old = buf[bc];
                        if (old & (15u << LP_COLOR_SHIFT)) continue;  // earlier sprite stays in front
                        const uint32_t dot = (uint32_t)(v >> (8 * k)) & 0xFF;
                        const uint32_t c = dot & 15;
                        const uint32_t px = (uint32_t)(hf ? 7 - k : k);
                        if (c || (art && old == 0)) buf[bc] = lp | px << LP_PX_SHIFT | c << LP_COLOR_SHIFT;
                        if (c) line_s[bc] = (uint8_t)dot;
                    }
                    continue;
                }
                if (!v) continue;
                if (at >= 0 && at + 8 <= rw && kn == 8) {
                    // Earlier sprites stay in front: only dots still
                    // transparent take the new ones.
                    uint64_t old;
                    std::memcpy(&old, line_s + at, 8);
                    const uint64_t taken = ((((old & 0x0F * BYTES_01) + 0x7F * BYTES_01) & 0x80 * BYTES_01) >> 7) * 0xFF;
                    old |= v & ~taken;
                    std::memcpy(line_s + at, &old, 8);
                } else {
                    for (int k = 0; k < kn; k++) {
                        const int bc = at + k;
                        const uint8_t dot = (uint8_t)(v >> (8 * k));
                        if (bc >= 0 && bc < rw && !(line_s[bc] & 15)) line_s[bc] = dot;
                    }
                }
            }
        }
        if (fr.limits) {
            dots += s.sw * 8;
            if (dots >= m.dots) break;
        }
    }
}

// The visible layer of every dot of the line bytes, and its level
// (shadowed, normal, highlighted; -1, 0, 1 in the layer records).
//
// Transparent bytes are 0, so a layer goes over what is below it by
// keeping the lower choice only where its own byte is 0. Visible order:
// S with priority, A with priority, B with priority, S, A, B, backdrop.
// With shadow/highlight both planes count as low unless one has an opaque
// priority dot; operator sprites (palette 3, colours 14 and 15) are not
// shown but shadow or highlight what is under them; a visible sprite with
// priority or of palette 0 colour 14 stays normal; anything else over low
// planes is shadowed.
#if !defined(__SSE2__)
// One dot at a time: line_idx gets level * 64 + colour index (level 0
// shadowed, 1 normal, 2 highlighted) and line_lvl the level.
void choose_line(int rw, int backdrop, bool sh) {
    for (int x = 0; x < rw; x++) {
        const int a = line_a[x], b = line_b[x], s = line_s[x];
        int under = b ? b : backdrop;
        if (a) under = a;
        if (b & 0x80) under = b;
        if (a & 0x80) under = a;
        const bool high_plane = ((a | b) & 0x80) != 0;
        const bool sprite_shows = s && ((s & 0x80) || !high_plane);
        int w = sprite_shows ? s : under;
        int level = 0;
        if (sh) {
            const int s6 = s & 0x3F;
            if ((s6 & 0x3E) == 0x3E) {
                w = under;
                level = s6 == 0x3F ? -1 : high_plane ? 1 : 0;
            } else {
                const bool stays = sprite_shows && ((s & 0x80) || s6 == 0x0E);
                level = stays || high_plane ? 0 : -1;
            }
            line_lvl[x] = (int8_t)level;
        }
        line_idx[x] = (uint8_t)((level + 1) * 64 + (w & 0x3F));
    }
}
#endif

#if defined(__SSE2__)
// Sixteen dots of colour indices w (0-63) into out through the pair table
// of their level (pal the same colours one by one): a block of one colour
// (backdrop, sky, solid fills) is four stores of it.
inline void put_block(uint32_t* out, __m128i w, const uint64_t* pairs, const uint32_t* pal) {
    __m128i one = _mm_unpacklo_epi8(w, w);
    one = _mm_shuffle_epi32(_mm_shufflelo_epi16(one, 0), 0);
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(w, one)) == 0xFFFF) {
        const __m128i c = _mm_set1_epi32((int)pal[_mm_cvtsi128_si32(w) & 0x3F]);
        for (int k = 0; k < 16; k += 4) _mm_storeu_si128((__m128i*)(out + k), c);
        return;
    }
    alignas(16) uint16_t pair[8];
    _mm_store_si128((__m128i*)pair, _mm_or_si128(_mm_and_si128(w, _mm_set1_epi16(0x3F)),
                                                 _mm_and_si128(_mm_srli_epi16(w, 2), _mm_set1_epi16(0xFC0))));
    for (int k = 0; k < 8; k++) std::memcpy(out + 2 * k, &pairs[pair[k]], 8);
}

// The colours of a line straight into out: the layer choice above sixteen
// dots at a time, then the colours two dots per load from the pair table
// where the block is at one level (always without shadow/highlight), else
// one dot per load by level. Without sprites on the line the sprite bytes
// are not read at all. With Lvl the levels go to lvl (rw bytes, nothing
// past them).
template <bool Sprites, bool SH, bool Lvl>
void show_line(uint32_t* out, int rw, int backdrop, int8_t* lvl) {
    const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi8(-1);
    const __m128i bd = _mm_set1_epi8((char)backdrop), low6 = _mm_set1_epi8(0x3F);
    const int whole = rw & ~15;
    for (int x = 0; x < rw; x += 16) {
        const __m128i a = _mm_load_si128((const __m128i*)(line_a + x));
        const __m128i b = _mm_load_si128((const __m128i*)(line_b + x));
        const __m128i pri_a = _mm_cmplt_epi8(a, zero), pri_b = _mm_cmplt_epi8(b, zero);
        __m128i under = _mm_or_si128(_mm_and_si128(bd, _mm_cmpeq_epi8(b, zero)), b);
        under = _mm_or_si128(_mm_and_si128(under, _mm_cmpeq_epi8(a, zero)), a);
        under = _mm_or_si128(_mm_andnot_si128(pri_b, under), _mm_and_si128(pri_b, b));
        under = _mm_or_si128(_mm_andnot_si128(pri_a, under), _mm_and_si128(pri_a, a));
        const __m128i high_plane = _mm_or_si128(pri_a, pri_b);
        __m128i w = under;
        __m128i s = zero, shows = zero;
        if (Sprites) {
            s = _mm_load_si128((const __m128i*)(line_s + x));
            shows = _mm_andnot_si128(_mm_cmpeq_epi8(s, zero),
                                     _mm_or_si128(_mm_cmplt_epi8(s, zero), _mm_cmpeq_epi8(high_plane, zero)));
            w = _mm_or_si128(_mm_andnot_si128(shows, w), _mm_and_si128(shows, s));
        }
        if (!SH) {
            w = _mm_and_si128(w, low6);
            if (x < whole) {
                put_block(out + x, w, pal_pairs[0], pal_norm);
            } else {
                alignas(16) uint8_t idx[16];
                _mm_store_si128((__m128i*)idx, w);
                for (int k = x; k < rw; k++) out[k] = pal_norm[idx[k - x]];
            }
            continue;
        }
        // Level bytes: 0xFF shadowed, 0 normal, 1 highlighted.
        __m128i level;
        if (Sprites) {
            const __m128i s6 = _mm_and_si128(s, low6);
            const __m128i op = _mm_cmpeq_epi8(_mm_and_si128(s6, _mm_set1_epi8(0x3E)), _mm_set1_epi8(0x3E));
            const __m128i shadow_op = _mm_cmpeq_epi8(s6, low6);
            const __m128i stays =
                _mm_and_si128(shows, _mm_or_si128(_mm_cmplt_epi8(s, zero), _mm_cmpeq_epi8(s6, _mm_set1_epi8(0x0E))));
            const __m128i plain_level = _mm_andnot_si128(_mm_or_si128(stays, high_plane), ones);
            const __m128i op_level = _mm_or_si128(shadow_op, _mm_and_si128(high_plane, _mm_set1_epi8(1)));
            level = _mm_or_si128(_mm_andnot_si128(op, plain_level), _mm_and_si128(op, op_level));
            w = _mm_or_si128(_mm_andnot_si128(op, w), _mm_and_si128(op, under));
        } else {
            level = _mm_andnot_si128(high_plane, ones);
        }
        w = _mm_and_si128(w, low6);
        if (x < whole) {
            // A block at one level (planes in shadow, or all normal) goes
            // two dots per load like a line without shadow/highlight.
            const int shadowed = _mm_movemask_epi8(level);
            if (shadowed == 0xFFFF) {
                put_block(out + x, w, pal_pairs[1], pal_shad);
                if (Lvl) _mm_storeu_si128((__m128i*)(lvl + x), level);
                continue;
            }
            if (!shadowed && _mm_movemask_epi8(_mm_cmpeq_epi8(level, zero)) == 0xFFFF) {
                put_block(out + x, w, pal_pairs[0], pal_norm);
                if (Lvl) _mm_storeu_si128((__m128i*)(lvl + x), level);
                continue;
            }
        }
        const __m128i shift = _mm_and_si128(_mm_slli_epi16(level, 6), _mm_set1_epi8((char)0xC0));
        alignas(16) uint8_t idx[16];
        _mm_store_si128((__m128i*)idx, _mm_add_epi8(_mm_add_epi8(w, _mm_set1_epi8(0x40)), shift));
        if (x < whole) {
            for (int k = 0; k < 16; k += 4) {
                uint32_t q;
                std::memcpy(&q, idx + k, 4);
                out[x + k] = pal_levels[q & 0xFF];
                out[x + k + 1] = pal_levels[q >> 8 & 0xFF];
                out[x + k + 2] = pal_levels[q >> 16 & 0xFF];
                out[x + k + 3] = pal_levels[q >> 24];
            }
            if (Lvl) _mm_storeu_si128((__m128i*)(lvl + x), level);
        } else {
            for (int k = x; k < rw; k++) out[k] = pal_levels[idx[k - x]];
            if (Lvl) {
                alignas(16) int8_t lv[16];
                _mm_store_si128((__m128i*)lv, level);
                std::memcpy(lvl + x, lv, (size_t)(rw - x));
            }
        }
    }
}
#endif

template <bool Rec>
void draw_line(uint32_t* out, int l, const RenderOpts& o, uint32_t base_a, uint32_t base_b, int backdrop) {
    const int rw = fr.row_width;
    // Without Rec the record rows are passed but never written.
    uint32_t* const rec_a = fa[l];
    uint32_t* const rec_b = fbuf_b[l];
    if (o.plane_b) draw_world<Rec>(line_b, rec_b, l, 1, o.plane_b, fr.x0, rw);
    else draw_plane<Rec>(line_b, rec_b, l, 1, base_b, fr.x0, rw, fr.width);
    if (o.plane_a) draw_world<Rec>(line_a, rec_a, l, 0, o.plane_a, fr.x0, rw);
    else draw_plane<Rec>(line_a, rec_a, l, 0, base_a, fr.x0, rw, fr.width);
    draw_window<Rec>(line_a, rec_a, l);
    draw_sprites<Rec>(l);
    const bool sh = (g_vreg[12] & 0x08) != 0;
#if defined(__SSE2__)
    int8_t* const lvl = flvl[l];
    if (!sh) {
        if (line_s_clear) show_line<false, false, false>(out, rw, backdrop, lvl);
        else show_line<true, false, false>(out, rw, backdrop, lvl);
        if (Rec) std::memset(lvl, 0, (size_t)rw);
    } else if (line_s_clear) {
        show_line<false, true, Rec>(out, rw, backdrop, lvl);
    } else {
        show_line<true, true, Rec>(out, rw, backdrop, lvl);
    }
#else
    choose_line(rw, backdrop, sh);
    int x = 0;
    for (; x + 4 <= rw; x += 4) {
        uint32_t q;
        std::memcpy(&q, line_idx + x, 4);
        out[x] = pal_levels[q & 0xFF];
        out[x + 1] = pal_levels[q >> 8 & 0xFF];
        out[x + 2] = pal_levels[q >> 16 & 0xFF];
        out[x + 3] = pal_levels[q >> 24];
    }
    for (; x < rw; x++) out[x] = pal_levels[line_idx[x]];
    if (Rec) {
        if (sh) std::memcpy(flvl[l], line_lvl, (size_t)rw);
        else std::memset(flvl[l], 0, (size_t)rw);
    }
#endif
}

// Colour RAM the palettes were last built from, and how many pair tables
// were built with them.
uint16_t built_cram[64];
int built_tables;

void build_palettes() {
    // The colours change only with colour RAM, which most frames keep.
    const int tables = (g_vreg[12] & 0x08) ? 2 : 1;
    if (built_tables >= tables && std::memcmp(built_cram, g_cram, sizeof built_cram) == 0) return;
    std::memcpy(built_cram, g_cram, sizeof built_cram);
    built_tables = tables;
    for (int i = 0; i < 64; i++) {
        const uint16_t w = g_cram[i];
        const int r = (w >> 1) & 7, g = (w >> 5) & 7, b = (w >> 9) & 7;
        pal_norm[i] = 0xFF000000u | (uint32_t)lv_norm[r] << 16 | (uint32_t)lv_norm[g] << 8 | lv_norm[b];
        pal_shad[i] = 0xFF000000u | (uint32_t)lv_shad[r] << 16 | (uint32_t)lv_shad[g] << 8 | lv_shad[b];
        pal_high[i] = 0xFF000000u | (uint32_t)lv_high[r] << 16 | (uint32_t)lv_high[g] << 8 | lv_high[b];
    }
    for (int t = 0; t < tables; t++) {
        const uint32_t* pal = t ? pal_shad : pal_norm;
        for (int j = 0; j < 64; j++) {
            const uint64_t hi = (uint64_t)pal[j] << 32;
            uint64_t* row = pal_pairs[t] + j * 64;
            for (int i = 0; i < 64; i++) row[i] = hi | pal[i];
        }
    }
}

void clear_records(int from, int to) {
    if (from >= to) return;
    const size_t n = (size_t)(to - from);
    for (int l = 0; l < VDP_LINES; l++) {
        std::memset(fa[l] + from, 0, n * sizeof(uint32_t));
        std::memset(fbuf_b[l] + from, 0, n * sizeof(uint32_t));
        std::memset(fs[l] + from, 0, n * sizeof(uint32_t));
        std::memset(flvl[l] + from, 0, n);
    }
}

}  // namespace

int vdp_display_width(void) {
    return (g_vreg[12] & 0x81) ? 320 : 256;
}

uint32_t vdp_color(uint16_t w) {
    return 0xFF000000u | (uint32_t)lv_norm[(w >> 1) & 7] << 16 | (uint32_t)lv_norm[(w >> 5) & 7] << 8 |
           lv_norm[(w >> 9) & 7];
}

void vdp_render(uint32_t* out, int pitch, const RenderOpts* opts) {
    const int w = vdp_display_width();
    RenderOpts o{};
    if (opts) {
        o = *opts;
        // A bad extension must not write past the 1024-wide rows.
        o.ext_left = std::clamp(o.ext_left, 0, (int32_t)VDP_MAX_EXT);
        o.ext_right = std::clamp(o.ext_right, 0, (int32_t)VDP_MAX_EXT);
        if (o.hd_binding && !o.hd_binding->pixels) o.hd_binding = nullptr;
    } else {
        o.sprite_limit = 1;
    }
    o.out = out;
    o.pitch = pitch;

    fr.width = w;
    fr.row_width = std::min((int)VDP_MAX_WIDTH, o.ext_left + w + o.ext_right);
    fr.x0 = -o.ext_left;
    fr.h40 = w == 320;
    fr.limits = o.sprite_limit != 0;
    fr.wide_x = o.wide_sprite_x != 0;
    const uint8_t r16 = g_vreg[16];
    fr.pw = plane_cells[r16 & 3];
    fr.ph = plane_cells[(r16 >> 4) & 3];
    if ((r16 & 3) == 3 && (r16 & 0x10)) fr.ph = 32;
    if (fr.ph == 128 && (r16 & 1)) fr.pw = 32;
    fr.hscroll_base = (uint32_t)g_vreg[13] << 10;
    // Scroll entry per mode: one for the frame, the first eight lines'
    // repeated, one per cell row, one per line.
    static const uint32_t hscroll_masks[4] = {0, 7 * 4, ~7u * 4, ~0u};
    fr.hscroll_mask = hscroll_masks[g_vreg[11] & 3];
    fr.vscroll_cols = (g_vreg[11] >> 2) & 1;

    cur_hd = o.hd_binding;
    build_palettes();
    // A new stamp makes every cached name and world row stale; on the wrap
    // the old stamps are cleared so none can match by accident.
    if (++frame_stamp == 0) {
        std::memset(name_row_stamp, 0, sizeof name_row_stamp);
#if defined(__SSE2__)
        world_rows[0].stamp = world_rows[1].stamp = 0;
#endif
        frame_stamp = 1;
    }
    const int backdrop = g_vreg[7] & 0x3F;
    const int rw = fr.row_width;
    // The HD composition reads the layer records, so it always has them.
    const bool rec = !o.no_layer_records || cur_hd;

    // Columns an earlier frame left behind are cleared so that the buffers
    // describe this frame only (all of them when this frame keeps none).
    if (rec) {
        clear_records(rw, last_width);
        last_width = rw;
    } else {
        clear_records(0, last_width);
        last_width = 0;
    }

    if (!(g_vreg[1] & 0x40)) {
        const uint32_t bd = pal_norm[backdrop];
        for (int l = 0; l < VDP_LINES; l++)
            std::fill(out + (size_t)l * (size_t)pitch, out + (size_t)l * (size_t)pitch + rw, bd);
        if (rec) clear_records(0, rw);
    } else {
        walk_sprites();
        line_s_clear = false;
        const uint32_t base_a = (uint32_t)(g_vreg[2] & 0x38) << 10;
        const uint32_t base_b = (uint32_t)(g_vreg[4] & 7) << 13;
        for (int l = 0; l < VDP_LINES; l++) {
            if (rec) draw_line<true>(out + (size_t)l * (size_t)pitch, l, o, base_a, base_b, backdrop);
            else draw_line<false>(out + (size_t)l * (size_t)pitch, l, o, base_a, base_b, backdrop);
        }
    }

    if (cur_hd) {
        ComposeBand band;
        band.opts = o;
        band.width = rw;
        std::memcpy(band.palette, pal_norm, sizeof band.palette);
        band.backdrop = backdrop;
        band.shadow_highlight = (g_vreg[12] >> 3) & 1;
        if (o.run_rows) o.run_rows(compose_hd_lines, &band, VDP_LINES);
        else compose_hd_lines(&band, 0, VDP_LINES);
    }
}

namespace {

// One candidate for an HD pixel: an art layer, or a flat colour for a layer
// whose tile has no art.
struct HdLayer {
    const uint32_t* pos;  // art word at block pixel (0, 0)
    int col_step;         // +1, or -1 when flipped horizontally
    int row_step;         // +scale*8, or -scale*8 when flipped vertically
    int flat;             // no art: the walk stops at color
    uint32_t color;
    int tint;             // add the channel deltas to every opaque art word
    int dr, dg, db;
};

inline int clamp_channel(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

inline uint32_t tinted(uint32_t w, const HdLayer& ly) {
    const int r = clamp_channel((int)((w >> 16) & 0xFF) + ly.dr);
    const int g = clamp_channel((int)((w >> 8) & 0xFF) + ly.dg);
    const int b = clamp_channel((int)(w & 0xFF) + ly.db);
    return 0xFF000000u | (uint32_t)r << 16 | (uint32_t)g << 8 | (uint32_t)b;
}

inline uint32_t apply_level(uint32_t c, int v) {
    // Halving, not the level tables: art colours are not CRAM levels.
    if (v > 0) return 0xFF000000u | (c >> 1) | 0x808080u;
    return 0xFF000000u | ((c >> 1) & 0x7F7F7Fu);
}

// Art without pixels counts as none: there is nothing to draw from.
inline const HdTileArt* art_of(uint32_t lp, const HdTileArt* const* art) {
    if (!(lp & LP_VALID)) return nullptr;
    const HdTileArt* a = art[lp & LP_TILE_MASK];
    return a && a->pixels ? a : nullptr;
}

// Adds the layer of one layer pixel; returns the new layer count.
template <int S>
inline int add_layer(HdLayer* ly, int n, uint32_t lp, const HdTileArt* const* art, const uint32_t* palette) {
    if (!(lp & LP_VALID)) return n;
    const int c = (int)((lp >> LP_COLOR_SHIFT) & 15);
    const int p = (int)((lp >> LP_PAL_SHIFT) & 3);
    const HdTileArt* a = art_of(lp, art);
    HdLayer& l = ly[n];
    if (a) {
        constexpr int side = S * 8;
        const int px = (int)((lp >> LP_PX_SHIFT) & 7), py = (int)((lp >> LP_PY_SHIFT) & 7);
        int col = px * S, row = py * S;
        l.col_step = 1;
        l.row_step = side;
        if (lp & LP_HFLIP) {
            col += S - 1;
            l.col_step = -1;
        }
        if (lp & LP_VFLIP) {
            row += S - 1;
            l.row_step = -side;
        }
        l.pos = a->pixels + row * side + col;
        l.flat = 0;
        l.tint = 0;
        if (c != 0 && a->has_pal) {
            const uint32_t k = palette[p * 16 + c], r = a->pal[c];
            if ((k ^ r) & 0xFFFFFFu) {
                l.tint = 1;
                l.dr = (int)((k >> 16) & 0xFF) - (int)((r >> 16) & 0xFF);
                l.dg = (int)((k >> 8) & 0xFF) - (int)((r >> 8) & 0xFF);
                l.db = (int)(k & 0xFF) - (int)(r & 0xFF);
            }
        }
        return n + 1;
    }
    if (c == 0) return n;
    l.flat = 1;
    l.color = palette[p * 16 + c];
    return n + 1;
}

template <int S>
void compose_rows(const ComposeBand* band, int first, int end) {
    const HdTileBinding* hd = band->opts.hd_binding;
    const HdTileArt* const* art = hd->art;
    const size_t stride = (size_t)hd->stride;
    // A buffer narrower than the scaled row is never written past.
    const int width = std::min(band->width, hd->stride / S);
    const bool display = (g_vreg[1] & 0x40) != 0;
    const bool sh = band->shadow_highlight != 0;
    const uint32_t* palette = band->palette;
    const uint32_t backdrop = palette[band->backdrop & 0x3F];
    for (int l = first; l < end; l++) {
        const uint32_t* src = band->opts.out + (size_t)l * (size_t)band->opts.pitch;
        uint32_t* dst0 = hd->pixels + (size_t)(l * S) * stride;
        const uint32_t* la = fa[l];
        const uint32_t* lb = fbuf_b[l];
        const uint32_t* ls = fs[l];
        for (int x = 0; x < width; x++) {
            uint32_t* blk = dst0 + (size_t)x * S;
            const uint32_t A = la[x], B = lb[x], Sp = ls[x];
            if (!display || !(art_of(Sp, art) || art_of(A, art) || art_of(B, art))) {
                const uint32_t c = src[x];
                for (int ky = 0; ky < S; ky++)
                    for (int kx = 0; kx < S; kx++) blk[ky * stride + kx] = c;
                continue;
            }
            const int v = flvl[l][x];
            uint32_t S2 = Sp;
            if (sh && (Sp & LP_VALID) && ((Sp >> LP_PAL_SHIFT) & 3) == 3 && ((Sp >> LP_COLOR_SHIFT) & 15) >= 14)
                S2 = 0;
            // Candidates in walk order: priority layers first, then the
            // others, each pass in the order S', A, B (0: no layer).
            const bool ps = S2 & LP_PRIORITY, pa = A & LP_PRIORITY, pb = B & LP_PRIORITY;
            const uint32_t seq[6] = {ps ? S2 : 0, pa ? A : 0, pb ? B : 0, ps ? 0 : S2, pa ? 0 : A, pb ? 0 : B};
            const bool level = sh && v != 0;
            HdLayer ly[6];
            int n = 0, i = 0;
            while (i < 6 && n == 0) n = add_layer<S>(ly, n, seq[i++], art, palette);
            // A flat first layer stops every walk: the block is its colour.
            if (n == 1 && ly[0].flat) {
                const uint32_t c = level ? apply_level(ly[0].color, v) : ly[0].color;
                for (int ky = 0; ky < S; ky++)
                    for (int kx = 0; kx < S; kx++) blk[ky * stride + kx] = c;
                continue;
            }
            if (n == 0) {
                const uint32_t c = level ? apply_level(backdrop, v) : backdrop;
                for (int ky = 0; ky < S; ky++)
                    for (int kx = 0; kx < S; kx++) blk[ky * stride + kx] = c;
                continue;
            }
            // Most blocks are covered whole by the first layer's opaque art.
            if (!ly[0].flat) {
                const HdLayer& y = ly[0];
                uint32_t w[S * S];
                uint32_t all = 0x80000000u;
                for (int ky = 0; ky < S; ky++) {
                    const uint32_t* rp = y.pos + y.row_step * ky;
                    for (int kx = 0; kx < S; kx++) {
                        w[ky * S + kx] = rp[y.col_step * kx];
                        all &= w[ky * S + kx];
                    }
                }
                if (all && !y.tint && !level) {
                    for (int ky = 0; ky < S; ky++)
                        for (int kx = 0; kx < S; kx++) blk[ky * stride + kx] = w[ky * S + kx] | 0xFF000000u;
                    continue;
                }
                if (all) {
                    for (int ky = 0; ky < S; ky++)
                        for (int kx = 0; kx < S; kx++) {
                            uint32_t c = y.tint ? tinted(w[ky * S + kx], y) : (w[ky * S + kx] | 0xFF000000u);
                            blk[ky * stride + kx] = level ? apply_level(c, v) : c;
                        }
                    continue;
                }
            }
            while (i < 6) n = add_layer<S>(ly, n, seq[i++], art, palette);
            for (int ky = 0; ky < S; ky++) {
                for (int kx = 0; kx < S; kx++) {
                    uint32_t c = backdrop;
                    for (int i = 0; i < n; i++) {
                        const HdLayer& y = ly[i];
                        if (y.flat) {
                            c = y.color;
                            break;
                        }
                        const uint32_t w = y.pos[y.row_step * ky + y.col_step * kx];
                        if (w & 0x80000000u) {
                            c = y.tint ? tinted(w, y) : (w | 0xFF000000u);
                            break;
                        }
                    }
                    blk[ky * stride + kx] = level ? apply_level(c, v) : c;
                }
            }
        }
    }
}

}  // namespace

// Pixels where some layer shows a tile with art are composed from the art,
// layer by layer with the console's priorities; every other pixel repeats
// its 1x pixel as a block.
void compose_hd_lines(void* user, int first, int end) {
    const ComposeBand* band = static_cast<const ComposeBand*>(user);
    const HdTileBinding* hd = band->opts.hd_binding;
    first = std::max(first, 0);
    end = std::min(end, (int)VDP_LINES);
    if (first >= end || band->width < 1 || !hd || !hd->pixels) return;
    switch (std::clamp(hd->scale, 1, 4)) {
    case 1: compose_rows<1>(band, first, end); break;
    case 2: compose_rows<2>(band, first, end); break;
    case 3: compose_rows<3>(band, first, end); break;
    default: compose_rows<4>(band, first, end); break;
    }
}

void vdp_render_used_tiles(uint8_t* mask, int width) {
    const int n = std::min(width, (int)VDP_MAX_WIDTH);
    const uint32_t* layers[3];
    for (int l = 0; l < VDP_LINES; l++) {
        layers[0] = fa[l];
        layers[1] = fbuf_b[l];
        layers[2] = fs[l];
        for (const uint32_t* row : layers)
            for (int x = 0; x < n; x++)
                if (row[x] & LP_VALID) mask[row[x] & LP_TILE_MASK] |= (uint8_t)(1u << ((row[x] >> LP_PAL_SHIFT) & 3));
    }
}

const uint32_t* vdp_layer_row(int layer, int line) {
    line = std::clamp(line, 0, VDP_LINES - 1);
    switch (layer) {
    case VDP_LAYER_A: return fa[line];
    case VDP_LAYER_B: return fbuf_b[line];
    default: return fs[line];
    }
}

const int8_t* vdp_level_row(int line) {
    return flvl[std::clamp(line, 0, VDP_LINES - 1)];
}
