// The first game's entry in the game table and its adapters: the game's
// RAM and ROM addresses, the widescreen, minimap and pause-map records, and
// the state of the adapters that remember between calls. Its routines and
// digest come from the translation of the dump in its slot.
#include "sa_recomp.h"
#include "games/adapters.h"
#include "games/records.h"
#include "games/units.h"
#include "games/world.h"
#include "machine/game.h"

namespace {

const GameAddrs addrs = {
    .player_ptr = 0xFF251C,
    .armor_off = 50,
    .armor_max = 0xFF1040,
    .fuel = 0xFF10AA,
    .fuel_max = 0xFF10BC,
    .load = 0xFF10B2,
    .capacity = 0,
    .lives = 0xFF10B6,
    .wblock_off = 58,
    .weapons_off = 0,
    .pos_off = 40,
    .cam_obj = 0xFF1AA8,
    .scroll_plane = 1,
    .bullet_sig = 0x00FF25DA,
    .bullet_rows = 0x95F86,
};

}  // namespace

const WsConfig sa_wcfg = {
    .level_ptr = 0xFF24BA,
    .map_format = 0,
    .block_table_off = 0,
    .tileset_ptr = 0xFF255C,
    .cam_obj = 0xFF1AA8,
    .overlay_cam_obj = 0xFF1A50,
    .terrain_plane = 1,
    .overlay_list = 0xFF2508,
    .overlay_mask = 0x01,
    .overlay_gfx = 0,
    .empty_cell = 0x34,
};

const MinimapConfig sa_mcfg = {
    .match_mode = 0,
    .objective_ptr = 0xFF1030,
    .selected = 0xFF103A,
    .phase_mask = 0xFF1070,
    .status_words = 0xFF10C2,
    .group_mul = 2,
    .objects = 0xFF2718,
    .object_count = 0xFF1A34,
    .objects2 = 0xFFFBA8,
    .object2_count = 0xFF1A36,
    .player_ptr = 0xFF251C,
    .pos_off = 40,
    .marker_show = 0xFF268A,
    .marker_show2 = 0xFF1A26,
    .marker_obj = 0xFF269C,
    .link_list = 0xFF2522,
    .level_ptr = 0xFF24BA,
    .cam_obj = 0xFF1AA8,
    .campaign_tables = 0x03018C,
    .campaign = 0xFF1B10,
    .state_mode = 2,
    .scale_table = 0,
};

const MapView sa_mview = {
    .x0 = 80,
    .y0 = 40,
    .shift = 5,
    .screen_addr = 0xFF0286,
    .screen_value = 8,
    .preset_addr = 0xFF103C,
    .preset_value = 2,
};

namespace {

WsActiveState ws_state;
TourState tour_state;
CheatState cheat_state;

}  // namespace

int sa_ws_active(void) { return game_ws_active(&addrs, &ws_state); }

namespace {

int ws_world(WsPlane* planes, int ext_left, int ext_right) { return vantor_ws_world(&sa_wcfg, planes, ext_left, ext_right); }
int minimap(MinimapInfo* out) { return vantor_minimap(&sa_mcfg, out); }
void minimap_select(int index) { vantor_minimap_select(&sa_mcfg, index); }
int minimap_name(int index, char* out, int len) { return vantor_minimap_name(&sa_mcfg, index, out, len); }
int minimap_units(int index, MinimapInfo* out) { return vantor_minimap_units(&sa_mcfg, index, out); }
int hud(HudStatus* out) { return game_hud(&addrs, out); }
int tour(int reset, int active) { return game_tour(&addrs, &tour_state, reset, active); }
void cheats(int god, int fuel, int ammo, int lives) { game_cheats(&addrs, &cheat_state, god, fuel, ammo, lives); }
int hit_class(uint32_t target, uint32_t source) { return game_hit_class(&addrs, target, source); }
int camera(int* x, int* y) { return game_camera(&addrs, x, y); }

}  // namespace

const GameInfo game_sarnel = {
    .id = "sarnel",
    .title = "Sarnel Vantor: Kestramar",
    .year = 1992,
    .sha1 = sa_recomp_sha1,
    .recomp_lookup = sa_recomp_lookup,
    .ws_max = 272,
    .ws_active = sa_ws_active,
    .ws_world = ws_world,
    .hud = hud,
    .tour = tour,
    .cheats = cheats,
    .campaigns = 4,
    .minimap = minimap,
    .minimap_select = minimap_select,
    .minimap_name = minimap_name,
    .minimap_units = minimap_units,
    .mview = &sa_mview,
    .hit_class = hit_class,
    .camera = camera,
    .weapon_index = nullptr,
};
