// The builder tool end to end: its command line, exact output lines,
// progress file and exit statuses, the block test, and a pack that reads
// back with the keys and scale it was built for.
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <gtest/gtest.h>
#include "tests/support/testdata.h"
#include "tools/tilesmith/tilesmith.h"

#include <stb_image.h>
#include <stb_image_write.h>

namespace fs = std::filesystem;

namespace {

struct TempDir : vt::TempDir {
    fs::path dir() const { return path; }
};

// A w x h RGBA picture: a flat square with one diagonal, or a checker
// (every neighbour pair unequal) when busy.
void write_png(const fs::path& p, int w, int h, bool busy = false) {
    std::vector<uint8_t> px((size_t)w * h * 4);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint8_t* q = &px[((size_t)y * w + x) * 4];
            bool on = busy ? ((x + y) & 1) : x > y;
            q[0] = on ? 200 : 20;
            q[1] = on ? 40 : 60;
            q[2] = on ? 40 : 180;
            q[3] = 255;
        }
    ASSERT_TRUE(stbi_write_png(p.c_str(), w, h, 4, px.data(), w * 4));
}

std::string slurp(const fs::path& p) { return vt::slurp(p.string()); }

vt::RunResult tool(std::vector<std::string> args) {
    args.insert(args.begin(), TILESMITH_EXE);
    return vt::run(args);
}

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool png_size(const fs::path& p, int& w, int& h) {
    int c;
    return stbi_info(p.c_str(), &w, &h, &c) != 0;
}

}  // namespace

TEST(Tilesmith, UsageNeedsTwoFolders) {
    for (auto args : {std::vector<std::string>{}, std::vector<std::string>{"only-one"}}) {
        auto r = tool(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string("usage: ") + TILESMITH_EXE + " <dump dir> <pack dir> [-s N]\n");
        EXPECT_EQ(r.out, "");
    }
}

TEST(Tilesmith, OptionsAndScaleFactor) {
    struct Case {
        std::vector<std::string> opts;
        int side;     // output side of an 8x8 tile
        int status;
        const char* last_progress;
    } cases[] = {
        {{}, 32, 0, "1 1 done\n"},
        {{"-s"}, 32, 0, "1 1 done\n"},                      // one argument after the folders: no option read
        {{"-s", "2"}, 16, 0, "1 1 done\n"},
        {{"-s", "7"}, 32, 0, "1 1 done\n"},
        {{"-s", "1"}, 32, 0, "1 1 done\n"},
        {{"-s", "6"}, 48, 0, "1 1 done\n"},
        {{"-s", "x"}, 32, 0, "1 1 done\n"},
        {{"-s", "2", "--ai", "/nonexistent/up"}, 16, 0, "1 1 done\n"},   // AI only at factor 4
        {{"-S", "2", "-sx", "3"}, 32, 0, "1 1 done\n"},     // options must be spelled exactly
        {{"--ai", "-s", "3"}, 24, 0, "1 1 done\n"},         // a value spelled like an option acts as one
        {{"--ai", "/nonexistent/up"}, 32, 0, "1 1 done\n"},     // no sheets: the upscaler is not needed
    };
    for (const auto& c : cases) {
        TempDir d;
        SCOPED_TRACE(c.opts.size() ? c.opts[0] + " " + (c.opts.size() > 1 ? c.opts[1] : "") : "none");
        fs::create_directory(d.dir() / "dump");
        write_png(d.dir() / "dump" / "0123456789ABCDEF.png", 8, 8);
        std::vector<std::string> args = {(d.dir() / "dump").string(), (d.dir() / "pack").string()};
        args.insert(args.end(), c.opts.begin(), c.opts.end());
        auto r = tool(args);
        EXPECT_EQ(r.status, c.status) << r.err;
        int w = 0, h = 0;
        ASSERT_TRUE(png_size(d.dir() / "pack" / "0123456789ABCDEF.png", w, h));
        EXPECT_EQ(w, c.side);
        EXPECT_EQ(h, c.side);
        EXPECT_EQ(slurp(d.dir() / "pack" / "progress.txt"), c.last_progress);
    }
}

TEST(Tilesmith, OutputLinesProgressAndTextCopies) {
    TempDir d;
    fs::path dump = d.dir() / "dump", pack = d.dir() / "deep" / "pack";
    fs::create_directory(dump);
    for (int i = 0; i < 501; i++) {
        char name[32];
        std::snprintf(name, sizeof name, "%016X.png", i + 1);
        write_png(dump / name, 8, 8);
    }
    write_png(dump / "UPPER.PNG", 8, 8);    // scaled, but not in the progress total
    write_png(dump / "broken.png", 8, 8);
    { std::ofstream(dump / "broken.png") << "not a png"; }   // skipped, not counted
    { std::ofstream(dump / "spr_0001.txt") << "1 1\n0123456789ABCDEF\n"; }
    { std::ofstream(dump / "palettes.txt") << "0123456789ABCDEF 000000\n"; }
    { std::ofstream(dump / "empty.txt"); }   // copies as an empty file
    { std::ofstream(dump / "notes.dat") << "left alone"; }
    fs::create_directory(dump / "sub");
    write_png(dump / "sub" / "00000000000000AA.png", 8, 8);   // sub-folders are not read

    auto r = tool({dump.string(), pack.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "500 images...\n502 images scaled 4x, 3 text files copied into " + pack.string() + "\n");
    EXPECT_EQ(slurp(pack / "progress.txt"), "1 1 done\n");
    EXPECT_EQ(slurp(pack / "spr_0001.txt"), "1 1\n0123456789ABCDEF\n");
    EXPECT_TRUE(fs::is_regular_file(pack / "empty.txt"));
    EXPECT_EQ(fs::file_size(pack / "empty.txt"), 0u);
    EXPECT_EQ(r.err, "");
    for (const auto& e : fs::directory_iterator(pack)) EXPECT_NE(e.path().extension(), ".tmp") << e.path();
    EXPECT_TRUE(fs::exists(pack / "UPPER.PNG"));
    EXPECT_FALSE(fs::exists(pack / "broken.png"));
    EXPECT_FALSE(fs::exists(pack / "notes.dat"));
    EXPECT_FALSE(fs::exists(pack / "sub"));
}

TEST(Tilesmith, ProgressCountsOnlyLowerCasePng) {
    TempDir d;
    fs::path pack = d.dir() / "pack";
    fs::create_directory(pack);
    tilesmith_progress(pack.string(), 0, 3, "Upscaling with xBRZ");
    EXPECT_EQ(slurp(pack / "progress.txt"), "0 3 Upscaling with xBRZ\n");
    tilesmith_progress(pack.string(), 1, 1, "done");
    EXPECT_EQ(slurp(pack / "progress.txt"), "1 1 done\n");
}

TEST(Tilesmith, UnreadableDumpIsAFailure) {
    TempDir d;
    auto r = tool({(d.dir() / "missing").string(), (d.dir() / "pack").string()});
    EXPECT_EQ(r.status, TILESMITH_IO_FAILED);
    EXPECT_FALSE(fs::exists(d.dir() / "pack" / "progress.txt") && slurp(d.dir() / "pack" / "progress.txt") == "1 1 done\n");
}

// Images that cannot be written are not counted, and the run fails naming
// the first of them: with every write failing (no file may grow past 0
// bytes) and with one target name taken by a folder.
TEST(Tilesmith, UnwrittenImagesAreAFailure) {
    TempDir d;
    fs::path dump = d.dir() / "dump", pack = d.dir() / "pack";
    fs::create_directory(dump);
    for (const char* name : {"a.png", "b.png", "c.png"}) write_png(dump / name, 8, 8);

    const std::string cmd = std::string("ulimit -f 0; trap '' XFSZ; exec '") + TILESMITH_EXE + "' \"$0\" \"$1\"";
    auto r = vt::run({"/bin/sh", "-c", cmd, dump.string(), pack.string()});
    EXPECT_EQ(r.status, TILESMITH_IO_FAILED);
    EXPECT_EQ(r.out, "0 images scaled 4x, 0 text files copied into " + pack.string() + "\n");
    // The file helper names each failed save; the tool's last line names the
    // first image missing from the pack.
    for (const char* name : {"a.png", "b.png", "c.png"}) {
        EXPECT_FALSE(fs::exists(pack / name)) << name;
        EXPECT_FALSE(fs::exists(pack / (std::string(name) + ".tmp"))) << name;
        EXPECT_NE(r.err.find("Could not save " + (pack / name).string() + " ("), std::string::npos) << r.err;
    }
    EXPECT_TRUE(ends_with(r.err, "\ntilesmith: cannot write " + (pack / "a.png").string() + "\n")) << r.err;

    fs::create_directories(pack / "b.png" / "taken");
    r = tool({dump.string(), pack.string()});
    EXPECT_EQ(r.status, TILESMITH_IO_FAILED);
    EXPECT_EQ(r.out, "2 images scaled 4x, 0 text files copied into " + pack.string() + "\n");
    EXPECT_TRUE(ends_with(r.err, "\ntilesmith: cannot write " + (pack / "b.png").string() + "\n")) << r.err;
    EXPECT_TRUE(fs::is_regular_file(pack / "a.png"));
    EXPECT_TRUE(fs::is_regular_file(pack / "c.png"));
    EXPECT_NE(slurp(pack / "progress.txt"), "1 1 done\n");
    EXPECT_FALSE(fs::exists(pack / "b.png.tmp"));
}

TEST(Tilesmith, BlockTestRepeatsDetailedBlocks) {
    // Detail threshold and image size decide which 8x8 blocks are repeated.
    struct Case {
        int w, h;
        bool busy;
        double detail;
        int repeated_blocks;   // out of the tested ones
    } cases[] = {
        {8, 8, false, 0.0, 1},    // threshold 0: every tested block repeated
        {16, 8, false, 0.0, 2},
        {8, 8, false, 2.0, 0},    // threshold 2: none
        {8, 8, true, 0.5, 1},     // noise is detail
        {8, 8, true, 2.0, 0},     // ... but the scaler changes it when not repeated
        {8, 8, false, 0.5, 0},    // a flat square with one diagonal is not
        {12, 12, false, 0.0, 1},  // one tested block: its top-left 8x8
        {12, 7, false, 0.0, 0},   // too low: none
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        std::vector<uint8_t> px((size_t)c.w * c.h * 4);
        for (int y = 0; y < c.h; y++)
            for (int x = 0; x < c.w; x++) {
                uint8_t* q = &px[((size_t)y * c.w + x) * 4];
                int k = c.busy ? (x * 7 + y * 13 + x * y) % 3 : x > y;
                q[0] = k == 1 ? 250 : 10;
                q[1] = k == 2 ? 250 : 0;
                q[2] = k == 0 ? 250 : 10;
                q[3] = 255;
            }
        auto out = tilesmith_scale_image(px.data(), c.w, c.h, 4, c.detail);
        ASSERT_EQ(out.size(), (size_t)c.w * 4 * c.h * 4 * 4);
        int repeated = 0;
        for (int by = 0; by + 8 <= c.h; by += 8)
            for (int bx = 0; bx + 8 <= c.w; bx += 8) {
                bool same = true;
                for (int y = 0; y < 32 && same; y++)
                    for (int x = 0; x < 32 && same; x++)
                        same = memcmp(&out[((size_t)(by * 4 + y) * c.w * 4 + bx * 4 + x) * 4],
                                      &px[((size_t)(by + y / 4) * c.w + bx + x / 4) * 4], 4) == 0;
                repeated += same;
            }
        EXPECT_EQ(repeated, c.repeated_blocks);
    }
}

TEST(Tilesmith, ClearPixelsBecomeZero) {
    uint8_t px[4 * 4 * 4];
    for (int i = 0; i < 16; i++) {
        px[i * 4] = 90; px[i * 4 + 1] = 80; px[i * 4 + 2] = 70; px[i * 4 + 3] = i < 8 ? 0 : 255;
    }
    auto out = tilesmith_scale_image(px, 4, 4, 2, 0.5);
    EXPECT_EQ(out[0] | out[1] | out[2] | out[3], 0);   // top rows were clear
    EXPECT_EQ(out[out.size() - 1], 255);
}

TEST(Tilesmith, PackReadsBackWithKeysAndScale) {
    // Read the pack as the game's loader will: single tiles named by their
    // key, square, side = 8 x scale; sheets with their text files.
    TempDir d;
    fs::path dump = d.dir() / "dump", pack = d.dir() / "pack";
    fs::create_directory(dump);
    const char* keys[] = {"00000000000000A1", "FEDCBA9876543210", "0123456789abcdef"};
    for (auto k : keys) write_png(dump / (std::string(k) + ".png"), 8, 8);
    write_png(dump / "spr_0002.png", 24, 8, true);
    { std::ofstream(dump / "spr_0002.txt") << "3 1\n00000000000000A1 FEDCBA9876543210:h -\n"; }
    auto r = tool({dump.string(), pack.string(), "-s", "3", "-n", "0.5"});
    ASSERT_EQ(r.status, 0) << r.err;
    int tiles = 0;
    for (const auto& e : fs::directory_iterator(pack)) {
        std::string name = e.path().filename().string();
        if (name.size() == 20 && name.substr(16) == ".png") {
            int w = 0, h = 0;
            ASSERT_TRUE(png_size(e.path(), w, h));
            EXPECT_EQ(w, 24);
            EXPECT_EQ(h, 24);
            tiles++;
        }
    }
    EXPECT_EQ(tiles, 3);
    int w = 0, h = 0;
    ASSERT_TRUE(png_size(pack / "spr_0002.png", w, h));
    EXPECT_EQ(w, 72);   // 3 cells of 24
    EXPECT_EQ(h, 24);
    EXPECT_EQ(slurp(pack / "spr_0002.txt"), "3 1\n00000000000000A1 FEDCBA9876543210:h -\n");
}
