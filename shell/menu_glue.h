// Where the pause menu plugs into the host: its set-up at start-up, opening
// it from the frame loop, asking whether it is open, and drawing it over the
// game picture. The menu itself lives with the screens; until it lands these
// hand-offs do nothing and the menu never opens.
#pragma once

// Start-up: the menu's host record and its first state.
void menu_setup(void);
// The menu action was tapped during play.
void open_menu(void);
// 1 while the menu is open (the frame loop pauses the game then).
int menu_is_open(void);
// Draws the open menu on the canvas for an output of w x h pixels.
void menu_draw_open(int w, int h);
