// "Build HD Pack" from the pause menu closes the menu and leaves the
// settings as it found them: the job changes
// the extraction's own settings for its passes, runs them on the small test
// game (its dump identified by SHA-1 against a one-game table), finds no
// builder beside the test and makes the starter pack from what the passes
// dumped; afterwards every byte of the settings record is what it was,
// while the input script it turned off stays off.
#include <gtest/gtest.h>
#include <unistd.h>

#include <SDL3/SDL.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#if defined(__linux__)
#include <sys/fsuid.h>
#endif

#include "common/files.h"
#include "machine/bus.h"
#include "machine/cpu.h"
#include "machine/game.h"
#include "machine/sha1.h"
#include "shell/callbacks.h"
#include "shell/cmdline.h"
#include "shell/hdjob.h"
#include "shell/menu_glue.h"
#include "shell/screens/amiga_screens.h"
#include "shell/screens/menu.h"
#include "shell/machine_api.h"
#include "shell/roms.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "shell/ui.h"
#include "tests/shell_run/test_game.h"

namespace fs = std::filesystem;

namespace {

char sha[41];
GameInfo entry{};
const GameInfo* table[1] = {&entry};
int boots;
void boot(const GameInfo*) {
    boots++;
    test_game_boot();
}

// A dump of bytes made from their offsets (mul and shift keep two tests'
// dumps apart) in dir, and the one game entry that is that dump.
void make_game(const fs::path& dir, int mul, int shift) {
    std::string dump(ROM_MIN_SIZE, '\0');
    for (size_t i = 0; i < dump.size(); i++) dump[i] = (char)(i * mul + (i >> shift));
    std::ofstream(dir / "game.bin", std::ios::binary) << dump;
    sha1_hex((const uint8_t*)dump.data(), dump.size(), sha);
    entry = test_game;
    entry.id = "hdjob";
    entry.title = "HD Job Vantor";
    entry.sha1 = sha;
    entry.campaigns = 2;
}

// The game of make_game as the only one the machine knows, with its dump
// found and short extraction passes.
void hook_machine(const fs::path& dir) {
    api_set_game_table(table, 1, boot);
    std::snprintf(rom_path_of[0], SHELL_PATH, "%s", (dir / "game.bin").string().c_str());
    gen_vblank_cb = on_vblank;
    gen_frame_cb = on_frame;
    cpu_fatal_hook = on_fatal;
    g_frame_insns = 20000;
    opt.dbg.extract_frames = 12;
}

// The machine back as hook_machine found it, and the test's folder gone
// (kept with VANTOR_KEEP_SHOTS).
void unhook_machine(const fs::path& dir) {
    api_set_game_table(nullptr, 0, nullptr);
    game = nullptr;
    opt.dbg.extract_frames = 0;
    if (!std::getenv("VANTOR_KEEP_SHOTS")) fs::remove_all(dir);
}

// While alive, this thread's file checks are an ordinary user's: root
// would make files in a read-only folder.
struct FilesAsAUser {
#if defined(__linux__)
    int was = ::geteuid() == 0 ? ::setfsuid(65534) : -1;
    ~FilesAsAUser() {
        if (was >= 0) ::setfsuid((uid_t)was);
    }
#endif
};

}  // namespace

TEST(HdJobSettings, BuildHdPackRestoresEverySettingByteForByte) {
    const fs::path dir = fs::temp_directory_path() / ("vantor_hdjob_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "pref");
    make_game(dir, 7, 11);

    shell_set_pref((dir / "pref").string().c_str());
    settings_defaults(&g_set);
    settings_set_path(settings_path);
    // Every setting the extraction changes holds something else.
    g_set.hd_dump = 0;
    g_set.sprite_flicker = 1;
    g_set.widescreen = 1;
    g_set.hd_graphics = 1;
    g_set.status_hud = 1;
    g_set.hd_style = 1;
    const Settings before = g_set;
    hook_machine(dir);
    ASSERT_EQ(start_game(0), 1);
    use_script = 1;
    boots = 0;
    osd[0] = 0;

    // The progress panel drawn into a surface, to read back its last frame.
    SDL_Surface* panel = SDL_CreateSurface(1280, 720, SDL_PIXELFORMAT_RGBA32);
    ren = SDL_CreateSoftwareRenderer(panel);
    ui_init(ren);

    // Chosen from the pause menu, as a player does: the job closes it, so
    // the rebooted game is not left under a menu.
    menu_setup();
    menu_open();
    ASSERT_NE(menu_state()->H, nullptr);
    menu_state()->H->make_hd_pack();
    EXPECT_FALSE(menu_is_open());

    // The last panel: the game named above it; with no builder beside the
    // test the starter pack's own line says what runs, and no note claims
    // xBRZ.
    SDL_FlushRenderer(ren);
    SDL_SaveBMP(panel, (dir / "panel.bmp").string().c_str());
    auto count = [&](int x0, int y0, int x1, int y1, int r, int g, int b) {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) {
                Uint8 pr, pg, pb, pa;
                SDL_ReadSurfacePixel(panel, x, y, &pr, &pg, &pb, &pa);
                n += std::abs(pr - r) < 12 && std::abs(pg - g) < 12 && std::abs(pb - b) < 12;
            }
        return n;
    };
    EXPECT_GT(count(440, 208, 840, 238, 150, 148, 132), 30) << "the game's title above the panel";
    EXPECT_EQ(count(360, 390, 920, 440, 242, 178, 58), 0) << "no fallback note";
    EXPECT_GT(count(360, 398, 920, 424, 150, 148, 132), 30) << "the cancel hint";
    ui_shutdown();
    SDL_DestroyRenderer(ren);
    ren = nullptr;
    SDL_DestroySurface(panel);

    EXPECT_EQ(std::memcmp(&g_set, &before, sizeof g_set), 0);
    EXPECT_EQ(use_script, 0);
    // The intro pass and two campaigns, then the reboot after the job.
    EXPECT_EQ(boots, 4);
    EXPECT_EQ(game, &entry);
    EXPECT_STREQ(osd, "HD pack built with Scale2x: the pack builder is missing");
    EXPECT_TRUE(fs::exists(dir / "pref" / "packs" / "hdjob" / "palettes.txt"));

    unhook_machine(dir);
}

// With no settings folder, Build HD Pack is refused before anything runs,
// from the pause menu and from the launcher's: the menu stays open under the
// reason, the game is not booted again, no launcher request is made, and
// the settings are untouched.
TEST(HdJobSettings, WithoutASettingsFolderNothingRuns) {
    const fs::path dir = fs::temp_directory_path() / ("vantor_hdjob_none_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    make_game(dir, 5, 10);
    shell_set_pref((dir / "pref").string().c_str());
    settings_defaults(&g_set);
    settings_set_path(settings_path);
    hook_machine(dir);
    menu_setup();
    const char* const words = "There is no settings folder to hold an HD pack or its graphics: nothing was built";
    for (const bool in_game : {true, false}) {
        SCOPED_TRACE(in_game ? "pause menu" : "launcher");
        game = nullptr;
        if (in_game) {
            ASSERT_EQ(start_game(0), 1);
        }
        // The folder this run had is gone from under it: nothing can be kept.
        pref_none = 1;
        const Settings before = g_set;
        boots = 0;
        osd[0] = 0;
        pack_request = 0;
        if (in_game) menu_open();
        else menu_open_launcher();
        menu_state()->H->make_hd_pack();
        EXPECT_TRUE(menu_is_open());
        EXPECT_STREQ(osd, words);
        EXPECT_EQ(boots, 0);
        EXPECT_EQ(pack_request, 0);
        EXPECT_EQ(std::memcmp(&g_set, &before, sizeof g_set), 0);
        EXPECT_FALSE(fs::exists(dir / "pref" / "packs"));
        // The job's own entry refuses too, whoever calls it.
        osd[0] = 0;
        make_hd_pack();
        EXPECT_STREQ(osd, words);
        EXPECT_EQ(boots, 0);
        menu_close();
        pref_none = 0;
    }
    EXPECT_FALSE(fs::exists(dir / "pref" / "packs"));
    EXPECT_FALSE(fs::exists(dir / "pref" / "hd_dump" / "hdjob" / "palettes.txt"));
    unhook_machine(dir);
}

// A settings folder that takes no new file (here a read-only one) refuses
// Build HD Pack and Add Amiga Disks at once, with the cause; once it takes
// files again, in the same session, the next Build HD Pack runs and makes
// its pack: the folder is asked each time, not once at start-up.
TEST(HdJobSettings, AFolderThatTakesFilesAgainIsNoLongerRefused) {
    const fs::path dir = fs::temp_directory_path() / ("vantor_hdjob_ro_" + std::to_string(::getpid()));
    const fs::path folder = dir / "pref";
    fs::remove_all(dir);
    fs::create_directories(folder);
    make_game(dir, 3, 9);
    shell_set_pref(folder.string().c_str());
    settings_defaults(&g_set);
    settings_set_path(settings_path);
    hook_machine(dir);
    menu_setup();
    ASSERT_EQ(start_game(0), 1);
    const auto build = [] {
        boots = 0;
        osd[0] = 0;
        menu_open();
        menu_state()->H->make_hd_pack();
    };
    fs::permissions(folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    {
        [[maybe_unused]] FilesAsAUser user;
        int err = 0;
        if (file_dir_writable(folder.string().c_str(), &err)) {
            fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
            unhook_machine(dir);
            GTEST_SKIP() << "a read-only folder takes files here";
        }
        build();
        EXPECT_TRUE(menu_is_open());
        EXPECT_STREQ(osd, "Your settings folder cannot be written (Permission denied): nothing was built");
        EXPECT_EQ(boots, 0);
        EXPECT_FALSE(fs::exists(folder / "hd_dump" / "hdjob" / "palettes.txt"));
        EXPECT_FALSE(fs::exists(folder / "packs"));
        menu_close();
        // Add Amiga Disks says why at once, rather than a failed copy's
        // guess at a full disk.
        osd[0] = 0;
        add_amiga_disks();
        EXPECT_STREQ(osd, "Your settings folder cannot be written (Permission denied): no Amiga disks can be added");
        EXPECT_FALSE(fs::exists(folder / "amiga"));
    }
    fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
    build();
    EXPECT_FALSE(menu_is_open());
    EXPECT_EQ(boots, 4);  // the intro pass, two campaigns and the reboot after
    EXPECT_STREQ(osd, "HD pack built with Scale2x: the pack builder is missing");
    EXPECT_TRUE(fs::exists(folder / "packs" / "hdjob" / "palettes.txt"));
    unhook_machine(dir);
}
