// Dumps at build time: the translator refuses a dump whose patch site holds
// another instruction, and the slot assignment the build runs over the dump
// folder reports and skips every entry that is no game's dump (whatever its
// name or kind), puts each stand-in into its game's slot and stops on two
// dumps for one game. The assignment is run as the build runs it: a small
// project around cmake/VantorRoms.cmake built with CMake, its tool this
// build's recomp_slots.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "tests/game/standin.h"
#include "tests/support/testdata.h"

namespace fs = std::filesystem;

namespace {

using vt::TempDir;

void write_file(const std::string& path, const std::vector<uint8_t>& b) {
    std::ofstream f(path, std::ios::binary);
    f.write((const char*)b.data(), (std::streamsize)b.size());
}

std::vector<uint8_t> standin_image(const char* id) {
    std::vector<uint8_t> b;
    EXPECT_TRUE(vt::read_file(standin::image_path(id), b)) << id;
    return b;
}

std::string patches(const char* id) { return std::string(PATCH_DIR) + "/" + id + ".patches"; }

// Occurrences of what in text.
int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Root without the right to read what its mode forbids: a file of mode 000
// is then unreadable to the build as it is to any other user. Empty when
// no privilege needs dropping (not root), or it cannot be (no setpriv).
std::vector<std::string> as_plain_user() {
    if (::geteuid() != 0) return {};
    static const std::vector<std::string> drop = {"/usr/bin/setpriv", "--bounding-set=-dac_override,-dac_read_search"};
    std::vector<std::string> probe = drop;
    probe.push_back("true");
    static const bool works = vt::run(probe).status == 0;
    return works ? drop : std::vector<std::string>{"cannot"};
}

// The build's dump assignment over one dump folder, in a project of its own:
// vantor_rom_slots with the three games' patch files, as games/ declares it.
struct SlotBuild {
    TempDir tmp;
    std::string roms, out;
    explicit SlotBuild(const std::string& dir = "") : roms(dir.empty() ? tmp / "roms" : dir), out(tmp / "out") {
        if (dir.empty()) fs::create_directories(roms);
        fs::create_directories(tmp / "project");
        vt::spit(tmp / "project/CMakeLists.txt",
                 "cmake_minimum_required(VERSION 3.20)\n"
                 "project(dump_slots NONE)\n"
                 "list(APPEND CMAKE_MODULE_PATH \"${SOURCE}/cmake\")\n"
                 "add_executable(host::recomp_slots IMPORTED)\n"
                 "set_target_properties(host::recomp_slots PROPERTIES IMPORTED_LOCATION \"${TOOL}\")\n"
                 "set(VANTOR_TOOL_recomp_slots host::recomp_slots)\n"
                 "include(VantorRoms)\n"
                 "vantor_rom_slots(TARGET dump_slots DIR \"${ROMS}\" OUT \"${OUT}\" SLOTS \"sa=${PATCHES}/sarnel.patches\"\n"
                 "  \"mo=${PATCHES}/morvai.patches\" \"ru=${PATCHES}/ruvol.patches\")\n");
        const vt::RunResult r =
            vt::run({CMAKE_EXE, "-S", tmp / "project", "-B", tmp / "project/build", "-G", CMAKE_GEN,
                     "-DCMAKE_MAKE_PROGRAM=" + std::string(MAKE_PROGRAM), "-DSOURCE=" + std::string(SOURCE_DIR),
                     "-DTOOL=" + std::string(SLOTS_EXE), "-DROMS=" + roms, "-DOUT=" + out,
                     "-DPATCHES=" + std::string(PATCH_DIR)});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
    }
    // The build, its output in err (the generator's and the tool's alike).
    // A build that hangs is stopped after a minute and one that writes a
    // file past 64 MiB is stopped there: either fails the test, never the
    // machine. prefix runs in front of CMake (another user's rights).
    vt::RunResult build(const std::vector<std::string>& prefix = {}) {
        std::vector<std::string> argv = {"/usr/bin/timeout", "60", "/bin/bash", "-c", "ulimit -f 65536 && exec \"$@\"", "bash"};
        argv.insert(argv.end(), prefix.begin(), prefix.end());
        for (const char* a : {CMAKE_EXE, "--build"}) argv.push_back(a);
        argv.push_back(tmp / "project/build");
        vt::RunResult r = vt::run(argv);
        r.err = r.out + r.err;
        return r;
    }
    std::string text(const std::string& name) const { return vt::slurp(out + "/" + name); }
    std::vector<uint8_t> bytes(const std::string& name) const {
        std::vector<uint8_t> b;
        vt::read_file(out + "/" + name, b);
        return b;
    }
};

}  // namespace

TEST(RomSlots, TranslatorRefusesAWrongWordAtAPatchSite) {
    struct { const char* id; const char* prefix; uint32_t at; uint16_t word; const char* message; } cases[] = {
        {"sarnel", "sa", 0x8900, 0x0040,
         "sarnel: patch site 0x0088FC holds 0280 0000 0040, expected 0280 0000 003F"},
        {"morvai", "mo", 0x44302, 0xE682,
         "morvai: patch site 0x044302 holds E682, expected E483"},
        {"ruvol", "ru", 0x9446, 0x3542,
         "ruvol: patch site 0x009446 holds 3542 0048, expected 334? 0048"},
    };
    for (auto c : cases) {
        TempDir tmp;
        std::vector<uint8_t> img = standin_image(c.id);
        ASSERT_GT(img.size(), c.at + 1);
        img[c.at] = (uint8_t)(c.word >> 8);
        img[c.at + 1] = (uint8_t)c.word;
        write_file(tmp.path + "/bad.bin", img);
        auto r = vt::run({RECOMP_EXE, "--prefix", c.prefix, "--out", tmp.path, "--rom", tmp.path + "/bad.bin",
                          "--patches", patches(c.id)});
        EXPECT_EQ(r.status, 1) << c.id;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(tmp.path + "/" + c.prefix + "_lookup.cpp"));
    }
}

TEST(RomSlots, TranslatorRefusesAPatchRowTheCodeNeverReaches) {
    TempDir tmp;
    std::vector<uint8_t> text;
    ASSERT_TRUE(vt::read_file(patches("sarnel"), text));
    std::string rows(text.begin(), text.end());
    rows += "0x005000 after g_scene_rec = 1;\n";  // filler between two site routines
    std::vector<uint8_t> b(rows.begin(), rows.end());
    write_file(tmp.path + "/sarnel.patches", b);
    auto r = vt::run({RECOMP_EXE, "--prefix", "sa", "--out", tmp.path, "--rom", standin::image_path("sarnel"),
                      "--patches", tmp.path + "/sarnel.patches"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("sarnel: patch site 0x005000 is not reached by the translated code"), std::string::npos)
        << r.err;
}

TEST(RomSlots, EachDumpGoesToItsGameAndOthersAreSkipped) {
    SlotBuild b;
    std::vector<uint8_t> noise(256 * 1024);
    uint32_t s = 12345;
    for (auto& b : noise) b = (uint8_t)((s = s * 1103515245u + 12345u) >> 16);
    write_file(b.roms + "/noise.bin", noise);
    write_file(b.roms + "/a.bin", standin_image("ruvol"));
    write_file(b.roms + "/b.md", standin_image("sarnel"));
    write_file(b.roms + "/c", standin_image("morvai"));
    std::vector<uint8_t> bad = standin_image("sarnel");
    bad[0x5BAD] ^= 1;  // BEQ 0x5B9C branches elsewhere
    write_file(b.roms + "/bad.bin", bad);
    write_file(b.roms + "/small.bin", std::vector<uint8_t>(1000, 0));
    // What the program recorded for the first game: that translation's hints.
    const std::string row = "code 0x000400\n";
    write_file(b.roms + "/sarnel.hints", std::vector<uint8_t>(row.begin(), row.end()));

    auto r = b.build();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("sarnel.hints"), std::string::npos) << "a hints file is not a dump";
    std::vector<uint8_t> hints;
    ASSERT_TRUE(vt::read_file(b.out + "/sa.hints", hints));
    EXPECT_EQ(std::string(hints.begin(), hints.end()), row);
    EXPECT_EQ(fs::file_size(b.out + "/mo.hints"), 0u);
    EXPECT_EQ(fs::file_size(b.out + "/ru.hints"), 0u);
    // Each file is reported: what it was taken for, or why it was skipped;
    // the same lines are kept for scripts/run.sh and the launcher.
    const std::string no_code = ": not a dump of a supported game, skipped (no game's code at its patch sites)";
    const std::string small = ": not a dump of a supported game, skipped (1000 bytes, a dump is 131072 to 4194304)";
    const std::string skipped = "bad.bin" + no_code + "\nnoise.bin" + no_code + "\nsmall.bin" + small + "\n";
    EXPECT_EQ(vt::slurp(b.out + "/skipped.txt"), skipped);
    EXPECT_EQ(vt::slurp(b.out + "/roms.txt"), "a.bin: taken for ruvol\nb.md: taken for sarnel\nbad.bin" + no_code +
                                                     "\nc: taken for morvai\nnoise.bin" + no_code + "\nsmall.bin" +
                                                     small + "\n");
    const std::vector<std::string> lines = {"a.bin: taken for ruvol", "b.md: taken for sarnel", "c: taken for morvai",
                                            "bad.bin" + no_code,      "noise.bin" + no_code,  "small.bin" + small};
    for (const std::string& line : lines)
        EXPECT_NE(r.err.find("roms: " + line), std::string::npos) << line << "\n" << r.err;
    std::vector<uint8_t> got;
    for (auto [prefix, id] : {std::pair{"sa", "sarnel"}, {"mo", "morvai"}, {"ru", "ruvol"}}) {
        ASSERT_TRUE(vt::read_file(b.out + "/" + prefix + ".bin", got));
        EXPECT_TRUE(got == standin_image(id)) << prefix;
    }

    // Without the second game's dump its slot is empty again; without the
    // hints file, so are the first game's hints.
    fs::remove(b.roms + "/c");
    fs::remove(b.roms + "/sarnel.hints");
    r = b.build();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fs::file_size(b.out + "/mo.bin"), 0u);
    EXPECT_NE(vt::slurp(b.out + "/roms.txt").find("\nmorvai: no dump\n"), std::string::npos);
    EXPECT_EQ(fs::file_size(b.out + "/sa.hints"), 0u);
    EXPECT_GT(fs::file_size(b.out + "/sa.bin"), 0u);
}

TEST(RomSlots, TwoDumpsForOneGameStopTheBuild) {
    SlotBuild b;
    write_file(b.roms + "/first.bin", standin_image("morvai"));
    write_file(b.roms + "/second.bin", standin_image("morvai"));
    auto r = b.build();
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("two dumps for one game"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(b.roms + "/first.bin"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(b.roms + "/second.bin"), std::string::npos) << r.err;
}

// No dump folder, or a name that is no folder: every slot is empty and the
// build goes on.
TEST(RomSlots, NoFolderLeavesEverySlotEmpty) {
    TempDir other;
    const std::string missing = other.path + "/missing";
    SlotBuild b(missing);
    auto r = b.build();
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* p : {"sa", "mo", "ru"}) { EXPECT_EQ(fs::file_size(b.out + "/" + p + ".bin"), 0u); }
    EXPECT_NE(r.err.find("roms: no files in " + missing + ": every game is built without its dump"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(vt::slurp(b.out + "/skipped.txt"), "");

    const std::string file = other.path + "/a file";
    vt::spit(file, "not a folder");
    SlotBuild c(file);
    r = c.build();
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* p : {"sa", "mo", "ru"}) { EXPECT_EQ(fs::file_size(c.out + "/" + p + ".bin"), 0u); }
    EXPECT_NE(r.err.find("roms: the dump folder " + file + " cannot be read (not a folder): every game is built "
                         "without its dump"),
              std::string::npos)
        << r.err;

    // A folder that cannot be listed, with a dump in it.
    const std::string locked = other.path + "/locked";
    fs::create_directories(locked);
    write_file(locked + "/sarnel.bin", standin_image("sarnel"));
    fs::permissions(locked, fs::perms::none);
    const std::vector<std::string> prefix = as_plain_user();
    if (prefix.size() == 1) {
        fs::permissions(locked, fs::perms::owner_all);
        GTEST_SKIP() << "root cannot give up reading every folder here (setpriv): a folder that cannot be listed "
                        "not tried";
    }
    SlotBuild d(locked);
    r = d.build(prefix);
    fs::permissions(locked, fs::perms::owner_all);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fs::file_size(d.out + "/sa.bin"), 0u);
    EXPECT_NE(r.err.find("roms: the dump folder " + locked + " cannot be read (Permission denied): every game is "
                         "built without its dump"),
              std::string::npos)
        << r.err;
}

// Entries no CMake list or plain file read survives, each beside a good dump
// (whose name has the balanced brackets dumps are often named with): the
// build ends, the dump is taken, and the entry is reported once with its
// reason, on one line of the report.
TEST(RomSlots, AnyEntryBesideADumpIsReportedOnceAndTheBuildGoesOn) {
    const std::string good = "sarnel (USA) [!].bin";
    const std::string dump_size = ", a dump is 131072 to 4194304)";
    enum Kind { DANGLING, LOOP, LOCKED, DUMP_OF, FIFO, TO_ZERO, SMALL, FOLDER, SPARSE };
    struct Case {
        const char* name;
        Kind kind;
        const char* game;   // DUMP_OF: whose dump; LOCKED: whose dump it would be
        std::string line;   // what the report says of it
        bool skipped;       // counted as a skipped file (skipped.txt)
    } cases[] = {
        {"gone.bin", DANGLING, nullptr, "gone.bin: cannot be read, skipped (a link to nothing)", true},
        {"loop.bin", LOOP, nullptr, "loop.bin: cannot be read, skipped (a link loop)", true},
        {"locked.bin", LOCKED, "morvai", "locked.bin: cannot be read, skipped (Permission denied)", true},
        // CMake lists split at ";" and an unbalanced "[" runs on into the
        // next entries; both names are carried whole.
        {"mor;vai.bin", DUMP_OF, "morvai", "mor;vai.bin: taken for morvai", false},
        {"[ruvol.bin", DUMP_OF, "ruvol", "[ruvol.bin: taken for ruvol", false},
        {"pipe.bin", FIFO, nullptr, "pipe.bin: not a regular file, skipped (a FIFO)", true},
        {"zero.bin", TO_ZERO, nullptr, "zero.bin: not a regular file, skipped (a link to a device)", true},
        {"two\nlines.bin", SMALL, nullptr,
         "two\\x0Alines.bin: not a dump of a supported game, skipped (1000 bytes" + dump_size, true},
        {"saves", FOLDER, nullptr, "saves: not a regular file, skipped (a folder)", false},
        // The game's hints are read only from a readable regular file.
        {"sarnel.hints", FIFO, nullptr, "sarnel.hints: not used as hints (a FIFO)", false},
        {"sarnel.hints", TO_ZERO, nullptr, "sarnel.hints: not used as hints (a link to a device)", false},
        {"sarnel.hints", LOOP, nullptr, "sarnel.hints: not used as hints (a link loop)", false},
        {"sarnel.hints", SPARSE, nullptr, "sarnel.hints: not used as hints (1048577 bytes, hints are at most 1048576)",
         false},
    };
    const std::vector<uint8_t> sarnel = standin_image("sarnel");
    SlotBuild b;
    std::string not_tried;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        fs::remove_all(b.roms);
        fs::create_directories(b.roms);
        write_file(b.roms + "/" + good, sarnel);
        const std::string at = b.roms + "/" + c.name;
        std::vector<std::string> prefix;
        switch (c.kind) {
        case DANGLING: fs::create_symlink(b.roms + "/nothing-here", at); break;
        case LOOP: fs::create_symlink(at, at); break;
        case LOCKED:
            write_file(at, standin_image(c.game));
            fs::permissions(at, fs::perms::none);
            prefix = as_plain_user();
            if (prefix.size() == 1) {
                not_tried += std::string(not_tried.empty() ? "" : ", ") + c.name;
                continue;
            }
            break;
        case DUMP_OF: write_file(at, standin_image(c.game)); break;
        case FIFO: ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); break;
        case TO_ZERO: fs::create_symlink("/dev/zero", at); break;
        case SMALL: write_file(at, std::vector<uint8_t>(1000, 0)); break;
        case FOLDER: fs::create_directories(at + "/old"); break;
        case SPARSE:
            write_file(at, {});
            fs::resize_file(at, (1u << 20) + 1);
            break;
        }

        const vt::RunResult r = b.build(prefix);
        EXPECT_EQ(r.status, 0) << r.err;
        if (r.status != 0) continue;
        EXPECT_TRUE(b.bytes("sa.bin") == sarnel);
        EXPECT_EQ(b.bytes("sa.hints").size(), 0u);
        for (auto [slot, id] : {std::pair{"mo.bin", "morvai"}, {"ru.bin", "ruvol"}}) {
            const bool taken = c.kind == DUMP_OF && std::string(c.game) == id;
            EXPECT_TRUE(b.bytes(slot) == (taken ? standin_image(id) : std::vector<uint8_t>{})) << slot;
        }
        EXPECT_EQ(count(r.err, "roms: " + c.line + "\n"), 1) << r.err;
        EXPECT_EQ(count(r.err, "roms: " + good + ": taken for sarnel\n"), 1) << r.err;
        const std::string report = b.text("roms.txt");
        EXPECT_EQ(count(report, c.line + "\n"), 1) << report;
        EXPECT_EQ(count(report, good + ": taken for sarnel\n"), 1) << report;
        EXPECT_EQ(b.text("skipped.txt"), c.skipped ? c.line + "\n" : "");
    }
    if (!not_tried.empty())
        GTEST_SKIP() << "root cannot give up reading every file here (setpriv), not tried: " << not_tried;
}
