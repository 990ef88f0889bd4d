/* The next level, for tests that follow the player from one level to
   another: the same world under a level header of its own in work RAM, so
   the game's level pointer (the host's key for the level) changes while
   the picture stays the same. A test asks for it by writing a nonzero
   word at S_NEXT_LEVEL; the flight view moves on at its next frame. */
#include <stdint.h>

#include "flight.h"
#include "scene.h"

extern const uint8_t level_header[];

/* The header and what follows it up to the furthest field a game reads
   (the sector list or the block table pointer). */
#define HEADER_COPY 128

static uint8_t next_header[HEADER_COPY] __attribute__((aligned(2)));

void level_next_check(void) {
    if (!RAM16(S_NEXT_LEVEL)) return;
    RAM16(S_NEXT_LEVEL) = 0;
    for (int i = 0; i < HEADER_COPY; i++) next_header[i] = level_header[i];
    RAM32(G_LEVEL_PTR) = (uint32_t)next_header;
}
