// The builder's AI pass driven through the stand-in upscaler: the prepared
// sheets, the exact argument list, batches, merging and every way the
// upscaler can fail, the child dying with the tool, and a working folder
// that cannot be used to empty another folder.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <gtest/gtest.h>
#include "tests/support/testdata.h"
#include "tools/tilesmith/tilesmith.h"

#include <stb_image.h>
#include <stb_image_write.h>

namespace fs = std::filesystem;

namespace {

struct Image {
    int w = 0, h = 0, c = 0;
    std::vector<uint8_t> px;
    const uint8_t* at(int x, int y) const { return &px[((size_t)y * w + x) * c]; }
};

// Converts to the channel count asked for, whatever the file holds. When decoding fails, c stays 0
// and px empty, so callers check sizes before they use at().
Image load(const fs::path& p, int channels) {
    Image im;
    int c = 0;
    stbi_uc* d = stbi_load(p.c_str(), &im.w, &im.h, &c, channels);
    if (d) {
        im.c = channels;
        im.px.assign(d, d + (size_t)im.w * im.h * channels);
        stbi_image_free(d);
    }
    return im;
}

// An RGBA picture from a per-pixel function.
template <class F>
void write_rgba(const fs::path& p, int w, int h, F f) {
    // The buffer starts at zero, so a byte that f leaves alone is written as 0.
    std::vector<uint8_t> px((size_t)w * h * 4);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) f(x, y, &px[((size_t)y * w + x) * 4]);
    // A fatal assertion leaves only this helper; the calling test records the failure and goes on.
    ASSERT_TRUE(stbi_write_png(p.c_str(), w, h, 4, px.data(), w * 4));
}

// The small dump of every AI test: an opaque sheet, one with
// semi-transparent edges, a fully transparent one, and a single tile.
void make_dump(const fs::path& dump) {
    fs::create_directories(dump);
    write_rgba(dump / "spr_0001.png", 16, 8, [](int x, int y, uint8_t* q) {
        q[0] = (uint8_t)(x * 15); q[1] = (uint8_t)(y * 30); q[2] = 90; q[3] = 255;
    });
    // A solid 6 x 6 middle with a 3-pixel rim of a different colour. The rim's alpha is 0 in
    // column 0 and 61 to 71 elsewhere, all below the 128 that counts as opaque, so preparation
    // must replace the rim's colour with the middle's.
    write_rgba(dump / "spr_0002.png", 12, 12, [](int x, int y, uint8_t* q) {
        bool inner = x >= 3 && x < 9 && y >= 3 && y < 9;
        q[0] = inner ? 220 : 10; q[1] = inner ? 100 : 250; q[2] = (uint8_t)(x * 20);
        q[3] = inner ? 255 : (uint8_t)(x == 0 ? 0 : 60 + x);
    });
    // With no opaque pixel there is no colour to bleed, and the colour stored under alpha 0 must
    // not reach the upscaler.
    write_rgba(dump / "ctx_0001.png", 8, 8, [](int, int, uint8_t* q) { q[0] = 50; q[1] = 60; q[2] = 70; q[3] = 0; });
    // The name has neither the spr_ nor the ctx_ prefix, which is what keeps this tile out of the
    // pass.
    write_rgba(dump / "0123456789ABCDEF.png", 8, 8, [](int x, int y, uint8_t* q) {
        q[0] = (uint8_t)(x * 30); q[1] = (uint8_t)(y * 30); q[2] = 200; q[3] = 255;
    });
}

// The names the pass must send; the single tile is left out and checked separately.
const char* const SHEETS[] = {"spr_0001.png", "spr_0002.png", "ctx_0001.png"};

// Takes args by value because the program's path goes in front of them as argv[0].
vt::RunResult tool(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
    args.insert(args.begin(), TILESMITH_EXE);
    return vt::run(args, env);
}

// One stand-in run from its log: pid, the progress line it saw, its argv.
struct Run {
    long pid = 0;
    std::string progress;
    std::vector<std::string> args;
};

std::vector<Run> read_log(const fs::path& log) {
    std::vector<Run> runs;
    std::istringstream s(vt::slurp(log.string()));
    std::string line;
    while (std::getline(s, line)) {
        if (line.rfind("run ", 0) == 0) {
            runs.emplace_back();
            runs.back().pid = std::stol(line.substr(4));
        } else if (!runs.empty() && line.rfind("progress ", 0) == 0) {
            runs.back().progress = line.substr(9);
        } else if (!runs.empty() && line.rfind("arg ", 0) == 0) {
            runs.back().args.push_back(line.substr(4));
        }
    }
    return runs;
}

// Without a keep folder the variable is left out altogether, not set to an empty value.
std::vector<std::string> env_for(const fs::path& log, const fs::path& keep = {}) {
    std::vector<std::string> env = {"STANDIN_UPSCALER_LOG=" + log.string()};
    if (!keep.empty()) env.push_back("STANDIN_UPSCALER_KEEP=" + keep.string());
    return env;
}

struct Fixture {
    // Must stay the first member: root is initialised from its path, and the other paths from
    // root.
    vt::TempDir tmp;
    fs::path root{tmp.path}, dump = root / "dump", pack = root / "pack", xbrz = root / "xbrz",
             log = root / "log.txt", keep = root / "keep";
    Fixture() {
        make_dump(dump);
        fs::create_directories(keep);
        // The same dump without --ai gives the plain xBRZ pictures that later comparisons rely on.
        // The check is an EXPECT because a fatal assertion returns a value, which a constructor
        // cannot do.
        auto r = tool({dump.string(), xbrz.string()});
        EXPECT_EQ(r.status, 0) << r.err;
    }
};

}  // namespace

// Calls the preparation directly. The result is RGB with 8 extra pixels on each side, so source
// pixel (x, y) is found at (x + 8, y + 8), and the border repeats the nearest edge pixel.
TEST(AiPass, PreparedSheetBleedsAndBorders) {
    struct Case {
        const char* what;
        int w, h;
        std::vector<uint8_t> rgba;   // w x h, bytes r g b a
        // (x, y) of the prepared image -> expected r g b
        std::vector<std::pair<std::pair<int, int>, std::vector<int>>> expect;
    };
    // A transparent pixel between two opaque ones takes their average,
    // fractions dropped; alpha 127 is not opaque, 128 is.
    std::vector<uint8_t> three = {10, 20, 30, 255, 99, 99, 99, 127, 21, 41, 51, 128};
    // One opaque pixel at the left of a 30-wide gap reaches 12 pixels.
    std::vector<uint8_t> wide(30 * 4, 0);
    // With the only opaque pixel at source x = 0, prepared x = 20 is 12 pixels away and gets its
    // colour, while x = 21 keeps the neutral 128.
    wide[0] = 200; wide[1] = 100; wide[2] = 50; wide[3] = 255;
    // Two opaque corners whose bleeding meets: diagonal neighbours count.
    std::vector<uint8_t> corners(3 * 3 * 4, 0);
    // Bytes 0 to 3 are pixel (0, 0) and bytes 32 to 35 are pixel (2, 2), since 8 pixels of 4 bytes
    // come before it.
    corners[0] = 90; corners[1] = 30; corners[2] = 60; corners[3] = 255;
    corners[32] = 10; corners[33] = 50; corners[34] = 0; corners[35] = 200;
    // In "average", (10 + 21) / 2 gives 15, 61 / 2 gives 30 and 81 / 2 gives 40. In "diagonals",
    // the centre averages both corners in the first pass. The top right pixel waits for the second
    // and averages three filled neighbours: (90 + 50 + 10) / 3 = 50. Filling in place within a
    // pass would give it the top left colour instead, so a pass may only read what earlier passes
    // finished.
    Case cases[] = {
        {"average", 3, 1, three, {{{9, 8}, {15, 30, 40}}, {{8, 8}, {10, 20, 30}}, {{10, 8}, {21, 41, 51}},
                                  {{0, 0}, {10, 20, 30}}, {{18, 16}, {21, 41, 51}}}},
        {"twelve passes", 30, 1, wide, {{{8 + 12, 8}, {200, 100, 50}}, {{8 + 13, 8}, {128, 128, 128}},
                                        {{37, 0}, {128, 128, 128}}, {{0, 16}, {200, 100, 50}}}},
        {"diagonals", 3, 3, corners, {{{9, 9}, {50, 40, 30}}, {{9, 8}, {90, 30, 60}}, {{10, 9}, {10, 50, 0}},
                                      {{10, 8}, {50, 40, 30}}, {{8, 10}, {50, 40, 30}}}},
        {"all clear", 2, 2, std::vector<uint8_t>(16, 0), {{{0, 0}, {128, 128, 128}}, {{9, 9}, {128, 128, 128}},
                                                          {{17, 17}, {128, 128, 128}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto out = ai_prepare_sheet(c.rgba.data(), c.w, c.h);
        // Fatal, because the pixel reads below index into out.
        ASSERT_EQ(out.size(), (size_t)(c.w + 16) * (c.h + 16) * 3);
        for (const auto& [xy, rgb] : c.expect) {
            const uint8_t* p = &out[((size_t)xy.second * (c.w + 16) + xy.first) * 3];
            EXPECT_EQ((std::vector<int>{p[0], p[1], p[2]}), rgb) << xy.first << "," << xy.second;
        }
    }
}

// Runs the tool once per row, each with a fresh fixture. Success depends on usable pictures, not
// on the upscaler's exit status: "x2" exits with 0 but its results have the wrong size, so the
// pass fails, while "fail-files" still succeeds. A failed pass gives status 3 and leaves a
// complete xBRZ pack.
TEST(AiPass, StandInOutcomes) {
    struct Case {
        std::string model;
        bool missing, not_executable;
        int status;
        const char* err_line;   // "" when the pass succeeded
        const char* ended;      // how the last progress line says the upscaler ended
        // Has a default so that rows without a script can leave it out.
        const char* script = nullptr;  // a shell script run as the upscaler instead
    } cases[] = {
        {"ok", false, false, 0, "", ""},
        {"fail-files", false, false, 0, "", ""},
        {"x2", false, false, 3, "AI upscaler failed (exit 0); keeping xBRZ\n", "could not run (exit 0)"},
        {"fail-empty", false, false, 3, "AI upscaler failed (exit 1); keeping xBRZ\n", "could not run (exit 1)"},
        // Stopped by a signal (as the out-of-memory killer stops it), from
        // inside the program and by a launcher script: it did start.
        {"killed", false, false, 3, "AI upscaler stopped (signal 9); keeping xBRZ\n", "stopped (signal 9)"},
        {"ok", false, false, 3, "AI upscaler stopped (signal 9); keeping xBRZ\n", "stopped (signal 9)",
         "#!/bin/sh\nkill -KILL $$\n"},
        {"ok", false, false, 3, "AI upscaler stopped (signal 15); keeping xBRZ\n", "stopped (signal 15)",
         "#!/bin/sh\nkill -TERM $$\n"},
        // Never started.
        {"ok", true, false, 3, "AI upscaler failed (exit -1); keeping xBRZ\n", "could not run (exit -1)"},
        {"ok", false, true, 3, "AI upscaler failed (exit -1); keeping xBRZ\n", "could not run (exit -1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model + (c.missing ? " missing" : "") + (c.not_executable ? " not executable" : "") +
                     (c.script ? std::string(" script ") + c.script : ""));
        Fixture f;
        fs::path up = STANDIN_UPSCALER;
        if (c.missing) up = f.root / "nowhere" / "upscaler";
        if (c.not_executable) {
            up = f.root / "upscaler";
            fs::copy_file(STANDIN_UPSCALER, up);
            fs::permissions(up, fs::perms::owner_read | fs::perms::owner_write);
        }
        if (c.script) {
            up = f.root / "upscaler.sh";
            // The temporary stream is closed at the end of this statement, so the script is
            // complete on disk, and no longer open for writing, when the tool starts it.
            std::ofstream(up) << c.script;
            fs::permissions(up, fs::perms::owner_all);
        }
        auto r = tool({f.dump.string(), f.pack.string(), "--ai", up.string(), "--model", c.model},
                      env_for(f.log, f.keep));
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err, c.err_line);
        // The working folder must be gone after a failure as well as after a success.
        EXPECT_FALSE(fs::exists(f.pack / "ai_tmp"));
        // The single tile is never sent.
        EXPECT_EQ(vt::slurp((f.pack / "0123456789ABCDEF.png").string()),
                  vt::slurp((f.xbrz / "0123456789ABCDEF.png").string()));
        EXPECT_FALSE(fs::exists(f.keep / "0123456789ABCDEF.png"));
        if (c.status != 0) {
            // How the upscaler ended, as on the error line, for the main
            // program's message.
            EXPECT_EQ(vt::slurp((f.pack / "progress.txt").string()),
                      std::string("3 3 AI upscaler ") + c.ended + "; xBRZ used\n");
            // Byte for byte the reference pack: a failed pass must not leave a sheet half merged
            // or missing.
            for (auto s : SHEETS) EXPECT_EQ(vt::slurp((f.pack / s).string()), vt::slurp((f.xbrz / s).string())) << s;
            continue;
        }
        // The newlines on both sides make this match a whole line, so that a count such as 13
        // would not pass for 3.
        EXPECT_NE(r.out.find("\n3 sheets redone with " + c.model + "\n"), std::string::npos) << r.out;
        EXPECT_EQ(vt::slurp((f.pack / "progress.txt").string()), "1 1 done\n");
        auto runs = read_log(f.log);
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].progress, "0 3 AI upscaling");
        for (auto s : SHEETS) {
            SCOPED_TRACE(s);
            Image src = load(f.dump / s, 4), x = load(f.xbrz / s, 4), got = load(f.pack / s, 4);
            int sw = 0, sh = 0, sc = 0;
            // Reads the channel count stored in the file itself; load() converts to the count it
            // is given and would hide it.
            ASSERT_TRUE(stbi_info((f.keep / s).c_str(), &sw, &sh, &sc));
            EXPECT_EQ(sc, 3);   // sent as RGB
            Image sent = load(f.keep / s, 3);
            ASSERT_EQ(sent.w, src.w + 16);
            ASSERT_EQ(sent.h, src.h + 16);
            // Ties the tool to the function tested above: what was sent is exactly what the direct
            // call makes from the same source.
            EXPECT_EQ(sent.px, ai_prepare_sheet(src.px.data(), src.w, src.h));
            // The sizes must match the xBRZ picture before its alpha is read at the same
            // coordinates below.
            ASSERT_EQ(got.w, x.w);
            ASSERT_EQ(got.h, x.h);
            // The stand-in inverts colours at 4x: merged (x, y) is its
            // pixel (x + 32, y + 32), i.e. sent pixel (x/4 + 8, y/4 + 8).
            int bad = 0;
            // Counts wrong pixels, so that a broken merge gives one failure and not one for each
            // pixel.
            for (int yy = 0; yy < got.h; yy++)
                for (int xx = 0; xx < got.w; xx++) {
                    const uint8_t* g = got.at(xx, yy);
                    const uint8_t* e = sent.at(xx / 4 + 8, yy / 4 + 8);
                    // Colour must come from the upscaler and alpha from the xBRZ picture. For
                    // merged pixel (5, 9), the integer divisions pick sent pixel (9, 10).
                    bad += g[0] != 255 - e[0] || g[1] != 255 - e[1] || g[2] != 255 - e[2] || g[3] != x.at(xx, yy)[3];
                }
            EXPECT_EQ(bad, 0);
        }
    }
}

// Checks that paths reach the upscaler unchanged, and which model folder is used when none is
// given.
TEST(AiPass, ArgvExactWithAwkwardPaths) {
    vt::TempDir tmp;
    // Spaces, both kinds of quotes, a dollar sign and UTF-8 letters would be split or expanded if
    // a shell ever read the command. The log stays outside this folder.
    const fs::path root = fs::path(tmp.path) / "a b \"q\" $HOME 'x' \xc3\xbc\xe2\x82\xac";
    const fs::path dump = root / "du mp", pack = root / "pa$ck", bin = root / "b in", log = fs::path(tmp.path) / "log";
    make_dump(dump);
    fs::create_directories(bin);
    fs::copy_file(STANDIN_UPSCALER, bin / "up scaler");
    auto r = tool({dump.string(), pack.string(), "--ai", (bin / "up scaler").string(), "--model", "ok"}, env_for(log));
    ASSERT_EQ(r.status, 0) << r.err;
    auto runs = read_log(log);
    ASSERT_EQ(runs.size(), 1u);
    // Without -m the model folder is "models" beside the upscaler, passed on here although the
    // test never creates it.
    EXPECT_EQ(runs[0].args, (std::vector<std::string>{"-i", (pack / "ai_tmp" / "in").string(), "-o",
                                                      (pack / "ai_tmp" / "out").string(), "-m",
                                                      (bin / "models").string(), "-n", "ok", "-s", "4", "-f", "png"}));

    // A model folder given is passed as it is; at factor 2 no pass runs.
    fs::remove(log);
    r = tool({dump.string(), pack.string(), "--ai", (bin / "up scaler").string(), "-m", "my models", "--model", "ok"},
             env_for(log));
    ASSERT_EQ(r.status, 0) << r.err;
    runs = read_log(log);
    ASSERT_EQ(runs.size(), 1u);
    // Index 5 is the value after -m, since -i and -o with their values take the first four places.
    // The relative path must arrive as it was typed.
    EXPECT_EQ(runs[0].args[5], "my models");
    fs::remove(log);
    r = tool({dump.string(), pack.string(), "-s", "2", "--ai", (bin / "up scaler").string(), "--model", "ok"},
             env_for(log));
    EXPECT_EQ(r.status, 0) << r.err;
    // The log was removed before this run, so its absence shows that the upscaler was never
    // started.
    EXPECT_FALSE(fs::exists(log));
    EXPECT_EQ(r.out.find("redone"), std::string::npos);
}

// With 151 sheets the second batch holds a single one, which tests the limit of 150 exactly. Both
// prefixes alternate because they share the same batches.
TEST(AiPass, BatchesOf150) {
    vt::TempDir tmp;
    const fs::path dump = fs::path(tmp.path) / "dump", pack = fs::path(tmp.path) / "pack",
                   log = fs::path(tmp.path) / "log";
    fs::create_directories(dump);
    for (int i = 0; i < 151; i++) {
        char name[32];
        std::snprintf(name, sizeof name, "%s_%04d.png", i % 2 ? "ctx" : "spr", i);
        write_rgba(dump / name, 8, 8, [i](int x, int, uint8_t* q) {
            q[0] = (uint8_t)i; q[1] = (uint8_t)x; q[2] = 7; q[3] = 255;
        });
    }
    // The prefix and the extension are matched with their case: if either of these two files were
    // taken, the total would be 152 or 153.
    write_rgba(dump / "SPR_9999.png", 8, 8, [](int, int, uint8_t* q) { q[0] = q[1] = q[2] = q[3] = 255; });
    write_rgba(dump / "spr_9999.PNG", 8, 8, [](int, int, uint8_t* q) { q[0] = q[1] = q[2] = q[3] = 255; });
    auto r = tool({dump.string(), pack.string(), "--ai", STANDIN_UPSCALER, "--model", "ok"}, env_for(log));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\n151 sheets redone with ok\n"), std::string::npos) << r.out;
    auto runs = read_log(log);
    // Each batch is a separate start of the upscaler and so a separate run in the log.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].progress, "0 151 AI upscaling");
    // The first number counts the sheets of earlier batches, so it reads 150 when the second one
    // starts.
    EXPECT_EQ(runs[1].progress, "150 151 AI upscaling");
}

TEST(AiPass, SheetSizeCapFromHeader) {
    // The loader's cap on a side, from both sides, as the pass reads the
    // dump's sheets and the upscaler's results: checked before decoding.
    vt::TempDir tmp;
    const fs::path dump = fs::path(tmp.path) / "dump";
    fs::create_directories(dump);
    auto grey = [](int, int, uint8_t* q) { q[0] = q[1] = q[2] = 90; q[3] = 255; };
    // One pixel high, so the long side is tested at the cap and one past it without large
    // pictures.
    write_rgba(dump / "spr_wide.png", TILESMITH_PNG_MAX_SIDE, 1, grey);
    write_rgba(dump / "spr_over.png", TILESMITH_PNG_MAX_SIDE + 1, 1, grey);
    // A header claiming a picture over the cap, with nothing behind it.
    const uint8_t huge[] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                            0, 0, 0x20, 0, 0, 0, 0x20, 0, 8, 6, 0, 0, 0, 0, 0, 0, 0};
    { std::ofstream(dump / "spr_huge.png", std::ios::binary).write((const char*)huge, sizeof huge); }
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE(tilesmith_load_png((dump / "spr_wide.png").string(), 4, 0, 0, px, w, h));
    EXPECT_EQ(w, TILESMITH_PNG_MAX_SIDE);
    // Four channels were asked for, and the picture is one row.
    EXPECT_EQ(px.size(), (size_t)TILESMITH_PNG_MAX_SIDE * 4);
    EXPECT_FALSE(tilesmith_load_png((dump / "spr_over.png").string(), 4, 0, 0, px, w, h));
    EXPECT_FALSE(tilesmith_load_png((dump / "spr_huge.png").string(), 4, 0, 0, px, w, h));
    // px still held the wide picture before the refused loads, so a refusal must also clear it.
    EXPECT_TRUE(px.empty());

    uint8_t bytes[24];
    // The first 24 bytes are all the size needs: 8 of signature, 4 of length, 4 of chunk type,
    // then 4 each for width and height.
    std::memcpy(bytes, huge, 24);
    EXPECT_TRUE(tilesmith_png_size(bytes, 24, w, h));
    EXPECT_EQ(w, 0x2000);
    // One byte short, so the height is incomplete and the header must be refused.
    EXPECT_FALSE(tilesmith_png_size(bytes, 23, w, h));
    // Byte 12 is the first letter of the chunk type; a first chunk that is not IHDR gives no size.
    bytes[12] = 'X';
    EXPECT_FALSE(tilesmith_png_size(bytes, 24, w, h));
}

TEST(AiPass, UpscalerDiesWithTheTool) {
    Fixture f;
    int devnull = open("/dev/null", O_RDWR);
    ASSERT_GE(devnull, 0);
    std::string exe = TILESMITH_EXE, up = STANDIN_UPSCALER, d = f.dump.string(), p = f.pack.string();
    // putenv keeps a pointer to this string and does not copy it, so it has to live until execl.
    std::string logenv = "STANDIN_UPSCALER_LOG=" + f.log.string();
    pid_t tool_pid = fork();
    ASSERT_GE(tool_pid, 0);
    if (tool_pid == 0) {
        dup2(devnull, 1);
        dup2(devnull, 2);
        putenv(logenv.data());
        execl(exe.c_str(), exe.c_str(), d.c_str(), p.c_str(), "--ai", up.c_str(), "--model", "hang", (char*)nullptr);
        // Reached only when execl fails. _exit ends the forked copy without running the test
        // program's own exit handlers.
        _exit(127);
    }
    close(devnull);
    long child = 0;
    for (int i = 0; i < 1000 && child == 0; i++) {
        auto runs = read_log(f.log);
        if (!runs.empty() && !runs[0].args.empty()) child = runs[0].pid;
        else std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(child, 0) << "the stand-in never started";
    // SIGKILL cannot be caught, so the tool gets no chance to stop its child itself.
    kill(tool_pid, SIGKILL);
    int st = 0;
    waitpid(tool_pid, &st, 0);
    // Gone (or only a zombie waiting for its new parent) within a second.
    bool gone = false;
    for (int i = 0; i < 100 && !gone; i++) {
        std::string stat = vt::slurp("/proc/" + std::to_string(child) + "/stat");
        // The program name stands in parentheses and may itself contain spaces or a closing one,
        // so the last one is searched for; the state letter follows after one space.
        size_t paren = stat.rfind(')');
        gone = stat.empty() || (paren != std::string::npos && stat.size() > paren + 2 && stat[paren + 2] == 'Z');
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!gone) kill((pid_t)child, SIGKILL);
    EXPECT_TRUE(gone);
}

// The tool empties its working folder, so a link there could lead the deletion elsewhere. One
// round makes ai_tmp itself the link, the other its "in" folder, and both expect the pass to
// succeed with the link's target untouched.
TEST(AiPass, LinksInTheWorkingFolderAreNotFollowed) {
    for (bool whole : {false, true}) {
        SCOPED_TRACE(whole ? "ai_tmp itself a link" : "a link inside ai_tmp");
        Fixture f;
        const fs::path outside = f.root / "precious";
        // A nested file is included so that a recursive deletion shows, and not just the removal
        // of files at the top.
        fs::create_directories(outside / "sub");
        vt::spit((outside / "keep.txt").string(), "mine");
        vt::spit((outside / "sub" / "deep.txt").string(), "mine too");
        fs::create_directories(f.pack);
        if (whole) {
            fs::create_directory_symlink(outside, f.pack / "ai_tmp");
        } else {
            fs::create_directories(f.pack / "ai_tmp");
            fs::create_directory_symlink(outside, f.pack / "ai_tmp" / "in");
        }
        auto r = tool({f.dump.string(), f.pack.string(), "--ai", STANDIN_UPSCALER, "--model", "ok"}, env_for(f.log));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(vt::slurp((outside / "keep.txt").string()), "mine");
        EXPECT_EQ(vt::slurp((outside / "sub" / "deep.txt").string()), "mine too");
        // The prepared sheets must not be written through the link either.
        EXPECT_FALSE(fs::exists(outside / "spr_0001.png"));
        // exists() follows links and the target is still there, so this also fails if the link
        // itself was left behind.
        EXPECT_FALSE(fs::exists(f.pack / "ai_tmp"));
    }
}
