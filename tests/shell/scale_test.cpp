// The software scaling pass against SDL's own software renderer drawing the
// same picture the way presentation draws it through SDL (Sharp through a
// whole-factor target, the other modes straight, scanlines as 224 blended
// fills). Nearest modes must match exactly; the linear ones and the
// scanlines within a couple of levels. Needs no display: the renderer draws
// into a surface.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "shell/pool.h"
#include "shell/present.h"
#include "shell/scale.h"
#include "shell/softpresent.h"

namespace {

constexpr int SRC_PITCH = 1024, SRC_H = 224;

// A picture with single-pixel detail and hard edges, the worst case for
// a linear stretch.
std::vector<uint32_t> picture(int fb_w) {
    std::vector<uint32_t> px((size_t)SRC_PITCH * SRC_H, 0xDEADBEEF);
    uint32_t s = 12345;
    for (int y = 0; y < SRC_H; y++)
        for (int x = 0; x < fb_w; x++) {
            s = s * 1103515245u + 12345u;
            const uint32_t c = ((x / 3 + y / 5) & 1) ? (s >> 8) : ((x ^ y) & 8 ? 0xFFFFFF : 0x102030);
            px[(size_t)y * SRC_PITCH + (size_t)x] = 0xFF000000u | (c & 0xFFFFFF);
        }
    return px;
}

// SDL's software renderer drawing the picture the old way.
std::vector<uint32_t> sdl_draw(const std::vector<uint32_t>& px, int fb_w, int W, int H, const float d[4],
                               int scaling, int scanlines) {
    SDL_Surface* surf = SDL_CreateSurface(W, H, SDL_PIXELFORMAT_XRGB8888);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(surf);
    SDL_Texture* tex = SDL_CreateTexture(r, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING, 1024, SRC_H);
    const SDL_Rect region{0, 0, fb_w, SRC_H};
    SDL_UpdateTexture(tex, &region, px.data(), SRC_PITCH * 4);
    const SDL_FRect dst{d[0], d[1], d[2], d[3]};
    const SDL_FRect srect{0, 0, (float)fb_w, (float)SRC_H};
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    SDL_Texture* up = nullptr;
    if (scaling == 0) {
        const int n = present_sharp_factor(dst.h, 1);
        up = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, fb_w * n, SRC_H * n);
        SDL_SetTextureScaleMode(up, SDL_SCALEMODE_LINEAR);
        SDL_SetTextureScaleMode(tex, SDL_SCALEMODE_NEAREST);
        SDL_SetRenderTarget(r, up);
        SDL_RenderTexture(r, tex, &srect, nullptr);
        SDL_SetRenderTarget(r, nullptr);
        SDL_RenderTexture(r, up, nullptr, &dst);
    } else {
        SDL_SetTextureScaleMode(tex, scaling == 2 ? SDL_SCALEMODE_LINEAR : SDL_SCALEMODE_NEAREST);
        SDL_RenderTexture(r, tex, &srect, &dst);
    }
    if (scanlines > 0) {
        static const float alpha[4] = {0.0f, 0.18f, 0.32f, 0.5f};
        SDL_FRect lines[224];
        const float p = dst.h / 224.0f;
        for (int i = 0; i < 224; i++) lines[i] = SDL_FRect{dst.x, dst.y + i * p + p / 2, dst.w, p / 2};
        SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColorFloat(r, 0, 0, 0, alpha[scanlines & 3]);
        SDL_RenderFillRects(r, lines, 224);
    }
    SDL_FlushRenderer(r);
    std::vector<uint32_t> out((size_t)W * (size_t)H);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            out[(size_t)y * W + x] = ((const uint32_t*)((const uint8_t*)surf->pixels + (size_t)y * surf->pitch))[x];
    if (up) SDL_DestroyTexture(up);
    SDL_DestroyTexture(tex);
    SDL_DestroyRenderer(r);
    SDL_DestroySurface(surf);
    return out;
}

std::vector<uint32_t> our_draw(const std::vector<uint32_t>& px, int fb_w, int W, int H, const float d[4],
                               int scaling, int scanlines, RowRunner run) {
    const int pad = 7;   // a wider row than the output: the pitch is honoured
    std::vector<uint32_t> buf((size_t)(W + pad) * (size_t)H, 0x12345678);
    ScaleFrame f{px.data(), SRC_PITCH, fb_w, SRC_H, buf.data(), W + pad, W, H,
                 {d[0], d[1], d[2], d[3]}, scaling, present_sharp_factor(d[3], 1), scanlines};
    EXPECT_EQ(scale_draw(&f, run), 1);
    std::vector<uint32_t> out((size_t)W * (size_t)H);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) out[(size_t)y * W + x] = buf[(size_t)y * (W + pad) + x];
    return out;
}

// Largest difference of one colour channel, and where it is.
int worst(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int W, int* at_x, int* at_y) {
    int m = 0;
    for (size_t i = 0; i < a.size(); i++)
        for (int sh = 0; sh < 24; sh += 8) {
            const int d = std::abs((int)((a[i] >> sh) & 0xFF) - (int)((b[i] >> sh) & 0xFF));
            if (d > m) {
                m = d;
                *at_x = (int)(i % (size_t)W);
                *at_y = (int)(i / (size_t)W);
            }
        }
    return m;
}

struct Case {
    int W, H, fb_w, aspect;
};

// Window shapes: the two benchmark sizes, 720p, an odd size, one shorter
// than the picture (Integer falls back, scanlines overlap), a tall one, with
// console widths 320, 256 and a widescreen extension.
const Case cases[] = {
    {896, 672, 320, 0}, {1920, 1080, 320, 0}, {1280, 720, 400, 0}, {1001, 777, 256, 0},
    {300, 200, 320, 0}, {640, 1400, 320, 1}, {1920, 1080, 432, 2}, {1366, 768, 320, 1},
};

TEST(Scale, MatchesSdlSoftwareRenderer) {
    ASSERT_TRUE(SDL_Init(0));
    int ci = 0;
    for (const Case& c : cases) {
        const auto px = picture(c.fb_w);
        const int disp = c.fb_w == 400 || c.fb_w == 432 ? 320 : c.fb_w;
        // Each case without scanlines and with one of the three strengths.
        const int strengths[2] = {0, 1 + ci++ % 3};
        for (int scaling = 0; scaling < 4; scaling++)
            for (const int sl : strengths) {
                float d[4];
                present_fit(c.W, c.H, c.fb_w, disp, c.aspect, scaling, d);
                const auto want = sdl_draw(px, c.fb_w, c.W, c.H, d, scaling, sl);
                const auto got = our_draw(px, c.fb_w, c.W, c.H, d, scaling, sl, nullptr);
                int x = 0, y = 0;
                const int m = worst(want, got, c.W, &x, &y);
                // Nearest modes copy pixels; the scanline fill may round its
                // darkening a level apart; linear weights are 7-bit on both
                // sides but rounded in another order.
                const bool nearest = scaling == 1 || scaling == 3;
                const int limit = nearest ? (sl ? 1 : 0) : scaling == 0 ? 2 : 3;
                EXPECT_LE(m, limit) << c.W << "x" << c.H << " fb_w " << c.fb_w << " scaling " << scaling
                                    << " scanlines " << sl << " at " << x << "," << y << " want "
                                    << std::hex << want[(size_t)y * c.W + x] << " got "
                                    << got[(size_t)y * c.W + x];
            }
    }
    SDL_Quit();
}

// Bands on worker threads draw the very same frame as one pass.
TEST(Scale, BandsOnWorkersMatchOnePass) {
    ASSERT_TRUE(SDL_Init(0));
    pool_setup(5);
    const auto px = picture(320);
    for (int scaling = 0; scaling < 4; scaling++) {
        float d[4];
        present_fit(1920, 1080, 320, 320, 0, scaling, d);
        const auto one = our_draw(px, 320, 1920, 1080, d, scaling, 2, nullptr);
        const auto many = our_draw(px, 320, 1920, 1080, d, scaling, 2, pool_run);
        EXPECT_TRUE(one == many) << "scaling " << scaling;
    }
    pool_stop();
    SDL_Quit();
}

// On a software renderer the whole output comes from the pass, through a
// texture of the output's size that follows a resize; sizes the pass
// refuses leave the drawing to the caller.
TEST(Scale, SoftwareRendererShowsThePass) {
    ASSERT_TRUE(SDL_Init(0));
    const auto px = picture(320);
    for (const int W : {896, 1280}) {
        const int H = W * 3 / 4;
        SDL_Surface* surf = SDL_CreateSurface(W, H, SDL_PIXELFORMAT_XRGB8888);
        SDL_Renderer* r = SDL_CreateSoftwareRenderer(surf);
        float d[4];
        present_fit(W, H, 320, 320, 0, 0, d);
        ASSERT_TRUE(softpresent_draw(r, W, H, px.data(), SRC_PITCH, 320, d, 0, present_sharp_factor(d[3], 1), 2));
        SDL_FlushRenderer(r);
        const auto want = our_draw(px, 320, W, H, d, 0, 2, nullptr);
        int bad = 0;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                const uint32_t got = ((const uint32_t*)((const uint8_t*)surf->pixels + (size_t)y * surf->pitch))[x];
                bad += (got & 0xFFFFFF) != (want[(size_t)y * W + x] & 0xFFFFFF);
            }
        EXPECT_EQ(bad, 0) << W << "x" << H;
        EXPECT_FALSE(softpresent_draw(r, SCALE_MAX_OUT + 1, H, px.data(), SRC_PITCH, 320, d, 0, 1, 2));
        softpresent_drop();
        SDL_DestroyRenderer(r);
        SDL_DestroySurface(surf);
    }
    SDL_Quit();
}

// Sizes the tables cannot hold are refused, not drawn: one past each limit,
// and the limit itself drawn.
TEST(Scale, RefusesSizesOutOfRange) {
    const auto px = picture(320);
    std::vector<uint32_t> out((size_t)SCALE_MAX_OUT * 2, 0);
    const float d[4] = {0, 0, 320, 1};
    ScaleFrame f{px.data(), SRC_PITCH, 320, SRC_H, out.data(), SCALE_MAX_OUT, SCALE_MAX_OUT, 2,
                 {d[0], d[1], d[2], d[3]}, 0, 1, 0};
    EXPECT_EQ(scale_draw(&f, nullptr), 1);
    f.out_w = f.out_pitch = SCALE_MAX_OUT + 1;
    EXPECT_EQ(scale_draw(&f, nullptr), 0);
    f.out_w = f.out_pitch = SCALE_MAX_OUT;
    f.src_w = 1025;
    EXPECT_EQ(scale_draw(&f, nullptr), 0);
    f.src_w = 320;
    f.src_pitch = 319;
    EXPECT_EQ(scale_draw(&f, nullptr), 0);
}

}  // namespace
