// The stand-ins' live scene: the level-6 interrupt counts frames, Start
// toggles flying, the flight-loop site then runs once per frame, and the
// D-pad moves the sprite.
#include <stb_image_write.h>

#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "machine/bus.h"
#include "machine/cpu.h"
#include "machine/game.h"
#include "machine/hostvars.h"
#include "machine/vdp_render.h"
#include "tests/game/standin.h"
#include "tests/support/testdata.h"

namespace {

void press(uint16_t buttons, int frames) {
    g_pad_buttons[0] = buttons;
    for (int i = 0; i < frames; i++) standin::frame();
    g_pad_buttons[0] = 0;
}

uint16_t vram_word(uint32_t a) { return (uint16_t)(g_vram[a] << 8 | g_vram[a + 1]); }

}  // namespace

TEST(StandinScene, FlyingRunsTheFlightLoopOncePerFrame) {
    for (int i = 0; i < g_game_count; i++) {
        const GameInfo* g = g_games[i];
        SCOPED_TRACE(g->id);
        REQUIRE_STANDIN(g);
        ASSERT_TRUE(standin::boot(g));
        uint16_t frames = gen_read16(standin::FRAMES);
        press(0, 3);
        EXPECT_EQ(gen_read16(standin::FRAMES), frames + 3);  // one interrupt per frame
        EXPECT_EQ(g_ws_flight_frame, 0u);

        press(PAD_START, 2);
        press(0, 12);  // the level start fills the plane first
        ASSERT_EQ(gen_read16(standin::FLYING), 1);
        for (int f = 0; f < 3; f++) {
            uint16_t passes = gen_read16(standin::FLIGHT_COUNT);
            standin::frame();
            EXPECT_EQ(gen_read16(standin::FLIGHT_COUNT), passes + 1);
            EXPECT_EQ(g_ws_flight_frame, g_frame - 1);
        }
        press(PAD_START, 1);
        press(0, 1);
        EXPECT_EQ(gen_read16(standin::FLYING), 0);
        uint16_t passes = gen_read16(standin::FLIGHT_COUNT);
        press(0, 2);
        EXPECT_EQ(gen_read16(standin::FLIGHT_COUNT), passes);
    }
}

TEST(StandinScene, DpadMovesTheSpriteAndTheCountersShow) {
    for (int i = 0; i < g_game_count; i++) {
        const GameInfo* g = g_games[i];
        SCOPED_TRACE(g->id);
        REQUIRE_STANDIN(g);
        ASSERT_TRUE(standin::boot(g));
        press(0, 2);
        uint16_t x = vram_word(0xF006), y = vram_word(0xF000);
        press(PAD_RIGHT | PAD_DOWN, 10);
        press(0, 1);
        EXPECT_EQ(vram_word(0xF006), x + 10);
        EXPECT_EQ(vram_word(0xF000), y + 10);
        press(PAD_LEFT, 4);
        press(0, 1);
        EXPECT_EQ(vram_word(0xF006), x + 6);

        // The RAM word at 0xFF0100 in four hex digits (tile 1 + digit) on
        // row 8 from column 10 of plane A.
        gen_write16(0xFF0100, 0x3A7F);
        press(0, 2);
        const uint16_t want[4] = {1 + 3, 1 + 0xA, 1 + 7, 1 + 0xF};
        for (int d = 0; d < 4; d++) { EXPECT_EQ(vram_word(0x2000 + (8 * 64 + 10 + d) * 2), want[d]) << d; }
    }
}

// The picture itself: the title row in white on the dark blue backdrop and
// the sprite where the sprite table puts it. Each run leaves the frames in
// the build folder (standin_<id>.png) for a look.
TEST(StandinScene, PictureShowsTheSlotNameAndTheSprite) {
    std::vector<uint32_t> fb(VDP_LINES * VDP_MAX_WIDTH);
    for (int i = 0; i < g_game_count; i++) {
        const GameInfo* g = g_games[i];
        SCOPED_TRACE(g->id);
        REQUIRE_STANDIN(g);
        ASSERT_TRUE(standin::boot(g));
        press(PAD_RIGHT, 20);
        press(0, 2);
        RenderOpts opts{};
        vdp_render(fb.data(), VDP_MAX_WIDTH, &opts);
        ASSERT_EQ(vdp_display_width(), 320);
        const uint32_t backdrop = vdp_color(0x0400), white = vdp_color(0x0EEE);
        EXPECT_EQ(fb[0], backdrop);
        // Row 2 of cells (lines 16-23) holds the name from column 2.
        int lit = 0;
        for (int y = 16; y < 24; y++)
            for (int x = 16; x < 16 + 8 * 15; x++) lit += fb[y * VDP_MAX_WIDTH + x] == white;
        EXPECT_GT(lit, 100);
        // The sprite's inner colour at its table position.
        int sx = vram_word(0xF006) - 128, sy = vram_word(0xF000) - 128;
        EXPECT_EQ(sx, 180);
        EXPECT_EQ(fb[(sy + 3) * VDP_MAX_WIDTH + sx + 3], vdp_color(0x0E60));

        std::vector<uint8_t> rgba(320 * VDP_LINES * 4);
        for (int y = 0; y < VDP_LINES; y++)
            for (int x = 0; x < 320; x++) {
                uint32_t c = fb[y * VDP_MAX_WIDTH + x];
                uint8_t* o = &rgba[(y * 320 + x) * 4];
                o[0] = (uint8_t)(c >> 16), o[1] = (uint8_t)(c >> 8), o[2] = (uint8_t)c, o[3] = 255;
            }
        std::string out = vt::binary_dir().empty() ? "" : vt::binary_dir() + "/standin_" + g->id + ".png";
        if (!out.empty()) {
            EXPECT_TRUE(stbi_write_png(out.c_str(), 320, VDP_LINES, 4, rgba.data(), 320 * 4));
        }
    }
}
