/* The stand-in's pause map, the screen the host's minimap capture reaches:
   in flight, with the game's map page chosen (the preset word) and Start
   pressed, the map opens a few frames later (the flight view runs on
   until then). The stand-in then sets its
   screen word to the map value, shows the whole level at the map view's
   place on the screen, one map pixel per 32 world pixels, and fades the
   palette in over 30 frames. Start closes it again and the flight view
   comes back. A control word picks a variant: a map that is mostly black,
   a map that never opens, or one that jumps into code that was never
   translated once it shows. */
#include <stdint.h>

#include "flight.h"
#include "scene.h"

#define PLANE_A 0x2000
#define PLANE_B 0x4000
#define HSCROLL 0xFC00
#define SPRITES 0xF000
#define MAP_TILE 128 /* 4 x 4 tiles: the 32 x 32 map pixels of the 1024-pixel world */
#define MAP_CELLS 4
#define OPEN_DELAY 3 /* frames between Start and the map */
#define FADE 30      /* frames of the fade */
#define STRAY_CODE 0x1234 /* 0xFF fill inside the site block: no code there */
#define FLYING_WORD 0xFF0120

enum { PAD_START = 0x80 };
enum { MAP_PLAIN, MAP_BLACK, MAP_NEVER, MAP_STRAY };

/* Map colours in palette line 2: black (also the backdrop), land, water,
   border. */
static const uint16_t map_colours[4] = {0x0000, 0x04A2, 0x0C62, 0x0ACE};

static uint16_t open_frames; /* frames since Start opened it; 0 closed */

static void map_palette(int step) {
    VDP_CTRL_L = 0xC0400000u; /* colour RAM, line 2 */
    for (int i = 0; i < 4; i++) {
        uint16_t c = map_colours[i], out = 0;
        for (int sh = 0; sh < 12; sh += 4) {
            uint16_t v = (uint16_t)((((c >> sh) & 0xE) * step / FADE) & 0xE);
            out = (uint16_t)(out | (v << sh));
        }
        VDP_DATA = out;
    }
}

/* Colour index of map pixel (x, y): the world's border, a river winding
   down it, land elsewhere; in the black variant only every eighth row. */
static uint16_t map_pixel(int x, int y) {
    if (RAM16(S_MAP_MODE) == MAP_BLACK && (y & 7)) return 0;
    if (x == 0 || y == 0 || x == 31 || y == 31) return 3;
    int r = (x + (y >> 1)) % 9;
    return r < 2 ? 2 : 1;
}

static void map_draw(void) {
    map_palette(0);
    VDP_CTRL = 0x8720; /* backdrop: line 2, colour 0 */
    VDP_CTRL = 0x9200; /* no window (the flight HUD) */
    vram_at(HSCROLL);
    VDP_DATA = 0;
    VDP_DATA = 0;
    VDP_CTRL_L = 0x40000010u;
    VDP_DATA = 0;
    VDP_DATA = 0;
    vram_at(SPRITES); /* one sprite off the screen ends the list */
    for (int i = 0; i < 4; i++) VDP_DATA = 0;
    vram_at((uint16_t)(MAP_TILE * 32));
    for (int ty = 0; ty < MAP_CELLS; ty++)
        for (int tx = 0; tx < MAP_CELLS; tx++)
            for (int row = 0; row < 8; row++) {
                uint32_t bits = 0;
                for (int px = 0; px < 8; px++)
                    bits |= (uint32_t)map_pixel(tx * 8 + px, ty * 8 + row) << (28 - 4 * px);
                VDP_DATA = (uint16_t)(bits >> 16);
                VDP_DATA = (uint16_t)bits;
            }
    vram_at(PLANE_A);
    for (int i = 0; i < 64 * 64; i++) VDP_DATA = 0;
    vram_at(PLANE_B);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            int mx = x - G_MAP_X0 / 8, my = y - G_MAP_Y0 / 8;
            int in = mx >= 0 && my >= 0 && mx < MAP_CELLS && my < MAP_CELLS;
            VDP_DATA = in ? (uint16_t)(0x4000 | (MAP_TILE + my * MAP_CELLS + mx)) : 0;
        }
    RAM16(G_SCREEN) = 8;
}

static void map_close(void) {
    open_frames = 0;
    RAM16(G_SCREEN) = 0;
    VDP_CTRL = 0x8700;
    VDP_CTRL = 0x9202;
    level_fill((int16_t)RAM16(G_CAM + 74), (int16_t)RAM16(G_CAM + 72));
}

/* Code the translation cannot see: the target comes from work RAM. */
static void stray(void) {
    RAM32(S_MAP_MODE + 2) = STRAY_CODE;
    void (*f)(void) = (void (*)(void))RAM32(S_MAP_MODE + 2);
    f();
}

int pausemap_frame(uint16_t pressed) {
    if (!open_frames) {
        if (!(pressed & PAD_START) || !RAM16(FLYING_WORD) || RAM16(G_MAP_PRESET) != 2 ||
            RAM16(S_MAP_MODE) == MAP_NEVER)
            return 0;
        open_frames = 1;
        return 1;
    }
    if (pressed & PAD_START) {
        map_close();
        return 1;
    }
    uint16_t n = open_frames++;
    if (n < OPEN_DELAY) return 0; /* the game flies on for a moment */
    if (n == OPEN_DELAY) map_draw();
    else if (n > OPEN_DELAY && n <= OPEN_DELAY + FADE) map_palette(n - OPEN_DELAY);
    if (n > OPEN_DELAY && RAM16(S_MAP_MODE) == MAP_STRAY) stray();
    if (open_frames > 1000) open_frames = 1000;
    return 1;
}
