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

// Part of stb_image_write's implementation, not of its header.
extern "C" unsigned char* stbi_zlib_compress(unsigned char* data, int data_len, int* out_len, int quality);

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

uint32_t crc32(const uint8_t* p, size_t n, uint32_t c = 0) {
    c = ~c;
    for (size_t i = 0; i < n; i++) {
        c ^= p[i];
        for (int k = 0; k < 8; k++) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

// A black w x h picture of one bit per pixel, written chunk by chunk: a
// picture the size of the loader's limit is quick to make this way.
void write_black_png(const fs::path& p, int w, int h) {
    const size_t row = 1 + ((size_t)w + 7) / 8;
    std::vector<uint8_t> raw(row * h, 0);
    int zlen = 0;
    unsigned char* z = stbi_zlib_compress(raw.data(), (int)raw.size(), &zlen, 1);
    ASSERT_NE(z, nullptr);
    std::string out("\x89PNG\r\n\x1a\n", 8);
    auto be32 = [&](uint32_t v) { out += {(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v}; };
    auto chunk = [&](const char* type, const uint8_t* data, size_t n) {
        std::string c(type, 4);
        if (n) c.append((const char*)data, n);
        be32((uint32_t)n);
        out += c;
        be32(crc32((const uint8_t*)c.data(), c.size()));
    };
    const uint8_t ihdr[13] = {(uint8_t)(w >> 24), (uint8_t)(w >> 16), (uint8_t)(w >> 8), (uint8_t)w,
                              (uint8_t)(h >> 24), (uint8_t)(h >> 16), (uint8_t)(h >> 8), (uint8_t)h,
                              1, 0, 0, 0, 0};   // 1 bit, grey
    chunk("IHDR", ihdr, sizeof ihdr);
    chunk("IDAT", z, (size_t)zlen);
    chunk("IEND", nullptr, 0);
    std::free(z);
    std::ofstream(p, std::ios::binary) << out;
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

TEST(Tilesmith, HelpDescribesTheToolAndSucceeds) {
    TempDir d;
    fs::path dump = d.dir() / "dump", pack = d.dir() / "pack";
    fs::create_directory(dump);
    write_png(dump / "0123456789ABCDEF.png", 8, 8);
    for (auto args : {std::vector<std::string>{"-h"}, std::vector<std::string>{"--help"},
                      std::vector<std::string>{dump.string(), pack.string(), "-s", "3", "--help"}}) {
        SCOPED_TRACE(args.back());
        auto r = tool(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.rfind(std::string("usage: ") + TILESMITH_EXE + " <dump dir> <pack dir>", 0), 0u) << r.out;
        for (const char* part : {"-s N", "from 2 to 6", "--ai PATH", "Exit status: 0", "; 1 ", "; 3 ", "; 4 "})
            EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
        EXPECT_FALSE(fs::exists(pack));
    }
}

TEST(Tilesmith, OptionsAndScaleFactor) {
    struct Case {
        std::vector<std::string> opts;
        int side;     // output side of an 8x8 tile
    } cases[] = {
        {{}, 32},
        {{"-s", "2"}, 16},
        {{"-s", "6"}, 48},
        {{"-s", "2", "--ai", "/nonexistent/up"}, 16},   // AI only at factor 4
        {{"-S", "2", "-sx", "3"}, 32},     // options must be spelled exactly
        {{"--ai", "-s", "3"}, 24},         // a value spelled like an option acts as one
        {{"--ai", "/nonexistent/up"}, 32},     // no sheets: the upscaler is not needed
        {{"-n", "0.5"}, 32},               // one argument after an option's value is ignored
    };
    for (const auto& c : cases) {
        TempDir d;
        SCOPED_TRACE(c.opts.size() ? c.opts[0] + " " + (c.opts.size() > 1 ? c.opts[1] : "") : "none");
        fs::create_directory(d.dir() / "dump");
        write_png(d.dir() / "dump" / "0123456789ABCDEF.png", 8, 8);
        std::vector<std::string> args = {(d.dir() / "dump").string(), (d.dir() / "pack").string()};
        args.insert(args.end(), c.opts.begin(), c.opts.end());
        auto r = tool(args);
        EXPECT_EQ(r.status, 0) << r.err;
        int w = 0, h = 0;
        ASSERT_TRUE(png_size(d.dir() / "pack" / "0123456789ABCDEF.png", w, h));
        EXPECT_EQ(w, c.side);
        EXPECT_EQ(h, c.side);
        EXPECT_EQ(slurp(d.dir() / "pack" / "progress.txt"), "1 1 done\n");
    }
}

// A scale factor outside 2-6, not a number, or without a value stops the
// tool with the usage status before the pack folder is made.
TEST(Tilesmith, BadScaleFactorIsRefused) {
    struct Case {
        std::vector<std::string> opts;
        const char* said;
    } cases[] = {
        {{"-s", "0"}, "tilesmith: -s needs a scale factor from 2 to 6, not \"0\"\n"},
        {{"-s", "1"}, "tilesmith: -s needs a scale factor from 2 to 6, not \"1\"\n"},
        {{"-s", "7"}, "tilesmith: -s needs a scale factor from 2 to 6, not \"7\"\n"},
        {{"-s", "99"}, "tilesmith: -s needs a scale factor from 2 to 6, not \"99\"\n"},
        {{"-s", "abc"}, "tilesmith: -s needs a scale factor from 2 to 6, not \"abc\"\n"},
        {{"-s", "3x"}, "tilesmith: -s needs a scale factor from 2 to 6, not \"3x\"\n"},
        {{"-s", ""}, "tilesmith: -s needs a scale factor from 2 to 6, not \"\"\n"},
        {{"-s", "-s", "2"}, "tilesmith: -s needs a scale factor from 2 to 6, not \"-s\"\n"},
        {{"-s"}, "tilesmith: -s needs a scale factor from 2 to 6\n"},
        {{"-s", "2", "-s"}, "tilesmith: -s needs a scale factor from 2 to 6\n"},
        {{"--ai", "/nonexistent/up", "-s"}, "tilesmith: -s needs a scale factor from 2 to 6\n"},
    };
    TempDir d;
    fs::path dump = d.dir() / "dump", pack = d.dir() / "pack";
    fs::create_directory(dump);
    write_png(dump / "0123456789ABCDEF.png", 8, 8);
    for (const auto& c : cases) {
        std::vector<std::string> args = {dump.string(), pack.string()};
        args.insert(args.end(), c.opts.begin(), c.opts.end());
        SCOPED_TRACE(args.back());
        auto r = tool(args);
        EXPECT_EQ(r.status, TILESMITH_USAGE);
        EXPECT_EQ(r.err, std::string(c.said) + "usage: " + TILESMITH_EXE + " <dump dir> <pack dir> [-s N]\n");
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(fs::exists(pack));
    }
}

// A pack written into its own dump (or a dump inside its pack) would be
// read and scaled again by the next run: the folders are compared as they
// are after links and ".." are resolved, and nothing is written when they
// overlap. A sibling whose name merely starts like the dump's is apart.
TEST(Tilesmith, OverlappingFoldersAreRefused) {
    TempDir d;
    const fs::path root = d.dir();
    const std::string R = root.string() + "/";
    fs::create_directories(root / "dump");
    fs::create_directories(root / "outer" / "dump");
    fs::create_directory_symlink(root / "dump", root / "link");
    fs::create_directory_symlink(root / "outer", root / "outer_link");
    // Links that lie inside one folder and lead out of it, and links from
    // elsewhere that lead into one: only the folders they lead to count.
    fs::create_directories(root / "elsewhere");
    fs::create_directories(root / "dump" / "sub");
    fs::create_directory_symlink(root / "elsewhere", root / "dump" / "away");
    fs::create_directory_symlink(root / "dump" / "sub", root / "into_dump");
    fs::create_directory_symlink(root / "outer" / "dump", root / "into_outer");
    struct Case {
        std::string dump, pack;
        const char* relation;   // null: built
    } cases[] = {
        {R + "dump", R + "dump", "is the dump folder"},
        {R + "dump/", R + "dump/", "is the dump folder"},
        {R + "dump", R + "dump/.", "is the dump folder"},
        {R + "dump", R + "link", "is the dump folder"},
        {R + "link/", R + "dump", "is the dump folder"},
        {R + "dump", R + "dump/pack", "is inside the dump folder"},
        {R + "dump", R + "outer/../dump/deeper/pack/", "is inside the dump folder"},
        {R + "dump", R + "link/pack", "is inside the dump folder"},
        {R + "outer/dump", R + "outer", "the dump folder"},
        {R + "outer/dump", R + "outer_link/", "the dump folder"},
        {R + "outer/dump", R + "outer_link/pack", nullptr},
        {R + "dump", R + "dumpling", nullptr},
        {R + "dump", R + "outer/dump/../pack", nullptr},
        {R + "dump", R + "dump/away/pack", nullptr},
        {R + "dump", R + "into_dump/pack", "is inside the dump folder"},
        {R + "apart/dump", R + "apart", nullptr},
        {R + "into_outer", R + "outer", "the dump folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dump + " -> " + c.pack);
        // A dump reached through a link inside the pack folder (which a
        // build removes with the pack).
        if (!fs::exists(fs::symlink_status(root / "apart" / "dump"))) {
            fs::create_directories(root / "apart");
            fs::create_directory_symlink(root / "outer" / "dump", root / "apart" / "dump");
        }
        for (const char* dir : {"dump", "outer/dump"}) {
            for (const auto& e : fs::directory_iterator(root / dir))
                if (!fs::is_directory(e.path())) fs::remove(e.path());
            write_png(root / dir / "0123456789ABCDEF.png", 8, 8);
        }
        auto r = tool({c.dump, c.pack, "-s", "2"});
        if (!c.relation) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(slurp(fs::path(c.pack) / "progress.txt"), "1 1 done\n");
            fs::remove_all(c.pack);
            continue;
        }
        EXPECT_EQ(r.status, TILESMITH_IO_FAILED);
        EXPECT_EQ(r.out, "");
        const std::string said = c.relation[0] == 't'
                                     ? "tilesmith: " + std::string(c.relation) + " " + c.dump + " is inside the pack folder " + c.pack
                                     : "tilesmith: the pack folder " + c.pack + " " + c.relation + " " + c.dump;
        EXPECT_EQ(r.err.rfind(said + "; give ", 0), 0u) << r.err;
        // Nothing written or created on either side.
        for (const char* dir : {"dump", "outer/dump"}) {
            int w = 0, h = 0;
            EXPECT_TRUE(png_size(root / dir / "0123456789ABCDEF.png", w, h));
            EXPECT_EQ(w, 8) << dir;
            EXPECT_FALSE(fs::exists(root / dir / "progress.txt")) << dir;
        }
        EXPECT_FALSE(fs::exists(root / "dump" / "pack"));
        EXPECT_FALSE(fs::exists(root / "dump" / "deeper"));
        EXPECT_FALSE(fs::exists(root / "dump" / "sub" / "pack"));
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

// An unreadable dump fails before the pack folder is made.
TEST(Tilesmith, UnreadableDumpIsAFailure) {
    TempDir d;
    { std::ofstream(d.dir() / "a_file") << "not a folder"; }
    for (const char* dump : {"missing", "a_file"}) {
        SCOPED_TRACE(dump);
        auto r = tool({(d.dir() / dump).string(), (d.dir() / "deep" / "pack").string()});
        EXPECT_EQ(r.status, TILESMITH_IO_FAILED);
        EXPECT_EQ(r.err, "tilesmith: cannot read " + (d.dir() / dump).string() + "\n");
        EXPECT_FALSE(fs::exists(d.dir() / "deep"));
    }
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

// The output must stay within what the pack loader accepts (8192 a side,
// 32 Mi pixels): checked on both sides of each limit, and end to end with
// the largest picture the loader takes, refused before it is decoded
// (its 4x result once overflowed the encoder after minutes).
TEST(Tilesmith, OversizedOutputIsRefused) {
    struct Fit {
        int w, h, factor;
        bool fits;
    } fits[] = {
        {2048, 1024, 4, true},   // 8192 x 4096: exactly the pixel limit
        {2048, 1025, 4, false},  // one row over the pixel limit
        {2048, 1, 4, true},      // 8192 wide
        {2049, 1, 4, false},     // 8196 wide
        {1, 1365, 6, true},      // 8190 high
        {1, 1366, 6, false},     // 8196 high
        {4096, 2048, 2, true},
        {4096, 2049, 2, false},
        {8192, 4096, 4, false},
        {8192, 8192, 6, false},  // no overflow in the check itself
    };
    for (const auto& f : fits)
        EXPECT_EQ(tilesmith_output_fits(f.w, f.h, f.factor), f.fits) << f.w << "x" << f.h << " at " << f.factor;

    TempDir d;
    fs::path dump = d.dir() / "dump", pack = d.dir() / "pack";
    fs::create_directory(dump);
    write_black_png(dump / "huge.png", 8192, 4096);
    write_png(dump / "wide.png", 2049, 2);
    write_png(dump / "widest.png", 2048, 2);
    // A header claiming 2^31-1 x 1, with nothing behind it: refused from
    // the header alone.
    const uint8_t claim[] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                             0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1, 8, 6, 0, 0, 0, 0, 0, 0, 0};
    { std::ofstream(dump / "claim.png", std::ios::binary).write((const char*)claim, sizeof claim); }
    auto r = tool({dump.string(), pack.string()});
    EXPECT_EQ(r.status, TILESMITH_IO_FAILED);
    EXPECT_EQ(r.out, "1 images scaled 4x, 0 text files copied into " + pack.string() + "\n");
    const std::string limits = ", larger than a pack image may be (8192 pixels a side, 33554432 pixels)\n";
    EXPECT_EQ(r.err, "tilesmith: cannot scale " + (dump / "claim.png").string() +
                         ": 2147483647x1 at 4x would be 8589934588x4" + limits +
                         "tilesmith: cannot scale " + (dump / "huge.png").string() +
                         ": 8192x4096 at 4x would be 32768x16384" + limits +
                         "tilesmith: cannot scale " + (dump / "wide.png").string() + ": 2049x2 at 4x would be 8196x8" +
                         limits);
    int w = 0, h = 0;
    ASSERT_TRUE(png_size(pack / "widest.png", w, h));
    EXPECT_EQ(w, 8192);
    EXPECT_EQ(h, 8);
    for (const char* name : {"claim.png", "huge.png", "wide.png"}) EXPECT_FALSE(fs::exists(pack / name)) << name;
    EXPECT_NE(slurp(pack / "progress.txt"), "1 1 done\n");
}

// Links and FIFOs left at the temporary names of everything the tool writes
// (progress.txt, images, text copies) are neither written through nor
// waited on: the pack is built in place and the files the links point to
// stay as they were (a dangling link's target is not made).
TEST(Tilesmith, TemporaryNamesAreNotFollowedOrWaitedOn) {
    TempDir d;
    fs::path dump = d.dir() / "dump", pack = d.dir() / "pack", elsewhere = d.dir() / "elsewhere";
    fs::create_directories(dump);
    fs::create_directories(pack);
    fs::create_directories(elsewhere);
    write_png(dump / "a.png", 8, 8);
    write_png(dump / "b.png", 8, 8);
    { std::ofstream(dump / "notes.txt") << "notes\n"; }
    { std::ofstream(dump / "palettes.txt") << "0123456789ABCDEF 000000\n"; }
    { std::ofstream(elsewhere / "kept") << "kept"; }
    fs::create_symlink(elsewhere / "kept", pack / "progress.txt.tmp");
    fs::create_symlink(elsewhere / "made", pack / "a.png.tmp");
    fs::create_symlink("../elsewhere/kept", pack / "notes.txt.tmp");
    ASSERT_EQ(::mkfifo((pack / "b.png.tmp").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((pack / "palettes.txt.tmp").c_str(), 0644), 0);

    // A hang is ended after a while and shows as a failed status.
    auto r = vt::run({"/usr/bin/timeout", "-s", "KILL", "60", TILESMITH_EXE, dump.string(), pack.string(), "-s", "2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "2 images scaled 2x, 2 text files copied into " + pack.string() + "\n");
    EXPECT_EQ(slurp(pack / "progress.txt"), "1 1 done\n");
    EXPECT_EQ(slurp(pack / "notes.txt"), "notes\n");
    EXPECT_EQ(slurp(pack / "palettes.txt"), "0123456789ABCDEF 000000\n");
    for (const char* name : {"a.png", "b.png"}) {
        int w = 0, h = 0;
        EXPECT_TRUE(png_size(pack / name, w, h) && w == 16) << name;
    }
    for (const auto& e : fs::directory_iterator(pack)) {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(e.path()))) << e.path();
        EXPECT_NE(e.path().extension(), ".tmp") << e.path();
    }
    EXPECT_EQ(slurp(elsewhere / "kept"), "kept");
    EXPECT_FALSE(fs::exists(elsewhere / "made"));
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
