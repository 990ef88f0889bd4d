// One game's adapters as the plain functions its GameInfo points at: each
// binds the game's address records (adapters, widescreen world, minimap),
// and the adapters that remember between calls keep their state here, one
// set per game. Only the three game units include it, once each.
#pragma once
#include <cstdint>

#include "games/adapters.h"
#include "games/records.h"
#include "games/world.h"

template <const GameAddrs* A, const WsConfig* W, const MinimapConfig* M>
struct GameBinding {
    static inline WsActiveState ws_state{};
    static inline TourState tour_state{};
    static inline CheatState cheat_state{};

    static int ws_active(void) { return game_ws_active(A, &ws_state); }
    static int ws_world(WsPlane* planes, int ext_left, int ext_right) {
        return vantor_ws_world(W, planes, ext_left, ext_right);
    }
    static int minimap(MinimapInfo* out) { return vantor_minimap(M, out); }
    static void minimap_select(int index) { vantor_minimap_select(M, index); }
    static int minimap_name(int index, char* out, int len) { return vantor_minimap_name(M, index, out, len); }
    static int minimap_units(int index, MinimapInfo* out) { return vantor_minimap_units(M, index, out); }
    static int hud(HudStatus* out) { return game_hud(A, out); }
    static int tour(int reset, int active) { return game_tour(A, &tour_state, reset, active); }
    static void cheats(int god, int fuel, int ammo, int lives) {
        game_cheats(A, &cheat_state, god, fuel, ammo, lives);
    }
    static int hit_class(uint32_t target, uint32_t source) { return game_hit_class(A, target, source); }
    static int camera(int* x, int* y) { return game_camera(A, x, y); }
    static int weapon_index(uint32_t shooter, uint32_t weapon) { return game_weapon_index(A, shooter, weapon); }
};
