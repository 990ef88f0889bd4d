// The minimap's terrain is the game's own pause map: the capture snapshots
// the running machine, makes the game open its map in hidden frames
// (nothing shown or heard, the hooks neutral), waits until the picture has
// held still under a settled palette, copies the part that shows the level
// and puts the machine back exactly as it was. It neither caches nor draws
// the picture; the minimap image update and the overlay do.
#pragma once
#include <cstdint>

#include "games/records.h"

// A rectangle on the game's map screen, in screen pixels.
struct MmRect {
    int32_t x, y, w, h;
};

enum { MM_PX_MAX = 1024 * 224 };
// The last captured picture: rows of w pixels, 0xFFRRGGBB.
extern uint32_t mm_px[MM_PX_MAX];

// The part of the map screen that shows the level within bounds mmd, for a
// screen display_w pixels wide: the map view's place plus the bounds scaled
// by mmd's shift (the view's when mmd has none), clipped to the screen.
// 1 when it is at least 16 x 16; out is written either way.
int mm_crop(const MinimapInfo* mmd, const MapView* view, int display_w, MmRect* out);

// Captures the running game's pause map, whose level has the bounds in
// data, into mm_px, its place and size into out: 1 when captured, 0 when the map never showed, never settled,
// was too small or the game stopped in the hidden frames. The machine, the
// host's patch variables, the input script's place and the sound ring are
// as before the call either way. Main thread, between frames.
int mm_capture(const MinimapInfo* data, MmRect* out);

// Hidden frames the last capture ran (tests and the benchmark).
int mm_capture_frames(void);
