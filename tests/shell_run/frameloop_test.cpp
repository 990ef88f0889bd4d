// The frame loop in a real window, driving a small game written as a
// translated routine: scripted runs with frame pictures, pokes, key holds
// and taps, an input script, rewind over machine snapshots of the running
// game and the screenshots of the presented output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <SDL3/SDL.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "machine/bus.h"
#include "machine/cpu.h"
#include "machine/game.h"
#include "machine/hostvars.h"
#include "shell/callbacks.h"
#include "shell/cmdline.h"
#include "shell/frameloop.h"
#include "shell/input.h"
#include "shell/machine_api.h"
#include "shell/present.h"
#include "shell/rewind.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "shell/ui.h"
#include "test_game.h"

namespace fs = std::filesystem;

namespace {

fs::path out_dir() {
    // Kept when VANTOR_KEEP_SHOTS names a folder, so the pictures can be looked at.
    if (const char* keep = std::getenv("VANTOR_KEEP_SHOTS")) return keep;
    return fs::temp_directory_path() / ("vantor_loop_" + std::to_string(::getpid()));
}

struct FrameLoop : ::testing::Test {
    static void SetUpTestSuite() {
        ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD)) << SDL_GetError();
        ASSERT_TRUE(SDL_CreateWindowAndRenderer("Vantor Collection HD", 960, 720, 0, &win, &ren)) << SDL_GetError();
        tex = SDL_CreateTexture(ren, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING, FB_W, FB_H);
        ui_init(ren);
        input_init();
    }
    static void TearDownTestSuite() {
        ui_shutdown();
        SDL_Quit();
    }
    fs::path dir;
    void SetUp() override {
        dir = out_dir() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        fs::create_directories(dir);
        shell_set_pref(dir.string().c_str());
        settings_defaults(&g_set);
        settings_set_path(settings_path);
        input_defaults(&g_bind);
        ASSERT_EQ(api_have_snapshot(), 1);
        rw_init((size_t)api_state_size(), 50331648);
        std::free(rw_state);
        rw_state = (uint8_t*)std::malloc((size_t)api_state_size());
        gen_vblank_cb = on_vblank;
        gen_frame_cb = on_frame;
        cpu_fatal_hook = on_fatal;
        game = &test_game;
        test_game_boot();
        g_frame_insns = 20000;
        std::memset(&opt, 0, sizeof opt);
        opt.rw_test_at = ~uint64_t{0};
        tick = 0;
        running = 0;
        user_paused = 0;
        use_script = 0;
    }
    void TearDown() override {
        game = nullptr;
        if (!std::getenv("VANTOR_KEEP_SHOTS")) fs::remove_all(dir);
    }
    void add_key(uint64_t t, const char* text) {
        opt.keys[opt.nkeys].tick = t;
        std::snprintf(opt.keys[opt.nkeys].text, 200, "%s", text);
        opt.nkeys++;
    }
    std::string add_shot(uint64_t t, const char* name) {
        std::string p = (dir / name).string();
        opt.shots[opt.nshots].tick = t;
        std::snprintf(opt.shots[opt.nshots].text, 200, "%s", p.c_str());
        opt.nshots++;
        return p;
    }
};

// Red pixels in the bar's row of a saved frame picture.
int bar_pixels(const std::string& path) {
    SDL_Surface* s = SDL_LoadBMP(path.c_str());
    if (!s) return -1;
    SDL_Surface* c = SDL_ConvertSurface(s, SDL_PIXELFORMAT_XRGB8888);
    SDL_DestroySurface(s);
    int n = 0;
    const uint32_t* row = (const uint32_t*)((const uint8_t*)c->pixels + 84 * c->pitch);
    for (int x = 0; x < c->w; x++)
        if ((row[x] & 0xFFFFFF) == 0xFF0000) n++;
    SDL_DestroySurface(c);
    return n;
}

}  // namespace

TEST_F(FrameLoop, ScriptedRunSavesFramePicturesAsTheCounterAdvances) {
    opt.max_ticks = 300;
    opt.shot_every = 60;
    const std::string d = dir.string();
    opt.shot_dir = d.c_str();
    run_game();
    EXPECT_EQ(tick, 300);
    EXPECT_EQ(running, 1);
    EXPECT_EQ(g_frame, 300u);  // one unpaced frame per pass
    int prev = -1;
    for (int f = 60; f <= 300; f += 60) {
        char name[64];
        std::snprintf(name, sizeof name, "frame_%06d.bmp", f);
        SCOPED_TRACE(name);
        const int n = bar_pixels((dir / name).string());
        ASSERT_GE(n, 0);
        EXPECT_GT(n, prev);
        EXPECT_EQ(n % 8, 0);
        prev = n;
    }
    EXPECT_FALSE(fs::exists(dir / "frame_000059.bmp"));
}

TEST_F(FrameLoop, PokesWriteWorkRamBigEndianAndWrap) {
    opt.max_ticks = 20;
    opt.pokes[0] = PokeEntry{5, 0xFF0010, 0x00E0};  // bar colour: green
    opt.pokes[1] = PokeEntry{6, 0xFFFF, 0x1234};
    opt.npokes = 2;
    const std::string shot = add_shot(19, "poked.bmp");
    run_game();
    EXPECT_EQ(g_ram[0x10], 0x00);
    EXPECT_EQ(g_ram[0x11], 0xE0);
    EXPECT_EQ(g_ram[0xFFFF], 0x12);
    SDL_Surface* s = SDL_LoadBMP(shot.c_str());
    ASSERT_NE(s, nullptr);
    SDL_DestroySurface(s);
}

TEST_F(FrameLoop, KeyHoldsMoveTheGameAndTapsReachTheHotkeys) {
    opt.max_ticks = 120;
    add_key(10, "+Right");
    add_key(40, "-Right");
    add_key(80, "P");  // a tap of the pause key
    run_game();
    const int moved = test_game_block_x();
    EXPECT_GE(moved, 28);
    EXPECT_LE(moved, 32);
    EXPECT_EQ(user_paused, 1);
    EXPECT_STREQ(osd, "Paused");
    EXPECT_EQ(g_frame, 80u);  // the pause stopped the game at the tap's pass
}

TEST_F(FrameLoop, KeysDoNothingWithoutAFrameLimitButAnInputScriptDrivesThePad) {
    const std::string script = (dir / "inputs.txt").string();
    {
        std::ofstream f(script);
        f << "# left from frame 10 to 30\n10 L\n30 \n";
    }
    use_script = gen_load_inputs(script.c_str());
    ASSERT_EQ(use_script, 1);
    opt.max_ticks = 60;
    add_key(1, "+Right");  // live input does not reach pad 1 while a script runs
    run_game();
    EXPECT_EQ(test_game_block_x(), -20);
    input_test_key(SDL_SCANCODE_RIGHT, 0);
}

TEST_F(FrameLoop, RewindAtRunsTheCounterBack) {
    opt.max_ticks = 300;
    opt.rw_test_at = 200;
    opt.rw_test_n = 60;
    const std::string before = add_shot(199, "before_rewind.bmp");
    const std::string during = add_shot(230, "rewinding.bmp");
    const std::string after = add_shot(259, "after_rewind.bmp");
    run_game();
    // 200 frames, 60 passes each restoring the snapshot of two frames
    // earlier, then 40 more frames.
    EXPECT_NEAR((int)test_game_counter(), 200 - 120 + 40, 2);
    for (const std::string& p : {before, during, after}) {
        SDL_Surface* s = SDL_LoadBMP(p.c_str());
        ASSERT_NE(s, nullptr) << p;
        SDL_DestroySurface(s);
    }
    EXPECT_EQ(rewinding, 0);
}

TEST_F(FrameLoop, RewindChainGivesBackIdenticalSnapshots) {
    const size_t n = (size_t)api_state_size();
    ASSERT_EQ(n, 148020u);
    std::vector<std::vector<uint8_t>> pushed;
    for (int f = 0; f < 40; f++) {
        cpu_run_frame();
        std::vector<uint8_t> s(n);
        ASSERT_EQ(api_state_save(s.data()), 1);
        rw_push(s.data());
        pushed.push_back(std::move(s));
    }
    std::vector<uint8_t> out(n);
    for (int k = 38; k >= 0; k--) {
        ASSERT_EQ(rw_pop(out.data()), 1) << k;
        ASSERT_EQ(out, pushed[(size_t)k]) << k;
    }
    EXPECT_EQ(rw_pop(out.data()), 0);
    // Loading a popped snapshot and running on repeats the same frames.
    rw_clear();
    rw_push(pushed[10].data());
    rw_push(pushed[11].data());
    ASSERT_EQ(rw_pop(out.data()), 1);
    ASSERT_EQ(api_state_load(out.data()), 1);
    cpu_run_frame();
    std::vector<uint8_t> again(n);
    ASSERT_EQ(api_state_save(again.data()), 1);
    EXPECT_EQ(again, pushed[11]);
}

TEST_F(FrameLoop, ScreenShotIsThePresentedWindow) {
    opt.max_ticks = 30;
    g_set.show_fps = 1;
    g_set.scanlines = 2;
    const std::string shot = add_shot(29, "window.bmp");
    run_game();
    SDL_Surface* s = SDL_LoadBMP(shot.c_str());
    ASSERT_NE(s, nullptr);
    int w = 0, h = 0;
    SDL_GetCurrentRenderOutputSize(ren, &w, &h);
    EXPECT_EQ(s->w, w);
    EXPECT_EQ(s->h, h);
    SDL_DestroySurface(s);
}

// The strafe patches read the speed set for each frame and again after each
// pass: the user's level in play, the game's own while a preview or an
// extraction tour runs.
TEST_F(FrameLoop, StrafeSpeedIsTheGamesOwnDuringPreviewsAndExtraction) {
    struct Case {
        uint8_t preview, extraction;
        int level;
        int32_t speed, mul;
    } cases[] = {
        {0, 0, 0, 3072, 128}, {0, 0, 2, 6144, 256}, {1, 0, 2, 3072, 128}, {0, 1, 2, 3072, 128}, {0, 1, 1, 3072, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "preview " << (int)c.preview << " extraction " << (int)c.extraction
                                        << " level " << c.level);
        g_set.strafe_speed = c.level;
        att_on = c.preview;
        extracting = c.extraction;
        g_strafe_speed = g_strafe_mul = -1;
        tick = 0;
        running = 0;
        opt.max_ticks = 3;
        run_game();
        EXPECT_EQ(g_strafe_speed, c.speed);
        EXPECT_EQ(g_strafe_mul, c.mul);
    }
    att_on = extracting = 0;
}

// Stepping the widescreen value behind the paused menu redraws the paused
// machine's picture with the new extension at once (no game frame runs):
// the picture play will show, not the old one squeezed into the new shape.
TEST_F(FrameLoop, PausedPictureFollowsTheWidescreenExtension) {
    opt.max_ticks = 20;
    run_game();
    ASSERT_EQ(frame_out.fb_w, 320);
    const auto red_in_row = [](int from, int to) {
        int n = 0;
        for (int x = from; x < to; x++) n += (frame_out.fb[84 * FB_W + x] & 0xFFFFFF) == 0xFF0000;
        return n;
    };
    const int bar = red_in_row(0, 320);
    ASSERT_GT(bar, 0);
    const uint64_t frame = g_frame;
    user_paused = 1;
    for (int ext : {120, 272, 32, 0}) {
        SCOPED_TRACE(ext);
        present_set_extension(ext);
        running = 0;
        opt.max_ticks = tick + 2;
        run_game();
        EXPECT_EQ(g_frame, frame);  // still paused
        EXPECT_EQ(frame_out.fb_w, 320 + 2 * ext);
        // The game is out of flight: its picture in the middle, the sides black.
        EXPECT_EQ(red_in_row(ext, ext + 320), bar);
        EXPECT_EQ(red_in_row(0, ext) + red_in_row(ext + 320, 320 + 2 * ext), 0);
    }
    user_paused = 0;
}
