// Where each game keeps the work-RAM words the debug logs show (SA_PC_LOG,
// SA_VEL_LOG). They belong with the game entries because they are facts of
// one game's memory; the logs themselves are the shell's. Only games whose
// words are known have a row.
#pragma once
#include <cstdint>

struct GameDebugAddrs {
    uint16_t pc_longs[4];  // longs shown beside the PC, labelled by address
    uint16_t pc_byte;      // one byte shown last
    uint16_t player;       // long holding the player object's RAM address
    uint16_t pad_byte;     // the game's copy of pad 1
    uint16_t vel_long;     // long shown after the velocities
};

// The row for a game id, or null.
const GameDebugAddrs* game_debug_addrs(const char* id);
