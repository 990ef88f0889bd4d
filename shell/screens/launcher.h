// The launcher: one card per game over a live preview in which one of the
// games plays by itself (the attract mode), a Settings and a Quit button,
// and the two small screens the per-game flow shows before play (the
// continue prompt and the difficulty picker). The launcher is one pass
// function that its loop repeats, so tests drive it pass by pass on the
// shell's clock. It knows the menu, the fullscreen toggle and the add-ROM
// dialog only through the host record start-up fills; it never starts a
// game for play nor reads the frame loop's state.
#pragma once
#include <cstdint>

#include "shell/input.h"

union SDL_Event;
struct SDL_Texture;

struct LauncherHost {
    void (*menu_open)(void);  // the menu in its launcher form
    int (*menu_is_open)(void);
    void (*menu_event)(const SDL_Event* e);
    void (*menu_update)(void);
    void (*menu_draw)(int out_w, int out_h);
    void (*toggle_fullscreen)(void);
    int (*add_rom)(void);     // the add-ROM dialog: the game added, or -1
    SDL_Texture* icon;        // the window icon, or null
    // Says what start-up keeps for the screen until the message before it
    // has shown its time (called while no message shows), or null.
    int (*message_after)(void);
};

enum { LAUNCHER_HITS = 16, LAUNCHER_SNAPS = 8 };

struct SelectorHit {
    float x, y, w, h;
    int32_t row, col;
};

// The preview. phase: 0 idle, 1 warm-up, 2 showing, 3 fading out. Times
// are the shell clock's nanoseconds, signed: a fade that starts from the
// present opacity may begin before the clock's zero.
enum { ATT_IDLE, ATT_WARM, ATT_SHOW, ATT_FADE };
struct AttractState {
    int32_t idx, last, phase;
    int64_t phase_start, next_due;
    float fade;
    uint8_t* snap[LAUNCHER_SNAPS];  // one saved machine per game, kept until exit
};

struct LauncherState {
    int32_t sel_row, sel_col, sel_card;  // row 0 cards, 1 Settings, 2 Quit
    SelectorHit hits[LAUNCHER_HITS];     // drawn on the previous pass
    int32_t nhits;
    AttractState att;
    int32_t want;                        // the game the selection asks to preview
    int64_t want_since;
    PadRepeat rep;
    uint8_t focused;                     // the window has input focus
    // Quitting by Esc (or the pad's B) asks first: the dialog is open,
    // its selected button (0 Cancel, 1 Quit), and whether it has been
    // drawn (its buttons answer the mouse only then).
    uint8_t confirm_quit, confirm_sel, confirm_drawn;
    // The on-screen message as the last pass drew it (empty for none) and
    // where: its text after fitting to the line (a whole message may be far
    // longer), its left end and top in canvas units.
    char message[256];
    float message_x, message_y;
};

// The quit dialog's buttons, in canvas units (Cancel, then Quit).
constexpr float LAUNCHER_QUIT_BTN_X[2] = {490, 650};
constexpr float LAUNCHER_QUIT_BTN_Y = 385, LAUNCHER_QUIT_BTN_W = 140, LAUNCHER_QUIT_BTN_H = 48;

// What a pass decided.
enum { LAUNCHER_STAY = -2, LAUNCHER_NO_GAME = -1 };

void launcher_init(const LauncherHost* host);
// Sets up one run of the launcher (window title, focus); the selection and
// the preview snapshots stay from earlier runs.
void launcher_enter(void);
// One pass: events, the pad, the choice, the preview, drawing, presenting.
// Returns LAUNCHER_STAY, a game number, or LAUNCHER_NO_GAME.
int launcher_pass(void);
// Leaving, whatever the reason: the preview stops, music and sound stop.
void launcher_leave(void);
// The whole loop: enter, passes until one leaves, leave. A game number or
// -1 (quit).
int launcher_run(void);
// Row 0, card n, as the highlight and as the preview's choice.
void launcher_select(int n);
// Frees the preview snapshots and starts over: idle, first card (tests).
void launcher_forget(void);
const LauncherState* launcher_state(void);
LauncherState* launcher_state_rw(void);

// The preview's step for this pass (only while launcher_intros is on).
void att_update(void);
// Stops the preview at once: idle, no opacity, the machine no longer a
// preview, the sound cleared.
void att_stop(void);
// The preview's sound gain.
float att_gain(int volume, float fade, int unfocused, int mute_unfocused);
// The warm-up's target frame for a game id.
uint64_t att_target_frame(const char* id);

// The host's fullscreen toggle (Alt+Return), when it gave one.
void launcher_toggle_fullscreen(void);

// The continue prompt for the running game over its newest state: an
// answer of gameflow.h (ANSWER_BACK for Escape, East or quit).
int continue_prompt(int slot, int64_t when);
// The difficulty picker: 1 when play may begin (chosen, or skipped), 0
// when the user backed out or quit.
int pick_difficulty(void);
