#include "shell/minimap_capture.h"

#include <SDL3/SDL.h>
#include <cstdlib>
#include <cstring>

#include "machine/bus.h"
#include "machine/cpu.h"
#include "machine/game.h"
#include "machine/hostvars.h"
#include "machine/state.h"
#include "machine/vdp.h"
#include "machine/vdp_render.h"
#include "shell/callbacks.h"
#include "shell/frame_run.h"
#include "shell/machine_api.h"
#include "shell/shell.h"

uint32_t mm_px[MM_PX_MAX];

namespace {

constexpr int HIDDEN_FRAMES = 240;
constexpr int START_FRAMES = 3;    // Start held this long opens the map
constexpr int STEADY = 12;         // identical comparisons that make a picture
constexpr uint16_t PAD_START = 0x80;

uint32_t mmfb[FB_W * FB_H];        // the hidden frames' picture
uint32_t prev[MM_PX_MAX];          // the previous comparison's crop, packed
uint16_t prev_cram[64];
const RenderOpts plain{};
// File scope, so that nothing the return point needs changes in a local
// between setjmp and a fatal stop.
int cap_ok;
int cap_frames;

uint16_t ram16(uint32_t a) {
    const uint32_t o = a & 0xFFFF;
    return (uint16_t)(g_ram[o] << 8 | g_ram[(o + 1) & 0xFFFF]);
}

void poke16(uint32_t a, uint16_t v) {
    const uint32_t o = a & 0xFFFF;
    g_ram[o] = (uint8_t)(v >> 8);
    g_ram[(o + 1) & 0xFFFF] = (uint8_t)v;
}

void drain_sound(void) {
    static uint32_t scratch[4096];
    while (api_snd_read(scratch, 4096) > 0) {}
}

// One comparison of a frame that shows the map; sets cap_ok when the
// picture is taken. have_prev and streak carry over between frames.
// Returns 0 when the map's rectangle is too small to be worth it.
int compare_frame(const MinimapInfo& data, const MapView& mv, MmRect* out, int* have_prev, int* streak) {
    const uint32_t sat = (uint32_t)(g_vreg[5] & 0x7F) * 0x200;
    std::memset(g_vram + sat, 0, 8);
    vdp_render(mmfb, FB_W, &plain);
    MmRect r{};
    if (!mm_crop(&data, &mv, vdp_display_width(), &r)) return 0;
    bool same = *have_prev && r.w == out->w && r.h == out->h;
    int64_t bright = 0;
    uint32_t* p = prev;
    for (int y = 0; y < r.h; y++) {
        const uint32_t* row = mmfb + (size_t)(r.y + y) * FB_W + r.x;
        for (int x = 0; x < r.w; x++, p++) {
            const uint32_t c = row[x];
            if (c & 0xF0F0F0u) bright++;
            if (same && *p != c) same = false;
            *p = c;
        }
    }
    *out = r;
    *have_prev = 1;
    if (std::memcmp(g_cram, prev_cram, sizeof prev_cram) != 0) {
        std::memcpy(prev_cram, g_cram, sizeof prev_cram);
        *streak = 0;
        return 1;
    }
    if (same && bright > (int64_t)r.w * r.h / 4) {
        const int n = (*streak)++;
        if (n >= STEADY - 1) {
            for (int y = 0; y < r.h; y++)
                std::memcpy(mm_px + (size_t)y * r.w, mmfb + (size_t)(r.y + y) * FB_W + r.x, (size_t)r.w * 4);
            cap_ok = 1;
        }
    } else {
        *streak = 0;
    }
    return 1;
}

void hidden_frames(const MinimapInfo& data, const MapView& mv, MmRect* out) {
    int have_prev = 0, streak = 0;
    for (int i = 0; i < HIDDEN_FRAMES && !cap_ok; i++) {
        sandbox_pad = i < START_FRAMES ? PAD_START : 0;
        frame_run();
        drain_sound();
        cap_frames = i + 1;
        if (ram16(mv.screen_addr) != (uint16_t)mv.screen_value) continue;
        if (!compare_frame(data, mv, out, &have_prev, &streak)) return;
    }
}

}  // namespace

int mm_crop(const MinimapInfo* m, const MapView* v, int display_w, MmRect* out) {
    const int s = m->shift ? m->shift : v->shift;
    const int32_t k = (int32_t)((1u << s) - 1);
    const int32_t left = v->x0 + (m->min_x >> s), top = v->y0 + (m->min_y >> s);
    int32_t right = v->x0 + ((m->max_x + k) >> s), bottom = v->y0 + ((m->max_y + k) >> s);
    if (right > display_w) right = display_w;
    if (bottom > 224) bottom = 224;
    out->x = left > 0 ? left : 0;
    out->y = top > 0 ? top : 0;
    out->w = right - out->x;
    out->h = bottom - out->y;
    return out->w >= 16 && out->h >= 16;
}

int mm_capture_frames(void) { return cap_frames; }

int mm_capture(const MinimapInfo* data, MmRect* out) {
    cap_frames = 0;
    if (!game || !game->mview) return 0;
    const MapView mv = *game->mview;
    uint8_t* snap = static_cast<uint8_t*>(std::malloc(cpu_state_size()));
    if (!snap) return 0;
    cpu_state_save(snap);
    // What the snapshot leaves out but the hidden frames move.
    const uint32_t scene_rec = g_scene_rec;
    const uint64_t flight_frame = g_ws_flight_frame;
    const int32_t music_ctx = g_music_ctx;

    poke16(mv.screen_addr, (uint16_t)~mv.screen_value);
    if (mv.preset_addr) poke16(mv.preset_addr, (uint16_t)mv.preset_value);
    cap_ok = 0;
    sandbox = 1;
    if (setjmp(sandbox_jmp) == 0) hidden_frames(*data, mv, out);
    else SDL_Log("minimap: the game stopped during the hidden frames");

    sandbox = 0;
    sandbox_pad = 0;
    cpu_state_load(snap);
    std::free(snap);
    g_scene_rec = scene_rec;
    g_ws_flight_frame = flight_frame;
    g_music_ctx = music_ctx;
    gen_seek_inputs(g_frame);
    drain_sound();
    return cap_ok;
}
