// ROM discovery and game start against a small test game table (dumps of
// our own making, recognised by their SHA-1): the scan, identification,
// the copy into the settings folder made once, and the refusals.
#include <gtest/gtest.h>
#include <unistd.h>

#include <SDL3/SDL.h>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "common/os.h"
#include "machine/bus.h"
#include "machine/game.h"
#include "machine/sha1.h"
#include "shell/machine_api.h"
#include "shell/roms.h"
#include "shell/settings.h"
#include "shell/shell.h"

namespace fs = std::filesystem;

namespace {

std::string dump_bytes(uint8_t seed, size_t n = ROM_MIN_SIZE) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++) s[i] = (char)(seed + i * 13 + (i >> 9));
    return s;
}

char sha_a[41], sha_b[41];
GameInfo ga{}, gb{};
const GameInfo* table[2] = {&ga, &gb};
const GameInfo* booted;
void boot(const GameInfo* g) { booted = g; }

std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

struct Roms : ::testing::Test {
    fs::path dir;
    static void SetUpTestSuite() {
        const std::string a = dump_bytes(1), b = dump_bytes(2);
        sha1_hex((const uint8_t*)a.data(), a.size(), sha_a);
        sha1_hex((const uint8_t*)b.data(), b.size(), sha_b);
        ga.id = "alpha";
        ga.title = "Alpha Vantor";
        ga.sha1 = sha_a;
        gb.id = "beta";
        gb.title = "Beta Vantor";
        gb.sha1 = sha_b;
    }
    void SetUp() override {
        dir = fs::temp_directory_path() / ("vantor_roms_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "pref");
        fs::create_directories(dir / "elsewhere");
        shell_set_pref((dir / "pref").string().c_str());
        settings_defaults(&g_set);
        settings_set_path(settings_path);
        api_set_game_table(table, 2, boot);
        game = nullptr;
        booted = nullptr;
        osd[0] = 0;
    }
    void TearDown() override {
        api_set_game_table(nullptr, 0, nullptr);
        game = nullptr;
        fs::remove_all(dir);
    }
    void put(const fs::path& p, const std::string& bytes) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
};

}  // namespace

TEST_F(Roms, IdentifyAndScan) {
    put(dir / "elsewhere" / "a.md", dump_bytes(1));
    put(dir / "elsewhere" / "big.bin", dump_bytes(1, ROM_MAX_SIZE + 1));
    EXPECT_EQ(identify_file((dir / "elsewhere" / "a.md").string().c_str()), &ga);
    EXPECT_EQ(identify_file((dir / "elsewhere" / "big.bin").string().c_str()), nullptr);

    // Two copies of the first game and a stranger in the settings folder's
    // roms folder: the slot takes one of the copies; the second game has none.
    put(dir / "pref" / "roms" / "one.bin", dump_bytes(1));
    put(dir / "pref" / "roms" / "two.bin", dump_bytes(1));
    put(dir / "pref" / "roms" / "other.bin", dump_bytes(9));
    scan_roms();
    const std::string found = rom_path_of[0];
    EXPECT_TRUE(found == (dir / "pref" / "roms" / "one.bin").string() ||
                found == (dir / "pref" / "roms" / "two.bin").string())
        << found;
    EXPECT_STREQ(rom_path_of[1], "");
}

TEST_F(Roms, StartCopiesTheDumpHomeOnceAndBoots) {
    const fs::path src = dir / "elsewhere" / "b.gen";
    put(src, dump_bytes(2));
    std::snprintf(rom_path_of[1], SHELL_PATH, "%s", src.string().c_str());
    ASSERT_EQ(start_game(1), 1);
    EXPECT_EQ(game, &gb);
    EXPECT_EQ(booted, &gb);
    EXPECT_EQ(g_rom_size, (uint32_t)ROM_MIN_SIZE);
    const fs::path home = dir / "pref" / "roms" / "beta.bin";
    ASSERT_TRUE(fs::exists(home));
    EXPECT_EQ(slurp(home), dump_bytes(2));
    EXPECT_EQ(fs::file_size(src), (uintmax_t)ROM_MIN_SIZE);

    // Starting from the copy copies nothing.
    const auto stamp = fs::last_write_time(home);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::snprintf(rom_path_of[1], SHELL_PATH, "%s", home.string().c_str());
    ASSERT_EQ(start_game(1), 1);
    EXPECT_EQ(fs::last_write_time(home), stamp);
    EXPECT_FALSE(fs::exists(home.string() + ".tmp"));
}

TEST_F(Roms, AnotherGamesDumpOrAnUnreadableFileIsRefused) {
    put(dir / "elsewhere" / "a.bin", dump_bytes(1));
    std::snprintf(rom_path_of[1], SHELL_PATH, "%s", (dir / "elsewhere" / "a.bin").string().c_str());
    EXPECT_EQ(start_game(1), 0);
    EXPECT_STREQ(osd, "Could not load that ROM");
    EXPECT_EQ(game, nullptr);
    EXPECT_EQ(booted, nullptr);
    EXPECT_FALSE(fs::exists(dir / "pref" / "roms" / "beta.bin"));

    osd[0] = 0;
    std::snprintf(rom_path_of[0], SHELL_PATH, "%s", (dir / "missing.bin").string().c_str());
    EXPECT_EQ(start_game(0), 0);
    EXPECT_STREQ(osd, "Could not load that ROM");
    EXPECT_EQ(start_game(5), 0);  // no such game
}

TEST_F(Roms, WithoutAFileDialogTheMessageSaysWhereDumpsGo) {
    // No dialog driver: the request fails at once instead of showing one.
    SDL_SetHint(SDL_HINT_FILE_DIALOG_DRIVER, "none");
    ASSERT_TRUE(SDL_Init(SDL_INIT_EVENTS)) << SDL_GetError();
    EXPECT_EQ(add_rom_dialog(), -1);
    // Shown with the system's own separators (a backslash on Windows).
    const std::string roms = (dir / "pref" / "roms").string() + (char)fs::path::preferred_separator;
    EXPECT_EQ(std::string(osd), "Put the dump in " + roms + " and press Enter again");
    EXPECT_TRUE(fs::is_directory(roms));
    SDL_ResetHint(SDL_HINT_FILE_DIALOG_DRIVER);
    SDL_Quit();
}

// With no settings folder and no dialog, the folder the message would name
// is one nothing can be put in: it says there is none instead.
TEST_F(Roms, WithoutAFileDialogOrASettingsFolderNoFolderIsNamed) {
    SDL_SetHint(SDL_HINT_FILE_DIALOG_DRIVER, "none");
    ASSERT_TRUE(SDL_Init(SDL_INIT_EVENTS)) << SDL_GetError();
    shell_set_pref((std::string(os_nowhere()) + "SarnelVantorHD/").c_str());
    pref_none = 1;
    EXPECT_EQ(add_rom_dialog(), -1);
    pref_none = 0;
    EXPECT_EQ(std::string(osd), "No file dialog could be shown, and there is no settings folder to put the dump in: "
                                "start the program with the dump's path");
    SDL_ResetHint(SDL_HINT_FILE_DIALOG_DRIVER);
    SDL_Quit();
}

// The build's list of skipped dump-folder files: counted by line, the first
// kept whole for the log; no list (a build without a dump folder) or an
// empty one counts none.
TEST_F(Roms, TheBuildsSkippedFilesAreCounted) {
    put(dir / "skipped.txt", "noise.bin: not a dump of a supported game, skipped (no game's code at its patch sites)\n"
                             "small.bin: not a dump of a supported game, skipped (1000 bytes, a dump is 131072 to "
                             "4194304)\n");
    rom_read_skipped((dir / "skipped.txt").string().c_str());
    EXPECT_EQ(rom_skipped_count(), 2);
    EXPECT_STREQ(rom_skipped_first(),
                 "noise.bin: not a dump of a supported game, skipped (no game's code at its patch sites)");
    put(dir / "one.txt", "x.bin: not a dump of a supported game, skipped (no game's code at its patch sites)\n");
    rom_read_skipped((dir / "one.txt").string().c_str());
    EXPECT_EQ(rom_skipped_count(), 1);
    for (const char* none : {"empty.txt", "absent.txt"}) {
        if (std::strcmp(none, "empty.txt") == 0) put(dir / none, "");
        rom_read_skipped((dir / none).string().c_str());
        EXPECT_EQ(rom_skipped_count(), 0) << none;
        EXPECT_STREQ(rom_skipped_first(), "") << none;
    }
}

// A dump named on the command line that cannot start a game says why on
// screen; one that can fills its game's slot.
TEST_F(Roms, ANamedDumpStartsItsGameOrSaysWhyNot) {
    put(dir / "a.bin", dump_bytes(1));
    put(dir / "text.txt", "hello\n");
    fs::create_directories(dir / "folder.bin");
    EXPECT_EQ(rom_named((dir / "a.bin").string().c_str()), 0);
    EXPECT_EQ(std::string(rom_path_of[0]), (dir / "a.bin").string());
    EXPECT_STREQ(osd, "");
    struct Case {
        std::string file, said;
    } cases[] = {
        {(dir / "text.txt").string(), " is not a supported ROM (a dump of one of the three games): no game started"},
        {(dir / "folder.bin").string(), " is not a regular file: no game started"},
        {(dir / "gone.bin").string(), " cannot be opened: no game started"},
    };
    for (const Case& c : cases) {
        osd[0] = 0;
        EXPECT_EQ(rom_named(c.file.c_str()), -1);
        EXPECT_EQ(std::string(osd), c.file + c.said);
    }
    osd[0] = 0;
    EXPECT_EQ(rom_named(("/" + std::string(SHELL_PATH, 'x')).c_str()), -1);
    EXPECT_STREQ(osd, "The ROM path given is too long: no game started");
}
