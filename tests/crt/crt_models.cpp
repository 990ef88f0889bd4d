/*
 * Gives the tests and the shot tool a hidden SDL renderer, 224-line pictures, float read-backs of
 * OpenGL textures, and CPU versions of several chain passes. Pictures travel as ARGB words through
 * upload into the frame texture; after a render the read functions copy a pass or target into an
 * Img, and each model works out one output pixel from the read-back of the pass that feeds it.
 * model_beam and model_tube also ask crt_param for current values, so call them before the
 * parameters of the rendered frame change. Read-backs need the renderer's OpenGL context current.
 */
#include "tests/crt/crt_models.h"

#include <SDL3/SDL_opengl.h>
#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "hd/crt.h"

namespace crtkit {

// On failure, whatever was already made stays in *s, so close_screen can still release it. SDL
// itself stays initialised: close_screen does not undo SDL_Init, which leaves SDL_Quit to the
// caller.
bool open_screen(Screen* s, const char* driver) {
    if (!SDL_Init(SDL_INIT_VIDEO)) return false;
    s->win = SDL_CreateWindow("crt", 320, 224, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
    if (!s->win) return false;
    s->ren = SDL_CreateRenderer(s->win, driver);
    if (!s->ren) return false;
    s->tex = SDL_CreateTexture(s->ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 1024, 224);
    return s->tex != nullptr;
}

// Goes from texture to renderer to window, because destroying a renderer also frees its textures.
// The null checks accept a half-opened screen, and the reset makes a second call harmless.
void close_screen(Screen* s) {
    if (s->tex) SDL_DestroyTexture(s->tex);
    if (s->ren) SDL_DestroyRenderer(s->ren);
    if (s->win) SDL_DestroyWindow(s->win);
    *s = Screen{};
}

SDL_Texture* make_target(SDL_Renderer* ren, int w, int h) {
    return SDL_CreateTexture(ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
}

std::vector<uint32_t> test_picture(int w) {
    static const uint32_t bars[8] = {0xC0C0C0, 0xC0C000, 0x00C0C0, 0x00C000,
                                     0xC000C0, 0xC00000, 0x0000C0, 0x000000};
    std::vector<uint32_t> p((size_t)w * 224);
    for (int y = 0; y < 224; y++)
        for (int x = 0; x < w; x++) {
            uint32_t c;
            // At w = 320 a bar is 40 pixels wide, so x = 100 gives 800 / 320 = 2, the third
            // colour.
            if (y < 80) c = bars[std::min(7, x * 8 / w)];
            else if (y < 144) c = (x & 1) ? 0xC0C0C0 : 0x404040;
            else {
                // Dividing by w - 1 lets the last column reach exactly 255; w must therefore be at
                // least 2.
                const uint32_t v = (uint32_t)(x * 255 / (w - 1));
                c = v << 16 | v << 8 | v;
            }
            p[(size_t)y * w + x] = 0xFF000000u | c;
        }
    return p;
}

void upload(SDL_Texture* tex, const std::vector<uint32_t>& pic, int w) {
    const SDL_Rect r{0, 0, w, 224};
    // The pitch is that of the tightly packed source, not of the texture. Columns from w onwards
    // keep their old contents, so draws must limit their source rectangle to w.
    SDL_UpdateTexture(tex, &r, pic.data(), w * 4);
}

void* gl(const char* name) { return (void*)SDL_GL_GetProcAddress(name); }

// w and h must be the real size of level 0: glGetTexImage writes the whole level whatever size the
// buffer has.
Img read_texture(unsigned tex, int w, int h) {
    auto get_iv = (void (*)(GLenum, GLint*))gl("glGetIntegerv");
    auto bind = (void (*)(GLenum, GLuint))gl("glBindTexture");
    auto get_img = (void (*)(GLenum, GLint, GLenum, GLenum, void*))gl("glGetTexImage");
    auto store = (void (*)(GLenum, GLint))gl("glPixelStorei");
    auto bind_buf = (void (*)(GLenum, GLuint))gl("glBindBuffer");
    Img img;
    img.w = w;
    img.h = h;
    img.px.assign((size_t)w * h * 4, 0.0f);
    GLint old = 0;
    // This query and the later binds act on the active texture unit, which is left unchanged, so
    // restoring the old name is enough.
    get_iv(GL_TEXTURE_BINDING_2D, &old);
    // The renderer's own read-back leaves its packing in place.
    GLint row = 0, align = 4, buf = 0;
    get_iv(GL_PACK_ROW_LENGTH, &row);
    get_iv(GL_PACK_ALIGNMENT, &align);
    get_iv(GL_PIXEL_PACK_BUFFER_BINDING, &buf);
    store(GL_PACK_ROW_LENGTH, 0);
    store(GL_PACK_ALIGNMENT, 4);
    // With a pack buffer bound, glGetTexImage would take its pointer argument as an offset into
    // that buffer instead of writing to img.
    bind_buf(GL_PIXEL_PACK_BUFFER, 0);
    bind(GL_TEXTURE_2D, tex);
    get_img(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, img.px.data());
    bind(GL_TEXTURE_2D, (GLuint)old);
    store(GL_PACK_ROW_LENGTH, row);
    store(GL_PACK_ALIGNMENT, align);
    bind_buf(GL_PIXEL_PACK_BUFFER, (GLuint)buf);
    return img;
}

Img read_pass(int k) {
    int w = 0, h = 0;
    crt_pass_size(k, &w, &h);
    return read_texture(crt_pass_texture(k), w, h);
}

// Reads the texture directly through OpenGL, so draws still queued in SDL must be flushed before
// the call.
Img read_target(SDL_Texture* t) {
    const SDL_PropertiesID p = SDL_GetTextureProperties(t);
    const unsigned name = (unsigned)SDL_GetNumberProperty(p, SDL_PROP_TEXTURE_OPENGL_TEXTURE_NUMBER, 0);
    float w = 0, h = 0;
    SDL_GetTextureSize(t, &w, &h);
    return read_texture(name, (int)w, (int)h);
}

bool sources_from_env() {
    const char* dir = std::getenv("CRT_SOURCES");
    // An unset or empty variable counts as success and leaves the current sources in place.
    return !dir || !*dir || sources_from_dir(dir);
}

bool sources_from_dir(const char* dir) {
    // The order is the pass number: glow-h is pass 3, beam pass 5, present pass 7.
    static const char* const names[CRT_PASSES] = {"native", "encode", "decode", "glow-h",
                                                  "glow-v", "beam",   "crt",    "present"};
    // Static, so the pointers handed to crt_set_sources stay valid after return. A second call
    // rewrites these same strings.
    static std::string text[CRT_PASSES];
    static const char* src[CRT_PASSES];
    for (int k = 0; k < CRT_PASSES; k++) {
        std::ifstream in(std::string(dir) + "/" + names[k] + ".glsl", std::ios::binary);
        // Leaving here skips crt_set_sources, so an incomplete set is not handed over.
        if (!in) return false;
        std::ostringstream all;
        all << in.rdbuf();
        text[k] = all.str();
        src[k] = text[k].c_str();
    }
    crt_set_sources(src);
    return true;
}

std::vector<uint32_t> load_picture(const char* path, int* w) {
    std::vector<uint32_t> pic;
    int h = 0, n = 0;
    // Asking for 4 channels fixes the stride at four bytes a pixel, whatever the file holds; n
    // receives the file's own count and is ignored.
    unsigned char* px = stbi_load(path, w, &h, &n, 4);
    // These limits are the size of the frame texture that upload writes into.
    if (px && h == 224 && *w >= 1 && *w <= 1024) {
        pic.resize((size_t)*w * h);
        for (size_t i = 0; i < pic.size(); i++)
            pic[i] = 0xFF000000u | (uint32_t)px[i * 4] << 16 | (uint32_t)px[i * 4 + 1] << 8 | px[i * 4 + 2];
    }
    stbi_image_free(px);
    return pic;
}

// Clamping first matches a target that cannot hold values outside 0 to 1. Linear 0.5 encodes to
// about 0.735.
float srgb_encode(float c) {
    c = std::clamp(c, 0.0f, 1.0f);
    return c <= 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

float luma(const float* c) { return 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2]; }

void model_glow_h(const Img& dec, int ow, int oh, int x, int y, float gamma, float size, float out[3]) {
    // Maps the output pixel's centre into decoded samples. From 640 x 224 to 160 x 112, y = 20
    // gives yc = 41, which lies between rows 40 and 41, the two averaged below.
    const double xc = (x + 0.5) * dec.w / ow, yc = (y + 0.5) * dec.h / oh;
    const int r0 = std::clamp((int)std::floor(yc - 0.5), 0, dec.h - 1), r1 = std::min(r0 + 1, dec.h - 1);
    const double sigma = std::max(size * dec.w / 40.0, 0.5);
    const int R = std::min((int)(3.0 * sigma), 96), x0 = (int)std::floor(xc);
    // Four taps a sigma.
    const int step = std::max(1, (int)(sigma / 4.0));
    double acc[3] = {}, ws = 0;
    // Starting at a multiple of step keeps the centre sample among the taps. With dec.w = 1728 and
    // size 0.5, sigma is 21.6, R is 64 and step is 5, so d runs from -60 to 60.
    for (int d = -(R / step) * step; d <= R; d += step) {
        const int sx = x0 + d;
        // Taps off the picture add no weight either, so the division by ws keeps the edges from
        // darkening.
        if (sx < 0 || sx >= dec.w) continue;
        const double e = (sx + 0.5 - xc) / sigma, w = std::exp(-0.5 * e * e);
        // The power comes before the averaging, so the blur mixes linear light. Negative samples
        // are cut to 0 because a fractional power of them would be NaN.
        for (int c = 0; c < 3; c++)
            acc[c] += w * 0.5 * (std::pow(std::max(dec.at(sx, r0, c), 0.0f), gamma) +
                                 std::pow(std::max(dec.at(sx, r1, c), 0.0f), gamma));
        ws += w;
    }
    for (int c = 0; c < 3; c++) out[c] = (float)(acc[c] / ws);
}

// No gamma here, since pass 3's output is already linear. Height 112 and size 0.5 give sigma 4 and
// R 12.
void model_glow_v(const Img& gh, int x, int y, float size, float out[3]) {
    const double sigma = std::max(size * gh.h / 14.0, 0.5);
    const int R = std::min((int)(3.0 * sigma), 48);
    double acc[3] = {}, ws = 0;
    for (int d = -R; d <= R; d++) {
        const int sy = y + d;
        if (sy < 0 || sy >= gh.h) continue;
        const double e = d / sigma, w = std::exp(-0.5 * e * e);
        for (int c = 0; c < 3; c++) acc[c] += w * gh.at(x, sy, c);
        ws += w;
    }
    for (int c = 0; c < 3; c++) out[c] = (float)(acc[c] / ws);
}

void model_beam(const Img& dec, int fb_w, int fb_h, int ow, int oh, int s, int r, float out[3]) {
    const double lo_s = crt_param("CX_SIG_LO"), hi_s = crt_param("CX_SIG_HI"), hf = crt_param("CX_HFOCUS"),
                 gamma = crt_param("CX_GAMMA"), persist = crt_param("CX_PERSIST"), conv = crt_param("CX_CONV");
    const int line = std::min((int)std::floor((r + 0.5) / oh * fb_h), dec.h - 1);
    const double spp = (double)dec.w / fb_w, x = (s + 0.5) / ow * dec.w;
    const double shift[3] = {conv, 0.0, -conv};
    // Spot widths are in decoded samples. With CX_HFOCUS 0.5 and two samples a pixel, focus is 2,
    // so a CX_SIG_HI of 0.44 becomes 0.88 and R becomes 3.
    const double focus = 2.0 * hf * spp, smax = std::max(hi_s, lo_s) * focus;
    const int R = std::clamp((int)std::ceil(3.0 * smax), 1, 12);
    const double xr = x - conv * spp * 0.25, xb = x + conv * spp * 0.25;
    const int trail = (int)(1.5 * spp + 0.5);
    // One window serves all three guns: it spans the outermost shifted centres, and its left side
    // also has to hold the afterglow trail.
    const int lo = (int)std::floor(std::min(xr, xb)) - std::max(R, trail);
    const int hi = (int)std::floor(std::max(xr, xb)) + R;
    for (int c = 0; c < 3; c++) {
        const double xc = x - shift[c] * spp * 0.25;
        double acc = 0, tr = 0, ts = 0;
        for (int j = lo; j <= hi; j++) {
            double L = 0;
            // Samples off the line are black but still add to ts below, so the trail fades at the
            // left edge.
            if (j >= 0 && j < dec.w) L = std::pow(std::max(dec.at(j, line, c), 0.0f), gamma);
            // Brighter samples get wider spots. Brightness above 1 stops widening the spot but
            // still adds light, and the floor of 0.6 keeps a spot from slipping between samples.
            const double sig = std::max((lo_s + (hi_s - lo_s) * std::min(L, 1.0)) * focus, 0.6);
            const double d = (j + 0.5 - xc) / sig;
            // Dividing by sig times sqrt(2 pi) gives each spot unit area, so a wider spot spreads
            // its light without adding any.
            acc += L * std::exp(-0.5 * d * d) / (sig * 2.5066283);
            const double behind = xc - (j + 0.5);
            // Weights samples at or left of the beam centre, falling by a factor of e every half
            // console pixel.
            const double tw = behind >= -0.5 && behind <= trail - 0.5 ? std::exp(-behind / (0.5 * spp)) : 0.0;
            tr += tw * L;
            ts += tw;
        }
        double b = acc;
        b = b + (tr / std::max(ts, 1e-6) - b) * persist;
        // The result is stored as a square root; model_tube squares it again.
        out[c] = (float)std::sqrt(std::max(b, 0.0));
    }
}

void model_tube(const Img& beam, int fb_h, int ow, int oh, int x, int y, float out[3]) {
    const double ov = crt_param("CX_OVERSCAN"), ovv = crt_param("CX_OVERSCAN_V");
    const double lo_s = crt_param("CX_SIG_LO"), hi_s = crt_param("CX_SIG_HI"), smooth = crt_param("CX_SMOOTH");
    const double h = fb_h;
    const double u = (x + 0.5) / ow, v = (y + 0.5) / oh;
    const double cx = u * 2 - 1, cy = v * 2 - 1;
    const double osx = 1 - ov, osy = 1 - ov - ovv;
    const double px = 0.5 + 0.5 * cx * osx, py = 0.5 + 0.5 * cy * osy;
    const double field = crt_param("CX_NORM") > 1.5 ? 288.0 : 240.0;
    const double fy = crt_param("CX_FILL") > 0.5 ? 1.0 : h / std::max(field, h);
    // Line centres fall on whole numbers. With 224 lines in a field of 240 and no overscan, the
    // top edge is at -8.5, which leaves 8 empty lines above the picture.
    const double ly = (0.5 + (py - 0.5) / fy) * h - 0.5;
    const double lpp = h / (fy * osy) / oh;
    double col[3] = {};
    if (px >= 0 && px <= 1) {
        const int l0 = (int)std::floor(ly);
        // Sums the four nearest lines; those left out are at least two line spacings away.
        for (int l = l0 - 1; l <= l0 + 2; l++) {
            if (l < 0 || l >= fb_h) continue;
            const int row = (int)std::floor((l + 0.5) * beam.h / h);
            const double tu = px * beam.w - 0.5;
            const int i0 = (int)std::floor(tu);
            const double f = tu - i0;
            const int a = std::clamp(i0, 0, beam.w - 1), b = std::clamp(i0 + 1, 0, beam.w - 1);
            for (int c = 0; c < 3; c++) {
                double bv = beam.at(a, row, c) * (1 - f) + beam.at(b, row, c) * f;
                // Squaring has to follow the interpolation, as the two stored roots are what gets
                // blended.
                bv *= bv;
                double sig = lo_s + (hi_s - lo_s) * std::clamp(bv, 0.0, 1.0);
                sig = std::sqrt(sig * sig + smooth * lpp * smooth * lpp);
                const double d = (ly - l) / sig;
                col[c] += bv * std::exp(-0.5 * d * d) / (sig * 2.5066283);
            }
        }
    }
    for (int c = 0; c < 3; c++) out[c] = (float)col[c];
}

}  // namespace crtkit
