// The play watch's event sounds: the Amiga sound of a game event (mission
// start, objective done, low fuel or armour, a life lost, a rescue call),
// each behind its own repeat gate, and the names of events and of the first
// game's console effects. The watch that raises the events per pass is not
// here yet; nothing here reads the game.
#pragma once
#include <cstdint>

enum {
    EV_OBJECTIVE_DONE = 1001,
    EV_MISSION_START = 1002,
    EV_LOW_FUEL = 1003,
    EV_LIFE_LOST = 1004,
    EV_RESCUE_FAR = 1005,
    EV_RESCUE_NEAR = 1006,
    EV_LOW_ARMOUR = 1007,
    EV_ROTOR = 1010,
};

// Frame before which each event 1001-1008 stays quiet.
extern uint64_t next_ok[8];

// Plays event e's Amiga sound unless its gate holds (and the obj jingle for
// an objective done when no module plays).
void amiga_event(int e);
// The name of an event or of a first-game console effect; "" when none.
const char* sfx_name(int number);
