// Keys that leave a screen, in whole runs of the program on the stand-in
// cartridge, pressed as a person does: down, held for a few passes with its
// repeats, then up. Esc leaving any screen stays spent until it is let go,
// so it neither reopens the menu nor goes on to the screen below; Enter or
// Alt+Return that a screen or a host hot key took never reaches the game as
// Start. A gamepad's buttons, from a virtual pad the run attaches, are
// spent the same way. The game's side is read off its own picture: the
// stand-in shows the pad byte it read and its flying flag (which Start
// toggles) on the title scene every frame. In the Modern pad layout the
// d-pad also drives host actions, which are watched in the log, the
// settings and a quick save. Skipped when the slots hold something else.
#include <algorithm>
#include <cstdio>
#include <map>

#include "machine/state.h"
#include "shell/input.h"
#include "shell/savestate.h"
#include "tests/amiga/kit/standard_set.h"
#include "tests/shell_run/standin_fixture.h"

using standin_run::Standin;
using standin_run::pixel_at;

namespace {

fs::path frames_dir(const fs::path& root) { return root / "frames"; }

// The rows of the stand-in's title scene that show the pad byte (cell row
// 10) and the flying flag (cell row 12), from one frame picture.
std::string pad_rows(const fs::path& bmp) {
    SDL_Surface* raw = SDL_LoadBMP(bmp.string().c_str());
    if (!raw) return "";
    SDL_Surface* s = SDL_ConvertSurface(raw, SDL_PIXELFORMAT_XRGB8888);
    SDL_DestroySurface(raw);
    std::string out;
    for (int y = 80; y < 104 && y < s->h; y++)
        out.append(static_cast<const char*>(s->pixels) + (size_t)y * (size_t)s->pitch, (size_t)s->w * 4);
    SDL_DestroySurface(s);
    return out;
}

// Every frame picture of a run, by frame number.
std::map<int, fs::path> frame_files(const fs::path& dir) {
    std::map<int, fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        int n = 0;
        if (std::sscanf(e.path().filename().string().c_str(), "frame_%d.bmp", &n) == 1) files[n] = e.path();
    }
    return files;
}

struct SpentKeys : Standin {
    using Bytes = kit::Bytes;
    std::vector<std::string> args;
    fs::path folder() const { return root / "data" / "SarnelVantorHD"; }
    void key(int t, const std::string& what) {
        args.push_back("--key");
        args.push_back(std::to_string(t) + ":" + what);
    }
    // A person's key press: down at t0, the key's repeats every other pass,
    // up at t1.
    void hold(int t0, int t1, const std::string& name) {
        key(t0, "+" + name);
        for (int t = t0 + 2; t < t1; t += 2) key(t, "*" + name);
        key(t1, "-" + name);
    }
    // A person's press of a button of the run's virtual gamepad, by its
    // SDL name: down at t0, up at t1.
    void button(int t0, int t1, const std::string& name) {
        key(t0, "+Pad " + name);
        key(t1, "-Pad " + name);
    }
    void shot(int t, const fs::path& p) {
        args.push_back("--screen-shot");
        args.push_back(std::to_string(t) + ":" + p.string());
    }
    // Runs with every emulated frame saved.
    vt::RunResult run_frames(int passes, bool with_rom, std::vector<std::string> env = {}) {
        fs::remove_all(frames_dir(root));
        fs::create_directories(frames_dir(root));
        std::vector<std::string> a = {"--frames", std::to_string(passes), "--shot-every", "1", frames_dir(root).string()};
        a.insert(a.end(), args.begin(), args.end());
        if (with_rom) a.push_back(rom);
        return run(a, env);
    }
    // The pad rows of every frame of the stand-in's title with nothing
    // pressed. The first frames still set the scene up; later ones all look
    // like the last.
    std::map<int, std::string> idle;
    void record_idle() {
        args.clear();
        ASSERT_EQ(run_frames(12, true).status, 0);
        idle.clear();
        for (const auto& [n, path] : frame_files(frames_dir(root))) idle[n] = pad_rows(path);
        ASSERT_GE(idle.size(), 10u);
    }
    std::string idle_at(int n) { return n < idle.rbegin()->first ? idle[n] : idle.rbegin()->second; }
    void write_disks() {
        Bytes code;
        ASSERT_TRUE(vt::read_file(std::string(AVM_BIN_DIR) + "/avm_movie.bin", code));
        const std::vector<Bytes> set = kit::standard_set(code, 0);
        fs::create_directories(folder() / "amiga");
        for (size_t i = 0; i < set.size(); i++)
            std::ofstream(folder() / "amiga" / ("disk" + std::to_string(i + 1) + ".adf"), std::ios::binary)
                .write(reinterpret_cast<const char*>(set[i].data()), (std::streamsize)set[i].size());
    }
};

}  // namespace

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
        // Held past the menu's repeat delay, so the menu moves again and
        // again on one press.
        {"the d-pad held in the menu", false, nullptr, false,
         [](SpentKeys* k) {
             k->button(30, 32, "back");
             k->button(36, 70, "dpdown");
             k->button(72, 80, "dpright");
             k->button(84, 86, "start");
         },
         0, 0},
        {"the d-pad held while Start closes the menu", false, nullptr, false,
         [](SpentKeys* k) {
             k->button(30, 32, "back");
             k->key(36, "+Pad dpright");
             k->key(38, "+Pad dpdown");
             k->button(42, 44, "start");
             k->key(54, "-Pad dpright");
             k->key(58, "-Pad dpdown");
         },
         0, 0},
        {"the d-pad held while Back closes the menu", false, nullptr, false,
         [](SpentKeys* k) {
             k->button(30, 32, "back");
             k->key(36, "+Pad dpdown");
             k->key(38, "+Pad dpleft");
             k->button(42, 44, "back");
             k->key(54, "-Pad dpleft");
             k->key(58, "-Pad dpdown");
         },
         0, 0},
        {"the d-pad held while East leaves the menu", false, nullptr, false,
         [](SpentKeys* k) {
             k->button(30, 32, "back");
             k->key(36, "+Pad dpdown");
             k->button(40, 42, "east");
             k->key(54, "-Pad dpdown");
         },
         0, 0},
        // Down twice to Load State, right into its cards: the quick save
        // made in flight loads with the d-pad still held.
        {"the d-pad held while a load closes the menu", false, nullptr, false,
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
        // Down three times from Continue comes round to it again; the
        // quick save goes on with the flight.
        {"the d-pad held while Continue leaves the prompt", true, "SA_PROMPT=1", false,
         [](SpentKeys* k) {
             k->button(3, 4, "south");
             k->button(6, 7, "dpdown");
             k->button(8, 9, "dpdown");
             k->key(10, "+Pad dpdown");
             k->key(11, "+Pad dpright");
             k->button(14, 15, "south");
             k->key(30, "-Pad dpright");
             k->key(34, "-Pad dpdown");
         },
         0, 0},
        {"the d-pad held while the difficulty picker starts the game", true, "SA_PROMPT=1", false,
         [](SpentKeys* k) {
             k->button(3, 4, "south");
             k->button(6, 7, "dpdown");
             k->button(8, 9, "dpdown");
             k->button(10, 11, "south");  // New Game
             k->key(14, "+Pad dpdown");
             k->key(15, "+Pad dpleft");
             k->button(18, 19, "south");
             k->button(24, 27, "start");  // takes off with the d-pad held
             k->key(50, "-Pad dpleft");
             k->key(54, "-Pad dpdown");
         },
         0, 0},
        // The movie list steps with up and down (left and right play).
        {"the d-pad held while East leaves the Amiga movies", false, "SA_MOVIES=1", true,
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
        EXPECT_NE(settings.find(row.toggles % 2 ? "\nminimap = 0\n" : "\nminimap = 1\n"), std::string::npos) << settings;
        EXPECT_EQ(selected(), (idle_selected + row.steps) % 3) << "the objective selected at the end";
        // The game's own side: in play from the start, every frame it ran
        // is the idle flight's.
        if (row.launcher || row.disks) continue;
        const auto files = frame_files(frames_dir(root));
        ASSERT_GT(files.size(), 20u) << r.err;
        if (row.toggles == 0) {
            EXPECT_LT(files.size(), flight.size()) << "the menu never opened";
        }
        for (const auto& [n, path] : files)
            ASSERT_TRUE(flight.count(n) && standin_run::slurp(path) == flight[n]) << "frame " << n << ": the game saw a button";
    }
}
