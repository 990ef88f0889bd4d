// What is drawn over the game picture on the UI's 1280 x 720 canvas: the
// on-screen message, the FPS line, the REWIND banner, and the game overlays
// (threat arrows, status HUD or armour alert, corner minimap). Each draws
// from a view record its caller fills; none reads the frame loop, a screen
// or another overlay's state, and none presents.
#pragma once
#include <cstdint>

#include "shell/threats.h"

struct GameInfo;
struct SDL_Texture;

struct OverlayView {
    double fps_game, fps_disp;   // frames run and passes presented per second
    int32_t show_fps;
    const char* renderer;        // the renderer's name for the FPS line
    int32_t rewinding;
    const char* osd;             // the on-screen message, shown until osd_until
    uint64_t osd_until;
    // The game overlays' inputs beyond the shell's globals (settings, hud_ok,
    // mmd, threats, the minimap name's deadline).
    const GameInfo* game;        // the running game, or null
    float game_dst[4];           // the game picture in output pixels: x, y, w, h
    int32_t fb_w, ext_left;      // the frame buffer's visible width and left extension
    int32_t menu_open;
    uint64_t ms;                 // platform milliseconds (pulses, wobble, blinks)
    uint64_t now_ns;             // the shell clock, against mm_show_until_ns
    SDL_Texture* terrain;        // the minimap's terrain picture, or null
    int32_t terrain_rect[4];     // its rectangle on the map screen: x, y, w, h
    uint64_t frame;              // the machine's frame counter, for the debug log
};

// Where the game overlays went in the last overlays_draw, in canvas units,
// for the tests and the screenshots' checks.
struct OverlayLayout {
    int32_t arrows;              // threat arrows drawn
    float arrow_x[THREATS_MAX], arrow_y[THREATS_MAX];
    int32_t hud_drawn, alert_drawn;
    float hud[4];                // HUD box or alert panel: x, y, w, h
    float pulse;                 // -1 none
    int32_t pips;                // load pips drawn
    int32_t minimap_drawn;
    float minimap[4];            // panel: x, y, w, h
    float map[4];                // map area: x, y, w, h
    char name[80];               // the label under the map, empty for none
    int32_t name_lit;            // the label in the highlight colour
    int32_t debug_frames;        // SA_THREAT_DEBUG frames: the player's first when shown
    float debug_frame[THREATS_MAX + 1][4];
};
const OverlayLayout* overlays_layout(void);

// The on-screen message (after ui_begin and overlays_draw), for every
// screen: at the top left unless that covers the HUD, the minimap, the
// REWIND banner, the FPS line or the open menu's header.
void overlay_osd(const OverlayView* v);
// Where overlay_osd puts the message box, in canvas units: x, y, w, h.
void overlay_osd_place(const OverlayView* v, float out[4]);
// The FPS line at the top right, when show_fps is on.
void overlay_fps(const OverlayView* v);
// The blinking REWIND banner, while rewinding.
void overlay_rewind_banner(const OverlayView* v);
// Threat arrows, status HUD or armour alert, minimap.
void overlays_draw(const OverlayView* v);
