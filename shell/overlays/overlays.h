// What is drawn over the game picture on the UI's 1280 x 720 canvas: the
// on-screen message, the FPS line, the REWIND banner, and the game overlays
// (threat arrows, status HUD, minimap) that their issues fill in. Each draws
// from a view record its caller fills; none reads the frame loop, a screen
// or another overlay's state, and none presents.
#pragma once
#include <cstdint>

struct OverlayView {
    double fps_game, fps_disp;   // frames run and passes presented per second
    int32_t show_fps;
    const char* renderer;        // the renderer's name for the FPS line
    int32_t rewinding;
    const char* osd;             // the on-screen message, shown until osd_until
    uint64_t osd_until;
};

// The on-screen message (after ui_begin), for every screen.
void overlay_osd(const OverlayView* v);
// The FPS line at the top right, when show_fps is on.
void overlay_fps(const OverlayView* v);
// The blinking REWIND banner, while rewinding.
void overlay_rewind_banner(const OverlayView* v);
// Threat arrows, status HUD or armour alert, minimap.
void overlays_draw(const OverlayView* v);
