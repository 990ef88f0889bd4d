// The game picker: which games this build holds and whether each one's dump
// was found, with a selection moved by the arrow keys. A step/draw pair over
// its own record; the loop that polls events, opens the add-ROM dialog and
// presents belongs to start-up.
#pragma once

enum { LAUNCHER_NONE = -2, LAUNCHER_QUIT = -1 };

// A fresh picker: the first game selected.
void launcher_open(void);
// One key press (a scancode, repeats already left out): LAUNCHER_QUIT for
// Escape, the selected game's number for Enter or Space, else LAUNCHER_NONE.
int launcher_key(int scancode);
// Selects game n (after it was added).
void launcher_select(int n);
// Draws the picker on the canvas (after ui_begin).
void launcher_draw(void);
