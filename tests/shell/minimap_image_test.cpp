// The minimap picture of a level: the crop rectangle the cache and the
// capture share, the cache file (a hit at either display width, anything
// else captured again), a failed capture's retries, and the PNG a capture
// leaves. The capture itself is a stub here; the stand-ins' pause maps
// prove the real one (tests/game/pausemap_test.cpp).
#include <gtest/gtest.h>
#include <unistd.h>

#include <SDL3/SDL.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "machine/cpu.h"
#include "machine/game.h"
#include "shell/clock.h"
#include "shell/minimap_image.h"
#include "shell/shell.h"

#include <stb_image.h>
#include <stb_image_write.h>

namespace fs = std::filesystem;

namespace {

MinimapInfo mmd;
// The first two values are the map pixel of the world origin and the third is the shift used when
// the data has none.
const MapView view = {80, 40, 5, 0xFF0286, 8, 0xFF103C, 2};

// The crop's place from the bounds, the shift fallback and the limits.
TEST(MinimapCrop, Table) {
    // A bound becomes a map pixel by the shift plus the view's origin: at shift 5, -40 gives -2
    // and x = 78, and 1024 gives 32 and a right edge of 112, so the width is 34. The far bounds
    // round up, which is why 16 * 32 + 1 in the last row makes 17 columns.
    struct Case {
        int min_x, min_y, max_x, max_y, shift, display_w;
        // The rectangle is expected even where ok is 0, so a refused crop still reports its size.
        int ok, x, y, w, h;
    } cases[] = {
        {-40, 0, 1024, 672, 5, 320, 1, 78, 40, 34, 21},      // the floor of -40 >> 5
        {-40, 0, 1024, 672, 0, 320, 1, 78, 40, 34, 21},      // no shift in the data: the view's 5
        {64, 64, 1024, 672, 4, 320, 1, 84, 44, 60, 38},      // the data's own shift
        {0, 0, 8000, 8000, 5, 320, 1, 80, 40, 240, 184},     // clipped at 320 and 224
        {0, 0, 8000, 8000, 5, 256, 1, 80, 40, 176, 184},     // a 256-dot screen clips earlier
        {-9000, -9000, 0, 0, 5, 320, 1, 0, 0, 80, 40},       // left and top at least 0
        {0, 0, 15 * 32, 480, 5, 320, 0, 80, 40, 15, 15},     // under 16: nothing
        {0, 0, 16 * 32, 16 * 32, 5, 320, 1, 80, 40, 16, 16}, // exactly 16: enough
        {0, 0, 16 * 32 + 1, 15 * 32, 5, 320, 0, 80, 40, 17, 15},
    };
    for (const Case& k : cases) {
        MinimapInfo m{};
        m.min_x = k.min_x, m.min_y = k.min_y, m.max_x = k.max_x, m.max_y = k.max_y, m.shift = k.shift;
        MmRect r{};
        EXPECT_EQ(mm_crop(&m, &view, k.display_w, &r), k.ok) << k.min_x << " " << k.max_x;
        EXPECT_EQ(r.x, k.x);
        EXPECT_EQ(r.y, k.y);
        EXPECT_EQ(r.w, k.w);
        EXPECT_EQ(r.h, k.h);
    }
}

int captures;
int capture_result;
MmRect capture_rect;

// Stands in for the real capture and fills mm_px even when it is set to fail. The multiplier
// scatters the values so that neighbouring pixels differ, and the shift by 8 keeps them to 24
// bits, leaving the alpha byte at FF. Mixed up channels or rows would then show in the cached
// picture.
int stub_capture(const MinimapInfo*, MmRect* out) {
    captures++;
    *out = capture_rect;
    for (int i = 0; i < capture_rect.w * capture_rect.h; i++) mm_px[i] = 0xFF000000u | (uint32_t)(i * 2654435761u >> 8);
    return capture_result;
}

uint64_t fake_ns;
// Every reading moves time on by 7 ms, so one reading before the capture and one after it give the
// 7 ms expected in the log. A further reading in between would change that number.
uint64_t fake_clock(void) { return fake_ns += 7000000; }

std::vector<std::string> log_lines;
void keep_log(void*, int, SDL_LogPriority, const char* message) { log_lines.push_back(message); }

class MinimapImageTest : public ::testing::Test {
public:
    GameInfo g{};
    fs::path dir;
    MmRect wide{}, narrow{};

    // Also called by tests inside their loops to start afresh, so it has to undo everything an
    // earlier case left: files, counters, the remembered picture and the log.
    void SetUp() override {
        g.id = "sarnel";
        g.mview = &view;
        game = &g;
        // The process number keeps test programs running at the same time out of each other's
        // folder.
        dir = fs::temp_directory_path() / ("vantor_mm_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The path ends in a slash because file names are appended to it directly.
        std::snprintf(pref, sizeof pref, "%s/", dir.string().c_str());
        mmd = MinimapInfo{};
        mmd.level = 0x0ABCDE;
        // 320 columns from x = 80 are clipped at both display widths, to 240 at 320 and 176 at
        // 256, while the height is 90 for both. The two crops therefore differ in width alone.
        mmd.min_x = 0, mmd.min_y = 0, mmd.max_x = 320 * 32, mmd.max_y = 90 * 32;
        ASSERT_TRUE(mm_crop(&mmd, &view, 320, &wide));
        ASSERT_TRUE(mm_crop(&mmd, &view, 256, &narrow));
        ASSERT_NE(wide.w, narrow.w);
        captures = 0;
        capture_result = 1;
        capture_rect = wide;
        g_frame = 1000;
        mm_forget();
        mm_set_capture(stub_capture);
        fake_ns = 0;
        clock_set_source(fake_clock);
        log_lines.clear();
        SDL_SetLogOutputFunction(keep_log, nullptr);
    }
    // The game pointer refers to a member of this fixture and must be cleared before the fixture
    // goes away.
    void TearDown() override {
        SDL_SetLogOutputFunction(SDL_GetDefaultLogOutputFunction(), nullptr);
        clock_set_source(nullptr);
        mm_set_capture(nullptr);
        mm_forget();
        game = nullptr;
        g_frame = 0;
        fs::remove_all(dir);
    }
    std::string cache() const {
        char p[SHELL_PATH + 64];
        EXPECT_TRUE(mm_cache_path("sarnel", 0x0ABCDE, p, sizeof p));
        return p;
    }
    // The folder has to exist first, since the PNG writer does not create it. Each byte is 0x5A,
    // the alpha of a four channel picture included.
    void seed(int w, int h, int channels = 3) {
        fs::create_directories(dir / "minimap");
        std::vector<uint8_t> px((size_t)w * h * channels, 0x5A);
        ASSERT_TRUE(stbi_write_png(cache().c_str(), w, h, channels, px.data(), w * channels));
    }
};

TEST_F(MinimapImageTest, CacheFileName) {
    EXPECT_EQ(cache(), dir.string() + "/minimap/sarnel_0ABCDE.png");
}

// A cached picture of the crop's size at either display width is a hit.
TEST_F(MinimapImageTest, CachedPictureOfTheCropSizeIsAHit) {
    for (const MmRect* r : {&wide, &narrow}) {
        SetUp();
        // Four channels, so the file's alpha is 0x5A too. The pixel check below expects FF, which
        // shows that the alpha of a cached picture is not used.
        seed(r->w, r->h, 4);
        const uint64_t frame = g_frame;
        mm_update(&mmd);
        EXPECT_EQ(captures, 0);
        EXPECT_EQ(g_frame, frame);
        EXPECT_EQ(mm.state, 1);
        EXPECT_EQ(mm.x, r->x);
        EXPECT_EQ(mm.w, r->w);
        EXPECT_EQ(mm.h, r->h);
        EXPECT_EQ(mm_px[0], 0xFF5A5A5Au);
        // The second call for the same level must keep the picture it has.
        mm_update(&mmd);
        EXPECT_EQ(captures, 0);
    }
}

// Anything else where the cache file should be is captured again.
TEST_F(MinimapImageTest, WrongOrBrokenCacheIsCapturedAgain) {
    // With crops of 240 and 176 columns by 90 rows, the wrong sizes are 239 x 90, 241 x 90 and 240
    // x 91, each one off from a hit.
    struct Case {
        const char* what;
        void (*make)(MinimapImageTest&);
    } cases[] = {
        {"one column short", [](MinimapImageTest& t) { t.seed(t.wide.w - 1, t.wide.h); }},
        {"one column long", [](MinimapImageTest& t) { t.seed(t.wide.w + 1, t.wide.h); }},
        {"one row long", [](MinimapImageTest& t) { t.seed(t.wide.w, t.wide.h + 1); }},
        {"truncated", [](MinimapImageTest& t) {
             t.seed(t.wide.w, t.wide.h);
             fs::resize_file(t.cache(), fs::file_size(t.cache()) / 2);
         }},
        {"not a PNG", [](MinimapImageTest& t) {
             fs::create_directories(t.dir / "minimap");
             std::ofstream(t.cache()) << "not a picture at all";
         }},
        {"a folder", [](MinimapImageTest& t) { fs::create_directories(t.cache()); }},
    };
    for (const Case& k : cases) {
        SetUp();
        k.make(*this);
        mm_update(&mmd);
        EXPECT_EQ(captures, 1) << k.what;
        // The picture counts as ready even where a folder occupies the place of the cache file.
        EXPECT_EQ(mm.state, 1) << k.what;
    }
}

// A failure at frame 1000 sets the next try to 1600, 600 frames later. Frame 1599 is too early,
// 1600 and 2200 bring the second and third try, and after the third failure no wait is long
// enough.
TEST_F(MinimapImageTest, FailedCaptureRetriesThenGivesUpUntilTheLevelChanges) {
    capture_result = 0;
    mm_update(&mmd);
    EXPECT_EQ(captures, 1);
    EXPECT_EQ(mm.state, 2);
    EXPECT_EQ(mm.fails, 1);
    EXPECT_EQ(mm.retry_at, 1600u);
    g_frame = 1599;
    mm_update(&mmd);
    EXPECT_EQ(captures, 1);
    g_frame = 1600;
    mm_update(&mmd);
    EXPECT_EQ(captures, 2);
    g_frame = 2200;
    mm_update(&mmd);
    EXPECT_EQ(captures, 3);
    EXPECT_EQ(mm.fails, 3);
    g_frame = 100000;
    mm_update(&mmd);
    EXPECT_EQ(captures, 3) << "given up after the third";
    mmd.level = 0x0ABCE0;
    EXPECT_EQ(mm_update(&mmd), 1);
    EXPECT_EQ(captures, 4) << "a new level is tried again";
    EXPECT_EQ(mm.fails, 1);
    // A failed capture must leave no file, or the next visit would load it as a hit.
    EXPECT_FALSE(fs::exists(dir / "minimap" / "sarnel_0ABCDE.png"));
    bool said = false;
    // Comparing with 0 asks for the text at the very start of a line.
    for (const std::string& l : log_lines) said |= l.find("minimap: sarnel level 0ABCDE terrain not found (") == 0;
    EXPECT_TRUE(said);
}

// A capture is cached as an RGB PNG of its size, logged, and found again
// by the next visit to the level.
TEST_F(MinimapImageTest, CaptureIsCachedAsAnRgbPng) {
    EXPECT_EQ(mm_update(&mmd), 1) << "a new level starts over";
    ASSERT_EQ(captures, 1);
    EXPECT_EQ(mm.state, 1);
    ASSERT_EQ(log_lines.size(), 1u);
    char want[128];
    std::snprintf(want, sizeof want, "minimap: sarnel level 0ABCDE terrain captured (%dx%d, 7 ms)", (int)wide.w,
                  (int)wide.h);
    EXPECT_EQ(log_lines[0], want);
    int w = 0, h = 0, comp = 0;
    ASSERT_TRUE(stbi_info(cache().c_str(), &w, &h, &comp));
    EXPECT_EQ(w, wide.w);
    EXPECT_EQ(h, wide.h);
    EXPECT_EQ(comp, 3);
    // A copy, because mm_px is wiped and filled again from the file further down.
    const std::vector<uint32_t> captured(mm_px, mm_px + w * h);
    stbi_uc* rgb = stbi_load(cache().c_str(), &w, &h, &comp, 3);
    ASSERT_NE(rgb, nullptr);
    for (int i = 0; i < w * h; i++) {
        // Puts the three file bytes back into the layout of mm_px, with alpha on top, then red,
        // green and blue.
        const uint32_t c = 0xFF000000u | (uint32_t)rgb[3 * i] << 16 | (uint32_t)rgb[3 * i + 1] << 8 | rgb[3 * i + 2];
        ASSERT_EQ(c, captured[(size_t)i]) << i;
    }
    stbi_image_free(rgb);

    mm_forget();
    // With the buffer wiped and no second capture, the right pixel can only have come from the
    // file. Pixel 1 is checked because the stub makes pixel 0 plain black.
    std::memset(mm_px, 0, sizeof(uint32_t) * (size_t)(w * h));
    mm_update(&mmd);
    EXPECT_EQ(captures, 1);
    EXPECT_EQ(mm.state, 1);
    EXPECT_EQ(mm_px[1], captured[1]);
}

}  // namespace
