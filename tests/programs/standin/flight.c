/* The stand-in's flight view: while flying, the game's memory is live at
   the game's own addresses (player object, position record, armour, fuel,
   load, lives, weapon records, camera object) and driven by this code and
   the pad. The D-pad flies, A, B and C fire one round of gun, Hydra and
   Hellfire through the game's real sites, a turret shoots on a fixed
   schedule and hits the player through the damage site, load rises over a
   pick-up point and falls at the base, and the HUD shows in the window
   plane. Both planes scroll with the camera, so the scroll words match it
   only while flying. Values are read back from the game's RAM every frame,
   so whatever the host writes there (cheats, the extraction tour) holds. */
#include <stdint.h>

#include "flight.h"
#include "scene.h"
#include "units.h"

#define RAM8(a) (*(volatile uint8_t *)(a))

#if defined(STANDIN_SARNEL)
void standin_shot(unsigned long effect, unsigned long record);
#else
void standin_fire(unsigned long shooter, unsigned long weapon);
#endif
long standin_hit(unsigned long target, unsigned long source, long damage);
void standin_fly(void);
void level_next_check(void);

enum { PAD_UP = 0x01, PAD_DOWN = 0x02, PAD_LEFT = 0x04, PAD_RIGHT = 0x08, PAD_B = 0x10, PAD_C = 0x20, PAD_A = 0x40 };

#define WINDOW 0x6000
#define HSCROLL 0xFC00
#define SPRITES 0xF000
#define HELI_TILE 64
#define TURRET_TILE 66

#if !defined(STANDIN_SARNEL)
/* A bullet's source record in ROM: the game's bullet signature first. */
static const uint32_t bullet_record[8] __attribute__((aligned(2))) = {G_BULLET_SIG, 0, 0, 0, 5, 0, 0, 0};
#endif

static uint16_t flash; /* frames the helicopter still shows red after a hit */

static uint16_t *shadow(void) { return (uint16_t *)S_SHADOW; }

static int16_t clamp(int16_t v, int16_t lo, int16_t hi) { return v < lo ? lo : v > hi ? hi : v; }

/* The camera follows the helicopter inside its limits. */
static int16_t camera_x(int16_t px) { return clamp((int16_t)(px - 160), (int16_t)RAM16(G_CAM + 50), (int16_t)RAM16(G_CAM + 54)); }
static int16_t camera_y(int16_t py, int16_t h) {
    return clamp((int16_t)(py - h - 112), (int16_t)RAM16(G_CAM + 48), (int16_t)RAM16(G_CAM + 52));
}

static void weapon_counts(uint16_t gun, uint16_t hydra, uint16_t hellfire) {
    RAM16(S_WEAPONS + 18) = gun;
    RAM16(S_WEAPONS + 64 + 18) = hydra;
    RAM16(S_WEAPONS + 128 + 18) = hellfire;
}

void flight_enter(void) {
    RAM32(G_PLAYER_PTR) = S_PLAYER;
    RAM32(S_PLAYER + G_POS_OFF) = S_POS;
    RAM32(S_PLAYER + G_WBLOCK_OFF) = S_WEAPONS;
#if !defined(STANDIN_SARNEL)
    RAM32(S_PLAYER + 56) = S_WEAPONS + 64;
    RAM32(S_PLAYER + 60) = S_WEAPONS + 128;
    RAM8(G_CAPACITY_BYTE) = G_CAPACITY;
#endif
    RAM32(S_POS) = (uint32_t)START_X << 16;
    RAM32(S_POS + 4) = (uint32_t)START_Y << 16;
    RAM32(S_POS + 8) = (uint32_t)HEIGHT << 16;
    RAM16(G_ARMOUR_MAX) = 100;
    RAM16(S_PLAYER + G_ARMOUR_OFF) = 100;
    RAM16(G_FUEL_MAX) = 800;
    RAM16(G_FUEL) = 800;
    RAM16(G_LOAD) = 0;
    RAM16(G_LIVES) = 3;
    weapon_counts(300, 16, 4);
    level_start(START_Y - HEIGHT - 112);
    int16_t camx = camera_x(START_X), camy = camera_y(START_Y, HEIGHT);
    RAM16(G_CAM + 74) = (uint16_t)camx;
    RAM16(G_CAM + 72) = (uint16_t)camy;
    level_fill(camx, camy);
    for (int i = 0; i < SH_COUNT; i++) shadow()[i] = 0;
    flash = 0;
    VDP_CTRL = 0x9202; /* the window over the top two rows: the HUD */
    put_text_at(WINDOW, 64, 1, 0, "AR");
    put_text_at(WINDOW, 64, 10, 0, "FU");
    put_text_at(WINDOW, 64, 19, 0, "LD");
    put_text_at(WINDOW, 64, 26, 0, "LV");
    put_text_at(WINDOW, 64, 32, 0, "HIT");
    put_text_at(WINDOW, 64, 1, 1, "GUN");
    put_text_at(WINDOW, 64, 11, 1, "HY");
    put_text_at(WINDOW, 64, 20, 1, "HF");
}

/* Back on the ground: scroll home (no longer where the camera is), no HUD,
   one sprite. */
void flight_leave(void) {
    vram_at(HSCROLL);
    VDP_DATA = 0;
    VDP_DATA = 0;
    VDP_CTRL_L = 0x40000010u; /* vertical scroll RAM from 0 */
    VDP_DATA = 0;
    VDP_DATA = 0;
    VDP_CTRL = 0x9200;
}

static void fire(int i) {
    const uint32_t rec = S_WEAPONS + 64 * (uint32_t)i;
    int16_t n = (int16_t)RAM16(rec + 18);
    if (n <= 0) return;
    RAM16(rec + 18) = (uint16_t)(n - 1);
    shadow()[SH_SHOTS]++;
    if (i == 0) units_gunfire();
#if defined(STANDIN_SARNEL)
    static const uint8_t effect[3] = {0, 2, 14};
    standin_shot(effect[i], G_WEAPON_TABLE + 30 * (uint32_t)i);
#else
    standin_fire(S_PLAYER, rec);
#endif
}

/* The turret's shot and its hit. Sources take turns: a bullet (a record
   holding the game's bullet signature) and a missile. */
static void turret(void) {
    uint16_t n = shadow()[SH_HITS];
#if defined(STANDIN_SARNEL)
    static const uint32_t source[4] = {G_WEAPON_TABLE + 30 * 3, S_MISSILE, G_WEAPON_TABLE + 30 * 4,
                                       G_WEAPON_TABLE + 30 * 5 /* no signature: a missile */};
    uint32_t src = source[n & 3];
    int missile = n & 1;
#else
    standin_fire(S_TURRET, S_TURRET_GUN);
    uint32_t src = (n & 1) ? S_MISSILE : (uint32_t)bullet_record;
    int missile = n & 1;
#endif
    long d = standin_hit(S_PLAYER, src, missile ? 12 : 5);
    shadow()[SH_HITS] = (uint16_t)(n + 1);
    int16_t a = (int16_t)((int16_t)RAM16(S_PLAYER + G_ARMOUR_OFF) - (int16_t)d);
    if (a <= 0) {
        RAM16(G_LIVES) = (uint16_t)((int16_t)RAM16(G_LIVES) - 1);
        a = (int16_t)RAM16(G_ARMOUR_MAX);
    }
    RAM16(S_PLAYER + G_ARMOUR_OFF) = (uint16_t)a;
    flash = 8;
}

static int near(int16_t x, int16_t y, int16_t px, int16_t py) {
    int16_t dx = (int16_t)(x - px), dy = (int16_t)(y - py);
    return dx > -32 && dx < 32 && dy > -32 && dy < 32;
}

static void sprite(int index, int16_t x, int16_t y, uint16_t attr, int link) {
    vram_at((uint16_t)(SPRITES + 8 * index));
    VDP_DATA = (uint16_t)(y + 128);
    VDP_DATA = (uint16_t)link;
    VDP_DATA = attr;
    VDP_DATA = (uint16_t)(x + 128);
}

void flight_frame(uint16_t pad, uint16_t pressed) {
    uint16_t *sh = shadow();
    sh[SH_BUSY] = 1;
    uint16_t tick = ++sh[SH_TICK];
    level_next_check();
    units_request_check();

    /* Fly: two pixels a frame, kept inside what the camera can show. */
    int16_t dx = (int16_t)(((pad & PAD_RIGHT) ? 2 : 0) - ((pad & PAD_LEFT) ? 2 : 0));
    int16_t dy = (int16_t)(((pad & PAD_DOWN) ? 2 : 0) - ((pad & PAD_UP) ? 2 : 0));
    int16_t px = (int16_t)RAM16(S_POS), py = (int16_t)RAM16(S_POS + 4), h = (int16_t)RAM16(S_POS + 8);
    if (dx) px = clamp((int16_t)(px + dx), (int16_t)(RAM16(G_CAM + 50) + 8), (int16_t)(RAM16(G_CAM + 54) + 312));
    if (dy) py = clamp((int16_t)(py + dy), (int16_t)(RAM16(G_CAM + 48) + h + 8), (int16_t)(RAM16(G_CAM + 52) + h + 216));
    RAM16(S_POS) = (uint16_t)px;
    RAM16(S_POS + 4) = (uint16_t)py;
#if defined(STANDIN_SARNEL)
    /* velocity and bank, which the rotor sound follows */
    RAM32(S_POS + 0x18) = (uint32_t)(int32_t)dx << 16;
    RAM32(S_POS + 0x1C) = (uint32_t)(int32_t)dy << 16;
    RAM16(S_POS + 0x14) = (uint16_t)(dx * 16);
#endif

    /* The camera follows, inside its limits; both planes scroll with it. */
    int16_t camx = camera_x(px), camy = camera_y(py, h);
    RAM16(G_CAM + 74) = (uint16_t)camx;
    RAM16(G_CAM + 72) = (uint16_t)camy;
    vram_at(HSCROLL);
    VDP_DATA = (uint16_t)-camx;
    VDP_DATA = (uint16_t)-camx;
    VDP_CTRL_L = 0x40000010u;
    VDP_DATA = (uint16_t)camy;
    VDP_DATA = (uint16_t)camy;
    level_stream(camx, camy);

    standin_fly();

    if ((tick & 7) == 0 && (int16_t)RAM16(G_FUEL) > 0) RAM16(G_FUEL) = (uint16_t)(RAM16(G_FUEL) - 1);
    if ((tick & 15) == 0 && !dx && !dy) {
        int16_t load = (int16_t)RAM16(G_LOAD);
        if (near(px, (int16_t)(py - h), PICKUP_X, PICKUP_Y) && load < G_CAPACITY) RAM16(G_LOAD) = (uint16_t)(load + 1);
        if (near(px, (int16_t)(py - h), BASE_X, BASE_Y) && load > 0) RAM16(G_LOAD) = (uint16_t)(load - 1);
    }
    if (pressed & PAD_A) fire(0);
    if (pressed & PAD_B) fire(1);
    if (pressed & PAD_C) fire(2);
    if (tick % TURRET_PERIOD == TURRET_PERIOD / 2) turret();

    /* What the stand-in believes, beside the game's copies. */
    sh[SH_ARMOUR] = RAM16(S_PLAYER + G_ARMOUR_OFF);
    sh[SH_ARMOUR_MAX] = RAM16(G_ARMOUR_MAX);
    sh[SH_FUEL] = RAM16(G_FUEL);
    sh[SH_FUEL_MAX] = RAM16(G_FUEL_MAX);
    sh[SH_LOAD] = RAM16(G_LOAD);
    sh[SH_CAPACITY] = G_CAPACITY;
    sh[SH_LIVES] = RAM16(G_LIVES);
    sh[SH_GUN] = RAM16(S_WEAPONS + 18);
    sh[SH_HYDRA] = RAM16(S_WEAPONS + 64 + 18);
    sh[SH_HELLFIRE] = RAM16(S_WEAPONS + 128 + 18);
    sh[SH_CAMX] = (uint16_t)camx;
    sh[SH_CAMY] = (uint16_t)camy;
    sh[SH_PX] = (uint16_t)px;
    sh[SH_PY] = (uint16_t)py;

    put_hex_at(WINDOW, 64, 4, 0, sh[SH_ARMOUR], 4);
    put_hex_at(WINDOW, 64, 13, 0, sh[SH_FUEL], 4);
    put_hex_at(WINDOW, 64, 22, 0, sh[SH_LOAD], 2);
    put_hex_at(WINDOW, 64, 29, 0, sh[SH_LIVES], 2);
    put_hex_at(WINDOW, 64, 36, 0, sh[SH_HITS], 4);
    put_hex_at(WINDOW, 64, 5, 1, sh[SH_GUN], 4);
    put_hex_at(WINDOW, 64, 14, 1, sh[SH_HYDRA], 4);
    put_hex_at(WINDOW, 64, 23, 1, sh[SH_HELLFIRE], 4);

    /* The helicopter (red for a moment after a hit) and the turret. */
    if (flash) flash--;
    sprite(0, (int16_t)(px - camx - 4), (int16_t)(py - h - camy - 4), (uint16_t)(HELI_TILE | (flash ? 0x2000 : 0)), 1);
    int16_t tx = (int16_t)(TURRET_X - camx), ty = (int16_t)(TURRET_Y - camy);
    if (tx < -8 || tx > 320 || ty < -8 || ty > 224) ty = -128; /* parked above the screen */
    sprite(1, tx, ty, TURRET_TILE, 0);
    sh[SH_BUSY] = 0;
}
