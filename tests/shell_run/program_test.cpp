// The program itself, run as a child process under the test display: the
// files a first start leaves in an empty settings folder, command-line ROM
// paths the program cannot use, and a screenshot of the first screen.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <SDL3/SDL.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "shell/input.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "tests/support/testdata.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

struct Program : ::testing::Test {
    fs::path root;
    std::string exe;
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("vantor_prog_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "data");
        exe = vt::binary_dir() + "/shell/vantorium";
    }
    void TearDown() override { fs::remove_all(root); }
    vt::RunResult run(std::vector<std::string> args) {
        args.insert(args.begin(), exe);
        return vt::run(args, {"XDG_DATA_HOME=" + (root / "data").string(), "SDL_AUDIO_DRIVER=dummy"});
    }
    fs::path pref() const { return root / "data" / "SarnelVantorHD"; }
};

}  // namespace

TEST_F(Program, FirstStartWritesTheSettingsFolder) {
    vt::RunResult r = run({"--frames", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    const fs::path p = pref();

    // settings.ini and controls.ini are the exact default files.
    settings_defaults(&g_set);
    ASSERT_EQ(settings_save((root / "want_settings.ini").string().c_str()), 1);
    EXPECT_EQ(slurp(p / "settings.ini"), slurp(root / "want_settings.ini"));
    input_defaults(&g_bind);
    ASSERT_EQ(input_save((root / "want_controls.ini").string().c_str()), 1);
    EXPECT_EQ(slurp(p / "controls.ini"), slurp(root / "want_controls.ini"));
    EXPECT_EQ(slurp(p / "stats.ini"), "# Vantor Collection HD career statistics\n");
    for (const char* id : {"sarnel", "morvai", "ruvol"}) EXPECT_TRUE(fs::is_directory(p / "music" / id)) << id;
    EXPECT_EQ(slurp(p / "music" / "README.txt"), music_readme_text);

    // A second start keeps a README the user changed (it still names ruvol/).
    { std::ofstream(p / "music" / "README.txt") << "my notes on ruvol/"; }
    r = run({"--frames", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp(p / "music" / "README.txt"), "my notes on ruvol/");
}

TEST_F(Program, UnusableRomPathsAreLoggedAndTheProgramGoesOn) {
    const fs::path rom = root / "not a game.bin";
    { std::ofstream(rom, std::ios::binary) << std::string(200000, '\x4E'); }
    vt::RunResult r = run({"--frames", "3", rom.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(rom.string() + " is not a supported ROM"), std::string::npos) << r.err;

    const std::string long_path = "/" + std::string(1100, 'x') + ".bin";
    r = run({"--frames", "3", long_path});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(" is too long a path for a ROM"), std::string::npos) << r.err;
    // The file on the command line is the user's: untouched.
    EXPECT_EQ(fs::file_size(rom), 200000u);

    // Each says on screen why no game started, and the launcher runs on.
    vt::spit((root / "notes.txt").string(), "not a cartridge\n");
    vt::spit((root / "empty.bin").string(), "");
    fs::create_directories(root / "a folder.bin");
    struct Case {
        fs::path file;
        const char* why;
    } cases[] = {
        {root / "notes.txt", " is not a supported ROM (a dump of one of the three games): no game started"},
        {root / "empty.bin", " is not a supported ROM (a dump of one of the three games): no game started"},
        {root / "a folder.bin", " is not a regular file: no game started"},
        {root / "missing.bin", " cannot be opened: no game started"},
    };
    for (const Case& c : cases) {
        r = run({"--frames", "3", c.file.string()});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find(c.file.string() + c.why), std::string::npos) << r.err;
    }
}

TEST_F(Program, ScreenShotOfTheFirstScreen) {
    const fs::path shot = root / "first.bmp";
    vt::RunResult r = run({"--frames", "4", "--screen-shot", "2:" + shot.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    SDL_Surface* s = SDL_LoadBMP(shot.string().c_str());
    ASSERT_NE(s, nullptr) << SDL_GetError();
    // The default window is 896 x 672.
    EXPECT_EQ(s->w, 896);
    EXPECT_EQ(s->h, 672);
    SDL_DestroySurface(s);
    if (const char* keep = std::getenv("VANTOR_KEEP_SHOTS")) fs::copy_file(shot, fs::path(keep) / "first.bmp",
                                                                          fs::copy_options::overwrite_existing);
}

TEST_F(Program, FilesOfTheOldDoubledSettingsFolderMoveUp) {
    // Earlier versions wrote one folder deeper; what the folder already has
    // stays, the rest moves up and the old folder goes once empty.
    const fs::path old = pref() / "SarnelVantorHD";
    fs::create_directories(old / "states");
    { std::ofstream(old / "settings.ini") << "[settings]\nvolume = 33\n"; }
    { std::ofstream(old / "states" / "sarnel_quick.state") << "state"; }
    { std::ofstream(old / "controls.ini") << "[options]\nstick_deadzone = 9000\n"; }
    { std::ofstream(pref() / "controls.ini") << "[options]\nstick_deadzone = 12000\n"; }
    vt::RunResult r = run({"--frames", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(slurp(pref() / "settings.ini").find("\nvolume = 33\n"), std::string::npos);
    EXPECT_EQ(slurp(pref() / "states" / "sarnel_quick.state"), "state");
    EXPECT_NE(slurp(pref() / "controls.ini").find("stick_deadzone = 12000"), std::string::npos);
    EXPECT_NE(slurp(old / "controls.ini").find("stick_deadzone = 9000"), std::string::npos);
    EXPECT_FALSE(fs::exists(old / "settings.ini"));
}

TEST_F(Program, SpecialFilesNeverHangStartUp) {
    // Settings files that are FIFOs or links to a device, and an input script
    // that is one, give the defaults and a line in the log.
    fs::create_directories(pref());
    ASSERT_EQ(mkfifo((pref() / "settings.ini").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", pref() / "controls.ini");
    ASSERT_EQ(mkfifo((pref() / "stats.ini").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((root / "inputs.fifo").c_str(), 0600), 0);
    for (const fs::path& script : {root / "inputs.fifo", fs::path("/dev/zero")}) {
        vt::RunResult r = vt::run({"/usr/bin/timeout", "60", exe, "--frames", "3", "--inputs", script.string()},
                                  {"XDG_DATA_HOME=" + (root / "data").string(), "SDL_AUDIO_DRIVER=dummy"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("Input script " + script.string() + " is not a regular file: playing without it"),
                  std::string::npos)
            << r.err;
    }
    // The first run logged each unusable file and put the defaults in place.
    settings_defaults(&g_set);
    ASSERT_EQ(settings_save((root / "want_settings.ini").string().c_str()), 1);
    EXPECT_EQ(slurp(pref() / "settings.ini"), slurp(root / "want_settings.ini"));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(pref() / "controls.ini")));
    EXPECT_EQ(slurp(pref() / "stats.ini"), "# Vantor Collection HD career statistics\n");
}

TEST_F(Program, SpecialSettingsFilesAreReported) {
    fs::create_directories(pref());
    ASSERT_EQ(mkfifo((pref() / "settings.ini").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", pref() / "controls.ini");
    vt::RunResult r = vt::run({"/usr/bin/timeout", "60", exe, "--frames", "3"},
                              {"XDG_DATA_HOME=" + (root / "data").string(), "SDL_AUDIO_DRIVER=dummy"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* name : {"settings.ini", "controls.ini"})
        EXPECT_NE(r.err.find((pref() / name).string() + " is not a regular file: using the defaults"),
                  std::string::npos)
            << name << "\n" << r.err;
}

TEST_F(Program, TheSoftwareRendererNeverStartsOpenGl) {
    // Without a GPU, SDL would show the software renderer's window surface
    // through an OpenGL texture: Mesa's rasterizer would redraw the whole
    // window at every present. Mesa names each driver it loads in its
    // verbose log, so a run that loads none never went through OpenGL.
    fs::create_directories(pref());
    { std::ofstream(pref() / "settings.ini") << "[settings]\nrenderer = 2\n"; }
    vt::RunResult r = vt::run({exe, "--frames", "3"}, {"XDG_DATA_HOME=" + (root / "data").string(),
                                                       "SDL_AUDIO_DRIVER=dummy", "LIBGL_DEBUG=verbose"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("MESA-LOADER"), std::string::npos) << r.err;
    // The same log does name a driver once OpenGL is asked for, so the
    // check above can fail.
    { std::ofstream(pref() / "settings.ini") << "[settings]\nrenderer = 1\n"; }
    r = vt::run({exe, "--frames", "3"}, {"XDG_DATA_HOME=" + (root / "data").string(), "SDL_AUDIO_DRIVER=dummy",
                                         "LIBGL_DEBUG=verbose"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("MESA-LOADER"), std::string::npos) << r.err;
}

// Started with no display at all (a terminal over SSH, a container), the
// program cannot open its window and no error box can show: it ends with
// status 1 and says why in the log, which is all such a user sees.
TEST_F(Program, WithNoDisplayItSaysWhyInTheLog) {
    vt::RunResult r = vt::run({"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEO_DRIVER",
                               exe, "--frames", "3"},
                              {"XDG_DATA_HOME=" + (root / "data").string(), "SDL_AUDIO_DRIVER=dummy",
                               "XDG_RUNTIME_DIR=" + (root / "data").string()});
    EXPECT_EQ(r.status, 1) << r.err;
    const std::string said = "The platform layer (video, audio, gamepads) could not start: ";
    const size_t at = r.err.find(said);
    ASSERT_NE(at, std::string::npos) << r.err;
    // SDL's own reason follows, not an empty one.
    const std::string why = r.err.substr(at + said.size(), r.err.find('\n', at) - at - said.size());
    EXPECT_GT(why.size(), 4u) << r.err;
    EXPECT_EQ(why.find("no reason given"), std::string::npos) << r.err;
}

// A home where no settings folder can be made (its data folder is a file,
// which stops root too): the program keeps its files in its own folder
// beside it and says so; without that either, it says nothing will be
// saved. Neither writes into the current folder, whose settings.ini is
// somebody else's.
TEST_F(Program, UnwritableHomeUsesTheProgramsOwnFolderOrNone) {
    vt::spit((root / "home").string(), "a file, not a folder");
    fs::create_directories(root / "bin");
    fs::create_directories(root / "cwd");
    const fs::path own = root / "bin" / "vantorium";
    fs::copy_file(exe, own);
    const std::string theirs = "[settings]\nvolume = 7\n";
    vt::spit((root / "cwd" / "settings.ini").string(), theirs);
    const fs::path here = fs::current_path();
    const auto start = [&] {
        fs::current_path(root / "cwd");
        vt::RunResult r = vt::run({own.string(), "--frames", "3"},
                                  {"XDG_DATA_HOME=" + (root / "home").string(), "HOME=" + (root / "home").string(),
                                   "SDL_AUDIO_DRIVER=dummy"});
        fs::current_path(here);
        return r;
    };
    const auto cwd_untouched = [&] {
        EXPECT_EQ(vt::slurp((root / "cwd" / "settings.ini").string()), theirs);
        int entries = 0;
        for (const auto& e : fs::directory_iterator(root / "cwd")) entries += e.exists() ? 1 : 0;
        EXPECT_EQ(entries, 1);
    };

    const fs::path folder = root / "bin" / "SarnelVantorHD";
    vt::RunResult r = start();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("The per-user settings folder could not be made: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("No settings folder in your home: settings and saves go to " + folder.string() + "/"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(fs::is_regular_file(folder / "settings.ini"));
    EXPECT_TRUE(fs::is_regular_file(folder / "controls.ini"));
    EXPECT_TRUE(fs::is_directory(folder / "music" / "sarnel"));
    cwd_untouched();

    // Nor there: a file holds the name.
    fs::remove_all(folder);
    vt::spit(folder.string(), "");
    r = start();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("No settings folder could be made (not even " + folder.string() +
                         "/): nothing will be saved"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(vt::slurp(folder.string()), "");
    cwd_untouched();

    // The user's folder, once it can be made, is used and only logged.
    fs::remove(root / "home");
    r = start();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Settings folder: " + (root / "home" / "SarnelVantorHD").string() + "/"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("could not be made"), std::string::npos);
    EXPECT_TRUE(fs::is_regular_file(root / "home" / "SarnelVantorHD" / "settings.ini"));
    cwd_untouched();
}

// The build's list of dump-folder files it skipped travels with the program:
// the build puts it beside the program, and a program moved elsewhere (the
// Windows zip, a copied build folder) reads the one beside it, not the
// build's. A missing list, or a FIFO in its place, says nothing and never
// hangs start-up.
TEST_F(Program, TheBuildsSkippedListIsReadFromBesideTheProgram) {
    const fs::path beside = fs::path(exe).parent_path() / "roms_skipped.txt";
    ASSERT_TRUE(fs::is_regular_file(beside));
    EXPECT_EQ(slurp(beside), slurp(fs::path(vt::binary_dir()) / "rom_slots" / "skipped.txt"));

    fs::create_directories(root / "moved");
    const fs::path own = root / "moved" / "vantorium";
    fs::copy_file(exe, own);
    const fs::path list = root / "moved" / "roms_skipped.txt";
    const std::string first = "noise.bin: not a dump of a supported game, skipped (no game's code at its patch sites)";
    vt::spit(list.string(), first + "\nzero.bin: not a regular file, skipped (a link to a device)\n");
    const auto start = [&] {
        return vt::run({"/usr/bin/timeout", "60", own.string(), "--frames", "3"},
                       {"XDG_DATA_HOME=" + (root / "data").string(), "SDL_AUDIO_DRIVER=dummy"});
    };
    vt::RunResult r = start();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("The build skipped 2 files in the dump folder, the first: " + first + "\n"),
              std::string::npos)
        << r.err;

    fs::remove(list);
    r = start();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("The build skipped"), std::string::npos) << r.err;
    ASSERT_EQ(mkfifo(list.c_str(), 0600), 0);
    r = start();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("The build skipped"), std::string::npos) << r.err;
}
