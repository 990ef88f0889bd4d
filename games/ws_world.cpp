#include <algorithm>

#include "games/mem.h"
#include "games/world.h"
#include "machine/bus.h"
#include "machine/vdp_render.h"

namespace {

uint16_t cells[2][ws_max_w * ws_max_h];

struct Rect {
    int y0, x0, y1, x1;  // rows y0 <= Y < y1, columns x0 <= X < x1
};

uint32_t ptr(uint32_t a) { return game_rd32(a) & 0xFFFFFFu; }
uint32_t at(uint32_t a, int32_t off) { return game_addr_add(a, (uint32_t)off); }

// Where the game holds the world in its VDP plane: the intersection of the
// camera object's two rectangles.
Rect valid_rect(uint32_t cam) {
    Rect r{game_rds16(at(cam, 0)), game_rds16(at(cam, 2)), game_rds16(at(cam, 4)), game_rds16(at(cam, 6))};
    r.y0 = std::max(r.y0, (int)game_rds16(at(cam, 16)));
    r.x0 = std::max(r.x0, (int)game_rds16(at(cam, 18)));
    r.y1 = std::min(r.y1, (int)game_rds16(at(cam, 20)));
    r.x1 = std::min(r.x1, (int)game_rds16(at(cam, 22)));
    return r;
}

bool inside(const Rect& r, int x, int y) { return y >= r.y0 && y < r.y1 && x >= r.x0 && x < r.x1; }

uint32_t name_table(int p) { return p == 1 ? (uint32_t)(g_vreg[4] & 7) * 0x2000u : (uint32_t)(g_vreg[2] & 0x38) * 0x400u; }

// The name-table word of world cell (x, y) in a 64 x 64-cell plane. The
// coordinates come from game RAM and may be negative: & 63 is the
// modulo that stays inside the table.
uint16_t vram_cell(uint32_t base, int x, int y) {
    const uint32_t a = (base + (uint32_t)(y & 63) * 128u + (uint32_t)(x & 63) * 2u) & 0xFFFFu;
    return (uint16_t)(g_vram[a] << 8 | g_vram[(a + 1) & 0xFFFFu]);
}

int tm_base(const WsConfig* cfg, uint32_t m) {
    const uint32_t t = ptr(at(ptr(cfg->tileset_ptr), game_rds16(at(m, 4))));
    int base = 0x34;
    if (game_rd8(t) & 2) {
        base = game_rd16(ptr(at(t, 6)));
        if (base == 0) return -1;  // the set is not loaded
    }
    return (base + game_rd16(at(m, 30))) & 0xFFFF;
}

uint16_t tm_cell(const WsConfig* cfg, uint32_t m, int base, int extra, int stride, int dx, int dy) {
    const uint32_t d = ptr(at(m, 22));
    if (game_rd16(at(m, 16)) == 0x001A) {
        const uint8_t b = game_rd8(at(d, 2 + dy * stride + dx));
        if (b == 0) return (uint16_t)cfg->empty_cell;
        return (uint16_t)(base + extra + game_rd16(d) + (b & 0x3F) + ((b & 0x40) ? 0x0800 : 0) + ((b & 0x80) ? 0x1000 : 0));
    }
    return (uint16_t)(base + extra + game_rd16(at(d, 2 * (dy * stride + dx))));
}

// The tile base of the map record last looked up: neighbouring cells
// mostly share their block or sector.
struct BaseCache {
    uint32_t m = 0;
    int base = 0;
};

int cached_base(const WsConfig* cfg, uint32_t m, BaseCache* bc) {
    if (m != bc->m || m == 0) {
        bc->m = m;
        bc->base = tm_base(cfg, m);
    }
    return bc->base;
}

uint16_t terrain_cell(const WsConfig* cfg, uint32_t level, int x, int y, BaseCache* bc) {
    if (x < 0 || y < 0) return 0xFFFF;
    if (cfg->map_format == 0) {
        const uint32_t n = game_rd16(level), per_row = game_rd16(at(level, 2));
        const uint32_t sx = (uint32_t)x >> 6, sy = (uint32_t)y >> 6;
        if (sx >= per_row) return 0xFFFF;
        const uint64_t i = (uint64_t)per_row * sy + sx;
        if (i >= n) return 0xFFFF;
        const uint32_t s = ptr(at(level, 98 + 4 * (int32_t)i));
        const int y0 = game_rds16(at(s, 4)), x0 = game_rds16(at(s, 6));
        const int y1 = game_rds16(at(s, 8)), x1 = game_rds16(at(s, 10));
        if (y < y0 || y >= y1 || x < x0 || x >= x1) return 0xFFFF;
        const uint32_t m = ptr(s);
        const int base = cached_base(cfg, m, bc);
        if (base < 0) return 0xFFFF;
        return tm_cell(cfg, m, base, 0, game_rds16(m), x - x0, y - y0);
    }
    const uint32_t per_row = game_rd16(at(level, 6));
    const uint32_t bx = (uint32_t)x >> 5;
    if (bx >= per_row) return 0xFFFF;
    const uint32_t table = ptr(at(level, (int32_t)cfg->block_table_off));
    const uint32_t mp = game_rd32(at(table, (int32_t)(4 * (per_row * ((uint32_t)y >> 4) + bx))));
    if (mp == 0) return 0xFFFF;
    const uint32_t m = mp & 0xFFFFFFu;
    const int base = cached_base(cfg, m, bc);
    if (base < 0) return (uint16_t)cfg->empty_cell;
    return tm_cell(cfg, m, base, 0, 32, x & 31, y & 15);
}

void setup(WsPlane* pl, uint16_t* storage, uint32_t cam, int p, int ext_left, int ext_right, int dw) {
    const uint32_t ha = ((uint32_t)g_vreg[13] * 0x400u + 2u * (uint32_t)p) & 0xFFFFu;
    const int hs = g_vram[ha] << 8 | g_vram[(ha + 1) & 0xFFFFu];
    const int vs = g_vsram[p];
    const int camx = game_rds16(at(cam, 74)), camy = game_rds16(at(cam, 72));
    pl->xscroll = camx - 256 + ((256 - camx - hs) & 0x1FF);
    int d = (vs - camy) & 0x1FF;
    if (d >= 256) d -= 512;
    pl->yscroll = camy + d;
    pl->x0 = (pl->xscroll - ext_left) >> 3;
    pl->y0 = pl->yscroll >> 3;
    pl->w = std::min(((pl->xscroll + dw + ext_right - 1) >> 3) - pl->x0 + 1, ws_max_w);
    pl->h = std::min(((pl->yscroll + 223) >> 3) - pl->y0 + 1, ws_max_h);
    pl->cells = storage;
}

// Inside the valid rectangle the window takes what the game itself has in
// video RAM.
void overlay_vram(WsPlane* pl, uint16_t* storage, uint32_t cam, int p) {
    const Rect r = valid_rect(cam);
    const uint32_t base = name_table(p);
    const int ya = std::max(r.y0, pl->y0), yb = std::min(r.y1, pl->y0 + pl->h);
    const int xa = std::max(r.x0, pl->x0), xb = std::min(r.x1, pl->x0 + pl->w);
    for (int y = ya; y < yb; y++)
        for (int x = xa; x < xb; x++) storage[(y - pl->y0) * pl->w + (x - pl->x0)] = vram_cell(base, x, y);
}

}  // namespace

int vantor_ws_world(const WsConfig* cfg, WsPlane planes[2], int ext_left, int ext_right) {
    const int dw = vdp_display_width();
    const uint32_t level = ptr(cfg->level_ptr);
    if (level == 0) return 0;
    const int t = cfg->terrain_plane ? 1 : 0;
    WsPlane* tp = &planes[t];
    uint16_t* tc = cells[t];
    setup(tp, tc, cfg->cam_obj, t, ext_left, ext_right, dw);
    BaseCache bc;  // for this build only: the game may load a tile set between builds
    for (int r = 0; r < tp->h; r++)
        for (int c = 0; c < tp->w; c++) tc[r * tp->w + c] = terrain_cell(cfg, level, tp->x0 + c, tp->y0 + r, &bc);

    const Rect vr = valid_rect(cfg->cam_obj);
    const uint32_t base = name_table(t);
    int compared = 0, differing = 0;
    for (int r = 0; r < tp->h; r++)
        for (int c = 0; c < tp->w; c++) {
            const int x = tp->x0 + c, y = tp->y0 + r;
            const uint16_t v = tc[r * tp->w + c];
            if (v == 0xFFFF || !inside(vr, x, y)) continue;
            compared++;
            differing += vram_cell(base, x, y) != v;
        }
    if (compared >= 64 && differing * 8 > compared) return 0;
    overlay_vram(tp, tc, cfg->cam_obj, t);

    const int o = 1 - t;
    WsPlane* op = &planes[o];
    uint16_t* oc = cells[o];
    setup(op, oc, cfg->overlay_cam_obj, o, ext_left, ext_right, dw);
    std::fill(oc, oc + op->w * op->h, (uint16_t)0xFFFF);
    uint32_t obj = ptr(cfg->overlay_list);
    for (int n = 0; obj != 0 && n < 512; n++, obj = ptr(obj)) {
        if ((game_rd8(at(obj, 25)) & cfg->overlay_mask) != cfg->overlay_mask) continue;
        const uint32_t place = ptr(at(obj, 8));
        const uint32_t mp = game_rd32(place);
        if (mp == 0) continue;
        const uint32_t m = mp & 0xFFFFFFu;
        const int oy0 = game_rds16(at(place, 4)), ox0 = game_rds16(at(place, 6));
        const int oy1 = game_rds16(at(place, 8)), ox1 = game_rds16(at(place, 10));
        const int xa = std::max(op->x0, ox0), xb = std::min(ox1, op->x0 + op->w);
        const int ya = std::max(op->y0, oy0), yb = std::min(oy1, op->y0 + op->h);
        if (xa >= xb || ya >= yb) continue;
        const int mbase = tm_base(cfg, m);
        if (mbase < 0) continue;
        const int extra = cfg->overlay_gfx ? game_rd16(at(ptr(at(ptr(at(obj, 12)), 26)), 18)) : 0;
        const int stride = game_rds16(m);
        for (int y = ya; y < yb; y++)
            for (int x = xa; x < xb; x++)
                oc[(y - op->y0) * op->w + (x - op->x0)] = tm_cell(cfg, m, mbase, extra, stride, x - ox0, y - oy0);
    }
    overlay_vram(op, oc, cfg->overlay_cam_obj, o);
    return 1;
}
