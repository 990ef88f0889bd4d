// Frames per second of the first slot's stand-in cartridge: headless, 3600
// frames of the machine with sound and render (the emulated console's cost,
// audio pump included, nothing presented), its vertical-blank work alone,
// and the whole frame loop unpaced in a window on SDL's software renderer at
// 896 x 672 and 1920 x 1080 (the program without a GPU). Rates are per
// second of the main thread's CPU time (the presentation's workers run
// beside it), which a busy machine disturbs far less than wall time. The
// windowed ones need a display: run under tests/support/with_display.sh.
// Needs a build whose first slot holds the stand-in.
#include <benchmark/benchmark.h>

#include <SDL3/SDL.h>

#include <cstdio>
#include <string>

#include "machine/bus.h"
#include "machine/cpu.h"
#include "shell/audio.h"
#include "shell/callbacks.h"
#include "shell/cmdline.h"
#include "shell/frameloop.h"
#include "shell/machine_api.h"
#include "shell/roms.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "shell/ui.h"
#include "tests/shell_run/standin_boot.h"

namespace {

bool windowed;

// Circles with the pad so the picture, the sound and the game's RAM keep
// changing.
void steer(uint64_t f) {
    static const uint16_t dirs[4] = {PAD_RIGHT, PAD_DOWN, PAD_LEFT, PAD_UP};
    pad_now = f < 2 ? (uint16_t)PAD_START : dirs[(f / 40) % 4];
}

void BM_Standin3600Frames(benchmark::State& st) {
    if (!boot_standin()) return st.SkipWithError("the first slot does not hold the stand-in");
    uint64_t frames = 0;
    for (auto _ : st) {
        for (int f = 0; f < 3600; f++) {
            steer(g_frame);
            cpu_run_frame();
            pump_audio(0);
        }
        frames += 3600;
    }
    char label[32];
    std::snprintf(label, sizeof label, "%d wide", frame_out.fb_w);
    st.SetLabel(label);
    st.counters["fps"] = benchmark::Counter((double)frames, benchmark::Counter::kIsRate);
    st.counters["per_frame"] =
        benchmark::Counter((double)frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Standin3600Frames)->Unit(benchmark::kMillisecond);

// The vertical-blank work alone (the VDP render and what the frame hands
// the presentation) on the stand-in's own picture 600 frames into play.
void BM_StandinVblank(benchmark::State& st) {
    if (!boot_standin()) return st.SkipWithError("the first slot does not hold the stand-in");
    for (int f = 0; f < 600; f++) {
        steer(g_frame);
        cpu_run_frame();
        pump_audio(0);
    }
    for (auto _ : st) on_vblank();
    char label[32];
    std::snprintf(label, sizeof label, "%d wide", frame_out.fb_w);
    st.SetLabel(label);
}
BENCHMARK(BM_StandinVblank)->Unit(benchmark::kMicrosecond);

bool open_window(void) {
    if (windowed) return true;
    if (!SDL_Init(SDL_INIT_VIDEO)) return false;
    win = SDL_CreateWindow("Vantor Collection HD", 1280, 720, SDL_WINDOW_RESIZABLE);
    if (!win) return false;
    // As the program asks for it with the software renderer chosen.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    ren = SDL_CreateRenderer(win, SDL_SOFTWARE_RENDERER);
    if (!ren) return false;
    SDL_SetRenderVSync(ren, 0);
    tex = SDL_CreateTexture(ren, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING, FB_W, FB_H);
    ui_init(ren);
    windowed = true;
    return true;
}

// The frame loop as a --frames run drives it: events, one frame, the audio
// pump, the play watch, presentation and the window's present per pass.
void BM_StandinProgramAt(benchmark::State& st) {
    if (!open_window()) return st.SkipWithError("no window on the software renderer");
    if (!boot_standin()) return st.SkipWithError("the first slot does not hold the stand-in");
    SDL_SetWindowSize(win, (int)st.range(0), (int)st.range(1));
    SDL_SyncWindow(win);
    const int passes = 600;
    uint64_t frames = 0;
    // The first passes after a resize remake the window's surface.
    running = 0;
    opt.max_ticks = tick + 5;
    run_game();
    for (auto _ : st) {
        running = 0;
        opt.max_ticks = tick + passes;
        const uint64_t f0 = g_frame;
        run_game();
        frames += g_frame - f0;
    }
    int w = 0, h = 0;
    SDL_GetCurrentRenderOutputSize(ren, &w, &h);
    char label[96];
    std::snprintf(label, sizeof label, "%s %dx%d", SDL_GetRendererName(ren), w, h);
    st.SetLabel(label);
    st.counters["fps"] = benchmark::Counter((double)frames, benchmark::Counter::kIsRate);
    running = 0;
    opt.max_ticks = 0;
}
BENCHMARK(BM_StandinProgramAt)->Args({896, 672})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

}  // namespace
