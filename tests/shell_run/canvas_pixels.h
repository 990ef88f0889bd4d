// Counting the pixels of a screenshot that pass a test, inside a rectangle
// of the UI's 1280 x 720 canvas, mapped as the UI maps the canvas into the
// window (scaled to fit, centred).
#pragma once

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>

// -1 when the picture cannot be read.
template <typename Pred>
int canvas_pixels(const std::filesystem::path& bmp, float x0, float y0, float x1, float y1, Pred pred) {
    SDL_Surface* raw = SDL_LoadBMP(bmp.string().c_str());
    if (!raw) return -1;
    SDL_Surface* s = SDL_ConvertSurface(raw, SDL_PIXELFORMAT_XRGB8888);
    SDL_DestroySurface(raw);
    const float k = std::min((float)s->w / 1280.0f, (float)s->h / 720.0f);
    const float ox = ((float)s->w - 1280.0f * k) / 2, oy = ((float)s->h - 720.0f * k) / 2;
    int n = 0;
    for (int y = (int)(y0 * k + oy); y < (int)(y1 * k + oy); y++)
        for (int x = (int)(x0 * k + ox); x < (int)(x1 * k + ox); x++) {
            const uint32_t v = ((const uint32_t*)((const uint8_t*)s->pixels + y * s->pitch))[x];
            n += pred((int)(v >> 16) & 0xFF, (int)(v >> 8) & 0xFF, (int)v & 0xFF) ? 1 : 0;
        }
    SDL_DestroySurface(s);
    return n;
}
