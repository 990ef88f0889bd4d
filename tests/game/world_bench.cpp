// The cost of the world builder at its widest (352 columns a side, both
// planes, 512 overlay objects, the comparison over the whole screen) and of
// the minimap search at its worst (32 open objectives, both object lists at
// 1024 entries), on a hand-built console. Aims: 0.25 ms and 1 ms.
#include <benchmark/benchmark.h>

#include "games/units.h"
#include "games/world.h"
#include "machine/bus.h"
#include "machine/vdp_render.h"
#include "tests/support/synth_console.h"

namespace {

void world_setup(vt::SynthConsole& c) {
    const WsConfig& cfg = mo_wcfg;
    g_vreg[2] = 0x30;
    g_vreg[4] = 0x07;
    g_vreg[12] = 0x81;
    g_vreg[13] = 0x3F;
    // Tile sets: one with a base of its own.
    const uint32_t t = c.rom_alloc(4), s = c.rom_alloc(10), b = c.ram_alloc(2);
    c.w32(cfg.tileset_ptr, t);
    c.w32(t, s);
    c.w8(s, 2);
    c.w32(s + 6, b);
    c.w16(b, 0x100);
    // 16 x 32 blocks of one word-coded map.
    const uint32_t data = c.rom_alloc(2 * 32 * 16);
    for (uint32_t i = 0; i < 32 * 16; i++) c.w16(data + 2 * i, (uint16_t)(i * 7 & 0x3FF));
    const uint32_t m = c.rom_alloc(32);
    c.w16(m, 32);
    c.w16(m + 16, 1);
    c.w32(m + 22, data);
    const uint32_t l = c.rom_alloc(0x60), table = c.rom_alloc(4 * 16 * 32);
    c.w16(l + 6, 16);
    c.w32(l + cfg.block_table_off, table);
    for (uint32_t i = 0; i < 16 * 32; i++) c.w32(table + 4 * i, m);
    c.w32(cfg.level_ptr, l);
    for (uint32_t cam : {cfg.cam_obj, cfg.overlay_cam_obj}) {
        c.w16(cam + 74, 1600);
        c.w16(cam + 72, 1600);
    }
    c.vram16(0xFC00, (uint16_t)(-1600 & 0x3FF));
    c.vram16(0xFC02, (uint16_t)(-1600 & 0x3FF));
    g_vsram[0] = g_vsram[1] = 1600 & 0x3FF;
    // 512 overlay objects of 4 x 4 cells across the window.
    const uint32_t od = c.rom_alloc(32), om = c.rom_alloc(32), place0 = c.rom_alloc(12 * 512);
    c.w16(om, 4);
    c.w16(om + 16, 1);
    c.w32(om + 22, od);
    const uint32_t gfx = c.rom_alloc(30), tiles = c.rom_alloc(20);
    c.w32(gfx + 26, tiles);
    uint32_t prev = cfg.overlay_list;
    for (int i = 0; i < 512; i++) {
        const uint32_t o = c.ram_alloc(28), p = place0 + 12 * (uint32_t)i;
        const int x = 160 + (i * 5) % 120, y = 200 + (i * 3) % 26;
        c.w32(p, om);
        c.w16(p + 4, (uint16_t)y);
        c.w16(p + 6, (uint16_t)x);
        c.w16(p + 8, (uint16_t)(y + 4));
        c.w16(p + 10, (uint16_t)(x + 4));
        c.w32(o + 8, p);
        c.w32(o + 12, gfx);
        c.w8(o + 25, 0x48);
        c.w32(prev, o);
        prev = o;
    }
    // The game's plane agrees with the map over the screen: build once,
    // copy the cells into video RAM, then hold the screen's rectangle.
    WsPlane planes[2];
    vantor_ws_world(&cfg, planes, 352, 352);
    const WsPlane& p = planes[1];
    for (int y = p.y0; y < p.y0 + p.h; y++)
        for (int x = 200; x < 241; x++)
            c.vram16(0xE000 + (uint32_t)((y & 63) * 128 + (x & 63) * 2), p.cells[(y - p.y0) * p.w + (x - p.x0)]);
    for (uint32_t cam : {cfg.cam_obj, cfg.overlay_cam_obj})
        for (uint32_t r : {0u, 16u}) {
            c.w16(cam + r, 200);
            c.w16(cam + r + 2, 200);
            c.w16(cam + r + 4, 228);
            c.w16(cam + r + 6, 241);
        }
}

void BM_WorldWidest(benchmark::State& state) {
    vt::SynthConsole c;
    world_setup(c);
    WsPlane planes[2];
    if (vantor_ws_world(&mo_wcfg, planes, 352, 352) != 1) state.SkipWithError("the map does not agree");
    for (auto _ : state) benchmark::DoNotOptimize(vantor_ws_world(&mo_wcfg, planes, 352, 352));
}
BENCHMARK(BM_WorldWidest)->Unit(benchmark::kMillisecond);

void BM_MinimapWorst(benchmark::State& state) {
    const MinimapConfig& cfg = mo_mcfg;
    vt::SynthConsole c(0x100000, 0x10000, 0xFF2000, 0xFF3900);  // records clear of both lists
    const uint32_t l = c.rom_alloc(64);
    c.w32(cfg.level_ptr, l);
    c.w16(cfg.cam_obj + 52, 1000);
    c.w16(cfg.cam_obj + 54, 1000);
    const uint32_t t = c.rom_alloc(2 + 12 * 32), mv = c.rom_alloc(2);
    c.w16(t, 32);
    c.w8(mv, 3);
    for (uint32_t j = 0; j < 32; j++) {
        c.w32(t + 2 + 12 * j, mv);
        c.w8(t + 2 + 12 * j + 8, (uint8_t)(j + 1));  // grouped: a group search each
    }
    c.w32(cfg.campaign_tables, t);
    // Both lists at 1024 entries, sharing a few records: every entry is
    // looked at by every search; some match.
    const uint32_t d1 = c.ram_alloc(32), r1 = c.ram_alloc(20), d2 = c.ram_alloc(32), r2 = c.ram_alloc(16);
    c.w8(d1 + 24, 5);
    c.w32(d1 + 26, r1);
    c.w16(r1 + 16, 3);
    c.w32(d2, r2);
    c.w16(r2 + 10, 3);
    c.w8(d2 + 23, 7);
    for (uint32_t i = 0; i < 1024; i++) {
        const uint32_t e1 = cfg.objects + 30 * i;
        c.w8(e1 + 25, 0x48);
        c.w32(e1 + 12, d1);
        const uint32_t e2 = cfg.objects2 - 14 * i;
        c.w32(e2, d2);
        c.w8(e2 + 9, 1);
    }
    c.w16(cfg.object_count, 1024);
    c.w16(cfg.object2_count, 1024);
    static MinimapInfo info;
    if (vantor_minimap(&cfg, &info) != 1) state.SkipWithError("no minimap");
    for (auto _ : state) benchmark::DoNotOptimize(vantor_minimap(&cfg, &info));
}
BENCHMARK(BM_MinimapWorst)->Unit(benchmark::kMillisecond);

}  // namespace
