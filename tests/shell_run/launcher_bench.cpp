// What one launcher pass costs on a stand-in cartridge: while the preview
// warms up (40 frames in the pass), while it shows (one paced frame), and
// the pick that starts a preview, with the part of it that re-reads and
// hashes the ROM file measured alone. Needs a display and the stand-ins:
// run it under tests/support/with_display.sh.
#include <benchmark/benchmark.h>

#include <SDL3/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machine/bus.h"
#include "machine/cpu.h"
#include "machine/game.h"
#include "shell/callbacks.h"
#include "shell/clock.h"
#include "shell/machine_api.h"
#include "shell/roms.h"
#include "shell/screens/launcher.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "shell/ui.h"

namespace {

bool ready, have_standin;
uint64_t t_now = 1;
uint64_t bench_clock(void) { return t_now; }
constexpr uint64_t PERIOD = 16688154;

void setup(void) {
    if (ready) return;
    ready = true;
    SDL_Init(SDL_INIT_VIDEO);
    SDL_CreateWindowAndRenderer("Vantor Collection HD", 1280, 720, 0, &win, &ren);
    SDL_SetRenderVSync(ren, 0);
    tex = SDL_CreateTexture(ren, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING, FB_W, FB_H);
    ui_init(ren);
    settings_defaults(&g_set);
    gen_vblank_cb = on_vblank;
    gen_frame_cb = on_frame;
    clock_set_source(bench_clock);
    launcher_init(nullptr);
#ifdef STANDIN_DIR
    // Only the first game's dump: every pick is that game.
    std::snprintf(rom_path_of[0], SHELL_PATH, "%s/sarnel.bin", STANDIN_DIR);
    have_standin = identify_file(rom_path_of[0]) == api_game_at(0);
#endif
    LauncherState* s = launcher_state_rw();
    s->sel_row = 1;  // no card asks for a preview
}

int pass(void) {
    t_now += PERIOD;
    return launcher_pass();
}

// From idle: forgets the snapshot so the pick boots from power-on.
void restart(void) {
    launcher_leave();
    launcher_forget();
    launcher_state_rw()->sel_row = 1;
}

void BM_LauncherPickPass(benchmark::State& st) {
    setup();
    if (!have_standin) {
        st.SkipWithError("the first slot does not hold the stand-in cartridge");
        return;
    }
    for (auto _ : st) {
        st.PauseTiming();
        restart();
        st.ResumeTiming();
        pass();
    }
}
BENCHMARK(BM_LauncherPickPass)->Unit(benchmark::kMillisecond);

void BM_LauncherWarmPass(benchmark::State& st) {
    setup();
    if (!have_standin) {
        st.SkipWithError("the first slot does not hold the stand-in cartridge");
        return;
    }
    restart();
    for (auto _ : st) {
        // Every timed pass runs a full 40 frames of warm-up.
        if (launcher_state()->att.phase != ATT_WARM || g_frame + 40 >= att_target_frame("sarnel")) {
            st.PauseTiming();
            restart();
            pass();
            st.ResumeTiming();
        }
        pass();
    }
}
BENCHMARK(BM_LauncherWarmPass)->Unit(benchmark::kMillisecond);

void BM_LauncherShowPass(benchmark::State& st) {
    setup();
    if (!have_standin) {
        st.SkipWithError("the first slot does not hold the stand-in cartridge");
        return;
    }
    restart();
    for (int i = 0; i < 20 && launcher_state()->att.phase != ATT_SHOW; i++) pass();
    for (auto _ : st) {
        // The 32-second limit would start a fade: keep the preview fresh.
        if (launcher_state()->att.phase != ATT_SHOW) {
            st.PauseTiming();
            for (int i = 0; i < 20 && launcher_state()->att.phase != ATT_SHOW; i++) pass();
            st.ResumeTiming();
        }
        pass();
    }
}
BENCHMARK(BM_LauncherShowPass)->Unit(benchmark::kMillisecond);

// The pick's ROM re-read, hand-over to the bus and identification.
void BM_LauncherRomReadAndHash(benchmark::State& st) {
    setup();
    if (!have_standin) {
        st.SkipWithError("the first slot does not hold the stand-in cartridge");
        return;
    }
    for (auto _ : st) {
        uint32_t size = 0;
        uint8_t* data = rom_read_file(rom_path_of[0], 1, ROM_MAX_SIZE, &size);
        const bool ok = data && gen_set_rom(data, size) && api_identify_rom() == api_game_at(0);
        std::free(data);
        benchmark::DoNotOptimize(ok);
    }
}
BENCHMARK(BM_LauncherRomReadAndHash)->Unit(benchmark::kMillisecond);

}  // namespace
