// The cost of one pass of the frame loop, in its three parts: the machine's
// frame (here the small test game, so this part is a floor, not a figure for
// the real games), the VDP render at vertical blank, and the presentation
// with its upload, scaling and overlays. Needs a display: run it under
// tests/support/with_display.sh; SDL_RENDER_DRIVER picks the renderer.
#include <benchmark/benchmark.h>

#include <SDL3/SDL.h>

#include "machine/bus.h"
#include "machine/cpu.h"
#include "shell/callbacks.h"
#include "shell/frameloop.h"
#include "shell/present.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "shell/ui.h"
#include "test_game.h"

namespace {

bool ready;

void setup(void) {
    if (ready) return;
    ready = true;
    SDL_Init(SDL_INIT_VIDEO);
    SDL_CreateWindowAndRenderer("Vantor Collection HD", 1280, 720, 0, &win, &ren);
    SDL_SetRenderVSync(ren, 0);
    tex = SDL_CreateTexture(ren, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING, FB_W, FB_H);
    ui_init(ren);
    settings_defaults(&g_set);
    g_set.show_fps = 1;
    gen_vblank_cb = on_vblank;
    gen_frame_cb = on_frame;
    game = &test_game;
    test_game_boot();
    g_frame_insns = 20000;
    for (int i = 0; i < 10; i++) cpu_run_frame();
}

void BM_MachineFrame(benchmark::State& st) {
    setup();
    gen_vblank_cb = nullptr;
    for (auto _ : st) cpu_run_frame();
    gen_vblank_cb = on_vblank;
}
BENCHMARK(BM_MachineFrame);

void BM_RenderAtVblank(benchmark::State& st) {
    setup();
    for (auto _ : st) on_vblank();
}
BENCHMARK(BM_RenderAtVblank);

const PresentView view{0, 0, 0, 0, osd, 0};

void BM_Present(benchmark::State& st) {
    setup();
    for (auto _ : st) {
        present(&view);
        SDL_RenderPresent(ren);
    }
    st.SetLabel(SDL_GetRendererName(ren));
}
BENCHMARK(BM_Present);

void BM_WholePass(benchmark::State& st) {
    setup();
    for (auto _ : st) {
        cpu_run_frame();
        present(&view);
        SDL_RenderPresent(ren);
    }
    st.SetLabel(SDL_GetRendererName(ren));
}
BENCHMARK(BM_WholePass);

}  // namespace
