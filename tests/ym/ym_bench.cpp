// One emulated frame of FM output (889 samples) with six busy channels, made
// a sample at a time and in blocks.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "machine/ym.h"
#include "tests/ym/ym_fixture.h"

namespace {

void yw(uint32_t reg, uint8_t v) {
    uint32_t port = reg >= 0x100 ? 2 : 0;
    ym_write(port, uint8_t(reg));
    ym_write(port + 1, v);
}

void BM_ym_frame_six_channels(benchmark::State& state) {
    ym_init();
    ymt::six_voices(yw);
    int32_t out[2];
    for (auto _ : state) {
        for (int i = 0; i < 889; i++) ym_sample(out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_ym_frame_six_channels)->Unit(benchmark::kMicrosecond);

// The same frame made in blocks of the given size, as the sound side makes
// it between the sound driver's chip accesses.
void BM_ym_frame_six_channels_blocks(benchmark::State& state) {
    ym_init();
    ymt::six_voices(yw);
    const uint32_t block = uint32_t(state.range(0));
    ymfm::ym2612::output_data out[889];
    for (auto _ : state) {
        for (uint32_t i = 0; i < 889; i += block) ym_generate(out + i, std::min(block, 889 - i));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_ym_frame_six_channels_blocks)->Arg(3)->Arg(64)->Unit(benchmark::kMicrosecond);

} // namespace
