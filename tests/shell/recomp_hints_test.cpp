// The program's record of code its translation missed: the interpreter
// fallback's reports land, once each, as translator rows in the running
// game's hints file in the settings folder; a failed write keeps the old
// file, and a hints file that is not a regular file is refused at once.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "machine/bus.h"
#include "machine/cpu.h"
#include "machine/game.h"
#include "platform/m68k/oracle/oracle.h"
#include "shell/machine_api.h"
#include "shell/recomp_hints.h"
#include "tests/support/testdata.h"
#include "tools/recomp/datafile.h"

namespace fs = std::filesystem;

namespace {

cpu_routine none(uint32_t) { return nullptr; }
cpu_routine other(uint32_t a) { return a == 0xFFFFFFFFu ? &oracle_routine : nullptr; }

GameInfo game_a{};
const GameInfo* table[1] = {&game_a};

// A ROM with a JSR (A0) at 0x200 and a BSR at 0x202.
void load_rom(void) {
    std::vector<uint8_t> rom(0x1000, 0xFF);
    rom[0x200] = 0x4E;
    rom[0x201] = 0x90;
    rom[0x202] = 0x61;
    rom[0x203] = 0x00;
    gen_set_rom(rom.data(), (uint32_t)rom.size());
}

struct Fixture {
    vt::TempDir pref;
    std::string file;
    Fixture() {
        game_a.id = "sarnel";
        game_a.recomp_lookup = none;
        api_set_game_table(table, 1, nullptr);
        load_rom();
        cpu_lookup = none;
        recomp_hints_start((pref.path + "/").c_str());
        file = pref.path + "/hints/sarnel.hints";
    }
    ~Fixture() {
        api_set_game_table(nullptr, 0, nullptr);
        cpu_fallback = nullptr;
        oracle_fallback_note = nullptr;
        cpu_lookup = nullptr;
    }
};

recomp::Hints parsed(const std::string& path) {
    recomp::Hints h;
    std::string err;
    EXPECT_TRUE(recomp::load_hints(path, h, err)) << err;
    return h;
}

TEST(RecompHints, FallbackReportsBecomeTheRunningGamesRowsOnce) {
    Fixture f;
    char path[1200];
    ASSERT_TRUE(recomp_hints_path("sarnel", path, sizeof path));
    EXPECT_EQ(f.file, path);
    // Through the installed fallback: the machine asks it for an address the
    // translation lacks, just after the JSR (A0) at 0x200 stepped.
    ASSERT_EQ(cpu_fallback, &oracle_fallback);
    cpu_cur_pc = 0x200;
    EXPECT_NE(oracle_fallback(0x400), nullptr);
    // Another game booted before that code showed it runs: not its row.
    cpu_lookup = other;
    oracle_fallback_flush();
    EXPECT_FALSE(fs::exists(f.file));
    cpu_lookup = none;
    EXPECT_NE(oracle_fallback(0x400), nullptr);
    EXPECT_NE(oracle_fallback(0x400), nullptr);  // reported once only
    EXPECT_FALSE(fs::exists(f.file)) << "held until the code has shown it runs";
    oracle_fallback_flush();
    const std::string first = vt::slurp(f.file);
    EXPECT_NE(first.find("# dump sha1 "), std::string::npos) << first;
    // Directly: the same row again changes nothing; a BSR's target is code.
    EXPECT_TRUE(recomp_hints_note(0x200, 0x400));
    EXPECT_EQ(vt::slurp(f.file), first);
    EXPECT_TRUE(recomp_hints_note(0x202, 0x600));
    recomp::Hints h = parsed(f.file);
    EXPECT_EQ(h.jumps.size(), 1u);
    EXPECT_EQ(h.jumps[0x200], std::set<uint32_t>{0x400});
    EXPECT_EQ(h.code, std::set<uint32_t>{0x600});
    EXPECT_FALSE(fs::exists(f.file + ".tmp"));
    // Rows of a file written elsewhere are kept, and a last line without its
    // newline is closed before the next row.
    vt::spit(f.file, "# mine\ncode 0x000700");
    EXPECT_TRUE(recomp_hints_note(0x202, 0x800));
    EXPECT_EQ(vt::slurp(f.file), "# mine\ncode 0x000700\ncode 0x000800\n");
    // Outside a game of the table nothing is recorded.
    cpu_lookup = other;
    EXPECT_FALSE(recomp_hints_note(0x200, 0x900));
    EXPECT_EQ(parsed(f.file).code.count(0x900), 0u);
}

TEST(RecompHints, FailedWriteKeepsTheOldFile) {
    Fixture f;
    ASSERT_TRUE(recomp_hints_note(0x200, 0x400));
    const std::string before = vt::slurp(f.file);
    // The temporary file cannot be made (a folder holds its name).
    fs::create_directory(f.file + ".tmp");
    EXPECT_FALSE(recomp_hints_note(0x202, 0x600));
    EXPECT_EQ(vt::slurp(f.file), before);
    fs::remove(f.file + ".tmp");
    // Writes that fail on the way: a file size limit of a few bytes.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim = {8, 8};
        setrlimit(RLIMIT_FSIZE, &lim);
        _exit(recomp_hints_note(0x202, 0x600) ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write reported success";
    EXPECT_EQ(vt::slurp(f.file), before);
    EXPECT_FALSE(fs::exists(f.file + ".tmp"));
}

TEST(RecompHints, SpecialFilesAreRefusedNotRead) {
    Fixture f;
    fs::create_directories(f.pref.path + "/hints");
    ASSERT_EQ(mkfifo(f.file.c_str(), 0600), 0);
    EXPECT_FALSE(recomp_hints_note(0x200, 0x400));
    EXPECT_TRUE(fs::is_fifo(f.file));
    fs::remove(f.file);
    fs::create_directory(f.file);
    EXPECT_FALSE(recomp_hints_note(0x200, 0x400));
    fs::remove(f.file);
    fs::create_symlink("/dev/zero", f.file);
    EXPECT_FALSE(recomp_hints_note(0x200, 0x400));
}

}  // namespace
