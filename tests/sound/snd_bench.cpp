// The whole sound side for one emulated frame with our busy Z80 driver
// running: Z80 catch-up, 889 FM and PSG output frames, mix, high-pass, ring.
#include <benchmark/benchmark.h>

#include "tests/sound/snd_fixture.h"

namespace {

void BM_SoundFrameBusyZ80(benchmark::State& state) {
    sndtest::boot();
    sndtest::start_z80(sndtest::blob(BUSY_BIN));
    uint32_t buf[4096];
    for (auto _ : state) {
        sndtest::advance(7000);  // a 68000 access mid-frame
        sndtest::run_frame();
        while (snd_read(buf, 4096) > 0) {
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SoundFrameBusyZ80)->Unit(benchmark::kMicrosecond);

// The same with six sounding, LFO-modulated FM voices (set by the 68000)
// under the driver's key-ons.
void BM_SoundFrameBusyZ80SixVoices(benchmark::State& state) {
    sndtest::boot();
    auto fm = [](uint32_t reg, uint8_t v) {
        gen_write8(0xA04000 + (reg >= 0x100 ? 2 : 0), uint8_t(reg));
        gen_write8(0xA04001 + (reg >= 0x100 ? 2 : 0), v);
    };
    static const uint32_t off[4] = {0, 8, 4, 12};
    const uint32_t fnum[6] = {617, 692, 777, 823, 924, 1037};
    fm(0x22, 0x0B);
    for (int ch = 0; ch < 6; ch++) {
        uint32_t base = (ch >= 3 ? 0x100u : 0u) + uint32_t(ch % 3);
        fm(base + 0xB0, uint8_t(6 << 3 | ch));
        fm(base + 0xB4, 0xC0 | 0x33);
        for (int op = 0; op < 4; op++) {
            uint32_t r = base + off[op];
            fm(r + 0x30, uint8_t(op + 1));
            fm(r + 0x40, 10);
            fm(r + 0x50, 0x1F);
            fm(r + 0x60, 0x82);
            fm(r + 0x70, 0x01);
            fm(r + 0x80, 0x1F);
        }
        fm(base + 0xA4, uint8_t(4 << 3 | fnum[ch] >> 8));
        fm(base + 0xA0, uint8_t(fnum[ch]));
        fm(0x28, uint8_t(0xF0 | (ch >= 3 ? ch + 1 : ch)));
    }
    sndtest::start_z80(sndtest::blob(BUSY_BIN));
    uint32_t buf[4096];
    for (auto _ : state) {
        sndtest::advance(7000);
        sndtest::run_frame();
        while (snd_read(buf, 4096) > 0) {
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SoundFrameBusyZ80SixVoices)->Unit(benchmark::kMicrosecond);

}  // namespace
