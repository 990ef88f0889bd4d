/* The stand-in's units, kept in the game's own object lists as the game
   keeps them: the first list a fixed row of slots whose units die in
   place, the second list rewritten downward from its top whenever one of
   its units dies (each game's own entry layout: the first game 40-byte
   entries and a cross-reference list that keeps or drops some of them, the
   later two a mix of 14- and 42-byte entries, each entry's size giving the
   step down to the next). Gun rounds destroy the
   units near the player; when an objective's group is gone its status
   word turns and the phase mask gains the next phase's bit. Alongside, the stand-in keeps a
   table of what it believes (S_UNITTAB) for the tests to compare with
   what the host reads. */
#include <stdint.h>

#include "flight.h"
#include "scene.h"
#include "units.h"

#define RAM8(a) (*(volatile uint8_t *)(a))

/* Objective index in the campaign table (standin.inc): its phase and the
   match value its type records carry. */
enum { RESCUE, ENEMY, DEPOT };
static const uint8_t phase_of[3] = {1, 2, 0};

/* Type records: the match value at +10 (read through the second list) and
   at +16 (through the first). */
static const uint16_t types[3][10] __attribute__((aligned(2))) = {
    {[5] = 7, [8] = 7}, {[5] = 9, [8] = 9}, {[5] = 11, [8] = 11}};

/* How a unit sits in the lists. The three that the map passes over are
   fuel depots, whose objective asks for those checks. */
enum {
    K_PLAIN,  /* first list */
    K_HIDDEN, /* first list, with flags the map passes over */
    K_SHORT,  /* second list: a 14-byte entry, position in the unit record (first game: no object) */
    K_LIVE,   /* second list: a 42-byte entry whose object has a position record (first game: an
                 object, and a cross-reference that keeps it) */
    K_PARKED, /* second list: a 42-byte entry without object, position in the entry (first game: a
                 cross-reference that drops it) */
    K_IDLE,   /* second list, passed over: flags failing the mask (first game: its count word 0) */
};

struct UnitDef {
    int16_t x, y;
    uint8_t objective, kind;
};

/* Per level, first-list units first. In each level two rescue units share
   one 512-pixel square. */
#define MAX_UNITS 12
static const struct UnitDef levels[2][MAX_UNITS] = {
    {
        {600, 600, RESCUE, K_PLAIN},
        {700, 650, RESCUE, K_PLAIN},
        {900, 300, DEPOT, K_PLAIN},
        {200, 200, DEPOT, K_HIDDEN},
        {300, 900, ENEMY, K_PLAIN},
        {800, 500, ENEMY, K_SHORT},
        {850, 150, DEPOT, K_LIVE},
        {150, 650, DEPOT, K_PARKED},
        {450, 150, DEPOT, K_IDLE},
        {480, 120, DEPOT, K_SHORT},
    },
    {
        {200, 300, RESCUE, K_PLAIN},
        {260, 360, RESCUE, K_PLAIN},
        {800, 200, ENEMY, K_PLAIN},
        {600, 700, DEPOT, K_PLAIN},
        {900, 600, ENEMY, K_SHORT},
        {300, 800, DEPOT, K_LIVE},
        {350, 760, DEPOT, K_PARKED},
    },
};

static const struct UnitDef *defs;
static int count;
static uint8_t alive[MAX_UNITS];

#define GUN_RANGE 56 /* pixels from the player, either way on both axes */

static int second(int i) { return defs[i].kind >= K_SHORT; }

static void clear(uint32_t a, int n) {
    for (int k = 0; k < n; k += 2) RAM16(a + (uint32_t)k) = 0;
}

static uint8_t group(int i) { return (uint8_t)((defs[i].objective + 1) * G_GROUP_MUL * (phase_of[defs[i].objective] != 0)); }

static uint32_t record(int i) { return S_URECS + 64 * (uint32_t)i; }

/* A first-list unit in its slot (the table's first units fill the slots). */
static void put_first(int i) {
    uint32_t d = record(i);
    clear(d, 64);
#if defined(STANDIN_SARNEL)
    uint32_t e = G_OBJECTS + 40 * (uint32_t)i;
    clear(e, 40);
    RAM32(e + 16) = d;
    RAM16(e + 26) = 1; /* hit points */
    RAM8(e + 25) = defs[i].kind == K_HIDDEN ? 0x02 : 0;
    RAM8(d + 22) = group(i);
    RAM8(d + 23) = 1;
    RAM32(d + 34) = (uint32_t)types[defs[i].objective];
#else
    uint32_t e = G_OBJECTS + 30 * (uint32_t)i;
    clear(e, 30);
    RAM32(e + 12) = d;
    RAM8(e + 25) = defs[i].kind == K_HIDDEN ? 0x08 : 0x48;
    RAM8(d + 24) = group(i);
    RAM32(d + 26) = (uint32_t)types[defs[i].objective];
#endif
    RAM16(d + 18) = (uint16_t)defs[i].x;
    RAM16(d + 16) = (uint16_t)defs[i].y;
}

static void kill_first(int i) {
#if defined(STANDIN_SARNEL)
    RAM16(G_OBJECTS + 40 * (uint32_t)i + 26) = 0;
    RAM8(record(i) + 23) = 0;
#else
    RAM8(G_OBJECTS + 30 * (uint32_t)i + 25) |= 0x20;
#endif
}

/* The second list from its top, living units only, in table order. */
static void write_second(void) {
    uint32_t e = G_OBJECTS2;
    int n = 0;
#if defined(STANDIN_SARNEL)
    uint32_t head = 0, *link = &head;
#else
    int above_short = 0;
#endif
    for (int i = 0; i < count; i++) {
        if (!second(i) || !alive[i]) continue;
        const struct UnitDef *u = &defs[i];
        uint32_t d = record(i);
        clear(d, 64);
        RAM32(d) = (uint32_t)types[u->objective];
        /* The group byte negative here: the game compares its size. */
#if defined(STANDIN_SARNEL)
        RAM8(d + 22) = (uint8_t)-group(i);
        RAM8(d + 23) = 1;
        RAM16(d + 14) = (uint16_t)u->y;
        RAM16(d + 16) = (uint16_t)u->x;
        clear(e, 40);
        RAM32(e) = d;
        RAM32(e + 4) = u->kind == K_LIVE ? d : 0;
        RAM16(e + 12) = u->kind == K_IDLE ? 0 : 1;
        RAM16(e + 14) = (uint16_t)u->x; /* its home */
        RAM16(e + 18) = (uint16_t)u->y;
        if (u->kind == K_LIVE || u->kind == K_PARKED) {
            /* node: +0 next, +8 its record, +12 keep bit; the record's +8 is the entry */
            uint32_t node = S_ULINKS + 32 * (uint32_t)i, rec = node + 16;
            clear(node, 32);
            RAM32(node + 8) = rec;
            RAM8(node + 12) = u->kind == K_LIVE ? 1 : 0;
            RAM32(rec + 8) = e;
            *link = node;
            link = (uint32_t *)node;
        }
        e -= 40;
#else
        RAM8(d + 23) = (uint8_t)-group(i);
        if (u->kind == K_PARKED && above_short) {
            /* Its position words reach 20 bytes up, into a 14-byte entry
               above: a dead 42-byte slot goes between. */
            clear(e, 10);
            RAM8(e + 8) = 0x20;
            RAM8(e + 9) = 0xFF;
            e -= 42;
            n++;
        }
        above_short = u->kind == K_SHORT || u->kind == K_IDLE;
        if (above_short) {
            clear(e, 14);
            RAM32(e) = d;
            RAM8(e + 8) = u->kind == K_IDLE ? 0x08 : 0x48;
            RAM16(d + 14) = (uint16_t)u->x;
            RAM16(d + 12) = (uint16_t)u->y;
            e -= 14;
        } else {
            /* A 42-byte entry uses its first 10 bytes, or 20 with the
               position in it; the rest lies under the entry above. */
            clear(e, u->kind == K_LIVE ? 10 : 20);
            RAM32(e) = d;
            RAM8(e + 8) = 0x48;
            RAM8(e + 9) = 0xFF;
            if (u->kind == K_LIVE) {
                uint32_t q = S_UOBJS + 64 * (uint32_t)i, r = S_UPOS + 16 * (uint32_t)i;
                clear(q, 64);
                clear(r, 16);
                RAM32(q + 34) = r;
                RAM16(r) = (uint16_t)u->x;
                RAM16(r + 4) = (uint16_t)u->y;
                RAM32(e + 4) = q;
            } else {
                RAM16(e + 14) = (uint16_t)u->x;
                RAM16(e + 18) = (uint16_t)u->y;
            }
            e -= 42;
        }
#endif
        n++;
    }
#if defined(STANDIN_SARNEL)
    *link = 0;
    RAM32(G_LINK_LIST) = head;
#endif
    RAM16(G_OBJECT2_COUNT) = (uint16_t)n;
}

/* Whether the game's map shows a living unit, and as active. */
static uint8_t belief(int i) {
    if (!alive[i]) return 0;
    uint8_t k = defs[i].kind, bits = U_ALIVE | (second(i) ? U_SECOND : 0);
#if defined(STANDIN_SARNEL)
    if (k == K_PLAIN || k == K_SHORT) bits |= U_SHOWN;
    if (k == K_PLAIN || k == K_LIVE) bits |= U_ACTIVE;
    if (k == K_LIVE) bits |= U_SHOWN;
#else
    if (k != K_HIDDEN && k != K_IDLE) bits |= U_SHOWN;
    if (k == K_PLAIN || k == K_LIVE) bits |= U_ACTIVE;
#endif
    return bits;
}

static void publish(void) {
    RAM16(S_UNITTAB) = (uint16_t)count;
    for (int i = 0; i < count; i++) {
        uint32_t t = S_UNITTAB + 2 + 8 * (uint32_t)i;
        RAM16(t) = (uint16_t)defs[i].x;
        RAM16(t + 2) = (uint16_t)defs[i].y;
        RAM8(t + 4) = defs[i].objective;
        RAM8(t + 5) = belief(i);
    }
}

void units_start(int level) {
    defs = levels[level & 1];
    count = 0;
    while (count < MAX_UNITS && defs[count].x) count++;
    int first = 0;
    for (int i = 0; i < count; i++) {
        alive[i] = 1;
        if (!second(i)) put_first(first++);
    }
    RAM16(G_OBJECT_COUNT) = (uint16_t)first;
    write_second();
    /* Phase 1 open as the first negative status word, phase 2 locked
       behind it (where the game locks phases at all). */
    for (int k = 0; k < 8; k++) RAM16(G_STATUS + 2 * k) = k < 2 ? 0xFFFF : 0;
    RAM32(G_PHASE_MASK) = 1;
#if defined(STANDIN_SARNEL)
    RAM16(S_MARKER) = BASE_Y;
    RAM16(S_MARKER + 4) = BASE_X;
    RAM32(G_MARKER_OBJ) = S_MARKER;
    RAM16(G_MARKER_SHOW) = (uint16_t)(level & 1); /* the second level shows the base from the start */
    RAM16(G_MARKER_SHOW2) = 0;
#endif
    publish();
}

/* Marks unit i destroyed in the lists; returns 1 when the second list must
   be rewritten. */
static int take(int i) {
    alive[i] = 0;
    if (second(i)) return 1;
    kill_first(i);
    return 0;
}

/* After units were taken: the second list anew, and a group gone turns its
   objective's status word, so the next phase opens. */
static void settle(int rewrite) {
    if (rewrite) write_second();
    for (int o = 0; o < 3; o++) {
        if (!phase_of[o]) continue;
        int left = 0;
        for (int i = 0; i < count; i++) left |= alive[i] && defs[i].objective == o;
        if (left) continue;
        RAM16(G_STATUS + 2 * (phase_of[o] - 1)) = 0;
        RAM32(G_PHASE_MASK) |= 1u << phase_of[o];
#if defined(STANDIN_SARNEL)
        RAM16(G_MARKER_SHOW2) = 1; /* and the way home shows */
#endif
    }
    publish();
}

void units_gunfire(void) {
    int16_t px = (int16_t)RAM16(S_POS), py = (int16_t)RAM16(S_POS + 4);
    int hit = 0, rewrite = 0;
    for (int i = 0; i < count; i++) {
        int16_t dx = (int16_t)(defs[i].x - px), dy = (int16_t)(defs[i].y - py);
        if (!alive[i] || dx <= -GUN_RANGE || dx >= GUN_RANGE || dy <= -GUN_RANGE || dy >= GUN_RANGE) continue;
        hit = 1;
        rewrite |= take(i);
    }
    if (hit) settle(rewrite);
}

void units_request_check(void) {
    uint16_t w = RAM16(S_TAKE_GROUP);
    if (!w) return;
    RAM16(S_TAKE_GROUP) = 0;
    int hit = 0, rewrite = 0;
    for (int i = 0; i < count; i++) {
        if (!alive[i] || defs[i].objective != w - 1) continue;
        hit = 1;
        rewrite |= take(i);
    }
    if (hit) settle(rewrite);
}
