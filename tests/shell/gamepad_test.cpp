// Gamepads through SDL's virtual joysticks: hot-plug into eight slots,
// family names, axis thresholds, right-stick strafe and rumble.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <cstring>
#include <utility>
#include <vector>

#include "machine/bus.h"
#include "shell/input.h"
#include "tests/support/virtual_pad.h"

namespace {

struct RumbleSeen {
    int calls = 0;
    Uint16 low = 0, high = 0;
};

bool SDLCALL on_rumble(void* user, Uint16 low, Uint16 high) {
    auto* r = static_cast<RumbleSeen*>(user);
    r->calls++;
    r->low = low;
    r->high = high;
    return true;
}

class Gamepads : public ::testing::Test {
protected:
    void SetUp() override {
        SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
        ASSERT_TRUE(SDL_Init(SDL_INIT_GAMEPAD)) << SDL_GetError();
        input_defaults(&g_bind);
        input_reset_strafe();
        input_rstick_strafe = 1;
        input_init();
        pump();
    }
    void TearDown() override {
        input_shutdown();
        for (auto& [id, j] : attached) {
            SDL_CloseJoystick(j);
            SDL_DetachVirtualJoystick(id);
        }
        attached.clear();
        SDL_Quit();
    }
    // The rumble callback's record must outlive the pad: closing a pad that
    // still rumbles stops it through the callback, after the test's body.
    SDL_JoystickID attach(Uint16 vendor, Uint16 product, RumbleSeen* rumble = nullptr) {
        const SDL_JoystickID id = virtual_pad_attach(vendor, product, rumble, on_rumble);
        EXPECT_NE(id, 0u) << SDL_GetError();
        // The test's own handle drives the pad even when the input module
        // refused it; triggers start released (a virtual axis rests at 0,
        // which a gamepad reads as a half-pulled trigger).
        SDL_Joystick* j = virtual_pad_open(id);
        EXPECT_NE(j, nullptr) << SDL_GetError();
        attached.push_back({id, j});
        pump();
        return id;
    }
    void detach(SDL_JoystickID id) {
        for (size_t i = 0; i < attached.size(); i++)
            if (attached[i].first == id) {
                SDL_CloseJoystick(attached[i].second);
                attached.erase(attached.begin() + (long)i);
                break;
            }
        SDL_DetachVirtualJoystick(id);
        pump();
    }
    // Feeds every pending platform event to the input module, as the frame
    // loop does.
    void pump() {
        SDL_UpdateJoysticks();
        SDL_Event e;
        while (SDL_PollEvent(&e)) input_event(&e);
    }
    SDL_Joystick* handle(SDL_JoystickID id) {
        for (auto& [i, j] : attached)
            if (i == id) return j;
        return nullptr;
    }
    // Sets the value a gamepad reads for the axis. A trigger spans 0..32767
    // on the gamepad side but the whole range on the virtual joystick, so
    // its raw value is searched near the linear guess.
    void set_axis(SDL_JoystickID id, int axis, int value) {
        SDL_Joystick* j = handle(id);
        ASSERT_NE(j, nullptr);
        bool trigger = axis == SDL_GAMEPAD_AXIS_LEFT_TRIGGER || axis == SDL_GAMEPAD_AXIS_RIGHT_TRIGGER;
        SDL_Gamepad* g = SDL_GetGamepadFromID(id);
        int guess = trigger ? 2 * value - 32768 : value;
        for (int raw = guess - 4; raw <= guess + 4; raw++) {
            int r = raw < -32768 ? -32768 : raw > 32767 ? 32767 : raw;
            ASSERT_TRUE(SDL_SetJoystickVirtualAxis(j, axis, (Sint16)(trigger ? r : value))) << SDL_GetError();
            pump();
            if (!g || SDL_GetGamepadAxis(g, (SDL_GamepadAxis)axis) == value) return;
        }
        FAIL() << "axis " << axis << " cannot read " << value;
    }
    void set_button(SDL_JoystickID id, int button, bool down) {
        SDL_Joystick* j = handle(id);
        ASSERT_NE(j, nullptr);
        ASSERT_TRUE(SDL_SetJoystickVirtualButton(j, button, down)) << SDL_GetError();
        pump();
    }
    std::vector<std::pair<SDL_JoystickID, SDL_Joystick*>> attached;
    RumbleSeen seen[2];
};

const Uint16 XBOX_V = 0x045e, XBOX_P = 0x02ea;
const Uint16 SONY_V = 0x054c, PS4_P = 0x09cc;
const Uint16 NINTENDO_V = 0x057e, SWITCH_PRO_P = 0x2009;

}  // namespace

TEST_F(Gamepads, HotPlugFillsEightSlotsAndRefusesTheNinth) {
    EXPECT_EQ(input_pad_connected(), 0);
    std::vector<SDL_JoystickID> ids;
    for (int i = 0; i < 9; i++) ids.push_back(attach(XBOX_V, XBOX_P));
    EXPECT_EQ(input_pad_count(), 8);
    // The ninth was not opened: its button does nothing.
    set_button(ids[8], SDL_GAMEPAD_BUTTON_SOUTH, true);
    EXPECT_EQ(input_held(ACT_B), 0);
    set_button(ids[8], SDL_GAMEPAD_BUTTON_SOUTH, false);
    // A repeated arrival of an open pad takes no second slot.
    pad_added(ids[0]);
    EXPECT_EQ(input_pad_count(), 8);
    detach(ids[3]);
    EXPECT_EQ(input_pad_count(), 7);
    pad_added(ids[8]);  // now there is room
    EXPECT_EQ(input_pad_count(), 8);
    set_button(ids[8], SDL_GAMEPAD_BUTTON_SOUTH, true);
    EXPECT_EQ(input_held(ACT_B), 1);
    for (SDL_JoystickID id : ids)
        if (id != ids[3]) detach(id);
    EXPECT_EQ(input_pad_connected(), 0);
}

// A pad button a screen took (Start closing the menu, say) holds nothing
// until it is released, even when the loop that saw the release dropped it.
TEST_F(Gamepads, AButtonAScreenTookHoldsNothingUntilReleased) {
    const SDL_JoystickID id = attach(XBOX_V, XBOX_P);
    SDL_Joystick* j = handle(id);
    ASSERT_NE(j, nullptr);
    auto press = [&](bool down, int owner) {
        ASSERT_TRUE(SDL_SetJoystickVirtualButton(j, SDL_GAMEPAD_BUTTON_START, down));
        SDL_UpdateJoysticks();
        SDL_Event e;
        while (SDL_PollEvent(&e))
            if (owner >= 0) input_take(&e, owner);  // a screen's event step, or a loop that drops events
    };
    press(true, OWNER_MENU);
    EXPECT_EQ(input_held(ACT_START), 0);
    EXPECT_EQ(input_pad_state_at(10) & PAD_START, 0);
    set_button(id, SDL_GAMEPAD_BUTTON_START, false);
    set_button(id, SDL_GAMEPAD_BUTTON_START, true);
    EXPECT_EQ(input_held(ACT_START), 1);
    EXPECT_EQ(input_pad_state_at(11) & PAD_START, PAD_START);

    set_button(id, SDL_GAMEPAD_BUTTON_START, false);
    press(true, OWNER_PROMPT);
    press(false, -1);
    EXPECT_EQ(input_held(ACT_START), 0);  // seen up: free again
    press(true, -1);
    EXPECT_EQ(input_held(ACT_START), 1);
    set_button(id, SDL_GAMEPAD_BUTTON_START, false);
}

TEST_F(Gamepads, FamilyNamesFollowTheFirstOpenPad) {
    struct Case {
        Uint16 vendor, product;
        const char *south, *east, *back, *lt, *confirm, *cancel;
    } cases[] = {
        {XBOX_V, XBOX_P, "A", "B", "View", "LT", "A", "B"},
        {SONY_V, PS4_P, "Cross", "Circle", "Share", "L2", "Cross", "Circle"},
        {NINTENDO_V, SWITCH_PRO_P, "B", "A", "Minus", "ZL", "B", "A"},
    };
    for (const Case& c : cases) {
        SDL_JoystickID id = attach(c.vendor, c.product);
        EXPECT_STREQ(input_pad_name(0), c.south) << c.vendor;
        EXPECT_STREQ(input_pad_name(1), c.east);
        EXPECT_STREQ(input_pad_name(4), c.back);
        EXPECT_STREQ(input_pad_name(1009), c.lt);
        EXPECT_STREQ(input_pad_name(13), "D-pad Left");
        EXPECT_STREQ(input_pad_confirm_label(), c.confirm);
        EXPECT_STREQ(input_pad_back_label(), c.cancel);
        detach(id);
    }
    // A PlayStation pad in slot 3 with slots 0-2 empty still speaks PlayStation.
    SDL_JoystickID first[3];
    for (auto& id : first) id = attach(XBOX_V, XBOX_P);
    SDL_JoystickID ps = attach(SONY_V, PS4_P);
    for (auto id : first) detach(id);
    EXPECT_EQ(input_pad_count(), 1);
    EXPECT_STREQ(input_pad_name(0), "Cross");
    detach(ps);
}

TEST_F(Gamepads, AxisThresholdsAndDeadZone) {
    SDL_JoystickID id = attach(XBOX_V, XBOX_P);
    struct Case {
        int axis, value, action;
        bool held;
    } cases[] = {
        {SDL_GAMEPAD_AXIS_LEFTX, 12000, ACT_RIGHT, false},   // at the dead zone: not beyond it
        {SDL_GAMEPAD_AXIS_LEFTX, 12001, ACT_RIGHT, true},
        {SDL_GAMEPAD_AXIS_LEFTX, 20000, ACT_LEFT, false},
        {SDL_GAMEPAD_AXIS_LEFTX, -12001, ACT_LEFT, true},
        {SDL_GAMEPAD_AXIS_LEFTY, -30000, ACT_UP, true},
        {SDL_GAMEPAD_AXIS_LEFTY, 11000, ACT_DOWN, false},
        {SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 8000, ACT_REWIND, false},  // triggers use 8000
        {SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 8001, ACT_REWIND, true},
        {SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 9000, ACT_FAST_FORWARD, true},
    };
    for (const Case& c : cases) {
        set_axis(id, c.axis, c.value);
        EXPECT_EQ(input_held(c.action), c.held ? 1 : 0) << "axis " << c.axis << " value " << c.value;
        set_axis(id, c.axis, 0);
    }
    g_bind.stick_deadzone = 4000;
    set_axis(id, SDL_GAMEPAD_AXIS_LEFTX, 5000);
    EXPECT_EQ(input_held(ACT_RIGHT), 1);
    g_bind.stick_deadzone = 12000;
    set_axis(id, SDL_GAMEPAD_AXIS_LEFTX, 0);
    set_button(id, SDL_GAMEPAD_BUTTON_DPAD_UP, true);
    EXPECT_EQ(input_pad_state_at(1), PAD_UP);
    set_button(id, SDL_GAMEPAD_BUTTON_DPAD_UP, false);
}

TEST_F(Gamepads, RightStickStrafes) {
    SDL_JoystickID id = attach(XBOX_V, XBOX_P);
    set_axis(id, SDL_GAMEPAD_AXIS_RIGHTX, 16001);  // beyond dead zone + 4000
    EXPECT_EQ(input_pad_state_at(10), PAD_RIGHT | PAD_A);
    set_axis(id, SDL_GAMEPAD_AXIS_LEFTX, -20000);  // the stick's side wins over the left stick
    set_axis(id, SDL_GAMEPAD_AXIS_RIGHTX, -16001);
    EXPECT_EQ(input_pad_state_at(11), PAD_LEFT | PAD_A);
    set_axis(id, SDL_GAMEPAD_AXIS_LEFTX, 0);
    set_axis(id, SDL_GAMEPAD_AXIS_RIGHTX, 16000);  // inside the band
    EXPECT_EQ(input_pad_state_at(12), PAD_A);      // the strafe's minimum hold
    EXPECT_EQ(input_pad_state_at(40), 0);
    input_rstick_strafe = 0;
    set_axis(id, SDL_GAMEPAD_AXIS_RIGHTX, 30000);
    EXPECT_EQ(input_pad_state_at(41), 0);
    input_rstick_strafe = 1;
    EXPECT_EQ(input_pad_state_at(42), PAD_RIGHT | PAD_A);
    EXPECT_EQ(input_pad_state_at(60), PAD_RIGHT | PAD_A);
    set_axis(id, SDL_GAMEPAD_AXIS_RIGHTX, 0);
    EXPECT_EQ(input_pad_state_at(80), 0);
    // With +rightx bound anywhere the right stick never strafes.
    g_bind.pad[ACT_MINIMAP_TOGGLE][0] = 1005;
    set_axis(id, SDL_GAMEPAD_AXIS_RIGHTX, 30000);
    EXPECT_EQ(input_pad_state_at(100), 0);
    EXPECT_EQ(input_held(ACT_MINIMAP_TOGGLE), 1);
}

TEST_F(Gamepads, RumbleReachesEveryPad) {
    RumbleSeen &a = seen[0], &b = seen[1];
    attach(XBOX_V, XBOX_P, &a);
    attach(SONY_V, PS4_P, &b);
    struct Case {
        float low, high;
        Uint16 want_low, want_high;
    } cases[] = {
        {0.5f, 1.0f, 32767, 65535},
        {2.0f, -1.0f, 65535, 0},
        {0.0f, 0.25f, 0, 16383},
    };
    for (const Case& c : cases) {
        a.calls = b.calls = 0;
        input_rumble(c.low, c.high, 200);
        EXPECT_EQ(a.calls, 1);
        EXPECT_EQ(b.calls, 1);
        EXPECT_EQ(a.low, c.want_low);
        EXPECT_EQ(a.high, c.want_high);
        EXPECT_EQ(b.low, c.want_low);
        EXPECT_EQ(b.high, c.want_high);
    }
}

TEST_F(Gamepads, ButtonsLatchButAxesDoNot) {
    SDL_JoystickID id = attach(XBOX_V, XBOX_P);
    input_clear_pressed();
    set_button(id, SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER, true);
    set_axis(id, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 32767);
    set_axis(id, SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 32767);
    EXPECT_EQ(input_pressed(ACT_OBJECTIVE_NEXT), 1);
    EXPECT_EQ(input_pressed(ACT_FAST_FORWARD), 0);
    EXPECT_EQ(input_pressed(ACT_REWIND), 0);
    EXPECT_EQ(input_held(ACT_FAST_FORWARD), 1);
}
