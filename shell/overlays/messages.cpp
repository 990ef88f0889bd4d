#include <SDL3/SDL.h>
#include <cstdio>

#include "shell/clock.h"
#include "shell/overlays/overlays.h"
#include "shell/ui.h"

namespace {

SDL_FColor rgba(int r, int g, int b, int a = 255) {
    return SDL_FColor{r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
}

}  // namespace

void overlay_osd(const OverlayView* v) {
    if (!v->osd || !v->osd[0] || clock_now_ns() >= v->osd_until) return;
    const SDL_FColor bg = rgba(10, 12, 8, 200), fg = rgba(242, 178, 58);
    ui_rect(24, 22, ui_text_w(1, v->osd) + 28, 40, &bg);
    ui_text(1, 38, 28, &fg, v->osd);
}

void overlay_fps(const OverlayView* v) {
    if (!v->show_fps) return;
    char text[128];
    std::snprintf(text, sizeof text, "%s  Game %.0f  Display %.0f", v->renderer ? v->renderer : "", v->fps_game,
                  v->fps_disp);
    const float tw = ui_text_w(0, text);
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
