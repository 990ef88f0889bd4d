/*
 * Turns keyboard and gamepad input into the game's action set, and keeps the bindings that decide
 * which key or pad code drives which action. Events enter through input_event, which tracks pads
 * coming and going, feeds a running binding capture or latches one-shot host actions; held actions
 * are polled from SDL's current device state instead. One binding table is shared by the polling,
 * the latching and the controls.ini reader and writer. A press can be spent for an owner, and
 * input_held then ignores it until it is released. Once per frame input_pad_state_at folds the
 * held actions into the console pad's bits and plays out the strafe timing, so it depends on state
 * from the previous call.
 */
#include "shell/input.h"
#include "shell/textline.h"

#include <SDL3/SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/files.h"
#include "machine/bus.h"
#include "shell/clock.h"

// An empty key slot holds 0 and an empty pad slot -1, because 0 is a real pad code (south). Loops
// over the slots skip empty ones rather than stopping at them, so gaps are allowed.
Bindings g_bind;
int input_rstick_strafe = 1;

namespace {

// Indexed by the ACT_ values, so the order must follow them. These strings are also the keys in
// controls.ini and are matched with case; a renamed entry no longer matches lines already saved
// under the old name.
const char* const act_names[INPUT_ACTIONS] = {
    "up", "down", "left", "right", "a", "b", "c", "start", "save_state", "load_state",
    "fullscreen", "fast_forward", "pause", "menu", "objective_next", "objective_prev", "rewind",
    "strafe", "minimap_toggle",
};

// Display text only, indexed like act_names; changing it does not affect saved files.
const char* const act_label[INPUT_ACTIONS] = {
    "Up", "Down", "Left", "Right", "A Button", "B Button", "C Button", "Start",
    "Save State (quick)", "Load State (quick)", "Fullscreen", "Fast Forward (hold)", "Pause",
    "Open This Menu", "Next Objective (minimap)", "Previous Objective (minimap)", "Rewind (hold)",
    "Strafe (hold)", "Show/Hide Minimap",
};

// Only the host actions from save_state on are latched.
const int first_latched = ACT_SAVE_STATE;

// Codes below 1000 are SDL gamepad buttons. Axis directions are 1000 + 2 * axis, plus 1 for the
// positive side: "+righty" is axis 3, so 1000 + 6 + 1 = 1007.
struct PadName {
    const char* name;
    int code;
};

// controls.ini's positional pad names, compared without regard to case.
const PadName pad_names[] = {
    {"south", 0}, {"east", 1}, {"west", 2}, {"north", 3}, {"back", 4}, {"guide", 5},
    {"start", 6}, {"leftstick", 7}, {"rightstick", 8}, {"leftshoulder", 9},
    {"rightshoulder", 10}, {"dpup", 11}, {"dpdown", 12}, {"dpleft", 13}, {"dpright", 14},
    {"misc1", 15}, {"touchpad", 20}, {"+leftx", 1001}, {"-leftx", 1000}, {"+lefty", 1003},
    {"-lefty", 1002}, {"+rightx", 1005}, {"-rightx", 1004}, {"+righty", 1007},
    {"-righty", 1006}, {"lefttrigger", 1009}, {"righttrigger", 1011},
};

enum { DPUP = 11, DPDOWN, DPLEFT, DPRIGHT };
enum { LEFTX_NEG = 1000, LEFTX_POS, LEFTY_NEG, LEFTY_POS, RIGHTX_NEG, RIGHTX_POS };
// Triggers only travel in the positive direction, so just the odd code of each pair is used: axis
// 4 gives 1009 and axis 5 gives 1011.
enum { LEFTTRIGGER = 1009, RIGHTTRIGGER = 1011 };

// One row of a built-in layout. Slots left out of the initialiser become 0, which ends a key row
// by itself; a pad row needs its explicit -1, or the zeros after it would bind the south button.
struct Layout {
    int action;
    int32_t codes[INPUT_SLOTS];  // 0 (keys) or -1 (pad) ends the list
};

const Layout classic_keys[] = {
    {ACT_UP, {SDL_SCANCODE_UP, SDL_SCANCODE_W}},
    {ACT_DOWN, {SDL_SCANCODE_DOWN, SDL_SCANCODE_S}},
    {ACT_LEFT, {SDL_SCANCODE_LEFT, SDL_SCANCODE_A}},
    {ACT_RIGHT, {SDL_SCANCODE_RIGHT, SDL_SCANCODE_D}},
    {ACT_A, {SDL_SCANCODE_J, SDL_SCANCODE_Z}},
    {ACT_B, {SDL_SCANCODE_K, SDL_SCANCODE_X}},
    {ACT_C, {SDL_SCANCODE_L, SDL_SCANCODE_C}},
    {ACT_START, {SDL_SCANCODE_RETURN}},
    {ACT_SAVE_STATE, {SDL_SCANCODE_F5}},
    {ACT_LOAD_STATE, {SDL_SCANCODE_F7}},
    {ACT_FULLSCREEN, {SDL_SCANCODE_F11}},
    {ACT_FAST_FORWARD, {SDL_SCANCODE_TAB}},
    {ACT_PAUSE, {SDL_SCANCODE_P, SDL_SCANCODE_PAUSE}},
    {ACT_MENU, {SDL_SCANCODE_ESCAPE}},
    {ACT_OBJECTIVE_NEXT, {SDL_SCANCODE_E}},
    {ACT_OBJECTIVE_PREV, {SDL_SCANCODE_Q}},
    {ACT_REWIND, {SDL_SCANCODE_BACKSPACE}},
    {ACT_STRAFE, {SDL_SCANCODE_LSHIFT}},
    {ACT_MINIMAP_TOGGLE, {SDL_SCANCODE_M}},
};

// Save state, load state, fullscreen, pause and the minimap toggle have no row here, so they start
// unbound on the pad.
const Layout classic_pad[] = {
    {ACT_UP, {DPUP, LEFTY_NEG, -1}},
    {ACT_DOWN, {DPDOWN, LEFTY_POS, -1}},
    {ACT_LEFT, {DPLEFT, LEFTX_NEG, -1}},
    {ACT_RIGHT, {DPRIGHT, LEFTX_POS, -1}},
    {ACT_A, {2, -1}},
    {ACT_B, {0, -1}},
    {ACT_C, {1, -1}},
    {ACT_START, {6, -1}},
    {ACT_FAST_FORWARD, {RIGHTTRIGGER, -1}},
    {ACT_MENU, {4, -1}},
    {ACT_OBJECTIVE_NEXT, {10, -1}},
    {ACT_OBJECTIVE_PREV, {9, -1}},
    {ACT_REWIND, {LEFTTRIGGER, -1}},
    {ACT_STRAFE, {3, -1}},
};

// Movement is on the left stick alone, which frees the d-pad for fast forward, the objective steps
// and the minimap toggle.
const Layout modern_pad[] = {
    {ACT_UP, {LEFTY_NEG, -1}},
    {ACT_DOWN, {LEFTY_POS, -1}},
    {ACT_LEFT, {LEFTX_NEG, -1}},
    {ACT_RIGHT, {LEFTX_POS, -1}},
    {ACT_A, {LEFTTRIGGER, 2, -1}},
    {ACT_B, {10, 0, -1}},
    {ACT_C, {RIGHTTRIGGER, 1, -1}},
    {ACT_START, {6, -1}},
    {ACT_FAST_FORWARD, {DPUP, -1}},
    {ACT_MENU, {4, -1}},
    {ACT_OBJECTIVE_NEXT, {DPRIGHT, -1}},
    {ACT_OBJECTIVE_PREV, {DPLEFT, -1}},
    {ACT_REWIND, {9, -1}},
    {ACT_STRAFE, {3, -1}},
    {ACT_MINIMAP_TOGGLE, {DPDOWN, -1}},
};

const int32_t default_deadzone = 12000;
// Triggers use this fixed threshold, so the user's stick_deadzone setting does not change them.
const int32_t trigger_threshold = 8000;
// Added to the dead zone for the right-stick strafe: with the default 12000 the stick must pass
// 16000.
const int32_t rstick_margin = 4000;
const int32_t capture_axis_threshold = 24000;
const uint64_t capture_guard_ns = 150000000ull;
const uint64_t capture_timeout_ns = 6000000000ull;
const int32_t nav_axis_threshold = 20000;
const uint64_t nav_repeat_delay_ns = 350000000ull;
// Counted in frames of the number given to input_pad_state_at, not in time.
const uint64_t strafe_min_frames = 15;

const char header[] =
    "# Sarnel Vantor HD controls. Several bindings per action, comma separated.\n"
    "# Key names are SDL key names (Up, Return, Left Shift, F5, ...).\n"
    "# Gamepad names are positional: south/east/west/north face buttons,\n"
    "# dpup..dpright, leftshoulder, lefttrigger, +leftx/-leftx, +lefty/-lefty, start, back.\n"
    "\n";

SDL_Gamepad* pads[INPUT_PADS];
// Injected keys, combined with the real keyboard in key_pressed_now; an entry stays down until
// input_test_key lifts it.
bool test_keys[512];
// One-shot latches, set by fresh key and button presses and cleared when input_pressed reads them.
// Only entries from ACT_SAVE_STATE on are ever set.
bool pressed[INPUT_ACTIONS];

// The owner each key's and pad button's current press is spent for
// (OWNER_NONE: not spent); pad buttons by code, whichever pad pressed them.
enum { BUTTON_CODES = 32 };
// One byte per key, which is why input_spend refuses owners above 255.
uint8_t key_owner[512];
uint8_t button_owner[BUTTON_CODES];

// State of the binding capture. cap_result stays 0 until capture_end sets it, and
// input_capture_poll hands it out once.
bool cap_active;
int cap_pad;
int cap_result;
int cap_code;
uint64_t cap_start;

// Memory of the strafe logic between frames: strafe_from is the frame the current hold began,
// tap_at the frame a simulated tap of A began, and a_was the player's real A state on the last
// call.
bool strafing;
uint64_t strafe_from;
bool tapping;
uint64_t tap_at;
bool a_was;

enum Family { FAMILY_XBOX, FAMILY_PLAYSTATION, FAMILY_NINTENDO };

struct PadLabel {
    int code;
    const char* name[3];  // Xbox style, PlayStation, Nintendo
};

const PadLabel pad_labels[] = {
    {0, {"A", "Cross", "B"}},
    {1, {"B", "Circle", "A"}},
    {2, {"X", "Square", "Y"}},
    {3, {"Y", "Triangle", "X"}},
    {4, {"View", "Share", "Minus"}},
    {5, {"Guide", "Guide", "Guide"}},
    {6, {"Menu", "Options", "Plus"}},
    {7, {"LS click", "L3", "LS click"}},
    {8, {"RS click", "R3", "RS click"}},
    {9, {"LB", "L1", "L"}},
    {10, {"RB", "R1", "R"}},
    {11, {"D-pad Up", "D-pad Up", "D-pad Up"}},
    {12, {"D-pad Down", "D-pad Down", "D-pad Down"}},
    {13, {"D-pad Left", "D-pad Left", "D-pad Left"}},
    {14, {"D-pad Right", "D-pad Right", "D-pad Right"}},
    {15, {"Capture", "Capture", "Capture"}},
    {20, {"Touchpad", "Touchpad", "Touchpad"}},
    {1000, {"L-stick Left", "L-stick Left", "L-stick Left"}},
    {1001, {"L-stick Right", "L-stick Right", "L-stick Right"}},
    {1002, {"L-stick Up", "L-stick Up", "L-stick Up"}},
    {1003, {"L-stick Down", "L-stick Down", "L-stick Down"}},
    {1004, {"R-stick Left", "R-stick Left", "R-stick Left"}},
    {1005, {"R-stick Right", "R-stick Right", "R-stick Right"}},
    {1006, {"R-stick Up", "R-stick Up", "R-stick Up"}},
    {1007, {"R-stick Down", "R-stick Down", "R-stick Down"}},
    {1009, {"LT", "L2", "ZL"}},
    {1011, {"RT", "R2", "ZR"}},
};

// Writes only the slots a row lists, up to its end mark; callers empty the table first, or older
// bindings would survive behind the new ones.
void fill_layout(int32_t (*slots)[INPUT_SLOTS], const Layout* rows, size_t n, int32_t end) {
    for (size_t i = 0; i < n; i++)
        for (int s = 0; s < INPUT_SLOTS && rows[i].codes[s] != end; s++) slots[rows[i].action][s] = rows[i].codes[s];
}

// The first open pad decides the label style for all of them; with no pad, or a type not listed,
// the Xbox names are used.
Family family(void) {
    for (SDL_Gamepad* p : pads) {
        if (!p) continue;
        switch (SDL_GetGamepadType(p)) {
        case SDL_GAMEPAD_TYPE_PS3:
        case SDL_GAMEPAD_TYPE_PS4:
        case SDL_GAMEPAD_TYPE_PS5: return FAMILY_PLAYSTATION;
        case SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_PRO:
        case SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_JOYCON_LEFT:
        case SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_JOYCON_RIGHT:
        case SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_JOYCON_PAIR: return FAMILY_NINTENDO;
        default: return FAMILY_XBOX;
        }
    }
    return FAMILY_XBOX;
}

// Down on the keyboard or injected, spent or not.
bool key_pressed_now(int32_t sc) {
    // sc is used as an index unchecked here, so callers must have limited it to 1..511.
    if (test_keys[sc]) return true;
    int n = 0;
    const bool* state = SDL_GetKeyboardState(&n);
    return state && sc < n && state[sc];
}

// Looks at every pad, because a spent button is recorded by code only: it counts as released once
// no pad holds it.
bool button_pressed_now(int32_t code) {
    for (SDL_Gamepad* p : pads)
        if (p && SDL_GetGamepadButton(p, (SDL_GamepadButton)code)) return true;
    return false;
}

// The owner of a key's spent press; a key that is up again is forgotten.
int key_spent(int32_t sc) {
    // Releases are also noticed on query, so a spend ends even if its key-up event never arrived.
    if (key_owner[sc] != OWNER_NONE && !key_pressed_now(sc)) key_owner[sc] = OWNER_NONE;
    return key_owner[sc];
}

int button_spent(int32_t code) {
    // Axis codes (1000 and up) fall outside the table and can't be spent.
    if (code < 0 || code >= BUTTON_CODES) return OWNER_NONE;
    if (button_owner[code] != OWNER_NONE && !button_pressed_now(code)) button_owner[code] = OWNER_NONE;
    return button_owner[code];
}

bool pad_code_active(SDL_Gamepad* p, int32_t code) {
    // The spend is asked first: a release is noticed whenever the action is.
    if (code >= 0 && code < PAD_AXIS_BASE)
        return button_spent(code) == OWNER_NONE && SDL_GetGamepadButton(p, (SDL_GamepadButton)code);
    if (code < PAD_AXIS_BASE || code > 1011) return false;
    // Undoes the code formula: 1003 gives (1003 - 1000) / 2 = 1, the left stick's Y axis, and
    // being odd it is active when the value is above the dead zone. 1009 gives axis 4, tested
    // against trigger_threshold.
    int axis = (code - PAD_AXIS_BASE) / 2;
    int32_t v = SDL_GetGamepadAxis(p, (SDL_GamepadAxis)axis);
    int32_t thr = code >= 1008 ? trigger_threshold : g_bind.stick_deadzone;
    return (code & 1) ? v > thr : v < -thr;
}

// Checks the range for the table lookups below it; 0 is the empty slot and never counts as down.
bool key_down(int32_t sc) {
    if (sc <= 0 || sc >= 512) return false;
    return key_spent(sc) == OWNER_NONE && key_pressed_now(sc);
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

char* trim(char* s) {
    while (*s == ' ' || *s == '\t') s++;
    // Only blanks and tabs are skipped at the front, while line ends go from the back too. The
    // text is cut in place and the returned pointer lies inside the caller's buffer.
    size_t n = std::strlen(s);
    while (n > 0 && is_space(s[n - 1])) s[--n] = 0;
    return s;
}

// Decimal integer with optional sign, saturating; anything else reads 0.
int32_t parse_int(const char* s, int32_t lo, int32_t hi) {
    bool neg = false;
    if (*s == '+' || *s == '-') neg = *s++ == '-';
    int64_t v = 0;
    // Accumulating stops once v reaches 2^40, so a very long digit string can't overflow the
    // 64-bit value; it is already far past any 32-bit limit and is clamped below. Reading ends at
    // the first non-digit, so "120x" gives 120.
    for (; *s >= '0' && *s <= '9'; s++)
        if (v < (int64_t)1 << 40) v = v * 10 + (*s - '0');
    if (neg) v = -v;
    return v < lo ? lo : v > hi ? hi : (int32_t)v;
}

// Keys that SDL names with a comma, with blanks at an end, not at all, or
// with a name that leads back to another key are written as "#<scancode>".
bool name_reads_back(int32_t sc, const char* name) {
    // A leading '#' is refused because read_key would take such a name for a scancode number. The
    // last test sends the name back through SDL, which catches two keys sharing one name.
    if (!name || !*name || name[0] == '#') return false;
    if (std::strchr(name, ',') || is_space(name[0]) || is_space(name[std::strlen(name) - 1])) return false;
    return (int32_t)SDL_GetScancodeFromName(name) == sc;
}

void write_key(FILE* f, int32_t sc) {
    const char* name = SDL_GetScancodeName((SDL_Scancode)sc);
    if (name_reads_back(sc, name))
        std::fputs(name, f);
    else
        std::fprintf(f, "#%d", (int)sc);
}

// Returns 0 for anything unusable, which the loader drops. After '#' every character must be a
// digit, and the number saturates at 512, so "#99999" becomes 512 and is rejected rather than
// wrapping to some other key.
int32_t read_key(const char* part) {
    if (part[0] == '#') {
        const char* d = part + 1;
        if (*d < '0' || *d > '9') return 0;
        for (const char* q = d; *q; q++)
            if (*q < '0' || *q > '9') return 0;
        int32_t sc = parse_int(d, 0, 512);
        return sc > 0 && sc < 512 ? sc : 0;
    }
    return (int32_t)SDL_GetScancodeFromName(part);
}

int32_t read_pad(const char* part) {
    for (const PadName& p : pad_names)
        if (SDL_strcasecmp(p.name, part) == 0) return p.code;
    return -1;
}

const char* pad_code_name(int32_t code) {
    for (const PadName& p : pad_names)
        if (p.code == code) return p.name;
    return nullptr;
}

// Sets or clears the latch of each host action bound to this code. Several actions may share a
// code, so the search does not stop at the first match.
void latch(bool pad, int32_t code, bool on) {
    for (int a = first_latched; a < INPUT_ACTIONS; a++)
        for (int s = 0; s < INPUT_SLOTS; s++)
            if ((pad ? g_bind.pad[a][s] : g_bind.key[a][s]) == code) pressed[a] = on;
}

// A release ends a spend; a fresh press was released before, so a spend
// whose release went unseen ends with it too.
void forget_spent(const SDL_Event* e) {
    // Auto-repeats are left out: they belong to the same press, so the spend must outlast them.
    const bool key = e->type == SDL_EVENT_KEY_UP || (e->type == SDL_EVENT_KEY_DOWN && !e->key.repeat);
    if (key && e->key.scancode > 0 && e->key.scancode < 512) key_owner[e->key.scancode] = OWNER_NONE;
    const bool button = e->type == SDL_EVENT_GAMEPAD_BUTTON_UP || e->type == SDL_EVENT_GAMEPAD_BUTTON_DOWN;
    if (button && e->gbutton.button < BUTTON_CODES) button_owner[e->gbutton.button] = OWNER_NONE;
}

// Results are 1 for a captured code, 2 for a request to clear the binding and -1 for a cancel or
// timeout.
void capture_end(int result, int code) {
    cap_active = false;
    cap_result = result;
    cap_code = code;
}

void capture_event(const SDL_Event* e) {
    // For the first 150 ms all input is ignored, so the press that opened the capture is not taken
    // as the new binding.
    if (clock_now_ns() - cap_start < capture_guard_ns) return;
    if (e->type == SDL_EVENT_KEY_DOWN && !e->key.repeat) {
        SDL_Scancode sc = e->key.scancode;
        // Escape, Backspace and Delete keep their meaning in both kinds of capture, so a key
        // capture can't bind them. Other keys are ignored while a pad input is awaited.
        if (sc == SDL_SCANCODE_ESCAPE)
            capture_end(-1, 0);
        else if (sc == SDL_SCANCODE_BACKSPACE || sc == SDL_SCANCODE_DELETE)
            capture_end(2, 0);
        else if (!cap_pad)
            capture_end(1, sc);
        return;
    }
    if (!cap_pad) return;
    if (e->type == SDL_EVENT_GAMEPAD_BUTTON_DOWN) {
        capture_end(1, e->gbutton.button);
    } else if (e->type == SDL_EVENT_GAMEPAD_AXIS_MOTION) {
        int v = e->gaxis.value;
        // The threshold is twice the default dead zone, so a drifting or lightly touched stick
        // does not become a binding.
        if (v > capture_axis_threshold || v < -capture_axis_threshold) {
            int axis = e->gaxis.axis;
            // Sticks choose their code by sign: left stick up is axis 1 with a negative value, so
            // 1000 + 2 + 0 = 1002. Triggers are forced to the positive code, as no negative one is
            // defined for them.
            int d = (v > 0 || axis == SDL_GAMEPAD_AXIS_LEFT_TRIGGER || axis == SDL_GAMEPAD_AXIS_RIGHT_TRIGGER) ? 1 : 0;
            capture_end(1, PAD_AXIS_BASE + 2 * axis + d);
        }
    }
}

}  // namespace

const char* action_name(int action) { return action >= 0 && action < INPUT_ACTIONS ? act_names[action] : ""; }
const char* action_label(int action) { return action >= 0 && action < INPUT_ACTIONS ? act_label[action] : ""; }

// Replaces the whole table, dead zone included. Pad slots can't be zeroed with memset, since 0
// would bind the south button everywhere.
void input_defaults(Bindings* b) {
    std::memset(b->key, 0, sizeof b->key);
    for (auto& row : b->pad)
        for (int32_t& c : row) c = -1;
    fill_layout(b->key, classic_keys, sizeof classic_keys / sizeof *classic_keys, 0);
    fill_layout(b->pad, classic_pad, sizeof classic_pad / sizeof *classic_pad, -1);
    b->stick_deadzone = default_deadzone;
}

// Changes only the pad bindings; the keys and the dead zone stay as they are.
void input_modern(Bindings* b) {
    for (auto& row : b->pad)
        for (int32_t& c : row) c = -1;
    fill_layout(b->pad, modern_pad, sizeof modern_pad / sizeof *modern_pad, -1);
}

// Returns 0 when the file can't be opened, with the defaults in force, and 1 once it has been
// read. Because the defaults go in first, an action the file does not mention keeps its default
// binding.
int input_load(const char* path) {
    input_defaults(&g_bind);
    FILE* f = file_open_read(path, INI_FILE_MAX, nullptr);
    if (!f) return 0;
    char line[512];
    char section[32] = "";
    bool current = false;
    while (read_text_line(f, line, sizeof line)) {
        char* s = trim(line);
        if (!*s || *s == '#' || *s == ';') continue;
        if (*s == '[') {
            char* close = std::strchr(s, ']');
            if (!close) continue;
            *close = 0;
            std::snprintf(section, sizeof section, "%s", s + 1);
            continue;
        }
        char* eq = std::strchr(s, '=');
        if (!eq) continue;
        *eq = 0;
        char* key = trim(s);
        char* value = trim(eq + 1);
        if (std::strcmp(section, "options") == 0) {
            if (std::strcmp(key, "stick_deadzone") == 0) g_bind.stick_deadzone = parse_int(value, 0, 32767);
            continue;
        }
        int a = 0;
        while (a < INPUT_ACTIONS && std::strcmp(key, act_names[a]) != 0) a++;
        if (a == INPUT_ACTIONS) continue;
        // Noted before the section is checked, so an objective line in either section, even one
        // with no value, marks the file as current.
        if (a == ACT_OBJECTIVE_NEXT || a == ACT_OBJECTIVE_PREV) current = true;
        bool keyboard = std::strcmp(section, "keyboard") == 0;
        bool gamepad = std::strcmp(section, "gamepad") == 0;
        if (!keyboard && !gamepad) continue;
        int32_t* slots = keyboard ? g_bind.key[a] : g_bind.pad[a];
        // A line for an action replaces its defaults completely, so "start =" leaves it unbound,
        // and a repeated line overrides the earlier one.
        for (int i = 0; i < INPUT_SLOTS; i++) slots[i] = keyboard ? 0 : -1;
        int n = 0;
        char* save = nullptr;
        for (char* part = strtok_r(value, ",", &save); part && n < INPUT_SLOTS; part = strtok_r(nullptr, ",", &save)) {
            part = trim(part);
            if (!*part) continue;
            int32_t code = keyboard ? read_key(part) : read_pad(part);
            // Unknown names are dropped and n does not advance, so the accepted codes fill the
            // slots from the front without gaps.
            if (keyboard ? code > 0 : code >= 0) slots[n++] = code;
        }
    }
    std::fclose(f);
    // Files from before the objective actions existed bound the shoulders to
    // a, b and c; the shoulders now step through objectives.
    if (!current)
        for (int a = ACT_A; a <= ACT_C; a++)
            for (int s = 0; s < INPUT_SLOTS; s++)
                if (g_bind.pad[a][s] == 9 || g_bind.pad[a][s] == 10) g_bind.pad[a][s] = -1;
    return 1;
}

namespace {

// Writer callback for file_replace; a nonzero result means the stream had no error. Every action
// gets a line even when it has no bindings, because a missing line would bring its default back on
// the next load.
int write_controls(FILE* f, void*) {
    std::fputs(header, f);
    std::fputs("[keyboard]\n", f);
    for (int a = 0; a < INPUT_ACTIONS; a++) {
        std::fprintf(f, "%s = ", act_names[a]);
        bool first = true;
        for (int32_t sc : g_bind.key[a]) {
            if (sc <= 0) continue;
            if (!first) std::fputs(", ", f);
            write_key(f, sc);
            first = false;
        }
        std::fputs("\n", f);
    }
    std::fputs("\n[gamepad]\n", f);
    for (int a = 0; a < INPUT_ACTIONS; a++) {
        std::fprintf(f, "%s = ", act_names[a]);
        bool first = true;
        for (int32_t code : g_bind.pad[a]) {
            // Codes without an entry in pad_names have no text form and are left out of the line.
            const char* name = code >= 0 ? pad_code_name(code) : nullptr;
            if (!name) continue;
            if (!first) std::fputs(", ", f);
            std::fputs(name, f);
            first = false;
        }
        std::fputs("\n", f);
    }
    std::fprintf(f, "\n[options]\nstick_deadzone = %d\n", (int)g_bind.stick_deadzone);
    return !std::ferror(f);
}

}  // namespace

int input_save(const char* path) { return file_replace(path, write_controls, nullptr); }

void input_init(void) {
    int n = 0;
    SDL_JoystickID* ids = SDL_GetGamepads(&n);
    for (int i = 0; ids && i < n; i++) pad_added(ids[i]);
    // SDL hands the id array to the caller, who must free it; a null array is fine here.
    SDL_free(ids);
}

void input_shutdown(void) {
    for (SDL_Gamepad*& p : pads) {
        if (p) SDL_CloseGamepad(p);
        p = nullptr;
    }
}

// The same pad may be reported twice, once by the listing at start-up and once by an added event,
// so ids already open are ignored. With all slots taken the pad is not opened, and if SDL fails to
// open it the slot stays null and free.
void pad_added(uint32_t id) {
    for (SDL_Gamepad* p : pads)
        if (p && SDL_GetGamepadID(p) == id) return;
    for (SDL_Gamepad*& p : pads)
        if (!p) {
            p = SDL_OpenGamepad(id);
            return;
        }
}

// The handle is closed and its slot emptied, so polling skips it and a later pad can take the
// place.
void pad_removed(uint32_t id) {
    for (SDL_Gamepad*& p : pads)
        if (p && SDL_GetGamepadID(p) == id) {
            SDL_CloseGamepad(p);
            p = nullptr;
        }
}

// The order matters. Device changes are handled even during a capture, spends are forgotten before
// anything else looks at the press, and a running capture swallows the event so that the key being
// bound does not also trigger its action.
void input_event(const SDL_Event* e) {
    if (e->type == SDL_EVENT_GAMEPAD_ADDED) {
        pad_added(e->gdevice.which);
        return;
    }
    if (e->type == SDL_EVENT_GAMEPAD_REMOVED) {
        pad_removed(e->gdevice.which);
        return;
    }
    forget_spent(e);
    if (cap_active) {
        capture_event(e);
        return;
    }
    if (e->type == SDL_EVENT_KEY_DOWN && !e->key.repeat)
        latch(false, e->key.scancode, true);
    else if (e->type == SDL_EVENT_GAMEPAD_BUTTON_DOWN)
        latch(true, e->gbutton.button, true);
}

// Marks a press as used: polling ignores it until release, and the latch that input_event has just
// set is taken back. It must therefore run after input_event, which would otherwise erase the
// spend. Events other than key and button presses change nothing.
void input_spend(const SDL_Event* e, int owner) {
    if (!e || owner <= OWNER_NONE || owner > 255) return;
    if (e->type == SDL_EVENT_KEY_DOWN && e->key.scancode > 0 && e->key.scancode < 512) {
        key_owner[e->key.scancode] = (uint8_t)owner;
        latch(false, e->key.scancode, false);
    } else if (e->type == SDL_EVENT_GAMEPAD_BUTTON_DOWN && e->gbutton.button < BUTTON_CODES) {
        button_owner[e->gbutton.button] = (uint8_t)owner;
        latch(true, e->gbutton.button, false);
    }
}

int input_take(const SDL_Event* e, int owner) {
    if (!e) return 0;
    // Judged before input_event, which forgets spends on fresh presses.
    bool live = true;
    // Only auto-repeats can be refused. If one owner spent the press of a key and another now asks
    // for its repeats, the answer is 0; the first owner, or anyone when the press is unspent, gets
    // 1.
    if (e->type == SDL_EVENT_KEY_DOWN && e->key.repeat && e->key.scancode > 0 && e->key.scancode < 512) {
        const int by = key_spent(e->key.scancode);
        live = by == OWNER_NONE || by == owner;
    }
    input_event(e);
    if (live) input_spend(e, owner);
    return live ? 1 : 0;
}

int input_key_owner(int scancode) { return scancode > 0 && scancode < 512 ? key_spent(scancode) : OWNER_NONE; }

int input_held(int action) {
    if (action < 0 || action >= INPUT_ACTIONS) return 0;
    for (int32_t sc : g_bind.key[action])
        if (sc > 0 && key_down(sc)) return 1;
    for (SDL_Gamepad* p : pads) {
        if (!p) continue;
        for (int32_t code : g_bind.pad[action])
            if (code >= 0 && pad_code_active(p, code)) return 1;
    }
    return 0;
}

// Reading consumes the latch, so one press is reported once however long it is held. Game actions
// such as ACT_UP are not latched and give 0; use input_held for those.
int input_pressed(int action) {
    if (action < 0 || action >= INPUT_ACTIONS) return 0;
    int r = pressed[action];
    pressed[action] = false;
    return r;
}

void input_clear_pressed(void) { std::memset(pressed, 0, sizeof pressed); }

// Drops a strafe or tap in progress. The stored values are frame numbers, compared by unsigned
// subtraction, so they only make sense while the frame count runs forward.
void input_reset_strafe(void) {
    strafing = tapping = a_was = false;
    strafe_from = tap_at = 0;
}

// Builds one frame's pad bits and advances the strafe state, so call it with a rising frame
// number. While strafing it holds A down for the player; a real press of A during that time is
// turned into a short release and press, since the game could not see a new press on a button
// already held.
int input_pad_state_at(uint64_t frame) {
    static const struct {
        int action;
        int bit;
    } buttons[8] = {
        {ACT_UP, PAD_UP}, {ACT_DOWN, PAD_DOWN}, {ACT_LEFT, PAD_LEFT}, {ACT_RIGHT, PAD_RIGHT},
        {ACT_B, PAD_B},   {ACT_C, PAD_C},       {ACT_A, PAD_A},       {ACT_START, PAD_START},
    };
    int b = 0;
    for (const auto& bt : buttons)
        if (input_held(bt.action)) b |= bt.bit;
    bool a_now = (b & PAD_A) != 0;

    bool forced = false;
    if (input_rstick_strafe) {
        // The right stick strafes only while no action in the table is bound to its horizontal
        // axis; an explicit binding takes precedence on every pad.
        bool axis_free = true;
        for (const auto& row : g_bind.pad)
            for (int32_t code : row)
                if (code == RIGHTX_NEG || code == RIGHTX_POS) axis_free = false;
        int32_t band = g_bind.stick_deadzone + rstick_margin;
        for (SDL_Gamepad* p : pads) {
            if (!axis_free || !p) continue;
            int32_t v = SDL_GetGamepadAxis(p, SDL_GAMEPAD_AXIS_RIGHTX);
            if (v > band || v < -band) {
                // The stick replaces any left or right from other inputs, so the two can't cancel
                // out at the end. The first pad past the band wins.
                b = (b & ~(PAD_LEFT | PAD_RIGHT)) | (v > band ? PAD_RIGHT : PAD_LEFT);
                forced = true;
                break;
            }
        }
    }

    // Compared with the player's own A from the last call, not with the A sent to the game, which
    // strafing may have held down.
    bool fresh_a = a_now && !a_was;
    bool press_a = a_now;
    if (input_held(ACT_STRAFE) || forced) {
        if (!strafing) {
            strafing = true;
            strafe_from = frame;
            tapping = fresh_a;
            tap_at = frame;
            // If A was pressed on this same frame, the strafe opens with the tap's released frame;
            // otherwise A goes down at once.
            press_a = !fresh_a;
        } else if (fresh_a && !tapping) {
            tapping = true;
            tap_at = frame;
            press_a = false;
        } else if (tapping) {
            // The tap counted from tap_at: A is up on frame 0, down on 1 to 3, up on 4, and held
            // again from 5. If it began at frame 200, A is up at 200 and 204 and steady from 205,
            // where the hold is counted afresh.
            uint64_t d = frame - tap_at;
            if (d >= 5) {
                tapping = false;
                strafe_from = frame;
                press_a = true;
            } else {
                press_a = d != 0 && d != 4;
            }
        } else {
            press_a = true;
        }
    } else if (strafing) {
        // After the strafe input is let go, A stays down until more than 15 frames have passed
        // since strafe_from. A strafe begun at frame 100 and released at 105 keeps A held through
        // 115; at 116 the player's own A applies again. A longer strafe ends at once.
        if (frame - strafe_from > strafe_min_frames) {
            strafing = false;
        } else {
            press_a = true;
        }
        tapping = false;
    }
    b = press_a ? (b | PAD_A) : (b & ~PAD_A);
    // Must store the real A and come after the logic above, or every strafe frame would look like
    // a continued press and fresh presses would be missed.
    a_was = a_now;

    // Opposite directions cancel to neither, so the game does not receive a combination a real
    // d-pad would not give.
    if ((b & (PAD_UP | PAD_DOWN)) == (PAD_UP | PAD_DOWN)) b &= ~(PAD_UP | PAD_DOWN);
    if ((b & (PAD_LEFT | PAD_RIGHT)) == (PAD_LEFT | PAD_RIGHT)) b &= ~(PAD_LEFT | PAD_RIGHT);
    return b;
}

void input_test_key(int scancode, int down) {
    if (scancode >= 1 && scancode < 512) test_keys[scancode] = down != 0;
}

int input_pad_count(void) {
    int n = 0;
    for (SDL_Gamepad* p : pads) n += p != nullptr;
    return n;
}

int input_pad_connected(void) { return input_pad_count() > 0; }

const char* input_key_name(int scancode) {
    if (scancode < 0 || scancode >= SDL_SCANCODE_COUNT) return "?";
    const char* n = SDL_GetScancodeName((SDL_Scancode)scancode);
    return n && *n ? n : "?";
}

// Takes binding codes, axis directions included, and names them for the connected pad's family:
// code 0 is "A", "Cross" or "B".
const char* input_pad_name(int code) {
    Family fam = family();
    for (const PadLabel& l : pad_labels)
        if (l.code == code) return l.name[fam];
    return "?";
}

const char* input_pad_confirm_label(void) { return input_pad_name(0); }
const char* input_pad_back_label(void) { return input_pad_name(1); }

// Clears any unread result, so an old capture can't be reported as the new one, and starts the
// clock for both the guard time and the timeout.
void input_capture_start(int pad) {
    cap_active = true;
    cap_pad = pad ? 1 : 0;
    cap_result = 0;
    cap_code = 0;
    cap_start = clock_now_ns();
}

int input_capturing(void) { return cap_active; }

// Leaves no result behind: polling afterwards gives 0, unlike a cancel with Escape, which reports
// -1.
void input_capture_cancel(void) {
    cap_active = false;
    cap_result = 0;
}

// Puts a code in one slot and removes it from every other slot of the same device, so it drives
// one action only. Returns the action that lost it, which may be the same action when the code
// moves between its slots, or -1 if none did or the arguments are out of range.
int bind_set(Bindings* b, int action, int pad, int slot, int32_t code) {
    if (!b || action < 0 || action >= INPUT_ACTIONS || slot < 0 || slot >= INPUT_SLOTS) return -1;
    int32_t(*slots)[INPUT_SLOTS] = pad ? b->pad : b->key;
    const int32_t empty = pad ? -1 : 0;
    int from = -1;
    for (int a = 0; a < INPUT_ACTIONS; a++)
        for (int s = 0; s < INPUT_SLOTS; s++)
            if ((a != action || s != slot) && slots[a][s] == code) {
                slots[a][s] = empty;
                from = a;
            }
    slots[action][slot] = code;
    return from;
}

// Reads the d-pad and left stick directly rather than through the bindings, so navigation works
// whatever the user has bound. Vertical is tested first, so a diagonal counts as up or down.
int input_pad_direction(void) {
    for (SDL_Gamepad* p : pads) {
        if (!p) continue;
        const int x = SDL_GetGamepadAxis(p, SDL_GAMEPAD_AXIS_LEFTX);
        const int y = SDL_GetGamepadAxis(p, SDL_GAMEPAD_AXIS_LEFTY);
        if (SDL_GetGamepadButton(p, SDL_GAMEPAD_BUTTON_DPAD_UP) || y < -nav_axis_threshold) return PAD_DIR_UP;
        if (SDL_GetGamepadButton(p, SDL_GAMEPAD_BUTTON_DPAD_DOWN) || y > nav_axis_threshold) return PAD_DIR_DOWN;
        if (SDL_GetGamepadButton(p, SDL_GAMEPAD_BUTTON_DPAD_LEFT) || x < -nav_axis_threshold) return PAD_DIR_LEFT;
        if (SDL_GetGamepadButton(p, SDL_GAMEPAD_BUTTON_DPAD_RIGHT) || x > nav_axis_threshold) return PAD_DIR_RIGHT;
    }
    return PAD_DIR_NONE;
}

// Returns a direction on the calls where a step is due. A new direction steps at once; holding it
// steps again only after more than 350 ms, and then whenever more than period_ns has passed since
// the last repeat. Letting go resets it, so the next press is immediate.
int pad_repeat_step(PadRepeat* r, int dir, uint64_t now, uint64_t period_ns) {
    if (dir == PAD_DIR_NONE) {
        r->held_dir = PAD_DIR_NONE;
        return PAD_DIR_NONE;
    }
    if (dir != r->held_dir) {
        pad_repeat_hold(r, dir, now);
        return dir;
    }
    if (now - r->held_since > nav_repeat_delay_ns && now - r->last_repeat > period_ns) {
        r->last_repeat = now;
        return dir;
    }
    return PAD_DIR_NONE;
}

// Records the direction as already held without giving a step; called directly, it makes a
// direction that is still down wait out the repeat delay.
void pad_repeat_hold(PadRepeat* r, int dir, uint64_t now) {
    r->held_dir = dir;
    r->held_since = r->last_repeat = now;
}

int input_capture_poll(int* code) {
    // Only pad captures time out, after 6 seconds; a key capture waits until a key ends it or it
    // is cancelled.
    if (cap_active && cap_pad && clock_now_ns() - cap_start > capture_timeout_ns) capture_end(-1, 0);
    if (cap_active || cap_result == 0) return 0;
    if (code) *code = cap_code;
    int r = cap_result;
    cap_result = 0;
    return r;
}

void input_rumble(float low, float high, uint32_t ms) {
    auto scale = [](float s) -> Uint16 {
        // Written as a negated test so that NaN also gives 0. Values of 1 and above are capped
        // before the cast, which could not represent them; 0.5 becomes 32767.
        if (!(s > 0.0f)) return 0;
        if (s >= 1.0f) return 65535;
        return (Uint16)(s * 65535.0f);
    };
    for (SDL_Gamepad* p : pads)
        if (p) SDL_RumbleGamepad(p, scale(low), scale(high), ms);
}
