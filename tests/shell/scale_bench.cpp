// The software presentation's scaling pass alone: a 320-wide picture in the
// Sharp look with scanlines, into a whole output of 896 x 672 and 1920 x 1080,
// on the calling thread only and over the calling thread plus 4 workers.
#include <benchmark/benchmark.h>

#include <SDL3/SDL.h>

#include <vector>

#include "shell/pool.h"
#include "shell/present.h"
#include "shell/scale.h"

namespace {

void BM_ScaleSharp(benchmark::State& st) {
    const int W = (int)st.range(0), H = (int)st.range(1), workers = (int)st.range(2);
    if (workers && !pool_ready()) pool_setup(workers + 1);
    std::vector<uint32_t> src(1024 * 224), out((size_t)W * (size_t)H);
    for (size_t i = 0; i < src.size(); i++) src[i] = (uint32_t)(i * 2654435761u) | 0xFF000000u;
    float d[4];
    present_fit(W, H, 320, 320, 0, 0, d);
    const ScaleFrame f{src.data(), 1024, 320, 224, out.data(), W, W, H, {d[0], d[1], d[2], d[3]}, 0,
                       present_sharp_factor(d[3], 1), 1};
    for (auto _ : st) {
        scale_draw(&f, workers ? pool_run : nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    st.SetLabel(workers ? "4 workers" : "one core");
}
// One core first: the pool, once set up, stays.
BENCHMARK(BM_ScaleSharp)->Args({896, 672, 0})->Args({1920, 1080, 0})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScaleSharp)->Args({896, 672, 4})->Args({1920, 1080, 4})->Unit(benchmark::kMicrosecond);

}  // namespace
