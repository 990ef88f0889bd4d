// crt_shots OUTDIR [PICTURE.png]: runs the CRT chain over a picture (the
// given one, 224 lines high, or the test picture) in the configurations the
// menu and the parameter override reach, and writes each result as a PNG for
// a look (CRT_SHOTS_ONLY=PREFIX: only the shots so named; CRT_BEAM_TWICE:
// the beam grid twice the output width, as the chain once had). Run under
// tests/support/with_display.sh.
// crt_shots --psnr A.png B.png: the peak signal-to-noise ratio of B against
// A over the three colours, in dB (two pictures of one size).
#include <SDL3/SDL.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "hd/crt.h"
#include "tests/crt/crt_models.h"

using namespace crtkit;

namespace {

// One picture to draw. o1 and o2 name parameters to override with v1 and v2, and null means no
// override. The name also becomes the PNG's file name and is what CRT_SHOTS_ONLY is matched
// against.
struct Shot {
    const char* name;
    int wide;  // use the 864-wide test picture
    int ow, oh;
    CrtSettings s;
    const char* o1;
    float v1;
    const char* o2;
    float v2;
};

// The inner braces hold cable, curved glass and mask type, where -1 leaves the mask to the chain.
// Overrides win over these settings, so tv_show runs with cable 4 although its settings say 1.
const Shot shots[] = {
    {"c1_flat_1080", 0, 1440, 1080, {1, 0, -1}, nullptr, 0, nullptr, 0},
    {"c2_flat_1080", 0, 1440, 1080, {2, 0, -1}, nullptr, 0, nullptr, 0},
    {"c3_flat_1080", 0, 1440, 1080, {3, 0, -1}, nullptr, 0, nullptr, 0},
    {"c1_curved_1080", 0, 1440, 1080, {1, 1, -1}, nullptr, 0, nullptr, 0},
    {"c2_curved_1080", 0, 1440, 1080, {2, 1, -1}, nullptr, 0, nullptr, 0},
    {"c3_curved_1080", 0, 1440, 1080, {3, 1, -1}, nullptr, 0, nullptr, 0},
    {"c1_flat_720", 0, 960, 720, {1, 0, -1}, nullptr, 0, nullptr, 0},
    {"c2_flat_720", 0, 960, 720, {2, 0, -1}, nullptr, 0, nullptr, 0},
    {"c3_flat_720", 0, 960, 720, {3, 0, -1}, nullptr, 0, nullptr, 0},
    {"c1_curved_720", 0, 960, 720, {1, 1, -1}, nullptr, 0, nullptr, 0},
    {"c2_curved_720", 0, 960, 720, {2, 1, -1}, nullptr, 0, nullptr, 0},
    {"c3_curved_720", 0, 960, 720, {3, 1, -1}, nullptr, 0, nullptr, 0},
    {"mask0", 0, 1440, 1080, {3, 0, 0}, nullptr, 0, nullptr, 0},
    {"mask1", 0, 1440, 1080, {3, 0, 1}, nullptr, 0, nullptr, 0},
    {"mask2", 0, 1440, 1080, {3, 0, 2}, nullptr, 0, nullptr, 0},
    {"mask3", 0, 1440, 1080, {3, 0, 3}, nullptr, 0, nullptr, 0},
    {"mask4", 0, 1440, 1080, {3, 0, 4}, nullptr, 0, nullptr, 0},
    {"wide_1080", 1, 1920, 1080, {1, 1, -1}, nullptr, 0, nullptr, 0},
    {"rf_noise", 0, 1440, 1080, {1, 1, -1}, "CX_CABLE", 0, "CX_NOISE", 0.06f},
    {"tv_show", 0, 1440, 1080, {1, 1, -1}, "CX_CABLE", 4, nullptr, 0},
    {"room", 0, 1440, 1080, {1, 1, -1}, "CX_BACKDROP", 1, "CX_ROOM", 3},
    {"scene_real_size", 0, 1440, 1080, {1, 1, -1}, "CX_BACKDROP", 5, "CX_SCREEN_H", 40},
    {"monitor_mm", 0, 1440, 1080, {3, 1, -1}, "CX_MON_MM", 1, nullptr, 0},
};

}  // namespace

// Prints the ratio on stdout and returns the exit status: 0 when compared, 1 when a file cannot be
// loaded or the sizes differ.
int psnr(const char* a_path, const char* b_path) {
    int aw = 0, ah = 0, bw = 0, bh = 0, n = 0;
    // Forcing three channels drops any alpha, so pictures with and without it can be compared.
    unsigned char* a = stbi_load(a_path, &aw, &ah, &n, 3);
    unsigned char* b = stbi_load(b_path, &bw, &bh, &n, 3);
    if (!a || !b || aw != bw || ah != bh) {
        std::fprintf(stderr, "crt_shots: %s and %s are not two pictures of one size\n", a_path, b_path);
        // Either pointer may be null here; stbi_image_free accepts that.
        stbi_image_free(a);
        stbi_image_free(b);
        return 1;
    }
    double sum = 0;
    const size_t count = (size_t)aw * ah * 3;
    for (size_t i = 0; i < count; i++) {
        const double d = (double)a[i] - (double)b[i];
        sum += d * d;
    }
    const double mse = sum / (double)count;
    // Equal pictures have an error of 0 and would give an infinite ratio, so 99.0 stands in for
    // it. A difference of one level in every sample gives 48.13 dB.
    std::printf("%.2f\n", mse > 0 ? 10.0 * std::log10(255.0 * 255.0 / mse) : 99.0);
    stbi_image_free(a);
    stbi_image_free(b);
    return 0;
}

// Exit status is 2 for wrong usage, 1 for a failed load, set-up, render or write, and 0 otherwise.
int main(int argc, char** argv) {
    // Tested before anything else because comparing two files needs no window or renderer.
    if (argc == 4 && std::string(argv[1]) == "--psnr") return psnr(argv[2], argv[3]);
    if (argc < 2) {
        std::fprintf(stderr, "usage: crt_shots OUTDIR [PICTURE.png]\n");
        return 2;
    }
    std::vector<uint32_t> pic;
    // load_picture replaces this with the file's width; the built-in test picture keeps 320.
    int pw = 320;
    if (argc > 2) {
        pic = load_picture(argv[2], &pw);
        if (pic.empty()) {
            std::fprintf(stderr, "crt_shots: %s is not a picture 224 lines high, at most 1024 wide\n", argv[2]);
            return 1;
        }
    } else {
        pic = test_picture(320);
    }
    Screen scr;
    if (!open_screen(&scr, "opengl") || !sources_from_env()) {
        std::fprintf(stderr, "crt_shots: %s\n", SDL_GetError());
        return 1;
    }
    const std::vector<uint32_t> wide = test_picture(864);
    int failed = 0;
    // CRT_SHOTS_ONLY: only the shots whose names begin so.
    const char* only = std::getenv("CRT_SHOTS_ONLY");
    for (const Shot& s : shots) {
        // rfind limited to position 0 is a prefix test: "c1" picks the c1_ shots, and an empty
        // value picks all of them.
        if (only && std::string(s.name).rfind(only, 0) != 0) continue;
        // CRT_BEAM_TWICE: the beam grid the chain had before, twice the width.
        crt_set_beam_width(std::getenv("CRT_BEAM_TWICE") ? std::min(8192, 2 * s.ow) : 0);
        // Clearing first keeps one shot's overrides from leaking into the next.
        crt_clear_overrides();
        if (s.o1) crt_override(s.o1, s.v1);
        if (s.o2) crt_override(s.o2, s.v2);
        // This width must match the picture uploaded, as the frame texture is 1024 wide and only
        // its left w columns are fresh.
        const int w = s.wide ? 864 : pw;
        upload(scr.tex, s.wide ? wide : pic, w);
        SDL_Texture* dst = make_target(scr.ren, s.ow, s.oh);
        // The frame number is 600 unless CRT_FRAME is set; text that is not a number becomes 0
        // through atoi. A failure here ends the loop, whereas a failed write further down only
        // marks the run as failed and goes on.
        if (!dst || !crt_render(scr.ren, scr.tex, w, 224, dst, &s.s, (uint32_t)std::atoi(std::getenv("CRT_FRAME") ? std::getenv("CRT_FRAME") : "600"))) {
            std::fprintf(stderr, "crt_shots: %s failed\n", s.name);
            failed = 1;
            break;
        }
        if (std::getenv("CRT_DEBUG_PASSES"))
            for (int k = 0; k < 7; k++) {
                // Stops at pass 6 because the last pass draws into dst and has no texture of its
                // own to read.
                const Img p = read_pass(k);
                double sum = 0;
                // Steps over whole RGBA pixels, with + 1 picking green; px.size() / 4 is therefore
                // the pixel count for the mean.
                for (size_t i = 0; i < p.px.size(); i += 4) sum += p.px[i + 1];
                std::fprintf(stderr, "%s pass %d %dx%d mean green %.4f\n", s.name, k, p.w, p.h, sum / (p.px.size() / 4));
            }
        // Has to come before dst is destroyed at the end of the round.
        const Img img = read_target(dst);
        std::vector<unsigned char> rgb((size_t)img.w * img.h * 3);
        // Drops alpha and rounds to the nearest level: 0.5 becomes 127.5 + 0.5 = 128. The target
        // stores 8-bit values from 0 to 1, so the cast cannot overflow.
        for (size_t i = 0; i < (size_t)img.w * img.h; i++)
            for (int c = 0; c < 3; c++) rgb[i * 3 + c] = (unsigned char)(img.px[i * 4 + c] * 255.0f + 0.5f);
        const std::string path = std::string(argv[1]) + "/" + s.name + ".png";
        // The last argument is the row stride in bytes, three a pixel without padding. The folder
        // must already exist, since it is not created here.
        if (!stbi_write_png(path.c_str(), img.w, img.h, 3, rgb.data(), img.w * 3)) {
            std::fprintf(stderr, "crt_shots: cannot write %s\n", path.c_str());
            failed = 1;
        }
        SDL_DestroyTexture(dst);
    }
    // The renderer and window have to go before SDL_Quit shuts down the video system they belong
    // to.
    close_screen(&scr);
    SDL_Quit();
    return failed;
}
