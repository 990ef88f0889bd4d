// The whole sound side for one emulated frame with our busy Z80 driver
// running: Z80 catch-up, 889 FM and PSG output frames, mix, high-pass, ring.
#include <benchmark/benchmark.h>

#include "tests/sound/snd_fixture.h"
#include "tests/ym/ym_fixture.h"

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
    ymt::six_voices(sndtest::fm_write);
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
