// What one minimap capture stalls a pass of play for: the first stand-in in
// flight opens its pause map, fades it in over 30 frames, and the capture
// waits for twelve steady comparisons, then puts the machine back. Aim:
// 100 ms.
#include <benchmark/benchmark.h>

#include "machine/bus.h"
#include "machine/cpu.h"
#include "machine/game.h"
#include "shell/callbacks.h"
#include "shell/minimap_capture.h"
#include "shell/minimap_data.h"
#include "shell/shell.h"
#include "tests/game/standin.h"

namespace {

void frames(int n, int32_t pad = 0) {
    for (int i = 0; i < n; i++) {
        pad_now = pad;
        gen_vblank_cb = on_vblank;
        gen_frame_cb = on_frame;
        cpu_run_frame();
    }
}

void BM_MinimapCapture(benchmark::State& state) {
    const GameInfo* g = g_games[0];
    if (!standin::slot_holds_standin(g) || !standin::boot(g)) {
        state.SkipWithError("the first slot does not hold the stand-in cartridge");
        return;
    }
    game = g;
    cpu_fatal_hook = on_fatal;
    frames(2);
    frames(1, 0x80);
    frames(20);
    if (!g->minimap(&mmd)) {
        state.SkipWithError("no minimap data in flight");
        return;
    }
    int captured = 0, hidden = 0;
    for (auto _ : state) {
        MmRect r{};
        captured += mm_capture(&mmd, &r);
        hidden = mm_capture_frames();
    }
    state.counters["captured"] = captured;
    state.counters["hidden_frames"] = hidden;
}
BENCHMARK(BM_MinimapCapture)->Unit(benchmark::kMillisecond);

}  // namespace
