#include "shell/present.h"

#include <SDL3/SDL.h>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "hd/crt.h"
#include "machine/cpu.h"
#include "hd/hdpack.h"
#include "machine/game.h"
#include "machine/hostvars.h"
#include "machine/vdp_render.h"
#include "shell/callbacks.h"
#include "shell/clock.h"
#include "shell/hdview.h"
#include "shell/minimap_image.h"
#include "shell/scene_swaps.h"
#include "shell/overlays/overlays.h"
#include "shell/screens/sound_lab.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "shell/softpresent.h"
#include "shell/ui.h"

int nmodes;
char mode_names[MODES_MAX][48];
float game_dst[4];

namespace {

int out_w = 1280, out_h = 720;
SDL_Texture* upscaled;
int up_w, up_h;
bool no_target;
SDL_FRect lines[224];
CrtTarget crt;  // crt_tex, crt_w, crt_h and crt_warned

// The CRT look of the 1x picture already in tex, drawn into dst. False when
// the caller must scale the picture itself; the first failure of the run is
// said once and every later frame quietly takes the plain path, the chain
// tried again only once the picture's size or the CRT settings change.
bool crt_present(const SDL_FRect& dst, int k) {
    // The chain reads the 1x picture; with HD art the frame texture was not
    // refreshed this frame.
    if (k > 1) {
        const SDL_Rect region{0, 0, frame_out.fb_w, FB_H};
        SDL_UpdateTexture(tex, &region, frame_out.fb, FB_W * 4);
    }
    const char* message = nullptr;
    const int drew = crt_present_picture(ren, &crt, tex, frame_out.fb_w, g_set.crt, g_set.crt_curved,
                                         (uint32_t)g_frame, &dst, &message);
    if (message) say(message);
    return drew != 0;
}

}  // namespace

void present_fit(int W, int H, int fbw, int disp_w, int aspect, int scaling, float out[4]) {
    float a;
    if (aspect == 2) a = H > 0 ? (float)W / (float)H : 1.0f;
    else if (aspect == 1) a = (float)fbw / 224.0f;
    else a = (float)fbw * 4.0f / 3.0f / (float)(disp_w > 0 ? disp_w : 320);
    float h = std::fmin((float)H, (float)W / a);
    float w = (float)H < (float)W / a ? a * (float)H : (float)W;
    if (scaling == 1 && H >= 224) {
        int n = (int)std::floor(h / 224.0f);
        if (n < 1) n = 1;
        h = 224.0f * (float)n;
        w = aspect == 1 ? (float)(n * fbw) : a * h;
        if (w > (float)W) w = (float)W;
    }
    out[0] = std::floor(((float)W - w) / 2.0f);
    out[1] = std::floor(((float)H - h) / 2.0f);
    out[2] = w;
    out[3] = h;
}

int present_sharp_factor(float h, int k) {
    int n = (int)(h / (224.0f * (float)k) + 0.999f);
    return n < 1 ? 1 : n > 6 ? 6 : n;
}

void present_set_extension(int ext) {
    if (ext < 0) ext = 0;
    if (ext > VDP_MAX_EXT) ext = VDP_MAX_EXT;
    frame_out.ropts.ext_left = frame_out.ropts.ext_right = g_ws_ext = ext;
    g_ws_win = ext < 56 ? ext : 56;
}

int present_match_extension(int W, int H) {
    const int e = settings_ws_ext(5, g_set.aspect, W, H);
    return settings_limit_ext(e, game != nullptr, game && game->ws_world, game ? game->ws_max : 0);
}

void present_load_modes(void) {
    nmodes = 0;
    if (!win) return;
    int count = 0;
    SDL_DisplayMode** m = SDL_GetFullscreenDisplayModes(SDL_GetDisplayForWindow(win), &count);
    for (int i = 0; m && i < count && nmodes < MODES_MAX; i++, nmodes++)
        std::snprintf(mode_names[nmodes], sizeof mode_names[nmodes], "%d x %d  %.0f Hz", m[i]->w, m[i]->h,
                      (double)m[i]->refresh_rate);
    SDL_free(m);
}

void present(const PresentView* view) {
    if (!ren) return;
    int W = 0, H = 0;
    SDL_GetCurrentRenderOutputSize(ren, &W, &H);
    if (W != out_w || H != out_h) {
        out_w = W;
        out_h = H;
        if (g_set.widescreen == 5) present_set_extension(present_match_extension(W, H));
    }
    // The HD picture when this frame was drawn with HD art, else the 1x one.
    int k = 1;
    SDL_Texture* src = tex;
    if (hdtex && hd_on) {
        k = hdpack_scale();
        if (k < 1) k = 1;
        SDL_Rect region{0, 0, frame_out.fb_w * k, FB_H * k};
        SDL_UpdateTexture(hdtex, &region, hdfb, HDFB_W * 4);
        src = hdtex;
    }
    present_fit(W, H, frame_out.fb_w, frame_out.fb_w - frame_out.ropts.ext_left - frame_out.ropts.ext_right, g_set.aspect, g_set.scaling, game_dst);
    const SDL_FRect dst{game_dst[0], game_dst[1], game_dst[2], game_dst[3]};
    const SDL_FRect srect{0, 0, (float)(frame_out.fb_w * k), (float)(FB_H * k)};
    SDL_SetRenderTarget(ren, nullptr);
    // Without a GPU our own pass draws the whole output, borders and
    // scanlines included, far faster than the renderer's stretch blits.
    const bool soft = !g_set.crt && k == 1 &&
                      softpresent_draw(ren, W, H, frame_out.fb, FB_W, frame_out.fb_w, game_dst, g_set.scaling,
                                       present_sharp_factor(game_dst[3], k), g_set.scanlines);
    // Our own pass reads the frame buffer itself; the 1x texture is
    // refreshed only for the renderer's drawing.
    if (!soft && k == 1) {
        const SDL_Rect region{0, 0, frame_out.fb_w, FB_H};
        SDL_UpdateTexture(tex, &region, frame_out.fb, FB_W * 4);
    }
    if (!soft) {
        SDL_SetRenderDrawColor(ren, 0, 0, 0, 255);
        SDL_RenderClear(ren);
    }
    // Switching the CRT off and on again is a change of settings: the chain
    // is tried again then.
    if (!g_set.crt) crt.refused = 0;
    if (!soft && !(g_set.crt && crt_present(dst, k))) {
        const int s = g_set.scaling;
        if (s == 0 && k >= 2 && 224.0f * (float)k >= dst.h) {
            SDL_SetTextureScaleMode(src, SDL_SCALEMODE_LINEAR);
            SDL_RenderTexture(ren, src, &srect, &dst);
        } else if (s == 0) {
            const int n = present_sharp_factor(dst.h, k);
            const int tw = frame_out.fb_w * k * n, th = FB_H * k * n;
            if (!no_target && (!upscaled || up_w != tw || up_h != th)) {
                if (upscaled) SDL_DestroyTexture(upscaled);
                upscaled = SDL_CreateTexture(ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, tw, th);
                up_w = tw;
                up_h = th;
                if (upscaled) SDL_SetTextureScaleMode(upscaled, SDL_SCALEMODE_LINEAR);
                else no_target = true;
            }
            SDL_SetTextureScaleMode(src, SDL_SCALEMODE_NEAREST);
            if (upscaled) {
                SDL_SetRenderTarget(ren, upscaled);
                SDL_RenderTexture(ren, src, &srect, nullptr);
                SDL_SetRenderTarget(ren, nullptr);
                SDL_RenderTexture(ren, upscaled, nullptr, &dst);
            } else {
                SDL_RenderTexture(ren, src, &srect, &dst);
            }
        } else {
            SDL_SetTextureScaleMode(src, s == 2 || k > 1 ? SDL_SCALEMODE_LINEAR : SDL_SCALEMODE_NEAREST);
            SDL_RenderTexture(ren, src, &srect, &dst);
        }
        if (g_set.scanlines > 0) {
            static const float alpha[4] = {0.0f, 0.18f, 0.32f, 0.5f};
            const float p = dst.h / 224.0f;
            for (int i = 0; i < 224; i++) lines[i] = SDL_FRect{dst.x, dst.y + i * p + p / 2, dst.w, p / 2};
            SDL_SetRenderDrawBlendMode(ren, SDL_BLENDMODE_BLEND);
            SDL_SetRenderDrawColorFloat(ren, 0, 0, 0, alpha[g_set.scanlines & 3]);
            SDL_RenderFillRects(ren, lines, 224);
        }
    }
    if (!frame_out.hud_ok)
        scene_swaps_draw(ren, game_dst, frame_out.fb_w, g_scene_rec, game && std::strcmp(game->id, "sarnel") == 0,
                         g_set.amiga_cutscenes);
    const OverlayView ov{view->fps_game, view->fps_disp, g_set.show_fps, SDL_GetRendererName(ren), view->rewinding,
                         view->osd, view->osd_until, game, {game_dst[0], game_dst[1], game_dst[2], game_dst[3]},
                         frame_out.fb_w, frame_out.ropts.ext_left, view->menu_draw != nullptr, clock_now_ns() / 1000000u, clock_now_ns(),
                         mm.state == 1 ? mm.texture : nullptr, {mm.x, mm.y, mm.w, mm.h}, g_frame};
    ui_begin(W, H);
    overlays_draw(&ov);
    if (!view->menu_draw) sound_lab_draw();
    overlay_rewind_banner(&ov);
    if (view->menu_draw) view->menu_draw(W, H);
    ui_begin(W, H);
    overlay_osd(&ov);
    overlay_fps(&ov);
}
