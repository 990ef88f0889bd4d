/* The live scene every stand-in cartridge runs: the slot's name in a tile
   font of our own, the frame count kept by the level-6 handler, the work
   RAM word at 0xFF0100, the pad bits and the flying flag as hex, and a
   sprite moved by the D-pad, over a ground pattern in plane B. Start
   toggles flying; left idle, the title runs its attract show (attract.c);
   while flying, the flight view (flight.c) runs once per
   frame and passes the game's flight-loop site. Between frames the main
   loop serves the test mailbox (see standin.inc). At start-up it hands
   the sound CPU our driver, which plays a PSG tone and an FM note. */
#include <stdint.h>

#include "attract.h"
#include "scene.h"

#define PAD1_DATA (*(volatile uint8_t *)0xA10003)
#define PAD1_CTRL (*(volatile uint8_t *)0xA10009)
#define Z80_BUSREQ (*(volatile uint16_t *)0xA11100)
#define Z80_RESET (*(volatile uint16_t *)0xA11200)
#define Z80_RAM ((volatile uint8_t *)0xA00000)

#define FRAMES 0xFF0200
#define SHOWN_WORD 0xFF0100
#define FLYING 0xFF0120
#define MB_CMD 0xFF0400
#define MB_DONE 0xFF0404
#define MB_READY 0xFF0484

#define PLANE_A 0x2000
#define PLANE_B 0x4000
#define SPRITES 0xF000
#define SPRITE_TILE 64
#define GROUND_TILE 65

enum { PAD_UP = 0x01, PAD_DOWN = 0x02, PAD_LEFT = 0x04, PAD_RIGHT = 0x08, PAD_START = 0x80 };

extern const char standin_title[];
void standin_probe(unsigned long site);
extern const uint8_t z80_driver[], z80_driver_end[];

static const char font_chars[] = " 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-:";
static const uint8_t font[][7] = {
#include "font.inc"
};

static const uint16_t vdp_regs[] = {
    0x8004, /* no line interrupt */
    0x8174, /* display on, vertical interrupt on, DMA on, mode 5 */
    0x8208, /* plane A at 0x2000 */
    0x8318, /* window at 0x6000 */
    0x8402, /* plane B at 0x4000 */
    0x8578, /* sprites at 0xF000 */
    0x8700, /* background colour 0 */
    0x8A00, 0x8B00,
    0x8C81, /* 40 cells wide */
    0x8D3F, /* horizontal scroll at 0xFC00 */
    0x8F02, /* auto-increment 2 */
    0x9011, /* 64 x 64 planes */
    0x9100, 0x9200,
};

/* Line 0: backdrop, text, border, body; line 1 the same in the colours of
   a hit. */
static const uint16_t palette[] = {0x0400, 0x0EEE, 0x00EE, 0x0E60, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                   0x0400, 0x0EEE, 0x000E, 0x004E};

void vram_at(uint16_t addr) { VDP_CTRL_L = 0x40000000u | ((uint32_t)(addr & 0x3FFF) << 16) | (addr >> 14); }

static uint16_t glyph_tile(char c) {
    for (uint16_t i = 0; font_chars[i]; i++)
        if (font_chars[i] == c) return i;
    return 0;
}

void put_text_at(uint16_t table, int width, int col, int row, const char *s) {
    vram_at((uint16_t)(table + (row * width + col) * 2));
    while (*s) VDP_DATA = glyph_tile(*s++);
}

void put_hex_at(uint16_t table, int width, int col, int row, uint16_t v, int digits) {
    vram_at((uint16_t)(table + (row * width + col) * 2));
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) VDP_DATA = (uint16_t)(1 + ((v >> shift) & 0xF));
}

static void put_text(int col, int row, const char *s) { put_text_at(PLANE_A, 64, col, row, s); }

/* The labels of the ground scene; plane A is left empty in flight. */
static void labels(int on) {
    if (!on) {
        vram_at(PLANE_A);
        for (int i = 0; i < 64 * 14; i++) VDP_DATA = 0;
        return;
    }
    put_text(2, 2, standin_title);
    put_text(2, 6, "FRAME");
    put_text(2, 8, "RAM");
    put_text(2, 10, "PAD");
    put_text(2, 12, "FLYING");
}
static void put_hex(int col, int row, uint16_t v, int digits) { put_hex_at(PLANE_A, 64, col, row, v, digits); }

static void load_tiles(void) {
    unsigned n = sizeof font / sizeof font[0];
    vram_at(0);
    for (unsigned t = 0; t < n; t++)
        for (int row = 0; row < 8; row++) {
            uint8_t bits = row < 7 ? font[t][row] : 0;
            uint16_t hi = 0, lo = 0;
            for (int px = 0; px < 4; px++) {
                if (bits & (0x80 >> px)) hi |= (uint16_t)(1u << (12 - 4 * px));
                if (bits & (0x08 >> px)) lo |= (uint16_t)(1u << (12 - 4 * px));
            }
            VDP_DATA = hi;
            VDP_DATA = lo;
        }
    /* The sprite: a solid block in colour 3 with a colour 2 border. */
    vram_at(SPRITE_TILE * 32);
    for (int row = 0; row < 8; row++) {
        int edge = row == 0 || row == 7;
        VDP_DATA = edge ? 0x2222 : 0x2333;
        VDP_DATA = edge ? 0x2222 : 0x3332;
    }
    /* Ground: a diagonal of colour 2 across the cell. */
    for (int row = 0; row < 8; row++) {
        uint32_t bits = 0x20000000u >> (4 * row);
        VDP_DATA = (uint16_t)(bits >> 16);
        VDP_DATA = (uint16_t)bits;
    }
    /* The level's two tile sets: blank, diagonal, dot, cross; at 52 in
       colour 2 and at 96 (the set with a base of its own) in colour 3. */
    for (int set = 0; set < 2; set++) {
        vram_at((uint16_t)((set ? 96 : 52) * 32));
        uint16_t c = set ? 3 : 2;
        for (int t = 0; t < 4; t++)
            for (int row = 0; row < 8; row++) {
                uint32_t bits = 0;
                if (t == 1) bits = (uint32_t)c << (28 - 4 * row);
                if (t == 2 && (row == 3 || row == 4)) bits = ((uint32_t)c << 16) | ((uint32_t)c << 12);
                if (t == 3 && row == 4) bits = 0x11111111u * c;
                VDP_DATA = (uint16_t)(bits >> 16);
                VDP_DATA = (uint16_t)bits;
            }
    }
    /* The turret: a ring of colour 3. */
    static const uint16_t ring[8][2] = {{0x0033, 0x3300}, {0x0300, 0x0030}, {0x3000, 0x0003}, {0x3000, 0x0003},
                                        {0x3000, 0x0003}, {0x3000, 0x0003}, {0x0300, 0x0030}, {0x0033, 0x3300}};
    for (int row = 0; row < 8; row++) {
        VDP_DATA = ring[row][0];
        VDP_DATA = ring[row][1];
    }
}

static void clear_planes(void) {
    vram_at(PLANE_A);
    for (int i = 0; i < 64 * 64; i++) VDP_DATA = 0;
    vram_at(PLANE_B);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) VDP_DATA = ((x ^ y) & 3) == 2 ? GROUND_TILE : 0;
}

static void vdp_init(void) {
    for (unsigned i = 0; i < sizeof vdp_regs / sizeof vdp_regs[0]; i++) VDP_CTRL = vdp_regs[i];
    VDP_CTRL_L = 0xC0000000u; /* colour RAM from 0 */
    for (unsigned i = 0; i < sizeof palette / sizeof palette[0]; i++) VDP_DATA = palette[i];
    load_tiles();
    clear_planes();
}

/* Pad 1 through the 3-button protocol, as PadButtons bits (set = pressed). */
static uint16_t read_pad(void) {
    PAD1_CTRL = 0x40;
    PAD1_DATA = 0x40;
    uint8_t high = (uint8_t)~PAD1_DATA; /* TH 1: C B Right Left Down Up */
    PAD1_DATA = 0x00;
    uint8_t low = (uint8_t)~PAD1_DATA; /* TH 0: Start A 0 0 Down Up */
    PAD1_DATA = 0x40;
    return (uint16_t)((high & 0x3F) | ((low & 0x30) << 2));
}

static int16_t sprite_x = 160, sprite_y = 160;
static uint16_t pad_before;

static void draw_sprite(void) {
    vram_at(SPRITES);
    VDP_DATA = (uint16_t)(sprite_y + 128);
    VDP_DATA = 0;
    VDP_DATA = SPRITE_TILE;
    VDP_DATA = (uint16_t)(sprite_x + 128);
}

static void frame_update(void) {
    uint16_t pad = read_pad();
    uint16_t pressed = pad & ~pad_before;
    pad_before = pad;
    if (pausemap_frame(pressed)) return;
    if (!RAM16(FLYING) && attract_frame(pad)) return;
    if (pressed & PAD_START) {
        RAM16(FLYING) ^= 1;
        labels(!RAM16(FLYING));
        if (RAM16(FLYING)) flight_enter();
        else flight_leave();
    }
    if (RAM16(FLYING)) {
        flight_frame(pad, pressed);
    } else {
        if ((pad & PAD_UP) && sprite_y > 0) sprite_y--;
        if ((pad & PAD_DOWN) && sprite_y < 216) sprite_y++;
        if ((pad & PAD_LEFT) && sprite_x > 0) sprite_x--;
        if ((pad & PAD_RIGHT) && sprite_x < 312) sprite_x++;
        draw_sprite();
    }
    if (!RAM16(FLYING)) {
        scene_records_frame();
        put_hex(10, 6, RAM16(FRAMES), 4);
        put_hex(10, 8, RAM16(SHOWN_WORD), 4);
        put_hex(10, 10, pad, 2);
        put_hex(10, 12, RAM16(FLYING), 1);
    }
}

/* Holds the sound CPU's bus (granted only while it is out of reset),
   copies the driver to the start of its RAM, then pulses its reset line
   around handing the bus back, so it starts afresh from address 0. It is
   left running, so later bus requests are granted too. */
static void sound_start(void) {
    Z80_BUSREQ = 0x100;
    Z80_RESET = 0x100;
    while (Z80_BUSREQ & 0x100) {
    }
    unsigned n = (unsigned)(z80_driver_end - z80_driver);
    for (unsigned i = 0; i < n; i++) Z80_RAM[i] = z80_driver[i];
    Z80_RESET = 0;
    Z80_BUSREQ = 0;
    __asm__ volatile("nop\n\tnop\n\tnop\n\tnop"); /* the reset pulse needs a moment */
    Z80_RESET = 0x100;
}

int main(void) {
    sound_start();
    vdp_init();
    labels(1);
    draw_sprite();
    RAM16(MB_READY) = 0x5EAD;
    __asm__ volatile("move.w #0x2000,%%sr" ::: "cc", "memory");
    uint16_t seen = RAM16(FRAMES);
    for (;;) {
        uint32_t site = RAM32(MB_CMD);
        if (site) {
            standin_probe(site);
            RAM32(MB_CMD) = 0;
            RAM16(MB_DONE) = (uint16_t)(RAM16(MB_DONE) + 1);
        }
        uint16_t f = RAM16(FRAMES);
        if (f != seen) {
            seen = f;
            frame_update();
        }
    }
}
