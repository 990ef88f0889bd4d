// The launcher in a real window, driven pass by pass on a clock the test
// moves: navigation by keys, mouse and a virtual gamepad; the attract
// preview's whole life (pick, warm-up, snapshot, showing, fading, the
// 32-second limit, refused snapshots and vanished ROMs) over a table of
// three small test games; and screenshots of the launcher, the continue
// prompt and the difficulty picker, plus a stand-in cartridge previewed
// behind the cards when the slots hold them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <SDL3/SDL.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "machine/bus.h"
#include "machine/cpu.h"
#include "machine/game.h"
#include "machine/hostvars.h"
#include "machine/sha1.h"
#include "machine/state.h"
#include "shell/callbacks.h"
#include "shell/clock.h"
#include "shell/cmdline.h"
#include "shell/gameflow.h"
#include "shell/input.h"
#include "shell/machine_api.h"
#include "shell/roms.h"
#include "shell/savestate.h"
#include "shell/screens/launcher.h"
#include "shell/screens/menu.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "shell/stats.h"
#include "shell/ui.h"
#include "canvas_pixels.h"
#include "test_game.h"
#include "tests/support/virtual_pad.h"

namespace fs = std::filesystem;

namespace {

constexpr int64_t MS = 1000000;
constexpr int64_t PERIOD = 16688154;

int64_t t_now;
uint64_t test_clock(void) { return (uint64_t)t_now; }

// Three games of the test routine, each with its own ROM file.
const char* const ids[3] = {"ga", "gb", "gc"};
char sha[3][41];
GameInfo games[3];
const GameInfo* table[3] = {&games[0], &games[1], &games[2]};
int boots[3];
void boot(const GameInfo* g) {
    for (int i = 0; i < 3; i++)
        if (g == &games[i]) boots[i]++;
    test_game_boot();
}

// The machine's snapshot, counted, and refused on demand.
int saves, loads, refuse;
uint64_t io_size(void) { return cpu_state_size(); }
void io_save(void* b) {
    saves++;
    cpu_state_save((uint8_t*)b);
}
int io_load(const void* b) {
    loads++;
    return refuse ? 0 : cpu_state_load((const uint8_t*)b);
}
const SnapshotIo counted{io_size, io_save, io_load};

int toggles, dialogs, dialog_answer = -1;
void count_toggle(void) { toggles++; }
int fake_dialog(void) {
    dialogs++;
    return dialog_answer;
}

fs::path keep_dir() {
    if (const char* keep = std::getenv("VANTOR_KEEP_SHOTS")) return keep;
    return fs::temp_directory_path() / ("vantor_launcher_" + std::to_string(::getpid()));
}

void push_key(SDL_Scancode sc, bool repeat = false, SDL_Keymod mod = 0) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_EVENT_KEY_DOWN;
    e.key.scancode = sc;
    e.key.repeat = repeat;
    e.key.down = true;
    e.key.mod = mod;
    SDL_PushEvent(&e);
}

// A mouse event at a point of the 1280 x 720 canvas.
void push_mouse(float vx, float vy, bool press) {
    float r[4];
    ui_virtual_rect(vx, vy, 0, 0, r);
    SDL_Event e;
    SDL_zero(e);
    if (press) {
        e.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.down = true;
        e.button.x = r[0];
        e.button.y = r[1];
    } else {
        e.type = SDL_EVENT_MOUSE_MOTION;
        e.motion.x = r[0];
        e.motion.y = r[1];
    }
    SDL_PushEvent(&e);
}

struct Launcher : ::testing::Test {
    static void SetUpTestSuite() {
        SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
        ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD | SDL_INIT_AUDIO)) << SDL_GetError();
        ASSERT_TRUE(SDL_CreateWindowAndRenderer("Vantor Collection HD", 1280, 720, 0, &win, &ren)) << SDL_GetError();
        tex = SDL_CreateTexture(ren, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING, FB_W, FB_H);
        const SDL_AudioSpec spec{SDL_AUDIO_S16LE, 2, 53267};
        aud = SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &spec, nullptr, nullptr);
        ui_init(ren);
        input_init();
    }
    static void TearDownTestSuite() {
        input_shutdown();
        ui_shutdown();
        if (aud) SDL_DestroyAudioStream(aud);
        aud = nullptr;
        SDL_Quit();
    }
    fs::path dir;
    std::vector<std::pair<SDL_JoystickID, SDL_Joystick*>> pads;

    void SetUp() override {
        dir = keep_dir() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        fs::create_directories(dir / "roms");
        shell_set_pref(dir.string().c_str());
        settings_defaults(&g_set);
        settings_set_path(settings_path);
        input_defaults(&g_bind);
        std::memset(&opt, 0, sizeof opt);
        tick = 0;
        running = 0;
        use_script = 0;
        pack_request = 0;
        game = nullptr;
        gen_vblank_cb = on_vblank;
        gen_frame_cb = on_frame;
        g_frame_insns = 20000;
        t_now = 0;
        clock_set_source(test_clock);
        for (int i = 0; i < 3; i++) {
            std::vector<uint8_t> rom(131072, (uint8_t)(0x41 + i));
            const fs::path p = dir / "roms" / (std::string(ids[i]) + ".bin");
            std::ofstream(p, std::ios::binary).write((const char*)rom.data(), (std::streamsize)rom.size());
            sha1_hex(rom.data(), rom.size(), sha[i]);
            games[i] = test_game;
            games[i].id = ids[i];
            games[i].sha1 = sha[i];
            games[i].year = 1990 + i;
            std::snprintf(rom_path_of[i], SHELL_PATH, "%s", p.string().c_str());
            boots[i] = 0;
        }
        api_set_game_table(table, 3, boot);
        api_set_snapshot(&counted);
        saves = loads = refuse = 0;
        toggles = dialogs = 0;
        dialog_answer = -1;
        LauncherHost h{};
        h.menu_open = menu_open_launcher;
        h.menu_is_open = menu_is_open;
        h.menu_event = menu_event;
        h.menu_update = menu_update;
        h.menu_draw = menu_draw;
        h.toggle_fullscreen = count_toggle;
        h.add_rom = fake_dialog;
        launcher_init(&h);
        launcher_forget();
        att_on = 0;
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
    }
    void TearDown() override {
        if (menu_is_open()) menu_close();
        launcher_leave();
        launcher_forget();
        for (auto& [id, j] : pads) {
            SDL_CloseJoystick(j);
            SDL_DetachVirtualJoystick(id);
        }
        api_set_game_table(nullptr, 0, nullptr);
        api_set_snapshot(nullptr);
        clock_set_source(nullptr);
        std::memset(rom_path_of, 0, sizeof rom_path_of);
        if (!std::getenv("VANTOR_KEEP_SHOTS")) fs::remove_all(dir);
    }
    const LauncherState& S() { return *launcher_state(); }
    const AttractState& A() { return launcher_state()->att; }
    // One pass, the clock moved by dt first.
    int pass(int64_t dt = PERIOD) {
        t_now += dt;
        return launcher_pass();
    }
    // Passes until the preview shows (at most n).
    void until_showing(int n = 40, int64_t dt = PERIOD) {
        for (int i = 0; i < n && A().phase != ATT_SHOW; i++) ASSERT_EQ(pass(dt), LAUNCHER_STAY);
        ASSERT_EQ(A().phase, ATT_SHOW);
    }
    // With the selection on the Settings row no card asks for a preview.
    void look_away() {
        LauncherState* s = launcher_state_rw();
        s->sel_row = 1;
        s->sel_col = 0;
    }
    SDL_Joystick* attach_pad() {
        const SDL_JoystickID id = virtual_pad_attach(0x045e, 0x02ea);
        EXPECT_NE(id, 0u) << SDL_GetError();
        SDL_Joystick* j = virtual_pad_open(id);
        EXPECT_NE(j, nullptr) << SDL_GetError();
        pads.push_back({id, j});
        SDL_Event e;
        SDL_UpdateJoysticks();
        while (SDL_PollEvent(&e)) input_event(&e);
        return j;
    }
};

}  // namespace

TEST_F(Launcher, KeysMoveChooseAndQuit) {
    g_set.launcher_intros = 0;
    struct Step {
        SDL_Scancode key;
        bool repeat;
        int row, col, card, result;
    };
    const Step steps[] = {
        {SDL_SCANCODE_RIGHT, false, 0, 1, 1, LAUNCHER_STAY},
        {SDL_SCANCODE_D, true, 0, 2, 2, LAUNCHER_STAY},       // repeats move too
        {SDL_SCANCODE_RIGHT, false, 0, 0, 0, LAUNCHER_STAY},  // wraps over the cards
        {SDL_SCANCODE_A, false, 0, 2, 2, LAUNCHER_STAY},
        {SDL_SCANCODE_DOWN, false, 1, 0, 2, LAUNCHER_STAY},   // other rows: column 0
        {SDL_SCANCODE_LEFT, false, 1, 0, 2, LAUNCHER_STAY},   // no cards off row 0
        {SDL_SCANCODE_S, true, 2, 0, 2, LAUNCHER_STAY},
        {SDL_SCANCODE_DOWN, false, 0, 2, 2, LAUNCHER_STAY},   // back on row 0: the card last chosen
        {SDL_SCANCODE_UP, false, 2, 0, 2, LAUNCHER_STAY},     // rows wrap
        {SDL_SCANCODE_W, false, 1, 0, 2, LAUNCHER_STAY},
        {SDL_SCANCODE_UP, false, 0, 2, 2, LAUNCHER_STAY},
        {SDL_SCANCODE_RETURN, true, 0, 2, 2, LAUNCHER_STAY},  // a repeat chooses nothing
        {SDL_SCANCODE_ESCAPE, true, 0, 2, 2, LAUNCHER_STAY},
        {SDL_SCANCODE_KP_ENTER, false, 0, 2, 2, 2},
        {SDL_SCANCODE_SPACE, false, 0, 2, 2, 2},
        {SDL_SCANCODE_RETURN, false, 0, 2, 2, 2},
        {SDL_SCANCODE_ESCAPE, false, 0, 2, 2, LAUNCHER_STAY},  // asks first (see QuitByEscAsksFirst)
    };
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; i++) {
        const Step& s = steps[i];
        push_key(s.key, s.repeat);
        EXPECT_EQ(pass(), s.result) << "step " << i;
        EXPECT_EQ(S().sel_row, s.row) << "step " << i;
        EXPECT_EQ(S().sel_col, s.col) << "step " << i;
        EXPECT_EQ(S().sel_card, s.card) << "step " << i;
    }

    ASSERT_TRUE(S().confirm_quit);
    push_key(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(pass(), LAUNCHER_STAY);
    ASSERT_FALSE(S().confirm_quit);

    // Alt+Return toggles fullscreen and chooses nothing, on repeats too.
    push_key(SDL_SCANCODE_RETURN, false, SDL_KMOD_LALT);
    EXPECT_EQ(pass(), LAUNCHER_STAY);
    push_key(SDL_SCANCODE_RETURN, true, SDL_KMOD_RALT);
    EXPECT_EQ(pass(), LAUNCHER_STAY);
    EXPECT_EQ(toggles, 2);
    // Keypad Enter with Alt is still a choice.
    push_key(SDL_SCANCODE_KP_ENTER, false, SDL_KMOD_LALT);
    EXPECT_EQ(pass(), 2);
    EXPECT_EQ(toggles, 2);

    // Quit on row 2 leaves with no game; Settings opens the menu, which then
    // takes the keys (Escape closes it instead of quitting the launcher).
    launcher_select(0);
    push_key(SDL_SCANCODE_DOWN);
    push_key(SDL_SCANCODE_RETURN);
    EXPECT_EQ(pass(), LAUNCHER_STAY);
    EXPECT_TRUE(menu_is_open());
    push_key(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(pass(), LAUNCHER_STAY);
    EXPECT_FALSE(menu_is_open());
    push_key(SDL_SCANCODE_DOWN);
    push_key(SDL_SCANCODE_RETURN);
    EXPECT_EQ(pass(), LAUNCHER_NO_GAME);

    // A card without a ROM opens the add-ROM dialog; the game it added is
    // both highlighted and the preview's choice.
    launcher_select(0);
    fs::remove(dir / "roms" / "gc.bin");
    rom_path_of[2][0] = 0;
    push_key(SDL_SCANCODE_LEFT);
    push_key(SDL_SCANCODE_RETURN);
    EXPECT_EQ(pass(), LAUNCHER_STAY);
    EXPECT_EQ(dialogs, 1);
    dialog_answer = 1;
    push_key(SDL_SCANCODE_RETURN);
    EXPECT_EQ(pass(), LAUNCHER_STAY);
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(S().sel_col, 1);
    EXPECT_EQ(S().sel_card, 1);
    // A quit event ends the launcher with no game.
    SDL_Event q;
    SDL_zero(q);
    q.type = SDL_EVENT_QUIT;
    SDL_PushEvent(&q);
    EXPECT_EQ(pass(), LAUNCHER_NO_GAME);
    EXPECT_EQ(running, 1);
}

TEST_F(Launcher, TheMouseMovesTheHighlightButNotThePreviewChoice) {
    g_set.launcher_intros = 0;
    // Before the first pass nothing is drawn, so nothing is hit.
    push_mouse(475 + 165, 480, false);
    EXPECT_EQ(pass(), LAUNCHER_STAY);
    EXPECT_EQ(S().sel_col, 0);
    push_mouse(475 + 165, 480, false);
    EXPECT_EQ(pass(), LAUNCHER_STAY);
    EXPECT_EQ(S().sel_row, 0);
    EXPECT_EQ(S().sel_col, 1);
    EXPECT_EQ(S().sel_card, 0);
    push_mouse(640, 650, false);  // Quit
    EXPECT_EQ(pass(), LAUNCHER_STAY);
    EXPECT_EQ(S().sel_row, 2);
    push_mouse(640, 300, true);  // a press outside every region chooses nothing
    EXPECT_EQ(pass(), LAUNCHER_STAY);
    EXPECT_EQ(S().sel_row, 2);
    push_mouse(835 + 10, 500, true);
    EXPECT_EQ(pass(), 2);
    EXPECT_EQ(S().sel_card, 0);
}

TEST_F(Launcher, AHeldPadDirectionStepsAtOnceThenAfter350ThenEvery120) {
    g_set.launcher_intros = 0;
    SDL_Joystick* j = attach_pad();
    ASSERT_TRUE(input_pad_connected());
    EXPECT_EQ(pass(), LAUNCHER_STAY);
    ASSERT_TRUE(SDL_SetJoystickVirtualButton(j, SDL_GAMEPAD_BUTTON_DPAD_RIGHT, true));
    struct Step {
        int64_t dt;
        int col;
    };
    const Step steps[] = {{PERIOD, 1},    {200 * MS, 1}, {150 * MS, 1}, {1 * MS, 2},
                          {120 * MS, 2},  {1 * MS, 0},   {121 * MS, 1}, {121 * MS, 2}};
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; i++) {
        EXPECT_EQ(pass(steps[i].dt), LAUNCHER_STAY);
        EXPECT_EQ(S().sel_col, steps[i].col) << "step " << i;
        EXPECT_EQ(S().sel_card, steps[i].col) << "step " << i;
    }
    ASSERT_TRUE(SDL_SetJoystickVirtualButton(j, SDL_GAMEPAD_BUTTON_DPAD_RIGHT, false));
    EXPECT_EQ(pass(), LAUNCHER_STAY);
    // The stick past 20000 downwards changes the row once.
    ASSERT_TRUE(SDL_SetJoystickVirtualAxis(j, SDL_GAMEPAD_AXIS_LEFTY, 25000));
    EXPECT_EQ(pass(), LAUNCHER_STAY);
    EXPECT_EQ(S().sel_row, 1);
    EXPECT_EQ(pass(), LAUNCHER_STAY);
    EXPECT_EQ(S().sel_row, 1);
    ASSERT_TRUE(SDL_SetJoystickVirtualAxis(j, SDL_GAMEPAD_AXIS_LEFTY, 0));
    EXPECT_EQ(pass(), LAUNCHER_STAY);
    // East asks to quit the launcher: East again cancels, the D-pad picks
    // Quit and South answers; South also chooses a card.
    auto press = [&](SDL_GamepadButton b) {
        EXPECT_TRUE(SDL_SetJoystickVirtualButton(j, b, true));
        EXPECT_EQ(pass(), LAUNCHER_STAY);
        EXPECT_TRUE(SDL_SetJoystickVirtualButton(j, b, false));
        return pass();
    };
    EXPECT_EQ(press(SDL_GAMEPAD_BUTTON_EAST), LAUNCHER_STAY);
    EXPECT_TRUE(S().confirm_quit);
    EXPECT_EQ(press(SDL_GAMEPAD_BUTTON_EAST), LAUNCHER_STAY);
    EXPECT_FALSE(S().confirm_quit);
    EXPECT_EQ(press(SDL_GAMEPAD_BUTTON_EAST), LAUNCHER_STAY);
    EXPECT_EQ(press(SDL_GAMEPAD_BUTTON_DPAD_RIGHT), LAUNCHER_STAY);
    EXPECT_EQ(S().confirm_sel, 1);
    ASSERT_TRUE(SDL_SetJoystickVirtualButton(j, SDL_GAMEPAD_BUTTON_SOUTH, true));
    EXPECT_EQ(pass(), LAUNCHER_NO_GAME);
    ASSERT_TRUE(SDL_SetJoystickVirtualButton(j, SDL_GAMEPAD_BUTTON_SOUTH, false));
    EXPECT_EQ(pass(), LAUNCHER_STAY);
    launcher_select(1);
    EXPECT_EQ(pass(), LAUNCHER_STAY);
    ASSERT_TRUE(SDL_SetJoystickVirtualButton(j, SDL_GAMEPAD_BUTTON_SOUTH, true));
    EXPECT_EQ(pass(), 1);
}

TEST_F(Launcher, TheFirstLoosePickIsRandomAmongTheGamesWithARom) {
    // Seeded alike, the pick is the candidate at SDL_rand(count); without
    // the second ROM the candidates are the first and the third.
    for (int seed = 1; seed <= 6; seed++) {
        launcher_forget();
        const bool two = seed > 3;
        std::snprintf(rom_path_of[1], SHELL_PATH, "%s", two ? "" : (dir / "roms" / "gb.bin").string().c_str());
        SDL_srand((Uint64)seed);
        const int r = (int)SDL_rand(two ? 2 : 3);
        const int want = two ? (r == 0 ? 0 : 2) : r;
        SDL_srand((Uint64)seed);
        ASSERT_EQ(pass(), LAUNCHER_STAY);
        EXPECT_EQ(A().idx, want) << "seed " << seed;
        EXPECT_EQ(A().phase, ATT_WARM);
        EXPECT_EQ(att_on, 1);
        EXPECT_EQ(g_frame, 40u) << "40 frames of warm-up a pass";
        launcher_leave();
    }
}

TEST_F(Launcher, WarmUpShowFadeAndTheThirtyTwoSecondLimit) {
    look_away();
    std::snprintf(rom_path_of[1], SHELL_PATH, "%s", "");
    std::snprintf(rom_path_of[2], SHELL_PATH, "%s", "");
    // 300 frames for these ids: seven passes of 40 and the eighth reaches it.
    for (int i = 0; i < 7; i++) {
        ASSERT_EQ(pass(), LAUNCHER_STAY);
        EXPECT_EQ(A().phase, ATT_WARM);
        EXPECT_EQ(g_frame, 40u * (uint64_t)(i + 1));
    }
    ASSERT_EQ(pass(), LAUNCHER_STAY);
    EXPECT_EQ(A().phase, ATT_SHOW);
    EXPECT_EQ(saves, 1);
    EXPECT_NE(A().snap[0], nullptr);
    EXPECT_EQ(g_frame, 301u) << "the first shown frame runs in the same pass";
    EXPECT_FLOAT_EQ(A().fade, 0.0f);
    const int64_t shown = t_now;

    // Paced: one frame a period, at most four a pass, resynchronised when
    // more than 250 ms late.
    ASSERT_EQ(pass(3 * PERIOD), LAUNCHER_STAY);
    EXPECT_EQ(g_frame, 304u);
    ASSERT_EQ(pass(10 * PERIOD), LAUNCHER_STAY);
    EXPECT_EQ(g_frame, 308u);
    ASSERT_EQ(pass(300 * MS), LAUNCHER_STAY);
    EXPECT_EQ(g_frame, 309u);
    EXPECT_NEAR(A().fade, (double)(t_now - shown) / 900e6, 1e-4);
    ASSERT_EQ(pass(600 * MS), LAUNCHER_STAY);
    EXPECT_FLOAT_EQ(A().fade, 1.0f);

    // The gain follows the volume and the opacity; unfocused with
    // mute_unfocused it is 0.
    if (aud) {
        EXPECT_NEAR(SDL_GetAudioStreamGain(aud), 0.8 * 0.45, 1e-4);
    }
    EXPECT_FLOAT_EQ(att_gain(50, 0.5f, 0, 1), 0.5f * 0.45f * 0.5f);
    EXPECT_FLOAT_EQ(att_gain(50, 0.5f, 1, 0), 0.5f * 0.45f * 0.5f);
    EXPECT_FLOAT_EQ(att_gain(100, 1.0f, 1, 1), 0.0f);
    g_set.mute_unfocused = 1;
    SDL_Event fe;
    SDL_zero(fe);
    fe.type = SDL_EVENT_WINDOW_FOCUS_LOST;
    SDL_PushEvent(&fe);
    ASSERT_EQ(pass(), LAUNCHER_STAY);
    if (aud) {
        EXPECT_FLOAT_EQ(SDL_GetAudioStreamGain(aud), 0.0f);
    }

    // Shown a little over 32 s with no card kept: the fade-out begins...
    t_now = shown + 32000 * MS - 1;
    ASSERT_EQ(pass(1), LAUNCHER_STAY);
    EXPECT_EQ(A().phase, ATT_SHOW);
    ASSERT_EQ(pass(), LAUNCHER_STAY);
    EXPECT_EQ(A().phase, ATT_FADE);
    ASSERT_EQ(pass(450 * MS), LAUNCHER_STAY);
    EXPECT_NEAR(A().fade, 0.5, 1e-3);
    ASSERT_EQ(pass(450 * MS), LAUNCHER_STAY);
    EXPECT_EQ(A().phase, ATT_IDLE);
    EXPECT_EQ(A().last, 0);
    EXPECT_FLOAT_EQ(A().fade, 0.0f);

    // ...and the only game with a ROM comes back, from its snapshot: no
    // warm-up, showing in the same pass.
    const uint64_t at = g_frame;
    ASSERT_EQ(pass(), LAUNCHER_STAY);
    EXPECT_EQ(A().idx, 0);
    EXPECT_EQ(A().phase, ATT_SHOW);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(boots[0], 2);
    EXPECT_EQ(saves, 1) << "the snapshot is taken once";
    EXPECT_EQ(g_frame, 301u) << "restored to where the warm-up ended, then one frame (from " << at << ")";

    // Kept selected, the preview goes on past 32 s.
    launcher_select(0);
    for (int s = 0; s < 40; s++) ASSERT_EQ(pass(1000 * MS), LAUNCHER_STAY);
    EXPECT_EQ(A().phase, ATT_SHOW);
    EXPECT_EQ(A().idx, 0);
}

// What the strafe patches read in each preview frame, warm-up and show.
std::vector<std::pair<int32_t, int32_t>> preview_strafe;
void strafe_vblank(void) {
    on_vblank();
    if (att_on) preview_strafe.push_back({g_strafe_speed, g_strafe_mul});
}

// Play left the strafe speed at the user's fastest; a preview moves as the
// game itself does all the same, from its first warm-up frame.
TEST_F(Launcher, PreviewsRunAtTheGamesOwnStrafeSpeed) {
    look_away();
    g_set.strafe_speed = 2;
    g_strafe_speed = 6144;
    g_strafe_mul = 256;
    preview_strafe.clear();
    gen_vblank_cb = strafe_vblank;
    until_showing(10);
    for (int i = 0; i < 4; i++) ASSERT_EQ(pass(), LAUNCHER_STAY);
    gen_vblank_cb = on_vblank;
    ASSERT_GT(preview_strafe.size(), 300u);
    for (const auto& [speed, mul] : preview_strafe) {
        ASSERT_EQ(speed, 3072);
        ASSERT_EQ(mul, 128);
    }
}

TEST_F(Launcher, AFirmChoiceDropsAWarmingGameAndFadesAShowingOneFromItsOpacity) {
    // Seeded so the first, loose pick is the first game while the second
    // card is highlighted. The clock starts at zero, so the fade that takes
    // over below begins before it.
    SDL_srand(7);
    launcher_select(1);
    ASSERT_EQ(pass(1), LAUNCHER_STAY);
    ASSERT_EQ(A().idx, 0);
    until_showing(10, 1);
    const int64_t shown = t_now;
    // Held 400 ms the card is still loose; a moment later it is firm.
    ASSERT_EQ(pass(200 * MS), LAUNCHER_STAY);
    EXPECT_EQ(A().phase, ATT_SHOW);
    ASSERT_EQ(pass(400 * MS - t_now), LAUNCHER_STAY);
    EXPECT_EQ(A().phase, ATT_SHOW);
    const float before = A().fade;
    EXPECT_NEAR(before, (double)(t_now - shown) / 900e6, 1e-3);
    ASSERT_EQ(pass(2), LAUNCHER_STAY);
    EXPECT_EQ(A().phase, ATT_FADE);
    EXPECT_LT(A().phase_start, 0) << "the fade starts before the clock's zero";
    EXPECT_NEAR(A().fade, before, 2e-3) << "from the present opacity, not from full";
    ASSERT_EQ(pass(100 * MS), LAUNCHER_STAY);
    EXPECT_NEAR(A().fade, before - 100.0 / 900.0, 2e-3);
    ASSERT_EQ(pass(900 * MS), LAUNCHER_STAY);
    EXPECT_EQ(A().phase, ATT_IDLE);
    EXPECT_EQ(A().last, 0);
    // The held card's game is picked next, whatever the random source says.
    ASSERT_EQ(pass(), LAUNCHER_STAY);
    EXPECT_EQ(A().idx, 1);
    EXPECT_EQ(A().phase, ATT_WARM);

    // Another card held while this one warms up: dropped once it is firm.
    launcher_select(2);
    ASSERT_EQ(pass(1 * MS), LAUNCHER_STAY);
    ASSERT_EQ(pass(400 * MS), LAUNCHER_STAY);
    EXPECT_EQ(A().idx, 1);
    EXPECT_EQ(A().phase, ATT_WARM);
    EXPECT_EQ(boots[2], 0);
    ASSERT_EQ(pass(1 * MS), LAUNCHER_STAY);
    EXPECT_EQ(A().idx, 2);
    EXPECT_EQ(A().phase, ATT_WARM);
    EXPECT_EQ(boots[2], 1);
    EXPECT_EQ(g_frame, 40u) << "its warm-up starts in the same pass";
}

TEST_F(Launcher, ARefusedSnapshotIsDroppedAndAVanishedRomEmptiesItsSlot) {
    look_away();
    rom_path_of[1][0] = rom_path_of[2][0] = 0;
    until_showing(20);
    ASSERT_NE(A().snap[0], nullptr);
    launcher_leave();
    refuse = 1;
    ASSERT_EQ(pass(), LAUNCHER_STAY);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(A().snap[0], nullptr) << "forgotten";
    EXPECT_EQ(boots[0], 3) << "booted again after the refusal";
    EXPECT_EQ(A().phase, ATT_WARM);
    EXPECT_EQ(g_frame, 40u);
    refuse = 0;
    until_showing(20);
    EXPECT_NE(A().snap[0], nullptr) << "a fresh snapshot after the new warm-up";

    // The ROM file is gone: its slot is emptied and nothing shows.
    launcher_leave();
    fs::remove(dir / "roms" / "ga.bin");
    ASSERT_EQ(pass(), LAUNCHER_STAY);
    EXPECT_EQ(rom_path_of[0][0], 0);
    EXPECT_EQ(A().phase, ATT_IDLE);
    ASSERT_EQ(pass(), LAUNCHER_STAY);
    EXPECT_EQ(A().idx, -1) << "no candidate is left";
    // A file that is another game's dump is refused the same way.
    std::snprintf(rom_path_of[2], SHELL_PATH, "%s", (dir / "roms" / "gb.bin").string().c_str());
    ASSERT_EQ(pass(), LAUNCHER_STAY);
    EXPECT_EQ(rom_path_of[2][0], 0);
}

TEST_F(Launcher, TurningIntrosOffStopsThePreviewAndLeavingStopsItToo) {
    look_away();
    until_showing(20);
    ASSERT_EQ(pass(300 * MS), LAUNCHER_STAY);
    ASSERT_GT(A().fade, 0.0f);
    g_set.launcher_intros = 0;
    ASSERT_EQ(pass(), LAUNCHER_STAY);
    EXPECT_EQ(A().phase, ATT_IDLE);
    EXPECT_FLOAT_EQ(A().fade, 0.0f);
    EXPECT_EQ(att_on, 0);

    g_set.launcher_intros = 1;
    until_showing(20);
    launcher_select(1);
    push_key(SDL_SCANCODE_RETURN);
    EXPECT_EQ(pass(), 1);
    launcher_leave();
    EXPECT_EQ(att_on, 0);
    EXPECT_EQ(A().phase, ATT_IDLE);
    EXPECT_FLOAT_EQ(A().fade, 0.0f);
    if (aud) {
        EXPECT_EQ(SDL_GetAudioStreamQueued(aud), 0);
    }
}

// Esc on the launcher asks before quitting, as the menu's Quit does: the
// key held over several passes (its repeats) leaves the dialog open, Esc
// again cancels it, and only Quit (by keys or by a click) ends the launcher.
TEST_F(Launcher, QuitByEscAsksFirst) {
    g_set.launcher_intros = 0;
    auto key_up = [](SDL_Scancode sc) {
        SDL_Event e;
        SDL_zero(e);
        e.type = SDL_EVENT_KEY_UP;
        e.key.scancode = sc;
        SDL_PushEvent(&e);
    };
    EXPECT_EQ(pass(), LAUNCHER_STAY);
    push_key(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(pass(), LAUNCHER_STAY);
    EXPECT_TRUE(S().confirm_quit);
    EXPECT_EQ(S().confirm_sel, 0) << "Cancel first";
    for (int i = 0; i < 6; i++) {  // held: the platform repeats it
        push_key(SDL_SCANCODE_ESCAPE, true);
        EXPECT_EQ(pass(), LAUNCHER_STAY);
        EXPECT_TRUE(S().confirm_quit) << "pass " << i;
    }
    key_up(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(pass(), LAUNCHER_STAY);
    // Cards do not move under the dialog; Enter answers Cancel.
    push_key(SDL_SCANCODE_DOWN);
    push_key(SDL_SCANCODE_RETURN);
    EXPECT_EQ(pass(), LAUNCHER_STAY);
    EXPECT_FALSE(S().confirm_quit);
    EXPECT_EQ(S().sel_row, 0);
    key_up(SDL_SCANCODE_RETURN);
    EXPECT_EQ(pass(), LAUNCHER_STAY);
    // Esc again cancels.
    push_key(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(pass(), LAUNCHER_STAY);
    key_up(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(pass(), LAUNCHER_STAY);
    push_key(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(pass(), LAUNCHER_STAY);
    EXPECT_FALSE(S().confirm_quit);
    key_up(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(pass(), LAUNCHER_STAY);

    // The mouse: Cancel closes it, Quit ends the launcher; a click that
    // misses both buttons changes nothing.
    push_key(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(pass(), LAUNCHER_STAY);
    push_mouse(LAUNCHER_QUIT_BTN_X[1] + 20, LAUNCHER_QUIT_BTN_Y + 20, false);
    EXPECT_EQ(pass(), LAUNCHER_STAY);
    EXPECT_EQ(S().confirm_sel, 1);
    push_mouse(640, 300, true);
    EXPECT_EQ(pass(), LAUNCHER_STAY);
    EXPECT_TRUE(S().confirm_quit);
    push_mouse(LAUNCHER_QUIT_BTN_X[0] + 20, LAUNCHER_QUIT_BTN_Y + 20, true);
    EXPECT_EQ(pass(), LAUNCHER_STAY);
    EXPECT_FALSE(S().confirm_quit);
    EXPECT_EQ(S().sel_row, 0) << "the click on Cancel chose no card";

    // Keys: Right picks Quit, Enter answers it.
    const fs::path shots = dir / "shots";
    fs::create_directories(shots);
    std::snprintf(opt.shots[0].text, sizeof opt.shots[0].text, "%s", (shots / "quit_dialog.bmp").string().c_str());
    opt.shots[0].tick = tick + 1;
    opt.nshots = 1;
    push_key(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(pass(), LAUNCHER_STAY);
    push_key(SDL_SCANCODE_RIGHT);
    EXPECT_EQ(pass(), LAUNCHER_STAY);
    ASSERT_TRUE(fs::exists(shots / "quit_dialog.bmp"));
    push_key(SDL_SCANCODE_RETURN);
    EXPECT_EQ(pass(), LAUNCHER_NO_GAME);
    EXPECT_FALSE(S().confirm_quit);
    EXPECT_EQ(running, 0) << "the launcher ends with no game; the program decides the rest";
}

namespace {

bool brightish(int r, int g, int b) { return r + g + b > 150; }

}  // namespace

// The launcher's settings are a screen of their own: the picker's title,
// buttons and footer do not show around the menu (the old drawing left
// them there, dimmed), the menu's own parts do.
TEST_F(Launcher, SettingsDrawAsTheirOwnScreen) {
    g_set.launcher_intros = 0;
    t_now = 5000 * MS;  // the title has eased in
    const fs::path shots = dir / "shots";
    fs::create_directories(shots);
    std::snprintf(opt.shots[0].text, sizeof opt.shots[0].text, "%s", (shots / "picker.bmp").string().c_str());
    opt.shots[0].tick = 1;
    std::snprintf(opt.shots[1].text, sizeof opt.shots[1].text, "%s", (shots / "settings.bmp").string().c_str());
    opt.shots[1].tick = 4;
    opt.nshots = 2;
    EXPECT_EQ(pass(), LAUNCHER_STAY);
    EXPECT_EQ(pass(), LAUNCHER_STAY);
    push_key(SDL_SCANCODE_DOWN);
    push_key(SDL_SCANCODE_RETURN);
    EXPECT_EQ(pass(), LAUNCHER_STAY);
    ASSERT_TRUE(menu_is_open());
    for (int i = 0; i < 3; i++) EXPECT_EQ(pass(), LAUNCHER_STAY);
    const fs::path picker = shots / "picker.bmp", settings = shots / "settings.bmp";
    ASSERT_TRUE(fs::exists(picker) && fs::exists(settings));
    struct Region {
        const char* what;
        int x0, y0, x1, y1;
    } gone[] = {
        {"the logo's title", 520, 30, 760, 100},
        {"the picker's footer", 700, 684, 1220, 706},
        {"the Quit button's label", 600, 640, 680, 672},
    };
    for (const Region& r : gone) {
        EXPECT_GT(canvas_pixels(picker, r.x0, r.y0, r.x1, r.y1, brightish), 20) << r.what << " on the picker";
        EXPECT_EQ(canvas_pixels(settings, r.x0, r.y0, r.x1, r.y1, brightish), 0) << r.what << " behind the menu";
    }
    // The menu itself: its title and its footer.
    EXPECT_GT(canvas_pixels(settings, 58, 52, 400, 110, brightish), 100);
    EXPECT_GT(canvas_pixels(settings, 800, 640, 1220, 662, brightish), 50);
    // No card hides behind the menu to answer a click.
    EXPECT_EQ(S().nhits, 0);
    menu_close();
}

// The "now showing" marker sits in the card's top-right corner, clear of
// the statistics line, and a statistics line too long for the card ends
// in whole words.
TEST_F(Launcher, TheLiveMarkerAndAlongCareerLineStayInsideTheCard) {
    look_away();
    rom_path_of[1][0] = rom_path_of[2][0] = 0;
    CareerStats* cs = stats_for("ga");
    cs->play_seconds = 987654;
    cs->best_campaign = 12;
    cs->objectives = 12345;
    until_showing(20);
    ASSERT_EQ(pass(1000 * MS), LAUNCHER_STAY);
    ASSERT_FLOAT_EQ(A().fade, 1.0f);
    // At the marker's brightest moment: sin(6t) = 1.
    const double two_pi = 6.283185307179586;
    const double k = std::ceil(((double)t_now / 1e9 * 6.0 - two_pi / 4) / two_pi);
    const int64_t at = (int64_t)((two_pi / 4 + two_pi * k) / 6.0 * 1e9);
    const fs::path shots = dir / "shots";
    fs::create_directories(shots);
    std::snprintf(opt.shots[0].text, sizeof opt.shots[0].text, "%s", (shots / "marker.bmp").string().c_str());
    opt.shots[0].tick = tick;
    opt.nshots = 1;
    ASSERT_EQ(pass(at - t_now), LAUNCHER_STAY);
    const fs::path bmp = shots / "marker.bmp";
    ASSERT_TRUE(fs::exists(bmp));
    auto red = [](int r, int g, int b) { return r > 150 && g < 110 && b < 90; };
    const int x = 115, y = 412;  // the first card, not selected
    EXPECT_GT(canvas_pixels(bmp, x + 290, y + 10, x + 330, y + 45, red), 40) << "in the top-right corner";
    EXPECT_EQ(canvas_pixels(bmp, x, y + 120, x + 330, y + 168, red), 0) << "not on the statistics line";
    // The career line keeps 16 units from the card's sides.
    EXPECT_GT(canvas_pixels(bmp, x + 20, y + 138, x + 310, y + 160, brightish), 50);
    // (Clear of the card's border and its cut corner.)
    EXPECT_EQ(canvas_pixels(bmp, x + 4, y + 138, x + 14, y + 150, brightish), 0);
    EXPECT_EQ(canvas_pixels(bmp, x + 316, y + 138, x + 326, y + 150, brightish), 0);
    *cs = CareerStats{};
}

// The message line at several window sizes: a message the left of the
// buttons cannot hold takes the footer's line below them, never the Quit
// button's place, and a long path in it loses its middle, so the path's
// start, the file's name and the words after it all show inside the canvas.
TEST_F(Launcher, MessagesStayClearOfTheButtonsAndKeepAPathsEnds) {
    g_set.launcher_intros = 0;
    t_now = 5000 * MS;  // the title has eased in
    const fs::path shots = dir / "shots";
    fs::create_directories(shots);
    const std::string long_folder = "/home/a-player-with-a-long-name/Games/Collections/Sega Genesis and Mega Drive/"
                                    "dumps sorted by year/1990s/helicopter action/the ones that need a second look";
    const std::string bad_rom = long_folder + "/Sarnel.bin cannot be opened: no game started";
    const std::string no_folder =
        "No settings folder could be made (not even /dev/null/SarnelVantorHD/): nothing will be saved";
    struct Case {
        const char* what;
        std::string text;
        std::string head, tail;  // what the drawn line starts and ends with
        bool beside;             // left of the buttons, the footer kept
    } cases[] = {
        {"a bad ROM argument", bad_rom, "/home/a-player", "/Sarnel.bin cannot be opened: no game started", false},
        {"the settings-folder notice", no_folder, "No settings folder", "nothing will be saved", false},
        {"a short one", "Sarnel Vantor added", "Sarnel Vantor added", "Sarnel Vantor added", true},
    };
    ASSERT_GT(bad_rom.size(), 180u);
    auto amber = [](int r, int g, int b) { return r > 180 && g > 120 && g < 200 && b < 90; };
    auto light = [](int r, int g, int b) { return r > 120 && g > 120 && b > 100; };
    const int sizes[][2] = {{1280, 720}, {1920, 1080}, {960, 720}, {1600, 720}, {800, 450}};
    for (const auto& sz : sizes) {
        SDL_SetWindowSize(win, sz[0], sz[1]);
        SDL_SyncWindow(win);
        int ow = 0, oh = 0;
        ASSERT_TRUE(SDL_GetCurrentRenderOutputSize(ren, &ow, &oh));
        ASSERT_EQ(ow, sz[0]);
        ASSERT_EQ(oh, sz[1]);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(sz[0]) + "x" + std::to_string(sz[1]));
            say_long(c.text.c_str());
            const fs::path bmp = shots / (std::to_string(sz[0]) + "x" + std::to_string(sz[1]) + "_" +
                                          std::to_string(&c - cases) + ".bmp");
            std::snprintf(opt.shots[0].text, sizeof opt.shots[0].text, "%s", bmp.string().c_str());
            opt.shots[0].tick = tick;
            opt.nshots = 1;
            ASSERT_EQ(pass(), LAUNCHER_STAY);
            ASSERT_TRUE(fs::exists(bmp));
            const std::string line = S().message;
            EXPECT_EQ(line.rfind(c.head, 0), 0u) << line;
            ASSERT_GE(line.size(), c.tail.size()) << line;
            EXPECT_EQ(line.substr(line.size() - c.tail.size()), c.tail) << line;
            EXPECT_EQ(line.find("...") != std::string::npos, &c == cases) << line;
            const float end = S().message_x + ui_text_w(0, line.c_str());
            EXPECT_LE(end, 1220.5f) << line;
            const float y = S().message_y;
            EXPECT_EQ(y, c.beside ? 650.0f : 684.0f);
            // Drawn where it says, to its last letters.
            EXPECT_GT(canvas_pixels(bmp, 60, y, 120, y + 22, amber), 20);
            EXPECT_GT(canvas_pixels(bmp, end - 40, y, end, y + 22, amber), 10);
            // Nothing of it on the Settings or Quit button, nor past the
            // footer's right end.
            EXPECT_EQ(canvas_pixels(bmp, 530, 592, 750, 674, amber), 0);
            EXPECT_EQ(canvas_pixels(bmp, 1222, 600, 1280, 720, amber), 0);
            // The Quit button's label still reads.
            EXPECT_GT(canvas_pixels(bmp, 600, 640, 680, 672, light), 20);
            // The footer's key hint (its right end) shows unless the
            // message took its line.
            const int hint = canvas_pixels(bmp, 1100, 684, 1220, 706, light);
            if (c.beside) EXPECT_GT(hint, 20);
            else EXPECT_EQ(hint, 0);
        }
    }
    // Gone when its time is up: the footer comes back.
    say("Sarnel Vantor added and a few more words to take the whole line below the buttons");
    ASSERT_EQ(pass(), LAUNCHER_STAY);
    EXPECT_EQ(S().message_y, 684.0f);
    ASSERT_EQ(pass(2100 * MS), LAUNCHER_STAY);
    EXPECT_STREQ(S().message, "");
    SDL_SetWindowSize(win, 1280, 720);
    SDL_SyncWindow(win);
}

TEST_F(Launcher, AnHdPackRequestLeavesWithThatGame) {
    g_set.launcher_intros = 0;
    pack_request = 3;
    EXPECT_EQ(pass(), 2);
}

TEST_F(Launcher, Pictures) {
    // Without ROMs: every card says so; the highlighted one how to add it.
    const fs::path shots = dir / "shots";
    fs::create_directories(shots);
    g_set.launcher_intros = 0;
    std::memset(rom_path_of, 0, sizeof rom_path_of);
    std::snprintf(opt.shots[0].text, sizeof opt.shots[0].text, "%s", (shots / "no_roms.bmp").string().c_str());
    opt.shots[0].tick = 2;
    opt.nshots = 1;
    CareerStats* cs = stats_for("gb");
    cs->play_seconds = 3725;
    cs->best_campaign = 0;
    cs->objectives = 1;
    for (int i = 0; i < 3; i++) ASSERT_EQ(pass(), LAUNCHER_STAY);
    ASSERT_TRUE(fs::exists(shots / "no_roms.bmp"));

    // The continue prompt over a state file with a gradient picture.
    games[0].title = "Gradient Test";
    game = &games[0];
    char path[SHELL_PATH];
    ASSERT_TRUE(state_path(path, sizeof path, 0));
    std::vector<uint8_t> st(STATE_SNAP_OFF + 100, 0);
    std::memcpy(st.data(), "SAHDST02", 8);
    for (int y = 0; y < STATE_THUMB_H; y++)
        for (int x = 0; x < STATE_THUMB_W; x++) {
            const uint32_t v = 0xFF000000u | (uint32_t)(x * 255 / 159) << 16 | (uint32_t)(y * 255 / 111) << 8 | 0x40;
            std::memcpy(&st[STATE_HEADER + (size_t)(y * STATE_THUMB_W + x) * 4], &v, 4);
        }
    std::ofstream(path, std::ios::binary).write((const char*)st.data(), (std::streamsize)st.size());
    tick = 10;
    opt.max_ticks = 14;
    std::snprintf(opt.shots[0].text, sizeof opt.shots[0].text, "%s", (shots / "prompt.bmp").string().c_str());
    opt.shots[0].tick = 12;
    std::snprintf(opt.keys[0].text, sizeof opt.keys[0].text, "Down");
    opt.keys[0].tick = 11;
    opt.nkeys = 1;
    const NewestState ns = newest_state();
    ASSERT_EQ(ns.slot, 0);
    EXPECT_EQ(continue_prompt(ns.slot, ns.when), ANSWER_BACK) << "ended by the --frames limit";
    EXPECT_EQ(tick, 14);
    ASSERT_TRUE(fs::exists(shots / "prompt.bmp"));
    {
        SDL_Surface* raw = SDL_LoadBMP((shots / "prompt.bmp").string().c_str());
        ASSERT_NE(raw, nullptr);
        SDL_Surface* s = SDL_ConvertSurface(raw, SDL_PIXELFORMAT_XRGB8888);
        SDL_DestroySurface(raw);
        // The window is the canvas size: the picture spans x 440-840, y 130-410.
        auto px = [&](int x, int y) { return ((const uint32_t*)((const uint8_t*)s->pixels + y * s->pitch))[x]; };
        const uint32_t tl = px(450, 140), br = px(830, 400);
        EXPECT_LT((tl >> 16) & 0xFF, 40u);
        EXPECT_GT((br >> 16) & 0xFF, 200u);
        EXPECT_GT((br >> 8) & 0xFF, 200u);
        SDL_DestroySurface(s);
    }

    // The picker, starting on Original for that setting; the limit ends it
    // as Back, so nothing is written.
    running = 0;
    g_set.difficulty = 2;
    opt.max_ticks = 24;
    opt.dbg.prompt = 1;
    opt.nkeys = 0;
    std::snprintf(opt.shots[0].text, sizeof opt.shots[0].text, "%s", (shots / "picker.bmp").string().c_str());
    opt.shots[0].tick = 22;
    EXPECT_EQ(pick_difficulty(), 0);
    EXPECT_EQ(g_set.difficulty, 2);
    ASSERT_TRUE(fs::exists(shots / "picker.bmp"));
    game = nullptr;
}

TEST_F(Launcher, PickerAnswersWriteTheDifficultyAndTheSpeed) {
    games[0].title = "Picker";
    game = &games[0];
    opt.dbg.prompt = 1;
    struct Row {
        int setting;
        const char* keys[3];
        int ret, difficulty, authentic;
    };
    const Row rows[] = {
        {1, {"Down", "Return", nullptr}, 1, 0, 0},    // Remastered first, Down is Recruit
        {1, {"Up", "Return", nullptr}, 1, 2, 1},      // wraps to Original
        {0, {"Return", nullptr, nullptr}, 1, 0, 0},   // Recruit's row first
        {2, {"S", "Space", nullptr}, 1, 1, 0},        // Original's row first, then Remastered
        {1, {"Down", "Escape", nullptr}, 0, 1, 1},    // Back leaves the settings alone
        {1, {"Backspace", nullptr, nullptr}, 0, 1, 1},
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        const Row& r = rows[i];
        g_set.difficulty = r.setting;
        g_set.authentic_speed = 1;
        running = 0;
        tick = 0;
        opt.max_ticks = 50;
        opt.nkeys = 0;
        for (int k = 0; k < 3 && r.keys[k]; k++) {
            opt.keys[k].tick = (uint64_t)(2 + 2 * k);
            std::snprintf(opt.keys[k].text, sizeof opt.keys[k].text, "%s", r.keys[k]);
            opt.nkeys = k + 1;
        }
        EXPECT_EQ(pick_difficulty(), r.ret) << "row " << i;
        if (r.ret) {
            EXPECT_EQ(g_set.difficulty, r.difficulty) << "row " << i;
            EXPECT_EQ(g_difficulty, r.difficulty) << "row " << i;
            EXPECT_EQ(g_set.authentic_speed, r.authentic) << "row " << i;
            settings_defaults(&g_set);
            ASSERT_EQ(settings_load(settings_path), 1);
            EXPECT_EQ(g_set.difficulty, r.difficulty) << "settings.ini, row " << i;
            EXPECT_EQ(g_set.authentic_speed, r.authentic) << "settings.ini, row " << i;
        } else {
            EXPECT_EQ(g_set.difficulty, r.setting) << "row " << i;
        }
        EXPECT_LT(tick, 50) << "row " << i;
    }
    // Skipped: an input script, or a --frames run without SA_PROMPT.
    use_script = 1;
    EXPECT_EQ(pick_difficulty(), 1);
    use_script = 0;
    opt.dbg.prompt = 0;
    const int64_t before = tick;
    EXPECT_EQ(pick_difficulty(), 1);
    EXPECT_EQ(tick, before);
    game = nullptr;
}

TEST_F(Launcher, PromptRowsByKeysAndMouse) {
    games[0].title = "Prompt";
    game = &games[0];
    struct Row {
        const char* keys[3];
        int answer;
    };
    const Row rows[] = {
        {{"Return", nullptr, nullptr}, ANSWER_CONTINUE},
        {{"Down", "Return", nullptr}, ANSWER_LOAD},
        {{"S", "S", "Return"}, ANSWER_NEW},
        {{"Up", "Space", nullptr}, ANSWER_NEW},
        {{"Escape", nullptr, nullptr}, ANSWER_BACK},
        {{"Down", "Backspace", nullptr}, ANSWER_BACK},
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        running = 0;
        tick = 0;
        opt.max_ticks = 50;
        opt.nkeys = 0;
        for (int k = 0; k < 3 && rows[i].keys[k]; k++) {
            opt.keys[k].tick = (uint64_t)(2 + 2 * k);
            std::snprintf(opt.keys[k].text, sizeof opt.keys[k].text, "%s", rows[i].keys[k]);
            opt.nkeys = k + 1;
        }
        EXPECT_EQ(continue_prompt(-1, 0), rows[i].answer) << "row " << i;
    }
    // Alt+Return toggles fullscreen and chooses nothing; the mouse chooses
    // the row it presses.
    running = 0;
    opt.max_ticks = 0;
    opt.nkeys = 0;
    push_key(SDL_SCANCODE_RETURN, false, SDL_KMOD_LALT);
    push_mouse(640, 560, false);
    push_mouse(640, 620, true);
    EXPECT_EQ(continue_prompt(-1, 0), ANSWER_NEW);
    EXPECT_EQ(toggles, 1);
    game = nullptr;
}

#ifdef STANDIN_DIR
TEST_F(Launcher, AStandInPlaysBehindTheCards) {
    api_set_game_table(nullptr, 0, nullptr);
    api_set_snapshot(nullptr);
    const char* slot_ids[3] = {"sarnel", "morvai", "ruvol"};
    for (int i = 0; i < 3; i++) {
        std::snprintf(rom_path_of[i], SHELL_PATH, "%s/%s.bin", STANDIN_DIR, slot_ids[i]);
        const GameInfo* g = identify_file(rom_path_of[i]);
        if (!g || g != api_game_at(i)) GTEST_SKIP() << "the slots do not hold the stand-in cartridges";
    }
    const fs::path shots = dir / "shots";
    fs::create_directories(shots);
    // Seeded so the first, loose pick is already the first card.
    Uint64 seed = 1;
    for (;; seed++) {
        SDL_srand(seed);
        if (SDL_rand(3) == 0) break;
    }
    SDL_srand(seed);
    std::snprintf(opt.shots[0].text, sizeof opt.shots[0].text, "%s", (shots / "preview.bmp").string().c_str());
    opt.shots[0].tick = 90;
    std::snprintf(opt.shots[1].text, sizeof opt.shots[1].text, "%s", (shots / "warming.bmp").string().c_str());
    opt.shots[1].tick = 3;
    opt.nshots = 2;
    for (int i = 0; i < 91; i++) ASSERT_EQ(pass(), LAUNCHER_STAY);
    EXPECT_EQ(A().idx, 0);
    EXPECT_EQ(A().phase, ATT_SHOW);
    EXPECT_FLOAT_EQ(A().fade, 1.0f);
    EXPECT_GT(g_frame, 360u);
    SDL_Surface* raw[2] = {SDL_LoadBMP((shots / "preview.bmp").string().c_str()),
                           SDL_LoadBMP((shots / "warming.bmp").string().c_str())};
    ASSERT_TRUE(raw[0] && raw[1]);
    // Behind the dim the game's picture shows between the title and the
    // cards; while it warms up that band is the bare background.
    auto band_differs = [&](SDL_Surface* a, SDL_Surface* b) {
        int differ = 0;
        SDL_Surface* ca = SDL_ConvertSurface(a, SDL_PIXELFORMAT_XRGB8888);
        SDL_Surface* cb = SDL_ConvertSurface(b, SDL_PIXELFORMAT_XRGB8888);
        for (int y = 250; y < 380; y += 2)
            for (int x = 200; x < 1080; x += 2) {
                const uint32_t pa = ((const uint32_t*)((const uint8_t*)ca->pixels + y * ca->pitch))[x];
                const uint32_t pb = ((const uint32_t*)((const uint8_t*)cb->pixels + y * cb->pitch))[x];
                differ += (pa & 0xFFFFFF) != (pb & 0xFFFFFF);
            }
        SDL_DestroySurface(ca);
        SDL_DestroySurface(cb);
        return differ;
    };
    EXPECT_GT(band_differs(raw[0], raw[1]), 1000);
    SDL_DestroySurface(raw[0]);
    SDL_DestroySurface(raw[1]);
    launcher_leave();
    gen_vblank_cb = nullptr;
}
#endif
