#include <SDL3/SDL.h>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "shell/clock.h"
#include "shell/overlays/overlays.h"
#include "shell/ui.h"

namespace {

SDL_FColor rgba(int r, int g, int b, int a = 255) {
    return SDL_FColor{r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
}

}  // namespace

namespace {

bool overlaps(const float a[4], const float b[4]) {
    return a[0] < b[0] + b[2] && b[0] < a[0] + a[2] && a[1] < b[1] + b[3] && b[1] < a[1] + a[3];
}

// The font the message fits the canvas in: labels, or small text for a long
// one (a path), which a path's middle gives way for when even that is too
// wide. Returns the font; line holds the text to draw.
int osd_line(const char* text, char* line, int size) {
    const float room = UI_CANVAS_W - 48 - 28;
    const int font = ui_text_w(1, text) <= room ? 1 : 0;
    ui_fit_path(font, text, room, line, size);
    return font;
}

// The FPS line's text and its box.
float fps_text(const OverlayView* v, char* text, size_t size) {
    std::snprintf(text, size, "%s  Game %.0f  Display %.0f", v->renderer ? v->renderer : "", v->fps_game,
                  v->fps_disp);
    return ui_text_w(0, text);
}

}  // namespace

void overlay_osd_place(const OverlayView* v, float out[4]) {
    char text[UI_LINE_CHARS];
    const int font = osd_line(v->osd ? v->osd : "", text, (int)sizeof text);
    const float w = ui_text_w(font, text) + 28, h = ui_line_h(font) + 10 > 40 ? ui_line_h(font) + 10 : 40;
    // What the message must leave readable: the HUD or the armour alert in
    // its corner, the minimap, the REWIND banner, the FPS line, and with the
    // menu open its header (the PAUSED title and the game's name).
    float keep[5][4];
    int n = 0;
    const OverlayLayout* l = overlays_layout();
    if (l->hud_drawn || l->alert_drawn) std::memcpy(keep[n++], l->hud, sizeof keep[0]);
    if (l->minimap_drawn) std::memcpy(keep[n++], l->minimap, sizeof keep[0]);
    if (v->rewinding) {
        const float bw = ui_text_w(1, "REWIND") + 70.0f;
        const float r[4] = {640.0f - bw / 2.0f, 18, bw, 44};
        std::memcpy(keep[n++], r, sizeof r);
    }
    if (v->show_fps) {
        char line[128];
        const float tw = fps_text(v, line, sizeof line);
        const float r[4] = {1244 - tw, 10, tw + 16, 30};
        std::memcpy(keep[n++], r, sizeof r);
    }
    if (v->menu_open) {
        const float r[4] = {0, 0, UI_CANVAS_W, 124};
        std::memcpy(keep[n++], r, sizeof r);
    }
    // The top left as ever, then beside the HUD box (or alert) at the top,
    // then the top centre, then the bottom left (below the menu's footer);
    // the first that covers nothing wins.
    const float beside = l->hud_drawn || l->alert_drawn ? std::ceil(l->hud[0] + l->hud[2]) + 16 : 24;
    const float spots[4][2] = {
        {24, 22}, {beside, 22}, {std::floor((UI_CANVAS_W - w) / 2), 22}, {24, UI_CANVAS_H - 16 - h}};
    for (const auto& s : spots) {
        out[0] = s[0], out[1] = s[1], out[2] = w, out[3] = h;
        bool clear = out[0] >= 0 && out[0] + out[2] <= UI_CANVAS_W;
        for (int i = 0; i < n && clear; i++) clear = !overlaps(out, keep[i]);
        if (clear) return;
    }
}

void overlay_osd(const OverlayView* v) {
    if (!v->osd || !v->osd[0] || clock_now_ns() >= v->osd_until) return;
    const SDL_FColor bg = rgba(10, 12, 8, 200), fg = rgba(242, 178, 58);
    float r[4];
    overlay_osd_place(v, r);
    char text[UI_LINE_CHARS];
    const int font = osd_line(v->osd, text, (int)sizeof text);
    ui_rect(r[0], r[1], r[2], r[3], &bg);
    ui_text(font, r[0] + 14, r[1] + (r[3] - ui_line_h(font)) / 2, &fg, text);
}

void overlay_fps(const OverlayView* v) {
    if (!v->show_fps) return;
    char text[128];
    const float tw = fps_text(v, text, sizeof text);
    const SDL_FColor bg = rgba(0, 0, 0, 160), fg = rgba(160, 230, 140);
    ui_rect(1244 - tw, 10, tw + 16, 30, &bg);
    ui_text_right(0, 1252, 14, &fg, text);
}

void overlay_rewind_banner(const OverlayView* v) {
    if (!v->rewinding) return;
    const float bw = ui_text_w(1, "REWIND") + 70.0f;
    const float x = 640.0f - bw / 2.0f;
    const SDL_FColor fill = rgba(14, 17, 12, 190), border = rgba(196, 164, 98, 200);
    ui_panel(x, 18, bw, 44, 8, &fill, &border);
    const bool dim = (clock_now_ns() / 400000000ull) % 2 == 1;
    const SDL_FColor c{242 / 255.0f, 178 / 255.0f, 58 / 255.0f, dim ? 0.667f : 1.0f};
    ui_triangle(x + 12, 40, x + 21, 32, x + 21, 48, &c);
    ui_triangle(x + 21, 40, x + 30, 32, x + 30, 48, &c);
    ui_text(1, x + 34, 24, &c, "REWIND");
}
