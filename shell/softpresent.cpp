/*
 * Presents a frame through SDL's software renderer by scaling it on the CPU, over the worker pool,
 * into a window-sized streaming texture that is then copied out one to one. It declines with false
 * for other renderers, sizes out of range or a failed step. The texture is kept between calls and
 * remade when the renderer or the size changes.
 */
#include "shell/softpresent.h"

#include <SDL3/SDL.h>
#include <cstring>

#include "shell/pool.h"
#include "shell/scale.h"

namespace {

// The software renderer frame_tex belongs to; null after a drop or when the last renderer was of
// another kind, which is then checked again on each call.
SDL_Renderer* owner;
SDL_Texture* frame_tex;
int frame_w, frame_h;
bool failed;   // a texture of the window's size could not be made: not retried

bool is_software(SDL_Renderer* r) {
    const char* name = SDL_GetRendererName(r);
    return name && std::strcmp(name, SDL_SOFTWARE_RENDERER) == 0;
}

}  // namespace

bool softpresent_draw(SDL_Renderer* r, int W, int H, const uint32_t* fb, int fb_pitch, int fb_w,
                      const float dst[4], int scaling, int prescale, int scanlines) {
    if (!r || failed || W < 1 || H < 1 || W > SCALE_MAX_OUT || H > SCALE_MAX_OUT) return false;
    if (r != owner) {
        softpresent_drop();
        owner = is_software(r) ? r : nullptr;
    }
    if (!owner) return false;
    if (!frame_tex || frame_w != W || frame_h != H) {
        if (frame_tex) SDL_DestroyTexture(frame_tex);
        frame_tex = SDL_CreateTexture(r, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING, W, H);
        frame_w = W;
        frame_h = H;
        if (!frame_tex) {
            SDL_Log("software presentation: no %d x %d texture (%s)", W, H, SDL_GetError());
            failed = true;
            return false;
        }
        // A plain copy, one output pixel per texture pixel.
        SDL_SetTextureBlendMode(frame_tex, SDL_BLENDMODE_NONE);
        SDL_SetTextureScaleMode(frame_tex, SDL_SCALEMODE_NEAREST);
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (!SDL_LockTexture(frame_tex, nullptr, &pixels, &pitch)) return false;
    if (!pool_ready()) pool_setup(SDL_GetNumLogicalCPUCores());
    // The pitch comes in bytes and is handed on in 4-byte pixels.
    const ScaleFrame f{fb, fb_pitch, fb_w, 224, (uint32_t*)pixels, pitch / 4, W, H,
                       {dst[0], dst[1], dst[2], dst[3]}, scaling, prescale, scanlines};
    const int ok = scale_draw(&f, pool_run);
    // Unlocked before ok is tested, so a failed scale does not leave the texture locked.
    SDL_UnlockTexture(frame_tex);
    if (!ok) return false;
    return SDL_RenderTexture(r, frame_tex, nullptr, nullptr);
}

// Call this before destroying the renderer: SDL frees a renderer's textures with it, and frame_tex
// would dangle. The failed flag stays set.
void softpresent_drop(void) {
    if (frame_tex) SDL_DestroyTexture(frame_tex);
    frame_tex = nullptr;
    frame_w = frame_h = 0;
    owner = nullptr;
}
