#include "shell/callbacks.h"

#include <SDL3/SDL.h>
#include <cstdio>
#include <cstring>

#include "machine/bus.h"
#include "machine/cpu.h"
#include "machine/game.h"
#include "hd/hdpack.h"
#include "machine/hostvars.h"
#include "shell/cmdline.h"
#include "shell/hdview.h"
#include "shell/pool.h"
#include "shell/settings.h"
#include "shell/shell.h"

FrameOutput frame_out;
int32_t pad_now;
int32_t settle;
int32_t ws_planes_ok;
uint8_t hd_on;
uint64_t render_frames, render_ns;
uint8_t att_on;
uint8_t sandbox;
uint16_t sandbox_pad;
std::jmp_buf sandbox_jmp;
uint8_t extracting;

namespace {

// Set at start-up rather than in an initializer, so the record stays in
// zeroed storage instead of taking a megabyte of the program file.
const bool frame_out_started = (frame_out.fb_w = 320, true);

int32_t inactive;
int32_t ws_log_prev = -1;

HdTileBinding hd;
int32_t dump_total;

// This frame's HD art, or null while no pack is loaded (or the HD buffer
// was never made).
const HdTileBinding* hd_bind_frame(void) {
    if (!hdpack_scale() || !hdfb) return nullptr;
    hdpack_update(&hd);
    hd.pixels = hdfb;
    hd.stride = HDFB_W;
    return &hd;
}

void hd_dump_frame(void) {
    // Said once per run of failures: a full disk fails every frame.
    static int failing;
    if (pref_none) {
        // Every graphic would fail to be written, one log line each: the
        // setting is said to have nowhere to go, once, and nothing is tried.
        if (!failing) say("HD dump: there is no settings folder to write graphics to");
        failing = 1;
        return;
    }
    const int k = hdpack_dump(dump_dir, frame_out.fb_w);
    if (k > 0) {
        dump_total += k;
        sayf("HD dump: %d new graphics", (int)dump_total);
    }
    if (hdpack_dump_failures() > 0) {
        if (!failing) say("HD dump: graphics could not be written (is the disk full?)");
        failing = 1;
    } else if (k > 0) {
        failing = 0;
    }
}

void black_side_columns(void) {
    const int l = frame_out.ropts.ext_left, r = frame_out.ropts.ext_right;
    if (hd_on) {
        const int s = hd.scale;
        for (int y = 0; y < s * FB_H && y < HDFB_H; y++) {
            uint32_t* row = hdfb + (size_t)y * HDFB_W;
            for (int x = 0; x < s * l && x < HDFB_W; x++) row[x] = 0xFF000000u;
            for (int x = s * (frame_out.fb_w - r); x < s * frame_out.fb_w && x < HDFB_W; x++)
                if (x >= 0) row[x] = 0xFF000000u;
        }
    }
    for (int y = 0; y < FB_H; y++) {
        uint32_t* row = frame_out.fb + (size_t)y * FB_W;
        for (int x = 0; x < l && x < FB_W; x++) row[x] = 0xFF000000u;
        for (int x = frame_out.fb_w - r; x < frame_out.fb_w && x < FB_W; x++)
            if (x >= 0) row[x] = 0xFF000000u;
    }
}

}  // namespace

int vblank_play_step(int active, int built, int32_t* st, int32_t* inact) {
    if (active) {
        if (built) {
            if (*st <= 0) {
                *inact = 0;
                return 1;
            }
            *st -= 1;
            return 0;
        }
        *st = 30;
        *inact = 0;
        return 0;
    }
    const int32_t c = *inact;
    *inact = c + 1;
    if (c >= 19 || *st <= 6) *st = 6;
    return 0;
}

namespace {

// The picture of the machine as it stands, in or out of play, with the
// current options; dump: a frame of the game (the HD dump takes it).
void draw_picture(int play, int dump) {
    frame_out.ropts.plane_a = frame_out.ropts.plane_b = nullptr;
    if (play && frame_out.ropts.ext_left > 0) {
        frame_out.ropts.wide_sprite_x = opt.dbg.nine_bit_sprites ? 0 : 1;
        ws_planes_ok = game && game->ws_world ? 1 : 0;
        if (ws_planes_ok && frame_out.ropts.ext_left > 56) {
            frame_out.ropts.plane_a = &frame_out.ws_planes[0];
            frame_out.ropts.plane_b = &frame_out.ws_planes[1];
            frame_out.ropts.wide_sprite_x = 1;
        }
    } else {
        frame_out.ropts.wide_sprite_x = 0;
        ws_planes_ok = 0;
    }
    frame_out.ropts.hd_binding = nullptr;
    hd_on = 0;
    if (g_set.hd_graphics) {
        if (const HdTileBinding* b = hd_bind_frame()) {
            frame_out.ropts.hd_binding = b;
            frame_out.ropts.run_rows = pool_run;
            if (!pool_ready()) pool_setup(SDL_GetNumLogicalCPUCores());
            hd_on = 1;
        }
    }
    // Writing the layer records costs more than drawing the picture; only
    // the dump reads them after the call (the HD composition gets them
    // regardless).
    frame_out.ropts.no_layer_records = dump && g_set.hd_dump && game ? 0 : 1;
    const uint64_t t0 = SDL_GetTicksNS();
    vdp_render(frame_out.fb, FB_W, &frame_out.ropts);
    render_ns += SDL_GetTicksNS() - t0;
    render_frames++;
    frame_out.fb_w = frame_out.ropts.ext_left + vdp_display_width() + frame_out.ropts.ext_right;
    if (dump && g_set.hd_dump && game) hd_dump_frame();
    if (frame_out.ropts.ext_left > 0 && !(play && frame_out.ropts.ext_left > 0)) black_side_columns();
}

}  // namespace

void on_vblank(void) {
    if (sandbox) return;
    if (att_on) {
        // Nothing dumps graphics from a preview: no layer records.
        static RenderOpts plain{};
        plain.no_layer_records = 1;
        vdp_render(frame_out.fb, FB_W, &plain);
        frame_out.fb_w = vdp_display_width();
        return;
    }
    const int active = game && game->ws_active && game->ws_active();
    int built = 1;
    if (active && game->ws_world) built = game->ws_world(frame_out.ws_planes, frame_out.ropts.ext_left, frame_out.ropts.ext_right) != 0;
    const int play = vblank_play_step(active, built, &settle, &inactive);
    if (opt.dbg.ws_log) {
        const int mapfail = active && !built;
        const int state = play * 4 + mapfail * 2 + active;
        if (state != ws_log_prev || g_frame % 8 == 0)
            SDL_Log("ws play %d mapfail %d active %d settle %d flight %llu frame %llu", play, mapfail, active,
                    (int)settle, (unsigned long long)g_ws_flight_frame, (unsigned long long)g_frame);
        ws_log_prev = state;
    }
    frame_out.hud_ok = play;
    draw_picture(play, 1);
}

int picture_stale(void) {
    if (sandbox || att_on || !game) return 0;
    return frame_out.fb_w != frame_out.ropts.ext_left + vdp_display_width() + frame_out.ropts.ext_right;
}

void redraw_picture(void) {
    if (sandbox || att_on || !game) return;
    // The play decision stays the last frame's: no frame ran since.
    const int play = frame_out.hud_ok;
    if (play && game->ws_active && game->ws_active() && game->ws_world)
        game->ws_world(frame_out.ws_planes, frame_out.ropts.ext_left, frame_out.ropts.ext_right);
    draw_picture(play, 0);
}

void on_frame(void) {
    if (sandbox) {
        g_pad_buttons[0] = sandbox_pad;
    } else if (att_on) {
        g_pad_buttons[0] = 0;
    } else {
        if (!use_script) g_pad_buttons[0] = (uint16_t)(pad_now & 0xFFFF);
        if (game && !extracting && frame_out.hud_ok && game->cheats && (g_cheat[0] || g_cheat[1] || g_cheat[2] || g_cheat[3]))
            game->cheats(g_cheat[0], g_cheat[1], g_cheat[2], g_cheat[3]);
        if (game && !extracting && frame_out.hud_ok && game->tour && opt.dbg.sweep) game->tour(0, 1);
    }
    cpu_frame_yield();
}

void fatal_text(char* out, int size, uint32_t pc, uint64_t frame) {
    std::snprintf(out, (size_t)size,
                  "The game hit code that has not been recompiled (PC %06X, frame %llu).\n"
                  "Please report this along with what you were doing.",
                  (unsigned)pc, (unsigned long long)frame);
}

void on_fatal(void) {
    // A capture's hidden frames end here and the capture puts the machine
    // back; nothing on this path owns anything to clean up.
    if (sandbox) std::longjmp(sandbox_jmp, 1);
    char text[256];
    fatal_text(text, sizeof text, cpu_cur_pc, g_frame);
    // The box waits for a person. A run without a display has nobody to
    // close it (the error stream already holds the report), so it is shown
    // only where there is a screen.
    const char* drv = SDL_GetCurrentVideoDriver();
    if (drv && std::strcmp(drv, "dummy") != 0 && std::strcmp(drv, "offscreen") != 0)
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Vantor Collection HD", text, win);
}
