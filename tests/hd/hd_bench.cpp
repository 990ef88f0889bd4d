// HD costs: the composition at scale 4 over the widest frame with art on
// every tile (worker pool and one thread), a frame without art, the
// per-frame binding, and loading a 20 000-tile 4x pack.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "hd/hdpack.h"
#include "shell/pool.h"
#include "tests/hd/hd_fixture.h"
#include "tests/vdp/vdp_scene.h"

using namespace vdpt;

namespace {

std::vector<uint32_t> fb(VDP_LINES * VDP_MAX_WIDTH);
// Room for the widest frame at scale 4: 1024 x 4 = 4096 pixels across and 224 x 4 = 896 rows down.
// The stride set in art_everywhere must match this width.
std::vector<uint32_t> hdfb(4096 * 896);
HdTileBinding bind;
std::vector<uint32_t> art_px;
HdTileArt arts[VDP_TILES];

void wide_scene() {
    reset();
    fill_plane_a(64, 32);
    fill_plane_b(64, 32);
    // Positions wrap within x -300 to 599 and y -16 to 213, so sprites also land in the side
    // extensions. They are linked in index order, and sprite 79 links to 0, which ends the list.
    for (int i = 0; i < 80; i++)
        put_sprite(i, 128 - 300 + (i * 53) % 900, 128 + (i * 37) % 230 - 16, 1 + i % 4, 1 + (i / 4) % 4,
                   name(T_SPRITE + i % 48, i % 4, i % 7 == 0, i & 1, i % 3 == 0), i + 1 < 80 ? i + 1 : 0);
}

// Scale-4 art for every tile: opaque with a transparent quarter, so the walk
// sometimes goes to the next layer.
void art_everywhere(bool on) {
    art_px.assign((size_t)VDP_TILES * 32 * 32, 0);
    std::memset(&bind, 0, sizeof bind);
    bind.scale = 4;
    bind.pixels = hdfb.data();
    bind.stride = 4096;
    for (int t = 0; t < VDP_TILES; t++) {
        uint32_t* p = art_px.data() + (size_t)t * 1024;
        // The clear part is the 8 x 8 top-left corner, 64 of the 1024 pixels. Shifting the 32-bit
        // product right by 8 leaves 24 bits of colour, so the alpha stays 0xFF.
        for (int i = 0; i < 1024; i++) p[i] = (i % 32 < 8 && i / 32 < 8) ? 0 : 0xFF000000u | (uint32_t)(t * 2654435761u >> 8);
        arts[t] = HdTileArt{};
        arts[t].pixels = p;
        // Odd tiles carry a reference palette and even ones do not, so both the tinted and the
        // untinted case are in the frame.
        arts[t].has_pal = t & 1;
        bind.art[t] = on ? &arts[t] : nullptr;
    }
}

// Renders once (the layer buffers) and returns the band every compose reads.
ComposeBand frame_band(RenderOpts& o) {
    o = RenderOpts{};
    o.ext_left = 352;
    o.ext_right = 352;
    o.hd_binding = &bind;
    vdp_render(fb.data(), VDP_MAX_WIDTH, &o);
    ComposeBand band{};
    band.opts = o;
    band.opts.out = fb.data();
    band.opts.pitch = VDP_MAX_WIDTH;
    // 352 extension pixels on both sides of the 320-pixel display: 352 + 320 + 352 = 1024.
    band.width = 1024;
    for (int i = 0; i < 64; i++) band.palette[i] = vdp_color(g_cram[i]);
    band.backdrop = g_vreg[7] & 0x3F;
    return band;
}

void BM_ComposeScale4Pool(benchmark::State& st) {
    wide_scene();
    art_everywhere(true);
    pool_setup(5);
    RenderOpts o;
    ComposeBand band = frame_band(o);
    for (auto _ : st) {
        pool_run(compose_hd_lines, &band, VDP_LINES);
        benchmark::DoNotOptimize(hdfb.data());
    }
    st.counters["workers"] = pool_workers();
}
// Wall-clock time is needed because the main thread's CPU time would leave out the work done by
// the pool's threads.
BENCHMARK(BM_ComposeScale4Pool)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ComposeScale4OneThread(benchmark::State& st) {
    wide_scene();
    art_everywhere(true);
    RenderOpts o;
    ComposeBand band = frame_band(o);
    for (auto _ : st) {
        compose_hd_lines(&band, 0, VDP_LINES);
        benchmark::DoNotOptimize(hdfb.data());
    }
}
BENCHMARK(BM_ComposeScale4OneThread)->Unit(benchmark::kMillisecond);

void BM_ComposeScale4NoArtOneThread(benchmark::State& st) {
    wide_scene();
    art_everywhere(false);
    RenderOpts o;
    ComposeBand band = frame_band(o);
    for (auto _ : st) {
        compose_hd_lines(&band, 0, VDP_LINES);
        benchmark::DoNotOptimize(hdfb.data());
    }
}
BENCHMARK(BM_ComposeScale4NoArtOneThread)->Unit(benchmark::kMillisecond);

// The binding with a loaded table: unchanged video RAM, and every tile
// rewritten.
void load_small_pack() {
    static std::string dir;
    // The PNG files are written once per process. Their names are keys of the tiles wide_scene
    // puts in video RAM, so the scene must be built before the keys are taken.
    if (dir.empty()) {
        dir = (std::filesystem::temp_directory_path() / "vantor_hd_bench_small/").string();
        std::filesystem::create_directories(dir);
        wide_scene();
        for (int t = 0; t < 128; t++)
            hdt::write_png(dir + hdt::hex(hdpack_tile_key(t)) + ".png", hdt::pattern(32, (uint32_t)t), 32, 32);
    }
    hdpack_unload();
    hdpack_load(dir.c_str());
}

void BM_HdpackUpdateUnchanged(benchmark::State& st) {
    load_small_pack();
    // The first update after a load runs outside the timing, leaving only repeat calls in the
    // loop.
    hdpack_update(&bind);
    for (auto _ : st) {
        hdpack_update(&bind);
        benchmark::DoNotOptimize(bind.art[0]);
    }
    hdpack_unload();
}
BENCHMARK(BM_HdpackUpdateUnchanged)->Unit(benchmark::kMicrosecond);

void BM_HdpackUpdateAllChanged(benchmark::State& st) {
    load_small_pack();
    uint8_t flip = 0;
    for (auto _ : st) {
        flip ^= 0xFF;
        for (int t = 0; t < VDP_TILES; t++) g_vram[t * 32 + 17] ^= flip;
        hdpack_update(&bind);
        benchmark::DoNotOptimize(bind.art[0]);
    }
    hdpack_unload();
}
BENCHMARK(BM_HdpackUpdateAllChanged)->Unit(benchmark::kMicrosecond);

void BM_LoadPack20000Tiles4x(benchmark::State& st) {
    const std::string dir = (std::filesystem::temp_directory_path() / "vantor_hd_bench_20000/").string();
    // The marker is written after the last PNG, so an interrupted run leaves none and the folder
    // is rebuilt. A finished pack is reused by later runs; delete the folder after changing the
    // generator.
    if (!std::filesystem::exists(dir + "done")) {
        std::filesystem::remove_all(dir);
        for (int i = 0; i < 20000; i++) {
            const std::string sub = dir + std::to_string(i % 16) + "/";
            // The low 16 bits of the key equal i, so no two names collide: i = 1 gives 0x1010001.
            hdt::write_png(sub + hdt::hex(0x1000000ull + (uint64_t)i * 0x10001ull) + ".png",
                           hdt::pattern(32, (uint32_t)i), 32, 32);
        }
        hdt::write_text(dir + "done", "");
    }
    int n = 0;
    for (auto _ : st) {
        // Unloading is inside the timed loop, so from the second pass on the result includes
        // releasing the previous pack.
        hdpack_unload();
        n = hdpack_load(dir.c_str());
    }
    st.counters["tiles"] = n;
    hdpack_unload();
}
BENCHMARK(BM_LoadPack20000Tiles4x)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
