#include "shell/minimap_image.h"

#include <SDL3/SDL.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stb_image.h>
#include <stb_image_write.h>
#include <vector>

#include "common/files.h"
#include "machine/cpu.h"
#include "machine/game.h"
#include "shell/clock.h"
#include "shell/shell.h"
#include "common/utf8_path.h"

MinimapImage mm;

namespace {

constexpr uint64_t CACHE_MAX_BYTES = 4u << 20;
constexpr uint64_t RETRY_FRAMES = 600;
constexpr int MAX_FAILS = 3;

int (*capture_fn)(const MinimapInfo* data, MmRect* out) = mm_capture;

// The picture in mm_px (rows of w) as the texture of the current level.
void make_texture(const MmRect& r) {
    if (mm.texture) SDL_DestroyTexture(mm.texture);
    mm.texture = nullptr;
    if (ren) {
        mm.texture = SDL_CreateTexture(ren, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STATIC, r.w, r.h);
        if (mm.texture) {
            SDL_UpdateTexture(mm.texture, nullptr, mm_px, r.w * 4);
            SDL_SetTextureScaleMode(mm.texture, SDL_SCALEMODE_NEAREST);
            SDL_SetTextureBlendMode(mm.texture, SDL_BLENDMODE_BLEND);
        }
    }
    mm.x = r.x, mm.y = r.y, mm.w = r.w, mm.h = r.h;
    mm.state = 1;
}

// A cached picture whose size is the crop at either display width; the
// map screen's width is only known once it shows.
bool load_cached(const char* path, const MmRect& wide, const MmRect& narrow) {
    uint8_t* file = nullptr;
    uint64_t n = 0;
    if (file_read_all(path, 8, CACHE_MAX_BYTES, &file, &n) != FILE_OK) return false;
    int w = 0, h = 0, comp = 0;
    const MmRect* r = nullptr;
    if (stbi_info_from_memory(file, (int)n, &w, &h, &comp)) {
        if (w == wide.w && h == wide.h) r = &wide;
        else if (w == narrow.w && h == narrow.h && narrow.w >= 16) r = &narrow;
    }
    stbi_uc* rgba = r ? stbi_load_from_memory(file, (int)n, &w, &h, &comp, 4) : nullptr;
    std::free(file);
    if (!rgba) return false;
    for (int i = 0; i < w * h; i++) {
        const stbi_uc* p = rgba + 4 * (size_t)i;
        mm_px[i] = 0xFF000000u | (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
    }
    stbi_image_free(rgba);
    make_texture(*r);
    return true;
}

void append_bytes(void* ctx, void* data, int size) {
    auto* v = static_cast<std::vector<uint8_t>*>(ctx);
    const uint8_t* b = static_cast<const uint8_t*>(data);
    v->insert(v->end(), b, b + size);
}

// The captured picture as an RGB PNG; a failure keeps whatever was there.
void save_cached(const char* path, const MmRect& r) {
    std::error_code ec;
    std::filesystem::create_directories(utf8_path(path).parent_path(), ec);
    std::vector<uint8_t> rgb((size_t)r.w * r.h * 3);
    for (size_t i = 0; i < (size_t)r.w * r.h; i++) {
        rgb[3 * i] = (uint8_t)(mm_px[i] >> 16);
        rgb[3 * i + 1] = (uint8_t)(mm_px[i] >> 8);
        rgb[3 * i + 2] = (uint8_t)mm_px[i];
    }
    std::vector<uint8_t> png;
    if (stbi_write_png_to_func(append_bytes, &png, r.w, r.h, 3, rgb.data(), r.w * 3))
        file_replace_bytes(path, png.data(), png.size());
}

}  // namespace

bool mm_cache_path(const char* game_id, uint32_t level, char* out, size_t n) {
    const int k = std::snprintf(out, n, "%sminimap/%s_%06X.png", pref, game_id, (unsigned)level);
    return k > 0 && (size_t)k < n;
}

void mm_set_capture(int (*capture)(const MinimapInfo* data, MmRect* out)) { capture_fn = capture ? capture : mm_capture; }

void mm_forget(void) {
    if (mm.texture) SDL_DestroyTexture(mm.texture);
    mm = MinimapImage{};
}

int mm_update(const MinimapInfo* data) {
    if (!game || !game->mview) return 0;
    int fresh = 0;
    if (mm.game != game || mm.level != data->level) {
        mm_forget();
        mm.game = game;
        mm.level = data->level;
        fresh = 1;
    }
    if (mm.state == 1) return fresh;
    if (mm.state == 2 && (mm.fails >= MAX_FAILS || g_frame < mm.retry_at)) return fresh;
    MmRect wide{}, narrow{};
    if (!mm_crop(data, game->mview, 320, &wide)) return fresh;
    mm_crop(data, game->mview, 256, &narrow);
    char path[SHELL_PATH + 64];
    const bool have_path = mm_cache_path(game->id, mm.level, path, sizeof path);
    if (have_path && load_cached(path, wide, narrow)) return fresh;

    MmRect r{};
    const uint64_t t0 = clock_now_ns();
    const int ok = capture_fn(data, &r);
    const double ms = (double)(clock_now_ns() - t0) / 1e6;
    SDL_Log("minimap: %s level %06X terrain %s (%dx%d, %.0f ms)", game->id, (unsigned)mm.level,
            ok ? "captured" : "not found", (int)r.w, (int)r.h, ms);
    if (!ok || r.w < 1 || r.h < 1 || (int64_t)r.w * r.h > MM_PX_MAX) {
        mm.state = 2;
        mm.fails++;
        mm.retry_at = g_frame + RETRY_FRAMES;
        return fresh;
    }
    make_texture(r);
    if (have_path) save_cached(path, r);
    return fresh;
}
