/*
 * Turns one game's memory, located through GameAddrs, into the plain values its callers ask for,
 * and writes back the few values the tour and the cheats hold. Functions that concern the player
 * resolve the player object first and give up early while there is none. Flight-view detection,
 * tour and cheats remember things in records the caller passes in. Detection and cheats compare
 * g_frame with the frame they last saw and drop what they remembered when it has gone backwards.
 */
#include "games/adapters.h"

#include "games/mem.h"
#include "machine/bus.h"
#include "machine/cpu.h"
#include "machine/hostvars.h"

namespace {

// The player object's RAM address, or 0 while the game has none.
uint32_t player(const GameAddrs* ga) {
    const uint32_t p = game_rd32(ga->player_ptr);
    return game_is_ram_ptr(p) ? game_ram_addr(p) : 0;
}

uint32_t at(uint32_t p, uint32_t off) { return game_addr_add(p, off); }

// Distance from 0 on a circle of 1024 scroll positions.
int fold(int d) { return d <= 512 ? d : 1024 - d; }

}  // namespace

// Returns 0 without a player or when a maximum reads zero. In the second case the fields are
// already filled, so the result must be checked before they are used.
int game_hud(const GameAddrs* ga, HudStatus* out) {
    const uint32_t p = player(ga);
    if (!p) return 0;
    out->armor = game_rds16(at(p, ga->armor_off));
    out->armor_max = game_rd16(ga->armor_max);
    out->fuel = game_rds16(ga->fuel);
    out->fuel_max = game_rd16(ga->fuel_max);
    out->load = game_rds16(ga->load);
    out->load_max = ga->capacity ? game_rd8(ga->capacity) : 6;
    out->lives = game_rds16(ga->lives);
    const uint32_t w = game_rd32(at(p, ga->wblock_off));
    if (game_is_ram_ptr(w)) {
        const uint32_t wa = game_ram_addr(w);
        // The three counts lie 64 bytes apart, at offsets 18, 82 and 146 of the weapon block;
        // game_cheats relies on the same spacing.
        out->gun = game_rds16(at(wa, 18));
        out->hydra = game_rds16(at(wa, 18 + 64));
        out->hellfire = game_rds16(at(wa, 18 + 128));
    } else {
        out->gun = out->hydra = out->hellfire = -1;
    }
    if (out->armor_max == 0 || out->fuel_max == 0) return 0;
    if (out->armor < 0) out->armor = 0;
    if (out->fuel < 0) out->fuel = 0;
    if (out->lives < 0) out->lives = 0;
    return 1;
}

// Gives -1 when the target is not the player, 0 when the source is a bullet's ROM record, and 1
// for any other source.
int game_hit_class(const GameAddrs* ga, uint32_t target, uint32_t source) {
    const uint32_t p = player(ga);
    if (!p || (target & 0xFFFFFFu) != p) return -1;
    const uint32_t s = source & 0xFFFFFFu;
    if ((uint64_t)s + 4 > g_rom_size) return 1;
    const uint32_t sig = (uint32_t)g_rom[s] << 24 | (uint32_t)g_rom[s + 1] << 16 | (uint32_t)g_rom[s + 2] << 8 | g_rom[s + 3];
    if (sig != ga->bullet_sig) return 1;
    if (ga->bullet_rows) {
        // The whole 32-bit source: a row start with a high byte set is not a row.
        const uint32_t end = ga->bullet_rows + game_weapon_rows * game_weapon_row_size;
        if (source < ga->bullet_rows || source >= end) return 1;
        // Only exact row starts count: with 30-byte rows, bullet_rows + 60 passes and bullet_rows
        // + 61 does not.
        if ((source - ga->bullet_rows) % game_weapon_row_size != 0) return 1;
    }
    return 0;
}

int game_camera(const GameAddrs* ga, int* x, int* y) {
    *x = game_rds16(at(ga->cam_obj, 74));
    *y = game_rds16(at(ga->cam_obj, 72));
    return 1;
}

// Only the low 24 bits are compared, and the lowest slot wins if two hold the same pointer.
int game_weapon_index(const GameAddrs* ga, uint32_t shooter, uint32_t weapon) {
    const uint32_t p = player(ga);
    if (!p || !ga->weapons_off || (shooter & 0xFFFFFFu) != p) return -1;
    const uint32_t w = weapon & 0xFFFFFFu;
    for (uint32_t i = 0; i < 3; i++)
        if ((game_rd32(at(p, ga->weapons_off + 4 * i)) & 0xFFFFFFu) == w) return (int)i;
    return -1;
}

// The latch is set by a recent flight frame and then holds while the scroll keeps following the
// camera with the display on.
int game_ws_active(const GameAddrs* ga, WsActiveState* st) {
    const uint64_t f = g_frame;
    if (f < st->last_frame) st->latched = 0;
    st->last_frame = f;
    // Register 13 gives the horizontal scroll table's VRAM address in 0x400 steps; its first two
    // words belong to planes A and B.
    const uint32_t ha = (g_vreg[13] & 0x3Fu) * 0x400u + 2u * ga->scroll_plane;
    const int hs = g_vram[ha] << 8 | g_vram[ha + 1];
    const int vs = g_vsram[ga->scroll_plane];
    const int camx = game_rds16(at(ga->cam_obj, 74)), camy = game_rds16(at(ga->cam_obj, 72));
    // Horizontal scroll runs against the camera, so the sum is near 0 when they agree; vertical
    // scroll runs with it, hence the difference. A sum of 1000 folds to 24 and still passes, 999
    // gives 25 and fails.
    const int dx = fold((hs + camx) & 0x3FF), dy = fold((vs - camy) & 0x3FF);
    if (dx > 24 || dy > 24 || !(g_vreg[1] & 0x40)) {
        st->latched = 0;
        return 0;
    }
    if (g_ws_flight_frame != 0 && g_ws_flight_frame + 2 >= f) {
        st->latched = 1;
        return 1;
    }
    return st->latched;
}

// Sweeps the camera range in rows, six pixels a call, turning at each side. Returns 0 when it
// cannot run, 1 while running and 2 at the end; an inactive call just reports whether it has
// started.
int game_tour(const GameAddrs* ga, TourState* st, int reset, int active) {
    if (reset) {
        st->started = 0;
        return 0;
    }
    if (!active) return st->started;
    const uint32_t p = player(ga);
    if (!p) return 0;
    const uint32_t pos = game_rd32(at(p, ga->pos_off));
    if (!game_is_ram_ptr(pos)) return 0;
    const uint32_t r = game_ram_addr(pos);
    game_wr16(at(p, ga->armor_off), game_rd16(ga->armor_max));
    game_wr16(ga->fuel, game_rd16(ga->fuel_max));
    game_wr16(ga->lives, 3);
    const int ymin = game_rds16(at(ga->cam_obj, 48)), xmin = game_rds16(at(ga->cam_obj, 50));
    const int ymax = game_rds16(at(ga->cam_obj, 52)), xmax = game_rds16(at(ga->cam_obj, 54));
    // With no usable camera range yet, started stays as it is and a later call can still begin at
    // the corner.
    if (xmax <= xmin || ymax <= ymin) return 1;
    int nx;
    if (st->started != 1) {
        st->started = 1;
        st->cy = ymin;
        st->dir = 1;
        nx = xmin + 6 * st->dir;
    } else {
        nx = st->cx + 6 * st->dir;
    }
    st->cx = nx;
    // Past a side, the position is pulled back to it, the direction flips and the row drops by
    // 150. With limits 0 to 400 the rows are 0, 150, 300 and 450, the last shown at 400.
    if (nx > xmax || nx < xmin) {
        const int edge = nx > xmax ? xmax : xmin;
        st->cx = edge;
        st->dir = -st->dir;
        const int old = st->cy;
        st->cy = old + 150;
        if (old > ymax) return 2;  // the clamped last row is done
        nx = edge;
    }
    const int y = st->cy < ymax ? st->cy : ymax;
    const int h = game_rds16(at(r, 8));
    // nx and y are camera positions; 160 and 112 put the player at the middle of a 320 by 224
    // screen.
    game_wr16(r, (uint16_t)(nx + 160));
    game_wr16(at(r, 4), (uint16_t)(y + h + 112));
    return 1;
}

void game_cheats(const GameAddrs* ga, CheatState* st, int god, int fuel, int ammo, int lives) {
    const uint64_t f = g_frame;
    if (f < st->last_frame) {
        st->last_w = 0;
        st->lhold = -1;
    }
    st->last_frame = f;
    const uint32_t p = player(ga);
    if (!p) return;
    if (god) game_wr16(at(p, ga->armor_off), game_rd16(ga->armor_max));
    if (fuel) game_wr16(ga->fuel, game_rd16(ga->fuel_max));
    const uint32_t wp = game_rd32(at(p, ga->wblock_off));
    if (game_is_ram_ptr(wp)) {
        const uint32_t w = game_ram_addr(wp);
        // A new weapon block starts with fresh maxima, so counts learned from the old one are not
        // written into it.
        if (w != st->last_w) {
            st->last_w = w;
            st->amax[0] = st->amax[1] = st->amax[2] = 0;
        }
        for (int i = 0; i < 3; i++) {
            const uint32_t a = at(w, 18 + 64 * (uint32_t)i);
            const int v = game_rds16(a);
            // Counts of 10000 and more are the game's "unlimited", never a maximum.
            if (v > st->amax[i] && v < 10000)
                st->amax[i] = v;
            else if (ammo && v < st->amax[i])
                game_wr16(a, (uint16_t)st->amax[i]);
        }
    }
    // A gain raises the held number and a loss is undone. Switching off forgets it, so switching
    // on again starts from the current lives.
    if (lives) {
        const int v = game_rds16(ga->lives);
        if (st->lhold < 0 || v > st->lhold)
            st->lhold = v;
        else if (v < st->lhold)
            game_wr16(ga->lives, (uint16_t)st->lhold);
    } else {
        st->lhold = -1;
    }
}
