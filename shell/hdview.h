// The running game's HD art as the shell holds it: the packs loaded at a
// game start, the HD frame buffer and its texture (made the first time a
// pack loads, kept for the process), the game's dump folder and the flag
// that an extraction runs.
//
// It does not build packs or run extractions (hdjob does) and draws
// nothing itself: the callbacks compose into hdfb and presentation uploads it.
#pragma once
#include <cstdint>

#include "shell/shell.h"

struct SDL_Texture;

enum { HDFB_W = 4096, HDFB_H = 896 };

extern uint32_t* hdfb;               // HD frame buffer, null until a pack loads
extern SDL_Texture* hdtex;           // its streaming texture, null likewise
extern char dump_dir[SHELL_PATH_EXT]; // "<pref>hd_dump/<id>/" of the running game
// `extracting` (a graphics extraction runs) lives with the callbacks.

// Unloads the packs and loads the running game's: packs/<id>/ of the
// settings folder, then of the program's folder. Sets dump_dir. With art
// found, makes hdfb and hdtex (once) and says "HD pack: %d graphics at %dx".
void load_hd_pack(void);
// A game start during an extraction: no art, only the dump folder.
void hd_extract_start(void);
