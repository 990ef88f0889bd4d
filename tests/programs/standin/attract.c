/* The attract show of the title scene. Two screens take turns, each for
   ATTRACT_PHASE frames:
   - sprites: a 2x3 and a 4x4 sprite, a one-cell sprite of low priority
     half under a plane A tile of high priority;
   - shadow/highlight: the console's shadow/highlight mode with a 2x2
     highlight operator sprite, a 2x2 shadow operator sprite over a row of
     high-priority plane A tiles, and the 2x3 sprite drawn normally.
   On both, plane B holds one tile four times with every flip, one tile
   with palette lines 1 and 3 side by side, and a tile whose colour 1 of
   line 2 changes every 60 frames. The show's tiles are patterns of our own
   (a small shift-register noise per tile), so every one has a key of its
   own and none is symmetric. Whatever the show overwrites (name-table
   cells, palette lines 1-3, register 12) is read back first and put back
   when a button ends it; the scene redraws its own sprite. */
#include "attract.h"

#include "scene.h"

#define PLANE_A 0x2000
#define PLANE_B 0x4000
#define SPRITES 0xF000

/* Tiles from 1024 (0x8000), clear of the scene's and the level's. */
enum {
    T_TALL = 1024,  /* 2x3 sprite, 6 tiles */
    T_BIG = 1030,   /* 4x4 sprite, 16 tiles */
    T_FLIP = 1046,  /* plane B, all four flips */
    T_TWOPAL = 1047, /* plane B, palette lines 1 and 3 */
    T_PRIO = 1048,  /* plane A, high priority over the low sprite */
    T_LOW = 1049,   /* one-cell sprite, low priority */
    T_COLOUR = 1050, /* plane B, line 2 with the changing colour */
    T_SH = 1052,    /* plane A row of high priority on the S/H screen */
    T_HI_OP = 1053, /* 2x2 highlight operator sprite, 4 tiles */
    T_SH_OP = 1057, /* 2x2 shadow operator sprite, 4 tiles */
    T_END = 1061
};

#define LINE1 0x2000
#define LINE2 0x4000
#define LINE3 0x6000
#define HFLIP 0x0800
#define VFLIP 0x1000
#define PRIO 0x8000

#define SH_ROW 14
#define SH_COL0 22
#define SH_COLS 16

typedef struct {
    uint16_t plane;
    uint8_t col, row;
    uint16_t word;
} Cell;

static const Cell cells[] = {
    {PLANE_B, 24, 4, T_FLIP | LINE2},
    {PLANE_B, 26, 4, T_FLIP | LINE2 | HFLIP},
    {PLANE_B, 28, 4, T_FLIP | LINE2 | VFLIP},
    {PLANE_B, 30, 4, T_FLIP | LINE2 | HFLIP | VFLIP},
    {PLANE_B, 24, 6, T_TWOPAL | LINE1},
    {PLANE_B, 26, 6, T_TWOPAL | LINE3},
    {PLANE_B, 24, 8, T_COLOUR | LINE2},
    {PLANE_B, 25, 8, T_COLOUR | LINE2},
    {PLANE_A, 30, 10, T_PRIO | LINE3 | PRIO},
};
#define NCELLS (sizeof cells / sizeof cells[0])

/* Colour 1 of line 2, one after another every 60 frames. */
static const uint16_t cycle[4] = {0x000E, 0x00E0, 0x0E00, 0x00EE};

static uint16_t idle, on, phase_left, colour_left, phase, colour;
static uint16_t saved_cells[NCELLS + SH_COLS];
static uint16_t saved_cram[48]; /* lines 1-3 */
static uint16_t noise;

static uint16_t cell_addr(uint16_t plane, int col, int row) { return (uint16_t)(plane + (row * 64 + col) * 2); }

static uint16_t vram_read(uint16_t addr) {
    VDP_CTRL_L = ((uint32_t)(addr & 0x3FFF) << 16) | (addr >> 14);
    return VDP_DATA;
}

static void cram_at(uint16_t index, int write) {
    uint32_t a = (uint32_t)(index * 2) << 16;
    VDP_CTRL_L = write ? 0xC0000000u | a : 0x00000020u | a;
}

static uint16_t next_noise(void) {
    noise = (uint16_t)((noise >> 1) ^ (-(noise & 1u) & 0xB400u));
    return noise;
}

enum { ART, OP_HI, OP_SH };

/* Tile t of the given kind: colours 1-15 over a quarter of transparent
   pixels, or for an operator sprite only colour 14 (highlight) or 15
   (shadow). */
static void make_tile(uint16_t t, int kind) {
    noise = (uint16_t)(0x1D0F ^ (t * 0x0101u));
    if (!noise) noise = 1;
    vram_at((uint16_t)(t * 32));
    for (int row = 0; row < 8; row++) {
        uint32_t bits = 0;
        for (int x = 0; x < 8; x++) {
            uint16_t v = next_noise();
            uint32_t px;
            if (kind == ART) px = (v & 0x30) ? (v & 15) : 0;
            else px = (v & 3) ? (kind == OP_HI ? 14u : 15u) : 0;
            bits = (bits << 4) | px;
        }
        VDP_DATA = (uint16_t)(bits >> 16);
        VDP_DATA = (uint16_t)bits;
    }
}

static void sprite(uint16_t y, uint16_t size, uint16_t link, uint16_t attr, uint16_t x) {
    VDP_DATA = (uint16_t)(y + 128);
    VDP_DATA = (uint16_t)((size << 8) | link);
    VDP_DATA = attr;
    VDP_DATA = (uint16_t)(x + 128);
}

static void show_screen(int sh) {
    VDP_CTRL = sh ? 0x8C89 : 0x8C81;
    vram_at(SPRITES);
    if (!sh) {
        sprite(136, 0x06, 1, LINE2 | T_TALL, 184);
        sprite(136, 0x0F, 2, LINE3 | T_BIG, 224);
        sprite(80, 0x00, 0, LINE2 | T_LOW, 236);
    } else {
        sprite(96, 0x05, 1, LINE3 | T_HI_OP, 184);
        sprite(104, 0x05, 2, LINE3 | T_SH_OP, 248);
        sprite(150, 0x06, 0, LINE2 | T_TALL, 208);
    }
}

static void start(void) {
    for (unsigned i = 0; i < NCELLS; i++) saved_cells[i] = vram_read(cell_addr(cells[i].plane, cells[i].col, cells[i].row));
    for (int i = 0; i < SH_COLS; i++) saved_cells[NCELLS + i] = vram_read(cell_addr(PLANE_A, SH_COL0 + i, SH_ROW));
    cram_at(16, 0);
    for (int i = 0; i < 48; i++) saved_cram[i] = VDP_DATA;

    for (uint16_t t = T_TALL; t < T_END; t++) make_tile(t, t >= T_SH_OP ? OP_SH : t >= T_HI_OP ? OP_HI : ART);
    /* Line 1 keeps the scene's first four colours; lines 2 and 3 are the
       show's own. */
    cram_at(20, 1);
    for (int i = 4; i < 16; i++) VDP_DATA = (uint16_t)(((i * 2) & 0xE) << 8 | 0x0044);
    cram_at(32, 1);
    for (int line = 2; line < 4; line++)
        for (int i = 0; i < 16; i++)
            VDP_DATA = (uint16_t)(((i * 2 + line * 4) & 0xE) | ((i * 6 + line) & 0xE) << 4 | ((i * 10 + 3 * line) & 0xE) << 8);

    for (unsigned i = 0; i < NCELLS; i++) {
        vram_at(cell_addr(cells[i].plane, cells[i].col, cells[i].row));
        VDP_DATA = cells[i].word;
    }
    vram_at(cell_addr(PLANE_A, SH_COL0, SH_ROW));
    for (int i = 0; i < SH_COLS; i++) VDP_DATA = T_SH | LINE3 | PRIO;

    on = 1;
    phase = 0;
    phase_left = 0;
    colour = 0;
    colour_left = 0;
}

static void stop(void) {
    for (unsigned i = 0; i < NCELLS; i++) {
        vram_at(cell_addr(cells[i].plane, cells[i].col, cells[i].row));
        VDP_DATA = saved_cells[i];
    }
    vram_at(cell_addr(PLANE_A, SH_COL0, SH_ROW));
    for (int i = 0; i < SH_COLS; i++) VDP_DATA = saved_cells[NCELLS + i];
    cram_at(16, 1);
    for (int i = 0; i < 48; i++) VDP_DATA = saved_cram[i];
    VDP_CTRL = 0x8C81;
    on = 0;
}

int attract_frame(uint16_t pad) {
    if (pad) {
        idle = 0;
        if (on) stop();
        return 0;
    }
    if (!on) {
        if (idle < ATTRACT_IDLE) idle++;
        if (RAM16(ATTRACT_NOW)) idle = ATTRACT_IDLE;
        if (idle < ATTRACT_IDLE) return 0;
        start();
    }
    if (!phase_left) {
        show_screen(phase);
        phase ^= 1;
        phase_left = ATTRACT_PHASE;
    }
    phase_left--;
    if (!colour_left) {
        cram_at(33, 1);
        VDP_DATA = cycle[colour];
        colour = (uint16_t)((colour + 1) & 3);
        colour_left = 60;
    }
    colour_left--;
    return 1;
}
