// A virtual gamepad for the input tests: a standard pad with every axis and
// button, optionally reporting rumble to a callback, and the test's own
// handle on it with both triggers released (a virtual axis rests at 0,
// which a gamepad reads as a half-pulled trigger). Needs SDL's gamepad
// subsystem; the caller detaches what it attached.
#pragma once
#include <SDL3/SDL.h>

typedef bool(SDLCALL* VirtualPadRumble)(void* userdata, Uint16 low, Uint16 high);

inline SDL_JoystickID virtual_pad_attach(Uint16 vendor = 0, Uint16 product = 0, void* userdata = nullptr,
                                         VirtualPadRumble rumble = nullptr) {
    SDL_VirtualJoystickDesc d;
    SDL_INIT_INTERFACE(&d);
    d.type = SDL_JOYSTICK_TYPE_GAMEPAD;
    d.vendor_id = vendor;
    d.product_id = product;
    d.naxes = SDL_GAMEPAD_AXIS_COUNT;
    d.nbuttons = 21;
    d.button_mask = (1u << 21) - 1;
    d.axis_mask = (1u << SDL_GAMEPAD_AXIS_COUNT) - 1;
    d.name = "test pad";
    d.userdata = userdata;
    d.Rumble = rumble;
    return SDL_AttachVirtualJoystick(&d);
}

// Opens the pad for the test to drive, triggers released; null on failure.
inline SDL_Joystick* virtual_pad_open(SDL_JoystickID id) {
    SDL_Joystick* j = SDL_OpenJoystick(id);
    if (!j) return nullptr;
    SDL_SetJoystickVirtualAxis(j, SDL_GAMEPAD_AXIS_LEFT_TRIGGER, -32768);
    SDL_SetJoystickVirtualAxis(j, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, -32768);
    return j;
}
