// Where the menu plugs into the host: its set-up at start-up (the MenuHost
// record, filled here because only this layer sees presentation's display
// modes and the screens' jobs), opening it from the frame loop, asking
// whether it is open, and drawing it over the game picture. The menu's own
// decisions live with the screens; this module only connects them.
#pragma once

// Start-up: the menu's host record and its first state.
void menu_setup(void);
// The menu action was tapped during play.
void open_menu(void);
// 1 while the menu is open (the frame loop pauses the game then).
int menu_is_open(void);
// Draws the open menu on the canvas for an output of w x h pixels.
void menu_draw_open(int w, int h);
// The running game's title, shown in the menu's corner (null: none).
void menu_set_title(const char* title);

// The fullscreen modes presentation listed, for the Display tab: their
// count (0..MODES_MAX) and names ("Desktop" for any index outside them).
int mode_count(void);
const char* mode_name(int index);

