// The Sound Lab: while it is on, a panel shows the latest songs and effects
// heard and a handful of keys map them to Amiga samples (with their pitch)
// and modules, rewriting amiga_sfx.ini or amiga_music.ini at once. It edits
// the hooks' maps and plays through them; it never runs the game or reads
// the frame loop, and it does not decide when the menu hides it.
#pragma once
#include <SDL3/SDL.h>

// A key-down event for the lab (the caller gives only events while the menu
// is closed); 1 when the lab took it, so it must not reach the pad.
int sound_lab_event(const SDL_Event* e);
// The panel, while the Sound Lab is on and a game runs (after the overlays,
// before the menu).
void sound_lab_draw(void);
// The label of a sample as the panel shows it: its description, "fx %d
// <name>" for the game's numbered effects, or "Amiga" without one.
void sound_lab_sample_label(const char* description, char* out, int size);
// The first game's name for a song number as the hooks report it, "" when
// it has none (and for the other games).
const char* sound_lab_song_name(int song);
