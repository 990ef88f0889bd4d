// Presentation without a GPU: on SDL's software renderer the game picture is
// drawn by our own scaling pass (shell/scale) into a window-sized streaming
// texture, its rows split over the worker pool, and that texture is copied to
// the window as it is. Other renderers keep their own texture scaling; the
// CRT chain and HD art are not drawn here.
#pragma once
#include <cstdint>

struct SDL_Renderer;

// Draws the whole output (black borders, the picture in dst, scanlines) on a
// software renderer of W x H pixels; prescale is Sharp's whole factor. false, drawing nothing, on any other
// renderer or when the pass cannot take the sizes or the texture cannot be
// made; the caller then draws as before.
bool softpresent_draw(SDL_Renderer* r, int W, int H, const uint32_t* fb, int fb_pitch, int fb_w,
                      const float dst[4], int scaling, int prescale, int scanlines);
// Frees the window-sized texture (it is remade at the next draw).
void softpresent_drop(void);
