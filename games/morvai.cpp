// The second game's entry in the game table and its adapters: the game's
// RAM and ROM addresses, the widescreen, minimap and pause-map records, and
// the state of the adapters that remember between calls. Its routines and
// digest come from the translation of the dump in its slot.
#include "mo_recomp.h"
#include "games/adapters.h"
#include "games/bind.h"
#include "games/records.h"
#include "games/units.h"
#include "games/world.h"
#include "machine/game.h"

namespace {

const GameAddrs addrs = {
    .player_ptr = 0xFF29E8,
    .armor_off = 44,
    .armor_max = 0xFF1054,
    .fuel = 0xFF10C6,
    .fuel_max = 0xFF10D4,
    .load = 0xFF10CA,
    .capacity = 0xFF122B,
    .lives = 0xFF10CE,
    .wblock_off = 52,
    .weapons_off = 52,
    .pos_off = 34,
    .cam_obj = 0xFF133C,
    .scroll_plane = 0,
    .bullet_sig = 0x00FF2F44,
    .bullet_rows = 0,
};

}  // namespace

const WsConfig mo_wcfg = {
    .level_ptr = 0xFF283C,
    .map_format = 1,
    .block_table_off = 0x5C,
    .tileset_ptr = 0xFF2982,
    .cam_obj = 0xFF133C,
    .overlay_cam_obj = 0xFF12E4,
    .terrain_plane = 1,
    .overlay_list = 0xFF29CC,
    .overlay_mask = 0x48,
    .overlay_gfx = 1,
    .empty_cell = 1,
};

const MinimapConfig mo_mcfg = {
    .match_mode = 1,
    .objective_ptr = 0xFF1042,
    .selected = 0xFF104C,
    .phase_mask = 0xFF1084,
    .status_words = 0xFF10DA,
    .group_mul = 1,
    .objects = 0xFF391E,
    .object_count = 0xFF12C6,
    .objects2 = 0xFFFBA6,
    .object2_count = 0xFF12C8,
    .player_ptr = 0xFF29E8,
    .pos_off = 34,
    .marker_show = 0,
    .marker_show2 = 0,
    .marker_obj = 0,
    .link_list = 0,
    .level_ptr = 0xFF283C,
    .cam_obj = 0xFF133C,
    .campaign_tables = 0x0EBF84,
    .campaign = 0xFF139E,
    .state_mode = 1,
    .scale_table = 0,
};

const MapView mo_mview = {
    .x0 = 56,
    .y0 = 48,
    .shift = 5,
    .screen_addr = 0xFF048A,
    .screen_value = 8,
    .preset_addr = 0xFF104E,
    .preset_value = 2,
};

namespace {

using Bound = GameBinding<&addrs, &mo_wcfg, &mo_mcfg>;

}  // namespace

const GameInfo game_morvai = {
    .id = "morvai",
    .title = "Morvai Vantor",
    .year = 1993,
    .sha1 = mo_recomp_sha1,
    .recomp_lookup = mo_recomp_lookup,
    .ws_max = 272,
    .ws_active = Bound::ws_active,
    .ws_world = Bound::ws_world,
    .hud = Bound::hud,
    .tour = Bound::tour,
    .cheats = Bound::cheats,
    .campaigns = 9,
    .minimap = Bound::minimap,
    .minimap_select = Bound::minimap_select,
    .minimap_name = Bound::minimap_name,
    .minimap_units = Bound::minimap_units,
    .mview = &mo_mview,
    .hit_class = Bound::hit_class,
    .camera = Bound::camera,
    .weapon_index = Bound::weapon_index,
};
