// controls.ini, the pad byte with strafe emulation, latching and binding
// capture, driven by injected keys and the test clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <SDL3/SDL.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "machine/bus.h"
#include "tests/support/testdata.h"
#include "shell/clock.h"
#include "shell/input.h"

namespace {

// One directory is created on the first call and shared by every later one, so tests stay apart
// only by using different file names.
std::string temp_path(const char* name) {
    static vt::TempDir dir;
    return dir / name;
}

using vt::slurp;
using vt::spit;

const char header[] =
    "# Sarnel Vantor HD controls. Several bindings per action, comma separated.\n"
    "# Key names are SDL key names (Up, Return, Left Shift, F5, ...).\n"
    "# Gamepad names are positional: south/east/west/north face buttons,\n"
    "# dpup..dpright, leftshoulder, lefttrigger, +leftx/-leftx, +lefty/-lefty, start, back.\n"
    "\n";

// Compared byte for byte with the saved file, so the order of the actions and the space after "="
// matter. An action without a binding still gets its line, as in "save_state = ", because an empty
// value is how the file says unbound.
const char classic_file_body[] =
    "[keyboard]\n"
    "up = Up, W\ndown = Down, S\nleft = Left, A\nright = Right, D\na = J, Z\nb = K, X\nc = L, C\n"
    "start = Return\nsave_state = F5\nload_state = F7\nfullscreen = F11\nfast_forward = Tab\n"
    "pause = P, Pause\nmenu = Escape\nobjective_next = E\nobjective_prev = Q\n"
    "rewind = Backspace\nstrafe = Left Shift\nminimap_toggle = M\n"
    "\n[gamepad]\n"
    "up = dpup, -lefty\ndown = dpdown, +lefty\nleft = dpleft, -leftx\nright = dpright, +leftx\n"
    "a = west\nb = south\nc = east\nstart = start\nsave_state = \nload_state = \nfullscreen = \n"
    "fast_forward = righttrigger\npause = \nmenu = back\nobjective_next = rightshoulder\n"
    "objective_prev = leftshoulder\nrewind = lefttrigger\nstrafe = north\nminimap_toggle = \n"
    "\n[options]\nstick_deadzone = 12000\n";

// Looked up as a substring, which pins down the whole pad section and leaves the rest of the file
// open. Its objective lines matter on reload: without any, the loader takes the file for the old
// layout and drops shoulder buttons from a, b and c.
const char modern_pad_section[] =
    "[gamepad]\n"
    "up = -lefty\ndown = +lefty\nleft = -leftx\nright = +leftx\n"
    "a = lefttrigger, west\nb = rightshoulder, south\nc = righttrigger, east\nstart = start\n"
    "save_state = \nload_state = \nfullscreen = \nfast_forward = dpup\npause = \nmenu = back\n"
    "objective_next = dpright\nobjective_prev = dpleft\nrewind = leftshoulder\nstrafe = north\n"
    "minimap_toggle = dpdown\n";

// Test time in nanoseconds. It stands still until a test moves it, so limits can be approached to
// the millisecond.
uint64_t fake_now;
uint64_t fake_clock(void) { return fake_now; }

// The event is cleared first so that fields the tests do not set are zero. It carries only the
// event: the held state of a key is set separately with input_test_key, and tests that need both
// must do both.
SDL_Event key_event(SDL_Scancode sc, bool repeat = false) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_EVENT_KEY_DOWN;
    e.key.scancode = sc;
    e.key.down = true;
    e.key.repeat = repeat;
    return e;
}

SDL_Event button_event(int button) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_EVENT_GAMEPAD_BUTTON_DOWN;
    e.gbutton.button = (Uint8)button;
    e.gbutton.down = true;
    return e;
}

SDL_Event axis_event(int axis, int value) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_EVENT_GAMEPAD_AXIS_MOTION;
    e.gaxis.axis = (Uint8)axis;
    e.gaxis.value = (Sint16)value;
    return e;
}

// Injected keys stay down until they are released, across tests too. The range 1 to 511 is the one
// input_test_key accepts. Latches and the strafe timing have their own resets.
void release_all_keys() {
    for (int sc = 1; sc < 512; sc++) input_test_key(sc, 0);
}

}  // namespace

TEST(ControlsFile, ClassicLayoutSavesTheExpectedFile) {
    EXPECT_EQ(std::strlen(header), 296u);
    std::string p = temp_path("classic.ini");
    // A file left from an earlier run would make the load return 1 instead of 0.
    std::remove(p.c_str());
    EXPECT_EQ(input_load(p.c_str()), 0);  // no file: classic layout in force
    ASSERT_EQ(input_save(p.c_str()), 1);
    EXPECT_EQ(slurp(p), std::string(header) + classic_file_body);
    // The copy is taken before the reload because input_load writes into g_bind. Comparing whole
    // structs covers the unused slots and the deadzone as well.
    Bindings saved = g_bind;
    ASSERT_EQ(input_load(p.c_str()), 1);
    EXPECT_EQ(std::memcmp(&saved, &g_bind, sizeof saved), 0);
}

TEST(ControlsFile, ModernLayoutKeepsKeysAndReplacesPad) {
    Bindings b;
    input_defaults(&b);
    Bindings classic = b;
    // A value other than the default 12000, so that a layout switch which reset the deadzone would
    // show.
    b.stick_deadzone = 9000;
    input_modern(&b);
    EXPECT_EQ(std::memcmp(b.key, classic.key, sizeof b.key), 0);
    EXPECT_EQ(b.stick_deadzone, 9000);
    // input_save takes no bindings argument and writes g_bind, so the layout under test has to be
    // put there first.
    g_bind = b;
    std::string p = temp_path("modern.ini");
    ASSERT_EQ(input_save(p.c_str()), 1);
    std::string text = slurp(p);
    EXPECT_NE(text.find(modern_pad_section), std::string::npos) << text;
    ASSERT_EQ(input_load(p.c_str()), 1);  // objective lines present: shoulders kept
    EXPECT_EQ(std::memcmp(&g_bind, &b, sizeof b), 0);
}

// Every row loads a small file and checks all four slots of one action. Pad codes below 1000 are
// SDL button numbers, such as 11 for dpup. An axis direction is 1000 + 2 * axis, plus 1 for the
// positive side, so -lefty (axis 1) is 1002 and +leftx (axis 0) is 1001. For the line limit, "up =
// south" has 10 characters: 501 spaces make 511, which is read, and 502 make 512, which is
// dropped.
TEST(ControlsFile, FileCases) {
    std::string p = temp_path("cases.ini");
    struct Case {
        const char* what;
        std::string text;
        int action;
        bool pad;
        // An empty key slot is 0 and an empty pad slot is -1, since 0 is a real button there
        // (south).
        int32_t want[4];
    } cases[] = {
        {"names: unknown skipped, case ignored, duplicates kept, four at most",
         "[gamepad]\nup = dpup, DPUP, foo, -lefty, +leftx, +lefty\n", ACT_UP, true, {11, 11, 1002, 1001}},
        {"empty value unbinds", "[keyboard]\npause =\n", ACT_PAUSE, false, {0, 0, 0, 0}},
        {"no valid names unbinds", "[keyboard]\npause = Nonsense, , ,\n", ACT_PAUSE, false, {0, 0, 0, 0}},
        {"key names read back", "[keyboard]\n  strafe\t=  Right Shift ,left shift  \r\n", ACT_STRAFE, false,
         {SDL_SCANCODE_RSHIFT, SDL_SCANCODE_LSHIFT, 0, 0}},
        {"escaped scancodes", "[keyboard]\nmenu = #54, #100, #0, #512, #5x, #\n", ACT_MENU, false,
         {SDL_SCANCODE_COMMA, SDL_SCANCODE_NONUSBACKSLASH, 0, 0}},
        {"old layout loses shoulders on a, b, c", "[gamepad]\na = west, leftshoulder\nb = rightshoulder\n", ACT_A, true,
         {2, -1, -1, -1}},
        {"old layout, b", "[gamepad]\na = west, leftshoulder\nb = rightshoulder, south\n", ACT_B, true,
         {-1, 0, -1, -1}},
        {"current layout keeps shoulders", "[gamepad]\na = west, leftshoulder\nobjective_next = dpright\n", ACT_A,
         true, {2, 9, -1, -1}},
        {"objective line in another section marks current", "[keyboard]\nobjective_prev = Q\n[gamepad]\na = leftshoulder\n",
         ACT_A, true, {9, -1, -1, -1}},
        {"unknown section ignored", "[mouse]\nup = dpdown\n", ACT_UP, true, {11, 1002, -1, -1}},
        {"section without ] ignored", "[gamepad]\n[keyboard\nup = dpdown\n", ACT_UP, true, {12, -1, -1, -1}},
        {"action names are case-sensitive", "[gamepad]\nUP = dpdown\n", ACT_UP, true, {11, 1002, -1, -1}},
        {"line without = ignored", "[gamepad]\nup dpdown\n", ACT_UP, true, {11, 1002, -1, -1}},
        {"comments", "[gamepad]\n# up = dpdown\n  ; up = dpdown\n", ACT_UP, true, {11, 1002, -1, -1}},
        {"overlong line dropped whole",
         "[gamepad]\nup = dpdown" + std::string(600, ' ') + ", north\nup = south\n", ACT_UP, true, {0, -1, -1, -1}},
        {"line of exactly 511 characters", "[gamepad]\nup = south" + std::string(501, ' ') + "\n", ACT_UP, true,
         {0, -1, -1, -1}},
        {"line of 512 characters", "[gamepad]\nup = south" + std::string(502, ' ') + "\n", ACT_UP, true,
         {11, 1002, -1, -1}},
        {"overlong tail is not a line", "[gamepad]\n#" + std::string(600, 'x') + "up = south\n", ACT_UP, true,
         {11, 1002, -1, -1}},
    };
    for (const Case& c : cases) {
        spit(p, c.text);
        ASSERT_EQ(input_load(p.c_str()), 1) << c.what;
        const int32_t* got = c.pad ? g_bind.pad[c.action] : g_bind.key[c.action];
        // All four slots are compared, so bindings of the classic layout left behind a shorter
        // list would be caught.
        for (int s = 0; s < 4; s++) EXPECT_EQ(got[s], c.want[s]) << c.what << " slot " << s;
    }

    // Text that is no number gives 0, and numbers are held to 0..32767, the positive range of an
    // SDL axis. The setting counts only under [options].
    struct Dz {
        const char* text;
        int32_t want;
    } dz[] = {
        {"[options]\nstick_deadzone = 8000\n", 8000},
        {"[options]\nstick_deadzone = wide\n", 0},
        {"[options]\nstick_deadzone = 99999999999999999999\n", 32767},
        {"[options]\nstick_deadzone = -5\n", 0},
        {"[gamepad]\nstick_deadzone = 5\n", 12000},
        {"", 12000},
    };
    // The row with -5 leaves 0 in g_bind and the next one expects 12000, which shows that a load
    // starts from the defaults and not from the values in force before it.
    for (const Dz& d : dz) {
        spit(p, d.text);
        ASSERT_EQ(input_load(p.c_str()), 1);
        EXPECT_EQ(g_bind.stick_deadzone, d.want) << d.text;
    }
    // Saving does not create missing folders; it reports the failure with 0.
    EXPECT_EQ(input_save(temp_path("no/such/dir/c.ini").c_str()), 0);
}

// The key under test is written between A and B, so a name that split or swallowed its neighbours
// in the comma separated list would move one of them. When the loop reaches A or B itself the list
// holds a duplicate, which the loader keeps.
TEST(ControlsFile, EveryScancodeRoundTrips) {
    std::string p = temp_path("scancodes.ini");
    int escaped = 0;
    for (int sc = 1; sc < 512; sc++) {
        input_defaults(&g_bind);
        g_bind.key[ACT_MENU][0] = SDL_SCANCODE_A;
        g_bind.key[ACT_MENU][1] = sc;
        g_bind.key[ACT_MENU][2] = SDL_SCANCODE_B;
        ASSERT_EQ(input_save(p.c_str()), 1);
        // Counts the files in which the middle key was written as "#number" instead of by name.
        escaped += slurp(p).find("menu = A, #") != std::string::npos;
        ASSERT_EQ(input_load(p.c_str()), 1);
        EXPECT_EQ(g_bind.key[ACT_MENU][0], SDL_SCANCODE_A) << sc;
        EXPECT_EQ(g_bind.key[ACT_MENU][1], sc) << "scancode " << sc << " (" << SDL_GetScancodeName((SDL_Scancode)sc) << ")";
        EXPECT_EQ(g_bind.key[ACT_MENU][2], SDL_SCANCODE_B) << sc;
    }
    // Named keys keep their names; only the unnamed and the comma keys escape.
    EXPECT_GT(escaped, 0);
    // A loose limit out of 511 keys: it fails if the writer falls back to numbers for nearly
    // everything.
    EXPECT_LT(escaped, 400);
    input_defaults(&g_bind);
    // The comma separates bindings, so this key cannot be written by its name and appears as its
    // scancode, 54. The line breaks in the searched text make sure nothing else is on the line.
    g_bind.key[ACT_MENU][0] = SDL_SCANCODE_COMMA;
    ASSERT_EQ(input_save(p.c_str()), 1);
    EXPECT_NE(slurp(p).find("\nmenu = #54\n"), std::string::npos);
}

// The rows form one continuous timeline, since each call builds on the state the earlier ones
// left; they cannot be reordered or run alone. After strafe is released, A stays on for 15 frames
// past the frame where it last went on: from 114 to 129, from 206 to 221 and from 300 to 315.
TEST(PadByte, StrafeTimeline) {
    input_defaults(&g_bind);
    release_all_keys();
    // The strafe state remembers frame numbers, and those from another test would shift the
    // expected pattern.
    input_reset_strafe();
    const int A = SDL_SCANCODE_J, S = SDL_SCANCODE_LSHIFT;
    // Each row: frame, keys down (0-terminated), expected A bit.
    struct Row {
        // Frames may be skipped. The tap seen at 109 is on from 110 to 112 and off at 113,
        // although 111 and 112 are never asked for: the pattern follows the frame number, not the
        // number of calls.
        uint64_t frame;
        // Unlisted entries are 0, which is no key and is skipped by the loop below.
        int keys[3];
        bool a;
    } rows[] = {
        // Strafe held: A pressed; a tap of the fire button: off 1, on 3, off 1, on.
        {100, {S}, true}, {101, {S}, true}, {102, {S, A}, false}, {103, {S, A}, true},
        {104, {S, A}, true}, {105, {S, A}, true}, {106, {S, A}, false}, {107, {S, A}, true},
        {108, {S}, true}, {109, {S, A}, false},  // a fresh press starts another tap
        {110, {S}, true}, {113, {S}, false}, {114, {S}, true},
        // Released: the tap ended at 114, so A holds through frame 129.
        {115, {}, true}, {129, {}, true}, {130, {}, false}, {131, {A}, true},
        // Strafe and fire pressed together start with a tap.
        {200, {}, false}, {201, {S, A}, false}, {202, {S, A}, true},
        {206, {S, A}, true}, {207, {}, true}, {221, {}, true}, {222, {}, false},
        // Minimum hold: released 5 frames after pressing, A pressed through frame 315.
        {300, {S}, true}, {305, {}, true}, {310, {}, true}, {315, {}, true}, {316, {}, false},
        // Without strafe, A is what the player holds.
        {400, {A}, true}, {401, {}, false},
    };
    for (const Row& r : rows) {
        // No frame is sampled between this release and the presses after it, so a key listed in
        // two consecutive rows counts as held and not as a fresh press.
        release_all_keys();
        for (int k : r.keys)
            if (k) input_test_key(k, 1);
        int b = input_pad_state_at(r.frame);
        EXPECT_EQ((b & PAD_A) != 0, r.a) << "frame " << r.frame;
    }
    release_all_keys();
}

// Opposites cancel by action, whatever keys cause them: the Up arrow with S gives 0, and Left with
// D leaves only the Up that is held with them. The whole byte is compared, so a stray bit fails as
// well.
TEST(PadByte, ButtonsAndOppositeDirectionsCancel) {
    input_defaults(&g_bind);
    release_all_keys();
    input_reset_strafe();
    struct Case {
        int keys[4];
        int want;
    } cases[] = {
        {{SDL_SCANCODE_UP}, PAD_UP},
        {{SDL_SCANCODE_UP, SDL_SCANCODE_S}, 0},
        {{SDL_SCANCODE_LEFT, SDL_SCANCODE_D, SDL_SCANCODE_UP}, PAD_UP},
        {{SDL_SCANCODE_W, SDL_SCANCODE_DOWN, SDL_SCANCODE_A, SDL_SCANCODE_RIGHT}, 0},
        {{SDL_SCANCODE_K, SDL_SCANCODE_L, SDL_SCANCODE_RETURN}, PAD_B | PAD_C | PAD_START},
        {{SDL_SCANCODE_Z, SDL_SCANCODE_D}, PAD_A | PAD_RIGHT},
    };
    // The frame number goes up by one per case, as it would in play.
    uint64_t frame = 1000;
    for (const Case& c : cases) {
        release_all_keys();
        for (int k : c.keys)
            if (k) input_test_key(k, 1);
        EXPECT_EQ(input_pad_state_at(frame++), c.want);
    }
    // Injected keys outside 1..511 are ignored.
    release_all_keys();
    // These are the values just outside both ends of the range and a negative one; none may end up
    // as a held action.
    input_test_key(0, 1);
    input_test_key(512, 1);
    input_test_key(-4, 1);
    for (int a = 0; a < INPUT_ACTIONS; a++) EXPECT_EQ(input_held(a), 0);
}

TEST(Latch, OnlyHostActionsLatchOnFreshPresses) {
    input_defaults(&g_bind);
    // Latches outlast a test, so one set earlier would be read here as a press.
    input_clear_pressed();
    SDL_Event e = key_event(SDL_SCANCODE_F5);
    input_event(&e);
    e = key_event(SDL_SCANCODE_J);  // a console button: never latched
    input_event(&e);
    e = key_event(SDL_SCANCODE_F7, true);  // key repeat
    input_event(&e);
    // Back is bound to the menu in the classic layout, so a gamepad button latches just as a key
    // does.
    e = button_event(SDL_GAMEPAD_BUTTON_BACK);
    input_event(&e);
    // The right trigger is bound to fast_forward, so the missing latch below comes from its being
    // an axis and not from a missing binding.
    e = axis_event(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 32767);  // axis bindings never latch
    input_event(&e);
    EXPECT_EQ(input_pressed(ACT_SAVE_STATE), 1);
    EXPECT_EQ(input_pressed(ACT_SAVE_STATE), 0);  // reading clears
    EXPECT_EQ(input_pressed(ACT_A), 0);
    EXPECT_EQ(input_pressed(ACT_LOAD_STATE), 0);
    EXPECT_EQ(input_pressed(ACT_FAST_FORWARD), 0);
    EXPECT_EQ(input_pressed(ACT_MENU), 1);
    // One key bound to two actions latches both.
    g_bind.key[ACT_PAUSE][2] = SDL_SCANCODE_M;
    // M already toggles the minimap, and the third pause slot was free because the classic layout
    // fills only two.
    e = key_event(SDL_SCANCODE_M);
    input_event(&e);
    input_event(&e);
    input_clear_pressed();
    EXPECT_EQ(input_pressed(ACT_PAUSE) + input_pressed(ACT_MINIMAP_TOGGLE), 0);
    input_event(&e);
    // Reading gives 1 per action, so the sum is 2 only if both were latched.
    EXPECT_EQ(input_pressed(ACT_PAUSE) + input_pressed(ACT_MINIMAP_TOGGLE), 2);
}

namespace {

// Built from a press, so both the type and the down flag have to be turned round.
SDL_Event key_up_event(SDL_Scancode sc) {
    SDL_Event e = key_event(sc);
    e.type = SDL_EVENT_KEY_UP;
    e.key.down = false;
    return e;
}

}  // namespace

// A press that a screen or a host hot key took holds no action, latches
// nothing and puts no bit into the pad byte while it stays down, repeats
// included; once released, the next press of that key counts again.
TEST(SpentPress, HoldsNothingUntilReleased) {
    input_defaults(&g_bind);
    release_all_keys();
    input_reset_strafe();
    input_clear_pressed();
    // The bit is 0 for host actions, which have no place in the pad byte.
    const struct {
        SDL_Scancode sc;
        int action, bit;
    } keys[] = {
        {SDL_SCANCODE_RETURN, ACT_START, PAD_START},
        {SDL_SCANCODE_J, ACT_A, PAD_A},
        {SDL_SCANCODE_ESCAPE, ACT_MENU, 0},
        {SDL_SCANCODE_F5, ACT_SAVE_STATE, 0},
    };
    uint64_t frame = 5000;
    // Key and owner are combined in full, and state carries over from pass to pass, so each one
    // has to end with the key released and the latch read.
    for (const auto& k : keys)
        for (int owner : {OWNER_MENU, OWNER_PROMPT, OWNER_PLAY}) {
            SCOPED_TRACE(testing::Message() << action_name(k.action) << " spent for " << owner);
            const SDL_Event down = key_event(k.sc), repeat = key_event(k.sc, true), up = key_up_event(k.sc);
            input_test_key(k.sc, 1);
            if (owner == OWNER_PLAY) {
                // A host hot key: the event went its usual way first.
                input_event(&down);
                // The press has already been through input_event, which latches F5 and Escape.
                // Spending it afterwards must take that latch back, or the check after the loop
                // would read 1.
                input_spend(&down, owner);
            } else {
                // A result of 1 tells the screen that it may act on the event; the same call marks
                // the key as spent.
                EXPECT_EQ(input_take(&down, owner), 1);
            }
            // The injected key is still down here, so only the spent mark keeps the action and its
            // pad bit off.
            for (int f = 0; f < 4; f++) {
                input_event(&repeat);
                EXPECT_EQ(input_held(k.action), 0) << "pass " << f;
                EXPECT_EQ(input_pad_state_at(frame++), 0) << "pass " << f;
            }
            EXPECT_EQ(input_pressed(k.action), 0);
            EXPECT_EQ(input_key_owner(k.sc), owner);
            input_test_key(k.sc, 0);
            input_event(&up);
            EXPECT_EQ(input_key_owner(k.sc), OWNER_NONE);
            // The next press is the game's again.
            input_test_key(k.sc, 1);
            input_event(&down);
            EXPECT_EQ(input_held(k.action), 1);
            EXPECT_EQ(input_pad_state_at(frame++), k.bit);
            // Relies on the order of the actions: console buttons are numbered below
            // ACT_SAVE_STATE and never latch. The read also clears the latch for the next pass.
            EXPECT_EQ(input_pressed(k.action), k.action >= ACT_SAVE_STATE ? 1 : 0);
            input_test_key(k.sc, 0);
            input_event(&up);
            // Samples one frame with the key up, so that the next pass starts from a released pad.
            input_pad_state_at(frame++);
        }
}

// Key repeats of a spent key reach only the screen that took the press,
// not the screen that comes up under it; a fresh press reaches any. The
// repeats of a key held in play reach a screen opened over it, which then
// takes the key from the game.
TEST(SpentPress, RepeatsReachOnlyTheScreenThatTookThePress) {
    input_defaults(&g_bind);
    release_all_keys();
    const SDL_Event down = key_event(SDL_SCANCODE_DOWN), repeat = key_event(SDL_SCANCODE_DOWN, true);
    input_test_key(SDL_SCANCODE_DOWN, 1);
    EXPECT_EQ(input_take(&down, OWNER_PROMPT), 1);
    EXPECT_EQ(input_take(&repeat, OWNER_PROMPT), 1);
    // The refused repeat must not change the owner either, which the next check confirms.
    EXPECT_EQ(input_take(&repeat, OWNER_LAUNCHER), 0);
    EXPECT_EQ(input_key_owner(SDL_SCANCODE_DOWN), OWNER_PROMPT);
    // A fresh press changes hands even though no release came in between.
    EXPECT_EQ(input_take(&down, OWNER_LAUNCHER), 1);
    EXPECT_EQ(input_key_owner(SDL_SCANCODE_DOWN), OWNER_LAUNCHER);
    const SDL_Event up = key_up_event(SDL_SCANCODE_DOWN);
    input_test_key(SDL_SCANCODE_DOWN, 0);
    // A release passes to a screen that does not own the key.
    EXPECT_EQ(input_take(&up, OWNER_MENU), 1);

    const SDL_Event right = key_event(SDL_SCANCODE_RIGHT), right_repeat = key_event(SDL_SCANCODE_RIGHT, true);
    input_test_key(SDL_SCANCODE_RIGHT, 1);
    input_event(&right);
    EXPECT_EQ(input_held(ACT_RIGHT), 1);
    // Nobody owns this key yet, so the first screen to be offered its repeat gets it, and the
    // action held in play stops at once.
    EXPECT_EQ(input_take(&right_repeat, OWNER_MENU), 1);
    EXPECT_EQ(input_held(ACT_RIGHT), 0);
    input_test_key(SDL_SCANCODE_RIGHT, 0);
    // Other events always pass.
    SDL_Event quit;
    std::memset(&quit, 0, sizeof quit);
    quit.type = SDL_EVENT_QUIT;
    EXPECT_EQ(input_take(&quit, OWNER_MENU), 1);
}

// A loop that dropped the release (a file dialog's, say) cannot spend a key
// for ever: once the key is seen up, it is free again.
TEST(SpentPress, AReleaseNobodyHandedOnStillEndsIt) {
    input_defaults(&g_bind);
    release_all_keys();
    const SDL_Event down = key_event(SDL_SCANCODE_RETURN);
    input_test_key(SDL_SCANCODE_RETURN, 1);
    input_take(&down, OWNER_MENU);
    EXPECT_EQ(input_held(ACT_START), 0);
    input_test_key(SDL_SCANCODE_RETURN, 0);  // no key-up event
    // This check also lets the input code look at the key while it is up, before it goes down
    // again.
    EXPECT_EQ(input_held(ACT_START), 0);
    input_test_key(SDL_SCANCODE_RETURN, 1);  // nor a key-down
    // No event announced this press: holding is read from the state of the key, while latches need
    // events.
    EXPECT_EQ(input_held(ACT_START), 1);
    input_test_key(SDL_SCANCODE_RETURN, 0);
}

TEST(Capture, GuardResultsAndTimeOut) {
    input_defaults(&g_bind);
    // The source is global, so it is put back at the end; later tests would otherwise run on a
    // clock that stands still.
    clock_set_source(fake_clock);
    const uint64_t ms = 1000000;
    // A value that none of the expected results uses, so a code that was never written cannot pass
    // for a right one.
    int code = -7;

    // Key capture: the Enter that started it is inside the guard.
    fake_now = 1000 * ms;
    // The argument is 0 to wait for a key and 1 to wait for pad input.
    input_capture_start(0);
    EXPECT_EQ(input_capturing(), 1);
    SDL_Event e = key_event(SDL_SCANCODE_RETURN);
    // At 149 ms the Enter is still ignored, and at 151 ms, after the next step, F5 is accepted.
    fake_now += 149 * ms;
    input_event(&e);
    EXPECT_EQ(input_capture_poll(&code), 0);
    e = button_event(SDL_GAMEPAD_BUTTON_SOUTH);  // pad input while capturing a key
    fake_now += 2 * ms;
    input_event(&e);
    e = key_event(SDL_SCANCODE_F5);  // no latch while capturing
    input_event(&e);
    // The capture ends with the event itself; the result then waits for a poll to fetch it.
    EXPECT_EQ(input_capturing(), 0);
    EXPECT_EQ(input_capture_poll(&code), 1);
    EXPECT_EQ(code, SDL_SCANCODE_F5);
    EXPECT_EQ(input_capture_poll(&code), 0);  // fetched once
    EXPECT_EQ(input_pressed(ACT_SAVE_STATE), 0);

    // Key captures never time out.
    input_capture_start(0);
    // Ten times the limit that applies to pad captures.
    fake_now += 60000 * ms;
    EXPECT_EQ(input_capture_poll(&code), 0);
    EXPECT_EQ(input_capturing(), 1);

    struct Case {
        const char* what;
        int pad;
        SDL_Event ev;
        // The result is 0 while waiting, 1 for a captured input, 2 for clearing the binding and -1
        // for a cancel or time-out. The code counts only with 1.
        int result, code;
    } cases[] = {
        {"escape cancels", 0, key_event(SDL_SCANCODE_ESCAPE), -1, 0},
        {"backspace clears", 1, key_event(SDL_SCANCODE_BACKSPACE), 2, 0},
        {"delete clears", 0, key_event(SDL_SCANCODE_DELETE), 2, 0},
        {"key", 0, key_event(SDL_SCANCODE_GRAVE), 1, SDL_SCANCODE_GRAVE},
        {"button", 1, button_event(SDL_GAMEPAD_BUTTON_DPAD_LEFT), 1, 13},
        {"stick left", 1, axis_event(SDL_GAMEPAD_AXIS_LEFTX, -30000), 1, 1000},
        {"stick down", 1, axis_event(SDL_GAMEPAD_AXIS_RIGHTY, 25000), 1, 1007},
        {"trigger", 1, axis_event(SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 32767), 1, 1009},
        {"trigger negative side still positive", 1, axis_event(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, -32768), 1, 1011},
    };
    // Starting a capture replaces one still pending, such as the key capture left open above. The
    // 200 ms step takes each event past the guard. Axis codes follow the rule of the file: right
    // stick down is axis 3, positive, so 1000 + 6 + 1 = 1007. A trigger gives its positive code
    // whatever the sign.
    for (const Case& c : cases) {
        input_capture_start(c.pad);
        fake_now += 200 * ms;
        input_event(&c.ev);
        EXPECT_EQ(input_capture_poll(&code), c.result) << c.what;
        if (c.result == 1) {
            EXPECT_EQ(code, c.code) << c.what;
        }
    }

    // A pad capture ignores other keys and small axis moves, then gives up after 6 s.
    input_capture_start(1);
    fake_now += 200 * ms;
    e = key_event(SDL_SCANCODE_X);
    input_event(&e);
    // 24000 is not enough, while the 25000 in the table was; the limit lies between them, well
    // above the default deadzone of 12000.
    e = axis_event(SDL_GAMEPAD_AXIS_LEFTX, 24000);
    input_event(&e);
    EXPECT_EQ(input_capture_poll(&code), 0);
    fake_now += 5800 * ms;  // 6.0 s since the start: not more than 6 s yet
    EXPECT_EQ(input_capture_poll(&code), 0);
    // 200 + 5800 + 1 = 6001 ms, the first millisecond past the limit.
    fake_now += 1 * ms;
    EXPECT_EQ(input_capture_poll(&code), -1);
    EXPECT_EQ(input_capturing(), 0);
    clock_set_source(nullptr);
}

TEST(Names, ActionsAndKeys) {
    EXPECT_STREQ(action_name(ACT_MINIMAP_TOGGLE), "minimap_toggle");
    EXPECT_STREQ(action_label(ACT_MENU), "Open This Menu");
    EXPECT_STREQ(input_key_name(SDL_SCANCODE_LSHIFT), "Left Shift");
    EXPECT_STREQ(input_key_name(0), "?");
    EXPECT_STREQ(input_key_name(9999), "?");
    // Without a pad the Xbox words are used.
    EXPECT_STREQ(input_pad_name(0), "A");
    EXPECT_STREQ(input_pad_name(1009), "LT");
    // 1008 would be the negative half of the left trigger, a direction that does not exist and so
    // has no name.
    EXPECT_STREQ(input_pad_name(1008), "?");
    EXPECT_STREQ(input_pad_name(1003), "L-stick Down");
    EXPECT_STREQ(input_pad_confirm_label(), "A");
    EXPECT_STREQ(input_pad_back_label(), "B");
}
