// The CRT chain's cost on this machine's OpenGL (Mesa llvmpipe under Xvfb):
// the whole chain at 1920 x 1080 and 1280 x 720 and each pass on its own, finished with
// glFinish. Run under tests/support/with_display.sh; LP_NUM_THREADS sets
// llvmpipe's threads; CRT_SOURCES runs another folder's pass sources.
// Besides the wall clock each figure has its processor time over all the
// driver's threads ("cpu_" counters, ms a frame): on a busy machine the wall
// clock says little, the work done stays about the same.
#include <benchmark/benchmark.h>

#include <SDL3/SDL.h>

#include <sys/resource.h>

#include <chrono>
#include <string>

#include "hd/crt.h"
#include "tests/crt/crt_models.h"

using namespace crtkit;

namespace {

Screen scr;
SDL_Texture* dst;
void (*finish)(void);
std::chrono::steady_clock::time_point mark;
double mark_cpu;
double pass_ns[CRT_PASSES + 1], pass_cpu[CRT_PASSES + 1];

// Processor seconds of the whole process, every thread.
double cpu_now() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (double)u.ru_utime.tv_sec + (double)u.ru_stime.tv_sec + 1e-6 * (double)(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

void time_pass(int k) {
    finish();
    const auto now = std::chrono::steady_clock::now();
    pass_ns[k + 1] += (double)std::chrono::duration_cast<std::chrono::nanoseconds>(now - mark).count();
    mark = now;
    const double c = cpu_now();
    pass_cpu[k + 1] += c - mark_cpu;
    mark_cpu = c;
}

bool ready(int w, int dw, int dh) {
    if (!scr.ren && (!open_screen(&scr, "opengl") || !sources_from_env())) return false;
    finish = (void (*)(void))gl("glFinish");
    if (dst) SDL_DestroyTexture(dst);
    dst = make_target(scr.ren, dw, dh);
    upload(scr.tex, test_picture(w), w);
    return dst != nullptr;
}

void BM_Chain(benchmark::State& st) {
    const int w = (int)st.range(0), dw = (int)st.range(1), dh = (int)st.range(2);
    if (!ready(w, dw, dh)) {
        st.SkipWithError("no OpenGL renderer");
        return;
    }
    const CrtSettings s{1, 1, -1};
    crt_set_pass_hook(nullptr);
    uint32_t frame = 0;
    crt_render(scr.ren, scr.tex, w, 224, dst, &s, frame++);
    finish();
    const double cpu0 = cpu_now();
    for (auto _ : st) {
        if (!crt_render(scr.ren, scr.tex, w, 224, dst, &s, frame++)) {
            st.SkipWithError("chain failed");
            return;
        }
        finish();
    }
    st.counters["cpu_ms"] = benchmark::Counter((cpu_now() - cpu0) * 1e3 / (double)st.iterations());
}
BENCHMARK(BM_Chain)->Args({320, 1920, 1080})->Args({320, 1280, 720})->Args({864, 1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();

// A settings change the chain has not built for: each pass is built for the
// parameter values in use, so the first frame after a change builds the
// passes the change reaches. Thirty settings in turn, more than the chain
// keeps, so every frame here builds.
void BM_SettingsChange(benchmark::State& st) {
    if (!ready(320, 1280, 720)) {
        st.SkipWithError("no OpenGL renderer");
        return;
    }
    crt_set_pass_hook(nullptr);
    int i = 0;
    for (auto _ : st) {
        const CrtSettings s{1 + i % 3, i / 3 % 2, i / 6 % 5};
        i = (i + 1) % 30;
        if (!crt_render(scr.ren, scr.tex, 320, 224, dst, &s, 1)) {
            st.SkipWithError("chain failed");
            return;
        }
        finish();
    }
}
BENCHMARK(BM_SettingsChange)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PerPass(benchmark::State& st) {
    // Arguments: the destination's size and the beam grid's width (0 for
    // the one that follows the picture).
    const int dw = (int)st.range(0), dh = (int)st.range(1);
    if (!ready(320, dw, dh)) {
        st.SkipWithError("no OpenGL renderer");
        return;
    }
    const CrtSettings s{1, 1, -1};
    crt_set_beam_width((int)st.range(2));
    crt_render(scr.ren, scr.tex, 320, 224, dst, &s, 0);
    finish();
    for (double& v : pass_ns) v = 0;
    for (double& v : pass_cpu) v = 0;
    crt_set_pass_hook(time_pass);
    uint32_t frame = 1;
    for (auto _ : st) {
        finish();
        mark = std::chrono::steady_clock::now();
        mark_cpu = cpu_now();
        crt_render(scr.ren, scr.tex, 320, 224, dst, &s, frame++);
    }
    crt_set_pass_hook(nullptr);
    crt_set_beam_width(0);
    static const char* names[CRT_PASSES + 1] = {"copy",  "0_native", "1_encode", "2_decode", "3_glow_h",
                                                "4_glow_v", "5_beam",   "6_crt",    "7_present"};
    for (int k = 0; k <= CRT_PASSES; k++) {
        st.counters[names[k]] = benchmark::Counter(pass_ns[k] / 1e6 / (double)st.iterations());
        st.counters[std::string("cpu_") + names[k]] = benchmark::Counter(pass_cpu[k] * 1e3 / (double)st.iterations());
    }
}
BENCHMARK(BM_PerPass)
    ->Args({1920, 1080, 0})
    ->Args({1280, 720, 0})
    ->Args({1920, 1080, 8192})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
