// The Modern pad layout in whole runs of the program on the stand-in
// cartridge: its d-pad drives host actions, and a d-pad press that the menu
// or a screen before play took drives none of them in play. Skipped when
// the slots hold something else.
#include <cstdint>
#include <map>

#include "machine/state.h"
#include "shell/input.h"
#include "shell/savestate.h"
#include "tests/shell_run/spent_keys_fixture.h"

using spent_keys::SpentKeys;
using spent_keys::frame_files;
using spent_keys::frames_dir;

namespace {

// The objective the first game's adapter keeps selected: a word of work RAM,
// read from a quick save's machine snapshot (the RAM follows the 68000's
// registers and the bus part's version word).
const size_t selected_objective_at = STATE_SNAP_OFF + MACHINE_STATE_CPU_SIZE + 4 + 0x103A;

// The minimap's own messages, one per toggle.
int minimap_toggles(const std::string& log) {
    int n = 0;
    for (const char* what : {"Minimap on", "Minimap off"})
        for (size_t p = log.find(what); p != std::string::npos; p = log.find(what, p + 1)) n++;
    return n;
}

}  // namespace

// The Modern pad layout puts host actions on the d-pad: down shows or hides
// the minimap, right and left step through the objectives (up
// fast-forwards, which a scripted run never paces). The d-pad is also how a
// player moves through the menu and the screens before play. A d-pad press
// one of them took, whether let go inside it or held while it closes, steps
// no objective and toggles no minimap in play: the log has no minimap
// message, settings.ini keeps the minimap on, and the objective a quick
// save at the end of the run holds is the idle flight's. The first row
// presses the d-pad in play, where it does both.
TEST_F(SpentKeys, ModernPadDpadThatAScreenTookStepsNoHostAction) {
    // The controls.ini the menu's Modern Layout button writes.
    const fs::path controls = root / "modern_controls.ini";
    {
        const Bindings kept = g_bind;
        input_defaults(&g_bind);
        input_modern(&g_bind);
        ASSERT_EQ(input_save(controls.string().c_str()), 1);
        g_bind = kept;
    }
    const int passes = 110;
    const int objectives = 3;  // the stand-in's table, the same in every campaign
    // Start takes off at once; the quick save near the end records the
    // objective selected then.
    auto fly = [](SpentKeys* k, int t) { k->button(t, t + 3, "start"); };
    auto save_at_end = [&](SpentKeys* k) { k->key(passes - 6, "F5"); };
    auto prepare = [&] {
        fs::remove_all(folder());
        fs::create_directories(folder());
        fs::copy_file(controls, folder() / "controls.ini");
    };
    auto selected = [&]() -> int {
        const std::string st = standin_run::slurp(folder() / "states" / "sarnel_quick.state");
        if (st.size() < selected_objective_at + 2) return -1;
        return (uint8_t)st[selected_objective_at] << 8 | (uint8_t)st[selected_objective_at + 1];
    };

    // The idle flight: its frames by number, and the objective it keeps.
    prepare();
    args.clear();
    fly(this, 2);
    save_at_end(this);
    vt::RunResult r = run_frames(passes, true);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(minimap_toggles(r.err), 0) << r.err;
    const int idle_selected = selected();
    ASSERT_GE(idle_selected, 0) << "the quick save at the end of the run is missing";
    std::map<int, std::string> flight;
    for (const auto& [n, path] : frame_files(frames_dir(root))) flight[n] = standin_run::slurp(path);
    ASSERT_GT(flight.size(), 100u);

    struct Row {
        const char* path;
        bool launcher;  // from the launcher, with a quick save made in flight (SA_PROMPT)
        const char* env;
        bool disks;
        void (*buttons)(SpentKeys*);
        int toggles;  // minimap messages the row's own presses in play give
        int steps;    // objectives stepped forward in play
    };
    // A stray minimap toggle would hide a stray step behind it (a step
    // needs the minimap shown), and a stray step each way would cancel out:
    // the rows that watch the objectives press right or left alone.
    const Row rows[] = {
        {"the d-pad in play", false, nullptr, false,
         [](SpentKeys* k) {
             k->button(40, 41, "dpright");
             k->button(44, 45, "dpright");
             k->button(48, 49, "dpleft");
             k->button(52, 53, "dpright");
             k->button(60, 61, "dpdown");
         },
         1, 2},
        {"the d-pad moving through the menu", false, nullptr, false,
         [](SpentKeys* k) {
             k->button(30, 32, "back");
             k->button(36, 37, "dpdown");   // Save State
             k->button(40, 41, "dpright");  // its cards
             k->button(44, 45, "dpright");
             k->button(48, 49, "dpleft");
             k->button(52, 53, "dpup");
             k->button(56, 57, "dpdown");
             k->button(62, 64, "start");
         },
         0, 0},
        {"right in the menu", false, nullptr, false,
         [](SpentKeys* k) {
             k->button(30, 32, "back");
             k->button(36, 37, "dpright");
             k->button(40, 41, "dpright");
             k->button(46, 48, "start");
         },
         0, 0},
        // Held past the menu's repeat delay, so the menu moves again and
        // again on one press.
        {"down held in the menu", false, nullptr, false,
         [](SpentKeys* k) {
             k->button(30, 32, "back");
             k->button(36, 70, "dpdown");
             k->button(76, 78, "start");
         },
         0, 0},
        {"left held in the menu", false, nullptr, false,
         [](SpentKeys* k) {
             k->button(30, 32, "back");
             k->button(36, 70, "dpleft");
             k->button(76, 78, "start");
         },
         0, 0},
        {"right held while Start closes the menu", false, nullptr, false,
         [](SpentKeys* k) {
             k->button(30, 32, "back");
             k->key(36, "+Pad dpright");
             k->button(42, 44, "start");
             k->key(54, "-Pad dpright");
         },
         0, 0},
        {"down held while Back closes the menu", false, nullptr, false,
         [](SpentKeys* k) {
             k->button(30, 32, "back");
             k->key(36, "+Pad dpdown");
             k->button(42, 44, "back");
             k->key(54, "-Pad dpdown");
         },
         0, 0},
        {"left held while East leaves the menu", false, nullptr, false,
         [](SpentKeys* k) {
             k->button(30, 32, "back");
             k->key(36, "+Pad dpleft");
             k->button(40, 42, "east");
             k->key(54, "-Pad dpleft");
         },
         0, 0},
        // Down twice to Load State, right into its cards: the quick save
        // made in flight loads with right still held.
        {"right held while a load closes the menu", false, nullptr, false,
         [](SpentKeys* k) {
             k->key(26, "F5");
             k->button(30, 32, "back");
             k->button(36, 37, "dpdown");
             k->button(40, 41, "dpdown");
             k->key(44, "+Pad dpright");
             k->button(48, 50, "south");
             k->key(60, "-Pad dpright");
         },
         0, 0},
        // Down three times from Continue comes round to it again, and the
        // quick save goes on with the flight. (The objectives cannot step
        // on the first pass of play, before the minimap is read.)
        {"down held while Continue leaves the prompt", true, "SA_PROMPT=1", false,
         [](SpentKeys* k) {
             k->button(3, 4, "south");
             k->button(6, 7, "dpdown");
             k->button(8, 9, "dpdown");
             k->key(10, "+Pad dpdown");
             k->button(14, 15, "south");
             k->key(34, "-Pad dpdown");
         },
         0, 0},
        {"down held while the difficulty picker starts the game", true, "SA_PROMPT=1", false,
         [](SpentKeys* k) {
             k->button(3, 4, "south");
             k->button(6, 7, "dpdown");
             k->button(8, 9, "dpdown");
             k->button(10, 11, "south");  // New Game
             k->key(14, "+Pad dpdown");
             k->button(18, 19, "south");
             k->button(24, 27, "start");  // takes off with down held
             k->key(54, "-Pad dpdown");
         },
         0, 0},
        // The movie list steps with up and down (left and right play).
        {"down held while East leaves the Amiga movies", false, "SA_MOVIES=1", true,
         [](SpentKeys* k) {
             k->key(5, "+Pad dpdown");
             k->button(9, 10, "east");
             k->button(14, 17, "start");
             k->key(54, "-Pad dpdown");
         },
         0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        prepare();
        if (row.disks) write_disks();
        if (row.launcher) {
            // A first run leaves a quick save in flight.
            args.clear();
            fly(this, 2);
            key(40, "F5");
            ASSERT_EQ(run_frames(50, true).status, 0);
            ASSERT_TRUE(fs::exists(folder() / "states" / "sarnel_quick.state"));
        }
        args.clear();
        // Flying before any screen of the row, so the objectives can step.
        if (!row.launcher && !row.disks) fly(this, 2);
        row.buttons(this);
        save_at_end(this);
        r = run_frames(passes, !row.launcher, row.env ? std::vector<std::string>{row.env} : std::vector<std::string>{});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("gamepad"), std::string::npos) << r.err;
        EXPECT_EQ(minimap_toggles(r.err), row.toggles) << r.err;
        const std::string settings = standin_run::slurp(folder() / "settings.ini");
        const char* kept = row.toggles % 2 ? "\nminimap = 0\n" : "\nminimap = 1\n";
        EXPECT_NE(settings.find(kept), std::string::npos) << settings;
        EXPECT_EQ(selected(), (idle_selected + row.steps) % objectives) << "the objective selected at the end";
        // The game's own side: in play from the start, every frame it ran
        // is the idle flight's.
        if (row.launcher || row.disks) continue;
        const auto files = frame_files(frames_dir(root));
        ASSERT_GT(files.size(), 20u) << r.err;
        if (row.toggles == 0) {
            EXPECT_LT(files.size(), flight.size()) << "the menu never opened";
        }
        int differs = -1;
        for (const auto& [n, path] : files)
            if (differs < 0 && (!flight.count(n) || standin_run::slurp(path) != flight[n])) differs = n;
        EXPECT_EQ(differs, -1) << "the game saw a button at this frame";
    }
}
