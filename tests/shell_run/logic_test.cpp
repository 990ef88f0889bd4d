// Pure rules of the shell: the command line, pacing and pass decisions, the
// menu key's tap-or-hold, SA_ROM_POKE, the picture fit, the audio drift and
// ducking, the play decision at vertical blank, thumbnails, state-file
// checks, the music README, ROM file reading and the safe copy, statistics,
// and the fatal stop without a display.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "machine/bus.h"
#include "machine/cpu.h"
#include <SDL3/SDL.h>

#include "shell/audio.h"
#include "shell/callbacks.h"
#include "shell/cmdline.h"
#include "shell/debuglog.h"
#include "shell/frameloop.h"
#include "shell/machine_api.h"
#include "shell/shell.h"
#include "shell/present.h"
#include "shell/roms.h"
#include "shell/savestate.h"
#include "shell/startup.h"
#include "shell/stats.h"

namespace fs = std::filesystem;

namespace {

// The record points into the argument list, as it does into argv: the
// lists are kept for the whole test run.
ShellOptions parse(std::vector<std::string> args) {
    static std::vector<std::vector<std::string>> kept;
    args.insert(args.begin(), "vantorium");
    kept.push_back(std::move(args));
    std::vector<char*> argv;
    for (auto& a : kept.back()) argv.push_back(a.data());
    ShellOptions o;
    cmdline_parse((int)argv.size(), argv.data(), &o);
    return o;
}

fs::path temp_dir(const char* name) {
    fs::path d = fs::temp_directory_path() / (std::string(name) + "_" + std::to_string(::getpid()));
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void write_bytes(const fs::path& p, size_t n, uint8_t fill) {
    std::ofstream f(p, std::ios::binary);
    std::string s(n, (char)fill);
    f << s;
}

}  // namespace

TEST(CommandLine, OptionsAndTheirValues) {
    ShellOptions o = parse({"a.bin", "b.bin"});
    EXPECT_STREQ(o.rom_path, "b.bin");  // the last bare path wins
    EXPECT_EQ(o.max_ticks, 0);
    EXPECT_EQ(o.rw_test_at, ~uint64_t{0});
    EXPECT_EQ(o.opt_extract_campaign, -1);

    o = parse({"--frames"});  // no value: ignored
    EXPECT_EQ(o.max_ticks, 0);
    o = parse({"--frames", "0"});
    EXPECT_EQ(o.max_ticks, 0);
    o = parse({"--frames", "300", "x.md"});
    EXPECT_EQ(o.max_ticks, 300);
    EXPECT_STREQ(o.rom_path, "x.md");

    o = parse({"--extract", "--frames", "5"});
    EXPECT_EQ(o.opt_extract, 1);
    EXPECT_EQ(o.opt_extract_campaign, -1);
    EXPECT_EQ(o.max_ticks, 5);
    o = parse({"--extract", "2"});
    EXPECT_EQ(o.opt_extract_campaign, 2);
    EXPECT_EQ(o.rom_path, nullptr);

    o = parse({"--cheats", "gl"});
    EXPECT_EQ(o.cheat[0], 1);
    EXPECT_EQ(o.cheat[1], 0);
    EXPECT_EQ(o.cheat[2], 0);
    EXPECT_EQ(o.cheat[3], 1);

    o = parse({"--rewind-at", "300"});
    EXPECT_EQ(o.rw_test_at, 300u);
    EXPECT_EQ(o.rw_test_n, 60u);
    o = parse({"--rewind-at", "300:10"});
    EXPECT_EQ(o.rw_test_n, 10u);

    o = parse({"--key", "12"});
    ASSERT_EQ(o.nkeys, 1);
    EXPECT_EQ(o.keys[0].tick, 12u);
    EXPECT_STREQ(o.keys[0].text, "");
    o = parse({"--key", "5:+Space", "--screen-shot", "7:/tmp/a.bmp"});
    EXPECT_STREQ(o.keys[0].text, "+Space");
    EXPECT_EQ(o.shots[0].tick, 7u);
    EXPECT_STREQ(o.shots[0].text, "/tmp/a.bmp");

    o = parse({"--shot-every", "60"});  // needs both values
    EXPECT_EQ(o.shot_every, 0);
    o = parse({"--shot-every", "60", "dir", "--bogus", "rom"});
    EXPECT_EQ(o.shot_every, 60);
    EXPECT_STREQ(o.shot_dir, "dir");
    EXPECT_STREQ(o.rom_path, "rom");
}

TEST(CommandLine, PokeAndEventTableLimits) {
    std::vector<std::string> args;
    for (int i = 0; i < 17; i++) {
        args.push_back("--poke");
        args.push_back(std::to_string(i) + ":FF10:" + std::to_string(i));
    }
    args.push_back("--poke");
    args.push_back("1:zz:5");  // address not hexadecimal: consumed, ignored
    args.push_back("last.bin");
    ShellOptions o = parse(args);
    EXPECT_EQ(o.npokes, 16);
    EXPECT_EQ(o.pokes[15].tick, 15u);
    EXPECT_EQ(o.pokes[15].addr, 0xFF10u);
    EXPECT_STREQ(o.rom_path, "last.bin");

    args.clear();
    for (int i = 0; i < 70; i++) {
        args.push_back("--key");
        args.push_back(std::to_string(i) + ":K");
    }
    o = parse(args);
    EXPECT_EQ(o.nkeys, 63);
    EXPECT_EQ(o.keys[62].tick, 62u);
    EXPECT_EQ(o.keys[63].tick, 69u);  // the spare row, never acted on
}

TEST(Pacing, NormalPassesCatchUpResyncAndFastForward) {
    struct Case {
        const char* name;
        uint64_t late_ns;  // how far now is past the due time
        int ff, ff_speed;
        int want_frames;
        int64_t want_due_minus_now;  // due after the pass, relative to now
    };
    const int64_t P = (int64_t)FRAME_PERIOD_NS;
    const Case cases[] = {
        {"on time", 0, 0, 4, 1, P},
        {"100 ms late: 4 frames, backlog kept", 100000000, 0, 4, 4, 4 * P - 100000000},
        {"1 s late: resync, one frame", 1000000000, 0, 4, 1, P},
        {"just inside the resync window", 250000000, 0, 4, 4, 4 * P - 250000000},
        {"fast-forward x4, 100 ms late", 100000000, 1, 4, 4, 4 * (P / 4) - 100000000},
        {"fast-forward x8, on time", 0, 1, 8, 1, P / 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t now = 5000000000ull;
        uint64_t due = now - c.late_ns;
        EXPECT_EQ(pace_frames(now, &due, c.ff, c.ff_speed), c.want_frames);
        EXPECT_EQ((int64_t)due - (int64_t)now, c.want_due_minus_now);
    }
    // Early: nothing due.
    uint64_t due = 1000 + FRAME_PERIOD_NS;
    EXPECT_EQ(pace_frames(1000, &due, 0, 4), 0);
    // With ff_speed 4 the due time advances 4172038 ns a frame.
    due = 0;
    EXPECT_EQ(pace_frames(3 * 4172038, &due, 1, 4), 4);
    EXPECT_EQ(due, 4u * 4172038u);
}

TEST(Pacing, RewindAndSleep) {
    uint64_t due = 2000;
    EXPECT_EQ(pace_rewind(1000, &due, 0), 0);  // not due yet
    EXPECT_EQ(pace_rewind(1000, &due, 1), 1);  // scripted: every pass
    EXPECT_EQ(due, 2000 + FRAME_PERIOD_NS);
    due = 0;
    EXPECT_EQ(pace_rewind(1000000000, &due, 0), 1);  // far behind: resync
    EXPECT_EQ(due, 1000000000u);

    EXPECT_EQ(pace_sleep(0, 10000000, 1, 0), 0u);          // scripted: never
    EXPECT_EQ(pace_sleep(0, 10000000, 0, 1), 8000000u);    // paused: 8 ms
    EXPECT_EQ(pace_sleep(0, 10000000, 0, 0), 9000000u);    // wake 1 ms early
    EXPECT_EQ(pace_sleep(0, 2000000, 0, 0), 0u);           // 2 ms or less: no sleep
    EXPECT_EQ(pace_sleep(5, 2, 0, 0), 0u);                 // overdue
}

TEST(Pacing, PassMode) {
    struct Case {
        const char* name;
        PassInputs in;
        PassMode want;
    };
    const uint64_t never = ~uint64_t{0};
    const Case cases[] = {
        {"plain", {0, 0, 0, 0, 0, 1, 0, 0, never, 0}, PASS_NORMAL},
        {"menu open", {1, 0, 0, 0, 0, 1, 1, 0, never, 0}, PASS_PAUSED},
        {"user pause", {0, 1, 0, 0, 0, 1, 0, 0, never, 0}, PASS_PAUSED},
        {"unfocused with pause_unfocused", {0, 0, 1, 1, 0, 1, 0, 0, never, 0}, PASS_PAUSED},
        {"unfocused, setting off", {0, 0, 1, 0, 0, 1, 0, 0, never, 0}, PASS_NORMAL},
        {"unfocused in a --frames run", {0, 0, 1, 1, 100, 1, 0, 0, never, 0}, PASS_NORMAL},
        {"rewind held", {0, 0, 0, 0, 0, 1, 1, 0, never, 0}, PASS_REWIND},
        {"rewind held, setting off", {0, 0, 0, 0, 0, 0, 1, 0, never, 0}, PASS_NORMAL},
        {"--rewind-at window start", {0, 0, 0, 0, 500, 1, 0, 200, 200, 60}, PASS_REWIND},
        {"--rewind-at window last", {0, 0, 0, 0, 500, 1, 0, 259, 200, 60}, PASS_REWIND},
        {"--rewind-at window past", {0, 0, 0, 0, 500, 1, 0, 260, 200, 60}, PASS_NORMAL},
        {"--rewind-at without --frames", {0, 0, 0, 0, 0, 1, 0, 210, 200, 60}, PASS_NORMAL},
        {"--rewind-at with rewind off", {0, 0, 0, 0, 500, 0, 0, 210, 200, 60}, PASS_NORMAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pass_mode(c.in), c.want);
    }
}

TEST(Hotkeys, MenuTapOpensHoldTogglesMinimap) {
    MenuKey m{};
    const uint64_t ms = 1000000;
    EXPECT_EQ(menu_key_step(&m, 1, 1000 * ms), 0);
    EXPECT_EQ(menu_key_step(&m, 1, 1300 * ms), 0);
    EXPECT_EQ(menu_key_step(&m, 0, 1400 * ms), 1);  // released within 450 ms: menu
    EXPECT_EQ(menu_key_step(&m, 0, 1500 * ms), 0);

    EXPECT_EQ(menu_key_step(&m, 1, 2000 * ms), 0);
    EXPECT_EQ(menu_key_step(&m, 1, 2500 * ms), 2);  // held 500 ms: minimap
    EXPECT_EQ(menu_key_step(&m, 1, 2600 * ms), 0);  // once
    EXPECT_EQ(menu_key_step(&m, 0, 2700 * ms), 0);  // and the release opens nothing
}

TEST(DebugSwitches, RomPokeBoundsAndParsing) {
    std::vector<uint8_t> rom(16, 0);
    EXPECT_EQ(rom_poke_apply("4:11223344", rom.data(), 16), 1);
    EXPECT_EQ(rom[4], 0x11);
    EXPECT_EQ(rom[7], 0x44);
    // Past the end, wholly or partly, and an address whose +4 wraps in 32 bits.
    EXPECT_EQ(rom_poke_apply("d:1,fffffffe:AABBCCDD,10:1", rom.data(), 16), 0);
    // A pair that does not parse is skipped; scanning goes on after the comma.
    EXPECT_EQ(rom_poke_apply("zz,0:AABBCCDD,", rom.data(), 16), 1);
    EXPECT_EQ(rom[0], 0xAA);
    EXPECT_EQ(rom_poke_apply("c:01020304", rom.data(), 16), 1);  // exactly at the end
    EXPECT_EQ(rom[15], 0x04);
}

TEST(Presentation, FitAndSharpFactor) {
    float r[4];
    // Integer scaling in a 1000-pixel-high output: 896 high (n = 4).
    present_fit(1600, 1000, 320, 320, 0, 1, r);
    EXPECT_FLOAT_EQ(r[3], 896.0f);
    EXPECT_FLOAT_EQ(r[2], 320.0f * 4.0f / 3.0f / 320.0f * 896.0f);
    EXPECT_FLOAT_EQ(r[1], 52.0f);
    // Square pixels, integer: width is n x fb_w.
    present_fit(1600, 1000, 432, 320, 1, 1, r);
    EXPECT_FLOAT_EQ(r[3], 672.0f);
    EXPECT_FLOAT_EQ(r[2], 3.0f * 432.0f);
    EXPECT_FLOAT_EQ(r[0], 152.0f);
    // TV shape in 1920 x 1080: pillar-boxed 4:3.
    present_fit(1920, 1080, 320, 320, 0, 0, r);
    EXPECT_FLOAT_EQ(r[3], 1080.0f);
    EXPECT_FLOAT_EQ(r[2], 1440.0f);
    EXPECT_FLOAT_EQ(r[0], 240.0f);
    // Stretch fills the output.
    present_fit(1000, 500, 320, 320, 2, 0, r);
    EXPECT_FLOAT_EQ(r[2], 1000.0f);
    EXPECT_FLOAT_EQ(r[3], 500.0f);
    // Widescreen TV shape: the extension widens the 4:3 area past 16:9, so
    // the width limits it (letter-boxed).
    present_fit(1920, 1080, 432, 320, 0, 0, r);
    EXPECT_FLOAT_EQ(r[2], 1920.0f);
    EXPECT_FLOAT_EQ(r[3], 1920.0f / (432.0f * 4.0f / 3.0f / 320.0f));
    EXPECT_FLOAT_EQ(r[0], 0.0f);

    EXPECT_EQ(present_sharp_factor(1080.0f, 1), 5);
    EXPECT_EQ(present_sharp_factor(100.0f, 1), 1);
    EXPECT_EQ(present_sharp_factor(4000.0f, 1), 6);
    EXPECT_EQ(present_sharp_factor(1080.0f, 2), 3);
}

TEST(AudioPump, DriftAndDucking) {
    int clear = 0;
    EXPECT_FLOAT_EQ(audio_drift_ratio(0.3, &clear), 0.99f);
    EXPECT_EQ(clear, 1);
    EXPECT_FLOAT_EQ(audio_drift_ratio(0.05, &clear), 1.0f);
    EXPECT_EQ(clear, 0);
    EXPECT_FLOAT_EQ(audio_drift_ratio(0.0, &clear), 0.99f);
    EXPECT_FLOAT_EQ(audio_drift_ratio(0.2, &clear), 1.01f);
    EXPECT_NEAR(audio_drift_ratio(0.1, &clear), 1.01f, 1e-6);

    std::vector<int16_t> s(2 * 2500, 10000);
    float g = audio_duck(s.data(), 2500, 1.0f, 0.45f);
    EXPECT_NEAR(g, 0.45f + 0.55f * std::pow(1.0f - 0.0004f, 2500.0f), 1e-3);
    EXPECT_NEAR(g, 0.65f, 0.01f);
    EXPECT_EQ(s[0], (int16_t)(int)(10000 * (1.0f - 0.55f * 0.0004f)));
    std::vector<int16_t> neg(2, -32768);
    audio_duck(neg.data(), 1, 0.5f, 0.5f);
    EXPECT_EQ(neg[0], -16384);  // truncation toward zero, no overflow
}

TEST(VerticalBlank, PlayIsGrantedAfterSettling) {
    int32_t st = 0, inact = 0;
    // From boot: not in flight, settle becomes 6; play on the 7th active frame.
    vblank_play_step(0, 1, &st, &inact);
    EXPECT_EQ(st, 6);
    int granted_at = 0;
    for (int f = 1; f <= 10 && !granted_at; f++)
        if (vblank_play_step(1, 1, &st, &inact)) granted_at = f;
    EXPECT_EQ(granted_at, 7);
    // A failed world build waits 30; 10 frames out of flight keep the wait,
    // the 20th cuts it to 6.
    vblank_play_step(1, 0, &st, &inact);
    EXPECT_EQ(st, 30);
    for (int i = 0; i < 10; i++) vblank_play_step(0, 1, &st, &inact);
    EXPECT_EQ(st, 30);
    for (int i = 0; i < 9; i++) vblank_play_step(0, 1, &st, &inact);
    EXPECT_EQ(st, 30);
    vblank_play_step(0, 1, &st, &inact);
    EXPECT_EQ(st, 6);
}

TEST(SaveStateFormat, ThumbnailSamplesColumnPairs) {
    static uint32_t src[FB_W * FB_H];
    for (int y = 0; y < FB_H; y++)
        for (int x = 0; x < FB_W; x++) src[y * FB_W + x] = 0xFF000000u | (uint32_t)(x & 0xFF) << 16 | (uint32_t)y;
    static uint32_t out[STATE_THUMB_W * STATE_THUMB_H];
    for (int w : {320, 432}) {
        SCOPED_TRACE(w);
        state_thumbnail(src, FB_W, w, out);
        for (int c : {0, 1, 77, 159}) {
            const int x = c * w / 160;
            const uint32_t red = (uint32_t)((x & 0xFF) * 2 + ((x + 1) & 0xFF) * 2) >> 2;
            const uint32_t blue = (uint32_t)(2 * (2 * 5) + 2 * (2 * 5 + 1)) >> 2;  // rows 10, 11
            EXPECT_EQ(out[5 * STATE_THUMB_W + c], 0xFF000000u | red << 16 | blue);
        }
    }
}

TEST(SaveStateFormat, CurrentAndOlderLayoutsAndRefusals) {
    const size_t S = 1000;
    std::vector<uint8_t> cur(STATE_SNAP_OFF + S, 0);
    std::memcpy(cur.data(), "SAHDST02", 8);
    std::memcpy(cur.data() + 8, "morvai", 7);
    cur[15] = 3;
    std::vector<uint8_t> old(16 + S, 0);
    std::memcpy(old.data(), "SAHDSTATE", 9);
    std::memcpy(old.data() + 9, "morvai", 7);
    StateCheck c{};
    ASSERT_EQ(state_check(cur.data(), cur.size(), "morvai", S, &c), 1);
    EXPECT_EQ(c.snap_off, (size_t)STATE_SNAP_OFF);
    EXPECT_EQ(c.difficulty, 2);
    ASSERT_EQ(state_check(old.data(), old.size(), "morvai", S, &c), 1);
    EXPECT_EQ(c.snap_off, 16u);
    EXPECT_EQ(c.difficulty, -1);

    cur[15] = 0;
    ASSERT_EQ(state_check(cur.data(), cur.size(), "morvai", S, &c), 1);
    EXPECT_EQ(c.difficulty, -1);
    cur[15] = 4;
    ASSERT_EQ(state_check(cur.data(), cur.size(), "morvai", S, &c), 1);
    EXPECT_EQ(c.difficulty, -1);

    EXPECT_EQ(state_check(cur.data(), cur.size() - 1, "morvai", S, &c), 0);  // truncated
    EXPECT_EQ(state_check(cur.data(), cur.size(), "ruvol", S, &c), 0);       // another game
    EXPECT_EQ(state_check(old.data(), old.size() - 5, "morvai", S, &c), 0);  // old layout, wrong size
    std::vector<uint8_t> bad = cur;
    bad[7] = '1';  // SAHDST01
    EXPECT_EQ(state_check(bad.data(), bad.size(), "morvai", S, &c), 0);
    // An id field filled to all 7 bytes without a terminator matches nothing.
    bad = cur;
    std::memcpy(bad.data() + 8, "morvaiX", 7);
    EXPECT_EQ(state_check(bad.data(), bad.size(), "morvai", S, &c), 0);
    EXPECT_EQ(state_check(bad.data(), bad.size(), "morvaiX", S, &c), 0);
}

TEST(Startup, MusicReadme) {
    fs::path d = temp_dir("vantor_readme");
    std::string dir = d.string() + "/";
    write_music_readme(dir.c_str());
    const std::string text = slurp(d / "README.txt");
    EXPECT_EQ(text, music_readme_text);
    EXPECT_EQ(text.substr(0, 49), "Custom music for Vantor Remastered Collection HD\n");
    EXPECT_NE(text.find("  campaign complete.ogg  (118, plays once)\n"), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
    // One that mentions ruvol/ stays as it is; one without is replaced.
    { std::ofstream(d / "README.txt") << "mine: ruvol/ songs"; }
    write_music_readme(dir.c_str());
    EXPECT_EQ(slurp(d / "README.txt"), "mine: ruvol/ songs");
    { std::ofstream(d / "README.txt") << "mine"; }
    write_music_readme(dir.c_str());
    EXPECT_EQ(slurp(d / "README.txt"), text);
    fs::remove_all(d);
}

TEST(RomFiles, SizeLimitsAreCheckedBeforeReading) {
    fs::path d = temp_dir("vantor_romsize");
    write_bytes(d / "min.bin", ROM_MIN_SIZE, 1);
    write_bytes(d / "small.bin", ROM_MIN_SIZE - 1, 1);
    write_bytes(d / "max.bin", ROM_MAX_SIZE, 1);
    write_bytes(d / "big.bin", ROM_MAX_SIZE + 1, 1);
    fs::create_directories(d / "dir.bin");
    struct Case {
        const char* name;
        bool ok;
    };
    for (Case c : {Case{"min.bin", true}, {"small.bin", false}, {"max.bin", true}, {"big.bin", false},
                   {"dir.bin", false}, {"missing.bin", false}}) {
        SCOPED_TRACE(c.name);
        uint32_t n = 0;
        uint8_t* data = rom_read_file((d / c.name).string().c_str(), ROM_MIN_SIZE, ROM_MAX_SIZE, &n);
        EXPECT_EQ(data != nullptr, c.ok);
        std::free(data);
    }
    // Not a supported dump: no game is named.
    EXPECT_EQ(identify_file((d / "min.bin").string().c_str()), nullptr);
    fs::remove_all(d);
}

TEST(RomFiles, CopyNeverTruncatesTheOnlyCopy) {
    fs::path d = temp_dir("vantor_copy");
    write_bytes(d / "game.bin", ROM_MIN_SIZE, 0x5A);
    fs::create_directories(d / "roms");
    const std::string src = (d / "game.bin").string();
    // Another spelling, a symbolic link and a hard link of the same file.
    const std::string spelled = (d / "roms" / ".." / "game.bin").string();
    fs::create_symlink(d / "game.bin", d / "roms" / "link.bin");
    fs::create_hard_link(d / "game.bin", d / "roms" / "hard.bin");
    for (const std::string& dst : {spelled, (d / "roms" / "link.bin").string(), (d / "roms" / "hard.bin").string()}) {
        SCOPED_TRACE(dst);
        EXPECT_EQ(copy_file_safely(src.c_str(), dst.c_str()), 1);
        EXPECT_EQ(copy_file_safely(dst.c_str(), src.c_str()), 1);
        EXPECT_EQ(fs::file_size(d / "game.bin"), (uintmax_t)ROM_MIN_SIZE);
    }
    // A real copy; and a failed one (source missing) leaves the target alone.
    const std::string dst = (d / "roms" / "copy.bin").string();
    EXPECT_EQ(copy_file_safely(src.c_str(), dst.c_str()), 1);
    EXPECT_EQ(slurp(dst), slurp(src));
    EXPECT_EQ(copy_file_safely((d / "nope.bin").string().c_str(), dst.c_str()), 0);
    EXPECT_EQ(slurp(dst), slurp(src));
    EXPECT_FALSE(fs::exists(dst + ".tmp"));
    fs::remove_all(d);
}

TEST(Statistics, FileRoundTrip) {
    fs::path d = temp_dir("vantor_stats");
    {
        std::ofstream f(d / "in.ini");
        f << "missions = 9\n[sarnel]\nmissions = 3.9\nplay_seconds=125.6\nMissions = 7\n";
    }
    ASSERT_EQ(stats_load((d / "in.ini").string().c_str()), 1);
    EXPECT_EQ(stats_for("sarnel")->missions, 3);
    EXPECT_DOUBLE_EQ(stats_for("sarnel")->play_seconds, 125.6);
    stats_for("ruvol")->play_seconds = 59.5;
    ASSERT_EQ(stats_save((d / "out.ini").string().c_str()), 1);
    const std::string text = slurp(d / "out.ini");
    EXPECT_NE(text.find("# Vantor Collection HD career statistics\n\n[sarnel]\nplay_seconds = 126\nshots_guns = 0\n"),
              std::string::npos);
    EXPECT_NE(text.find("\n[ruvol]\nplay_seconds = 60\nshots_guns = 0\nshots_hydras = 0\nshots_hellfires = 0\n"
                        "missions = 0\nbest_campaign = 0\nobjectives = 0\ndamage = 0\nlives_lost = 0\npicked_up = 0\n"
                        "delivered = 0\n"),
              std::string::npos);
    fs::remove_all(d);
}

namespace {
void run_into_untranslated_code(void) {
    static uint8_t rom[0x400] = {0, 0xFF, 0x80, 0, 0, 0, 0x02, 0};
    gen_set_rom(rom, sizeof rom);
    gen_reset();
    cpu_lookup = nullptr;
    cpu_reset();
    gen_vblank_cb = on_vblank;
    gen_frame_cb = on_frame;
    cpu_fatal_hook = on_fatal;
    cpu_run_frame();
}
}  // namespace

TEST(FatalStop, PrintsTheLineAndExitsWithoutADisplay) {
    char text[256];
    fatal_text(text, sizeof text, 0x01A2B4, 77);
    EXPECT_STREQ(text,
                 "The game hit code that has not been recompiled (PC 01A2B4, frame 77).\n"
                 "Please report this along with what you were doing.");
    // A jump into ROM code that was never translated, with the shell's
    // callbacks in place: the machine's line, then exit status 2.
    EXPECT_EXIT(run_into_untranslated_code(), ::testing::ExitedWithCode(2),
                "FATAL: no recompiled code for address at 000200 \\(frame 0");
}

namespace {
// A sound ring holding `ring_left` frames whose samples count up.
int ring_left;
int ring_reads;
uint32_t ring_next;
int fake_ring(uint32_t* out, int max) {
    ring_reads++;
    const int n = ring_left < max ? ring_left : max;
    for (int i = 0; i < n; i++, ring_next++) out[i] = (ring_next & 0x7FFF) | (ring_next & 0x7FFF) << 16;
    ring_left -= n;
    return n;
}
}  // namespace

TEST(AudioPump, BlocksDumpAndDrift) {
    const fs::path d = temp_dir("vantor_pump");
    const std::string dump = (d / "mix.raw").string();
    setenv("SA_AUDIO_DUMP", dump.c_str(), 1);  // read by the first pump of the run
    api_set_sound_ring(fake_ring);

    // One frame's sound is one block; a full ring comes out as four.
    ring_left = 889;
    ring_reads = 0;
    pump_audio(0);
    EXPECT_EQ(ring_reads, 2);  // the block, then the empty ring
    ring_left = 16384;
    ring_reads = 0;
    pump_audio(0);
    EXPECT_EQ(ring_reads, 5);
    // Not queued, still dumped, unchanged at full gain.
    const std::string raw = slurp(d / "mix.raw");
    ASSERT_EQ(raw.size(), (889u + 16384u) * 4u);
    int16_t s[2];
    std::memcpy(s, raw.data() + 1000 * 4, 4);
    EXPECT_EQ(s[0], 1000);
    EXPECT_EQ(s[1], 1000);

    // Drift control on a stream: 0.3 s queued is cleared (ratio 0.99);
    // one queued frame's worth plays slightly slower.
    ASSERT_TRUE(SDL_Init(0));
    const SDL_AudioSpec spec{SDL_AUDIO_S16LE, 2, AUDIO_RATE};
    aud = SDL_CreateAudioStream(&spec, &spec);
    ASSERT_NE(aud, nullptr) << SDL_GetError();
    std::vector<uint8_t> silence(AUDIO_BYTES_PER_SEC * 3 / 10 + 400, 0);
    SDL_PutAudioStreamData(aud, silence.data(), (int)silence.size());
    ring_left = 0;
    pump_audio(1);
    EXPECT_EQ(SDL_GetAudioStreamQueued(aud), 0);
    EXPECT_FLOAT_EQ(SDL_GetAudioStreamFrequencyRatio(aud), 0.99f);
    ring_left = 888;
    pump_audio(1);
    EXPECT_EQ(SDL_GetAudioStreamQueued(aud), 888 * 4);
    EXPECT_NEAR(SDL_GetAudioStreamFrequencyRatio(aud), 1.0f + (888.0f * 4 / (float)AUDIO_BYTES_PER_SEC - 0.05f) * 0.2f, 1e-5);
    SDL_DestroyAudioStream(aud);
    aud = nullptr;
    api_set_sound_ring(nullptr);
    unsetenv("SA_AUDIO_DUMP");
    fs::remove_all(d);
}
