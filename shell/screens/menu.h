// The menu: the one screen for everything outside play (resume, the save
// and load grid, four settings tabs, control rebinding, cheats, career
// statistics, restart, switch and quit), as a pause menu over the game or as
// the launcher's short settings variant. It edits settings and cheats in
// place through its item tables and bindings through the input module;
// everything else goes through the MenuHost callbacks. It never touches
// game or file state itself and knows nothing of the frame loop.
#pragma once
#include <cstdint>

union SDL_Event;
struct SDL_Texture;

enum { MENU_LINE = 96, MENU_HITS = 128, MENU_ENTRIES = 10, MENU_NOTE = 160, MENU_TABS = 4 };

// What the menu asks of the program; any field may be null and is then
// skipped (no modes, one campaign, no statistics, "Desktop").
struct MenuHost {
    const char* title;
    void (*save_slot)(int slot);
    int (*load_slot)(int slot);
    int (*slot_info)(int slot, char* label, int size, SDL_Texture** thumb);
    int (*apply_settings)(void);  // 0: settings.ini could not be written
    int (*save_controls)(void);   // 0: controls.ini could not be written
    void (*restart_game)(void);
    void (*switch_game)(void);
    void (*quit_game)(void);
    int (*mode_count)(void);
    const char* (*mode_name)(int index);
    void (*open_settings_folder)(void);
    void (*make_hd_pack)(void);
    int (*menu_campaigns)(void);
    void (*restart_campaign)(void);
    int (*stats_lines)(char (*lines)[MENU_LINE], int max);
    void (*amiga_movies)(void);
    void (*add_amiga_disks)(void);
    // What leaving now keeps (PROGRESS_*): the resume state that Continue
    // offers, nothing beyond the last save state, or nothing at all (no
    // settings folder), so the dialogs can say which.
    int (*progress_kept)(void);
    // Why nothing new can be put in the settings folder now, else null
    // (asks the folder: once per dialog, never once a frame).
    const char* (*folder_refusal)(void);
    // The game Build HD Pack would build (its title), or null when none can
    // be named; and what can upscale on this machine (MENU_HD_*).
    const char* (*hd_pack_game)(void);
    int (*hd_tools)(void);
};

// What Build HD Pack can use here: only the built-in Scale2x (no builder
// beside the game), the builder's xBRZ, or the builder and an AI upscaler
// that can run.
enum { MENU_HD_SCALE2X = 0, MENU_HD_XBRZ = 1, MENU_HD_AI = 2 };

enum MenuEntry {
    ENTRY_RESUME, ENTRY_SAVE, ENTRY_LOAD, ENTRY_SETTINGS, ENTRY_CONTROLS, ENTRY_CHEATS, ENTRY_STATS,
    ENTRY_RESTART, ENTRY_SWITCH, ENTRY_QUIT,
};

enum MenuItemKind { ITEM_ACTION, ITEM_CHOICE, ITEM_SLIDER, ITEM_DISPLAY_MODE };

struct MenuItem {
    int32_t kind;
    const char* label;
    const char* help;
    int32_t* value;
    const char* const* options;
    int32_t count;
    int32_t min, max, step;
    const char* suffix;
    void (*action)(void);
};

struct MenuTab {
    const char* name;
    MenuItem* items;
    int32_t count;
};

enum HitKind { HIT_ENTRY = 0, HIT_ITEM = 1, HIT_TAB = 2, HIT_DIALOG = 9 };

struct HitRegion {
    float x, y, w, h;
    int32_t kind, index, dir;
};

// The one menu's state; the drawing reads it and records hits, tests read it.
struct MenuState {
    int32_t is_open, launcher_mode;
    int32_t vis[MENU_ENTRIES], nvis;
    int32_t main_focus, pane;
    int32_t sub_focus, slot_focus, ctl_row, ctl_col, ctl_scroll, settings_tab;
    int32_t confirm_kind, confirm_yes;
    char confirm_text[MENU_NOTE];  // the open dialog's line, fixed when it opened
    int32_t capturing;
    int32_t held_dir;
    uint64_t held_since, last_repeat;
    char note[MENU_NOTE];
    uint64_t note_until;
    HitRegion hits[MENU_HITS];
    int32_t nhits;
    const MenuHost* H;
};

void menu_init(const MenuHost* host);
int menu_is_open(void);
// The pause menu: all ten entries, focus on "Resume".
void menu_open(void);
// The launcher variant: "Settings", "Controls", "Back".
void menu_open_launcher(void);
// All ten entries with the load grid focused at its first slot.
void menu_open_load(void);
// Closes, ends a capture and drops presses latched inside the menu.
void menu_close(void);
// Once per loop pass while open: pad navigation and capture completion.
void menu_update(void);
// Every platform event while open (the caller first gives it to input_take,
// which spends its presses for the menu).
void menu_event(const SDL_Event* e);
// Paints the open menu over the output of w x h pixels and records the hit
// regions the mouse is tested against.
void menu_draw(int out_w, int out_h);

// Read access for the drawing and for tests.
const MenuState* menu_state(void);
const MenuTab* menu_tab(int i);  // 0-3 the settings tabs, 4 the cheats page
// The items of the page the right pane shows (settings tab or cheats), or null.
const MenuTab* menu_page_items(void);

// Layout the drawing and the mouse share.
enum { MENU_SLOT_COLS = 3, MENU_SLOT_ROWS = 4, MENU_CTL_ROWS = 20, MENU_CTL_SHOWN = 13 };

// --- between menu.cpp and menu_draw.cpp -------------------------------------
// Everything below is the menu's own; other modules use the functions above.
MenuState* menu_state_rw(void);
void menu_hit_add(float x, float y, float w, float h, int kind, int index, int dir);
void menu_refresh_campaigns(void);
// The footer's key help and the settings tabs' hint, in the connected pad's
// own names when a pad is connected.
void menu_footer_text(char* out, int size);
void menu_tab_hint(char* out, int size);
// The note line's text while it shows, else null.
const char* menu_note_now(void);
// An item's help as it applies now: the HD pack items name the game and
// the upscaler this machine will use; every other item its table text.
const char* menu_item_help(const MenuItem* it);
enum { PROGRESS_LOST = 0, PROGRESS_KEPT = 1, PROGRESS_NOWHERE = 2 };
// The line under a confirmation dialog's title, as it is now (the settings
// folder is asked whether it takes files).
const char* menu_dialog_text(int kind);
