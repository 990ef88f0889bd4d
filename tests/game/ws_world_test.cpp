// The widescreen world builder on a hand-built console: window geometry
// from camera, scroll, extension and display width; terrain from sector
// and block maps (edges, byte and word cells, tile sets with and without a
// base of their own, sets not loaded, zero blocks); the comparison with
// video RAM; the game's own cells inside the valid rectangle; overlay
// objects (mask, clipping, order, a looping list). Map cells encode their
// world coordinates, so every window cell can be checked against a model.
#include <vector>
#include <gtest/gtest.h>

#include "games/units.h"
#include "games/world.h"
#include "machine/bus.h"
#include "machine/vdp_render.h"
#include "tests/support/synth_console.h"

namespace {

// The value a word-coded map holds at world cell (x, y).
uint16_t model(int x, int y) { return (uint16_t)((y & 0x7F) << 7 | (x & 0x7F)); }

void vdp_setup(int h40 = 1) {
    g_vreg[2] = 0x30;   // plane A at 0xC000
    g_vreg[4] = 0x07;   // plane B at 0xE000
    g_vreg[12] = h40 ? 0x81 : 0x00;
    g_vreg[13] = 0x3F;  // horizontal scroll at 0xFC00
}

// Camera object: position and the two valid rectangles (cells).
void camera(vt::SynthConsole& c, uint32_t cam, int x, int y, int ry0 = 0, int rx0 = 0, int ry1 = 0, int rx1 = 0) {
    c.w16(cam + 74, (uint16_t)x);
    c.w16(cam + 72, (uint16_t)y);
    const int r[4] = {ry0, rx0, ry1, rx1};
    for (int i = 0; i < 4; i++) {
        c.w16(cam + 2 * i, (uint16_t)r[i]);
        c.w16(cam + 16 + 2 * i, (uint16_t)r[i]);
    }
}

// The plane scrolled to follow camera (x, y) exactly.
void follow(vt::SynthConsole& c, int plane, int x, int y) {
    c.vram16(0xFC00 + 2 * plane, (uint16_t)(-x & 0x3FF));
    g_vsram[plane] = (uint16_t)(y & 0x3FF);
}

// A map record: width, tile-set offset, cell coding, data, base addition.
uint32_t map_record(vt::SynthConsole& c, int width, int ts_off, bool bytes, uint32_t data, int add) {
    const uint32_t m = c.rom_alloc(32);
    c.w16(m, (uint16_t)width);
    c.w16(m + 4, (uint16_t)ts_off);
    c.w16(m + 16, bytes ? 0x001A : 0x0001);
    c.w32(m + 22, data);
    c.w16(m + 30, (uint16_t)add);
    return m;
}

// Tile-set table with three sets: 0 no base of its own (0x34), 4 its own
// base 0x200, 8 one that is not loaded (base word 0).
void tilesets(vt::SynthConsole& c, uint32_t table_ptr) {
    const uint32_t t = c.rom_alloc(12);
    const uint32_t s0 = c.rom_alloc(10), s1 = c.rom_alloc(10), s2 = c.rom_alloc(10);
    const uint32_t b1 = c.ram_alloc(2), b2 = c.ram_alloc(2);
    c.w16(b1, 0x200);
    c.w16(b2, 0);
    c.w8(s0, 0x00);
    c.w32(s0 + 6, b1);  // not used: the flag is clear
    c.w8(s1, 0x02);
    c.w32(s1 + 6, b1);
    c.w8(s2, 0x02);
    c.w32(s2 + 6, b2);
    c.w32(t, s0);
    c.w32(t + 4, s1);
    c.w32(t + 8, s2);
    c.w32(table_ptr, t);
}

// First game's level: 2 x 2 sectors of 64 x 64 cells. Sector 0 word-coded
// (base 0x34), sector 1 byte-coded (base 0x200 + 0x10), sector 2 on a set
// that is not loaded, sector 3 covering only 20 x 10 cells.
struct SectorLevel {
    int sx0[4], sy0[4], sx1[4], sy1[4];
    uint16_t byte_base = 0x0400;
};

uint8_t byte_cell(int x, int y) {
    if (x == 70 && y == 5) return 0;  // no tile
    return (uint8_t)(1 + (x * 3 + y) % 63) | ((x & 1) ? 0x40 : 0) | ((y & 1) ? 0x80 : 0);
}

SectorLevel sector_level(vt::SynthConsole& c) {
    SectorLevel lv{};
    tilesets(c, sa_wcfg.tileset_ptr);
    const uint32_t l = c.rom_alloc(98 + 16);
    c.w16(l, 4);
    c.w16(l + 2, 2);
    for (int i = 0; i < 4; i++) {
        const int sx = i % 2, sy = i / 2;
        lv.sx0[i] = 64 * sx;
        lv.sy0[i] = 64 * sy;
        lv.sx1[i] = lv.sx0[i] + (i == 3 ? 20 : 64);
        lv.sy1[i] = lv.sy0[i] + (i == 3 ? 10 : 64);
        const int w = lv.sx1[i] - lv.sx0[i], h = lv.sy1[i] - lv.sy0[i];
        uint32_t data, m;
        if (i == 1) {
            data = c.rom_alloc((uint32_t)(2 + w * h));
            c.w16(data, lv.byte_base);
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++) c.w8(data + 2 + (uint32_t)(y * w + x), byte_cell(lv.sx0[i] + x, lv.sy0[i] + y));
            m = map_record(c, w, 4, true, data, 0x10);
        } else {
            data = c.rom_alloc((uint32_t)(2 * w * h));
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++) c.w16(data + 2 * (uint32_t)(y * w + x), model(lv.sx0[i] + x, lv.sy0[i] + y));
            m = map_record(c, w, i == 2 ? 8 : 0, false, data, 0);
        }
        const uint32_t s = c.rom_alloc(12);
        c.w32(s, m);
        c.w16(s + 4, (uint16_t)lv.sy0[i]);
        c.w16(s + 6, (uint16_t)lv.sx0[i]);
        c.w16(s + 8, (uint16_t)lv.sy1[i]);
        c.w16(s + 10, (uint16_t)lv.sx1[i]);
        c.w32(l + 98 + 4 * (uint32_t)i, s);
    }
    c.w32(sa_wcfg.level_ptr, l);
    return lv;
}

uint16_t sector_model(const SectorLevel& lv, int x, int y) {
    if (x < 0 || y < 0 || x >= 128 || y >= 128) return 0xFFFF;
    const int i = (y >> 6) * 2 + (x >> 6);
    if (x < lv.sx0[i] || x >= lv.sx1[i] || y < lv.sy0[i] || y >= lv.sy1[i]) return 0xFFFF;
    if (i == 2) return 0xFFFF;  // its tile set is not loaded
    if (i == 1) {
        const uint8_t b = byte_cell(x, y);
        if (!b) return 0x34;  // the game's empty cell
        return (uint16_t)(0x200 + 0x10 + lv.byte_base + (b & 0x3F) + ((b & 0x40) ? 0x800 : 0) + ((b & 0x80) ? 0x1000 : 0));
    }
    return (uint16_t)(0x34 + model(x, y));
}

uint16_t cell_at(const WsPlane& p, int x, int y) {
    if (x < p.x0 || x >= p.x0 + p.w || y < p.y0 || y >= p.y0 + p.h) {
        ADD_FAILURE() << "cell " << x << "," << y << " is outside the window";
        return 0xDEAD;
    }
    return p.cells[(y - p.y0) * p.w + (x - p.x0)];
}

}  // namespace

TEST(WsWorld, NoLevelLeavesThePlanesAlone) {
    vt::SynthConsole c;
    vdp_setup();
    WsPlane planes[2] = {};
    planes[0].w = 7;
    EXPECT_EQ(vantor_ws_world(&sa_wcfg, planes, 120, 120), 0);
    EXPECT_EQ(planes[0].w, 7);
    EXPECT_EQ(planes[1].cells, nullptr);
}

TEST(WsWorld, WindowGeometry) {
    struct Case {
        int h40, camx, camy, hs_shift, ext_l, ext_r;
        int xscroll, x0, w, y0, h;
    };
    const Case cases[] = {
        {1, 400, 400, 0, 0, 0, 400, 50, 40, 50, 28},     // no extension: the console's 40 x 28
        {1, 403, 405, 0, 0, 0, 403, 50, 41, 50, 29},     // not on a cell edge: one more each way
        {1, 400, 400, 0, 120, 120, 400, 35, 70, 50, 28},
        {1, 400, 400, 0, 352, 352, 400, 6, 128, 50, 28},  // widest
        {1, 403, 400, 0, 352, 352, 403, 6, 129, 50, 28},
        {0, 400, 400, 0, 56, 56, 400, 43, 46, 50, 28},    // 256-pixel display
        {1, 3, 400, 0, 0, 0, 3, 0, 41, 50, 28},
        {1, -5, 400, 0, 0, 0, -5, -1, 41, 50, 28},
        {1, 400, 400, 8, 0, 0, 392, 49, 40, 50, 28},      // the plane scrolled 8 ahead of the camera
        {1, 400, 400, 300, 0, 0, 612, 76, 40, 50, 28},     // 300 behind reads as 212 ahead
    };
    for (const Case& k : cases) {
        vt::SynthConsole c;
        vdp_setup(k.h40);
        sector_level(c);
        camera(c, sa_wcfg.cam_obj, k.camx, k.camy);
        follow(c, 1, k.camx - k.hs_shift, k.camy);
        WsPlane planes[2] = {};
        ASSERT_EQ(vantor_ws_world(&sa_wcfg, planes, k.ext_l, k.ext_r), 1);
        const WsPlane& p = planes[1];
        SCOPED_TRACE(testing::Message() << "camx " << k.camx << " shift " << k.hs_shift << " ext " << k.ext_l);
        // xscroll is the value congruent to -hs within 256 before / 255
        // after the camera.
        const int want_xs = k.hs_shift > 255 ? k.camx - k.hs_shift + 512 : k.camx - k.hs_shift;
        EXPECT_EQ(p.xscroll, want_xs);
        EXPECT_EQ(p.x0, (want_xs - k.ext_l) >> 3);
        EXPECT_EQ(p.w, std::min(((want_xs + (k.h40 ? 320 : 256) + k.ext_r - 1) >> 3) - p.x0 + 1, 130));
        EXPECT_EQ(p.yscroll, k.camy);
        EXPECT_EQ(p.y0, k.y0);
        EXPECT_EQ(p.h, k.h);
        if (k.hs_shift == 0) {
            EXPECT_EQ(p.x0, k.x0);
            EXPECT_EQ(p.w, k.w);
        }
        if (k.camx == -5) {
            EXPECT_EQ(cell_at(p, -1, 60), 0xFFFF);  // negative X: empty
        }
    }
}

TEST(WsWorld, SectorMapCellsAcrossEdges) {
    vt::SynthConsole c;
    vdp_setup();
    const SectorLevel lv = sector_level(c);
    // Windows around the sector corner at cell (64, 64), and out past the map.
    for (int cam : {400, 10, 700, 900}) {
        camera(c, sa_wcfg.cam_obj, cam, cam);
        follow(c, 1, cam, cam);
        WsPlane planes[2] = {};
        ASSERT_EQ(vantor_ws_world(&sa_wcfg, planes, 120, 120), 1);
        const WsPlane& p = planes[1];
        int bad = 0;
        for (int y = p.y0; y < p.y0 + p.h; y++)
            for (int x = p.x0; x < p.x0 + p.w; x++)
                if (cell_at(p, x, y) != sector_model(lv, x, y) && bad++ < 5)
                    ADD_FAILURE() << "cam " << cam << " cell " << x << "," << y << ": " << std::hex << cell_at(p, x, y)
                                  << " want " << sector_model(lv, x, y);
        EXPECT_EQ(bad, 0);
    }
    // Spot checks of the rules themselves.
    camera(c, sa_wcfg.cam_obj, 400, 0);
    follow(c, 1, 400, 0);
    WsPlane planes[2] = {};
    ASSERT_EQ(vantor_ws_world(&sa_wcfg, planes, 120, 120), 1);
    EXPECT_EQ(cell_at(planes[1], 63, 3), 0x34 + model(63, 3));
    EXPECT_EQ(cell_at(planes[1], 70, 5), 0x34);  // byte 0: the empty cell
    const uint8_t b = byte_cell(64, 3);
    EXPECT_EQ(cell_at(planes[1], 64, 3), 0x210 + 0x400 + (b & 0x3F) + ((b & 0x40) ? 0x800 : 0) + ((b & 0x80) ? 0x1000 : 0));
}

TEST(WsWorld, ByteCellFlipsAndBases) {
    // A byte 0xC5 gives base + data base + 5 + both flips.
    vt::SynthConsole c;
    vdp_setup();
    tilesets(c, sa_wcfg.tileset_ptr);
    const uint32_t data = c.rom_alloc(2 + 64 * 64);
    c.w16(data, 0x0100);
    c.w8(data + 2 + 3 * 64 + 2, 0xC5);
    const uint32_t m = map_record(c, 64, 4, true, data, 0x20);
    const uint32_t l = c.rom_alloc(102), s = c.rom_alloc(12);
    c.w16(l, 1);
    c.w16(l + 2, 1);
    c.w32(l + 98, s);
    c.w32(s, m);
    c.w16(s + 8, 64);
    c.w16(s + 10, 64);
    c.w32(sa_wcfg.level_ptr, l);
    camera(c, sa_wcfg.cam_obj, 0, 0);
    follow(c, 1, 0, 0);
    WsPlane planes[2] = {};
    ASSERT_EQ(vantor_ws_world(&sa_wcfg, planes, 0, 0), 1);
    EXPECT_EQ(cell_at(planes[1], 2, 3), 0x200 + 0x20 + 0x100 + 5 + 0x0800 + 0x1000);
    EXPECT_EQ(cell_at(planes[1], 1, 3), 0x34);
}

namespace {

// Second game's block map: 3 blocks per row, 2 rows; block (1, 0) is zero,
// block (2, 0) uses a set that is not loaded, block (0, 1) its own base.
void block_level(vt::SynthConsole& c) {
    tilesets(c, mo_wcfg.tileset_ptr);
    // A third, empty row: the rows are not bounded, so the table is.
    const uint32_t l = c.rom_alloc(0x60), table = c.rom_alloc(4 * 9);
    c.w16(l + 6, 3);
    c.w32(l + mo_wcfg.block_table_off, table);
    for (int b = 0; b < 6; b++) {
        if (b == 1) continue;
        const int bx = b % 3, by = b / 3;
        const uint32_t data = c.rom_alloc(2 * 32 * 16);
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 32; x++) c.w16(data + 2 * (uint32_t)(y * 32 + x), model(32 * bx + x, 16 * by + y));
        c.w32(table + 4 * (uint32_t)b, map_record(c, 32, b == 2 ? 8 : b == 3 ? 4 : 0, false, data, 0));
    }
    c.w32(mo_wcfg.level_ptr, l);
}

uint16_t block_model(int x, int y) {
    if (x < 0 || y < 0 || x >= 96) return 0xFFFF;
    const int b = (y >> 4) * 3 + (x >> 5);
    if (b >= 6 || b == 1) return 0xFFFF;  // past the table reads zero blocks
    if (b == 2) return 1;                 // set not loaded: the game's empty cell
    return (uint16_t)((b == 3 ? 0x200 : 0x34) + model(x, y));
}

}  // namespace

TEST(WsWorld, BlockMapCells) {
    vt::SynthConsole c;
    vdp_setup();
    block_level(c);
    for (int camy : {0, 60}) {
        camera(c, mo_wcfg.cam_obj, 200, camy);
        follow(c, 1, 200, camy);
        camera(c, mo_wcfg.overlay_cam_obj, 200, camy);
        follow(c, 0, 200, camy);
        WsPlane planes[2] = {};
        ASSERT_EQ(vantor_ws_world(&mo_wcfg, planes, 352, 352), 1);
        const WsPlane& p = planes[1];
        int bad = 0;
        for (int y = p.y0; y < p.y0 + p.h; y++)
            for (int x = p.x0; x < p.x0 + p.w; x++)
                if (cell_at(p, x, y) != block_model(x, y) && bad++ < 5)
                    ADD_FAILURE() << "cell " << x << "," << y << ": " << std::hex << cell_at(p, x, y) << " want "
                                  << block_model(x, y);
        EXPECT_EQ(bad, 0);
        // Nothing in the overlay window without objects.
        for (int i = 0; i < planes[0].w * planes[0].h; i++) ASSERT_EQ(planes[0].cells[i], 0xFFFF);
    }
}

TEST(WsWorld, ComparisonWithVideoRamDecidesThePlay) {
    // A valid rectangle of 8 x 8 cells: up to 8 differing cells pass, 9
    // fail; 63 compared cells never fail. Inside the rectangle the window
    // takes what video RAM holds.
    struct Case {
        int rows, cols, differ, want;
    };
    const Case cases[] = {{8, 8, 0, 1}, {8, 8, 8, 1}, {8, 8, 9, 0}, {7, 9, 63, 1}, {9, 9, 11, 0}, {9, 9, 10, 1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.rows << "x" << k.cols << " differing " << k.differ);
        vt::SynthConsole c;
        vdp_setup();
        const SectorLevel lv = sector_level(c);
        const int ry0 = 52, rx0 = 54;
        camera(c, sa_wcfg.cam_obj, 400, 400, ry0, rx0, ry0 + k.rows, rx0 + k.cols);
        follow(c, 1, 400, 400);
        int n = 0;
        for (int y = ry0; y < ry0 + k.rows; y++)
            for (int x = rx0; x < rx0 + k.cols; x++, n++)
                c.vram16(0xE000 + (uint32_t)((y & 63) * 128 + (x & 63) * 2),
                         n < k.differ ? (uint16_t)0x7777 : sector_model(lv, x, y));
        WsPlane planes[2] = {};
        EXPECT_EQ(vantor_ws_world(&sa_wcfg, planes, 56, 56), k.want);
        const WsPlane& p = planes[1];
        // Built from the map either way; overlaid by video RAM when accepted.
        EXPECT_EQ(cell_at(p, rx0, ry0), k.want && k.differ ? 0x7777 : sector_model(lv, rx0, ry0));
        EXPECT_EQ(cell_at(p, rx0 - 1, ry0), sector_model(lv, rx0 - 1, ry0));
    }
}

TEST(WsWorld, NegativeValidRectangleStaysInsideVideoRam) {
    vt::SynthConsole c;
    vdp_setup();
    sector_level(c);
    for (uint32_t a = 0xE000; a < 0x10000; a += 2) c.vram16(a, (uint16_t)(a >> 1));
    camera(c, sa_wcfg.cam_obj, -100, -60, -20, -30, -2, -5);
    follow(c, 1, -100, -60);
    WsPlane planes[2] = {};
    ASSERT_EQ(vantor_ws_world(&sa_wcfg, planes, 120, 120), 1);
    const WsPlane& p = planes[1];
    for (int y = -20; y < -2; y++)
        for (int x = -30; x < -5; x++) {
            if (x < p.x0 || x >= p.x0 + p.w || y < p.y0) continue;
            const uint32_t a = 0xE000 + (uint32_t)((y & 63) * 128 + (x & 63) * 2);
            ASSERT_EQ(cell_at(p, x, y), (uint16_t)(a >> 1)) << x << "," << y;
        }
    EXPECT_EQ(cell_at(p, -4, -3), 0xFFFF);  // outside the rectangle, negative: empty
}

namespace {

// An overlay object with its placement and graphics records; its cells
// encode the object number and the cell inside it.
uint32_t overlay(vt::SynthConsole& c, int id, int flags, int y0, int x0, int y1, int x1, int extra = 0, bool no_map = false) {
    const int w = x1 - x0, h = y1 - y0;
    const uint32_t data = c.rom_alloc((uint32_t)(2 * w * h));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) c.w16(data + 2 * (uint32_t)(y * w + x), (uint16_t)(id << 12 | y << 6 | x));
    const uint32_t m = map_record(c, w, 0, false, data, 0);
    const uint32_t place = c.rom_alloc(12), gfx = c.rom_alloc(30), tiles = c.rom_alloc(20);
    c.w32(place, no_map ? 0 : m);
    c.w16(place + 4, (uint16_t)y0);
    c.w16(place + 6, (uint16_t)x0);
    c.w16(place + 8, (uint16_t)y1);
    c.w16(place + 10, (uint16_t)x1);
    c.w32(gfx + 26, tiles);
    c.w16(tiles + 18, (uint16_t)extra);
    const uint32_t o = c.ram_alloc(32);
    c.w32(o + 8, place);
    c.w32(o + 12, gfx);
    c.w8(o + 25, (uint8_t)flags);
    return o;
}

void link(vt::SynthConsole& c, uint32_t head_ptr, const std::vector<uint32_t>& objs) {
    c.w32(head_ptr, objs.empty() ? 0 : objs[0]);
    for (size_t i = 0; i < objs.size(); i++) c.w32(objs[i], i + 1 < objs.size() ? objs[i + 1] : 0);
}

}  // namespace

TEST(WsWorld, OverlayObjectsMaskClipAndOrder) {
    for (const WsConfig* cfg : {&sa_wcfg, &mo_wcfg}) {
        SCOPED_TRACE(cfg == &sa_wcfg ? "sector game" : "block game");
        vt::SynthConsole c;
        vdp_setup();
        if (cfg == &sa_wcfg) sector_level(c);
        else block_level(c);
        camera(c, cfg->cam_obj, 400, 40);
        follow(c, 1, 400, 40);
        camera(c, cfg->overlay_cam_obj, 400, 40, 10, 60, 12, 62);  // the game's own 2 x 2 cells
        follow(c, 0, 400, 40);
        c.vram16(0xC000 + 10 * 128 + 60 * 2, 0x4321);
        const int pass = (int)cfg->overlay_mask, fail = (int)cfg->overlay_mask & ~0x40 & ~0x08 & ~0x01;
        const std::vector<uint32_t> objs = {
            overlay(c, 1, pass, 6, 40, 14, 50, 0x300),        // drawn
            overlay(c, 2, fail, 6, 40, 14, 50),               // mask fails
            overlay(c, 3, pass | 0x80, 10, 45, 12, 48, 0x300),  // over object 1
            overlay(c, 4, pass, 20, 80, 40, 90, 0x300),       // crosses the window's bottom edge
            overlay(c, 5, pass, 16, 70, 18, 72, 0, true),     // no map record
        };
        link(c, cfg->overlay_list, objs);
        WsPlane planes[2] = {};
        ASSERT_EQ(vantor_ws_world(cfg, planes, 120, 120), 1);
        const WsPlane& p = planes[0];
        const int extra = cfg->overlay_gfx ? 0x300 : 0;
        EXPECT_EQ(cell_at(p, 40, 6), 0x34 + extra + (1 << 12));
        EXPECT_EQ(cell_at(p, 49, 13), 0x34 + extra + (1 << 12 | 7 << 6 | 9));
        EXPECT_EQ(cell_at(p, 45, 10), 0x34 + extra + (3 << 12));         // the later object wins
        EXPECT_EQ(cell_at(p, 44, 10), 0x34 + extra + (1 << 12 | 4 << 6 | 4));
        EXPECT_EQ(cell_at(p, 60, 10), 0x4321);                            // video RAM inside the rectangle
        EXPECT_EQ(cell_at(p, 61, 11), 0);
        EXPECT_EQ(cell_at(p, 62, 10), 0xFFFF);
        const int last = p.y0 + p.h - 1;
        ASSERT_LT(last, 40);
        EXPECT_EQ(cell_at(p, 85, last), 0x34 + extra + (4 << 12 | (last - 20) << 6 | 5));
        EXPECT_EQ(cell_at(p, 70, 16), 0xFFFF);
        EXPECT_EQ(cell_at(p, 39, 6), 0xFFFF);
        // A mask that fails leaves object 2 out everywhere it is alone.
        int twos = 0;
        for (int i = 0; i < p.w * p.h; i++) twos += (p.cells[i] - 0x34 - extra) >> 12 == 2;
        EXPECT_EQ(twos, 0);
    }
}

TEST(WsWorld, LoopingOverlayListStops) {
    vt::SynthConsole c;
    vdp_setup();
    sector_level(c);
    camera(c, sa_wcfg.cam_obj, 400, 40);
    camera(c, sa_wcfg.overlay_cam_obj, 400, 40);
    follow(c, 1, 400, 40);
    follow(c, 0, 400, 40);
    const uint32_t o = overlay(c, 1, 1, 6, 40, 14, 50);
    c.w32(sa_wcfg.overlay_list, o);
    c.w32(o, o);  // it names itself as the next
    WsPlane planes[2] = {};
    EXPECT_EQ(vantor_ws_world(&sa_wcfg, planes, 120, 120), 1);
    EXPECT_EQ(cell_at(planes[0], 41, 7), 0x34 + (1 << 12 | 1 << 6 | 1));
}
