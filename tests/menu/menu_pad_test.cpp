// The menu on SDL virtual gamepads: held directions with their delay and
// repeat on the driven clock, the buttons as the platform reports them,
// and the footer in the pad family's own names.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <utility>
#include <vector>

#include "shell/screens/menu.h"
#include "tests/menu/menu_fixture.h"
#include "tests/support/virtual_pad.h"

using namespace menutest;

namespace {

const Uint16 XBOX_V = 0x045e, XBOX_P = 0x02ea;
const Uint16 SONY_V = 0x054c, PS4_P = 0x09cc;

class MenuPad : public ::testing::Test {
protected:
    MenuHost host;
    std::vector<std::pair<SDL_JoystickID, SDL_Joystick*>> attached;

    void SetUp() override {
        SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
        ASSERT_TRUE(SDL_Init(SDL_INIT_GAMEPAD)) << SDL_GetError();
        reset_world();
        host = full_host();
        menu_init(&host);
        input_init();
        pump();
    }
    void TearDown() override {
        menu_close();
        menu_init(nullptr);
        input_shutdown();
        for (auto& [id, j] : attached) {
            SDL_CloseJoystick(j);
            SDL_DetachVirtualJoystick(id);
        }
        attached.clear();
        SDL_Quit();
        clock_set_source(nullptr);
    }
    const MenuState& S() { return *menu_state(); }

    // Every pending event goes to the input module and the menu, as the
    // loops that show the menu do.
    void pump() {
        SDL_UpdateJoysticks();
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            input_event(&e);
            menu_event(&e);
        }
    }
    SDL_Joystick* attach(Uint16 vendor, Uint16 product) {
        SDL_JoystickID id = virtual_pad_attach(vendor, product);
        EXPECT_NE(id, 0u) << SDL_GetError();
        SDL_Joystick* j = virtual_pad_open(id);
        EXPECT_NE(j, nullptr) << SDL_GetError();
        attached.push_back({id, j});
        pump();
        return j;
    }
    void button(SDL_Joystick* j, int b, bool down) {
        ASSERT_TRUE(SDL_SetJoystickVirtualButton(j, b, down)) << SDL_GetError();
        pump();
    }
    void press(SDL_Joystick* j, int b) {
        button(j, b, true);
        button(j, b, false);
    }
    void axis(SDL_Joystick* j, int a, int v) {
        ASSERT_TRUE(SDL_SetJoystickVirtualAxis(j, a, (Sint16)v)) << SDL_GetError();
        pump();
    }
    // One pass of a loop that shows the menu, ms after the last one.
    void pass(uint64_t ms) {
        advance_ms(ms);
        pump();
        menu_update();
    }
};

}  // namespace

TEST_F(MenuPad, HeldDirectionMovesAtOnceThenAfterTheDelayThenRepeats) {
    SDL_Joystick* j = attach(XBOX_V, XBOX_P);
    menu_open();
    button(j, SDL_GAMEPAD_BUTTON_DPAD_DOWN, true);
    pass(0);
    EXPECT_EQ(S().main_focus, 1);  // at once
    pass(350);
    EXPECT_EQ(S().main_focus, 1);  // not yet: more than 350 ms
    pass(1);
    EXPECT_EQ(S().main_focus, 2);
    pass(85);
    EXPECT_EQ(S().main_focus, 2);  // repeats need more than 85 ms
    pass(1);
    EXPECT_EQ(S().main_focus, 3);
    pass(86);
    EXPECT_EQ(S().main_focus, 4);
    pass(40);
    pass(40);
    EXPECT_EQ(S().main_focus, 4);
    pass(10);
    EXPECT_EQ(S().main_focus, 5);
    // Released: the next press moves at once, and the delay starts again.
    button(j, SDL_GAMEPAD_BUTTON_DPAD_DOWN, false);
    pass(5);
    EXPECT_EQ(S().main_focus, 5);
    button(j, SDL_GAMEPAD_BUTTON_DPAD_UP, true);
    pass(1);
    EXPECT_EQ(S().main_focus, 4);
    pass(100);
    EXPECT_EQ(S().main_focus, 4);
    button(j, SDL_GAMEPAD_BUTTON_DPAD_UP, false);
}

TEST_F(MenuPad, StickPastTheThresholdAndDirectionOrder) {
    SDL_Joystick* j = attach(XBOX_V, XBOX_P);
    menu_open();
    axis(j, SDL_GAMEPAD_AXIS_LEFTY, 20000);  // not past it
    pass(0);
    EXPECT_EQ(S().main_focus, 0);
    axis(j, SDL_GAMEPAD_AXIS_LEFTY, 20001);
    pass(0);
    EXPECT_EQ(S().main_focus, 1);
    axis(j, SDL_GAMEPAD_AXIS_LEFTY, 0);
    pass(1);
    // Right enters the Save State grid; up wins over right when both show.
    axis(j, SDL_GAMEPAD_AXIS_LEFTX, 30000);
    pass(1);
    EXPECT_EQ(S().pane, 1);
    axis(j, SDL_GAMEPAD_AXIS_LEFTX, 0);
    pass(1);
    button(j, SDL_GAMEPAD_BUTTON_DPAD_RIGHT, true);
    button(j, SDL_GAMEPAD_BUTTON_DPAD_UP, true);
    pass(1);
    EXPECT_EQ(S().slot_focus, 9);  // up from the first row wraps to the last
    button(j, SDL_GAMEPAD_BUTTON_DPAD_RIGHT, false);
    button(j, SDL_GAMEPAD_BUTTON_DPAD_UP, false);
    axis(j, SDL_GAMEPAD_AXIS_LEFTX, -25000);
    pass(1);
    EXPECT_EQ(S().pane, 0);
}

TEST_F(MenuPad, Buttons) {
    SDL_Joystick* j = attach(XBOX_V, XBOX_P);
    menu_open();
    key(SDL_SCANCODE_DOWN, 3);
    press(j, SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER);
    EXPECT_EQ(S().settings_tab, 1);
    press(j, SDL_GAMEPAD_BUTTON_LEFT_SHOULDER);
    press(j, SDL_GAMEPAD_BUTTON_LEFT_SHOULDER);
    EXPECT_EQ(S().settings_tab, 3);
    press(j, SDL_GAMEPAD_BUTTON_SOUTH);  // enters the tab
    EXPECT_EQ(S().pane, 1);
    press(j, SDL_GAMEPAD_BUTTON_SOUTH);  // steps Difficulty
    EXPECT_EQ(g_difficulty, 2);
    EXPECT_EQ(rec.count("apply"), 1);
    press(j, SDL_GAMEPAD_BUTTON_EAST);
    EXPECT_EQ(S().pane, 0);
    press(j, SDL_GAMEPAD_BUTTON_EAST);
    EXPECT_FALSE(menu_is_open());
    const int closers[] = {SDL_GAMEPAD_BUTTON_BACK, SDL_GAMEPAD_BUTTON_START};
    for (int b : closers) {
        menu_open();
        key(SDL_SCANCODE_DOWN);
        press(j, SDL_GAMEPAD_BUTTON_SOUTH);
        ASSERT_EQ(S().pane, 1);
        press(j, b);
        EXPECT_FALSE(menu_is_open()) << b;
    }
    // The pad's own presses made in the menu do not fire host actions after.
    menu_open();
    button(j, SDL_GAMEPAD_BUTTON_BACK, true);
    EXPECT_FALSE(menu_is_open());
    EXPECT_EQ(input_pressed(ACT_MENU), 0);
    button(j, SDL_GAMEPAD_BUTTON_BACK, false);
}

TEST_F(MenuPad, DirectionHeldThroughACaptureWaits) {
    SDL_Joystick* j = attach(XBOX_V, XBOX_P);
    menu_open();
    key(SDL_SCANCODE_DOWN, 4);
    key(SDL_SCANCODE_RIGHT, 3);  // controls, gamepad column 0
    key(SDL_SCANCODE_RETURN);
    ASSERT_EQ(S().capturing, 1);
    advance_ms(200);
    button(j, SDL_GAMEPAD_BUTTON_DPAD_DOWN, true);  // captured, and still held
    pass(1);
    EXPECT_EQ(S().capturing, 0);
    EXPECT_EQ(g_bind.pad[ACT_UP][0], SDL_GAMEPAD_BUTTON_DPAD_DOWN);
    EXPECT_EQ(g_bind.pad[ACT_DOWN][0], -1);
    EXPECT_EQ(S().ctl_row, 0);
    pass(1);
    EXPECT_EQ(S().ctl_row, 0);  // the held direction waits for the delay
    pass(350);
    EXPECT_EQ(S().ctl_row, 1);
    button(j, SDL_GAMEPAD_BUTTON_DPAD_DOWN, false);
}

TEST_F(MenuPad, FooterAndHintInThePadsNames) {
    char text[256], hint[64];
    menu_footer_text(text, sizeof text);
    menu_tab_hint(hint, sizeof hint);
    EXPECT_STREQ(text, "Enter  Select      Esc  Back      Arrows  Move");
    EXPECT_STREQ(hint, "Q / E");
    attach(XBOX_V, XBOX_P);
    menu_footer_text(text, sizeof text);
    menu_tab_hint(hint, sizeof hint);
    EXPECT_STREQ(text, "A  Select      B  Back      View  Resume");
    EXPECT_STREQ(hint, "LB / RB");
    input_shutdown();
    for (auto& [id, j] : attached) {
        SDL_CloseJoystick(j);
        SDL_DetachVirtualJoystick(id);
    }
    attached.clear();
    pump();
    attach(SONY_V, PS4_P);
    menu_footer_text(text, sizeof text);
    menu_tab_hint(hint, sizeof hint);
    EXPECT_STREQ(text, "Cross  Select      Circle  Back      Share  Resume");
    EXPECT_STREQ(hint, "L1 / R1");
}
