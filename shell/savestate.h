// Save states: the "SAHDST02" file (header, 160 x 112 thumbnail, machine
// snapshot), its thirteen slots per game (quick, 1-8, three rotating
// autosaves, the resume state), saving, loading with every check, the
// per-slot label and thumbnail the menu shows, and autosave. A file is
// always replaced through a temporary file, and a refused load leaves the
// running game exactly as it was.
#pragma once
#include <cstddef>
#include <cstdint>

struct SDL_Texture;

enum {
    STATE_HEADER = 24,
    STATE_THUMB_W = 160,
    STATE_THUMB_H = 112,
    STATE_THUMB_BYTES = STATE_THUMB_W * STATE_THUMB_H * 4,  // 71680
    STATE_SNAP_OFF = STATE_HEADER + STATE_THUMB_BYTES,      // 71704
    STATE_OLD_SNAP_OFF = 16,
    STATE_SLOTS = 13,
    STATE_GRID_SLOTS = 12,
    STATE_RESUME = 12,
};

// The thumbnail of a frame buffer (rows of pitch pixels, visible width w).
void state_thumbnail(const uint32_t* fb, int pitch, int w, uint32_t out[STATE_THUMB_W * STATE_THUMB_H]);

// What a state file holds for the running game.
struct StateCheck {
    size_t snap_off;   // where the snapshot starts
    int difficulty;    // 0-2, or -1 when the file does not say
};
// 1 when data (size bytes) is a state of game id for snapshots of snap
// bytes, in the current or the older layout.
int state_check(const uint8_t* data, size_t size, const char* id, size_t snap, StateCheck* out);

// File name of a slot for the running game; creates the states folder.
// 0 when no game runs or the path does not fit.
int state_path(char* out, size_t size, int slot);
int write_state(int slot);
void save_slot(int slot);
int load_slot(int slot);
int slot_info(int slot, char* label, int size, SDL_Texture** thumb);
// Writes slot 9 and moves the older autosaves along (slot 11 drops out):
// after a kill at any point the three autosaves are those of before or
// those of after, once autosave_recover (or any look at an autosave slot)
// has finished the move.
void autosave(const char* reason);
// Finishes an autosave rotation a kill stopped (each game start).
void autosave_recover(void);
// Test seam: called after each step of a rotation (0 before the new file is
// written, then 1-6), null for none.
void autosave_set_step_hook(void (*hook)(int step));
// All twelve grid entries become unknown (each game start).
void slot_cache_forget_all(void);
