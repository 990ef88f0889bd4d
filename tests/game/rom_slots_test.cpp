// Dumps at build time: the translator refuses a dump whose patch site holds
// another instruction, and the slot assignment reports and skips files of
// no game, puts each stand-in into its game's slot and stops on two dumps
// for one game.
#include <unistd.h>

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

vt::RunResult assign(const std::string& dir, const std::string& out) {
    return vt::run({CMAKE_EXE, "-DROM_DIR=" + dir, "-DOUT=" + out, "-DSLOT_COUNT=3",
                    "-DSLOT0=sa=" + patches("sarnel"), "-DSLOT1=mo=" + patches("morvai"),
                    "-DSLOT2=ru=" + patches("ruvol"), "-P", ROMS_SCRIPT});
}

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
    TempDir roms, out;
    std::vector<uint8_t> noise(256 * 1024);
    uint32_t s = 12345;
    for (auto& b : noise) b = (uint8_t)((s = s * 1103515245u + 12345u) >> 16);
    write_file(roms.path + "/noise.bin", noise);
    write_file(roms.path + "/a.bin", standin_image("ruvol"));
    write_file(roms.path + "/b.md", standin_image("sarnel"));
    write_file(roms.path + "/c", standin_image("morvai"));
    std::vector<uint8_t> bad = standin_image("sarnel");
    bad[0x5BAD] ^= 1;  // BEQ 0x5B9C branches elsewhere
    write_file(roms.path + "/bad.bin", bad);
    write_file(roms.path + "/small.bin", std::vector<uint8_t>(1000, 0));
    // What the program recorded for the first game: that translation's hints.
    const std::string row = "code 0x000400\n";
    write_file(roms.path + "/sarnel.hints", std::vector<uint8_t>(row.begin(), row.end()));

    auto r = assign(roms.path, out.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("sarnel.hints"), std::string::npos) << "a hints file is not a dump";
    std::vector<uint8_t> hints;
    ASSERT_TRUE(vt::read_file(out.path + "/sa.hints", hints));
    EXPECT_EQ(std::string(hints.begin(), hints.end()), row);
    EXPECT_EQ(fs::file_size(out.path + "/mo.hints"), 0u);
    EXPECT_EQ(fs::file_size(out.path + "/ru.hints"), 0u);
    // Each file is reported: what it was taken for, or why it was skipped;
    // the same lines are kept for scripts/run.sh and the launcher.
    const std::string no_code = ": not a dump of a supported game, skipped (no game's code at its patch sites)";
    const std::string small = ": not a dump of a supported game, skipped (1000 bytes, a dump is 131072 to 4194304)";
    const std::string skipped = "bad.bin" + no_code + "\nnoise.bin" + no_code + "\nsmall.bin" + small + "\n";
    EXPECT_EQ(vt::slurp(out.path + "/skipped.txt"), skipped);
    EXPECT_EQ(vt::slurp(out.path + "/roms.txt"), "a.bin: taken for ruvol\nb.md: taken for sarnel\nbad.bin" + no_code +
                                                     "\nc: taken for morvai\nnoise.bin" + no_code + "\nsmall.bin" +
                                                     small + "\n");
    const std::vector<std::string> lines = {"a.bin: taken for ruvol", "b.md: taken for sarnel", "c: taken for morvai",
                                            "bad.bin" + no_code,      "noise.bin" + no_code,  "small.bin" + small};
    for (const std::string& line : lines)
        EXPECT_NE(r.err.find("roms: " + line), std::string::npos) << line << "\n" << r.err;
    std::vector<uint8_t> got;
    for (auto [prefix, id] : {std::pair{"sa", "sarnel"}, {"mo", "morvai"}, {"ru", "ruvol"}}) {
        ASSERT_TRUE(vt::read_file(out.path + "/" + prefix + ".bin", got));
        EXPECT_TRUE(got == standin_image(id)) << prefix;
    }

    // Without the second game's dump its slot is empty again; without the
    // hints file, so are the first game's hints.
    fs::remove(roms.path + "/c");
    fs::remove(roms.path + "/sarnel.hints");
    r = assign(roms.path, out.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fs::file_size(out.path + "/mo.bin"), 0u);
    EXPECT_NE(vt::slurp(out.path + "/roms.txt").find("\nmorvai: no dump\n"), std::string::npos);
    EXPECT_EQ(fs::file_size(out.path + "/sa.hints"), 0u);
    EXPECT_GT(fs::file_size(out.path + "/sa.bin"), 0u);
}

TEST(RomSlots, TwoDumpsForOneGameStopTheBuild) {
    TempDir roms, out;
    write_file(roms.path + "/first.bin", standin_image("morvai"));
    write_file(roms.path + "/second.bin", standin_image("morvai"));
    auto r = assign(roms.path, out.path);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("two dumps for one game"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(roms.path + "/first.bin"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(roms.path + "/second.bin"), std::string::npos) << r.err;
}

TEST(RomSlots, NoFolderLeavesEverySlotEmpty) {
    TempDir out;
    auto r = assign(out.path + "/missing", out.path);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* p : {"sa", "mo", "ru"}) { EXPECT_EQ(fs::file_size(out.path + "/" + p + ".bin"), 0u); }
    EXPECT_NE(r.err.find("roms: no files in " + out.path + "/missing: every game is built without its dump"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(vt::slurp(out.path + "/skipped.txt"), "");
}
