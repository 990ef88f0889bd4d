// The play watch: once per pass in play it compares the game's HUD and
// minimap data with the previous pass and turns the differences into career
// statistics, game events (mission start, objective done, low fuel or
// armour, a life lost, a rescue call) with their Amiga sounds and
// autosaves, and the list of threats near the player. Beside it, the rotor
// loop replaces the first game's FM rotor by a looping Amiga sample whose
// pitch follows the helicopter. Neither runs in previews, minimap captures
// or extractions, and neither changes the game.
#pragma once
#include <cstdint>

#include "games/records.h"

enum {
    EV_OBJECTIVE_DONE = 1001,
    EV_MISSION_START = 1002,
    EV_LOW_FUEL = 1003,
    EV_LIFE_LOST = 1004,
    EV_RESCUE_FAR = 1005,
    EV_RESCUE_NEAR = 1006,
    EV_LOW_ARMOUR = 1007,
    EV_ROTOR = 1010,
    EV_ROTOR_RIGHT = 1011,
};

// What the watch remembers between passes.
struct WatchState {
    int32_t valid;  // a HUD snapshot is held
    int32_t armor, armor_max, fuel, fuel_max, load, load_max, lives, gun, hydra, hellfire;
    uint64_t last_frame;
    uint32_t level;  // level key of the level being played
    int32_t level_frames;
    int32_t mission_pending;  // a counted mission still to be announced
    int32_t armor_armed;      // the low-armour warning may fire
    int32_t group_units[32];  // units of each objective group last seen
    int32_t group_gone[32];   // frames each group has been seen empty
    uint64_t last_save;       // frame of the last periodic statistics save
};
extern WatchState wt;

// Per-level classification of the objectives (-1 unknown, 0 no, 1 yes),
// with a unit buffer for the queries.
struct ObjectiveClasses {
    uint32_t level;
    int8_t is[32];
    MinimapInfo buf;
};
extern ObjectiveClasses watch_rescue, watch_threats;

struct RotorFrame {
    uint64_t last;   // previous reading of the channel-5 FM meter
    int32_t quiet;   // passes since the meter last rose by more than 3000
    int32_t ctx;     // the rotor belongs to play
    int32_t on;      // the loop plays
    float period;    // Amiga period, 487 at rest
};
extern RotorFrame rotor_frame;

// Frame before which each event 1001-1008 stays quiet.
extern uint64_t next_ok[8];

// One pass of the watch (a normal pass of the frame loop, also one that ran
// no frame).
void play_watch_pass(void);
// One pass of the rotor loop (every pass that is not paused).
void rotor_loop_pass(void);
// Leaving the game: the loop's voices stop and FM channel 5 is heard again
// (previews and the next game would otherwise inherit both).
void rotor_loop_end(void);

// Plays event e's Amiga sound unless its gate holds (and the obj jingle for
// an objective done when no module plays).
void amiga_event(int e);
// The name of an event or of a first-game console effect; "" when none.
const char* sfx_name(int number);
