// The program's side of the menu's callbacks that belong to no other
// module: restart, switch, quit, opening the settings folder, the campaign
// count and restart, and the statistics lines; plus menu_host_fill, which
// puts them and the save-state, settings and controls functions into a
// MenuHost. The display-mode list, the HD pack job and the Amiga movies
// belong to the layer above the screens, which fills those fields itself.
#pragma once
#include <cstddef>

#include "shell/screens/menu.h"

struct CareerStats;

void menu_host_fill(MenuHost* mh);

void restart_game(void);
void switch_game(void);
void quit_game(void);
void open_settings_folder(void);
int menu_campaigns(void);
void restart_campaign(void);
int stats_lines(char (*lines)[MENU_LINE], int max);
int save_controls(void);
// What leaving now keeps (PROGRESS_* of menu.h): the resume state Continue
// will offer when a game has been in play and the continue prompt is on;
// nothing at all without a settings folder.
int progress_kept(void);
// load_slot, and on failure every grid card is read again, so a state that
// vanished shows as empty at once.
int load_slot_fresh(int slot);

// "file:///" and the folder with backslashes turned into slashes and every
// byte a URL would misread percent-encoded. 1 when the whole URL fit in
// size (at most 1200) bytes; 0 leaves out empty.
int settings_folder_url(const char* folder, char* out, size_t size);
// The platform's URL opener, replaceable by tests (null restores it).
void menu_host_set_opener(bool (*open_url)(const char* url));

// The ten career lines ("label\tvalue") of s; 0 when s is null or max < 10.
int stats_format_lines(const CareerStats* s, char (*lines)[MENU_LINE], int max);
