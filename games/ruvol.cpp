// The third game's entry in the game table and its adapters: the game's
// RAM and ROM addresses, the widescreen, minimap and pause-map records, and
// the state of the adapters that remember between calls. Its routines and
// digest come from the translation of the dump in its slot.
#include "ru_recomp.h"
#include "games/adapters.h"
#include "games/records.h"
#include "games/units.h"
#include "games/world.h"
#include "machine/game.h"

namespace {

const GameAddrs addrs = {
    .player_ptr = 0xFF49B4,
    .armor_off = 44,
    .armor_max = 0xFF1060,
    .fuel = 0xFF10D6,
    .fuel_max = 0xFF10E8,
    .load = 0xFF10DA,
    .capacity = 0xFF1245,
    .lives = 0xFF10DE,
    .wblock_off = 52,
    .weapons_off = 52,
    .pos_off = 34,
    .cam_obj = 0xFF1382,
    .scroll_plane = 0,
    .bullet_sig = 0x00FF4F20,
    .bullet_rows = 0,
};

}  // namespace

const WsConfig ru_wcfg = {
    .level_ptr = 0xFF4542,
    .map_format = 1,
    .block_table_off = 0x68,
    .tileset_ptr = 0xFF4690,
    .cam_obj = 0xFF1382,
    .overlay_cam_obj = 0xFF132A,
    .terrain_plane = 1,
    .overlay_list = 0xFF4998,
    .overlay_mask = 0x48,
    .overlay_gfx = 1,
    .empty_cell = 1,
};

const MinimapConfig ru_mcfg = {
    .match_mode = 1,
    .objective_ptr = 0xFF104E,
    .selected = 0xFF1058,
    .phase_mask = 0xFF1090,
    .status_words = 0xFF10EE,
    .group_mul = 1,
    .objects = 0xFF55DE,
    .object_count = 0xFF130C,
    .objects2 = 0xFFFB56,
    .object2_count = 0xFF130E,
    .player_ptr = 0xFF49B4,
    .pos_off = 34,
    .marker_show = 0,
    .marker_show2 = 0,
    .marker_obj = 0,
    .link_list = 0,
    .level_ptr = 0xFF4542,
    .cam_obj = 0xFF1382,
    .campaign_tables = 0x0C360E,
    .campaign = 0xFF13E4,
    .state_mode = 1,
    .scale_table = 0x0BBCA2,
};

const MapView ru_mview = {
    .x0 = 72,
    .y0 = 32,
    .shift = 5,
    .screen_addr = 0xFF049A,
    .screen_value = 8,
    .preset_addr = 0xFF105A,
    .preset_value = 2,
};

namespace {

WsActiveState ws_state;
TourState tour_state;
CheatState cheat_state;

int ws_active(void) { return game_ws_active(&addrs, &ws_state); }
int ws_world(WsPlane* planes, int ext_left, int ext_right) { return vantor_ws_world(&ru_wcfg, planes, ext_left, ext_right); }
int minimap(MinimapInfo* out) { return vantor_minimap(&ru_mcfg, out); }
void minimap_select(int index) { vantor_minimap_select(&ru_mcfg, index); }
int minimap_name(int index, char* out, int len) { return vantor_minimap_name(&ru_mcfg, index, out, len); }
int minimap_units(int index, MinimapInfo* out) { return vantor_minimap_units(&ru_mcfg, index, out); }
int hud(HudStatus* out) { return game_hud(&addrs, out); }
int tour(int reset, int active) { return game_tour(&addrs, &tour_state, reset, active); }
void cheats(int god, int fuel, int ammo, int lives) { game_cheats(&addrs, &cheat_state, god, fuel, ammo, lives); }
int hit_class(uint32_t target, uint32_t source) { return game_hit_class(&addrs, target, source); }
int camera(int* x, int* y) { return game_camera(&addrs, x, y); }
int weapon_index(uint32_t shooter, uint32_t weapon) { return game_weapon_index(&addrs, shooter, weapon); }

}  // namespace

const GameInfo game_ruvol = {
    .id = "ruvol",
    .title = "Ruvol Vantor",
    .year = 1994,
    .sha1 = ru_recomp_sha1,
    .recomp_lookup = ru_recomp_lookup,
    .ws_max = 272,
    .ws_active = ws_active,
    .ws_world = ws_world,
    .hud = hud,
    .tour = tour,
    .cheats = cheats,
    .campaigns = 10,
    .minimap = minimap,
    .minimap_select = minimap_select,
    .minimap_name = minimap_name,
    .minimap_units = minimap_units,
    .mview = &ru_mview,
    .hit_class = hit_class,
    .camera = camera,
    .weapon_index = weapon_index,
};
