// The widescreen world on the three translated stand-ins, through the
// shell's callbacks: at extension 120 the side columns drawn from the
// level's map equal the console's own picture with the camera 120 pixels
// further left or right (sprites hidden, the HUD rows left out), and with
// the stand-in's terrain streaming stopped the builder refuses the map, so
// play ends and the side columns stay black.
#include <stb_image_write.h>

#include <cstdlib>
#include <vector>
#include <gtest/gtest.h>

#include "machine/bus.h"
#include "machine/cpu.h"
#include "machine/game.h"
#include "machine/hostvars.h"
#include "machine/vdp_render.h"
#include "games/records.h"
#include "shell/callbacks.h"
#include "shell/shell.h"
#include "tests/game/standin.h"

namespace {

constexpr uint32_t NOSTREAM = 0xFF0170, SPRITES = 0xF000;
constexpr int EXT = 120, HUD_LINES = 16;

void frames(int n, uint16_t pad = 0) {
    g_pad_buttons[0] = pad;
    for (int i = 0; i < n; i++) {
        gen_vblank_cb = on_vblank;
        gen_frame_cb = on_frame;
        cpu_run_frame();
    }
    g_pad_buttons[0] = 0;
}

bool start(const GameInfo* g, int ext) {
    g_ws_ext = ext;
    g_ws_win = ext < 56 ? ext : 56;
    if (!standin::boot(g)) return false;
    game = g;
    use_script = 1;
    settle = 0;
    frame_out.hud_ok = 0;
    for (int& c : g_cheat) c = 0;
    frame_out.ropts = RenderOpts{};
    frame_out.ropts.ext_left = frame_out.ropts.ext_right = ext;
    return true;
}

// The picture as the shell would draw it now, without sprites.
std::vector<uint32_t> picture() {
    uint8_t saved[8];
    std::copy(g_vram + SPRITES, g_vram + SPRITES + 8, saved);
    std::fill(g_vram + SPRITES, g_vram + SPRITES + 8, 0);  // one sprite, off screen, ending the list
    std::vector<uint32_t> px(VDP_LINES * VDP_MAX_WIDTH);
    vdp_render(px.data(), VDP_MAX_WIDTH, &frame_out.ropts);
    std::copy(saved, saved + 8, g_vram + SPRITES);
    return px;
}

}  // namespace

TEST(WorldLive, SideColumnsMatchTheConsolesOwnPicture) {
    for (int i = 0; i < g_game_count; i++) {
        const GameInfo* g = g_games[i];
        SCOPED_TRACE(g->id);
        REQUIRE_STANDIN(g);
        ASSERT_TRUE(start(g, EXT));
        frames(1, PAD_START);
        frames(40);
        ASSERT_TRUE(frame_out.hud_ok);
        ASSERT_NE(frame_out.ropts.plane_b, nullptr) << "in play at 120 the world planes are drawn";
        // Room on both sides inside the camera limits, which the extension narrows.
        frames(75, PAD_RIGHT);
        frames(60);
        int camx = 0, camy = 0;
        g->camera(&camx, &camy);
        const std::vector<uint32_t> wide = picture();
        // The same world with the camera further left, then further right,
        // drawn by the console alone.
        const int w = 320 + 2 * EXT;
        for (int side : {-1, 1}) {
            frames(EXT / 2, side < 0 ? PAD_LEFT : PAD_RIGHT);  // 2 pixels a frame
            frames(side < 0 ? 60 : 120, 0);  // the streaming catches up
            int x = 0, y = 0;
            g->camera(&x, &y);
            ASSERT_EQ(x, camx + side * EXT);
            ASSERT_EQ(y, camy);
            const RenderOpts keep = frame_out.ropts;
            frame_out.ropts = RenderOpts{};
            const std::vector<uint32_t> own = picture();
            frame_out.ropts = keep;
            int bad = 0, drawn = 0;
            for (int line = HUD_LINES; line < VDP_LINES; line++)
                for (int c = 0; c < EXT; c++) {
                    const int wx = side < 0 ? c : w - EXT + c;      // in the wide picture
                    const int ox = side < 0 ? c : 320 - EXT + c;    // in the console's
                    drawn += own[(size_t)line * VDP_MAX_WIDTH + ox] != own[0];
                    if (wide[(size_t)line * VDP_MAX_WIDTH + wx] != own[(size_t)line * VDP_MAX_WIDTH + ox] && bad++ < 5)
                        ADD_FAILURE() << (side < 0 ? "left" : "right") << " column " << c << " line " << line;
                }
            EXPECT_EQ(bad, 0);
            if (bad && std::getenv("WORLD_PNG")) {
                auto dump = [](const std::vector<uint32_t>& px, int w, const char* name) {
                    std::vector<uint8_t> rgba((size_t)w * VDP_LINES * 4);
                    for (int y = 0; y < VDP_LINES; y++)
                        for (int x = 0; x < w; x++) {
                            const uint32_t c = px[(size_t)y * VDP_MAX_WIDTH + x];
                            uint8_t* o = &rgba[((size_t)y * w + x) * 4];
                            o[0] = (uint8_t)(c >> 16), o[1] = (uint8_t)(c >> 8), o[2] = (uint8_t)c, o[3] = 255;
                        }
                    stbi_write_png(name, w, VDP_LINES, 4, rgba.data(), w * 4);
                };
                dump(wide, w, "/tmp/wide.png");
                dump(own, 320, "/tmp/own.png");
            }
            EXPECT_GT(drawn, 200) << "the compared columns show terrain";
            if (side < 0) frames(EXT / 2, PAD_RIGHT);  // back where the wide picture was taken
        }
    }
    g_ws_ext = g_ws_win = 0;
}

TEST(WorldLive, StoppedStreamingFailsTheMapAndBlacksTheSides) {
    for (int i = 0; i < g_game_count; i++) {
        const GameInfo* g = g_games[i];
        SCOPED_TRACE(g->id);
        REQUIRE_STANDIN(g);
        ASSERT_TRUE(start(g, EXT));
        frames(1, PAD_START);
        frames(40);
        ASSERT_TRUE(frame_out.hud_ok);
        WsPlane planes[2];
        EXPECT_EQ(g->ws_world(planes, EXT, EXT), 1);
        gen_write16(NOSTREAM, 1);
        frames(60, PAD_RIGHT | PAD_DOWN);  // the held rectangle moves on, the plane does not
        EXPECT_EQ(g->ws_world(planes, EXT, EXT), 0);
        EXPECT_FALSE(frame_out.hud_ok);
        // Outside play the side columns are black.
        for (int line = 0; line < VDP_LINES; line += 7)
            for (int c = 0; c < EXT; c += 5) {
                ASSERT_EQ(frame_out.fb[(size_t)line * FB_W + c], 0xFF000000u) << line << "," << c;
                ASSERT_EQ(frame_out.fb[(size_t)line * FB_W + EXT + 320 + c], 0xFF000000u) << line << "," << c;
            }
        // The stale cells stay until the plane is filled again: land and
        // take off.
        gen_write16(NOSTREAM, 0);
        frames(1, PAD_START);
        frames(2);
        frames(1, PAD_START);
        frames(80);  // after a failed map the shell waits 30 built frames
        EXPECT_EQ(g->ws_world(planes, EXT, EXT), 1);
        EXPECT_TRUE(frame_out.hud_ok);
    }
    g_ws_ext = g_ws_win = 0;
}
