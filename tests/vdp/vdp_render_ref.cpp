// Reference copy of the per-pixel frame renderer (see vdp_render_ref.h).
#include "tests/vdp/vdp_render_ref.h"

#include <algorithm>
#include <cstring>

#include "machine/vdp.h"

namespace vdpref {

namespace {

// Plane size code to cells.
const int plane_cells[4] = {32, 64, 32, 128};

// Sprite limits per cell mode: table entries, sprites per line, dots per line.
struct SpriteMode {
    int entries, per_line, dots;
};
const SpriteMode sprite_mode[2] = {{64, 16, 256}, {80, 20, 320}};

// Layer buffers of the last frame, read after the call by the HD
// composition and the graphics dump.
uint32_t fa[VDP_LINES][VDP_MAX_WIDTH];
uint32_t fbuf_b[VDP_LINES][VDP_MAX_WIDTH];
uint32_t fs[VDP_LINES][VDP_MAX_WIDTH];
int8_t flvl[VDP_LINES][VDP_MAX_WIDTH];
const HdTileBinding* cur_hd;
int last_width;  // row width of the last frame (columns past it are clear)

// The frame's colours by level: shadowed, normal, highlighted.
uint32_t pal_levels[3][64];
uint32_t* const pal_shad = pal_levels[0];
uint32_t* const pal_norm = pal_levels[1];
uint32_t* const pal_high = pal_levels[2];

// One frame's register values.
struct Frame {
    int width;       // display width W
    int row_width;   // output row width, extensions included
    int x0;          // console x of output column 0
    int h40;
    int pw, ph;      // plane size in cells
    uint32_t hscroll_base;
    int hscroll_mode;
    int vscroll_cols;
    int limits;
    int wide_x;
};
Frame fr;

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

inline uint16_t vram_word(uint32_t addr) {
    addr &= 0xFFFE;
    return (uint16_t)(g_vram[addr] << 8 | g_vram[addr + 1]);
}

inline uint32_t pattern_row(int tile, int py) {
    const uint32_t a = (uint32_t)tile * 32 + (uint32_t)py * 4;
    return (uint32_t)g_vram[a] << 24 | (uint32_t)g_vram[a + 1] << 16 |
           (uint32_t)g_vram[a + 2] << 8 | g_vram[a + 3];
}

// LayerPixel bits a name word gives: tile, flips, palette, priority.
inline uint32_t name_bits(uint16_t nw) {
    return (nw & LP_TILE_MASK) | (uint32_t)(nw & 0x1800) << 6 | (uint32_t)(nw & 0xE000) << 10 |
           LP_VALID;
}

// n pixels of the cell nw at plane y (low 3 bits y7), starting at unflipped
// x px within the cell.
inline void cell_pixels(uint32_t* dst, uint16_t nw, int y7, int px, int n) {
    const int hf = (nw >> 11) & 1, vf = (nw >> 12) & 1;
    const int py = vf ? 7 - y7 : y7;
    uint32_t pat = pattern_row(nw & 0x7FF, py);
    const uint32_t flip = hf ? 7 : 0;
    const uint32_t base = name_bits(nw) | (uint32_t)py << LP_PY_SHIFT | flip << LP_PX_SHIFT;
    if (n == 8) {
        // Whole cells are the common case: turn the row around once so
        // that output dot k is always nibble k.
        if (hf) {
            pat = pat >> 16 | pat << 16;
            pat = (pat >> 8 & 0x00FF00FFu) | (pat & 0x00FF00FFu) << 8;
            pat = (pat >> 4 & 0x0F0F0F0Fu) | (pat & 0x0F0F0F0Fu) << 4;
        }
        for (uint32_t k = 0; k < 8; k++)
            dst[k] = (base ^ k << LP_PX_SHIFT) | (pat >> (28 - 4 * k) & 15) << LP_COLOR_SHIFT;
        return;
    }
    for (int k = 0; k < n; k++) {
        const uint32_t tp = (uint32_t)(px + k) ^ flip;
        const uint32_t c = (pat >> (28 - 4 * tp)) & 15;
        dst[k] = (base ^ (uint32_t)(px + k) << LP_PX_SHIFT) | c << LP_COLOR_SHIFT;
    }
}

// One line of VDP plane A (which 0) or B (which 1) for console x
// start..start+count-1.
void draw_plane(uint32_t* buf, int line, int which, uint32_t base, int start, int count, int w) {
    int off = 0;
    switch (fr.hscroll_mode) {
    case 1: off = (line & 7) * 4; break;
    case 2: off = (line & ~7) * 4; break;
    case 3: off = line * 4; break;
    default: break;
    }
    const int hs = vram_word(fr.hscroll_base + (uint32_t)off + (uint32_t)which * 2) & 0x3FF;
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
        const uint32_t row = (uint32_t)(((y & ymask) >> 3) * fr.pw);
        const int y7 = y & 7;
        const int end = i + stretch;
        while (i < end) {
            const int x = j - hs;
            const int px = x & 7;
            const int n = std::min(8 - px, end - i);
            const uint32_t cell = row + (uint32_t)((x & xmask) >> 3);
            cell_pixels(buf + i, vram_word(base + cell * 2), y7, px, n);
            i += n;
            j += n;
        }
    }
}

// One line of a world plane for console x start..start+count-1.
void draw_world(uint32_t* buf, int line, const WsPlane* p, int start, int count) {
    const int y = line + p->yscroll;
    const int row = (y >> 3) - p->y0;  // arithmetic shift floors
    if (row < 0 || row >= p->h || !p->cells || p->w <= 0) {
        std::memset(buf, 0, sizeof(uint32_t) * (size_t)count);
        return;
    }
    const uint16_t* cells = p->cells + (size_t)row * (size_t)p->w;
    const int y7 = y & 7;
    int i = 0;
    while (i < count) {
        const int x = i + start + p->xscroll;
        const int px = x & 7;
        const int n = std::min(8 - px, count - i);
        const int col = (x >> 3) - p->x0;
        const uint16_t nw = (col >= 0 && col < p->w) ? cells[col] : 0xFFFF;
        if (nw == 0xFFFF) std::memset(buf + i, 0, sizeof(uint32_t) * (size_t)n);
        else cell_pixels(buf + i, nw, y7, px, n);
        i += n;
    }
}

// The window over plane A on one line; never reaches the extensions.
void draw_window(uint32_t* buf, int line) {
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
        cell_pixels(buf + (x - fr.x0), vram_word(base + (row + (uint32_t)(x >> 3)) * 2), line & 7, px, n);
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
}

void draw_sprites(uint32_t* buf, int line) {
    const SpriteMode& m = sprite_mode[fr.h40];
    const int rw = fr.row_width;
    int on_line = 0, dots = 0;
    bool drawn_nonzero_x = false;
    for (int n = 0; n < sprite_count; n++) {
        const SpriteEntry& s = sprites[n];
        const int r = line + 128 - s.y;
        if (r < 0 || r >= s.sh * 8) continue;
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
            const uint32_t bits = name_bits(s.attr) & ~LP_TILE_MASK;
            const int col0 = s.x - 128 - fr.x0;
            for (int k0 = 0; k0 < len; k0 += 8) {
                if (col0 + k0 + 8 <= 0 || col0 + k0 >= rw) continue;
                const int c0 = hf ? s.sw * 8 - 1 - k0 : k0;
                const int tile = ((s.attr & 0x7FF) + (rr >> 3) + (c0 >> 3) * s.sh) & 0x7FF;
                const uint32_t pat = pattern_row(tile, py);
                const bool art = cur_hd && cur_hd->art[tile];
                const uint32_t lp = bits | (uint32_t)tile | (uint32_t)py << LP_PY_SHIFT;
                const int kend = std::min(len, k0 + 8);
                for (int k = k0; k < kend; k++) {
                    const int bc = col0 + k;
                    if (bc < 0 || bc >= rw) continue;
                    const uint32_t old = buf[bc];
                    if (old & (15u << LP_COLOR_SHIFT)) continue;  // earlier sprite stays in front
                    const int px = (hf ? s.sw * 8 - 1 - k : k) & 7;
                    const uint32_t c = (pat >> (28 - 4 * px)) & 15;
                    if (c || (art && old == 0))
                        buf[bc] = lp | (uint32_t)px << LP_PX_SHIFT | c << LP_COLOR_SHIFT;
                }
            }
        }
        if (fr.limits) {
            dots += s.sw * 8;
            if (dots >= m.dots) break;
        }
    }
}

// Rank of a layer pixel, by LayerPixel bits 19-25 and layer: an opaque
// pixel ranks priority << 10 | order | colour index (order S 0x300, A 0x200,
// B 0x100), a transparent one 0, and the backdrop ranks as its bare index.
// The largest rank is the visible pixel; its low six bits are the colour.
enum : int32_t { ORDER_S = 0x300, RANK_PRIORITY = 0x400, RANK_ORDER = 0x300 };
struct RankTable {
    uint16_t v[3][128];
    constexpr RankTable() : v() {
        const int order[3] = {0x200, 0x100, 0x300};  // by VDP_LAYER_A, _B, _S
        for (int layer = 0; layer < 3; layer++)
            for (int b = 0; b < 128; b++)
                v[layer][b] = (b & 15) ? (uint16_t)((b & 0x40) << 4 | order[layer] | (b & 0x3F)) : 0;
    }
};
constexpr RankTable rank;

inline int32_t rank_of(int layer, uint32_t lp) { return rank.v[layer][(lp >> LP_COLOR_SHIFT) & 0x7F]; }

void compose_line(uint32_t* out, int line, int backdrop) {
    const uint32_t* a = fa[line];
    const uint32_t* b = fbuf_b[line];
    const uint32_t* s = fs[line];
    int8_t* lvl = flvl[line];
    const int rw = fr.row_width;
    const int32_t bd = backdrop;
    if (!(g_vreg[12] & 0x08)) {
        for (int x = 0; x < rw; x++) {
            const int32_t w = std::max(std::max(rank_of(VDP_LAYER_S, s[x]), rank_of(VDP_LAYER_A, a[x])),
                                       std::max(rank_of(VDP_LAYER_B, b[x]), bd));
            out[x] = pal_norm[w & 0x3F];
        }
        std::memset(lvl, 0, (size_t)rw);
        return;
    }
    for (int x = 0; x < rw; x++) {
        const int32_t vs = rank_of(VDP_LAYER_S, s[x]), va = rank_of(VDP_LAYER_A, a[x]),
                      vb = rank_of(VDP_LAYER_B, b[x]);
        // A transparent plane pixel counts as low whatever its priority.
        const bool both_low = !((va | vb) & RANK_PRIORITY);
        const int32_t under = std::max(std::max(va, vb), bd);
        int level;
        int32_t w;
        if ((vs & 0x3E) == 0x3E) {
            // Operator sprite (palette 3, colour 14 or 15): not shown; it
            // changes the level of what is under it.
            w = under;
            level = (vs & 1) ? -1 : (both_low ? 0 : 1);
        } else {
            // A visible sprite with priority, or of palette 0 colour 14,
            // stays normal; anything else over low planes is shadowed.
            w = std::max(vs, under);
            if ((w & RANK_ORDER) == ORDER_S && ((w & RANK_PRIORITY) || (w & 0x3F) == 0x0E)) level = 0;
            else level = both_low ? -1 : 0;
        }
        lvl[x] = (int8_t)level;
        out[x] = pal_levels[level + 1][w & 0x3F];
    }
}

void build_palettes() {
    for (int i = 0; i < 64; i++) {
        const uint16_t w = g_cram[i];
        const int r = (w >> 1) & 7, g = (w >> 5) & 7, b = (w >> 9) & 7;
        pal_norm[i] = 0xFF000000u | (uint32_t)lv_norm[r] << 16 | (uint32_t)lv_norm[g] << 8 | lv_norm[b];
        pal_shad[i] = 0xFF000000u | (uint32_t)lv_shad[r] << 16 | (uint32_t)lv_shad[g] << 8 | lv_shad[b];
        pal_high[i] = 0xFF000000u | (uint32_t)lv_high[r] << 16 | (uint32_t)lv_high[g] << 8 | lv_high[b];
    }
}

}  // namespace


void render(uint32_t* out, int pitch, const RenderOpts* opts) {
    const int w = ::vdp_display_width();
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
    fr.hscroll_mode = g_vreg[11] & 3;
    fr.vscroll_cols = (g_vreg[11] >> 2) & 1;

    cur_hd = o.hd_binding;
    build_palettes();
    const int backdrop = g_vreg[7] & 0x3F;
    const int rw = fr.row_width;

    // Columns a wider earlier frame left behind are cleared so that the
    // buffers describe this frame only.
    if (last_width > rw) {
        const size_t n = (size_t)(last_width - rw);
        for (int l = 0; l < VDP_LINES; l++) {
            std::memset(fa[l] + rw, 0, n * sizeof(uint32_t));
            std::memset(fbuf_b[l] + rw, 0, n * sizeof(uint32_t));
            std::memset(fs[l] + rw, 0, n * sizeof(uint32_t));
            std::memset(flvl[l] + rw, 0, n);
        }
    }
    last_width = rw;

    if (!(g_vreg[1] & 0x40)) {
        const uint32_t bd = pal_norm[backdrop];
        for (int l = 0; l < VDP_LINES; l++) {
            std::fill(out + (size_t)l * (size_t)pitch, out + (size_t)l * (size_t)pitch + rw, bd);
            std::memset(fa[l], 0, (size_t)rw * sizeof(uint32_t));
            std::memset(fbuf_b[l], 0, (size_t)rw * sizeof(uint32_t));
            std::memset(fs[l], 0, (size_t)rw * sizeof(uint32_t));
            std::memset(flvl[l], 0, (size_t)rw);
        }
    } else {
        walk_sprites();
        const uint32_t base_a = (uint32_t)(g_vreg[2] & 0x38) << 10;
        const uint32_t base_b = (uint32_t)(g_vreg[4] & 7) << 13;
        for (int l = 0; l < VDP_LINES; l++) {
            if (o.plane_b) draw_world(fbuf_b[l], l, o.plane_b, fr.x0, rw);
            else draw_plane(fbuf_b[l], l, 1, base_b, fr.x0, rw, w);
            if (o.plane_a) draw_world(fa[l], l, o.plane_a, fr.x0, rw);
            else draw_plane(fa[l], l, 0, base_a, fr.x0, rw, w);
            draw_window(fa[l], l);
            std::memset(fs[l], 0, (size_t)rw * sizeof(uint32_t));
            draw_sprites(fs[l], l);
            compose_line(out + (size_t)l * (size_t)pitch, l, backdrop);
        }
    }

}

const uint32_t* layer_row(int layer, int line) {
    line = std::clamp(line, 0, VDP_LINES - 1);
    switch (layer) {
    case VDP_LAYER_A: return fa[line];
    case VDP_LAYER_B: return fbuf_b[line];
    default: return fs[line];
    }
}

const int8_t* level_row(int line) { return flvl[std::clamp(line, 0, VDP_LINES - 1)]; }

}  // namespace vdpref
