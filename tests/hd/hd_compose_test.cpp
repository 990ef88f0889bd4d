// The HD composition on scenes built in video memory: exact HD pixels for the
// layer, priority, tint and shadow/highlight rules, bands and the worker pool
// giving one picture, and art equal to the console's tiles reproducing the 1x
// frame.
#include <algorithm>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <vector>

#include "shell/pool.h"
#include "tests/vdp/vdp_scene.h"

using namespace vdpt;

namespace {

std::vector<uint32_t> fb(VDP_MAX_WIDTH* VDP_LINES);
std::vector<uint32_t> hdfb(4096 * 896);
HdTileBinding bind;

// Art storage: one art record per tile, pixels owned here.
struct ArtSet {
    HdTileArt art[VDP_TILES];
    std::vector<uint32_t> px[VDP_TILES];
    void set(int t, int s, const std::function<uint32_t(int ax, int ay)>& f, const uint32_t* pal = nullptr) {
        const int d = s * 8;
        px[t].assign((size_t)d * d, 0);
        for (int y = 0; y < d; y++)
            for (int x = 0; x < d; x++) px[t][(size_t)y * d + x] = f(x, y);
        art[t] = HdTileArt{};
        art[t].pixels = px[t].data();
        if (pal) {
            art[t].has_pal = 1;
            std::memcpy(art[t].pal, pal, sizeof art[t].pal);
        }
        bind.art[t] = &art[t];
    }
};
ArtSet arts;

uint32_t norm(int i) { return vdp_color(g_cram[i & 63]); }
uint32_t hd_at(int s, int x, int y, int kx, int ky) { return hdfb[(size_t)(y * s + ky) * 4096 + x * s + kx]; }
uint32_t fb_at(int x, int y) { return fb[(size_t)y * VDP_MAX_WIDTH + x]; }

void start(int scale) {
    reset();
    std::memset(&bind, 0, sizeof bind);
    bind.scale = scale;
    bind.pixels = hdfb.data();
    bind.stride = 4096;
    std::fill(hdfb.begin(), hdfb.end(), 0u);
}

void render(RenderOpts o = {}) {
    o.hd_binding = &bind;
    vdp_render(fb.data(), VDP_MAX_WIDTH, &o);
}

// Plane B made of one tile everywhere.
void plane_b_all(uint16_t word) {
    for (int cy = 0; cy < 32; cy++)
        for (int cx = 0; cx < 64; cx++) put_cell(PLANE_B, 64, cx, cy, word);
}

// The whole HD frame equals the 1x frame with every pixel as an s x s block.
void expect_blocks(int s, int width) {
    for (int y = 0; y < VDP_LINES; y++)
        for (int x = 0; x < width; x++)
            for (int k = 0; k < s * s; k++)
                ASSERT_EQ(hd_at(s, x, y, k % s, k / s), fb_at(x, y)) << "at " << x << "," << y;
}

uint32_t shade(uint32_t c) { return 0xFF000000u | ((c >> 1) & 0x7F7F7Fu); }
uint32_t light(uint32_t c) { return 0xFF000000u | (c >> 1) | 0x808080u; }

TEST(HdCompose, SpriteArtDecidesItsShapeOverPlanesWithoutArt) {
    start(2);
    plane_b_all(name(T_SOLID + 2, 0));
    put_sprite(0, 128 + 40, 128 + 16, 1, 1, name(T_SPRITE, 1), 0);
    // Left half opaque, right half alpha 0x40.
    arts.set(T_SPRITE, 2, [](int ax, int) { return ax < 8 ? 0xFF112233u : 0x40445566u; });
    render();
    EXPECT_EQ(hd_at(2, 41, 19, 0, 1), 0xFF112233u);
    // The console sprite is opaque at (45, 19); the art is not, so plane B shows.
    EXPECT_NE(fb_at(45, 19), norm(2));
    EXPECT_EQ(hd_at(2, 45, 19, 1, 0), norm(2));
    // The transparent corner pixel of the sprite still takes the art's shape.
    EXPECT_EQ(hd_at(2, 47, 23, 0, 0), norm(2));
    EXPECT_EQ(hd_at(2, 40, 23, 0, 0), 0xFF112233u);
    // Outside the sprite, blocks of the 1x picture.
    EXPECT_EQ(hd_at(2, 39, 19, 1, 1), fb_at(39, 19));
    EXPECT_EQ(hd_at(2, 48, 19, 0, 0), fb_at(48, 19));
}

TEST(HdCompose, HighPriorityPlaneWithoutArtCoversALowSpriteWithArt) {
    start(2);
    plane_b_all(name(T_SOLID + 2, 0));
    put_cell(PLANE_A, 64, 5, 2, name(T_BLOCK + 3, 0, true));  // x 40-47, y 16-23
    put_sprite(0, 128 + 40, 128 + 16, 1, 1, name(T_SPRITE, 1), 0);
    arts.set(T_SPRITE, 2, [](int, int) { return 0xFF112233u; });
    render();
    EXPECT_EQ(hd_at(2, 43, 19, 1, 1), norm(3));        // plane A's flat colour stops the walk
    EXPECT_EQ(hd_at(2, 43, 16, 1, 1), 0xFF112233u);    // its transparent top row lets the art through
    EXPECT_EQ(hd_at(2, 40, 20, 0, 0), 0xFF112233u);    // and its left column
}

TEST(HdCompose, ArtDrawnAgainstAnotherPaletteIsTintedPerLayerPixel) {
    start(2);
    plane_b_all(name(T_SOLID + 2, 0));
    put_sprite(0, 128 + 40, 128 + 16, 1, 1, name(T_SPRITE, 1), 1);
    put_sprite(1, 128 + 80, 128 + 16, 1, 1, name(T_SPRITE + 12, 1), 0);  // same content, art without palette
    uint32_t pal[16];
    for (int c = 0; c < 16; c++) pal[c] = norm(16 + c);
    pal[2] = norm(16 + 2) - 0x100000u;  // the fill colour was drawn 16 darker in red
    ASSERT_GE((norm(16 + 2) >> 16) & 0xFF, 16u);
    auto f = [](int ax, int) { return ax == 6 ? 0xFFF8F8F8u : 0xFF0A0A0Au; };
    arts.set(T_SPRITE, 2, f, pal);
    arts.set(T_SPRITE + 12, 2, f);
    render();
    EXPECT_EQ(hd_at(2, 43, 19, 1, 0), 0xFF1A0A0Au);  // colour 2: +16 red
    EXPECT_EQ(hd_at(2, 43, 19, 0, 0), 0xFFFFF8F8u);  // clamped
    EXPECT_EQ(hd_at(2, 44, 20, 1, 1), 0xFF1A0A0Au);  // the same delta across the art
    EXPECT_EQ(hd_at(2, 40, 19, 1, 0), 0xFF0A0A0Au);  // colour 15: palette unchanged, no tint
    EXPECT_EQ(hd_at(2, 47, 23, 0, 0), 0xFF0A0A0Au);  // colour 0: never tinted
    EXPECT_EQ(hd_at(2, 83, 19, 1, 0), 0xFF0A0A0Au);  // no reference palette: no tint
}

TEST(HdCompose, FlipsMirrorTheArtWithinEachBlock) {
    for (int s : {1, 4})
        for (int f = 0; f < 4; f++) {
            const bool hf = f & 1, vf = f & 2;
            SCOPED_TRACE("scale " + std::to_string(s) + " flips " + std::to_string(f));
            start(s);
            put_sprite(0, 128 + 40, 128 + 16, 1, 1, name(T_SPRITE, 0, false, hf, vf), 0);
            arts.set(T_SPRITE, s, [](int ax, int ay) { return 0xFF000000u | (uint32_t)ay << 8 | (uint32_t)ax; });
            render();
            for (int y = 16; y < 24; y++)
                for (int x = 40; x < 48; x++)
                    for (int k = 0; k < s * s; k++) {
                        const int kx = k % s, ky = k / s;
                        const int tx = hf ? 7 - (x - 40) : x - 40, ty = vf ? 7 - (y - 16) : y - 16;
                        const int ax = tx * s + (hf ? s - 1 - kx : kx), ay = ty * s + (vf ? s - 1 - ky : ky);
                        ASSERT_EQ(hd_at(s, x, y, kx, ky), 0xFF000000u | (uint32_t)ay << 8 | (uint32_t)ax)
                            << x << "," << y << " k " << k;
                    }
        }
}

struct ShCase {
    const char* name;
    uint16_t plane_b;      // plane B word
    bool plane_b_art;      // plane B's tile has art (solid 0xFF405060)
    uint16_t sprite;       // operator sprite attribute
    bool sprite_art;
    std::function<uint32_t()> expect;  // HD pixel under the operator
};

TEST(HdCompose, ShadowHighlightOperatorsOverArtAreHalvings) {
    const ShCase cases[] = {
        {"shadow operator with art over a plane without art", name(T_SOLID + 2, 0), false, name(T_SOLID + 15, 3),
         true, [] { return shade(norm(2)); }},
        {"highlight operator over low planes leaves the colour", name(T_SOLID + 2, 0), false,
         name(T_SOLID + 14, 3), true, [] { return norm(2); }},
        {"highlight operator over a high plane", name(T_SOLID + 2, 0, true), false, name(T_SOLID + 14, 3), true,
         [] { return light(norm(2)); }},
        {"shadow operator without art over plane art", name(T_SOLID + 2, 0), true, name(T_SOLID + 15, 3), false,
         [] { return shade(0xFF405060u); }},
        {"operator art over nothing: the backdrop, shadowed", name(0, 0), false, name(T_SOLID + 15, 3), true,
         [] { return shade(norm(8)); }},
    };
    for (const ShCase& c : cases) {
        SCOPED_TRACE(c.name);
        start(2);
        g_vreg[12] |= 8;
        plane_b_all(c.plane_b);
        put_sprite(0, 128 + 40, 128 + 16, 1, 1, c.sprite, 0);
        if (c.plane_b_art) arts.set(c.plane_b & 0x7FF, 2, [](int, int) { return 0xFF405060u; });
        if (c.sprite_art) arts.set(c.sprite & 0x7FF, 2, [](int, int) { return 0xFFFF00FFu; });
        render();
        for (int k = 0; k < 4; k++) EXPECT_EQ(hd_at(2, 43, 19, k % 2, k / 2), c.expect());
    }
}

TEST(HdCompose, DisplayOffRepeatsThe1xPicture) {
    start(3);
    fill_plane_a(64, 32);
    plane_b_all(name(T_SOLID + 2, 0));
    arts.set(T_SOLID + 2, 3, [](int, int) { return 0xFF123456u; });
    g_vreg[1] &= (uint8_t)~0x40;
    render();
    expect_blocks(3, 320);
    g_vreg[1] |= 0x40;
    render();
    EXPECT_EQ(hd_at(3, 25, 0, 2, 2), 0xFF123456u);  // plane A is empty there
}

// Art for every tile equal to the tile itself drawn with palette line 0,
// enlarged s times by repetition, with that line as its reference palette.
void art_from_vram(int s) {
    uint32_t pal0[16];
    for (int c = 0; c < 16; c++) pal0[c] = norm(c);
    for (int t = 0; t < VDP_TILES; t++) {
        arts.set(t, s, [&](int ax, int ay) {
            const int x = ax / s, y = ay / s;
            const uint8_t b = g_vram[t * 32 + y * 4 + x / 2];
            const int c = (x & 1) ? b & 15 : b >> 4;
            return c ? norm(c) : 0u;
        }, pal0);
    }
}

void busy_scene() {
    fill_plane_a(64, 32);
    fill_plane_b(64, 32);
    set_hscroll(0, 5, 0x3F0);
    g_vsram[0] = 3;
    g_vsram[1] = 0x3FE;
    int k = 0;
    for (int i = 0; i < 12; i++) {
        const bool hf = i & 1, vf = i & 2, pri = i & 4;
        put_sprite(k, 128 - 8 + i * 31, 128 + 10 + i * 17, 1 + i % 4, 1 + (i / 2) % 4,
                   name(T_SPRITE + i * 3, i % 4, pri, hf, vf), k + 1);
        k++;
    }
    put_sprite(k, 128 + 200, 128 + 150, 4, 4, name(T_GLYPH, 2, false, true, true), 0);
}

TEST(HdCompose, ArtEqualToTheTilesReproducesThe1xFrame) {
    for (int s : {1, 2, 4}) {
        SCOPED_TRACE("scale " + std::to_string(s));
        start(s);
        busy_scene();
        art_from_vram(s);
        RenderOpts o{};
        o.ext_left = 24;
        o.ext_right = 40;
        render(o);
        expect_blocks(s, 24 + 320 + 40);
        // The picture above came from the art: art of another colour shows.
        arts.set(T_GLYPH, s, [](int, int) { return 0xFFFF00FFu; });
        render(o);
        EXPECT_GT(std::count(hdfb.begin(), hdfb.end(), 0xFFFF00FFu), 1000);
    }
}

std::mt19937 rng(7);
void random_bands(RowJob job, void* user, int rows) {
    int at = 0;
    while (at < rows) {
        const int n = 1 + (int)(rng() % 40);
        const int end = std::min(rows, at + n);
        job(user, at, end);
        at = end;
    }
    job(user, 5, 5);  // an empty band changes nothing
}

TEST(HdCompose, BandsAndTheWorkerPoolGiveOnePicture) {
    start(4);
    busy_scene();
    g_vreg[12] |= 8;
    put_sprite(13, 128 + 100, 128 + 100, 4, 4, name(T_SOLID + 15, 3), 0);
    put_sprite(12, 128 + 200, 128 + 150, 4, 4, name(T_GLYPH, 2, false, true, true), 13);
    art_from_vram(4);
    for (int t = 0; t < VDP_TILES; t += 3) bind.art[t] = nullptr;
    RenderOpts o{};
    o.ext_left = 8;
    render(o);
    const std::vector<uint32_t> one = hdfb;
    std::fill(hdfb.begin(), hdfb.end(), 0u);
    o.run_rows = random_bands;
    render(o);
    EXPECT_TRUE(hdfb == one);
    pool_setup(5);
    ASSERT_EQ(pool_workers(), 4);
    std::fill(hdfb.begin(), hdfb.end(), 0u);
    o.run_rows = pool_run;
    render(o);
    EXPECT_TRUE(hdfb == one);
    pool_stop();
}

}  // namespace
