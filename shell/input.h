// Keyboard and up to eight gamepads turned into the program's 19 actions:
// the bindings g_bind and controls.ini, held and latched queries, the pad
// byte the console sees each frame (with strafe emulation on the A button),
// display names in the pad family's own words, binding capture for the menu,
// rumble, and spent presses (below). It does not decide what the host
// actions do, and it never reads the mouse.
#pragma once
#include <cstdint>

#include "machine/cpu.h"

union SDL_Event;

enum {
    INPUT_ACTIONS = 19,
    INPUT_SLOTS = 4,
    INPUT_PADS = 8,
};

enum InputAction {
    ACT_UP, ACT_DOWN, ACT_LEFT, ACT_RIGHT, ACT_A, ACT_B, ACT_C, ACT_START,
    ACT_SAVE_STATE, ACT_LOAD_STATE, ACT_FULLSCREEN, ACT_FAST_FORWARD, ACT_PAUSE, ACT_MENU,
    ACT_OBJECTIVE_NEXT, ACT_OBJECTIVE_PREV, ACT_REWIND, ACT_STRAFE, ACT_MINIMAP_TOGGLE,
};

struct Bindings {
    int32_t key[INPUT_ACTIONS][INPUT_SLOTS];  // SDL scancodes, 0 = empty
    int32_t pad[INPUT_ACTIONS][INPUT_SLOTS];  // pad codes, -1 = empty
    int32_t stick_deadzone;
};

extern Bindings g_bind;
// Right-stick strafing; the frame loop sets it from the settings.
extern int input_rstick_strafe;

// Pad codes: 0-15 and 20 are SDL gamepad buttons; 1000 + 2 x axis + side
// (side 1 positive) are stick and trigger directions.
enum { PAD_AXIS_BASE = 1000 };

const char* action_name(int action);
const char* action_label(int action);

void input_defaults(Bindings* b);  // classic layout
void input_modern(Bindings* b);    // classic keys, modern pad layout

// 0 when the file could not be opened (the classic layout is then in force).
int input_load(const char* path);
// 0 when the file could not be created.
int input_save(const char* path);

void input_init(void);
void input_shutdown(void);
void input_event(const SDL_Event* e);
void pad_added(uint32_t instance_id);
void pad_removed(uint32_t instance_id);

int input_held(int action);
int input_pressed(int action);
void input_clear_pressed(void);

// Spent presses. A key or pad button press that a screen or a host hot key
// acted on is spent: until that key or button is released it holds no
// action, latches nothing, puts no bit into the pad byte and reaches no
// other screen; only the owner that spent it still sees its key repeats
// (a screen sees the repeats of a key nobody took, and takes them).
// Released means its key-up or button-up came, or it is no longer down at
// all (so a loop that dropped the release cannot spend a key for ever).
// Stick and trigger directions are never spent.
enum InputOwner {
    OWNER_NONE,       // a press nobody took: it drives the actions
    OWNER_PLAY,       // a host hot key in play (Alt+Return)
    OWNER_MENU,       // the pause menu and the launcher's settings
    OWNER_LAUNCHER,
    OWNER_PROMPT,     // the continue prompt
    OWNER_PICKER,     // the difficulty picker
    OWNER_INTRO,      // the Amiga title intro
    OWNER_MOVIES,     // the Amiga movie screen
    OWNER_SOUND_LAB,
    OWNER_JOB,        // the progress panel of a graphics job
};
// Spends the press of e (a key-down or a pad button-down) for owner; other
// events are ignored.
void input_spend(const SDL_Event* e, int owner);
// The event step of a screen that has the input: input_event, then every
// key or button press is spent for owner. 0 when the screen must ignore e:
// a key repeat of a press another owner spent.
int input_take(const SDL_Event* e, int owner);
// The owner a key's press is spent for, OWNER_NONE when it is not spent.
int input_key_owner(int scancode);

// The console pad byte for the given emulated frame number.
int input_pad_state_at(uint64_t frame);
// The pad byte for the current frame.
inline int input_pad_state(void) { return input_pad_state_at(g_frame); }
// Forgets a strafe in progress (a fresh start, and tests).
void input_reset_strafe(void);

void input_test_key(int scancode, int down);
int input_pad_connected(void);
// How many pad slots are open.
int input_pad_count(void);

const char* input_key_name(int scancode);
const char* input_pad_name(int code);
const char* input_pad_confirm_label(void);
const char* input_pad_back_label(void);

void input_capture_start(int pad);
int input_capturing(void);
int input_capture_poll(int* code);
// Ends a running capture without a result (its screen went away).
void input_capture_cancel(void);

// Puts code into slot of the action's keys (pad 0) or gamepad inputs (pad 1)
// after emptying every other slot of that device holding the same code, in
// every action: one input drives one action. Returns the action the code
// was last taken from, or -1.
int bind_set(Bindings* b, int action, int pad, int slot, int32_t code);

// Screen navigation by gamepad: the direction the first connected pad shows
// (d-pad or left stick past 20000), tested in the order up, down, left,
// right; and the hold-to-repeat rule every screen shares: a new direction
// acts at once, a held one again after 350 ms, then once per period.
enum PadDir { PAD_DIR_NONE, PAD_DIR_UP, PAD_DIR_DOWN, PAD_DIR_LEFT, PAD_DIR_RIGHT };
int input_pad_direction(void);
struct PadRepeat {
    int32_t held_dir;
    uint64_t held_since, last_repeat;
};
// The direction to act on at now (or PAD_DIR_NONE) for the direction shown.
int pad_repeat_step(PadRepeat* r, int dir, uint64_t now, uint64_t period_ns);
// Takes dir as already held since now, so it does not act at once.
void pad_repeat_hold(PadRepeat* r, int dir, uint64_t now);

void input_rumble(float low, float high, uint32_t ms);
