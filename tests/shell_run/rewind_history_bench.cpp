// Rewind on a running game: the cost of a push and a pop of the real
// 148020-byte machine snapshot, and how many seconds of history the 48 MiB
// ring holds while the first slot's stand-in cartridge plays (flying, with
// the pad held). Needs a build whose first slot holds the stand-in.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "machine/bus.h"
#include "machine/cpu.h"
#include "machine/game.h"
#include "shell/callbacks.h"
#include "shell/frameloop.h"
#include "shell/machine_api.h"
#include "shell/rewind.h"
#include "shell/roms.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "tests/shell_run/standin_boot.h"

namespace {

void frame_with_pad(uint16_t pad) {
    pad_now = pad;
    cpu_run_frame();
    static uint32_t scratch[4096];
    while (api_snd_read(scratch, 4096) > 0) {}
}

void BM_PushPop(benchmark::State& st) {
    if (!boot_standin()) return st.SkipWithError("the first slot does not hold the stand-in");
    const size_t n = (size_t)api_state_size();
    std::vector<uint8_t> a(n), b(n), out(n);
    rw_init(n, 50331648);
    frame_with_pad(0);
    api_state_save(a.data());
    frame_with_pad(PAD_RIGHT);
    api_state_save(b.data());
    for (auto _ : st) {
        rw_clear();
        rw_push(a.data());
        rw_push(b.data());
        benchmark::DoNotOptimize(rw_pop(out.data()));
    }
}
BENCHMARK(BM_PushPop);

void BM_HistoryIn48MiB(benchmark::State& st) {
    if (!boot_standin()) return st.SkipWithError("the first slot does not hold the stand-in");
    const size_t n = (size_t)api_state_size();
    std::vector<uint8_t> s(n);
    double seconds = 0, entry = 0;
    for (auto _ : st) {
        rw_init(n, 50331648);
        frame_with_pad(PAD_START);  // take off
        for (int f = 0; f < 3600; f++) {
            // Circle with the pad so the picture and the game's RAM keep changing.
            static const uint16_t dirs[4] = {PAD_RIGHT, PAD_DOWN, PAD_LEFT, PAD_UP};
            frame_with_pad(dirs[(f / 40) % 4]);
            if (g_frame % 2 == 0 && api_state_save(s.data())) rw_push(s.data());
        }
        entry = (double)rw_bytes() / rw_count();
        // Entries fit by the budget or the ring's 8192, one per two frames.
        const double entries = std::min(50331648.0 / entry, 8192.0);
        seconds = entries * 2.0 * 16688154.0 / 1e9;
    }
    st.counters["bytes_per_entry"] = entry;
    st.counters["seconds_in_48MiB"] = seconds;
}
BENCHMARK(BM_HistoryIn48MiB)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
