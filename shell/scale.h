// Software picture scaling: draws the game picture into a whole output frame
// in one pass (black borders, the picture in its rectangle, the scanline look
// folded in), split into row bands over a row runner. It is what the program
// draws with when there is no GPU; it owns no texture and calls no SDL, so the
// GPU renderers never go through it.
#pragma once
#include <cstdint>

#include "machine/vdp_render.h"

// Largest output (in either direction) the pass takes; bigger outputs are
// left to the renderer.
enum { SCALE_MAX_OUT = 8192 };

// One frame of the pass. The picture is XRGB8888; the output gets XRGB8888
// with the top byte 0xFF.
struct ScaleFrame {
    const uint32_t* src;   // picture, src_pitch pixels per row
    int32_t src_pitch, src_w, src_h;
    uint32_t* out;         // output, out_pitch pixels per row
    int32_t out_pitch, out_w, out_h;
    float dst[4];          // picture rectangle in the output (x, y, w, h)
    int32_t scaling;       // 0 Sharp, 1 Integer, 2 Smooth, 3 Pixelated
    int32_t prescale;      // Sharp's whole pre-scale factor, 1..6
    int32_t scanlines;     // 0 off, 1..3 ever darker lower half of each line
};

// Draws a frame, running the rows through run (all on the caller when run is
// null). 0 without drawing when a size is out of range (no picture, an output
// larger than SCALE_MAX_OUT, a source row wider than 1024).
int scale_draw(const ScaleFrame* f, RowRunner run);
