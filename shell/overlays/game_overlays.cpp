#include "shell/overlays/overlays.h"

// Left for the overlay issues: threat arrows, then the status HUD or the
// stand-alone armour alert, then the minimap, each drawing its part or
// nothing.
void overlays_draw(const OverlayView* v) { (void)v; }
