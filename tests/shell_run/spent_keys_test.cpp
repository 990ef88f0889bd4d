// Keys that leave a screen, in whole runs of the program on the stand-in
// cartridge, pressed as a person does: down, held for a few passes with its
// repeats, then up. Esc leaving any screen stays spent until it is let go,
// so it neither reopens the menu nor goes on to the screen below; Enter or
// Alt+Return that a screen or a host hot key took never reaches the game as
// Start. A gamepad's buttons, from a virtual pad the run attaches, are
// spent the same way. The game's side is read off its own picture: the
// stand-in shows the pad byte it read and its flying flag (which Start
// toggles) on the title scene every frame. Skipped when the slots hold something else.
#include "shell/savestate.h"
#include "tests/shell_run/spent_keys_fixture.h"

using spent_keys::SpentKeys;
using spent_keys::frame_files;
using spent_keys::frames_dir;
using spent_keys::pad_rows;
using standin_run::pixel_at;

// After Esc leaves a screen into play, the game runs on to the end of the
// run: had the held Esc counted as a fresh press of the menu action, its
// release (a few passes later, well within the menu action's tap time)
// would have opened the menu again and the game would stand still from
// then on.
TEST_F(SpentKeys, EscLeavingAScreenIntoPlayIsSpentUntilReleased) {
    struct Row {
        const char* screen;
        std::vector<std::string> extra;        // command-line options
        std::vector<std::string> env;
        bool disks;
        // The scripted keys, by pass.
        void (*keys)(SpentKeys*);
        int min_frames, max_frames;  // frames the game ran in the 120 passes
    };
    const Row rows[] = {
        {"pause menu", {}, {}, false,
         [](SpentKeys* k) {
             k->hold(10, 12, "Escape");  // a tap opens the menu at the release
             k->hold(20, 24, "Escape");  // held down closes it
         },
         106, 113},
        {"the menu's dialog", {}, {}, false,
         [](SpentKeys* k) {
             k->hold(10, 12, "Escape");
             k->key(16, "Up");  // Quit
             k->key(18, "Return");
             k->hold(24, 27, "Escape");  // closes the dialog, the menu stays
             k->hold(36, 40, "Escape");  // closes the menu
         },
         90, 97},
        {"pause menu over the Sound Lab", {"--sound-lab"}, {}, false,
         [](SpentKeys* k) {
             k->hold(10, 12, "Escape");
             k->hold(20, 24, "Escape");
         },
         106, 113},
        {"Amiga movies", {}, {"SA_MOVIES=1"}, true, [](SpentKeys* k) { k->hold(5, 9, "Escape"); }, 110, 115},
        // The skip fades out for 30 passes: Esc is let go just after.
        {"Amiga intro", {}, {"SA_INTRO=1"}, true, [](SpentKeys* k) { k->hold(5, 38, "Escape"); }, 80, 90},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.screen);
        fs::remove_all(folder());
        if (row.disks) write_disks();
        args = row.extra;
        row.keys(this);
        const vt::RunResult r = run_frames(120, true, row.env);
        ASSERT_EQ(r.status, 0) << r.err;
        const size_t ran = frame_files(frames_dir(root)).size();
        EXPECT_GE(ran, (size_t)row.min_frames) << "the game stood still after Esc was let go";
        EXPECT_LE(ran, (size_t)row.max_frames);
    }
}

// Esc leaving a screen into the launcher reaches nothing there either: the
// launcher neither quits nor starts anything, and the next Return on it
// opens the same screen again.
TEST_F(SpentKeys, EscLeavingAScreenIntoTheLauncherIsSpent) {
    struct Row {
        const char* screen;
        void (*open)(SpentKeys*, int t);  // opens the screen from the card row at t
        bool prompt;                      // the next Return brings the continue prompt
    };
    const Row rows[] = {
        {"launcher settings",
         [](SpentKeys* k, int t) {
             k->key(t - 2, "Down");  // the Settings row
             k->key(t, "Return");
         },
         false},
        {"continue prompt", [](SpentKeys* k, int t) { k->key(t, "Return"); }, true},
        {"difficulty picker",
         [](SpentKeys* k, int t) {
             k->key(t, "Return");
             k->key(t + 2, "Down");
             k->key(t + 4, "Down");
             k->key(t + 6, "Return");  // New Game
         },
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.screen);
        fs::remove_all(folder());
        fs::create_directories(folder() / "states");
        // A game with a save, which the prompt offers.
        fs::create_directories(folder() / "roms");
        fs::copy_file(rom, folder() / "roms" / "sarnel.bin");
        {
            std::string st(STATE_SNAP_OFF + 64, '\0');
            st.replace(0, 8, "SAHDST02");
            std::ofstream(folder() / "states" / "sarnel_quick.state", std::ios::binary) << st;
        }
        args.clear();
        const fs::path after = root / "shots" / "after.bmp";
        fs::remove(after);
        row.open(this, 10);
        hold(20, 32, "Escape");
        key(40, "Return");
        shot(59, after);
        const vt::RunResult r = run_frames(60, false, {"SA_PROMPT=1"});
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_TRUE(fs::exists(after)) << "the program ended before its last pass";
        EXPECT_TRUE(frame_files(frames_dir(root)).empty()) << "a game started";
        if (row.prompt) {
            EXPECT_EQ(pixel_at(after, 0.5f, 0.95f), 0x080907u) << "the prompt did not come again";
        }
    }
}

// A key press that a screen or a host hot key took never reaches the game's
// pad: every frame the game ran shows an empty pad byte and the flag Start
// would have toggled still clear.
TEST_F(SpentKeys, KeysThatLeaveAScreenNeverPressStart) {
    ASSERT_NO_FATAL_FAILURE(record_idle());

    struct Row {
        const char* path;
        bool launcher;  // starts from the launcher with a quick save (SA_PROMPT)
        std::vector<std::string> extra;
        const char* controls;  // controls.ini, or null
        void (*keys)(SpentKeys*);
    };
    const Row rows[] = {
        {"Enter on Resume", false, {}, nullptr,
         [](SpentKeys* k) {
             k->hold(10, 12, "Escape");
             k->hold(20, 30, "Return");
         }},
        {"Enter on a Load slot", false, {}, nullptr,
         [](SpentKeys* k) {
             k->hold(10, 12, "Escape");
             k->key(16, "Down");   // Save State
             k->key(18, "Right");  // its first card
             k->key(20, "Return");
             k->key(22, "Escape");
             k->key(24, "Down");   // Load State
             k->key(26, "Right");
             k->hold(30, 40, "Return");
         }},
        {"Enter on Continue", true, {}, nullptr, [](SpentKeys* k) {
             k->key(3, "Return");
             k->hold(8, 18, "Return");
         }},
        {"Enter on the difficulty picker", true, {}, nullptr,
         [](SpentKeys* k) {
             k->key(3, "Return");
             k->key(6, "Down");
             k->key(8, "Down");
             k->key(10, "Return");  // New Game
             k->hold(14, 24, "Return");
         }},
        {"Alt+Return in play", false, {}, nullptr,
         [](SpentKeys* k) {
             k->key(10, "+Left Alt");
             k->hold(12, 22, "Return");
             k->key(24, "-Left Alt");
         }},
        {"a Sound Lab key bound to Start", false, {"--sound-lab"}, "[keyboard]\nstart = Return, #54\n",
         [](SpentKeys* k) { k->hold(10, 20, ","); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        fs::remove_all(folder());
        fs::create_directories(folder());
        if (row.controls) std::ofstream(folder() / "controls.ini") << row.controls;
        if (row.launcher) {
            // A first run leaves a quick save at the title.
            args = {"--key", "20:F5"};
            ASSERT_EQ(run_frames(30, true).status, 0);
            ASSERT_TRUE(fs::exists(folder() / "states" / "sarnel_quick.state"));
        }
        args = row.extra;
        row.keys(this);
        const vt::RunResult r = run_frames(70, !row.launcher, row.launcher ? std::vector<std::string>{"SA_PROMPT=1"}
                                                                           : std::vector<std::string>{});
        ASSERT_EQ(r.status, 0) << r.err;
        const auto files = frame_files(frames_dir(root));
        ASSERT_GT(files.size(), 20u) << r.err;
        for (const auto& [n, path] : files) {
            ASSERT_TRUE(pad_rows(path) == idle_at(n)) << "frame " << n << ": the game saw a button";
        }
    }
}

// The same on a gamepad: buttons of a virtual pad the run attaches, held
// for passes and let go as a person does. A button that closes the menu or
// a launcher screen puts no bit into the pad byte the game reads while it
// stays down, and Back held to close the menu does not open it again when
// it is let go.
TEST_F(SpentKeys, PadButtonsThatLeaveAScreenAreSpentUntilReleased) {
    ASSERT_NO_FATAL_FAILURE(record_idle());

    struct Row {
        const char* path;
        bool launcher;  // starts from the launcher with a quick save (SA_PROMPT)
        const char* env;
        bool disks;
        void (*buttons)(SpentKeys*);
    };
    const Row rows[] = {
        {"Start closing the menu", false, nullptr, false,
         [](SpentKeys* k) {
             k->button(10, 12, "back");
             k->button(20, 30, "start");
         }},
        {"South on Resume", false, nullptr, false,
         [](SpentKeys* k) {
             k->button(10, 12, "back");
             k->button(20, 30, "south");
         }},
        {"South on a Load slot", false, nullptr, false,
         [](SpentKeys* k) {
             k->button(10, 12, "back");
             k->button(16, 17, "dpdown");   // Save State
             k->button(18, 19, "dpright");  // its first card
             k->button(20, 21, "south");
             k->button(22, 23, "east");
             k->button(24, 25, "dpdown");   // Load State
             k->button(26, 27, "dpright");
             k->button(30, 40, "south");
         }},
        {"South on Continue", true, "SA_PROMPT=1", false,
         [](SpentKeys* k) {
             k->button(3, 4, "south");
             k->button(8, 18, "south");
         }},
        {"Start on the difficulty picker", true, "SA_PROMPT=1", false,
         [](SpentKeys* k) {
             k->button(3, 4, "south");
             k->button(6, 7, "dpdown");
             k->button(8, 9, "dpdown");
             k->button(10, 11, "south");  // New Game
             k->button(14, 24, "start");
         }},
        {"East leaving the Amiga movies", false, "SA_MOVIES=1", true, [](SpentKeys* k) { k->button(5, 9, "east"); }},
        // The skip fades out for 30 passes: South is let go just after.
        {"South skipping the Amiga intro", false, "SA_INTRO=1", true,
         [](SpentKeys* k) { k->button(5, 38, "south"); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        fs::remove_all(folder());
        fs::create_directories(folder());
        if (row.disks) write_disks();
        if (row.launcher) {
            args = {"--key", "20:F5"};
            ASSERT_EQ(run_frames(30, true).status, 0);
            ASSERT_TRUE(fs::exists(folder() / "states" / "sarnel_quick.state"));
        }
        args.clear();
        row.buttons(this);
        const vt::RunResult r = run_frames(70, !row.launcher, row.env ? std::vector<std::string>{row.env}
                                                                      : std::vector<std::string>{});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("gamepad"), std::string::npos) << r.err;
        const auto files = frame_files(frames_dir(root));
        ASSERT_GT(files.size(), 20u) << r.err;
        // The game ran less than the whole run: the screen was open.
        EXPECT_LT(files.size(), row.launcher ? 66u : 68u) << "the button never reached the screen";
        for (const auto& [n, path] : files) {
            ASSERT_TRUE(pad_rows(path) == idle_at(n)) << "frame " << n << ": the game saw a button";
        }
    }

    // Back held down closes the menu; had it counted as a fresh press of the
    // menu action, its release would open the menu again and the game would
    // stand still from then on.
    fs::remove_all(folder());
    args.clear();
    button(10, 12, "back");
    button(20, 24, "back");
    const vt::RunResult r = run_frames(120, true);
    ASSERT_EQ(r.status, 0) << r.err;
    const size_t ran = frame_files(frames_dir(root)).size();
    EXPECT_GE(ran, 106u) << "the game stood still after Back was let go";
    EXPECT_LE(ran, 113u);
}
