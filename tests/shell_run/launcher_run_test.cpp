// The launcher and the per-game flow in whole runs of the program on the
// stand-in cartridges, driven by scripted keys: choosing the second card
// starts the second game; a run that stays in the launcher ends on its
// limit; with SA_PROMPT the continue prompt and the difficulty picker come
// up, their answers write the difficulty and the speed, and Back returns to
// the launcher without a resume state or a change to the statistics; after
// Switch Game the launcher opens on the card just left. Skipped when the
// slots hold something else.
#include "canvas_pixels.h"
#include "standin_fixture.h"

#include <algorithm>

#include "shell/savestate.h"
#include "shell/settings.h"

using standin_run::Standin;
using standin_run::pixel_at;
using standin_run::slurp;

namespace {

struct LauncherRun : Standin {
    std::vector<std::string> args;
    fs::path folder() const { return root / "data" / "SarnelVantorHD"; }
    void key(int t, const char* what) {
        args.push_back("--key");
        args.push_back(std::to_string(t) + ":" + what);
    }
    void shot(int t, const char* name) {
        args.push_back("--screen-shot");
        args.push_back(std::to_string(t) + ":" + (root / "shots" / name).string());
    }
    bool shot_exists(const char* name) const { return fs::exists(root / "shots" / name); }
    // The three stand-ins as the user's dumps in the settings folder.
    void put_roms() {
        fs::create_directories(folder() / "roms");
        for (const char* id : {"sarnel", "morvai", "ruvol"})
            fs::copy_file(standin_run::standin(id), folder() / "roms" / (std::string(id) + ".bin"),
                          fs::copy_options::overwrite_existing);
    }
    void frames(int n) {
        args.insert(args.begin(), std::to_string(n));
        args.insert(args.begin(), "--frames");
    }
    int settings_value(const char* key) {
        settings_defaults(&g_set);
        EXPECT_EQ(settings_load((folder() / "settings.ini").string().c_str()), 1);
        for (int i = 0; i < SETTINGS_KEYS; i++)
            if (std::string(settings_key_name(i)) == key) return *settings_field(&g_set, i);
        return -1000;
    }
};

const char stats_text[] =
    "# Vantor Collection HD career statistics\n"
    "\n[sarnel]\nplay_seconds = 3960\nshots_guns = 5\nshots_hydras = 4\nshots_hellfires = 3\nmissions = 7\n"
    "best_campaign = 3\nobjectives = 12\ndamage = 40\nlives_lost = 2\npicked_up = 1\ndelivered = 1\n";

}  // namespace

TEST_F(LauncherRun, TheSecondCardStartsTheSecondGame) {
    put_roms();
    { std::ofstream(folder() / "stats.ini") << stats_text; }
    shot(2, "launcher.bmp");
    key(5, "Right");
    key(6, "Return");
    shot(290, "second_game.bmp");
    frames(300);
    const vt::RunResult r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(shot_exists("launcher.bmp"));
    ASSERT_TRUE(shot_exists("second_game.bmp")) << r.err;
    // Only the started game is ever copied home; the others were found
    // there and stay as they are.
    EXPECT_EQ(slurp(folder() / "roms" / "morvai.bin"), slurp(standin_run::standin("morvai")));
    // Started from the launcher without SA_PROMPT in a --frames run: no
    // prompt or picker, so the settings keep their difficulty.
    EXPECT_EQ(settings_value("difficulty"), 1);
}

TEST_F(LauncherRun, ALauncherOnlyRunEndsAfterItsLastPass) {
    shot(0, "first.bmp");
    shot(63, "last.bmp");
    shot(64, "after.bmp");
    frames(64);
    const vt::RunResult r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(shot_exists("first.bmp"));
    EXPECT_TRUE(shot_exists("last.bmp"));
    EXPECT_FALSE(shot_exists("after.bmp"));
    EXPECT_FALSE(fs::exists(folder() / "roms" / "sarnel.bin")) << "no game was started";
}

TEST_F(LauncherRun, ThePickerWritesTheDifficultyAndTheSpeed) {
    struct Row {
        std::vector<const char*> keys;
        int difficulty, authentic;
    };
    const Row rows[] = {{{"Down", "Return"}, 0, 0}, {{"Down", "Down", "Return"}, 2, 1}};
    for (const Row& row : rows) {
        args.clear();
        fs::remove_all(folder());
        key(3, "Return");
        int t = 10;
        for (const char* k : row.keys) {
            key(t, k);
            t += 2;
        }
        shot(8, "picker.bmp");
        frames(40);
        const vt::RunResult r = run(args, {"SA_PROMPT=1"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(shot_exists("picker.bmp"));
        EXPECT_EQ(settings_value("difficulty"), row.difficulty);
        EXPECT_EQ(settings_value("authentic_speed"), row.authentic);
    }
}

TEST_F(LauncherRun, BackFromThePromptAndThePickerReturnsToTheLauncher) {
    fs::create_directories(folder() / "states");
    { std::ofstream(folder() / "stats.ini") << stats_text; }
    // A quick save the program cannot load (another version's): the prompt
    // still offers it.
    {
        std::string st(STATE_SNAP_OFF + 64, '\0');
        st.replace(0, 8, "SAHDST02");
        std::ofstream(folder() / "states" / "sarnel_quick.state", std::ios::binary) << st;
    }
    key(3, "Return");      // the first card: the prompt
    shot(6, "prompt.bmp");
    key(8, "Escape");      // Back
    shot(12, "launcher_after_prompt.bmp");
    key(14, "Return");     // the prompt again
    key(18, "Down");
    key(20, "Down");
    key(22, "Return");     // New Game: the picker
    shot(26, "picker.bmp");
    key(28, "Escape");     // Back
    shot(32, "launcher_after_picker.bmp");
    key(34, "Return");     // the prompt once more
    key(38, "Return");     // Continue, refused: the picker
    shot(42, "picker_after_continue.bmp");  // left by the --frames limit: Back
    frames(46);
    const vt::RunResult r = run(args, {"SA_PROMPT=1"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* s : {"prompt.bmp", "launcher_after_prompt.bmp", "picker.bmp", "launcher_after_picker.bmp",
                          "picker_after_continue.bmp"})
        EXPECT_TRUE(shot_exists(s)) << s;
    EXPECT_FALSE(fs::exists(folder() / "states" / "sarnel_resume.state"));
    EXPECT_EQ(slurp(folder() / "stats.ini"), stats_text);
    EXPECT_NE(r.err.find("That state is from another version"), std::string::npos) << r.err;
}

TEST_F(LauncherRun, ContinueLoadsTheNewestStateAndPlaysWithoutThePicker) {
    // A first run saves a quick state in play.
    key(3, "Return");
    key(40, "F5");
    frames(60);
    vt::RunResult r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(fs::exists(folder() / "states" / "sarnel_quick.state")) << r.err;

    // Continue: the state is loaded and the game plays at once.
    args.clear();
    key(3, "Return");
    shot(6, "prompt.bmp");
    key(8, "Return");
    shot(30, "continued.bmp");
    frames(40);
    r = run(args, {"SA_PROMPT=1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Quick state loaded"), std::string::npos) << r.err;
    // The prompt and the picker are drawn on the plain background; the
    // stand-in's picture is not.
    EXPECT_EQ(pixel_at(root / "shots" / "prompt.bmp", 0.5f, 0.95f), 0x080907u);
    EXPECT_NE(pixel_at(root / "shots" / "continued.bmp", 0.5f, 0.95f), 0x080907u);

    // Load Game: the game from power-on with the menu's load page open.
    args.clear();
    key(3, "Return");
    key(8, "Down");
    key(10, "Return");
    shot(30, "load_game.bmp");
    frames(40);
    r = run(args, {"SA_PROMPT=1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("Quick state loaded"), std::string::npos) << r.err;
    EXPECT_TRUE(shot_exists("load_game.bmp"));
}

TEST_F(LauncherRun, AfterSwitchGameTheLauncherOpensOnTheCardJustLeft) {
    key(3, "Right");
    key(4, "Return");      // the second game
    key(60, "+Escape");    // the menu action, tapped
    key(62, "-Escape");
    key(70, "Up");         // Quit
    key(72, "Up");         // Switch Game
    key(74, "Return");
    key(76, "Left");       // Yes
    key(78, "Return");
    shot(90, "back_in_launcher.bmp");
    key(95, "Return");     // the highlighted card: the second game again
    shot(150, "second_again.bmp");
    frames(160);
    const vt::RunResult r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(shot_exists("back_in_launcher.bmp"));
    EXPECT_TRUE(shot_exists("second_again.bmp"));
    EXPECT_TRUE(fs::exists(folder() / "roms" / "morvai.bin"));
    EXPECT_FALSE(fs::exists(folder() / "roms" / "sarnel.bin")) << "the first game was started";
}

// Build HD Pack chosen in the launcher's Settings builds the pack of the
// card last chosen (here the second) and then returns to the launcher with
// that card highlighted: no prompt, no picker, no play.
TEST_F(LauncherRun, BuildHdPackFromTheLauncherBuildsTheChosenCardsPackAndComesBack) {
    put_roms();
    key(3, "Right");   // the second card
    key(4, "Down");    // Settings
    key(5, "Return");  // the menu, launcher form
    key(6, "Right");   // into its tabs
    key(7, "E");
    key(8, "E");
    key(9, "E");       // System
    for (int i = 0; i < 15; i++) key(10 + i, "Down");  // Build HD Pack
    key(26, "Return");
    shot(40, "back_in_launcher.bmp");
    frames(45);
    const vt::RunResult r = run(args, {"SA_EXTRACT_FRAMES=20"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string log = r.out + r.err;
    EXPECT_NE(log.find("extract Morvai Vantor: intro and menus"), std::string::npos) << log;
    EXPECT_EQ(log.find("extract Sarnel"), std::string::npos) << log;
    EXPECT_NE(log.find("HD pack built"), std::string::npos) << log;
    const fs::path bmp = root / "shots" / "back_in_launcher.bmp";
    ASSERT_TRUE(fs::exists(bmp)) << log;
    // The launcher, its second card highlighted again: "PRESS TO PLAY" is
    // wider than "READY", so only the highlighted card has green this far
    // left of its centre.
    auto green = [](int r, int g, int b) { return g > 170 && g > r + 40 && g > b + 60; };
    EXPECT_GT(canvas_pixels(bmp, 545, 505, 595, 535, green), 10);
    EXPECT_EQ(canvas_pixels(bmp, 185, 505, 235, 535, green), 0) << "the first card is not the one highlighted";
}

