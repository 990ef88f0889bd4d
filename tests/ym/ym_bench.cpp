// One emulated frame of FM output (889 samples) with six busy channels, made
// a sample at a time and in blocks.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "machine/ym.h"

namespace {

void yw(uint32_t reg, uint8_t v) {
    uint32_t port = reg >= 0x100 ? 2 : 0;
    ym_write(port, uint8_t(reg));
    ym_write(port + 1, v);
}

void six_voices() {
    static const uint32_t off[4] = {0, 8, 4, 12};
    const uint32_t fn[6] = {617, 692, 777, 823, 924, 1037};
    yw(0x22, 0x0B);
    for (int ch = 0; ch < 6; ch++) {
        uint32_t base = (ch >= 3 ? 0x100u : 0u) + uint32_t(ch % 3);
        yw(base + 0xB0, uint8_t(6 << 3 | ch));
        yw(base + 0xB4, 0xC0 | 0x33);
        for (int op = 0; op < 4; op++) {
            uint32_t r = base + off[op];
            yw(r + 0x30, uint8_t(op + 1));
            yw(r + 0x40, 10);
            yw(r + 0x50, 0x1F);
            yw(r + 0x60, 0x82);
            yw(r + 0x70, 0x01);
            yw(r + 0x80, 0x1F);
        }
        yw(base + 0xA4, uint8_t(4 << 3 | fn[ch] >> 8));
        yw(base + 0xA0, uint8_t(fn[ch]));
        yw(0x28, uint8_t(0xF0 | (ch >= 3 ? ch + 1 : ch)));
    }
}

void BM_ym_frame_six_channels(benchmark::State& state) {
    ym_init();
    six_voices();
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
    six_voices();
    const uint32_t block = uint32_t(state.range(0));
    ymfm::ym2612::output_data out[889];
    for (auto _ : state) {
        for (uint32_t i = 0; i < 889; i += block) ym_generate(out + i, std::min(block, 889 - i));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_ym_frame_six_channels_blocks)->Arg(3)->Arg(64)->Unit(benchmark::kMicrosecond);

} // namespace
