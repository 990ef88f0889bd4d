/* The stand-in's level in flight: the game's level, tile-set and camera
   pointers set at the level start, the camera limits set by the game's own
   third widescreen routine, and the terrain streamed into plane B like a
   game does it: a rectangle of cells around the camera is held in the
   64 x 64-cell plane, and as the camera crosses cell edges, one column or
   row a frame is written at the rectangle's leading side. The
   rectangle is published in the camera object as the part of the world the
   plane holds. Overlay objects go into plane A over the same rectangle. The cells come from the level in ROM (level.S) by the
   game's own rules. */
#include <stddef.h>
#include <stdint.h>

#include "flight.h"
#include "scene.h"
#include "units.h"

#define PLANE_A 0x2000
#define PLANE_B 0x4000
#define HELD_W 43 /* cells held around the camera: the screen and a margin */
#define HELD_H 31

struct MapRec {
    uint16_t width, r2, ts_off, r6[5], coding, r18[2];
    const void *data;
    uint16_t r26[2], add;
};
_Static_assert(offsetof(struct MapRec, coding) == 16, "map record layout");
_Static_assert(offsetof(struct MapRec, data) == 22, "map record layout");
_Static_assert(offsetof(struct MapRec, add) == 30, "map record layout");

struct TileSet {
    uint8_t flags, r1;
    uint16_t r2[2];
    const volatile uint16_t *base;
};
_Static_assert(offsetof(struct TileSet, base) == 6, "tile set layout");

extern const struct TileSet *const tilesets[3];
/* Two levels on one map: a flight start enters the next one. */
extern const uint8_t level_header[], level_header2[];
#if defined(STANDIN_SARNEL)
struct Sector {
    const struct MapRec *map;
    int16_t y0, x0, y1, x1;
};
extern const struct Sector *const level_sectors[4];
#else
extern const struct MapRec *const block_table[32];
#endif

void standin_ws_third(const void *level, unsigned long cam, unsigned long d2, unsigned long a2);
void standin_start_campaign(void);

static int16_t rx0, ry0; /* the held rectangle's first column and row */

struct Placement {
    const struct MapRec *map;
    int16_t y0, x0, y1, x1;
};
extern const struct Placement placements[3];
extern const uint8_t object_gfx[];

/* The overlay objects in the game's list, in work RAM: long +0 next, +8
   placement, +12 graphics, byte +25 flags. The second one's flags fail the
   game's mask. */
#define NOBJECTS 3
#if defined(STANDIN_SARNEL)
#define MASK 0x01
#else
#define MASK 0x48
#endif
static const uint8_t object_flags[NOBJECTS] = {MASK | 0x80, MASK & 0x08, MASK};

static void place_objects(void) {
    for (int i = 0; i < NOBJECTS; i++) {
        uint32_t o = S_OBJECTS + 32 * (uint32_t)i;
        RAM32(o) = i + 1 < NOBJECTS ? o + 32 : 0;
        RAM32(o + 8) = (uint32_t)&placements[i];
        RAM32(o + 12) = (uint32_t)object_gfx;
        *(volatile uint8_t *)(o + 25) = object_flags[i];
    }
    RAM32(G_OVL_LIST) = S_OBJECTS;
}

/* What the game draws in plane A at world cell (x, y): the last object
   whose flags pass and which covers the cell, or nothing. */
static uint16_t overlay(int16_t x, int16_t y) {
    uint16_t v = 0;
    for (int i = 0; i < NOBJECTS; i++) {
        const struct Placement *p = &placements[i];
        if ((object_flags[i] & MASK) != MASK || y < p->y0 || y >= p->y1 || x < p->x0 || x >= p->x1) continue;
        v = (uint16_t)(0x34 + ((const uint16_t *)p->map->data)[(y - p->y0) * p->map->width + (x - p->x0)]);
    }
    return v;
}

static int tm_base(const struct MapRec *m) {
    const struct TileSet *t = *(const struct TileSet *const *)((const uint8_t *)tilesets + m->ts_off);
    int base = 0x34;
    if (t->flags & 2) {
        base = *t->base;
        if (!base) return -1;
    }
    return (base + m->add) & 0xFFFF;
}

/* What the game draws at world cell (x, y); 0xFFFF where it draws nothing. */
static uint16_t terrain(int16_t x, int16_t y) {
    if (x < 0 || y < 0 || x >= 128 || y >= 128) return 0xFFFF;
#if defined(STANDIN_SARNEL)
    const struct Sector *s = level_sectors[(y >> 6) * 2 + (x >> 6)];
    if (y < s->y0 || y >= s->y1 || x < s->x0 || x >= s->x1) return 0xFFFF;
    const struct MapRec *m = s->map;
    int16_t dx = (int16_t)(x - s->x0), dy = (int16_t)(y - s->y0);
    int16_t stride = (int16_t)m->width;
    int base = tm_base(m);
    if (base < 0) return 0xFFFF;
#else
    const struct MapRec *m = block_table[(y >> 4) * 4 + (x >> 5)];
    if (!m) return 0xFFFF;
    int16_t dx = x & 31, dy = y & 15, stride = 32;
    int base = tm_base(m);
    if (base < 0) return G_EMPTY_CELL;
#endif
    if (m->coding == 0x001A) {
        const uint8_t *d = m->data;
        uint8_t b = d[2 + dy * stride + dx];
        if (!b) return G_EMPTY_CELL;
        return (uint16_t)(base + *(const uint16_t *)d + (b & 0x3F) + ((b & 0x40) ? 0x0800 : 0) + ((b & 0x80) ? 0x1000 : 0));
    }
    return (uint16_t)(base + ((const uint16_t *)m->data)[dy * stride + dx]);
}

static void put_cell(int16_t x, int16_t y) {
    uint16_t v = terrain(x, y);
    uint16_t at = (uint16_t)((((y & 63) << 6) + (x & 63)) * 2);
    vram_at((uint16_t)(PLANE_B + at));
    VDP_DATA = v == 0xFFFF ? 0 : v;
    vram_at((uint16_t)(PLANE_A + at));
    VDP_DATA = overlay(x, y);
}

static void column(int16_t x) {
    if (RAM16(S_NOSTREAM)) return;
    for (int16_t y = ry0; y < ry0 + HELD_H; y++) put_cell(x, y);
}

static void row(int16_t y) {
    if (RAM16(S_NOSTREAM)) return;
    for (int16_t x = rx0; x < rx0 + HELD_W; x++) put_cell(x, y);
}

static void publish(uint32_t cam) {
    for (int r = 0; r < 2; r++) {
        RAM16(cam + 16 * r) = (uint16_t)ry0;
        RAM16(cam + 16 * r + 2) = (uint16_t)rx0;
        RAM16(cam + 16 * r + 4) = (uint16_t)(ry0 + HELD_H);
        RAM16(cam + 16 * r + 6) = (uint16_t)(rx0 + HELD_W);
    }
}

void level_start(int16_t camy) {
    int level = RAM16(S_LEVEL_NO) & 1;
    RAM16(S_LEVEL_NO) = (uint16_t)(RAM16(S_LEVEL_NO) + 1);
    const uint8_t *header = level ? level_header2 : level_header;
    RAM32(G_LEVEL_PTR) = (uint32_t)header;
    RAM32(G_TILESET_PTR) = (uint32_t)tilesets;
    place_objects();
    RAM16(S_BASE_B) = 96;
    RAM16(S_BASE_C) = 0;
    RAM16(G_CAM + 52) = CAM_YMAX;
    RAM16(G_CAM + 54) = WORLD_W;
    standin_start_campaign();
    RAM16(G_CAMPAIGN) = RAM16(G_START_CAMPAIGN + 2);
    units_start(level);
    standin_ws_third(header, G_CAM, (uint16_t)camy, S_WS_SCRATCH);
}

/* The whole held rectangle at once: the level start, before flying. */
void level_fill(int16_t camx, int16_t camy) {
    rx0 = (int16_t)((camx >> 3) - 1);
    ry0 = (int16_t)((camy >> 3) - 1);
    for (int16_t y = ry0; y < ry0 + HELD_H; y++) row(y);
    publish(G_CAM);
    publish(G_OVL_CAM);
}

/* One step toward the camera: a column, or else a row, so a frame never
   writes more than one of them. */
void level_stream(int16_t camx, int16_t camy) {
    int16_t tx = (int16_t)((camx >> 3) - 1), ty = (int16_t)((camy >> 3) - 1);
    if (rx0 < tx) {
        column((int16_t)(rx0 + HELD_W));
        rx0++;
    } else if (rx0 > tx) {
        column((int16_t)(rx0 - 1));
        rx0--;
    } else if (ry0 < ty) {
        row((int16_t)(ry0 + HELD_H));
        ry0++;
    } else if (ry0 > ty) {
        row((int16_t)(ry0 - 1));
        ry0--;
    }
    publish(G_CAM);
    publish(G_OVL_CAM);
    RAM16(G_OVL_CAM + 74) = (uint16_t)camx;
    RAM16(G_OVL_CAM + 72) = (uint16_t)camy;
}
