// Test kit for the CRT chain: a window with SDL's OpenGL renderer, the
// asymmetric test picture, read-back of any OpenGL texture as floats, and CPU
// models of what each pass must compute, written from the pass contracts.
#pragma once
#include <SDL3/SDL.h>

#include <cstdint>
#include <vector>

namespace crtkit {

struct Img {
    int w = 0, h = 0;
    std::vector<float> px;  // RGBA floats, row 0 = top
    float at(int x, int y, int c) const { return px[((size_t)y * w + x) * 4 + c]; }
};

// A hidden window and a renderer of the given driver ("opengl", "software").
struct Screen {
    SDL_Window* win = nullptr;
    SDL_Renderer* ren = nullptr;
    SDL_Texture* tex = nullptr;  // 1024 x 224 streaming, like the program's frame texture
};
bool open_screen(Screen* s, const char* driver);
void close_screen(Screen* s);
SDL_Texture* make_target(SDL_Renderer* ren, int w, int h);

// Colour bars (rows 0-79), 1-pixel luma stripes (80-143), a grey ramp
// rising to the right (144-223); ARGB words, w x 224.
std::vector<uint32_t> test_picture(int w);
void upload(SDL_Texture* tex, const std::vector<uint32_t>& pic, int w);

// OpenGL through the platform lookup, for reading back and for setting state.
void* gl(const char* name);
Img read_texture(unsigned tex, int w, int h);
Img read_pass(int k);  // pass k's own texture (k < 7)
Img read_target(SDL_Texture* t);

// With CRT_SOURCES naming a folder, the chain runs that folder's eight pass
// files (native.glsl ... present.glsl) instead of the built-in ones, so one
// binary can hold an earlier chain against the current one. False when the
// variable is set and a file cannot be read.
bool sources_from_env();
// The same from a folder; false when a file cannot be read.
bool sources_from_dir(const char* dir);
// A picture 224 lines high (at most 1024 wide) as ARGB words; empty when
// the file is not one.
std::vector<uint32_t> load_picture(const char* path, int* w);

// CPU models.
float srgb_encode(float c);
float luma(const float* rgb);
// Pass 3 at output (x, y) from pass 2's read-back, in linear light.
void model_glow_h(const Img& dec, int ow, int oh, int x, int y, float gamma, float size, float out[3]);
void model_glow_v(const Img& gh, int x, int y, float size, float out[3]);
// Pass 5 at sample s of row r (output ow x oh) from pass 2's read-back.
void model_beam(const Img& dec, int fb_w, int fb_h, int ow, int oh, int s, int r, float out[3]);
// Pass 6 for flat glass, mask off, no glow, vignette, reflection or tint, at
// output pixel (x, y) of an ow x oh target, from pass 5's read-back.
void model_tube(const Img& beam, int fb_h, int ow, int oh, int x, int y, float out[3]);

}  // namespace crtkit
