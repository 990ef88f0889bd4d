// Frame render cost: the console picture alone, and the widest picture with
// 80 sprites, from the VDP planes or from world planes, as the game draws
// them (no layer records), and the console picture once more with the
// records the HD composition and the graphics dump read.
#include <benchmark/benchmark.h>

#include <vector>

#include "tests/vdp/vdp_scene.h"

using namespace vdpt;

namespace {

std::vector<uint32_t> fb(VDP_LINES * VDP_MAX_WIDTH);

void busy_scene() {
    reset();
    fill_plane_a(64, 32);
    fill_plane_b(64, 32);
    g_vreg[11] = 3;
    for (int i = 0; i < 224; i++) set_hscroll(i, (uint16_t)(i / 3), (uint16_t)(i / 5));
    g_vreg[17] = 0x04;  // a window on the left
}

void eighty_sprites() {
    for (int i = 0; i < 80; i++)
        put_sprite(i, 128 - 300 + (i * 53) % 900, 128 + (i * 37) % 230 - 16, 1 + i % 4, 1 + (i / 4) % 4,
                   name(T_SPRITE + i % 48, i % 4, i % 7 == 0, i & 1, i % 3 == 0), i + 1 < 80 ? i + 1 : 0);
}

void frame320(benchmark::State& st, int records) {
    busy_scene();
    for (int i = 0; i < 20; i++)
        put_sprite(i, 128 + i * 15, 128 + i * 10, 2, 2, name(T_SPRITE + i, 1), i + 1 < 20 ? i + 1 : 0);
    RenderOpts o{};
    o.sprite_limit = 1;
    o.no_layer_records = !records;
    for (auto _ : st) {
        vdp_render(fb.data(), VDP_MAX_WIDTH, &o);
        benchmark::DoNotOptimize(fb.data());
    }
}
void BM_Frame320(benchmark::State& st) { frame320(st, 0); }
BENCHMARK(BM_Frame320)->Unit(benchmark::kMicrosecond);
void BM_Frame320LayerRecords(benchmark::State& st) { frame320(st, 1); }
BENCHMARK(BM_Frame320LayerRecords)->Unit(benchmark::kMicrosecond);

void BM_Frame1024With80Sprites(benchmark::State& st) {
    busy_scene();
    eighty_sprites();
    RenderOpts o{};
    o.ext_left = o.ext_right = 352;
    o.wide_sprite_x = 1;
    o.no_layer_records = 1;
    for (auto _ : st) {
        vdp_render(fb.data(), VDP_MAX_WIDTH, &o);
        benchmark::DoNotOptimize(fb.data());
    }
}
BENCHMARK(BM_Frame1024With80Sprites)->Unit(benchmark::kMicrosecond);

// The widescreen picture as the games draw it: world planes in place of
// planes A and B (A with holes and blank cells), scrolled off the cell
// grid, and the 80 sprites.
void BM_Frame1024WorldPlanes(benchmark::State& st) {
    busy_scene();
    eighty_sprites();
    static std::vector<uint16_t> cells_a(160 * 40), cells_b(160 * 40);
    for (int i = 0; i < 160 * 40; i++) {
        const int cx = i % 160, cy = i / 160;
        cells_a[(size_t)i] = (cx + cy) % 5 == 0 ? 0xFFFF : cx % 3 == 0 ? name(T_SOLID, 0)
                                                             : name(T_BLOCK + 1 + (cx + cy) % 15, cx & 1, cy % 7 == 0, cx % 5 == 1);
        cells_b[(size_t)i] = name(T_SOLID + 1 + (cx / 4 + cy / 4) % 6, 2, false, false, cy % 3 == 0);
    }
    WsPlane a{cells_a.data(), -4, -2, 160, 40, 37, 5};
    WsPlane b{cells_b.data(), -4, -2, 160, 40, 13, 0};
    RenderOpts o{};
    o.ext_left = o.ext_right = 352;
    o.wide_sprite_x = 1;
    o.no_layer_records = 1;
    o.plane_a = &a;
    o.plane_b = &b;
    for (auto _ : st) {
        vdp_render(fb.data(), VDP_MAX_WIDTH, &o);
        benchmark::DoNotOptimize(fb.data());
    }
}
BENCHMARK(BM_Frame1024WorldPlanes)->Unit(benchmark::kMicrosecond);

void BM_Frame1024ShadowHighlight(benchmark::State& st) {
    busy_scene();
    eighty_sprites();
    g_vreg[12] = 0x89;
    RenderOpts o{};
    o.ext_left = o.ext_right = 352;
    o.wide_sprite_x = 1;
    o.no_layer_records = 1;
    for (auto _ : st) {
        vdp_render(fb.data(), VDP_MAX_WIDTH, &o);
        benchmark::DoNotOptimize(fb.data());
    }
}
BENCHMARK(BM_Frame1024ShadowHighlight)->Unit(benchmark::kMicrosecond);

}  // namespace
