// The frame loop that plays the running game: each pass handles events and
// hotkeys, builds the pad word, decides whether the pass is paused,
// rewinding or running, runs the frames that are due (paced at 16688154 ns,
// catching up at most 4 a pass, resynchronising past 250 ms, fast-forward,
// or one unpaced frame a pass in a scripted run), presents and sleeps.
// The pacing rules are small pure functions so they can be checked against
// a clock that tests move by hand.
#pragma once
#include <cstdint>

constexpr uint64_t FRAME_PERIOD_NS = 16688154;
constexpr uint64_t RESYNC_NS = 250000000;

extern int32_t rewinding;
extern uint8_t unfocused;
extern double fps_game, fps_disp;
extern uint8_t* rw_state;

enum PassMode { PASS_NORMAL, PASS_PAUSED, PASS_REWIND };

struct PassInputs {
    int menu_open, user_paused, unfocused, pause_unfocused;
    int64_t max_ticks;
    int rewind_setting, rewind_held;
    int64_t tick;
    uint64_t rw_test_at, rw_test_n;
};
PassMode pass_mode(const PassInputs& in);

// A normal pass at time now: resynchronises *due past 250 ms, then returns
// how many frames are due (at most 4, or ff_speed while fast-forwarding),
// advancing *due by the period (or period / ff_speed) for each.
int pace_frames(uint64_t now, uint64_t* due, int fast_forward, int ff_speed);
// A rewind pass: 1 when a snapshot is due (always in a scripted run);
// advances *due by one period and resynchronises past 250 ms.
int pace_rewind(uint64_t now, uint64_t* due, int scripted);
// Nanoseconds to sleep after a pass: none in a scripted run, 8 ms paused,
// else until 1 ms before due when more than 2 ms remain.
uint64_t pace_sleep(uint64_t now, uint64_t due, int scripted, int paused);

// The menu action's tap-or-hold rule. Returns 1 to open the menu, 2 to
// toggle the minimap, 0 for nothing.
struct MenuKey {
    int32_t held;
    uint8_t used;
    uint64_t down;
};
int menu_key_step(MenuKey* m, int held, uint64_t now);

// Plays the running game until running or switch_requested is set.
void run_game(void);

// Alt+Return: between windowed and the last fullscreen kind (saved).
void toggle_fullscreen(void);
