#include "shell/testhooks.h"

#include <SDL3/SDL.h>
#include <cstdio>

#include "hd/hdpack.h"
#include "machine/cpu.h"
#include "shell/callbacks.h"
#include "shell/cmdline.h"
#include "shell/hdview.h"
#include "shell/input.h"
#include "shell/shell.h"

namespace {

// The modifier keys an injected hold keeps down, so "+Left Alt" then
// "Return" is Alt+Return as a person types it.
const struct {
    SDL_Scancode sc;
    SDL_Keymod mod;
} modifier_keys[] = {
    {SDL_SCANCODE_LSHIFT, SDL_KMOD_LSHIFT}, {SDL_SCANCODE_RSHIFT, SDL_KMOD_RSHIFT},
    {SDL_SCANCODE_LCTRL, SDL_KMOD_LCTRL},   {SDL_SCANCODE_RCTRL, SDL_KMOD_RCTRL},
    {SDL_SCANCODE_LALT, SDL_KMOD_LALT},     {SDL_SCANCODE_RALT, SDL_KMOD_RALT},
    {SDL_SCANCODE_LGUI, SDL_KMOD_LGUI},     {SDL_SCANCODE_RGUI, SDL_KMOD_RGUI},
};

SDL_Keymod held_mods;

void hold_modifier(SDL_Scancode sc, bool down) {
    for (const auto& m : modifier_keys)
        if (m.sc == sc) held_mods = down ? (SDL_Keymod)(held_mods | m.mod) : (SDL_Keymod)(held_mods & ~m.mod);
}

void push_key(SDL_Scancode sc, bool down, bool repeat = false) {
    SDL_Event e;
    SDL_zero(e);
    e.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
    e.key.timestamp = SDL_GetTicksNS();
    e.key.scancode = sc;
    e.key.key = SDL_GetKeyFromScancode(sc, SDL_KMOD_NONE, false);
    e.key.mod = held_mods;
    e.key.down = down;
    e.key.repeat = repeat;
    SDL_PushEvent(&e);
}

}  // namespace

void inject_test_input(void) {
    if (opt.max_ticks == 0 || opt.nkeys <= 0) return;
    // A pass that leaves its screen before presenting does not count, so
    // the next screen's first pass has the same tick: its keys were pressed
    // already and must not act twice.
    static int64_t injected = -1;
    if (tick == injected) return;
    injected = tick;
    for (int i = 0; i < opt.nkeys; i++) {
        const ScriptedEvent& k = opt.keys[i];
        if ((int64_t)k.tick != tick) continue;
        const char mode = k.text[0];
        const char* name = (mode == '+' || mode == '-' || mode == '*') ? k.text + 1 : k.text;
        const SDL_Scancode sc = SDL_GetScancodeFromName(name);
        // Scancode 0 would reach whatever action is left unbound.
        if (sc == SDL_SCANCODE_UNKNOWN) {
            std::fprintf(stderr, "--key: unknown key name \"%s\", ignored\n", name);
            continue;
        }
        if (mode == '+') {
            input_test_key(sc, 1);
            hold_modifier(sc, true);
            push_key(sc, true);
        } else if (mode == '-') {
            input_test_key(sc, 0);
            hold_modifier(sc, false);
            push_key(sc, false);
        } else if (mode == '*') {
            // The key-down a held key repeats with.
            push_key(sc, true, true);
        } else {
            push_key(sc, true);
            push_key(sc, false);
        }
    }
}

void save_bmp(const char* folder) {
    if (!folder) return;
    char path[1100];
    std::snprintf(path, sizeof path, "%s/frame_%06llu.bmp", folder, (unsigned long long)g_frame);
    // A frame drawn with HD art is saved as the HD picture the window shows.
    const int k = hd_on && hdfb ? hdpack_scale() : 0;
    SDL_Surface* s = k > 0 ? SDL_CreateSurfaceFrom(frame_out.fb_w * k, FB_H * k, SDL_PIXELFORMAT_XRGB8888, hdfb, HDFB_W * 4)
                           : SDL_CreateSurfaceFrom(frame_out.fb_w, FB_H, SDL_PIXELFORMAT_XRGB8888, frame_out.fb, FB_W * 4);
    if (!s) return;
    SDL_SaveBMP(s, path);
    SDL_DestroySurface(s);
}

int save_output_bmp(const char* path) {
    if (!ren) return 0;
    SDL_Surface* s = SDL_RenderReadPixels(ren, nullptr);
    if (!s) return 0;
    const bool ok = SDL_SaveBMP(s, path);
    SDL_DestroySurface(s);
    return ok ? 1 : 0;
}

void take_screenshots(void) {
    for (int i = 0; i < opt.nshots; i++)
        if ((int64_t)opt.shots[i].tick == tick) save_output_bmp(opt.shots[i].text);
}
