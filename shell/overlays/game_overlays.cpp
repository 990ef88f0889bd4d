#include <SDL3/SDL.h>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "machine/game.h"
#include "shell/callbacks.h"
#include "shell/minimap_data.h"
#include "shell/overlays/overlays.h"
#include "shell/settings.h"
#include "shell/threats.h"
#include "shell/ui.h"

namespace {

OverlayLayout lay;

SDL_FColor rgba(float r, float g, float b, float a = 255.0f) {
    return SDL_FColor{r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
}

const SDL_FColor c_label = rgba(196, 164, 98), c_value = rgba(232, 226, 210), c_red = rgba(214, 74, 52),
                 c_amber = rgba(242, 178, 58), c_green = rgba(118, 150, 64), c_bar_bg = rgba(40, 46, 32, 220),
                 c_bar_line = rgba(196, 164, 98, 110), c_panel = rgba(14, 17, 12, 170),
                 c_panel_line = rgba(196, 164, 98, 200), c_dark = rgba(8, 10, 6, 230);

// The picture in canvas units and the sizes every overlay derives from it.
struct Frame {
    float x0, y0, x1, y1;
    float b;    // picture height over the canvas height, at least 0.55
    int font;   // slot 1 on large pictures
    float r;    // row height
    float t;    // seconds, for pulses and wobble
};

Frame frame_of(const OverlayView* v) {
    Frame f{};
    ui_to_virtual(v->game_dst[0], v->game_dst[1], &f.x0, &f.y0);
    ui_to_virtual(v->game_dst[0] + v->game_dst[2], v->game_dst[1] + v->game_dst[3], &f.x1, &f.y1);
    f.b = std::fmax(0.55f, (f.y1 - f.y0) / 720.0f);
    f.font = f.b >= 1.25f ? 1 : 0;
    f.r = 0.92f * ui_line_h(f.font);
    f.t = (float)(v->ms % 1000000u) / 1000.0f;
    return f;
}

float hud_scale_of(const Frame& f) {
    const int s = g_set.hud_scale > 0 ? g_set.hud_scale : 100;
    return f.b * (float)s / 100.0f;
}

void place(float W, float H, float S, const Frame& f, float* x, float* y) {
    *x = (g_set.hud_pos & 1) ? f.x1 - 14 * S - W : f.x0 + 14 * S;
    *y = (g_set.hud_pos & 2) ? f.y1 - 12 * S - H : f.y0 + 12 * S;
}

SDL_FColor fraction_colour(float f) {
    return f > 0.5f ? c_green : f > 0.25f ? c_amber : c_red;
}

float fraction(int v, int max) {
    if (max <= 0) return 0.0f;
    const float f = (float)v / (float)max;
    return f > 1.0f ? 1.0f : f < 0.0f ? 0.0f : f;
}

void draw_arrows(const OverlayView* v, const Frame& fr) {
    const GameInfo* g = v->game;
    if (!g || g_difficulty >= 2 || !g_set.threat_markers || !g->camera || !g->ws_active || !g->ws_active() ||
        v->menu_open || threats.count <= 0)
        return;
    int cx = 0, cy = 0;
    if (!g->camera(&cx, &cy)) return;
    const float fbw = (float)v->fb_w;
    const float sx = v->game_dst[2] / fbw, sy = v->game_dst[3] / 224.0f;
    const float phase = 6.0f * fr.t;
    const int n = threats.count < THREATS_MAX ? threats.count : THREATS_MAX;
    for (int i = 0; i < n; i++) {
        if (!threats.flag[i]) continue;
        const float px = (float)(threats.x2[i] + v->ext_left - cx), py = (float)(threats.y2[i] - cy);
        if (px >= -8 && px < fbw + 8 && py >= -8 && py <= 231) continue;
        const float dx = px - fbw / 2, dy = py - 112, hw = fbw / 2 - 10;
        const float k = std::fabs(dx) * 102 > std::fabs(dy) * hw ? hw / std::fabs(dx) : 102 / std::fabs(dy);
        float vx = 0, vy = 0;
        ui_to_virtual((fbw / 2 + k * dx) * sx + v->game_dst[0], (112 + k * dy) * sy + v->game_dst[1], &vx, &vy);
        const float d = std::sqrt(dx * dx + dy * dy);
        const float beyond = d - std::fabs(k) * d;
        const float fade = beyond / 260 > 1 ? 0.0f : 1 - beyond / 260;
        const float a = v->game_dst[3] / 720 > 0.6f ? v->game_dst[3] / 720 : 0.6f;
        const float ux = dx / d, uy = dy / d;
        const float w = std::sin((float)i + phase);
        const float alpha = 0.45f + 0.55f * fade * (0.75f + 0.25f * w);
        const float L = a * (0.8f + 0.4f * fade) * 0.55f * ui_line_h(0);
        const float tx = vx + L * ux, ty = vy + L * uy, bx = vx - 0.6f * L * ux, by = vy - 0.6f * L * uy;
        const float nx = -uy, ny = ux;  // across the arrow
        const float c1x = bx + 0.75f * L * nx, c1y = by + 0.75f * L * ny;
        const float c2x = bx - 0.75f * L * nx, c2y = by - 0.75f * L * ny;
        const SDL_FColor line = rgba(20, 6, 4, (float)(int)(200 * alpha)), fill = rgba(232, 58, 40, (float)(int)(255 * alpha));
        ui_triangle(tx + 2 * ux, ty + 2 * uy, c1x - 1.5f * ux + 1.5f * nx, c1y - 1.5f * uy + 1.5f * ny,
                    c2x - 1.5f * ux - 1.5f * nx, c2y - 1.5f * uy - 1.5f * ny, &line);
        ui_triangle(tx, ty, c1x, c1y, c2x, c2y, &fill);
        if (lay.arrows < THREATS_MAX) {
            lay.arrow_x[lay.arrows] = vx;
            lay.arrow_y[lay.arrows] = vy;
            lay.arrows++;
        }
    }
}

// A bar's background and fill; fill < 0 hides it.
void bar(float x, float y, float w, float h, float fill, const SDL_FColor& c) {
    ui_rect(x, y, w, h, &c_bar_bg);
    if (fill > 0) ui_rect(x, y, fill, h, &c);
}

void draw_armor_alert(const HudStatus& h, float p, const Frame& fr) {
    const float S = hud_scale_of(fr);
    const int font = S >= 1.25f ? 1 : 0;
    const float r = 0.92f * ui_line_h(font);
    const float q = 7 * S, lw = 10 * S + ui_text_w(font, "ARMOR"), bw = 72 * S;
    const float W = 2 * q + lw + bw, H = 2 * q + r;
    float x = 0, y = 0;
    place(W, H, S, fr, &x, &y);
    const SDL_FColor fill = rgba(30, 10, 8, 150 + 60 * p), line = rgba(214, 74, 52, 110 + 145 * p);
    ui_panel(x, y, W, H, 6 * S, &fill, &line);
    const SDL_FColor text = rgba(255, 70 + 110 * p, 50 + 80 * p);
    ui_text(font, x + q, y + q, &text, "ARMOR");
    const float by = y + q + 0.22f * r, bh = 0.5f * r;
    bar(x + q + lw, by, bw, bh, fraction(h.armor, h.armor_max) * bw, c_red);
    const SDL_FColor glow = rgba(255, 90, 60, 70 * p);
    ui_rect(x + q + lw, by, bw, bh, &glow);
    lay.alert_drawn = 1;
    lay.hud[0] = x, lay.hud[1] = y, lay.hud[2] = W, lay.hud[3] = H;
}

void draw_hud(const OverlayView* v, const Frame& fr) {
    const GameInfo* g = v->game;
    if (!g || !g->hud || !g->ws_active || v->menu_open || !frame_out.hud_ok) return;
    HudStatus h{};
    if (!g->hud(&h)) return;
    float p = -1.0f;
    if (g_set.armor_warning && h.armor_max > 0 && h.armor > 0 && 4 * h.armor <= h.armor_max)
        p = 0.5f + 0.5f * std::sin(6.2831853f * 1.6f * fr.t);
    lay.pulse = p;
    if (!g_set.status_hud) {
        if (p >= 0) draw_armor_alert(h, p, fr);
        return;
    }
    const int F = fr.font;
    const float r = fr.r, S = hud_scale_of(fr);
    const float lw = 10 * S + ui_text_w(F, "ARMOR"), bw = 72 * S, vw = ui_text_w(F, "0000"), q = 7 * S;
    const float W = 2 * q + lw + bw + 8 * S + vw, H = 5 * r + 2 * q;
    float x = 0, y = 0;
    place(W, H, S, fr, &x, &y);
    lay.hud_drawn = 1;
    lay.hud[0] = x, lay.hud[1] = y, lay.hud[2] = W, lay.hud[3] = H;
    ui_panel(x, y, W, H, 8 * S, &c_panel, &c_panel_line);
    const float bx = x + q + lw, vx = x + W - q, bh = 0.5f * r;
    const bool blink_off = (v->ms / 300) % 2 == 1;
    char text[32];

    // Armour, with the low-armour pulse.
    float yk = y + q;
    const float fa = fraction(h.armor, h.armor_max);
    const SDL_FColor pulse_text = rgba(255, 70 + 110 * p, 50 + 80 * p);
    ui_text(F, x + q, yk, p >= 0 ? &pulse_text : &c_label, "ARMOR");
    if (p >= 0) {
        const SDL_FColor glow = rgba(255, 70, 40, 50 + 150 * p), fill = rgba(214 + 41 * p, 74, 52);
        ui_rect(bx - 3 * S, yk + 0.22f * r - 3 * S, bw + 6 * S, bh + 6 * S, &glow);
        bar(bx, yk + 0.22f * r, bw, bh, fa * bw, fill);
    } else {
        bar(bx, yk + 0.22f * r, bw, bh, fa <= 0.25f && blink_off ? -1 : fa * bw, fraction_colour(fa));
    }
    ui_frame(bx, yk + 0.22f * r, bw, bh, 1, &c_bar_line);
    std::snprintf(text, sizeof text, "%d", (int)h.armor);
    ui_text_right(F, vx, yk, fa <= 0.25f ? &c_red : &c_value, text);

    // Fuel.
    yk += r;
    const float ff = fraction(h.fuel, h.fuel_max);
    ui_text(F, x + q, yk, &c_label, "FUEL");
    bar(bx, yk + 0.22f * r, bw, bh, ff <= 0.25f && blink_off ? -1 : ff * bw, fraction_colour(ff));
    ui_frame(bx, yk + 0.22f * r, bw, bh, 1, &c_bar_line);
    std::snprintf(text, sizeof text, "%d", (int)h.fuel);
    ui_text_right(F, vx, yk, ff <= 0.25f ? &c_red : &c_value, text);

    // Load: pips for small capacities, the numbers always.
    yk += r;
    ui_text(F, x + q, yk, &c_label, "LOAD");
    const int c = h.load_max;
    if (c >= 1 && c <= 12) {
        const float pw = (bw - 3 * S * (float)(c - 1)) / (float)c;
        const SDL_FColor& on = h.load == c ? c_amber : c_green;
        for (int i = 0; i < c; i++)
            ui_rect(bx + (float)i * (pw + 3 * S), yk + 0.22f * r, pw, bh, i < h.load ? &on : &c_bar_bg);
        lay.pips = c;
    }
    if (c < 1) std::snprintf(text, sizeof text, "%d", (int)h.load);
    else std::snprintf(text, sizeof text, "%d/%d", (int)h.load, (int)c);
    ui_text_right(F, vx, yk, &c_value, text);

    // Lives.
    yk += r;
    ui_text(F, x + q, yk, &c_label, "LIVES");
    std::snprintf(text, sizeof text, "%d", (int)h.lives);
    ui_text_right(F, vx, yk, h.lives < 2 ? &c_amber : &c_value, text);

    // Weapons in three columns.
    yk += r;
    static const char* const names[3] = {"G", "HY", "HF"};
    const int32_t counts[3] = {h.gun, h.hydra, h.hellfire};
    for (int k = 0; k < 3; k++) {
        const float cx = x + q + (float)k * (W - 2 * q) / 3;
        const float lx = cx + ui_text(F, cx, yk, &c_label, names[k]) + 3 * S;
        if (counts[k] < 0) std::snprintf(text, sizeof text, "-");
        else std::snprintf(text, sizeof text, "%d", (int)counts[k]);
        ui_text(F, lx, yk, counts[k] == 0 ? &c_red : &c_value, text);
    }
}

void diamond(float x, float y, float h, const SDL_FColor& c) {
    ui_triangle(x - h, y, x, y - h, x + h, y, &c);
    ui_triangle(x - h, y, x + h, y, x, y + h, &c);
}

void square(float x, float y, float side, const SDL_FColor& c) {
    ui_rect(x - side / 2, y - side / 2, side, side, &c);
}

void draw_minimap(const OverlayView* v, const Frame& fr) {
    const GameInfo* g = v->game;
    if (!g_set.minimap || !mmd_ok || !frame_out.hud_ok || v->menu_open || !g || !g->mview) return;
    const MapView& mv = *g->mview;
    const int s = mmd.shift ? mmd.shift : mv.shift;
    int rx, ry, rw, rh;
    if (v->terrain) {
        rx = v->terrain_rect[0], ry = v->terrain_rect[1], rw = v->terrain_rect[2], rh = v->terrain_rect[3];
    } else {
        const int m = (1 << s) - 1;
        int left = (mmd.min_x >> s) + mv.x0, top = (mmd.min_y >> s) + mv.y0;
        int right = ((mmd.max_x + m) >> s) + mv.x0, bottom = ((mmd.max_y + m) >> s) + mv.y0;
        if (left < 0) left = 0;
        if (top < 0) top = 0;
        if (right > 320) right = 320;
        if (bottom > 224) bottom = 224;
        rx = left, ry = top, rw = right - left, rh = bottom - top;
    }
    if (rw < 16 || rh < 16) return;

    const int zs = g_set.minimap_size;
    const float z = zs == 0 ? 0.24f : zs == 1 ? 0.32f : zs == 2 ? 0.42f : (float)zs / 100.0f;
    float mh = (fr.y1 - fr.y0) * z, gs = mh / (float)rh, mw = gs * (float)rw;
    const float half = (fr.x1 - fr.x0) / 2;
    if (mw > half) {
        gs = half / (float)rw;
        mw = half;
        mh = gs * (float)rh;
    }
    const float b = fr.b, m = 6 * b, nr = 0.92f * ui_line_h(fr.font);
    const float PW = mw + 2 * m, PH = mh + 2 * m + nr;
    const int pos = g_set.minimap_pos;
    const bool right = pos == 1 || pos == 2, bottom = pos == 0 || pos == 1;
    const float px = right ? fr.x1 - 14 * b - PW : fr.x0 + 14 * b;
    float py = bottom ? fr.y1 - 12 * b - PH : fr.y0 + 12 * b;
    // The stand-alone armour alert sits where the HUD would; the minimap
    // steps past it the same way rather than hide a warning under itself.
    const bool beside = (lay.hud_drawn && g_set.status_hud) || lay.alert_drawn;
    if (beside && ((g_set.hud_pos & 1) != 0) == right && ((g_set.hud_pos & 2) != 0) == bottom)
        py = bottom ? lay.hud[1] - 8 * b - PH : lay.hud[1] + lay.hud[3] + 8 * b;
    ui_panel(px, py, PW, PH, 8 * b, &c_panel, &c_panel_line);
    const float mx = px + m, my = py + m;
    if (v->terrain) {
        SDL_SetTextureAlphaMod(v->terrain, 205);
        ui_image(v->terrain, mx, my, mw, mh);
    } else {
        const SDL_FColor plain = rgba(30, 36, 24, 150);
        ui_rect(mx, my, mw, mh, &plain);
    }
    ui_frame(mx, my, mw, mh, 1, &c_bar_line);
    lay.minimap_drawn = 1;
    lay.minimap[0] = px, lay.minimap[1] = py, lay.minimap[2] = PW, lay.minimap[3] = PH;
    lay.map[0] = mx, lay.map[1] = my, lay.map[2] = mw, lay.map[3] = mh;

    auto to_map = [&](int X, int Y, float* ox, float* oy) {
        *ox = ((float)(mv.x0 - rx) + (float)(X >> s) + 0.5f) * gs + mx;
        *oy = ((float)(mv.y0 - ry) + (float)(Y >> s) + 0.5f) * gs + my;
        return *ox >= mx && *ox <= mx + mw && *oy >= my && *oy <= my + mh;
    };
    const float n = std::fmax(2.2f * b, 1.6f * gs);
    const bool blink_dim = (v->ms / 250) % 2 == 1;
    const int nunits = mmd.nunits < 0 ? 0 : mmd.nunits > 256 ? 256 : mmd.nunits;
    for (int i = 0; i < nunits; i++) {
        const MinimapUnit& u = mmd.units[i];
        float ux = 0, uy = 0;
        if (!to_map(u.x, u.y, &ux, &uy)) continue;
        const bool sel = u.objective == mmd.selected;
        const float hd = sel ? 1.25f * n : n;
        diamond(ux, uy, hd + 1.4f, c_dark);
        SDL_FColor c = u.grouped == 0 ? rgba(120, 220, 230) : sel ? rgba(255, 214, 72) : rgba(220, 96, 52);
        if (sel && blink_dim) c.a = 0.35f;
        diamond(ux, uy, hd, c);
    }
    if (g_set.minimap_threats) {
        const int nt = threats.count < 0 ? 0 : threats.count > THREATS_MAX ? THREATS_MAX : threats.count;
        for (int i = 0; i < nt; i++) {
            float tx = 0, ty = 0;
            if (!to_map(threats.x[i], threats.y[i], &tx, &ty)) continue;
            diamond(tx, ty, 0.85f * n + 1, c_dark);
            diamond(tx, ty, 0.85f * n, rgba(255, 60, 48));
        }
    }
    float ox = 0, oy = 0;
    if (mmd.marker_shown && to_map(mmd.marker_x, mmd.marker_y, &ox, &oy)) {
        square(ox, oy, 1.8f * n + 2, c_dark);
        square(ox, oy, 1.8f * n, rgba(90, 150, 230));
    }
    if (mmd.player_shown && to_map(mmd.player_x, mmd.player_y, &ox, &oy)) {
        square(ox, oy, 2.2f * n + 3, rgba(8, 10, 6, 240));
        square(ox, oy, 2.2f * n, rgba(250, 250, 240));
    }

    char name[64] = {};
    if (!g->minimap_name) return;
    const int res = g->minimap_name(mmd.selected, name, (int)sizeof name);
    if (res < 0) return;
    name[sizeof name - 1] = 0;
    std::snprintf(lay.name, sizeof lay.name, "%s%s", name, res == 2 ? "  (?)" : "");
    const float ry0 = my + mh, t = 0.28f * nr, cyr = ry0 + nr / 2;
    const SDL_FColor tri = rgba(196, 164, 98, 200);
    ui_triangle(mx, cyr, mx + t, cyr - t, mx + t, cyr + t, &tri);
    ui_triangle(mx + mw, cyr, mx + mw - t, cyr - t, mx + mw - t, cyr + t, &tri);
    lay.name_lit = v->now_ns < mm_show_until_ns;
    const SDL_FColor nc = lay.name_lit ? rgba(255, 214, 72) : c_label;
    const float tw = ui_text_w(fr.font, lay.name);
    const float ty = ry0 + (nr - ui_line_h(fr.font)) / 2;
    if (tw > mw - 4 * t) ui_text(fr.font, mx + 2 * t, ty, &nc, lay.name);
    else ui_text(fr.font, mx + (mw - tw) / 2, ty, &nc, lay.name);
}

// SA_THREAT_DEBUG: a frame on the player and on each threat on screen, and
// the positions behind them in the log, so a wrong arrow can be told from a
// wrong list.
void draw_threat_debug(const OverlayView* v) {
    const GameInfo* g = v->game;
    if (!g->camera || !SDL_getenv("SA_THREAT_DEBUG")) return;
    int cx = 0, cy = 0;
    if (!g->camera(&cx, &cy)) return;
    const float fbw = (float)v->fb_w;
    const float sx = v->game_dst[2] / fbw, sy = v->game_dst[3] / 224.0f;
    const bool player = mmd_ok && mmd.player_shown;
    const int plx = player ? mmd.player_x : 0, ply = player ? mmd.player_y : 0;
    SDL_Log("threat dbg: frame %llu player %d,%d cam %d,%d ext %d fb_w %d threats %d", (unsigned long long)v->frame,
            plx, ply, cx, cy, v->ext_left, v->fb_w, threats.count);
    // A 16 x 16 frame-buffer square around a point, in canvas units.
    const auto mark = [&](float px, float py, const SDL_FColor& c) {
        float box[4];
        ui_virtual_rect((px - 8) * sx + v->game_dst[0], (py - 8) * sy + v->game_dst[1], 16 * sx, 16 * sy, box);
        ui_frame(box[0], box[1], box[2], box[3], 2, &c);
        if (lay.debug_frames < THREATS_MAX + 1) {
            float* d = lay.debug_frame[lay.debug_frames++];
            d[0] = box[0], d[1] = box[1], d[2] = box[2], d[3] = box[3];
        }
    };
    if (player) mark((float)(plx + v->ext_left - cx), (float)(ply - cy), rgba(120, 220, 230));
    const int n = threats.count < THREATS_MAX ? threats.count : THREATS_MAX;
    for (int i = 0; i < n; i++) {
        if (!threats.flag[i]) continue;
        const float px = (float)(threats.x2[i] + v->ext_left - cx), py = (float)(threats.y2[i] - cy);
        if (!(px >= -8 && px < fbw + 8 && py >= -8 && py <= 231)) continue;
        SDL_Log("threat live %d at screen %.0f,%.0f frame %llu", i, (double)px, (double)py,
                (unsigned long long)v->frame);
        mark(px, py, rgba(255, 60, 48));
    }
}

}  // namespace

const OverlayLayout* overlays_layout(void) { return &lay; }

void overlays_draw(const OverlayView* v) {
    std::memset(&lay, 0, sizeof lay);
    lay.pulse = -1.0f;
    if (!v->game || v->game_dst[2] <= 0 || v->game_dst[3] <= 0 || v->fb_w <= 0) return;
    const Frame fr = frame_of(v);
    draw_arrows(v, fr);
    draw_hud(v, fr);
    draw_minimap(v, fr);
    draw_threat_debug(v);
}
