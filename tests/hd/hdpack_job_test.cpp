// The HD pack job's logic: extraction passes driven by a scripted tour, the
// progress lines of the builder, and the builder run against stub programs
// (statuses, signals, missing or unusable files, cancel) with the starter
// pack as fallback.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "hd/hdpack.h"
#include "hd/hdpack_job.h"
#include "tests/hd/hd_fixture.h"
#include "tests/support/testdata.h"

namespace {

// A scripted game: the tour answers 0 until frame `reach` of a pass, then 1
// for `fly` frames, then 2 (fly < 0: 1 forever).
struct Script {
    int reach = 1000000, fly = -1;
    int fail_start_at = -1;  // pass whose start fails
    int cancel_at = -1;      // progress call that cancels
    bool has_tour = true;
    // Observations.
    std::vector<int> starts;
    std::vector<std::vector<uint16_t>> pads;  // per pass
    std::vector<float> fractions;
    std::vector<std::string> texts, logs;
    std::vector<int> dumps;  // frame of the pass at each plane dump
    int frame = 0, progress_calls = 0;
};

int s_start(void* u, int c) {
    Script* s = (Script*)u;
    if ((int)s->starts.size() == s->fail_start_at) return 0;
    s->starts.push_back(c);
    s->pads.emplace_back();
    s->frame = 0;
    return 1;
}
int s_tour(void* u, int reset, int) {
    Script* s = (Script*)u;
    if (reset) return 0;
    const int f = s->frame;
    if (f < s->reach) return 0;
    if (s->fly < 0 || f < s->reach + s->fly) return 1;
    return 2;
}
int s_in_play(void*) { return 1; }
void s_run(void* u, uint16_t pad) {
    Script* s = (Script*)u;
    s->pads.back().push_back(pad);
    s->frame++;
}
void s_dump(void* u) {
    Script* s = (Script*)u;
    s->dumps.push_back(s->frame - 1);
}
int s_progress(void* u, const char*, const char* text, float f) {
    Script* s = (Script*)u;
    s->fractions.push_back(f);
    s->texts.push_back(text);
    return s->progress_calls++ != s->cancel_at;
}
void s_log(void* u, const char* t) { ((Script*)u)->logs.push_back(t); }

HdExtractHost host_of(Script& s) {
    return HdExtractHost{&s, s_start, s.has_tour ? s_tour : nullptr, s_in_play, s_run, s_dump, s_progress, s_log};
}

TEST(HdJobPacks, SettingsFolderArtWinsOverTheProgramFolder) {
    vt::TempDir pref, base;
    const uint64_t k1 = 0x1234, k2 = 0x5678;
    hdt::write_png(pref.path + "/packs/sarnel/" + hdt::hex(k1) + ".png", hdt::pattern(16, 1), 16, 16);
    hdt::write_png(base.path + "/packs/sarnel/" + hdt::hex(k1) + ".png", hdt::pattern(16, 2), 16, 16);
    hdt::write_png(base.path + "/packs/sarnel/" + hdt::hex(k2) + ".png", hdt::pattern(16, 2), 16, 16);
    hdt::write_png(base.path + "/packs/morvai/" + hdt::hex(0x9999) + ".png", hdt::pattern(16, 2), 16, 16);
    EXPECT_EQ(hdjob_load_game_packs((pref.path + "/").c_str(), (base.path + "/").c_str(), "sarnel"), 2);
    EXPECT_EQ(hdpack_find(k1)->pixels[0], 0xFF010000u);
    EXPECT_EQ(hdjob_load_game_packs((pref.path + "/").c_str(), nullptr, "sarnel"), 1);
    EXPECT_EQ(hdpack_find(k2), nullptr);
    hdpack_unload();
}

TEST(HdJobExtract, FourCampaignsGiveFivePasses) {
    Script s;
    s.reach = 300;
    s.fly = 200;
    HdExtractHost h = host_of(s);
    const HdExtractGame g{"Test", 4};
    EXPECT_EQ(hdjob_extract(&h, &g, -1, 50, 1000), HDJOB_EXTRACT_DONE);
    EXPECT_EQ(s.starts, (std::vector<int>{0, 0, 1, 2, 3}));
    ASSERT_EQ(s.pads.size(), 5u);
    EXPECT_EQ(s.pads[0].size(), 50u);   // the intro runs to its limit
    EXPECT_EQ(s.pads[1].size(), 500u);  // 300 frames to the map, 200 in flight, then complete
    EXPECT_EQ(s.logs[0], "extract Test: intro and menus");
    EXPECT_EQ(s.logs[1], "  Test: intro and menus: 50 frames, tour never reached the map");
    EXPECT_EQ(s.logs[2], "extract Test: campaign 1 of 4");
    EXPECT_EQ(s.logs[3], "  Test: campaign 1 of 4: 500 frames, tour complete");
    EXPECT_EQ(s.logs[9], "  Test: campaign 4 of 4: 500 frames, tour complete");
    // The bar at each pass start: intro 0, campaigns (0.1 + pass) / 5.
    std::vector<float> starts;
    for (size_t i = 0; i < s.texts.size(); i++)
        if (i == 0 || s.texts[i] != s.texts[i - 1]) starts.push_back(s.fractions[i]);
    ASSERT_EQ(starts.size(), 5u);
    EXPECT_FLOAT_EQ(starts[0], 0.0f);
    for (int p = 1; p < 5; p++) EXPECT_FLOAT_EQ(starts[(size_t)p], (0.1f + (float)p) / 5.0f) << p;
    // The intro presses nothing.
    for (uint16_t pad : s.pads[0]) EXPECT_EQ(pad, 0);
}

TEST(HdJobExtract, PadScheduleAndPlaneDumps) {
    Script s;
    s.reach = 800;
    s.fly = 150;
    HdExtractHost h = host_of(s);
    const HdExtractGame g{"Test", 1};
    EXPECT_EQ(hdjob_extract(&h, &g, 0, 50, 5000), HDJOB_EXTRACT_DONE);
    const std::vector<uint16_t>& p = s.pads[0];
    ASSERT_EQ(p.size(), 950u);
    struct At {
        int frame;
        uint16_t pad;
    } table[] = {
        {0, 0x80},   {7, 0x80},   {8, 0},      {239, 0},    {240, 0x80}, {487, 0x80}, {488, 0},
        {720, 0x20}, {727, 0x20}, {728, 0},
        {800, 0},     // the first answer 1 comes this frame; the pad follows the answer before
        {801, 0x01}, {919, 0x01},  // Up while fewer than 120 answers were counted
        {920, 0},    {949, 0},
    };
    for (const At& a : table) EXPECT_EQ(p[(size_t)a.frame], a.pad) << "frame " << a.frame;
    // Planes are dumped on every 8th frame while the tour answers 1.
    ASSERT_FALSE(s.dumps.empty());
    EXPECT_EQ(s.dumps.front(), 800);
    EXPECT_EQ(s.dumps.back(), 944);
    EXPECT_EQ(s.dumps.size(), 19u);
    for (int d : s.dumps) EXPECT_EQ(d % 8, 0);
    EXPECT_EQ(hdjob_extract_pad(960, 0, 0), 0x80);  // the fifth burst is Start again
}

TEST(HdJobExtract, OneCampaignEndingsCancelAndStartFailure) {
    {
        SCOPED_TRACE("--extract 2");
        Script s;
        s.reach = 10;
        HdExtractHost h = host_of(s);
        const HdExtractGame g{"Test", 9};
        EXPECT_EQ(hdjob_extract(&h, &g, 2, 50, 300), HDJOB_EXTRACT_DONE);
        EXPECT_EQ(s.starts, std::vector<int>{2});
        EXPECT_EQ(s.logs[0], "extract Test: campaign 3 of 1");
        EXPECT_EQ(s.logs[1], "  Test: campaign 3 of 1: 300 frames, tour incomplete");
        // 0.15 + 0.85 x tour frames / 18000 once the tour runs: frame 256 has 247.
        EXPECT_FLOAT_EQ(s.fractions[1], 0.15f + 0.85f * 247.0f / 18000.0f);
    }
    {
        SCOPED_TRACE("never reached");
        Script s;
        HdExtractHost h = host_of(s);
        const HdExtractGame g{"Test", 1};
        EXPECT_EQ(hdjob_extract(&h, &g, 0, 50, 300), HDJOB_EXTRACT_DONE);
        EXPECT_EQ(s.logs[1], "  Test: campaign 1 of 1: 300 frames, tour never reached the map");
    }
    {
        SCOPED_TRACE("no tour");
        Script s;
        s.has_tour = false;
        HdExtractHost h = host_of(s);
        const HdExtractGame g{"Test", 0};  // below 2 counts as one campaign
        EXPECT_EQ(hdjob_extract(&h, &g, -1, 20, 300), HDJOB_EXTRACT_DONE);
        EXPECT_EQ(s.starts, (std::vector<int>{0, 0}));
        EXPECT_EQ(s.pads[1].size(), 0u);
        EXPECT_EQ(s.logs[3], "  Test: campaign 1 of 1: 0 frames, tour complete");
    }
    {
        SCOPED_TRACE("cancel");
        Script s;
        s.cancel_at = 2;
        HdExtractHost h = host_of(s);
        const HdExtractGame g{"Test", 4};
        EXPECT_EQ(hdjob_extract(&h, &g, -1, 600, 300), HDJOB_EXTRACT_CANCELLED);
        EXPECT_EQ(s.pads[0].size(), 513u);  // the progress call after frame 512 cancelled
        EXPECT_EQ(s.starts.size(), 1u);
    }
    {
        SCOPED_TRACE("a pass that cannot start");
        Script s;
        s.fail_start_at = 2;
        HdExtractHost h = host_of(s);
        const HdExtractGame g{"Test", 4};
        EXPECT_EQ(hdjob_extract(&h, &g, -1, 10, 10), HDJOB_EXTRACT_NO_START);
        EXPECT_EQ(s.starts.size(), 2u);
    }
}

TEST(HdJobProgressLine, Table) {
    struct Case {
        const char* line;
        int ai;
        int ok;
        const char* text;
        float fraction;
        int on_card = 1;
    } cases[] = {
        {"120 480 AI upscaling\n", 1, 1, "AI upscaling: 120 of 480 (uses your graphics card)", 0.475f},
        {"120 480 AI upscaling\n", 0, 1, "AI upscaling: 120 of 480 (uses your graphics card)", 0.25f},
        // The CPU upscaler that comes with the program: no card to name.
        {"120 480 AI upscaling\n", 1, 1, "AI upscaling: 120 of 480", 0.475f, 0},
        {"120 480 xBRZ\r\n", 1, 1, "xBRZ: 120 of 480", 0.075f},
        // The builder's fallback names the AI upscaler, but the card is idle.
        {"7 7 AI upscaler could not run; xBRZ used\n", 1, 1, "AI upscaler could not run; xBRZ used: 7 of 7", 1.0f},
        {"240 480 xBRZ\nsecond line", 0, 1, "xBRZ: 240 of 480", 0.5f},
        {"5 0 xBRZ\n", 0, 0, "", 0},
        {"5 -3 xBRZ\n", 0, 0, "", 0},
        {"nothing\n", 0, 0, "", 0},
        {"5\n", 0, 0, "", 0},
        {"99999999999999999999 10 x\n", 0, 0, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        HdJobProgress p{"kept", 0.7f};
        EXPECT_EQ(hdjob_parse_progress(c.line, c.ai, &p, c.on_card), c.ok);
        if (c.ok) {
            EXPECT_STREQ(p.text, c.text);
            EXPECT_NEAR(p.fraction, c.fraction, 1e-6);
        } else {
            EXPECT_STREQ(p.text, "kept");
            EXPECT_FLOAT_EQ(p.fraction, 0.7f);
        }
    }
}

// Builder runs against stub programs in a fresh program folder.
struct Bench {
    vt::TempDir base_dir, data;
    std::string base, dump, pack;
    std::vector<std::string> texts;
    std::vector<float> fractions;
    int cancel_at = -1;
    Bench() {
        base = base_dir.path + "/";
        dump = data.path + "/dump/";
        pack = data.path + "/pack/";
        hdt::write_png(dump + "0123456789ABCDEF.png", hdt::pattern(8, 1), 8, 8);
    }
    void script(const std::string& rel, const std::string& body, mode_t mode = 0755) {
        hdt::write_text(base + rel, "#!/bin/sh\n" + body);
        ::chmod((base + rel).c_str(), mode);
    }
    static int progress(void* u, const char*, const char* text, float f) {
        Bench* b = (Bench*)u;
        b->texts.push_back(text);
        b->fractions.push_back(f);
        return (int)b->texts.size() - 1 != b->cancel_at;
    }
    static void nap(void*, int ms) { ::usleep((useconds_t)ms * 1000); }
    HdPackReport report{};
    int run(int ai_style, const char* base_override = nullptr) {
        HdBuildHost h{this, progress, nap};
        return hdjob_make_pack(base_override ? base_override : base.c_str(), dump.c_str(), pack.c_str(), ai_style, &h,
                               &report);
    }
    bool starter_made() { return std::filesystem::exists(pack + "0123456789ABCDEF.png"); }
};

// Each way the builder's pack can fail to appear says which in its message
// (the reason goes to the log): the starter pack names the builder's
// fault, an xBRZ pack the AI upscaler's, read from the status the builder
// left in its last progress line.
TEST(HdJobBuilder, StatusesAndUnusableBuildersFallBackAndSayWhy) {
    const std::string xbrz = "HD pack built with xBRZ: the AI upscaler ";
    const std::string scale2x = "HD pack built with Scale2x: the pack builder ";
    auto gave_up = [](const char* status) {
        return std::string("printf '7 7 AI upscaler could not run (exit ") + status +
               "); xBRZ used\\n' > \"$2/progress.txt\"\nexit 3\n";
    };
    struct Case {
        const char* name;
        std::function<void(Bench&)> setup;
        int result;
        bool starter;
        std::string message;
        int ai_style = 0;
    };
    // The AI style chosen with an upscaler that cannot run here: the builder
    // runs without it, and the message says why the pack is xBRZ's.
    const auto node_gone = [](Bench& b) {
        b.script("tilesmith", "exit 0\n");
        b.script("ai/realesrgan-ncnn-vulkan", "node=\"" + b.base + "gone/node\"\nexit 0\n");
        hdt::write_text(b.base + "ai/upscale.js", "");
    };
    const Case cases[] = {
        {"exit 0", [](Bench& b) { b.script("tilesmith", "exit 0\n"); }, HDJOB_BUILT, false, "HD pack built"},
        {"exit 0, the AI style with no upscaler", [](Bench& b) { b.script("tilesmith", "exit 0\n"); }, HDJOB_BUILT,
         false, "HD pack built with xBRZ: no AI upscaler in the ai folder", 1},
        {"exit 0, the AI style with the launcher's Node.js gone", node_gone, HDJOB_BUILT, false,
         xbrz + "needs Node.js, which was not found", 1},
        {"exit 0, the AI style with an upscaler that runs",
         [](Bench& b) {
             b.script("tilesmith", "exit 0\n");
             b.script("ai/realesrgan-ncnn-vulkan", "exit 0\n");
         },
         HDJOB_BUILT, false, "HD pack built", 1},
        {"exit 1, the AI style with no upscaler", [](Bench& b) { b.script("tilesmith", "exit 1\n"); }, HDJOB_BUILT,
         true, scale2x + "failed", 1},
        {"exit 3, no Node.js on Windows", [&](Bench& b) { b.script("tilesmith", gave_up("9009")); },
         HDJOB_BUILT_XBRZ, false, xbrz + "needs Node.js, which was not found"},
        {"exit 3, no Node.js for the shell", [&](Bench& b) { b.script("tilesmith", gave_up("127")); },
         HDJOB_BUILT_XBRZ, false, xbrz + "needs Node.js, which was not found"},
        {"exit 3, upscaler not startable", [&](Bench& b) { b.script("tilesmith", gave_up("-1")); }, HDJOB_BUILT_XBRZ,
         false, xbrz + "could not be started"},
        {"exit 3, upscaler failed", [&](Bench& b) { b.script("tilesmith", gave_up("2")); }, HDJOB_BUILT_XBRZ, false,
         xbrz + "failed (status 2)"},
        {"exit 3, upscaler stopped by a signal",
         [](Bench& b) {
             b.script("tilesmith",
                      "printf '7 7 AI upscaler stopped (signal 9); xBRZ used\\n' > \"$2/progress.txt\"\nexit 3\n");
         },
         HDJOB_BUILT_XBRZ, false, xbrz + "stopped (signal 9)"},
        {"exit 3, upscaler gave wrong pictures", [&](Bench& b) { b.script("tilesmith", gave_up("0")); },
         HDJOB_BUILT_XBRZ, false, xbrz + "gave no usable pictures"},
        {"exit 3, no progress line", [](Bench& b) { b.script("tilesmith", "exit 3\n"); }, HDJOB_BUILT_XBRZ, false,
         xbrz + "could not run"},
        {"exit 1", [](Bench& b) { b.script("tilesmith", "exit 1\n"); }, HDJOB_BUILT, true, scale2x + "failed"},
        {"killed by a signal", [](Bench& b) { b.script("tilesmith", "kill -9 $$\n"); }, HDJOB_BUILT, true,
         scale2x + "failed"},
        {"missing", [](Bench&) {}, HDJOB_BUILT, true, scale2x + "is missing"},
        {"a folder", [](Bench& b) { std::filesystem::create_directories(b.base + "tilesmith"); }, HDJOB_BUILT, true,
         scale2x + "is missing"},
        {"not executable", [](Bench& b) { b.script("tilesmith", "exit 0\n", 0644); }, HDJOB_BUILT, true,
         scale2x + "is missing"},
        {"not a program", [](Bench& b) { hdt::write_text(b.base + "tilesmith", "\x7f" "ELF garbage"); ::chmod((b.base + "tilesmith").c_str(), 0755); },
         HDJOB_BUILT, true, scale2x + "could not be started"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        c.setup(b);
        EXPECT_EQ(b.run(c.ai_style), c.result);
        EXPECT_EQ(b.starter_made(), c.starter);
        if (c.starter) {
            ASSERT_FALSE(b.texts.empty());
            EXPECT_EQ(b.texts.back(), "Upscaling (Scale2x)...");
        }
        char text[160];
        hdjob_report_message(&b.report, text, (int)sizeof text);
        EXPECT_EQ(text, c.message);
    }
}

// The AI upscaler counts as able to run when it is there and, for the CPU
// upscaler (its launcher beside upscale.js), the Node.js its launcher runs
// is there: the one its node= line names (the Linux launcher's, fixed at
// build time), whatever the PATH holds; else one on the PATH (the Windows
// launcher runs that one).
TEST(HdJobBuilder, TheUpscalerCanRunOnlyWithTheNodeItsLauncherRuns) {
    vt::TempDir bin;
    const std::string node = bin.path + "/node", idle = bin.path + "/node-not-executable";
    hdt::write_text(node, "#!/bin/sh\n");
    ::chmod(node.c_str(), 0755);
    hdt::write_text(idle, "#!/bin/sh\n");
    ::chmod(idle.c_str(), 0644);
    auto naming = [](const std::string& path) { return "node=\"" + path + "\"\nexec \"$node\" \"$@\"\n"; };
    const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    struct Case {
        const char* name;
        const char* launcher;  // its body after the #! line; null: no launcher
        bool script, node_on_path;
        int usable;
    };
    const std::string runs_path = "exec node \"$@\"\n", names_node = naming(node),
                      names_missing = naming(bin.path + "/gone/node"), names_idle = naming(idle);
    const Case cases[] = {
        {"nothing in ai/", nullptr, false, true, 0},
        {"a launcher running the PATH's Node.js, on the PATH", runs_path.c_str(), true, true, 1},
        {"a launcher running the PATH's Node.js, off the PATH", runs_path.c_str(), true, false, 0},
        {"a launcher naming its Node.js, off the PATH", names_node.c_str(), true, false, 1},
        {"a launcher naming a Node.js that is gone, one on the PATH", names_missing.c_str(), true, true, 0},
        {"a launcher naming a Node.js that may not run", names_idle.c_str(), true, true, 0},
        {"another upscaler program", "exit 0\n", false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        if (c.launcher) b.script("ai/realesrgan-ncnn-vulkan", c.launcher);
        if (c.script) hdt::write_text(b.base + "ai/upscale.js", "");
        const std::string path = c.node_on_path ? "/nonexistent:" + bin.path : "/nonexistent";
        ::setenv("PATH", path.c_str(), 1);
        EXPECT_EQ(hdjob_upscaler_usable(b.base.c_str()), c.usable);
        ::setenv("PATH", saved.c_str(), 1);
    }
}

// A builder that could not write every image (status 4) still leaves a
// pack: it is kept and its gaps counted; only a builder that wrote nothing
// at all (here, an earlier pack's image is older than the run) gives way
// to the starter pack.
TEST(HdJobBuilder, AnUnwritableImageKeepsThePackAndCountsTheGaps) {
    struct Case {
        const char* name;
        const char* body;  // the stub builder
        int extra_images;  // dump images besides the fixture's one
        int result, unwritten;
        const char* message;
    } cases[] = {
        {"one of three not written", "printf x > \"$2/0123456789ABCDEF.png\"\nprintf x > \"$2/00000000000000A1.png\"\nexit 4\n",
         2, HDJOB_BUILT_PARTIAL, 1, "HD pack built; 1 graphic could not be written"},
        {"two of three not written", "printf x > \"$2/00000000000000A2.png\"\nexit 4\n", 2, HDJOB_BUILT_PARTIAL, 2,
         "HD pack built; 2 graphics could not be written"},
        {"every image written, a text file not", "printf x > \"$2/0123456789ABCDEF.png\"\nexit 4\n", 0,
         HDJOB_BUILT_PARTIAL, 0, "HD pack built; some files could not be written"},
        {"nothing written", "exit 4\n", 2, HDJOB_BUILT, 0, "HD pack built with Scale2x: the pack builder failed"},
        // Longer than the file-time slack: what it wrote at its start still
        // counts as this job's, so the count starts when the builder does.
        {"a builder that runs past the slack", "printf x > \"$2/0123456789ABCDEF.png\"\nsleep 3.5\nexit 4\n", 2,
         HDJOB_BUILT_PARTIAL, 2, "HD pack built; 2 graphics could not be written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        for (int i = 0; i < c.extra_images; i++)
            hdt::write_png(b.dump + "00000000000000A" + std::to_string(i + 1) + ".png", hdt::pattern(8, 2), 8, 8);
        hdt::write_text(b.dump + "palettes.txt", "0\n");
        // An earlier pack's image, an hour old: not this run's work.
        hdt::write_text(b.pack + "00000000000000A1.png", "old");
        std::filesystem::last_write_time(b.pack + "00000000000000A1.png",
                                         std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
        b.script("tilesmith", c.body);
        EXPECT_EQ(b.run(0), c.result);
        char text[160];
        hdjob_report_message(&b.report, text, (int)sizeof text);
        EXPECT_STREQ(text, c.message);
        if (c.result == HDJOB_BUILT_PARTIAL) {
            EXPECT_EQ(b.report.unwritten, c.unwritten);
            EXPECT_EQ(vt::slurp(b.pack + "0123456789ABCDEF.png").size() <= 1, true) << "not replaced by the starter";
            if (c.unwritten > 0) {
                EXPECT_NE(std::string(b.report.first).find(".png"), std::string::npos);
                EXPECT_EQ(std::string(b.report.first).rfind(b.pack, 0), 0u) << b.report.first;
            }
            for (const std::string& t : b.texts) EXPECT_NE(t, "Upscaling (Scale2x)...");
        } else {
            EXPECT_TRUE(b.starter_made());
            EXPECT_GT(vt::slurp(b.pack + "0123456789ABCDEF.png").size(), 8u) << "the starter's PNG";
            EXPECT_EQ(b.texts.back(), "Upscaling (Scale2x)...");
        }
    }
}

TEST(HdJobBuilder, TheFallbackNoteOnlyWhenTheAiStyleFallsBackToXbrz) {
    struct Case {
        int ai, builder, upscaler, runs;
        const char* note;
    } cases[] = {
        {1, 1, 0, 0, "No AI upscaler in the ai folder: xBRZ is used instead"},  // the builder runs without --ai
        {1, 1, 1, 1, ""},  // the AI style runs
        {1, 1, 1, 0, "The AI upscaler needs Node.js, which was not found: xBRZ is used instead"},
        {0, 1, 0, 0, ""},  // xBRZ was chosen
        {0, 1, 1, 0, ""},
        {1, 0, 0, 0, ""},  // no builder: the starter pack's panel says so
    };
    for (const Case& c : cases)
        EXPECT_STREQ(hdjob_fallback_note(c.ai, c.builder, c.upscaler, c.runs), c.note)
            << c.ai << c.builder << c.upscaler << c.runs;
}

// An upscaler stopped by a signal (the out-of-memory killer on a large
// sheet) did start: through the real builder the message says that it
// stopped, and by which signal, while one that could not be started still
// says that.
TEST(HdJobBuilder, AnUpscalerStoppedBySignalIsToldFromOneThatCouldNotStart) {
    const std::string xbrz = "HD pack built with xBRZ: the AI upscaler ";
    struct Case {
        const char* name;
        std::string upscaler;  // the program in ai/, made executable
        std::string message;
        const char* progress;  // the builder's last progress line
    } cases[] = {
        {"it kills itself", "#!/bin/sh\nkill -KILL $$\n", xbrz + "stopped (signal 9)",
         "1 1 AI upscaler stopped (signal 9); xBRZ used\n"},
        {"it is no program", "\x7f" "ELF, but not a program", xbrz + "could not be started",
         "1 1 AI upscaler could not run (exit -1); xBRZ used\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        std::filesystem::copy_file(TILESMITH_EXE, b.base + "tilesmith");
        hdt::write_png(b.dump + "spr_0000000000000001.png", hdt::pattern(16, 3), 16, 16);
        hdt::write_text(b.base + "ai/realesrgan-ncnn-vulkan", c.upscaler);
        ::chmod((b.base + "ai/realesrgan-ncnn-vulkan").c_str(), 0755);
        EXPECT_EQ(b.run(1), HDJOB_BUILT_XBRZ);
        char text[160];
        hdjob_report_message(&b.report, text, (int)sizeof text);
        EXPECT_EQ(text, c.message);
        // The builder's last progress line carries it too, for the panel.
        EXPECT_EQ(vt::slurp(b.pack + "progress.txt"), c.progress);
    }
}

TEST(HdJobBuilder, UnknownProgramFolderAndEmptyDump) {
    {
        Bench b;
        b.script("tilesmith", "exit 0\n");
        EXPECT_EQ(b.run(0, ""), HDJOB_BUILT);  // the folder is unknown: never a bare name
        EXPECT_TRUE(b.starter_made());
    }
    {
        Bench b;
        std::filesystem::remove_all(b.dump);
        std::filesystem::create_directories(b.dump);
        b.script("tilesmith", "exit 1\n");
        EXPECT_EQ(b.run(0), HDJOB_FAILED);
        EXPECT_STREQ(hdjob_message(HDJOB_FAILED), "HD pack build failed");
    }
}

TEST(HdJobBuilder, ArgumentsAndProgressWithAndWithoutTheUpscaler) {
    enum { NONE, PROGRAM, CPU, CPU_NO_NODE };
    const char* const names[] = {"upscaler missing", "upscaler present",
                                 "CPU upscaler, which names no graphics card",
                                 "CPU upscaler whose Node.js is gone: not passed"};
    for (int variant = NONE; variant <= CPU_NO_NODE; variant++) {
        const bool passed = variant == PROGRAM || variant == CPU;
        SCOPED_TRACE(names[variant]);
        Bench b;
        b.script("tilesmith",
                 "printf '%s\\n' \"$@\" > \"$2/../args\"\n"
                 // Late enough that the job's first read sees no progress file.
                 "sleep 0.5\n"
                 "printf '120 480 AI upscaling\\n' > \"$2/progress.txt\"\n"
                 "sleep 1\nexit 0\n");
        if (variant == PROGRAM) b.script("ai/realesrgan-ncnn-vulkan", "exit 0\n");
        if (variant == CPU) b.script("ai/realesrgan-ncnn-vulkan", "node=\"/bin/sh\"\nexit 0\n");
        if (variant == CPU_NO_NODE) b.script("ai/realesrgan-ncnn-vulkan", "node=\"" + b.base + "gone/node\"\nexit 0\n");
        if (variant >= CPU) hdt::write_text(b.base + "ai/upscale.js", "");
        hdt::write_text(b.pack + "progress.txt", "1 2 stale\n");
        EXPECT_EQ(b.run(1), HDJOB_BUILT);
        std::string want = b.dump + "\n" + b.pack + "\n";
        if (passed) want += "--ai\n" + b.base + "ai/realesrgan-ncnn-vulkan\n";
        EXPECT_EQ(vt::slurp(b.data.path + "/args"), want);
        ASSERT_FALSE(b.texts.empty());
        EXPECT_EQ(b.texts.front(), "Upscaling...");  // the stale file was removed first
        EXPECT_EQ(b.texts.back(), variant == CPU ? "AI upscaling: 120 of 480"
                                                 : "AI upscaling: 120 of 480 (uses your graphics card)");
        EXPECT_NEAR(b.fractions.back(), passed ? 0.475f : 0.25f, 1e-6);
    }
}

TEST(HdJobBuilder, CancelKillsTheBuilderAndLeavesNoProcess) {
    Bench b;
    b.script("tilesmith", "echo $$ > \"$2/../pid\"\nexec sleep 30\n");
    b.cancel_at = 20;
    EXPECT_EQ(b.run(0), HDJOB_CANCELLED);
    EXPECT_FALSE(b.starter_made());
    const std::string pid = vt::slurp(b.data.path + "/pid");
    ASSERT_FALSE(pid.empty());
    errno = 0;
    EXPECT_EQ(::kill((pid_t)std::stol(pid), 0), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_STREQ(hdjob_message(HDJOB_CANCELLED), "HD pack build cancelled");
}

}  // namespace
