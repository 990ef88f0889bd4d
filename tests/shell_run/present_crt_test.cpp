// The CRT picture in the presentation on a card that cannot hold the chain's
// targets at the window's size (as at 16384 x 16384): the failure is said
// once, every later frame takes the plain path without running a pass, and
// the chain is tried again once the window's size or the CRT settings
// change, drawing again where it fits. The card is Mesa's OpenGL with its
// texture memory capped through the chain's entry-point lookup.
#include <SDL3/SDL.h>
#include <SDL3/SDL_opengl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hd/crt.h"
#include "machine/cpu.h"
#include "shell/callbacks.h"
#include "shell/present.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "shell/ui.h"

namespace {

const char* const kNoShader = "CRT: the shader couldn't run on this graphics card";
const char* const kIncomplete = "crt: pass 6 target incomplete";

std::string logged;
void capture_log(void*, int, SDL_LogPriority, const char* msg) {
    logged += msg;
    logged += '\n';
}

int count_of(const std::string& text, const char* what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// A card with 4 MB for a texture: the tube pass's half-float target of a
// 1280 x 720 picture (7.4 MB) gets no storage, as a card out of memory
// leaves it; that of 640 x 480 (2.5 MB) fits, and so does every other pass.
constexpr size_t kBudget = 4u << 20;
typedef void(APIENTRY* TexImage2DFn)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*);
TexImage2DFn real_tex_image;
void APIENTRY small_card_tex_image(GLenum target, GLint level, GLint format, GLsizei w, GLsizei h, GLint border,
                                   GLenum fmt, GLenum type, const void* data) {
    const size_t texel = format == GL_RGBA16F ? 8 : 4;
    if ((size_t)w * (size_t)h * texel > kBudget) w = h = 0;
    real_tex_image(target, level, format, w, h, border, fmt, type, data);
}
void* small_card_lookup(const char* name) {
    if (std::strcmp(name, "glTexImage2D") == 0) {
        real_tex_image = (TexImage2DFn)SDL_GL_GetProcAddress(name);
        return real_tex_image ? (void*)small_card_tex_image : nullptr;
    }
    return (void*)SDL_GL_GetProcAddress(name);
}

int chain_runs;  // passes 0 drawn: the chain was run that often
void count_runs(int k) { chain_runs += k == 0; }

const PresentView view{0, 0, 0, nullptr, nullptr, 0};

struct PresentCrt : testing::Test {
    SDL_Window* window = nullptr;
    void SetUp() override {
        ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
        window = SDL_CreateWindow("crt", 1280, 720, SDL_WINDOW_OPENGL);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        ren = SDL_CreateRenderer(window, "opengl");
        ASSERT_NE(ren, nullptr) << SDL_GetError();
        tex = SDL_CreateTexture(ren, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING, FB_W, FB_H);
        ASSERT_NE(tex, nullptr);
        ui_init(ren);
        settings_defaults(&g_set);
        g_set.aspect = 2;  // the picture fills the window
        g_set.crt = 3;
        frame_out.fb_w = 320;
        for (int y = 0; y < FB_H; y++)
            for (int x = 0; x < FB_W; x++)
                frame_out.fb[y * FB_W + x] = 0xFF000000u | (uint32_t)(x * 3 & 0xFF) << 16 | (uint32_t)(y & 0xFF) << 8 | 0x40;
        crt_set_lookup(small_card_lookup);
        crt_set_pass_hook(count_runs);
        SDL_SetLogOutputFunction(capture_log, nullptr);
    }
    void TearDown() override {
        SDL_SetLogOutputFunction(SDL_GetDefaultLogOutputFunction(), nullptr);
        crt_set_pass_hook(nullptr);
    }
    void resize(int w, int h) {
        SDL_SetWindowSize(window, w, h);
        SDL_SyncWindow(window);
        SDL_PumpEvents();
        int ow = 0, oh = 0;
        SDL_GetCurrentRenderOutputSize(ren, &ow, &oh);
        ASSERT_EQ(ow, w);
        ASSERT_EQ(oh, h);
    }
    // Presents n frames; the picture of the last one.
    std::vector<uint32_t> frames(int n) {
        std::vector<uint32_t> px;
        for (int i = 0; i < n; i++) {
            g_frame++;
            present(&view);
            if (i == n - 1) {
                SDL_Surface* s = SDL_RenderReadPixels(ren, nullptr);
                SDL_Surface* c = s ? SDL_ConvertSurface(s, SDL_PIXELFORMAT_XRGB8888) : nullptr;
                SDL_DestroySurface(s);
                if (c) {
                    for (int y = 0; y < c->h; y++) {
                        const auto* row = (const uint32_t*)((const uint8_t*)c->pixels + (size_t)y * (size_t)c->pitch);
                        for (int x = 0; x < c->w; x++) px.push_back(row[x] & 0xFFFFFFu);
                    }
                    SDL_DestroySurface(c);
                }
            }
            SDL_RenderPresent(ren);
        }
        return px;
    }
    std::vector<uint32_t> plain(int n) {
        const int was = g_set.crt;
        g_set.crt = 0;
        std::vector<uint32_t> px = frames(n);
        g_set.crt = was;
        return px;
    }
};

}  // namespace

TEST_F(PresentCrt, AChainTheWindowIsTooBigForIsTriedOnceUntilTheSizeOrTheSettingsChange) {
    // The plain picture at the size the card cannot take.
    const std::vector<uint32_t> plain_big = plain(2);
    ASSERT_FALSE(plain_big.empty());
    logged.clear();
    chain_runs = 0;

    // Sixty frames: one run of the chain, one log line, one message, and
    // every frame the plain picture.
    std::vector<uint32_t> px = frames(60);
    EXPECT_EQ(chain_runs, 1);
    EXPECT_EQ(count_of(logged, kIncomplete), 1) << logged;
    EXPECT_EQ(count_of(logged, kNoShader), 1) << logged;
    EXPECT_STREQ(osd, kNoShader);
    EXPECT_TRUE(px == plain_big);

    // Another cable: tried once more, still refused, not said again.
    g_set.crt = 1;
    px = frames(30);
    EXPECT_EQ(chain_runs, 2);
    EXPECT_EQ(count_of(logged, kIncomplete), 2) << logged;
    EXPECT_EQ(count_of(logged, kNoShader), 1) << logged;
    EXPECT_TRUE(px == plain_big);

    // The CRT switched off and on again is tried again too.
    plain(1);
    px = frames(30);
    EXPECT_EQ(chain_runs, 3);
    EXPECT_EQ(count_of(logged, kIncomplete), 3) << logged;

    // A window the card can take: the chain runs every frame and draws its
    // own picture.
    resize(640, 480);
    const std::vector<uint32_t> plain_small = plain(1);
    px = frames(10);
    EXPECT_EQ(chain_runs, 13);
    EXPECT_EQ(count_of(logged, kIncomplete), 3) << logged;
    ASSERT_EQ(px.size(), plain_small.size());
    EXPECT_FALSE(px == plain_small);
    size_t lit = 0;
    for (uint32_t v : px) lit += ((v >> 16 & 0xFF) + (v >> 8 & 0xFF) + (v & 0xFF)) > 96;
    EXPECT_GT(lit, px.size() / 20);

    // Back to the size that fails: one more try, then quiet again.
    resize(1280, 720);
    px = frames(30);
    EXPECT_EQ(chain_runs, 14);
    EXPECT_EQ(count_of(logged, kIncomplete), 4) << logged;
    EXPECT_EQ(count_of(logged, kNoShader), 1) << logged;
    EXPECT_TRUE(px == plain_big);
}
