// The first game's scene swaps over the console picture: which row a scene
// record picks (and when none), the animation's 83 ms steps in each mode on
// a clock moved by hand, the still mode and its restart, the panorama's
// columns (wrapping, never past the picture), the movie band's stretch over
// a short cut, and the movie upload, with the standard set of our own disks
// as the catalogue and SDL's software renderer.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "amiga/catalogue.h"
#include "machine/bus.h"
#include "shell/clock.h"
#include "shell/scene_swaps.h"
#include "tests/amiga/kit/standard_set.h"
#include "tests/support/testdata.h"

namespace {

TEST(SceneSwapSteps, NextFrameByMode) {
    struct Case {
        int frame, count, mode, next;
    } cases[] = {
        {0, 3, 0, 1}, {1, 3, 0, 2}, {2, 3, 0, 2}, {2, 3, 1, 1}, {1, 3, 1, 2},
        {0, 1, 1, 0}, {2, 3, 2, 2}, {2, 3, 3, 2},
    };
    for (const Case& k : cases)
        EXPECT_EQ(scene_next_frame(k.frame, k.count, k.mode), k.next) << k.frame << " " << k.count << " " << k.mode;
}

// The 352 columns as spans of the picture: one piece, the wrap in two,
// a narrow picture repeated, never a column past its width.
TEST(SceneSwapSteps, PanoramaColumns) {
    struct Case {
        double offset;
        int width;
        std::vector<SceneSpan> spans;
    } cases[] = {
        {0, 704, {{0, 352, 0}}},
        {500, 704, {{500, 204, 0}, {0, 148, 204}}},
        {704 + 8, 704, {{8, 352, 0}}},
        {0, 352, {{0, 352, 0}}},
        {80, 352, {{80, 272, 0}, {0, 80, 272}}},
        {50, 120, {{50, 70, 0}, {0, 120, 70}, {0, 120, 190}, {0, 42, 310}}},
        {3, 0, {}},
    };
    for (const Case& k : cases) {
        SceneSpan out[400];
        const int n = scene_panorama(k.offset, k.width, out, 400);
        ASSERT_EQ(n, (int)k.spans.size()) << k.offset << " " << k.width;
        for (int i = 0; i < n; i++) {
            EXPECT_FLOAT_EQ(out[i].src, k.spans[(size_t)i].src);
            EXPECT_FLOAT_EQ(out[i].cols, k.spans[(size_t)i].cols);
            EXPECT_FLOAT_EQ(out[i].dst, k.spans[(size_t)i].dst);
            EXPECT_LE(out[i].src + out[i].cols, (float)k.width);
        }
    }
}

// A kind-1 band: the lines the movie screen has from the first one, within
// the count and the picture; a cut of up to two lines is stretched over.
TEST(SceneSwapSteps, MovieBand) {
    struct Case {
        int mh, top, first, count;
        int ok, lines, drawn;
    } cases[] = {
        {256, 48, 19, 112, 1, 112, 112}, {131, 48, 19, 112, 1, 112, 112}, {130, 48, 19, 112, 1, 111, 112},
        {129, 48, 19, 112, 1, 110, 112}, {128, 48, 19, 112, 1, 109, 109}, {19, 48, 19, 112, 0, 0, 0},
        {290, 0, 0, 224, 1, 224, 224},   {223, 0, 0, 224, 1, 223, 224},   {221, 0, 0, 224, 1, 221, 221},
        {200, 150, 0, 0, 1, 74, 74},
    };
    for (const Case& k : cases) {
        int lines = 0, drawn = 0;
        EXPECT_EQ(scene_band(k.mh, k.top, k.first, k.count, &lines, &drawn), k.ok) << k.mh;
        if (!k.ok) continue;
        EXPECT_EQ(lines, k.lines) << k.mh << " " << k.count;
        EXPECT_EQ(drawn, k.drawn) << k.mh << " " << k.count;
    }
}

uint64_t clock_ns;
uint64_t test_clock(void) { return clock_ns; }
void at_ms(uint64_t ms) { clock_ns = ms * 1000000u; }

constexpr uint32_t REC = 0x80000;

class SceneSwaps : public ::testing::Test {
protected:
    SDL_Surface* surface = nullptr;
    SDL_Renderer* ren = nullptr;
    const float dst[4] = {160, 0, 960, 720};

    static void SetUpTestSuite() {
        kit::Bytes code;
        ASSERT_TRUE(vt::read_file(std::string(AVM_BIN_DIR) + "/avm_movie.bin", code));
        static std::vector<kit::Bytes> disks = kit::standard_set(code);
        std::vector<const uint8_t*> p;
        std::vector<uint64_t> s;
        for (const kit::Bytes& d : disks) {
            p.push_back(d.data());
            s.push_back(d.size());
        }
        amiga_load_images(p.data(), s.data(), (int)p.size());
    }
    static void TearDownTestSuite() { amiga_catalogue_clear(); }

    void SetUp() override {
        surface = SDL_CreateSurface(1280, 720, SDL_PIXELFORMAT_RGBA32);
        ren = SDL_CreateSoftwareRenderer(surface);
        clock_set_source(test_clock);
        at_ms(1000);
        std::memset(g_rom, 0, 0x100000);
        g_rom_size = 0x100000;
        scene_swaps_set_tables(nullptr, 0, nullptr, 0);
    }
    void TearDown() override {
        scene_swaps_clear();
        scene_swaps_set_tables(nullptr, 0, nullptr, 0);
        clock_set_source(nullptr);
        SDL_DestroyRenderer(ren);
        SDL_DestroySurface(surface);
        g_rom_size = 0;
    }
    // A scene record at a: +18 the picture, +22 the second picture.
    void record(uint32_t a, uint32_t pic, uint32_t pic2 = 0) {
        for (int i = 0; i < 4; i++) {
            g_rom[a + 18 + i] = (uint8_t)(pic >> (24 - 8 * i));
            g_rom[a + 22 + i] = (uint8_t)(pic2 >> (24 - 8 * i));
        }
    }
    const SceneLayout* draw(uint32_t rec, int first = 1, int enabled = 1) {
        scene_swaps_draw(ren, dst, 320, rec, first, enabled);
        return scene_layout();
    }
};

TEST_F(SceneSwaps, RowChoice) {
    record(REC, 0xDF748);
    EXPECT_EQ(draw(REC)->row, 0);
    EXPECT_EQ(draw(REC, 1, 0)->row, -1) << "cutscenes off";
    EXPECT_EQ(draw(REC, 0, 1)->row, -1) << "another game";
    EXPECT_EQ(draw(0)->row, -1) << "no scene record";
    record(REC, 0x123456);
    EXPECT_EQ(draw(REC)->row, -1) << "a picture no row names";
    record(REC, 0xDF748);
    g_rom_size = REC + 21;
    EXPECT_EQ(draw(REC)->row, -1) << "a record past the ROM's end";
    g_rom_size = 0x100000;
    // A row whose asset the catalogue lacks keeps the console's picture.
    SceneSwap missing = scene_swaps[0];
    missing.asset = "c0000000000000000";
    scene_swaps_set_tables(&missing, 1, nullptr, 0);
    EXPECT_EQ(draw(REC)->row, -1);
    EXPECT_EQ(draw(REC)->draws, 0);
}

// Mode 0 steps every 83 ms and holds its last frame; mode 1 loops back to
// frame 1. The first row's picture lands on the console picture's place.
TEST_F(SceneSwaps, AnimationStepsOnTheClock) {
    record(REC, 0xDF748);
    const SceneLayout* l = draw(REC);
    ASSERT_EQ(l->row, 0);
    ASSERT_EQ(l->draws, 1);
    // 352 wide at x -16 of the 320 picture, 48 lines down, 960 x 720 output.
    EXPECT_FLOAT_EQ(l->dst[0][0], 160 + (-16) * 3.0f);
    EXPECT_FLOAT_EQ(l->dst[0][1], 48 * (720.0f / 224));
    EXPECT_FLOAT_EQ(l->dst[0][2], 352 * 3.0f);
    struct Step {
        uint64_t ms;
        int frame;
    };
    for (int mode : {0, 1}) {
        SceneSwap row = scene_swaps[0];
        row.mode = mode;
        scene_swaps_set_tables(&row, 1, nullptr, 0);
        at_ms(1000);
        const std::vector<Step> steps = mode == 0
            ? std::vector<Step>{{1000, 0}, {1082, 0}, {1083, 1}, {1166, 2}, {1249, 2}, {1900, 2}}
            : std::vector<Step>{{1000, 0}, {1083, 1}, {1166, 2}, {1249, 1}, {1332, 2}, {1415, 1}};
        for (const Step& s : steps) {
            at_ms(s.ms);
            EXPECT_EQ(draw(REC)->frame, s.frame) << "mode " << mode << " at " << s.ms;
        }
    }
}

// Mode 3 holds its first frame while the record's second picture is 0, and
// a new record with the same picture starts it again.
TEST_F(SceneSwaps, StillModeHoldsAndRestarts) {
    record(REC, 0xE9626, 0);
    record(REC + 0x40, 0xE9626, 0xE9700);
    const SceneLayout* l = draw(REC);
    ASSERT_EQ(l->row, 3);
    EXPECT_EQ(l->still, 1);
    at_ms(1500);
    EXPECT_EQ(draw(REC)->frame, 0);
    l = draw(REC + 0x40);
    EXPECT_EQ(l->still, 0);
    EXPECT_EQ(l->frame, 0);
    at_ms(1583);
    EXPECT_EQ(draw(REC + 0x40)->frame, 1);
    l = draw(REC);
    EXPECT_EQ(l->still, 1);
    EXPECT_EQ(l->frame, 0);
}

// A panorama scrolls 8 columns a second, its strip 40 below it.
TEST_F(SceneSwaps, PanoramaDrawsTheWrappedColumns) {
    SceneSwap row = scene_swaps[6];
    row.asset = scene_swaps[0].asset;  // a 352-pixel animation of the set
    row.movie = 0;
    scene_swaps_set_tables(&row, 1, nullptr, 0);
    record(REC, 0xEE488);
    ASSERT_EQ(draw(REC)->row, 0);
    at_ms(1000 + 10000);
    const SceneLayout* l = draw(REC);
    // 80 columns in: 272 from column 80, then 80 from column 0; the strip
    // (352 wide too) 400 columns in: 48 from 48... wrapped the same way.
    ASSERT_EQ(l->draws, 4);
    EXPECT_FLOAT_EQ(l->src[0][0], 80);
    EXPECT_FLOAT_EQ(l->src[0][2], 272);
    EXPECT_FLOAT_EQ(l->src[1][0], 0);
    EXPECT_FLOAT_EQ(l->src[1][2], 80);
    EXPECT_FLOAT_EQ(l->dst[1][0], l->dst[0][0] + l->dst[0][2]);
    EXPECT_FLOAT_EQ(l->src[2][0], 48);
    EXPECT_FLOAT_EQ(l->dst[2][1], l->dst[0][1] + l->dst[0][3]) << "the strip under the picture";
    EXPECT_FLOAT_EQ(l->dst[2][3], 24 * (720.0f / 224));
}

// Actors on the animation: one steps every `delay` ticks of 20 ms, the
// others hold a random frame for a random time, the same for the same seed;
// a clock far behind catches up at once instead of replaying the backlog.
TEST_F(SceneSwaps, ActorsStepOnTheirTicks) {
    const char* anim = scene_swaps[0].asset;
    const SceneActor actors[3] = {{anim, 0, 3, 10, 10, 6, 0, 0}, {anim, 3, 4, 40, 20, 0, 10, 29},
                                  {"cFFFFFFFFFFFFFFFF", 0, 2, 0, 0, 1, 0, 0}};
    scene_swaps_set_tables(scene_swaps, SCENE_SWAPS, actors, 3);
    record(REC, 0xDF748);
    auto run = [&](uint32_t seed) {
        SDL_srand(seed);
        scene_swaps_clear();
        at_ms(1000);
        std::vector<int> seen;
        for (uint64_t t = 1000; t <= 3000; t += 20) {
            at_ms(t);
            const SceneLayout* l = draw(REC);
            EXPECT_EQ(l->actors, 2) << "only the actors of this animation";
            seen.push_back(l->actor_frame[0] * 100 + l->actor_frame[1]);
        }
        return seen;
    };
    const std::vector<int> a = run(7), b = run(7);
    EXPECT_EQ(a, b);
    // The stepping actor: offset 1 after the first tick, then one more
    // every 6 ticks (120 ms).
    const int want[] = {0, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 0};
    for (size_t i = 0; i < sizeof want / sizeof want[0]; i++) EXPECT_EQ(a[i] / 100, want[i]) << i;
    std::vector<int> random;
    for (int v : a) random.push_back(v % 100);
    EXPECT_NE(std::count(random.begin(), random.end(), random.back()), (long)random.size()) << "it changes";
    for (int v : random) EXPECT_TRUE(v >= 0 && v < 4);
    // A second behind: no ten-tick replays, the clock is taken as now.
    at_ms(5000);
    const SceneLayout* l = draw(REC);
    const int before[2] = {l->actor_frame[0], l->actor_frame[1]};
    at_ms(5019);
    l = draw(REC);
    EXPECT_EQ(l->actor_frame[0], before[0]) << "no tick is due yet after catching up";
    EXPECT_EQ(l->actor_frame[1], before[1]);
}

// A movie row starts the movie machine and draws its band of the screen.
TEST_F(SceneSwaps, MovieBandOfAKindOneRow) {
    record(REC, 0xF47FA);
    const SceneLayout* l = draw(REC);
    ASSERT_EQ(l->row, 5);
    ASSERT_EQ(l->movie, 1);
    ASSERT_EQ(l->draws, 1);
    EXPECT_FLOAT_EQ(l->src[0][1], 19);
    EXPECT_FLOAT_EQ(l->dst[0][1], 48 * (720.0f / 224));
    at_ms(1100);
    EXPECT_EQ(draw(REC)->movie, 1);
    record(REC, 0x123456);
    l = draw(REC);
    EXPECT_EQ(l->row, -1);
    EXPECT_EQ(l->movie, 0);
}

}  // namespace
