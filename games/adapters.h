// The adapters the three game units share: HUD values, hit class, camera,
// weapon index, flight-view detection, the extraction tour and the cheats,
// each over one game's RAM and ROM addresses (GameAddrs) and, where an
// adapter remembers something between calls, a state record the game unit
// owns. They read the console through games/mem.h only and write nothing
// but the game values they are asked to hold.
#pragma once
#include <cstdint>

#include "games/records.h"

// Where one game keeps what the adapters read. Offsets are from the player
// object P (the RAM pointer at player_ptr).
struct GameAddrs {
    uint32_t player_ptr;
    uint32_t armor_off;      // armour word at P + this
    uint32_t armor_max;      // unsigned word
    uint32_t fuel;
    uint32_t fuel_max;       // unsigned word
    uint32_t load;
    uint32_t capacity;       // unsigned byte; 0: a fixed capacity of 6
    uint32_t lives;
    uint32_t wblock_off;     // weapon block pointer at P + this
    uint32_t weapons_off;    // three weapon pointers from P + this; 0 none
    uint32_t pos_off;        // position record pointer at P + this
    uint32_t cam_obj;
    uint32_t scroll_plane;   // plane whose scroll ws_active compares: 0 A, 1 B
    uint32_t bullet_sig;     // ROM long a bullet's source holds
    uint32_t bullet_rows;    // first game: bullets come from this table only; 0 none
};

// Rows of the first game's weapon table: 18 records of 30 bytes.
constexpr uint32_t game_weapon_rows = 18, game_weapon_row_size = 30;

struct WsActiveState {
    uint8_t latched;
    uint64_t last_frame;
};

struct TourState {
    int32_t cx, cy, dir;
    uint8_t started;
};

struct CheatState {
    int32_t amax[3];
    uint32_t last_w;
    uint64_t last_frame;
    int32_t lhold = -1;
};

int game_hud(const GameAddrs* ga, HudStatus* out);
int game_hit_class(const GameAddrs* ga, uint32_t target, uint32_t source);
int game_camera(const GameAddrs* ga, int* x, int* y);
int game_weapon_index(const GameAddrs* ga, uint32_t shooter, uint32_t weapon);
int game_ws_active(const GameAddrs* ga, WsActiveState* st);
int game_tour(const GameAddrs* ga, TourState* st, int reset, int active);
void game_cheats(const GameAddrs* ga, CheatState* st, int god, int fuel, int ammo, int lives);
