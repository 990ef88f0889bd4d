// The game overlays (threat arrows, status HUD, armour alert, minimap) drawn
// from a test game's adapters and synthetic HUD, minimap and threat records
// on SDL's software renderer: their conditions and geometry from the layout
// they report, their colours from pixels read back. Each picture case also
// leaves a PNG in the build tree to look at.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "machine/bus.h"
#include "machine/game.h"
#include "shell/callbacks.h"
#include "shell/minimap_data.h"
#include "shell/overlays/overlays.h"
#include "shell/settings.h"
#include "shell/threats.h"
#include "shell/ui.h"

#include <stb_image_write.h>

namespace {

HudStatus test_hud;
int cam_x, cam_y, cam_ok = 1;
int name_result = 1;

int t_ws_active(void) { return 1; }
int t_hud(HudStatus* out) {
    *out = test_hud;
    return 1;
}
int t_camera(int* x, int* y) {
    *x = cam_x;
    *y = cam_y;
    return cam_ok;
}
int t_name(int index, char* buf, int len) {
    std::snprintf(buf, (size_t)len, "Radar site %d", index);
    return name_result;
}

const MapView test_view = {40, 24, 5, 0xFF0000, 8, 0, 0};
GameInfo test_game() {
    GameInfo g{};
    g.id = "test";
    g.ws_active = t_ws_active;
    g.hud = t_hud;
    g.camera = t_camera;
    g.minimap_name = t_name;
    g.mview = &test_view;
    return g;
}

struct Canvas {
    SDL_Surface* surface = nullptr;
    SDL_Renderer* ren = nullptr;
    int w, h;
    Canvas(int w_, int h_) : w(w_), h(h_) {
        surface = SDL_CreateSurface(w, h, SDL_PIXELFORMAT_RGBA32);
        ren = SDL_CreateSoftwareRenderer(surface);
        ui_init(ren);
    }
    ~Canvas() {
        ui_shutdown();
        SDL_DestroyRenderer(ren);
        SDL_DestroySurface(surface);
    }
    SDL_Color at(float vx, float vy) {  // a canvas point
        SDL_FlushRenderer(ren);
        float ox = 0, oy = 0;
        ui_offset(&ox, &oy);
        const int x = (int)(vx * ui_scale() + ox), y = (int)(vy * ui_scale() + oy);
        SDL_Color c{};
        SDL_ReadSurfacePixel(surface, x, y, &c.r, &c.g, &c.b, &c.a);
        return c;
    }
    void save(const std::string& name) {
        SDL_FlushRenderer(ren);
        const char* dir = std::getenv("VANTOR_BINARY_DIR");
        std::filesystem::path p = std::filesystem::path(dir ? dir : ".") / "overlay_shots";
        std::filesystem::create_directories(p);
        stbi_write_png((p / name).string().c_str(), surface->w, surface->h, 4, surface->pixels, surface->pitch);
    }
};

bool near(SDL_Color c, int r, int g, int b, int tol = 10) {
    return std::abs(c.r - r) <= tol && std::abs(c.g - g) <= tol && std::abs(c.b - b) <= tol;
}

class Overlays : public ::testing::Test {
public:
    GameInfo game = test_game();
    OverlayView v{};

    void SetUp() override {
        settings_defaults(&g_set);
        g_difficulty = 1;
        frame_out.hud_ok = 1;
        test_hud = HudStatus{80, 100, 60, 100, 2, 4, 3, 120, 14, 4};
        cam_x = cam_y = 0;
        cam_ok = 1;
        name_result = 1;
        std::memset(&threats, 0, sizeof threats);
        std::memset(&mmd, 0, sizeof mmd);
        mmd_ok = 1;
        mmd.min_x = 0, mmd.min_y = 0, mmd.max_x = 160 * 32, mmd.max_y = 120 * 32;
        mmd.selected = 1;
        mm_show_until_ns = 0;
        view(1280, 720, 320);
    }
    // The picture fitted 4:3 and centred in a w x h output.
    void view(int w, int h, int fb_w) {
        v = OverlayView{};
        v.game = &game;
        v.fb_w = fb_w;
        const float pw = (float)h * 4 / 3 * (float)fb_w / 320;
        v.game_dst[0] = std::floor(((float)w - pw) / 2);
        v.game_dst[1] = 0;
        v.game_dst[2] = pw;
        v.game_dst[3] = (float)h;
        v.ms = 0;
    }
    void threat(int i, int x2, int y2) {
        threats.x[i] = threats.x2[i] = (int16_t)x2;
        threats.y[i] = threats.y2[i] = (int16_t)y2;
        threats.flag[i] = 1;
        if (threats.count <= i) threats.count = i + 1;
    }
    const OverlayLayout* draw(Canvas& c) {
        SDL_SetRenderDrawColor(c.ren, 0, 0, 0, 255);
        SDL_RenderClear(c.ren);
        ui_begin(c.w, c.h);
        overlays_draw(&v);
        return overlays_layout();
    }
};

// Where a threat sits relative to the 320 x 224 picture (camera at 0, 0)
// and whether it gets an arrow: 8 pixels past any edge is still on screen.
TEST_F(Overlays, ArrowOnlyPastTheEightPixelBorder) {
    Canvas c(1280, 720);
    struct Case {
        int x2, y2, arrows;
    } cases[] = {
        {-8, 112, 0}, {-9, 112, 1}, {327, 112, 0}, {328, 112, 1},
        {160, -8, 0}, {160, -9, 1}, {160, 231, 0}, {160, 232, 1},
    };
    for (const Case& k : cases) {
        std::memset(&threats, 0, sizeof threats);
        threat(0, k.x2, k.y2);
        EXPECT_EQ(draw(c)->arrows, k.arrows) << k.x2 << "," << k.y2;
    }
    // 9 pixels left on the middle row: on the left edge, 10 frame-buffer
    // pixels in (hw = 150), so at 160 + 10 x 3 canvas units.
    std::memset(&threats, 0, sizeof threats);
    threat(0, -9, 112);
    const OverlayLayout* l = draw(c);
    ASSERT_EQ(l->arrows, 1);
    EXPECT_NEAR(l->arrow_x[0], 190.0f, 0.5f);
    EXPECT_NEAR(l->arrow_y[0], 360.0f, 0.5f);
    const SDL_Color px = c.at(l->arrow_x[0] - 4, l->arrow_y[0]);
    EXPECT_GT(px.r, 150) << (int)px.g;
    EXPECT_LT(px.g, 80);
    // The camera and the left extension move the screen under the threat.
    cam_x = 100;
    v.ext_left = 0;
    EXPECT_EQ(draw(c)->arrows, 1);
    threats.x2[0] = 100 - 8;
    EXPECT_EQ(draw(c)->arrows, 0);
    v.ext_left = -1;
    EXPECT_EQ(draw(c)->arrows, 1);
}

TEST_F(Overlays, ArrowConditions) {
    Canvas c(1280, 720);
    threat(0, -200, 50);
    threat(1, 600, 500);
    ASSERT_EQ(draw(c)->arrows, 2);
    struct Case {
        const char* what;
        void (*set)(Overlays*);
    } cases[] = {
        {"Original", [](Overlays*) { g_difficulty = 2; }},
        {"menu open", [](Overlays* t) { t->v.menu_open = 1; }},
        {"setting off", [](Overlays*) { g_set.threat_markers = 0; }},
        {"no camera", [](Overlays*) { cam_ok = 0; }},
        {"flags clear", [](Overlays*) { threats.flag[0] = threats.flag[1] = 0; }},
        {"no game", [](Overlays* t) { t->v.game = nullptr; }},
    };
    for (const Case& k : cases) {
        SetUp();
        threat(0, -200, 50);
        threat(1, 600, 500);
        k.set(this);
        EXPECT_EQ(draw(c)->arrows, 0) << k.what;
    }
}

TEST_F(Overlays, PulseFromAQuarterOfTheArmourDown) {
    Canvas c(1280, 720);
    struct Case {
        int armor, max, warning;
        bool pulse;
    } cases[] = {
        {25, 100, 1, true}, {26, 100, 1, false}, {1, 100, 1, true}, {0, 100, 1, false},
        {3, 12, 1, true},   {4, 12, 1, false},   {25, 100, 0, false}, {0, 0, 1, false},
    };
    for (const Case& k : cases) {
        test_hud.armor = k.armor;
        test_hud.armor_max = k.max;
        g_set.armor_warning = k.warning;
        const OverlayLayout* l = draw(c);
        EXPECT_EQ(l->pulse >= 0, k.pulse) << k.armor << "/" << k.max;
        EXPECT_EQ(l->hud_drawn, 1);
    }
}

// With the HUD off only a pulsing alert shows, placed like the HUD.
TEST_F(Overlays, ArmourAlertStandsAlone) {
    Canvas c(1280, 720);
    g_set.status_hud = 0;
    test_hud.armor = 60;
    const OverlayLayout* l = draw(c);
    EXPECT_FALSE(l->hud_drawn || l->alert_drawn);
    test_hud.armor = 20;
    g_set.hud_pos = 3;
    g_set.minimap = 0;
    l = draw(c);
    EXPECT_FALSE(l->hud_drawn);
    ASSERT_TRUE(l->alert_drawn);
    EXPECT_NEAR(l->hud[0] + l->hud[2], 1120.0f - 14.0f, 0.5f);
    EXPECT_NEAR(l->hud[1] + l->hud[3], 720.0f - 12.0f, 0.5f);
    c.save("alert_1280x720.png");
    v.menu_open = 1;
    EXPECT_FALSE(draw(c)->alert_drawn);
}

TEST_F(Overlays, LoadPipsUpToTwelve) {
    Canvas c(1280, 720);
    struct Case {
        int cap, pips;
    } cases[] = {{1, 1}, {12, 12}, {13, 0}, {0, 0}};
    for (const Case& k : cases) {
        test_hud.load_max = k.cap;
        test_hud.load = 1;
        EXPECT_EQ(draw(c)->pips, k.pips) << k.cap;
    }
}

// The HUD in each corner at three armour fractions, and its colours.
TEST_F(Overlays, HudCornersAndBarColours) {
    struct Size {
        int w, h;
    } sizes[] = {{1280, 720}, {1920, 1080}, {2560, 1080}};
    for (const Size& s : sizes) {
        Canvas c(s.w, s.h);
        view(s.w, s.h, 320);
        for (int pos = 0; pos < 4; pos++) {
            g_set.hud_pos = pos;
            g_set.minimap = 0;
            const int armor[3] = {60, 40, 20};
            for (int a : armor) {
                test_hud.armor = a;
                test_hud.fuel = a;
                const OverlayLayout* l = draw(c);
                ASSERT_TRUE(l->hud_drawn);
                float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
                ui_to_virtual(v.game_dst[0], v.game_dst[1], &x0, &y0);
                ui_to_virtual(v.game_dst[0] + v.game_dst[2], v.game_dst[1] + v.game_dst[3], &x1, &y1);
                const float b = std::fmax(0.55f, (y1 - y0) / 720);
                if (pos & 1) EXPECT_NEAR(l->hud[0] + l->hud[2], x1 - 14 * b, 0.5f);
                else EXPECT_NEAR(l->hud[0], x0 + 14 * b, 0.5f);
                if (pos & 2) EXPECT_NEAR(l->hud[1] + l->hud[3], y1 - 12 * b, 0.5f);
                else EXPECT_NEAR(l->hud[1], y0 + 12 * b, 0.5f);
            }
        }
        // Fuel bar colour by fraction, read inside the bar's first pixels.
        g_set.hud_pos = 0;
        g_set.armor_warning = 0;
        struct Fill {
            int fuel, r, g, b;
        } fills[] = {{60, 118, 150, 64}, {50, 242, 178, 58}, {26, 242, 178, 58}, {25, 214, 74, 52}};
        for (const Fill& f : fills) {
            test_hud.fuel = f.fuel;
            const OverlayLayout* l = draw(c);
            // Locate the bar from the label width: x + q + lw, second row.
            float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            ui_to_virtual(v.game_dst[0], v.game_dst[1], &x0, &y0);
            ui_to_virtual(v.game_dst[0] + v.game_dst[2], v.game_dst[1] + v.game_dst[3], &x1, &y1);
            const float b = std::fmax(0.55f, (y1 - y0) / 720);
            const int F = b >= 1.25f ? 1 : 0;
            const float r = 0.92f * ui_line_h(F), q = 7 * b, lw = 10 * b + ui_text_w(F, "ARMOR");
            const SDL_Color px = c.at(l->hud[0] + q + lw + 2, l->hud[1] + q + r + 0.47f * r);
            EXPECT_TRUE(near(px, f.r, f.g, f.b, 24))
                << f.fuel << ": " << (int)px.r << "," << (int)px.g << "," << (int)px.b;
        }
        test_hud.fuel = 60;
        for (int pos = 0; pos < 4; pos++) {
            g_set.hud_pos = pos;
            test_hud.armor = pos == 3 ? 20 : pos == 2 ? 40 : 60;
            draw(c);
            c.save("hud_" + std::to_string(pos) + "_" + std::to_string(s.w) + "x" + std::to_string(s.h) + ".png");
        }
    }
}

TEST_F(Overlays, MinimapHeightFromTheSizeSetting) {
    Canvas c(1280, 720);
    g_set.status_hud = 0;
    struct Case {
        int size;
        float frac;
    } cases[] = {{0, 0.24f}, {1, 0.32f}, {2, 0.42f}, {24, 0.24f}, {50, 0.50f}};
    for (const Case& k : cases) {
        g_set.minimap_size = k.size;
        const OverlayLayout* l = draw(c);
        ASSERT_TRUE(l->minimap_drawn);
        EXPECT_NEAR(l->map[3], 720.0f * k.frac, 0.01f) << k.size;
    }
    // A wide map is held to half the picture's width.
    mmd.max_x = 600 * 32;
    mmd.max_y = 40 * 32;
    g_set.minimap_size = 60;
    const OverlayLayout* l = draw(c);
    EXPECT_NEAR(l->map[2], 480.0f, 0.01f);
    // A terrain rectangle under 16 map pixels: no minimap.
    mmd.max_y = 15 * 32 - 24 * 32;
    EXPECT_FALSE(draw(c)->minimap_drawn);
}

TEST_F(Overlays, MinimapStepsPastTheHudInItsCorner) {
    Canvas c(1280, 720);
    struct Case {
        int hud_pos, minimap_pos;
        bool bottom, moved;
    } cases[] = {
        {3, 1, true, true},  {1, 1, true, false}, {0, 3, false, true}, {2, 0, true, true},
        {0, 0, true, false}, {3, 0, true, false}, {1, 2, false, true}, {3, 2, false, false},
    };
    for (const Case& k : cases) {
        g_set.hud_pos = k.hud_pos;
        g_set.minimap_pos = k.minimap_pos;
        const OverlayLayout* l = draw(c);
        ASSERT_TRUE(l->hud_drawn && l->minimap_drawn);
        const float* m = l->minimap;
        if (!k.moved) EXPECT_NEAR(k.bottom ? m[1] + m[3] : m[1], k.bottom ? 720.0f - 12 : 12.0f, 0.01f);
        else if (k.bottom) EXPECT_NEAR(m[1] + m[3], l->hud[1] - 8, 0.01f);
        else EXPECT_NEAR(m[1], l->hud[1] + l->hud[3] + 8, 0.01f);
    }
}

// With the HUD off, the pulsing armour alert takes the HUD's place and the
// minimap in that corner steps past it, so neither hides the other; once
// the alert stops, the minimap goes back to the corner.
TEST_F(Overlays, MinimapStepsPastTheArmourAlert) {
    Canvas c(1280, 720);
    g_set.status_hud = 0;
    g_set.hud_pos = 3;
    g_set.minimap_pos = 1;
    test_hud.armor = 20;
    const OverlayLayout* l = draw(c);
    ASSERT_TRUE(l->alert_drawn && l->minimap_drawn);
    EXPECT_NEAR(l->minimap[1] + l->minimap[3], l->hud[1] - 8, 0.01f);
    c.save("alert_minimap_1280x720.png");
    g_set.hud_pos = 0;
    g_set.minimap_pos = 3;
    l = draw(c);
    ASSERT_TRUE(l->alert_drawn);
    EXPECT_NEAR(l->minimap[1], l->hud[1] + l->hud[3] + 8, 0.01f);
    g_set.minimap_pos = 1;  // another corner: stays put
    l = draw(c);
    EXPECT_NEAR(l->minimap[1] + l->minimap[3], 720.0f - 12, 0.01f);
    g_set.minimap_pos = 3;
    test_hud.armor = 60;  // no alert: the corner is the minimap's
    l = draw(c);
    EXPECT_FALSE(l->alert_drawn);
    EXPECT_NEAR(l->minimap[1], 12.0f, 0.01f);
}

TEST_F(Overlays, MinimapNameSuffixAndHighlight) {
    Canvas c(1280, 720);
    mmd.selected = 3;
    struct Case {
        int result;
        const char* name;
    } cases[] = {{1, "Radar site 3"}, {0, "Radar site 3"}, {2, "Radar site 3  (?)"}, {-1, ""}};
    for (const Case& k : cases) {
        name_result = k.result;
        EXPECT_STREQ(draw(c)->name, k.name) << k.result;
    }
    name_result = 1;
    mm_show_until_ns = 5000;
    v.now_ns = 4999;
    EXPECT_TRUE(draw(c)->name_lit);
    v.now_ns = 5000;
    EXPECT_FALSE(draw(c)->name_lit);
}

// Units, threats, the marker and the player at their map positions, and the
// selected objective's units blinking every 250 ms.
TEST_F(Overlays, MinimapMarksAndBlink) {
    Canvas c(1280, 720);
    g_set.status_hud = 0;
    g_set.minimap_threats = 1;
    mmd.nunits = 3;
    mmd.units[0] = MinimapUnit{32 * 20, 32 * 20, 1, 1, 1, 0, 0};  // selected objective
    mmd.units[1] = MinimapUnit{32 * 60, 32 * 40, 2, 1, 1, 0, 0};  // another objective
    mmd.units[2] = MinimapUnit{32 * 100, 32 * 80, 2, 0, 1, 0, 0};  // ungrouped
    threat(0, 32 * 130, 32 * 30);
    threats.flag[0] = 0;  // the minimap shows the list whatever the flags
    mmd.marker_shown = 1, mmd.marker_x = 32 * 140, mmd.marker_y = 32 * 100;
    mmd.player_shown = 1, mmd.player_x = 32 * 80, mmd.player_y = 32 * 60;
    const OverlayLayout* l = draw(c);
    ASSERT_TRUE(l->minimap_drawn);
    // rx = x0 = 40, ry = y0 = 24, so map pixel p sits at (p + 0.5) g.
    const float g = l->map[3] / 120.0f;
    auto at = [&](int mx, int my) { return c.at(l->map[0] + ((float)mx + 0.5f) * g, l->map[1] + ((float)my + 0.5f) * g); };
    EXPECT_TRUE(near(at(20, 20), 255, 214, 72, 30));
    EXPECT_TRUE(near(at(60, 40), 220, 96, 52, 30));
    EXPECT_TRUE(near(at(100, 80), 120, 220, 230, 30));
    EXPECT_TRUE(near(at(130, 30), 255, 60, 48, 30));
    EXPECT_TRUE(near(at(140, 100), 90, 150, 230, 30));
    EXPECT_TRUE(near(at(80, 60), 250, 250, 240, 30));
    c.save("minimap_1280x720.png");
    v.ms = 250;
    draw(c);
    const SDL_Color dim = at(20, 20);
    EXPECT_LT(dim.r, 180);
    EXPECT_TRUE(near(at(60, 40), 220, 96, 52, 30));
    v.ms = 500;
    draw(c);
    EXPECT_TRUE(near(at(20, 20), 255, 214, 72, 30));
    g_set.minimap_threats = 0;
    draw(c);
    EXPECT_FALSE(near(at(130, 30), 255, 60, 48, 30));
}

// A terrain picture brings its own rectangle (here 2:1, unlike the data's
// bounds) and is drawn at alpha 205; the marks are placed against it.
TEST_F(Overlays, MinimapOverTerrain) {
    Canvas c(1280, 720);
    g_set.status_hud = 0;
    SDL_Texture* t = SDL_CreateTexture(c.ren, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, 64, 32);
    ASSERT_NE(t, nullptr);
    static uint32_t px[64 * 32];
    for (uint32_t& p : px) p = 0xFF00FF00u;  // opaque green in RGBA32 on little-endian: A B G R
    SDL_UpdateTexture(t, nullptr, px, 64 * 4);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    v.terrain = t;
    v.terrain_rect[0] = 50, v.terrain_rect[1] = 30, v.terrain_rect[2] = 64, v.terrain_rect[3] = 32;
    mmd.player_shown = 1, mmd.player_x = 32 * 20, mmd.player_y = 32 * 10;  // map pixel (60, 34)
    const OverlayLayout* l = draw(c);
    ASSERT_TRUE(l->minimap_drawn);
    EXPECT_NEAR(l->map[2], 2 * l->map[3], 0.01f);
    const SDL_Color in = c.at(l->map[0] + 4, l->map[1] + 4);
    EXPECT_NEAR(in.g, 205 + 17 * 50 / 255, 12) << (int)in.r << "," << (int)in.g << "," << (int)in.b;
    EXPECT_LT(in.r, 20);
    const float g = l->map[3] / 32;
    EXPECT_TRUE(near(c.at(l->map[0] + (10 + 0.5f) * g, l->map[1] + (4 + 0.5f) * g), 250, 250, 240, 30));
    c.save("minimap_terrain_1280x720.png");
    SDL_DestroyTexture(t);
}

TEST_F(Overlays, MinimapConditions) {
    Canvas c(1280, 720);
    ASSERT_TRUE(draw(c)->minimap_drawn);
    g_set.minimap = 0;
    EXPECT_FALSE(draw(c)->minimap_drawn);
    SetUp();
    mmd_ok = 0;
    EXPECT_FALSE(draw(c)->minimap_drawn);
    SetUp();
    frame_out.hud_ok = 0;
    const OverlayLayout* l = draw(c);
    EXPECT_FALSE(l->minimap_drawn || l->hud_drawn);
    SetUp();
    v.menu_open = 1;
    EXPECT_FALSE(draw(c)->minimap_drawn);
    SetUp();
    game.mview = nullptr;
    EXPECT_FALSE(draw(c)->minimap_drawn);
}

// Every overlay at once on the three output shapes, arrows on every edge.
TEST_F(Overlays, Screenshots) {
    struct Size {
        int w, h;
    } sizes[] = {{1280, 720}, {1920, 1080}, {2560, 1080}};
    for (const Size& s : sizes) {
        SetUp();
        Canvas c(s.w, s.h);
        view(s.w, s.h, 320);
        g_set.minimap_threats = 1;
        g_set.minimap_pos = 1;
        g_set.hud_pos = 3;
        test_hud.armor = 20;
        v.ms = 100;
        threat(0, -60, 100);
        threat(1, 400, 40);
        threat(2, 160, -300);
        threat(3, 100, 600);
        threat(4, -900, -900);
        mmd.nunits = 2;
        mmd.units[0] = MinimapUnit{32 * 20, 32 * 20, 1, 1, 1, 0, 0};
        mmd.units[1] = MinimapUnit{32 * 90, 32 * 70, 2, 1, 1, 0, 0};
        mmd.player_shown = 1, mmd.player_x = 32 * 80, mmd.player_y = 32 * 60;
        mmd.marker_shown = 1, mmd.marker_x = 32 * 140, mmd.marker_y = 32 * 100;
        name_result = 2;
        mm_show_until_ns = 1;
        const OverlayLayout* l = draw(c);
        EXPECT_EQ(l->arrows, 5);
        EXPECT_TRUE(l->hud_drawn && l->minimap_drawn);
        c.save("all_" + std::to_string(s.w) + "x" + std::to_string(s.h) + ".png");
    }
}

// SA_THREAT_DEBUG: a frame on the player and on every flagged threat on
// screen (the arrows' complement), each logged with the frame number; none
// without the switch.
TEST_F(Overlays, ThreatDebugFramesAndLogLines) {
    Canvas c(1280, 720);
    cam_x = 100, cam_y = 50;
    mmd.player_shown = 1, mmd.player_x = 260, mmd.player_y = 162;  // the picture's centre
    threat(0, 100 - 8, 60);   // on screen, at its left border
    threat(1, 100 - 9, 60);   // just off: an arrow, no frame
    threat(2, 300, 150);      // on screen
    threats.flag[2] = 0;      // but not flagged
    threat(3, 420, 281);      // on screen, its bottom border
    v.frame = 777;
    static std::string log;
    log.clear();
    SDL_LogOutputFunction old_fn = nullptr;
    void* old_data = nullptr;
    SDL_GetLogOutputFunction(&old_fn, &old_data);
    SDL_SetLogOutputFunction([](void*, int, SDL_LogPriority, const char* m) { log += std::string(m) + "\n"; },
                             nullptr);
    ASSERT_EQ(SDL_setenv_unsafe("SA_THREAT_DEBUG", "1", 1), 0);
    const OverlayLayout* l = draw(c);
    SDL_unsetenv_unsafe("SA_THREAT_DEBUG");
    SDL_SetLogOutputFunction(old_fn, old_data);
    EXPECT_EQ(l->arrows, 1);
    ASSERT_EQ(l->debug_frames, 3);
    // A frame-buffer pixel is 3 canvas units across and 720 / 224 down; the
    // player sits at the centre of the picture (160 + 480, 360).
    const float sy = 720.0f / 224.0f;
    EXPECT_NEAR(l->debug_frame[0][0], 640 - 24, 0.5f);
    EXPECT_NEAR(l->debug_frame[0][1], 360 - 8 * sy, 0.5f);
    EXPECT_NEAR(l->debug_frame[0][2], 48, 0.5f);
    EXPECT_NEAR(l->debug_frame[0][3], 16 * sy, 0.5f);
    EXPECT_NEAR(l->debug_frame[1][0], 160 - 16 * 3, 0.5f);
    EXPECT_NEAR(l->debug_frame[2][1], (231 - 8) * sy, 0.5f);
    const SDL_Color edge = c.at(l->debug_frame[0][0] + 0.5f, 360);
    EXPECT_TRUE(near(edge, 120, 220, 230, 30)) << (int)edge.r << "," << (int)edge.g << "," << (int)edge.b;
    EXPECT_NE(log.find("threat dbg: frame 777 player 260,162 cam 100,50 ext 0 fb_w 320 threats 4\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("threat live 0 at screen -8,10 frame 777\n"), std::string::npos) << log;
    EXPECT_NE(log.find("threat live 3 at screen 320,231 frame 777\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("threat live 1 "), std::string::npos);
    EXPECT_EQ(log.find("threat live 2 "), std::string::npos);
    c.save("threat_debug.png");

    EXPECT_EQ(draw(c)->debug_frames, 0);  // the switch is gone
}

// SA_THREAT_WARP puts the first game's player beside the first flagged
// threat once a run, through the player object's motion record.
TEST(ThreatWarp, MovesTheFirstGamesPlayerOnce) {
    std::memset(g_ram, 0, sizeof g_ram);
    g_ram[0x251D] = 0xFF, g_ram[0x251E] = 0x30, g_ram[0x251F] = 0x00;  // object at 0xFF3000
    g_ram[0x3029] = 0xFF, g_ram[0x302A] = 0x40, g_ram[0x302B] = 0x10;  // record at 0xFF4010
    GameInfo sarnel{}, other{};
    sarnel.id = "sarnel";
    other.id = "morvai";
    std::memset(&threats, 0, sizeof threats);
    threats.count = 2;
    threats.x2[0] = 500, threats.y2[0] = -40, threats.flag[0] = 1;
    const auto word = [](int a) { return (int16_t)(g_ram[a] << 8 | g_ram[a + 1]); };
    threats_warp_rearm();
    EXPECT_EQ(threats_warp(&sarnel), 0);  // no switch
    ASSERT_EQ(SDL_setenv_unsafe("SA_THREAT_WARP", "1", 1), 0);
    EXPECT_EQ(threats_warp(&other), 0);
    threats.flag[0] = 0;
    EXPECT_EQ(threats_warp(&sarnel), 0);  // the first entry not flagged
    threats.flag[0] = 1;
    g_ram[0x3029] = 0;
    EXPECT_EQ(threats_warp(&sarnel), 0);  // no motion record
    g_ram[0x3029] = 0xFF;
    EXPECT_EQ(word(0x4010), 0);
    EXPECT_EQ(threats_warp(&sarnel), 1);
    EXPECT_EQ(word(0x4010), 590);
    EXPECT_EQ(word(0x4014), -10);
    threats.x2[0] = 0;
    EXPECT_EQ(threats_warp(&sarnel), 0);  // once a run
    EXPECT_EQ(word(0x4010), 590);
    SDL_unsetenv_unsafe("SA_THREAT_WARP");
    threats_warp_rearm();
}

// The on-screen message keeps clear of the HUD in its corner (its weapons
// row is the box's bottom), the minimap, the FPS line and the open menu's
// header with its PAUSED title; with nothing in the way it stays top left.
TEST_F(Overlays, MessageCoversNeitherTheHudNorTheMenuTitle) {
    Canvas c(1280, 720);
    v.osd = "Quick saved to the states folder of this game";
    v.osd_until = ~uint64_t{0};
    struct Case {
        const char* what;
        int hud_pos, minimap_pos, menu_open, show_fps, widescreen;
        float x, y;  // -1: anywhere clear
    } cases[] = {
        {"HUD top left, 4:3", 0, 1, 0, 0, 0, -1, -1},
        {"HUD top left, wide picture", 0, 1, 0, 1, 1, -1, -1},
        {"HUD top right, minimap lower right", 1, 1, 0, 0, 0, 24, 22},
        {"HUD lower left, minimap upper left", 2, 3, 0, 1, 1, -1, -1},
        {"menu open", 0, 1, 1, 0, 0, -1, -1},
        {"menu open, FPS line", 1, 2, 1, 1, 1, -1, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        SetUp();
        view(1280, 720, k.widescreen ? 424 : 320);
        v.osd = "Quick saved to the states folder of this game";
        v.osd_until = ~uint64_t{0};
        g_set.hud_pos = k.hud_pos;
        g_set.minimap_pos = k.minimap_pos;
        v.menu_open = k.menu_open;
        v.show_fps = k.show_fps;
        const OverlayLayout* l = draw(c);
        EXPECT_EQ(l->hud_drawn, k.menu_open ? 0 : 1);
        overlay_osd(&v);
        float r[4];
        overlay_osd_place(&v, r);
        const auto clear_of = [&](const float b[4]) {
            return r[0] >= b[0] + b[2] || b[0] >= r[0] + r[2] || r[1] >= b[1] + b[3] || b[1] >= r[1] + r[3];
        };
        EXPECT_TRUE(!l->hud_drawn || clear_of(l->hud)) << r[0] << "," << r[1];
        EXPECT_TRUE(!l->minimap_drawn || clear_of(l->minimap)) << r[0] << "," << r[1];
        // The menu's header: the PAUSED title at (58, 52) in the title font
        // and the rule under it at y 120.
        const float header[4] = {0, 0, 1280, 122};
        EXPECT_TRUE(!k.menu_open || clear_of(header)) << r[1];
        EXPECT_GE(r[0], 0);
        EXPECT_LE(r[0] + r[2], 1280);
        EXPECT_LE(r[1] + r[3], 720);
        if (k.x >= 0) {
            EXPECT_EQ(r[0], k.x);
            EXPECT_EQ(r[1], k.y);
        }
        // The message is drawn where it was placed: its background under
        // the first letters.
        const SDL_Color px = c.at(r[0] + 4, r[1] + 4);
        EXPECT_TRUE(px.r > 3 && near(px, 10, 12, 8, 12)) << (int)px.r << "," << (int)px.g << "," << (int)px.b;
        c.save("message_" + std::to_string(&k - cases) + ".png");
    }
}

// The low-armour warning stays readable under a message: the HUD box (with
// its pulsing armour row) or, with the HUD off, the stand-alone alert is
// drawn pixel for pixel as it is without the message, in the corner the
// message would take first, and the message still shows elsewhere.
TEST_F(Overlays, MessageLeavesTheArmourAlertReadable) {
    Canvas c(1280, 720);
    struct Case {
        const char* what;
        int status_hud, widescreen;
    } cases[] = {
        {"HUD, 4:3", 1, 0},
        {"HUD, wide picture", 1, 1},
        {"alert alone, 4:3", 0, 0},
        {"alert alone, wide picture", 0, 1},
    };
    const int W = c.surface->w, H = c.surface->h;
    const auto pixels = [&]() {
        SDL_FlushRenderer(c.ren);
        std::vector<uint32_t> px((size_t)W * (size_t)H);
        for (int y = 0; y < H; y++)
            std::memcpy(&px[(size_t)y * (size_t)W], static_cast<const uint8_t*>(c.surface->pixels) + (size_t)y * (size_t)c.surface->pitch,
                        (size_t)W * 4);
        return px;
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        SetUp();
        view(1280, 720, k.widescreen ? 424 : 320);
        g_set.status_hud = k.status_hud;
        g_set.hud_pos = 0;      // top left, the message's first spot
        g_set.minimap_pos = 1;  // out of the way, lower right
        test_hud.armor = 20;
        v.ms = 100;  // the pulse's brightest part
        const OverlayLayout* l = draw(c);
        ASSERT_EQ(l->hud_drawn, k.status_hud);
        ASSERT_EQ(l->alert_drawn, 1 - k.status_hud);
        const float box[4] = {l->hud[0], l->hud[1], l->hud[2], l->hud[3]};
        const std::vector<uint32_t> bare = pixels();
        v.osd = "Quick saved to the states folder of this game";
        v.osd_until = ~uint64_t{0};
        draw(c);
        overlay_osd(&v);
        const std::vector<uint32_t> shown = pixels();
        c.save(std::string("message_over_armour_") + (k.status_hud ? "hud" : "alert") + (k.widescreen ? "_wide" : "") +
               ".png");
        // 1280 x 720 maps the canvas one to one onto the surface.
        int covered = 0, message = 0;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                const size_t i = (size_t)y * (size_t)W + (size_t)x;
                if (bare[i] == shown[i]) continue;
                const bool in_box = x >= (int)std::floor(box[0]) && x < (int)std::ceil(box[0] + box[2]) &&
                                    y >= (int)std::floor(box[1]) && y < (int)std::ceil(box[1] + box[3]);
                (in_box ? covered : message)++;
            }
        EXPECT_EQ(covered, 0) << "the message was drawn over the armour warning";
        EXPECT_GT(message, 2000) << "the message did not show";
    }
}

// A message holding a path too long for the canvas even in small text:
// the path loses its middle, the box stays on the canvas, and the folder's
// name at the path's end is drawn inside it.
TEST_F(Overlays, ALongPathMessageStaysOnTheCanvas) {
    Canvas c(1280, 720);
    std::string path = "/home/somebody";
    while (path.size() < 170) path += "/a folder of many levels";
    const std::string text = "Could not open the settings folder " + path + "/SarnelVantorHD/";
    ASSERT_LT(text.size(), 255u);
    v.osd = text.c_str();
    v.osd_until = ~uint64_t{0};
    g_set.hud_pos = 1;  // the HUD top right: the message stays top left
    draw(c);
    overlay_osd(&v);
    float r[4];
    overlay_osd_place(&v, r);
    EXPECT_GE(r[0], 0);
    EXPECT_LE(r[0] + r[2], 1280);
    // The box's background right of its last letters, letters before them.
    const float right = r[0] + r[2];
    EXPECT_TRUE(near(c.at(right - 4, r[1] + 4), 10, 12, 8, 12));
    int lit = 0;
    for (float x = right - 60; x < right - 14; x += 1)
        for (float y = r[1] + 8; y < r[1] + r[3] - 8; y += 1) lit += c.at(x, y).r > 150;
    EXPECT_GT(lit, 20);
    c.save("message_long_path.png");
}

}  // namespace
