// The Sound Lab: the panel that shows which console effect or song is
// playing and what it is mapped to. It draws on the canvas over a running
// game; it never runs the game or reads the frame loop.
#pragma once

// The panel, while the Sound Lab is on (after the overlays, before the menu).
void sound_lab_draw(void);
