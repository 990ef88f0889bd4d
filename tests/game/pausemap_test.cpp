// The minimap capture on the three translated stand-ins, through the
// shell's callbacks: each opens its pause map when the capture pokes its
// screen and preset words and holds Start, and fades the palette in over
// 30 frames. The capture must take the settled picture, and put back the
// machine, the poked words, the host variables the snapshot leaves out and
// the input script's place, whether it succeeds, finds a black map, finds
// none or stops on code that was never translated.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <unistd.h>

#include <SDL3/SDL.h>

#include "games/records.h"
#include "machine/bus.h"
#include "machine/cpu.h"
#include "machine/game.h"
#include "machine/hostvars.h"
#include "machine/state.h"
#include "machine/vdp.h"
#include "machine/vdp_render.h"
#include "shell/callbacks.h"
#include "shell/minimap_capture.h"
#include "shell/minimap_data.h"
#include "shell/shell.h"
#include "tests/game/standin.h"

namespace {

// The stand-in's pause-map variant word and the words it keeps
// (tests/programs/standin/flight.h).
constexpr uint32_t MAP_MODE = 0xFF0190;
enum { MAP_PLAIN, MAP_BLACK, MAP_NEVER, MAP_STRAY };
constexpr uint32_t SHADOW = 0xFF0140;
constexpr int SH_PX = 12, SH_TICK = 16;
constexpr int OPEN_DELAY = 3, FADE = 30;

std::vector<std::string> log_lines;
void keep_log(void*, int, SDL_LogPriority, const char* message) { log_lines.push_back(message); }

void frames(int n, uint16_t pad = 0) {
    for (int i = 0; i < n; i++) {
        pad_now = pad;
        gen_vblank_cb = on_vblank;
        gen_frame_cb = on_frame;
        cpu_run_frame();
    }
}

// Booted, in the shell's hands, flying for a while with its minimap data
// read.
bool fly(const GameInfo* g) {
    if (!standin::boot(g)) return false;
    game = g;
    use_script = 0;
    pad_now = 0;
    settle = 0;
    frame_out.ropts = RenderOpts{};
    cpu_fatal_hook = on_fatal;
    frames(2);
    frames(1, 0x80);
    frames(20);
    mmd = MinimapInfo{};
    return g->minimap(&mmd) != 0;
}

std::vector<uint8_t> snapshot() {
    std::vector<uint8_t> s(cpu_state_size());
    cpu_state_save(s.data());
    return s;
}

uint16_t ram16(uint32_t a) { return gen_read16(a); }

// The map as it shows long after the fade, opened by hand (the capture's
// pokes, Start held), rendered without sprites and cropped like the
// capture does; the machine is put back afterwards.
std::vector<uint32_t> settled_map(const GameInfo* g, const MmRect& r) {
    const std::vector<uint8_t> before = snapshot();
    const MapView& mv = *g->mview;
    gen_write16(mv.screen_addr, (uint16_t)~mv.screen_value);
    gen_write16(mv.preset_addr, (uint16_t)mv.preset_value);
    frames(3, 0x80);
    frames(OPEN_DELAY + FADE + 20);
    EXPECT_EQ(ram16(mv.screen_addr), mv.screen_value);
    static uint32_t fb[1024 * 224];
    const RenderOpts plain{};
    vdp_render(fb, 1024, &plain);
    std::vector<uint32_t> out;
    for (int y = 0; y < r.h; y++)
        for (int x = 0; x < r.w; x++) out.push_back(fb[(size_t)(r.y + y) * 1024 + r.x + x]);
    EXPECT_EQ(cpu_state_load(before.data()), 1);
    return out;
}

class PauseMap : public ::testing::Test {
protected:
    void SetUp() override {
        log_lines.clear();
        SDL_SetLogOutputFunction(keep_log, nullptr);
    }
    void TearDown() override {
        SDL_SetLogOutputFunction(SDL_GetDefaultLogOutputFunction(), nullptr);
        cpu_fatal_hook = nullptr;
        game = nullptr;
        use_script = 0;
    }
};

TEST_F(PauseMap, CapturesTheSettledMapAndLeavesNoTrace) {
    for (int i = 0; i < g_game_count; i++) {
        const GameInfo* g = g_games[i];
        SCOPED_TRACE(g->id);
        REQUIRE_STANDIN(g);
        ASSERT_TRUE(fly(g));
        const MapView& mv = *g->mview;
        gen_write16(mv.screen_addr, 0x0042);
        gen_write16(mv.preset_addr, 0x0017);
        MmRect want{};
        ASSERT_TRUE(mm_crop(&mmd, &mv, 320, &want));
        const std::vector<uint8_t> before = snapshot();
        const uint64_t frame = g_frame;

        MmRect r{};
        ASSERT_EQ(mm_capture(&mmd, &r), 1);
        EXPECT_EQ(snapshot(), before) << "the machine is put back byte for byte";
        EXPECT_EQ(g_frame, frame);
        EXPECT_EQ(ram16(mv.screen_addr), 0x0042);
        EXPECT_EQ(ram16(mv.preset_addr), 0x0017);
        EXPECT_EQ(sandbox, 0);
        EXPECT_EQ(r.x, want.x);
        EXPECT_EQ(r.y, want.y);
        EXPECT_EQ(r.w, want.w);
        EXPECT_EQ(r.h, want.h);
        // Every palette step of the fade starts the count again: twelve
        // steady comparisons after the last one (drawing the map itself
        // takes the stand-in a few frames more).
        EXPECT_GT(mm_capture_frames(), OPEN_DELAY + FADE + 11);
        EXPECT_LT(mm_capture_frames(), 90);

        const std::vector<uint32_t> settled = settled_map(g, r);
        ASSERT_EQ(settled.size(), (size_t)r.w * r.h);
        int land = 0, water = 0;
        for (size_t k = 0; k < settled.size(); k++) {
            ASSERT_EQ(mm_px[k], settled[k]) << "pixel " << k % r.w << "," << k / r.w;
            land += settled[k] == settled[0];
            water += settled[k] != settled[0];
        }
        EXPECT_GT(land, 0);
        EXPECT_GT(water, 0) << "the picture has more than one colour";
        EXPECT_EQ(snapshot(), before);

        // The game goes on from the very frame it was in.
        const uint16_t tick = ram16(SHADOW + 2 * SH_TICK);
        frames(3);
        EXPECT_GT(ram16(SHADOW + 2 * SH_TICK), tick);
    }
}

// A map too dark to be a map, one that never opens, and one that runs into
// code nobody translated: nothing captured, the machine as it was, and
// after the fatal stop the log line and a next frame that runs.
TEST_F(PauseMap, VariantsWithoutAPicture) {
    const GameInfo* g = g_games[0];
    REQUIRE_STANDIN(g);
    struct Case {
        int mode;
        bool all_frames, stopped;
    } cases[] = {{MAP_BLACK, true, false}, {MAP_NEVER, true, false}, {MAP_STRAY, false, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mode);
        ASSERT_TRUE(fly(g));
        gen_write16(MAP_MODE, (uint16_t)k.mode);
        const std::vector<uint8_t> before = snapshot();
        log_lines.clear();
        MmRect r{};
        EXPECT_EQ(mm_capture(&mmd, &r), 0);
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(sandbox, 0);
        if (k.all_frames) EXPECT_EQ(mm_capture_frames(), 240);
        else EXPECT_LT(mm_capture_frames(), 240);
        bool said = false;
        for (const std::string& l : log_lines) said |= l == "minimap: the game stopped during the hidden frames";
        EXPECT_EQ(said, k.stopped);
        const uint16_t tick = ram16(SHADOW + 2 * SH_TICK);
        const uint16_t f = ram16(standin::FRAMES);
        frames(3);
        EXPECT_GT(ram16(standin::FRAMES), f);
        EXPECT_GT(ram16(SHADOW + 2 * SH_TICK), tick);
    }
}

// An --inputs replay keeps the rows that fell inside the hidden frames, and
// the flight-frame marker the hidden flight frames moved comes back.
TEST_F(PauseMap, ScriptRowsAndHostVariablesSurviveTheCapture) {
    const GameInfo* g = g_games[0];
    REQUIRE_STANDIN(g);
    ASSERT_TRUE(fly(g));
    const uint64_t f = g_frame;
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("vantor_mm_inputs_" + std::to_string(::getpid()) + ".txt")).string();
    {
        FILE* s = std::fopen(path.c_str(), "w");
        ASSERT_NE(s, nullptr);
        std::fprintf(s, "%llu R\n%llu -\n", (unsigned long long)(f + 2), (unsigned long long)(f + 6));
        std::fclose(s);
    }
    ASSERT_EQ(gen_load_inputs(path.c_str()), 1);
    gen_seek_inputs(g_frame);
    use_script = 1;
    g_pad_buttons[0] = 0;
    const uint64_t flight = g_ws_flight_frame;
    g_scene_rec = 0x123456;
    MmRect r{};
    ASSERT_EQ(mm_capture(&mmd, &r), 1);
    EXPECT_EQ(g_ws_flight_frame, flight);
    EXPECT_EQ(g_scene_rec, 0x123456u);
    const int16_t px = (int16_t)ram16(SHADOW + 2 * SH_PX);
    frames(10);
    EXPECT_EQ((int16_t)ram16(SHADOW + 2 * SH_PX) - px, 2 * 4) << "four frames flown right";
    g_scene_rec = 0;
    {
        FILE* s = std::fopen(path.c_str(), "w");
        ASSERT_NE(s, nullptr);
        std::fclose(s);
    }
    gen_load_inputs(path.c_str());
    std::filesystem::remove(path);
}

}  // namespace
