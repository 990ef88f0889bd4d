/* The title scene's attract show: after ATTRACT_IDLE frames without a pad
   button it takes the screen over and cycles graphics that an HD pack has
   to get right; any button hands the screen back as it was. */
#pragma once
#include <stdint.h>

#define ATTRACT_IDLE 1000
#define ATTRACT_PHASE 240 /* frames of each of the show's two screens */
/* Work RAM word a test sets to start the show at the next idle frame. */
#define ATTRACT_NOW 0xFF0174

/* Called once per title-scene frame with the pad; 1 while the show owns the
   screen (the scene then draws nothing itself). */
int attract_frame(uint16_t pad);
