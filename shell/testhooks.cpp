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

// The scripted runs' own gamepad: a virtual one attached at the first
// pass that has "Pad" rows, so its buttons come through the platform's
// gamepad events and state like a real pad's. Its triggers are let go at
// once (a virtual axis rests at 0, which reads as a half-pulled trigger).
SDL_Joystick* script_pad;

bool pad_row(const char* name) { return SDL_strncasecmp(name, "Pad ", 4) == 0; }

void attach_script_pad(void) {
    static bool tried;
    if (tried) return;
    tried = true;
    SDL_VirtualJoystickDesc d;
    SDL_INIT_INTERFACE(&d);
    d.type = SDL_JOYSTICK_TYPE_GAMEPAD;
    d.naxes = SDL_GAMEPAD_AXIS_COUNT;
    d.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
    d.button_mask = (1u << SDL_GAMEPAD_BUTTON_COUNT) - 1;
    d.axis_mask = (1u << SDL_GAMEPAD_AXIS_COUNT) - 1;
    d.name = "scripted pad";
    const SDL_JoystickID id = SDL_AttachVirtualJoystick(&d);
    script_pad = id ? SDL_OpenJoystick(id) : nullptr;
    if (!script_pad) {
        std::fprintf(stderr, "--key: no scripted gamepad: %s\n", SDL_GetError());
        return;
    }
    SDL_SetJoystickVirtualAxis(script_pad, SDL_GAMEPAD_AXIS_LEFT_TRIGGER, -32768);
    SDL_SetJoystickVirtualAxis(script_pad, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, -32768);
}

// "+Pad South" holds a button down, "-Pad South" lets it go; a button needs
// a pass between the two for the platform to see it down.
void script_pad_button(char mode, const char* name) {
    // The face buttons by place, as controls.ini names them.
    static const char* const faces[] = {"south", "east", "west", "north"};
    SDL_GamepadButton b = SDL_GetGamepadButtonFromString(name + 4);
    for (int i = 0; i < 4; i++)
        if (SDL_strcasecmp(name + 4, faces[i]) == 0) b = (SDL_GamepadButton)(SDL_GAMEPAD_BUTTON_SOUTH + i);
    if (b == SDL_GAMEPAD_BUTTON_INVALID || (mode != '+' && mode != '-')) {
        std::fprintf(stderr, "--key: unknown gamepad row \"%c%s\", ignored\n", mode, name);
        return;
    }
    if (script_pad) SDL_SetJoystickVirtualButton(script_pad, b, mode == '+');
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
        const char mode = opt.keys[i].text[0];
        if (pad_row((mode == '+' || mode == '-' || mode == '*') ? opt.keys[i].text + 1 : opt.keys[i].text))
            attach_script_pad();
    }
    for (int i = 0; i < opt.nkeys; i++) {
        const ScriptedEvent& k = opt.keys[i];
        if ((int64_t)k.tick != tick) continue;
        const char mode = k.text[0];
        const char* name = (mode == '+' || mode == '-' || mode == '*') ? k.text + 1 : k.text;
        if (pad_row(name)) {
            script_pad_button(mode, name);
            continue;
        }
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
