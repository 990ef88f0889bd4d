// The third game's entry in the game table and its adapters: the game's
// RAM and ROM addresses, the widescreen, minimap and pause-map records, and
// the state of the adapters that remember between calls. Its routines and
// digest come from the translation of the dump in its slot.
#include "ru_recomp.h"
#include "games/adapters.h"
#include "games/bind.h"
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

using Bound = GameBinding<&addrs, &ru_wcfg, &ru_mcfg>;

}  // namespace

const GameInfo game_ruvol = {
    .id = "ruvol",
    .title = "Ruvol Vantor",
    .year = 1994,
    .sha1 = ru_recomp_sha1,
    .recomp_lookup = ru_recomp_lookup,
    .ws_max = 272,
    .ws_active = Bound::ws_active,
    .ws_world = Bound::ws_world,
    .hud = Bound::hud,
    .tour = Bound::tour,
    .cheats = Bound::cheats,
    .campaigns = 10,
    .minimap = Bound::minimap,
    .minimap_select = Bound::minimap_select,
    .minimap_name = Bound::minimap_name,
    .minimap_units = Bound::minimap_units,
    .mview = &ru_mview,
    .hit_class = Bound::hit_class,
    .camera = Bound::camera,
    .weapon_index = Bound::weapon_index,
};
