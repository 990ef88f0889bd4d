/* The first game's stand-in, on the ground, passes its scene routine's
   record site with records of its own, picked by a control word (0 none,
   n the n-th record). Each record names
   at +18 the console picture the host may swap for an Amiga one, at +22 a
   second picture and at +10 a song. The pictures are those the host's swap
   table knows: one of each mode and movie kind, the still-holding mode
   with a second picture of zero and of nonzero, and one it does not know. */
#include <stdint.h>

#include "flight.h"
#include "scene.h"

#if defined(STANDIN_SARNEL)

void standin_scene(const void *record);

struct SceneRec {
    uint8_t r0[10];
    int16_t song;
    uint8_t r12[6];
    uint32_t pic, pic2;
    uint8_t r26[6];
} __attribute__((packed, aligned(2)));

static const struct SceneRec records[] = {
    {{0}, 3, {0}, 0x0DF748, 0, {0}},        /* plays once */
    {{0}, 4, {0}, 0x0E9626, 0, {0}},        /* still: second picture 0 */
    {{0}, 4, {0}, 0x0E9626, 0x0E9700, {0}}, /* the same, animated */
    {{0}, 5, {0}, 0x0EE488, 0, {0}},        /* panorama, band of a movie */
    {{0}, 6, {0}, 0x0F47FA, 0, {0}},        /* band of a movie */
    {{0}, 7, {0}, 0x0AF484, 0, {0}},        /* window of a movie, actors */
    {{0}, 8, {0}, 0x123456, 0, {0}},        /* a picture the host does not know */
};

/* The scene routine shows its record until it returns, and returns after
   one vertical blank; so while the word names a record, the stand-in stays
   in its scene, as a game does while it shows a picture. */
void scene_records_frame(void) {
    unsigned n = sizeof records / sizeof records[0];
    for (;;) {
        uint16_t pick = RAM16(S_SCENE_PICK);
        if (!pick || pick > n) return;
        standin_scene(&records[pick - 1]);
    }
}

#else

void scene_records_frame(void) {}

#endif
