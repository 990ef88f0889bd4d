// Presentation: fits the game picture into the window with the chosen pixel
// shape and scaling (Sharp pre-scaling through a render target, Integer,
// Smooth, Pixelated), the scanline look, then the canvas overlays (REWIND
// banner, on-screen message, FPS line). The CRT chain, Amiga scene swaps,
// HUD, minimap and menu are drawn by their own modules at the marked steps.
// What it shows beyond the frame output and the settings comes in one view
// record from its caller; it reads no loop's state.
#pragma once
#include <cstdint>

// What the caller of present wants shown this pass.
struct PresentView {
    double fps_game, fps_disp;   // frames run and passes presented per second
    int32_t rewinding;
    void (*menu_draw)(int w, int h);  // paints the open menu; null while it is closed
    const char* osd;             // the on-screen message, shown until osd_until
    uint64_t osd_until;
};

enum { MODES_MAX = 64 };
// The game picture's rectangle in output pixels this frame: x, y, w, h.
extern float game_dst[4];
extern int nmodes;
extern char mode_names[MODES_MAX][48];

// The picture rectangle (x, y, w, h) for an output of W x H pixels.
void present_fit(int W, int H, int fb_w, int display_w, int aspect, int scaling, float out[4]);
// Sharp scaling's whole pre-scale factor for a picture drawn h pixels high
// from a source of k x 224 lines.
int present_sharp_factor(float h, int k);
// Sets the widescreen extension everywhere it is read (renderer options,
// the generated code's variables).
void present_set_extension(int ext);
// The "Match window" extension for the running game at an output size.
int present_match_extension(int W, int H);
// Lists the fullscreen modes of the window's display.
void present_load_modes(void);
// Draws one output frame; the caller presents it.
void present(const PresentView* view);
