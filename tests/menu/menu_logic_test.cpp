// The menu's decisions, driven by synthetic key, button and mouse events
// against a host that records every call: settings written through
// settings.ini, navigation, dialogs, the slot grid, rebinding capture,
// cheats and the launcher variant.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <cstring>
#include <string>

#include "shell/screens/menu.h"
#include "tests/menu/menu_fixture.h"
#include "tests/support/testdata.h"

using namespace menutest;

namespace {

// Each test gets a recording host, a temporary folder and a settings.ini path inside it, then
// drives the menu with synthetic events and checks S(), rec and the file. The menu's own state
// outlives a test, so SetUp puts the lasting parts back by hand. Several tests also call SetUp
// inside a loop to start each case from the defaults.
class Menu : public ::testing::Test {
protected:
    // The menu works through a pointer to this record, not a copy. A test can therefore swap a
    // callback after menu_init, as Dialogs does with switch_game, and the next event uses the new
    // one.
    MenuHost host;
    vt::TempDir dir;
    std::string ini;
    // This must stand repeated calls within one test. It also clears rec, so a loop that calls it
    // has to set rec.apply_writes again afterwards.
    void SetUp() override {
        reset_world();
        host = full_host();
        menu_init(&host);
        MenuState* s = menu_state_rw();
        // The chosen tab survives closing and reopening the menu, so without this reset a test
        // would start on whatever tab the previous one left. A left-over note would likewise upset
        // the checks on menu_note_now().
        s->settings_tab = 0;
        s->ctl_scroll = 0;
        s->note[0] = 0;
        ini = dir / "settings.ini";
        settings_set_path(ini.c_str());
    }
    // The menu is closed first, while its host still exists. Then the host pointer is dropped,
    // because the record it points to dies with the fixture, and the test clock is given up.
    void TearDown() override {
        menu_close();
        menu_init(nullptr);
        clock_set_source(nullptr);
    }
    // The reference is to the live state, so a value read through it changes with the next event.
    // Copy a field first if a test has to compare before and after.
    const MenuState& S() { return *menu_state(); }

    // Focus entry e from a fresh pause menu (list focused).
    void to_entry(int e) {
        // Opening again resets the focus to Resume, entry 0, even if the menu is already open, so
        // e presses of Down land on entry e. That holds for the full pause menu but not for the
        // launcher's three entries. A failed ASSERT here leaves this helper, not the calling test.
        menu_open();
        key(SDL_SCANCODE_DOWN, e);
        ASSERT_EQ(S().main_focus, e);
    }
    void to_settings_item(int tab, int item) {
        to_entry(ENTRY_SETTINGS);
        key(SDL_SCANCODE_RIGHT);
        // Tabs 0 to 3 form a ring that E walks forward, and adding 4 keeps the remainder from
        // going negative. From tab 3 to tab 1 it is (1 - 3 + 4) % 4 = 2 presses: 3, 0, 1. The
        // cheats, tab 4, are outside this ring and have their own entry.
        key(SDL_SCANCODE_E, (tab - S().settings_tab + 4) % 4);  // the tab persists between openings
        key(SDL_SCANCODE_DOWN, item);
        ASSERT_EQ(S().pane, 1);
        ASSERT_EQ(S().settings_tab, tab);
        ASSERT_EQ(S().sub_focus, item);
    }
    // g_set as written to settings.ini, read into a fresh record.
    Settings read_back() {
        // settings_load fills the global g_set, so the values in memory are put aside and
        // restored. Without that, a check of the file would change the settings the menu is still
        // working on.
        Settings keep = g_set;
        EXPECT_EQ(settings_load(ini.c_str()), 1);
        Settings got = g_set;
        g_set = keep;
        return got;
    }
};

int key_index(const char* name) {
    for (int k = 0; k < SETTINGS_KEYS; k++)
        if (std::strcmp(settings_key_name(k), name) == 0) return k;
    // An unknown name marks the test as failed but still returns a valid index, so the caller goes
    // on with key 0 instead of reading outside the table.
    ADD_FAILURE() << "no key " << name;
    return 0;
}

// Every key of got equals the defaults except the listed ones, which hold
// the listed values.
void expect_only(const Settings& got, std::initializer_list<std::pair<const char*, int>> changed, const char* what) {
    // Going through all keys, and not just the listed ones, is what catches a menu item that
    // changes a neighbouring setting as well. An empty list means the file must equal the defaults
    // throughout.
    Settings def;
    settings_defaults(&def);
    for (int k = 0; k < SETTINGS_KEYS; k++) {
        int want = *settings_field(&def, k);
        for (auto& [name, v] : changed)
            if (std::strcmp(settings_key_name(k), name) == 0) want = v;
        // settings_field wants a pointer it could write through, hence the cast; the value is just
        // read here.
        EXPECT_EQ(*settings_field(const_cast<Settings*>(&got), k), want) << what << ": key " << settings_key_name(k);
    }
}

// One row ties a menu item, found by tab and label, to the settings.ini key that it moves.
struct KeyItem {
    int tab;
    const char* label;
    const char* key;
    bool edition_follows;  // an Amiga switch turns the edition into "Custom"
};

// Rows are looked up by label, so their order does not matter. Items with no row have their own
// tests: Display Mode, Difficulty, Sound Lab and the actions. On the Audio tab, for example, 14
// rows plus Sound Lab, Amiga Movies and Add Amiga Disks make the 17 items that TabsHoldTheirItems
// counts.
const KeyItem key_items[] = {
    {0, "Window Mode", "window_mode", false},
    {0, "VSync", "vsync", false},
    {0, "Show FPS", "show_fps", false},
    {0, "Renderer (restart)", "renderer", false},
    {1, "Widescreen", "widescreen", false},
    {1, "Pixel Shape", "aspect", false},
    {1, "Scaling", "scaling", false},
    {1, "Scanlines", "scanlines", false},
    {1, "CRT", "crt", false},
    {1, "CRT Curvature", "crt_curved", false},
    {1, "Sprite Flicker", "sprite_flicker", false},
    {1, "Status HUD", "status_hud", false},
    {1, "HUD Position", "hud_pos", false},
    {1, "HUD Size", "hud_scale", false},
    {1, "Minimap", "minimap", false},
    {1, "Minimap Size", "minimap_size", false},
    {1, "Minimap Threats", "minimap_threats", false},
    {1, "Minimap Position", "minimap_pos", false},
    {1, "HD Graphics", "hd_graphics", false},
    {2, "Edition", "edition", false},
    {2, "Master Volume", "volume", false},
    {2, "FM Synth (music, effects)", "fm_level", false},
    {2, "PSG (tones, noise)", "psg_level", false},
    {2, "Mute When Unfocused", "mute_unfocused", false},
    {2, "Sound Effects", "amiga_sfx", true},
    {2, "Amiga Effects Volume", "amiga_vol", false},
    {2, "Music", "amiga_music", true},
    {2, "Amiga Music Volume", "amiga_music_vol", false},
    {2, "Custom Music", "custom_music", false},
    {2, "Custom Music Volume", "custom_music_vol", false},
    {2, "Intro", "amiga_intro", true},
    {2, "Cutscenes", "amiga_cutscenes", true},
    {2, "Amiga Extras", "amiga_extras", true},
    {3, "Threat Markers", "threat_markers", false},
    {3, "Low Armor Warning", "armor_warning", false},
    {3, "Strafe Speed", "strafe_speed", false},
    {3, "Right Stick Strafe", "rstick_strafe", false},
    {3, "Game Speed", "authentic_speed", false},
    {3, "Fast-Forward Speed", "ff_speed", false},
    {3, "Rewind", "rewind", false},
    {3, "Autosave", "autosave", false},
    {3, "Rumble", "rumble", false},
    {3, "Pause When Unfocused", "pause_unfocused", false},
    {3, "Continue Prompt", "continue_prompt", false},
    {3, "Launcher Intros", "launcher_intros", false},
    {3, "Dump Graphics", "hd_dump", false},
    {3, "HD Pack Style", "hd_style", false},
};

// Finding items by label keeps the tests valid when an item is inserted above another one. A label
// that is not there fails the test and yields item 0, so the caller still has a valid index.
int item_index(int tab, const char* label) {
    const MenuTab* t = menu_tab(tab);
    for (int i = 0; i < t->count; i++)
        if (std::strcmp(t->items[i].label, label) == 0) return i;
    ADD_FAILURE() << "no item " << label;
    return 0;
}

}  // namespace

TEST_F(Menu, TabsHoldTheirItems) {
    // A new menu item changes a number here. If it moves a settings key, it also needs a row in
    // key_items, because nothing else reports an item that has no row.
    const int counts[5] = {5, 15, 17, 17, 6};
    const char* names[5] = {"Display", "Picture", "Audio", "System", "Cheats"};
    for (int t = 0; t < 5; t++) {
        EXPECT_EQ(menu_tab(t)->count, counts[t]);
        EXPECT_STREQ(menu_tab(t)->name, names[t]);
    }
}

// Return steps one option or slider step forward, Left one back; exactly the
// item's own key moves in settings.ini.
TEST_F(Menu, EverySettingMovesExactlyItsKey) {
    rec.apply_writes = true;
    for (const KeyItem& k : key_items) {
        const int i = item_index(k.tab, k.label);
        const MenuItem& it = menu_tab(k.tab)->items[i];
        Settings def;
        settings_defaults(&def);
        const int d = *settings_field(&def, key_index(k.key));
        int fwd, bwd;
        if (it.kind == ITEM_CHOICE) {
            // Choices go round. With six options and a default of 0, Return gives 1 and Left gives
            // (0 - 1 + 6) % 6 = 5; adding the count first keeps the remainder from being negative.
            // With two options both directions give the same value.
            fwd = (d + 1) % it.count;
            bwd = (d - 1 + it.count) % it.count;
        } else {
            ASSERT_EQ(it.kind, ITEM_SLIDER) << k.label;
            // Sliders stop at their ends. A step that would pass the maximum or minimum lands
            // exactly on it, even when the remaining distance is less than a full step.
            fwd = d + it.step > it.max ? it.max : d + it.step;
            bwd = d - it.step < it.min ? it.min : d - it.step;
        }
        for (int dir = 0; dir < 2; dir++) {
            // Both directions start from the defaults. Without a new SetUp the Left press would
            // undo the Return before it, and the file would show no change at all.
            SetUp();
            rec.apply_writes = true;
            ASSERT_EQ(apply_settings(), 1);
            to_settings_item(k.tab, i);
            key(dir == 0 ? SDL_SCANCODE_RETURN : SDL_SCANCODE_LEFT);
            // One press must save exactly once. The write made before the menu was opened does not
            // count towards this number.
            EXPECT_EQ(rec.count("apply"), 1) << k.label;
            const int want = dir == 0 ? fwd : bwd;
            std::string what = std::string(k.label) + (dir == 0 ? " Return" : " Left");
            // Value 3 is the "Custom" edition. The five items marked edition_follows must change
            // two keys, their own and this one; for the other rows the edition has to stay at its
            // default, unless it is the item being tested.
            if (k.edition_follows)
                expect_only(read_back(), {{k.key, want}, {"edition", 3}}, what.c_str());
            else
                expect_only(read_back(), {{k.key, want}}, what.c_str());
        }
    }
}

// Start values are put straight into g_set, so a case can begin at a limit, or outside the range,
// without stepping there. Return on a slider does the same as Right, which is why HUD Size at 200
// is tried with both keys.
TEST_F(Menu, ChoicesWrapSlidersClamp) {
    rec.apply_writes = true;
    struct Case {
        int tab;
        const char* label;
        const char* key;
        int start;
        SDL_Scancode press;
        int want;
    } cases[] = {
        {1, "Widescreen", "widescreen", 5, SDL_SCANCODE_RETURN, 0},
        {1, "Widescreen", "widescreen", 0, SDL_SCANCODE_LEFT, 5},
        {1, "HUD Size", "hud_scale", 200, SDL_SCANCODE_RETURN, 200},
        {1, "HUD Size", "hud_scale", 200, SDL_SCANCODE_RIGHT, 200},
        {1, "HUD Size", "hud_scale", 50, SDL_SCANCODE_LEFT, 50},
        {1, "Minimap Size", "minimap_size", 12, SDL_SCANCODE_LEFT, 12},
        // Below the slider's range (an old file): the first step lands on the minimum.
        {1, "Minimap Size", "minimap_size", 3, SDL_SCANCODE_RIGHT, 12},
        {1, "Minimap Size", "minimap_size", 60, SDL_SCANCODE_RIGHT, 60},
        {3, "Fast-Forward Speed", "ff_speed", 8, SDL_SCANCODE_RETURN, 8},
        {3, "Fast-Forward Speed", "ff_speed", 2, SDL_SCANCODE_LEFT, 2},
        {2, "Master Volume", "volume", 0, SDL_SCANCODE_LEFT, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        rec.apply_writes = true;
        *settings_field(&g_set, key_index(c.key)) = c.start;
        to_settings_item(c.tab, item_index(c.tab, c.label));
        key(c.press);
        EXPECT_EQ(*settings_field(&g_set, key_index(c.key)), c.want) << c.label << " from " << c.start;
        // The file must agree with memory even when the press leaves the value at its limit. A
        // start value such as 200 or 50 was set in memory alone, so it can reach settings.ini just
        // through the save that this press triggers.
        EXPECT_EQ(*settings_field(&g_set, key_index(c.key)),
                  [&] { Settings r = read_back(); return *settings_field(&r, key_index(c.key)); }());
    }
}

TEST_F(Menu, DisplayModeCyclesThroughDesktopAndTheModes) {
    rec.apply_writes = true;
    // No modes: Desktop stays Desktop.
    ASSERT_EQ(apply_settings(), 1);
    // Item 1 of the first tab is Display Mode, which steps through a list that the host supplies.
    // The file was written beforehand so that read_back() has one to load even if these presses
    // change nothing.
    to_settings_item(0, 1);
    key(SDL_SCANCODE_RETURN);
    EXPECT_EQ(g_set.fullscreen_mode, -1);
    key(SDL_SCANCODE_LEFT);
    EXPECT_EQ(g_set.fullscreen_mode, -1);
    expect_only(read_back(), {}, "no modes");

    // The menu is still open from the steps above, so the number of modes has to be asked for
    // again at each press and not remembered from the opening.
    rec.modes = 3;
    // Desktop is stored as -1 and sits in the ring before mode 0. With three modes, Return goes
    // -1, 0, 1, 2 and back to -1, so the fifth press ends on 0. The Left presses further down undo
    // that path: -1, 2, 1.
    const int fwd[] = {0, 1, 2, -1, 0};
    for (int want : fwd) {
        key(SDL_SCANCODE_RETURN);
        EXPECT_EQ(g_set.fullscreen_mode, want);
    }
    expect_only(read_back(), {{"fullscreen_mode", 0}}, "three modes");
    const int back[] = {-1, 2, 1};
    for (int want : back) {
        key(SDL_SCANCODE_LEFT);
        EXPECT_EQ(g_set.fullscreen_mode, want);
    }
}

// No SetUp runs between the parts of this test, so the difficulty of 2 saved first stays in the
// file. The later checks expect exactly that one change, which shows that Sound Lab and the cheats
// added nothing to it.
TEST_F(Menu, DifficultySoundLabAndCheatsLandWhereTheyLive) {
    rec.apply_writes = true;
    ASSERT_EQ(apply_settings(), 1);
    to_settings_item(3, 0);  // Difficulty
    key(SDL_SCANCODE_RETURN);
    // The choice must arrive in two places: the variable the running game reads, checked here, and
    // the difficulty key in the file, checked next.
    EXPECT_EQ(g_difficulty, 2);
    expect_only(read_back(), {{"difficulty", 2}}, "difficulty");

    to_settings_item(2, item_index(2, "Sound Lab"));
    key(SDL_SCANCODE_RETURN);
    EXPECT_EQ(g_sound_lab, 1);
    key(SDL_SCANCODE_LEFT);
    EXPECT_EQ(g_sound_lab, 0);
    expect_only(read_back(), {{"difficulty", 2}}, "sound lab stays in memory");

    rec.campaigns = 5;
    to_entry(ENTRY_CHEATS);
    key(SDL_SCANCODE_RIGHT);
    for (int i = 0; i < 5; i++) {
        key(SDL_SCANCODE_RETURN);
        key(SDL_SCANCODE_DOWN);
    }
    EXPECT_EQ(g_cheat[0], 1);
    EXPECT_EQ(g_cheat[1], 1);
    EXPECT_EQ(g_cheat[2], 1);
    EXPECT_EQ(g_cheat[3], 1);
    EXPECT_EQ(g_cheat[4], 1);
    // The fifth Down has moved the focus on to the sixth item, the Start Campaign action. Up
    // brings it back to item 4, the campaign choice, before Left is pressed.
    key(SDL_SCANCODE_UP);
    key(SDL_SCANCODE_LEFT, 2);  // 1 -> 0 -> 4: wraps over the game's five campaigns
    EXPECT_EQ(g_cheat[4], 4);
    expect_only(read_back(), {{"difficulty", 2}}, "cheats stay in memory");
}

// Actions have no value to step and nothing to save, so the one expected host call must be the
// action itself, with no "apply" beside it.
TEST_F(Menu, ActionsReachTheHostAndNeverApply) {
    struct Case {
        int entry, tab;
        const char* label;
        const char* call;
    } cases[] = {
        {ENTRY_SETTINGS, 2, "Amiga Movies", "amiga_movies"},
        {ENTRY_SETTINGS, 2, "Add Amiga Disks", "add_amiga_disks"},
        {ENTRY_SETTINGS, 3, "Build HD Pack", "make_hd_pack"},
        {ENTRY_SETTINGS, 3, "Open Settings Folder", "open_settings_folder"},
        {ENTRY_CHEATS, 4, "Start Campaign", "restart_campaign"},
    };
    for (const Case& c : cases) {
        SetUp();
        if (c.entry == ENTRY_SETTINGS) {
            to_settings_item(c.tab, item_index(c.tab, c.label));
        } else {
            to_entry(ENTRY_CHEATS);
            key(SDL_SCANCODE_RIGHT);
            key(SDL_SCANCODE_UP);  // wraps to the last item
        }
        // Besides calling nothing, the arrows must leave the focus where it is. If Left went back
        // to the list, Right would enter the page again at its first item, and the Return below
        // would not reach the action.
        key(SDL_SCANCODE_LEFT);
        key(SDL_SCANCODE_RIGHT);
        EXPECT_TRUE(rec.calls.empty()) << c.label << ": arrows on an action do nothing";
        key(SDL_SCANCODE_RETURN);
        ASSERT_EQ(rec.calls.size(), 1u) << c.label;
        EXPECT_EQ(rec.calls[0], c.call);
    }
}

TEST_F(Menu, FailedWritesShowANote) {
    // The recording host reports failure through its return value, and the menu has to turn that 0
    // into a note. The controls half does the same through save_controls, and its note must
    // replace this one.
    rec.apply_result = 0;
    to_settings_item(0, 2);
    key(SDL_SCANCODE_RETURN);
    EXPECT_STREQ(menu_note_now(), "Could not save settings.ini.");
    rec.save_controls_result = 0;
    to_entry(ENTRY_CONTROLS);
    key(SDL_SCANCODE_RIGHT);
    key(SDL_SCANCODE_UP);  // the layout row
    key(SDL_SCANCODE_RETURN);
    EXPECT_STREQ(menu_note_now(), "Could not save controls.ini.");
}

TEST_F(Menu, EntryListWrapsAndEntersPanesOneToFive) {
    menu_open();
    EXPECT_EQ(S().nvis, 10);
    EXPECT_EQ(S().main_focus, ENTRY_RESUME);
    key(SDL_SCANCODE_UP);
    EXPECT_EQ(S().main_focus, ENTRY_QUIT);
    key(SDL_SCANCODE_S);
    EXPECT_EQ(S().main_focus, ENTRY_RESUME);
    for (int e = 0; e < MENU_ENTRIES; e++) {
        to_entry(e);
        key(SDL_SCANCODE_D);
        // Save, Load, Settings, Controls and Cheats are entries 1 to 5 and have a page to enter.
        // On the others, Right leaves the focus in the list.
        EXPECT_EQ(S().pane, e >= 1 && e <= 5 ? 1 : 0) << "entry " << e;
    }
    // Repeats move; they do not confirm.
    to_entry(ENTRY_SAVE);
    // The second argument marks the event as a key repeat. Holding Down may run through the list,
    // but a held Return must not open a page or confirm anything.
    SDL_Event r = key_event(SDL_SCANCODE_DOWN, true);
    menu_event(&r);
    EXPECT_EQ(S().main_focus, ENTRY_LOAD);
    r = key_event(SDL_SCANCODE_RETURN, true);
    menu_event(&r);
    EXPECT_EQ(S().pane, 0);
}

// The 12 slots form 4 rows of 3, with slot = row * 3 + column. Up from slot 0 gives 3 * 3 + 0 = 9
// in the last row. Right wraps within its row, but Left does not wrap: in the first column it goes
// back to the entry list.
TEST_F(Menu, SlotGridWrapsAndLeftFromFirstColumnReturns) {
    to_entry(ENTRY_LOAD);
    key(SDL_SCANCODE_RIGHT);
    ASSERT_EQ(S().pane, 1);
    EXPECT_EQ(S().slot_focus, 0);
    key(SDL_SCANCODE_RIGHT, 2);
    EXPECT_EQ(S().slot_focus, 2);
    key(SDL_SCANCODE_RIGHT);  // last column wraps to the first
    EXPECT_EQ(S().slot_focus, 0);
    key(SDL_SCANCODE_UP);  // first row wraps to the last
    EXPECT_EQ(S().slot_focus, 9);
    key(SDL_SCANCODE_DOWN);
    EXPECT_EQ(S().slot_focus, 0);
    // From slot 0, two rows down is slot 6 and one to the right is 7. The first Left returns to 6,
    // still in the grid, and the second leaves from column 0.
    key(SDL_SCANCODE_DOWN, 2);
    key(SDL_SCANCODE_RIGHT);
    EXPECT_EQ(S().slot_focus, 7);
    key(SDL_SCANCODE_LEFT);
    EXPECT_EQ(S().pane, 1);
    key(SDL_SCANCODE_LEFT);
    EXPECT_EQ(S().pane, 0);
    EXPECT_EQ(S().main_focus, ENTRY_LOAD);
    key(SDL_SCANCODE_RIGHT);  // re-entering starts at the first slot
    EXPECT_EQ(S().slot_focus, 0);
}

// There are 20 rows, 0 to 19, the last being the layout buttons. Of the four columns the first two
// are keyboard slots and the last two gamepad slots. Right wraps from column 3 to 0, while Left in
// column 0 returns to the list.
TEST_F(Menu, ControlsRowsAndColumns) {
    to_entry(ENTRY_CONTROLS);
    key(SDL_SCANCODE_RIGHT);
    EXPECT_EQ(S().ctl_row, 0);
    key(SDL_SCANCODE_UP);
    EXPECT_EQ(S().ctl_row, 19);
    key(SDL_SCANCODE_DOWN);
    EXPECT_EQ(S().ctl_row, 0);
    const int cols[] = {1, 2, 3, 0};
    for (int c : cols) {
        key(SDL_SCANCODE_RIGHT);
        EXPECT_EQ(S().ctl_col, c);
    }
    key(SDL_SCANCODE_LEFT);
    EXPECT_EQ(S().pane, 0);
}

TEST_F(Menu, TabKeysOnlyOnSettingsWheelOnlyInPane) {
    to_entry(ENTRY_CONTROLS);
    key(SDL_SCANCODE_E);
    key(SDL_SCANCODE_PAGEDOWN);
    EXPECT_EQ(S().settings_tab, 0);
    pad_button(SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER);
    EXPECT_EQ(S().settings_tab, 0);
    key(SDL_SCANCODE_UP);
    ASSERT_EQ(S().main_focus, ENTRY_SETTINGS);
    // The focus is still in the entry list here. Having Settings selected is enough for the tab
    // keys; its page need not be entered.
    key(SDL_SCANCODE_E);
    EXPECT_EQ(S().settings_tab, 1);
    // The tabs wrap in both directions: Q twice from tab 1 goes to 0 and then 3, and Page Down
    // from 3 goes to 0 again. Cheats, tab 4, is not part of this ring.
    key(SDL_SCANCODE_Q, 2);
    EXPECT_EQ(S().settings_tab, 3);
    key(SDL_SCANCODE_PAGEDOWN);
    EXPECT_EQ(S().settings_tab, 0);
    pad_button(SDL_GAMEPAD_BUTTON_LEFT_SHOULDER);
    EXPECT_EQ(S().settings_tab, 3);
    SDL_Event r = key_event(SDL_SCANCODE_E, true);  // not on repeats
    menu_event(&r);
    EXPECT_EQ(S().settings_tab, 3);

    wheel(-1);  // list focused: nothing
    EXPECT_EQ(S().main_focus, ENTRY_SETTINGS);
    EXPECT_EQ(S().pane, 0);
    key(SDL_SCANCODE_RIGHT);
    wheel(-1);
    wheel(-1);
    EXPECT_EQ(S().sub_focus, 2);
    wheel(1);
    EXPECT_EQ(S().sub_focus, 1);
    // The tab persists between openings, the focus inside it does not.
    menu_close();
    to_entry(ENTRY_SETTINGS);
    EXPECT_EQ(S().settings_tab, 3);
    key(SDL_SCANCODE_RIGHT);
    EXPECT_EQ(S().sub_focus, 0);
}

TEST_F(Menu, RightClickAndBackStepOut) {
    to_entry(ENTRY_QUIT);
    key(SDL_SCANCODE_RETURN);
    ASSERT_EQ(S().confirm_kind, ENTRY_QUIT);
    // A right click steps out one level at a time: first the dialog, then the page, then the menu
    // itself. Where the pointer is does not matter, since no region has been recorded at (5, 5).
    mouse_click(5, 5, SDL_BUTTON_RIGHT);
    EXPECT_EQ(S().confirm_kind, -1);
    EXPECT_TRUE(menu_is_open());
    to_entry(ENTRY_SAVE);
    key(SDL_SCANCODE_RIGHT);
    mouse_click(5, 5, SDL_BUTTON_RIGHT);
    EXPECT_EQ(S().pane, 0);
    EXPECT_TRUE(menu_is_open());
    mouse_click(5, 5, SDL_BUTTON_RIGHT);
    EXPECT_FALSE(menu_is_open());

    to_entry(ENTRY_SAVE);
    key(SDL_SCANCODE_RIGHT);
    key(SDL_SCANCODE_BACKSPACE);
    EXPECT_EQ(S().pane, 0);
    key(SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(menu_is_open());
    // The pad's back and start close at once, even from a page.
    const int closers[] = {SDL_GAMEPAD_BUTTON_BACK, SDL_GAMEPAD_BUTTON_START};
    for (int b : closers) {
        to_entry(ENTRY_SAVE);
        key(SDL_SCANCODE_RIGHT);
        pad_button(b);
        EXPECT_FALSE(menu_is_open());
    }
}

namespace {
// It starts as true so that the check in Dialogs also fails if the callback is never run.
bool open_when_switched = true;
// The menu is closed by the time the key press returns, whichever step came first. Looking from
// inside the callback is what shows that the closing happened before the switch.
void switch_and_look(void) {
    open_when_switched = menu_is_open();
    note("switch_game");
}
}  // namespace

TEST_F(Menu, Dialogs) {
    // Restart: the host restarts, then the menu closes.
    to_entry(ENTRY_RESTART);
    key(SDL_SCANCODE_RETURN);
    EXPECT_EQ(S().confirm_kind, ENTRY_RESTART);
    // The dialog opens on "No", so a second Return pressed by mistake does no harm. With two
    // buttons, Left and Right both go to the other one, which is why the switch dialog below
    // reaches "Yes" with Left.
    EXPECT_EQ(S().confirm_yes, 0);
    key(SDL_SCANCODE_RIGHT);
    EXPECT_EQ(S().confirm_yes, 1);
    key(SDL_SCANCODE_DOWN);  // up and down do not leave the dialog
    EXPECT_EQ(S().confirm_kind, ENTRY_RESTART);
    key(SDL_SCANCODE_RETURN);
    EXPECT_EQ(rec.calls, std::vector<std::string>{"restart_game"});
    EXPECT_FALSE(menu_is_open());

    // Switch: the menu is closed before the host switches.
    rec.calls.clear();
    host.switch_game = switch_and_look;
    to_entry(ENTRY_SWITCH);
    key(SDL_SCANCODE_RETURN);
    key(SDL_SCANCODE_LEFT);
    pad_button(SDL_GAMEPAD_BUTTON_SOUTH);
    EXPECT_EQ(rec.calls, std::vector<std::string>{"switch_game"});
    EXPECT_FALSE(open_when_switched);
    EXPECT_FALSE(menu_is_open());

    // Quit: the menu stays open while the program ends.
    rec.calls.clear();
    to_entry(ENTRY_QUIT);
    key(SDL_SCANCODE_SPACE);
    key(SDL_SCANCODE_D);
    key(SDL_SCANCODE_KP_ENTER);
    EXPECT_EQ(rec.calls, std::vector<std::string>{"quit_game"});
    EXPECT_TRUE(menu_is_open());
    EXPECT_EQ(S().confirm_kind, -1);

    // No: the dialog closes and nothing else happens, for each kind.
    for (int e = ENTRY_RESTART; e <= ENTRY_QUIT; e++) {
        rec.calls.clear();
        to_entry(e);
        key(SDL_SCANCODE_RETURN);
        // Two presses go from "No" to "Yes" and back to "No", so this also checks that the choice
        // wraps and that the final button is the one that counts.
        key(SDL_SCANCODE_RIGHT, 2);
        key(SDL_SCANCODE_RETURN);
        EXPECT_TRUE(rec.calls.empty()) << e;
        EXPECT_TRUE(menu_is_open());
        EXPECT_EQ(S().confirm_kind, -1);
    }
    // Stats (6) has no page to enter and no dialog.
    to_entry(ENTRY_STATS);
    key(SDL_SCANCODE_RETURN);
    EXPECT_EQ(S().confirm_kind, -1);
    EXPECT_EQ(S().pane, 0);
    EXPECT_TRUE(menu_is_open());
}

// The host's callbacks take no argument, so the answers they give come from these globals. SetUp
// does not reset them, and each test that installs the callbacks has to set the values it relies
// on.
int kept_answer;
int kept(void) { return kept_answer; }
const char* refusal_answer;
int refusal_asked;
const char* refusal(void) {
    refusal_asked++;
    return refusal_answer;
}

// The line under each dialog's title is true: leaving a game in flight
// keeps it for Continue, restarting does not, and with no settings folder,
// or one that takes no new file, nothing does.
TEST_F(Menu, DialogTextSaysWhatLeavingKeeps) {
    const std::string lost = "Progress since your last save state will be lost.";
    const std::string keep = "Where you are is kept: Continue picks it up next time.";
    const std::string nowhere = "There is no settings folder: where you are is not kept.";
    const char* const cannot = "Your settings folder cannot be written (Permission denied)";
    const std::string unwritable = std::string(cannot) + ": where you are is not kept.";
    struct Case {
        int kind, kept;
        bool has_callback;
        // This refers to the strings declared above, so they have to outlive the table. Rows that
        // leave out the last field get a null refusal, meaning the folder accepts files.
        const std::string& text;
        const char* refused = nullptr;
    } cases[] = {
        // A folder that takes no file: the resume state would not be written.
        {ENTRY_QUIT, PROGRESS_KEPT, true, unwritable, cannot}, {ENTRY_SWITCH, PROGRESS_KEPT, true, unwritable, cannot},
        {ENTRY_RESTART, PROGRESS_LOST, true, unwritable, cannot},
        {ENTRY_QUIT, PROGRESS_KEPT, true, keep},       {ENTRY_SWITCH, PROGRESS_KEPT, true, keep},
        {ENTRY_RESTART, PROGRESS_KEPT, true, lost},    {ENTRY_QUIT, PROGRESS_LOST, true, lost},
        {ENTRY_SWITCH, PROGRESS_LOST, true, lost},     {ENTRY_QUIT, PROGRESS_KEPT, false, lost},
        // Without a settings folder nothing is kept, whichever way the game
        // is left.
        {ENTRY_QUIT, PROGRESS_NOWHERE, true, nowhere}, {ENTRY_SWITCH, PROGRESS_NOWHERE, true, nowhere},
        {ENTRY_RESTART, PROGRESS_NOWHERE, true, nowhere},
    };
    for (const Case& c : cases) {
        host.progress_kept = c.has_callback ? kept : nullptr;
        host.folder_refusal = refusal;
        kept_answer = c.kept;
        refusal_answer = c.refused;
        EXPECT_EQ(menu_dialog_text(c.kind), c.text) << c.kind << " " << c.kept << " " << c.has_callback;
    }
    refusal_answer = nullptr;
}

// The folder is asked once, as a dialog opens, and its answer is the line
// the dialog shows while it stays open; a folder that takes files again
// by the next opening is kept to again.
TEST_F(Menu, TheDialogAsksTheFolderWhenItOpens) {
    host.progress_kept = kept;
    host.folder_refusal = refusal;
    kept_answer = PROGRESS_KEPT;
    refusal_answer = "Your settings folder cannot be written (No space left on device)";
    refusal_asked = 0;
    to_entry(ENTRY_QUIT);
    key(SDL_SCANCODE_RETURN);
    ASSERT_EQ(S().confirm_kind, ENTRY_QUIT);
    EXPECT_STREQ(S().confirm_text,
                 "Your settings folder cannot be written (No space left on device): where you are is not kept.");
    // The folder recovers while the dialog is still open. Ten updates and a move between the
    // buttons must neither ask it again nor change the line, because the text was stored in
    // confirm_text when the dialog opened.
    refusal_answer = nullptr;
    for (int i = 0; i < 10; i++) menu_update();
    key(SDL_SCANCODE_LEFT);
    EXPECT_EQ(refusal_asked, 1);
    EXPECT_STREQ(S().confirm_text,
                 "Your settings folder cannot be written (No space left on device): where you are is not kept.");
    key(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(S().confirm_kind, -1);
    menu_close();
    // A new dialog asks again, so the count goes from 1 to 2 and the recovered folder gives the
    // "kept" text.
    to_entry(ENTRY_SWITCH);
    key(SDL_SCANCODE_RETURN);
    ASSERT_EQ(S().confirm_kind, ENTRY_SWITCH);
    EXPECT_STREQ(S().confirm_text, "Where you are is kept: Continue picks it up next time.");
    EXPECT_EQ(refusal_asked, 2);
    host.folder_refusal = nullptr;
    host.progress_kept = nullptr;
}

// These are the answers of the two HD pack callbacks. tools_here takes one of the MENU_HD_ values,
// and a null pack_game means there is no game to name.
const char* pack_game;
int tools_here;
const char* pack_game_cb(void) { return pack_game; }
int tools_cb(void) { return tools_here; }

// The HD pack items' help says what will happen on this machine: the
// upscaler the build will use (the AI upscaler only where it can run, the
// starter pack's Scale2x where no builder is there) and, in the launcher,
// which game it builds and where the user ends up.
TEST_F(Menu, HdPackHelpNamesTheGameAndTheUpscalerThisMachineHas) {
    host.hd_pack_game = pack_game_cb;
    host.hd_tools = tools_cb;
    const MenuTab* sys = menu_tab(3);
    const MenuItem *style = nullptr, *build = nullptr;
    for (int i = 0; i < sys->count; i++) {
        if (std::strcmp(sys->items[i].label, "HD Pack Style") == 0) style = &sys->items[i];
        if (std::strcmp(sys->items[i].label, "Build HD Pack") == 0) build = &sys->items[i];
    }
    ASSERT_TRUE(style && build);
    const char* const runs = "can run on this machine";
    const char* const cannot = "cannot run on this machine: Build HD Pack uses xBRZ";
    const char* const no_builder = "no pack builder (tilesmith) next to the game: Build HD Pack uses the simple Scale2x";
    // Build HD Pack depends on both the chosen style and the tools. Style 1 asks for the AI
    // upscaler and falls back to xBRZ where that cannot run, style 0 uses xBRZ even where AI could
    // run, and without a builder both give Scale2x. The style item's help follows the tools alone,
    // so rows one and three expect the same text.
    struct Case {
        bool launcher;
        int hd_style, tools;
        const char* game;
        const char* build_has[2];
        const char* style_has;
    } cases[] = {
        {false, 1, MENU_HD_AI, "Morvai Vantor", {"of Morvai Vantor", "4x with the AI upscaler and"}, runs},
        {false, 1, MENU_HD_XBRZ, "Morvai Vantor", {"of Morvai Vantor", "4x with xBRZ"}, cannot},
        {false, 0, MENU_HD_AI, "Ruvol Vantor", {"of Ruvol Vantor", "4x with xBRZ"}, runs},
        {false, 1, MENU_HD_SCALE2X, "Ruvol Vantor", {"of Ruvol Vantor", "4x with Scale2x (no pack builder"}, no_builder},
        {false, 0, MENU_HD_SCALE2X, "Ruvol Vantor", {"of Ruvol Vantor", "4x with Scale2x (no pack builder"}, no_builder},
        {true, 1, MENU_HD_AI, "Ruvol Vantor", {"Builds Ruvol Vantor's pack (the game last chosen", "AI upscaler, then back to the game picker"},
         runs},
        {true, 1, MENU_HD_XBRZ, "Ruvol Vantor", {"Builds Ruvol Vantor's pack", "4x with xBRZ, then back"}, cannot},
        {true, 1, MENU_HD_SCALE2X, "Ruvol Vantor", {"Builds Ruvol Vantor's pack", "Scale2x (no pack builder next to the game), then back"}, no_builder},
    };
    for (const Case& c : cases) {
        if (c.launcher) menu_open_launcher();
        else menu_open();
        // The style, tools and game are set after the menu has opened, so the help has to be put
        // together when it is asked for and not when the menu opens.
        g_set.hd_style = c.hd_style;
        tools_here = c.tools;
        pack_game = c.game;
        const std::string b = menu_item_help(build), st = menu_item_help(style);
        for (const char* want : c.build_has) EXPECT_NE(b.find(want), std::string::npos) << b;
        EXPECT_NE(st.find(c.style_has), std::string::npos) << st;
        EXPECT_EQ(b.find("graphics card"), std::string::npos) << b;
        menu_close();
    }
    // No game to name: the table's text; other items keep theirs.
    pack_game = nullptr;
    EXPECT_STREQ(menu_item_help(build), build->help);
    EXPECT_STREQ(menu_item_help(&sys->items[0]), sys->items[0].help);
    host.hd_pack_game = nullptr;
    host.hd_tools = nullptr;
    // Without an hd_tools callback the menu assumes that no builder is present, and so promises no
    // more than Scale2x.
    EXPECT_NE(std::string(menu_item_help(style)).find(no_builder), std::string::npos);
}

// With no settings folder the help of every item that keeps, copies or
// builds something there says there is none, in the game's menu and in the
// launcher's; with a folder each keeps its own text (the HD pack line names
// the game and the upscaler).
TEST_F(Menu, NoFolderHelpPromisesNothingKept) {
    host.progress_kept = kept;
    host.hd_pack_game = pack_game_cb;
    host.hd_tools = tools_cb;
    pack_game = "Sarnel Vantor";
    tools_here = MENU_HD_XBRZ;
    struct Case {
        int tab;
        const char* label;
        const char* promise;  // what the ordinary help promises
    } cases[] = {
        {3, "Build HD Pack", "4x with xBRZ"},
        {3, "Open Settings Folder", "live here"},
        {3, "Difficulty", "kept with its saves"},
        {3, "Dump Graphics", "saves every new graphic"},
        {3, "Autosave", "(Load State, Auto 1-3)"},
        {2, "Add Amiga Disks", "They are copied to the amiga folder"},
        {2, "Custom Music", "See README.txt there"},
    };
    for (const bool launcher : {false, true}) {
        if (launcher) menu_open_launcher();
        else menu_open();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.label) + (launcher ? " (launcher)" : ""));
            const MenuTab* t = menu_tab(c.tab);
            const MenuItem* it = nullptr;
            for (int i = 0; i < t->count; i++)
                if (std::strcmp(t->items[i].label, c.label) == 0) it = &t->items[i];
            ASSERT_NE(it, nullptr);
            // Each item is checked in both directions. Without a folder its text must say so and
            // must drop the ordinary promise; with a folder it must be the reverse. Looking for
            // the new words alone would miss a text that says both.
            kept_answer = PROGRESS_NOWHERE;
            const std::string none = menu_item_help(it);
            EXPECT_NE(none.find("no settings folder"), std::string::npos) << none;
            EXPECT_EQ(none.find(c.promise), std::string::npos) << none;
            // PROGRESS_LOST still means that a folder exists, it is just this mission that is not
            // kept. The help may therefore change for PROGRESS_NOWHERE alone.
            for (const int k : {PROGRESS_LOST, PROGRESS_KEPT}) {
                kept_answer = k;
                const std::string ours = menu_item_help(it);
                EXPECT_NE(ours.find(c.promise), std::string::npos) << ours;
                EXPECT_EQ(ours.find("no settings folder"), std::string::npos) << ours;
            }
        }
        menu_close();
    }
    // Items that keep nothing there read the same either way.
    kept_answer = PROGRESS_NOWHERE;
    const MenuTab* sys = menu_tab(3);
    for (int i = 0; i < sys->count; i++) {
        if (std::strcmp(sys->items[i].label, "Threat Markers") == 0) {
            EXPECT_STREQ(menu_item_help(&sys->items[i]), sys->items[i].help);
        }
    }
    host.progress_kept = nullptr;
    host.hd_pack_game = nullptr;
    host.hd_tools = nullptr;
}

TEST_F(Menu, SaveGridNotesAutosavesLoadClosesOnlyOnSuccess) {
    struct Case {
        int slot;
        // Slots 9 to 11, the bottom row, belong to the autosaves. Saving there is refused with a
        // note and never reaches the host, while loading from them is allowed, as the second half
        // shows with slot 10.
        bool saves;
    } cases[] = {{0, true}, {4, true}, {8, true}, {9, false}, {10, false}, {11, false}};
    for (const Case& c : cases) {
        rec.calls.clear();
        to_entry(ENTRY_SAVE);
        key(SDL_SCANCODE_RIGHT);
        // Slot 10 is reached with 10 / 3 = 3 presses of Down and 10 % 3 = 1 press of Right.
        key(SDL_SCANCODE_DOWN, c.slot / 3);
        key(SDL_SCANCODE_RIGHT, c.slot % 3);
        ASSERT_EQ(S().slot_focus, c.slot);
        key(SDL_SCANCODE_RETURN);
        EXPECT_TRUE(menu_is_open());
        if (c.saves) {
            EXPECT_EQ(rec.calls, std::vector<std::string>{"save " + std::to_string(c.slot)});
        } else {
            EXPECT_TRUE(rec.calls.empty());
            ASSERT_NE(menu_note_now(), nullptr);
            EXPECT_STREQ(menu_note_now(), "Autosaves are made for you: pick another slot.");
        }
    }
    // The note shows for three seconds.
    advance_ms(2999);
    EXPECT_NE(menu_note_now(), nullptr);
    // The note was set by the last case, slot 11, and time moves here just by advance_ms. At 2999
    // ms it still shows; at 3001 ms it is gone.
    advance_ms(2);
    EXPECT_EQ(menu_note_now(), nullptr);

    for (int ok = 0; ok < 2; ok++) {
        rec.calls.clear();
        rec.load_result = ok;
        to_entry(ENTRY_LOAD);
        key(SDL_SCANCODE_RIGHT);
        key(SDL_SCANCODE_DOWN, 3);
        key(SDL_SCANCODE_RIGHT);
        key(SDL_SCANCODE_RETURN);
        EXPECT_EQ(rec.calls, std::vector<std::string>{"load 10"});  // Auto 2 loads
        // A load that fails leaves the menu open so that another slot can be picked, and a
        // successful one closes it.
        EXPECT_EQ(menu_is_open(), ok == 0);
    }
}

TEST_F(Menu, OpenLoadFocusesTheFirstSlot) {
    rec.load_result = 1;
    // This opening skips the list and puts the focus straight into the grid, so a single Return
    // loads slot 0. It is still the full pause menu with all ten entries.
    menu_open_load();
    EXPECT_EQ(S().main_focus, ENTRY_LOAD);
    EXPECT_EQ(S().pane, 1);
    EXPECT_EQ(S().slot_focus, 0);
    EXPECT_EQ(S().nvis, 10);
    EXPECT_EQ(S().launcher_mode, 0);
    key(SDL_SCANCODE_RETURN);
    EXPECT_EQ(rec.calls, std::vector<std::string>{"load 0"});
    EXPECT_FALSE(menu_is_open());
}

// These tests start a capture on one cell, send the event to be bound, and let finish() hand the
// result to the menu. Columns 0 and 1 are the two keys of an action, 2 and 3 its two gamepad
// bindings.
class Capture : public Menu {
protected:
    // Starts a capture on the cell (row, col) of the controls page.
    void start(int row, int col) {
        // The menu is opened again for every capture, which puts the row and column back to 0.
        // That is why the presses below can be counted from the top even on a second start() in
        // the same test.
        to_entry(ENTRY_CONTROLS);
        key(SDL_SCANCODE_RIGHT);
        key(SDL_SCANCODE_DOWN, row);
        key(SDL_SCANCODE_RIGHT, col);
        ASSERT_EQ(S().ctl_row, row);
        ASSERT_EQ(S().ctl_col, col);
        key(SDL_SCANCODE_RETURN);
        ASSERT_EQ(S().capturing, 1);
        ASSERT_TRUE(input_capturing());
        advance_ms(200);  // past the guard that keeps the confirming press out
    }
    void finish() {
        // The key press ends the capture on the input side, but the menu collects the result in
        // its update. Before this call the binding, the note and the save cannot be relied on.
        menu_update();
        EXPECT_EQ(S().capturing, 0);
    }
};

TEST_F(Capture, ClearEmptiesTheCell) {
    start(ACT_UP, 1);
    key(SDL_SCANCODE_DELETE);
    finish();
    EXPECT_EQ(g_bind.key[ACT_UP][0], SDL_SCANCODE_UP);
    EXPECT_EQ(g_bind.key[ACT_UP][1], 0);
    EXPECT_EQ(rec.count("save_controls"), 1);

    start(ACT_START, 2);
    key(SDL_SCANCODE_BACKSPACE);
    finish();
    // An empty gamepad slot is -1 and not 0, because 0 is a real button, SDL_GAMEPAD_BUTTON_SOUTH.
    // Keyboard slots use 0 for empty. Backspace clears a cell just as Delete does.
    EXPECT_EQ(g_bind.pad[ACT_START][0], -1);
    EXPECT_EQ(rec.count("save_controls"), 2);
}

TEST_F(Capture, EventsDuringCaptureDoNotNavigate) {
    start(ACT_B, 0);
    key(SDL_SCANCODE_DOWN);  // captured: Down becomes B's key
    finish();
    // The captured Down must not reach the navigation as well, or the focus would now be one row
    // further down.
    EXPECT_EQ(S().ctl_row, ACT_B);
    EXPECT_EQ(g_bind.key[ACT_B][0], SDL_SCANCODE_DOWN);
    EXPECT_EQ(g_bind.key[ACT_DOWN][0], 0);  // taken from Down
    EXPECT_EQ(g_bind.key[ACT_DOWN][1], SDL_SCANCODE_S);
    EXPECT_STREQ(menu_note_now(), "Removed from \"Down\".");
}

TEST_F(Capture, DuplicateRemovedFromAnotherAction) {
    start(ACT_PAUSE, 0);
    key(SDL_SCANCODE_M);
    finish();
    EXPECT_EQ(g_bind.key[ACT_PAUSE][0], SDL_SCANCODE_M);
    EXPECT_EQ(g_bind.key[ACT_PAUSE][1], SDL_SCANCODE_PAUSE);
    EXPECT_EQ(g_bind.key[ACT_MINIMAP_TOGGLE][0], 0);
    EXPECT_STREQ(menu_note_now(), "Removed from \"Show/Hide Minimap\".");
    EXPECT_EQ(rec.count("save_controls"), 1);

    // The action's own other slot gives the code up too; the keyboard's
    // code never touches the gamepad's slots.
    start(ACT_PAUSE, 1);
    key(SDL_SCANCODE_M);
    finish();
    EXPECT_EQ(g_bind.key[ACT_PAUSE][0], 0);
    EXPECT_EQ(g_bind.key[ACT_PAUSE][1], SDL_SCANCODE_M);
    EXPECT_STREQ(menu_note_now(), "Removed from \"Pause\".");

    // Gamepad: south taken from B.
    start(ACT_A, 3);
    pad_button(SDL_GAMEPAD_BUTTON_SOUTH);
    finish();
    // This 0 is the south button itself, not an empty slot. B loses it and shows -1.
    EXPECT_EQ(g_bind.pad[ACT_A][1], 0);
    EXPECT_EQ(g_bind.pad[ACT_B][0], -1);
    EXPECT_STREQ(menu_note_now(), "Removed from \"B Button\".");
}

TEST_F(Capture, GuardRestoresEscapeToTheMenuAction) {
    // The pad binding of the menu action goes first, so the keyboard's Escape
    // is its only binding.
    start(ACT_MENU, 2);
    key(SDL_SCANCODE_DELETE);
    finish();
    ASSERT_EQ(g_bind.pad[ACT_MENU][0], -1);
    // Clearing the gamepad binding is allowed without comment, since Escape still opens the menu.
    EXPECT_EQ(menu_note_now(), nullptr);

    // Escape cancels a capture: nothing changes, nothing is written.
    const int saves = rec.count("save_controls");
    // Escape ends a capture without binding anything, so it could not be captured back onto the
    // menu action once it was cleared. The restoring checked below covers that case.
    start(ACT_PAUSE, 0);
    key(SDL_SCANCODE_ESCAPE);
    finish();
    EXPECT_EQ(g_bind.key[ACT_PAUSE][0], SDL_SCANCODE_P);
    EXPECT_EQ(rec.count("save_controls"), saves);

    // Clearing Escape leaves the menu unreachable: it comes back.
    start(ACT_MENU, 0);
    key(SDL_SCANCODE_DELETE);
    finish();
    EXPECT_EQ(g_bind.key[ACT_MENU][0], SDL_SCANCODE_ESCAPE);
    EXPECT_STREQ(menu_note_now(), "The menu always needs a binding: Esc restored.");
}

TEST_F(Capture, LayoutButtons) {
    to_entry(ENTRY_CONTROLS);
    key(SDL_SCANCODE_RIGHT);
    key(SDL_SCANCODE_UP);
    key(SDL_SCANCODE_RIGHT, 2);
    key(SDL_SCANCODE_RETURN);
    Bindings modern;
    input_defaults(&modern);
    // The expected layout is built on top of the defaults, so input_defaults has to come first.
    // The whole record is then compared, which also catches a binding left over from before the
    // button was pressed.
    input_modern(&modern);
    EXPECT_EQ(std::memcmp(&g_bind, &modern, sizeof modern), 0);
    EXPECT_STREQ(menu_note_now(),
                 "Modern layout: left stick flies, RT gun, RB Hydras, LT Hellfire, right stick strafes, LB rewind.");
    // The Modern button is in column 2 of the layout row and Classic in column 1, so one Left
    // moves between them. Each press saves the controls at once, giving the two saves counted
    // below.
    key(SDL_SCANCODE_LEFT);
    key(SDL_SCANCODE_RETURN);
    Bindings classic;
    input_defaults(&classic);
    EXPECT_EQ(std::memcmp(&g_bind, &classic, sizeof classic), 0);
    EXPECT_STREQ(menu_note_now(), "Classic layout: the defaults, Genesis A B C on the face buttons.");
    EXPECT_EQ(rec.count("save_controls"), 2);
    EXPECT_EQ(S().capturing, 0);
}

TEST_F(Capture, ClosingTheMenuEndsTheCapture) {
    start(ACT_C, 0);
    menu_close();
    EXPECT_FALSE(input_capturing());
    // Presses latch again once the capture is gone.
    SDL_Event e = key_event(SDL_SCANCODE_F5);
    // F5 is the default key for saving a state. If the capture were still running, it would
    // swallow this press and input_pressed would report nothing.
    input_event(&e);
    EXPECT_EQ(input_pressed(ACT_SAVE_STATE), 1);
}

TEST_F(Menu, CampaignCountFollowsTheGame) {
    struct Case {
        int campaigns, start, count, after;
    } cases[] = {
        {4, 6, 4, 0},   // "7" in a longer game becomes "1"
        {4, 3, 4, 3},
        {0, 2, 1, 0},   // no answer: one campaign
        {12, 9, 10, 9}, // at most ten
        {-3, 0, 1, 0},
    };
    for (const Case& c : cases) {
        rec.campaigns = c.campaigns;
        g_cheat[4] = c.start;
        to_entry(ENTRY_CHEATS);
        key(SDL_SCANCODE_RIGHT);
        EXPECT_EQ(menu_tab(4)->items[4].count, c.count) << c.campaigns;
        EXPECT_EQ(g_cheat[4], c.after) << c.campaigns;
    }
    // Without the callback: one campaign.
    host.menu_campaigns = nullptr;
    g_cheat[4] = 2;
    to_entry(ENTRY_CHEATS);
    key(SDL_SCANCODE_RIGHT);
    EXPECT_EQ(menu_tab(4)->items[4].count, 1);
    EXPECT_EQ(g_cheat[4], 0);
}

TEST_F(Menu, LauncherVariant) {
    // to_entry() cannot be used here, since it opens the pause menu and counts its ten entries.
    // The launcher shows three, in their own order, with Resume last and acting as "Back".
    menu_open_launcher();
    EXPECT_EQ(S().nvis, 3);
    EXPECT_EQ(S().vis[0], ENTRY_SETTINGS);
    EXPECT_EQ(S().vis[1], ENTRY_CONTROLS);
    EXPECT_EQ(S().vis[2], ENTRY_RESUME);
    EXPECT_EQ(S().main_focus, ENTRY_SETTINGS);
    EXPECT_EQ(S().launcher_mode, 1);
    key(SDL_SCANCODE_DOWN, 3);
    EXPECT_EQ(S().main_focus, ENTRY_SETTINGS);  // wraps over the three
    key(SDL_SCANCODE_UP);
    EXPECT_EQ(S().main_focus, ENTRY_RESUME);
    key(SDL_SCANCODE_RETURN);  // "Back"
    EXPECT_FALSE(menu_is_open());
    EXPECT_TRUE(rec.calls.empty());
    // The pause menu afterwards is the full one again.
    menu_open();
    EXPECT_EQ(S().nvis, 10);
    EXPECT_EQ(S().launcher_mode, 0);
}

TEST_F(Menu, HitsAreClearedOnOpenAndCloseAndDialogButtonsNeedADialog) {
    // A quit dialog was drawn (its buttons recorded), then closed by key.
    to_entry(ENTRY_QUIT);
    key(SDL_SCANCODE_RETURN);
    // No drawing takes place in this test, so the regions a frame would record are added by hand
    // as x, y, width and height. The click at (700, 400) falls in the second one, which covers 650
    // to 790 across and 385 to 433 down.
    menu_hit_add(490, 385, 140, 48, HIT_DIALOG, 0, 0);
    menu_hit_add(650, 385, 140, 48, HIT_DIALOG, 1, 0);
    key(SDL_SCANCODE_ESCAPE);
    ASSERT_EQ(S().confirm_kind, -1);
    mouse_click(700, 400);  // where "Yes" was
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_EQ(S().confirm_kind, -1);
    EXPECT_TRUE(menu_is_open());

    menu_close();
    EXPECT_EQ(S().nhits, 0);
    // This region is left over from before the opening. If it survived, the click at (50, 50)
    // would choose Resume and close the menu.
    menu_hit_add(0, 0, 100, 100, HIT_ENTRY, ENTRY_RESUME, 0);
    menu_open();
    EXPECT_EQ(S().nhits, 0);
    mouse_click(50, 50);
    EXPECT_TRUE(menu_is_open());

    // With the dialog open, the other regions are dead.
    key(SDL_SCANCODE_UP);
    key(SDL_SCANCODE_RETURN);
    ASSERT_EQ(S().confirm_kind, ENTRY_QUIT);
    menu_hit_add(0, 0, 100, 100, HIT_ENTRY, ENTRY_RESUME, 0);
    mouse_click(50, 50);
    EXPECT_TRUE(menu_is_open());
    EXPECT_EQ(S().main_focus, ENTRY_QUIT);

    // At most 128 regions a frame.
    for (int i = 0; i < 200; i++) menu_hit_add(0, 0, 1, 1, HIT_ENTRY, 0, 0);
    // The table holds MENU_HITS regions, and the adds beyond that must be dropped. Neither the
    // count nor the writes may go past the end.
    EXPECT_EQ(S().nhits, MENU_HITS);
}

TEST_F(Menu, HostWithEveryFieldNullNeverCrashes) {
    MenuHost empty{};
    // The null pointer comes second on purpose for the lifetime of "empty": by the end of the test
    // the menu no longer points at that local record, which is gone when TearDown closes the menu.
    const MenuHost* hosts[2] = {&empty, nullptr};
    for (const MenuHost* h : hosts) {
        menu_init(h);
        for (int e = 0; e < MENU_ENTRIES; e++) {
            to_entry(e);
            key(SDL_SCANCODE_RETURN);
            key(SDL_SCANCODE_RIGHT);
            key(SDL_SCANCODE_RETURN);
            key(SDL_SCANCODE_LEFT);
            key(SDL_SCANCODE_DOWN);
            key(SDL_SCANCODE_RETURN);
            // On the Controls entry the Returns above start a capture. It has to be ended here,
            // after waiting out the guard time, or it would take the keys meant for moving to the
            // next entry.
            if (input_capturing()) {
                advance_ms(200);
                key(SDL_SCANCODE_DELETE);
                menu_update();
            }
            menu_update();
        }
        // Four tabs are enough because to_settings_item() reaches just those. The cheats page was
        // already visited through its own entry in the loop above.
        for (int t = 0; t < 4; t++)
            for (int i = 0; i < menu_tab(t)->count; i++) {
                to_settings_item(t, i);
                key(SDL_SCANCODE_RETURN);
                key(SDL_SCANCODE_LEFT);
            }
        to_entry(ENTRY_SWITCH);
        key(SDL_SCANCODE_RETURN);
        key(SDL_SCANCODE_RIGHT);
        key(SDL_SCANCODE_RETURN);
        EXPECT_TRUE(menu_is_open()) << "no switch_game: nothing to close for";
        to_entry(ENTRY_RESTART);
        key(SDL_SCANCODE_RETURN);
        key(SDL_SCANCODE_RIGHT);
        key(SDL_SCANCODE_RETURN);
        // Unlike the switch, a confirmed restart closes the menu even when the host has no
        // restart_game to call.
        EXPECT_FALSE(menu_is_open());
    }
}
