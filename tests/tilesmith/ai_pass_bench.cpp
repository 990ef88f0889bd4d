// The builder tool over a dump of sprite and context sheets with the AI pass
// through the stand-in upscaler, and the CPU upscaler on one context sheet
// with its border (528 x 272), on each backend when it is built.
#include <filesystem>
#include <string>
#include <vector>
#include <benchmark/benchmark.h>
#include "tests/support/testdata.h"

#include <stb_image_write.h>

namespace fs = std::filesystem;

namespace {

// Times the builder as a child process over a generated folder of PNG sheets and, where an
// upscaler program is configured, that program alone on one picture. The pictures come from
// arithmetic on pixel position and a seed, so repeated runs get identical input. Both benchmarks
// work in a temporary folder that goes away when they return, and a nonzero exit status becomes a
// benchmark error carrying the child's stderr.
void write_picture(const fs::path& p, int w, int h, int channels, int seed) {
    std::vector<uint8_t> px((size_t)w * h * channels);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint8_t* q = &px[((size_t)y * w + x) * channels];
            q[0] = (uint8_t)(x * 3 + seed);
            q[1] = (uint8_t)(y * 5 + ((x / 8 + y / 8) % 3) * 40);
            q[2] = (uint8_t)((x ^ y) + seed * 7);
            // Whole 16 x 16 blocks are clear, one in four along a row: with seed 0, the block at
            // (0, 0) is clear and the next three are opaque.
            if (channels == 4) q[3] = ((x / 16 + y / 16 + seed) % 4) ? 255 : 0;
        }
    stbi_write_png(p.c_str(), w, h, channels, px.data(), w * channels);
}

void BM_TilesmithAiStandIn(benchmark::State& st) {
    vt::TempDir tmp;
    const fs::path dump = fs::path(tmp.path) / "dump", pack = fs::path(tmp.path) / "pack";
    fs::create_directories(dump);
    const int sheets = (int)st.range(0);
    // Every fourth sheet is a large context sheet: 40 sheets are 10 of 256 x 128 and 30 of 64 x
    // 32.
    for (int i = 0; i < sheets; i++) {
        char name[32];
        std::snprintf(name, sizeof name, "%s_%04d.png", i % 4 ? "spr" : "ctx", i);
        write_picture(dump / name, i % 4 ? 64 : 256, i % 4 ? 32 : 128, 4, i);
    }
    // The pack folder is kept between iterations, so the second one builds over the first one's
    // output.
    for (auto _ : st) {
        auto r = vt::run({TILESMITH_EXE, dump.string(), pack.string(), "--ai", STANDIN_UPSCALER, "--model", "ok"});
        if (r.status != 0) st.SkipWithError(r.err.c_str());
    }
    st.counters["sheets"] = sheets;
}
BENCHMARK(BM_TilesmithAiStandIn)->Arg(40)->Arg(160)->Unit(benchmark::kMillisecond)->Iterations(2);

#ifdef AI_UPSCALER
void BM_UpscalerContextSheet(benchmark::State& st, const char* backend) {
    vt::TempDir tmp;
    const fs::path in = fs::path(tmp.path) / "in", out = fs::path(tmp.path) / "out";
    fs::create_directories(in);
    // Three channels, as the pass sends its sheets; 528 x 272 is 512 x 256 plus 8 pixels on each
    // side.
    write_picture(in / "ctx_0001.png", 528, 272, 3, 1);
    for (auto _ : st) {
        auto r = vt::run({AI_UPSCALER, "-i", in.string(), "-o", out.string(), "-n", "realesrgan-x4plus-anime",
                          "-s", "4", "-f", "png"},
                         {std::string("VANTOR_UPSCALER_BACKEND=") + backend});
        if (r.status != 0) st.SkipWithError(r.err.c_str());
    }
}
BENCHMARK_CAPTURE(BM_UpscalerContextSheet, wasm, "wasm")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_UpscalerContextSheet, cpu, "cpu")->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

}  // namespace
