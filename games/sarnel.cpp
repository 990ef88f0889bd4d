// The first game's entry in the game table and its adapters: the game's
// RAM and ROM addresses, the widescreen, minimap and pause-map records, and
// the state of the adapters that remember between calls. Its routines and
// digest come from the translation of the dump in its slot.
#include "sa_recomp.h"
#include "games/adapters.h"
#include "games/bind.h"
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

using Bound = GameBinding<&addrs, &sa_wcfg, &sa_mcfg>;

}  // namespace

int sa_ws_active(void) { return Bound::ws_active(); }

const GameInfo game_sarnel = {
    .id = "sarnel",
    .title = "Sarnel Vantor: Kestramar",
    .year = 1992,
    .sha1 = sa_recomp_sha1,
    .recomp_lookup = sa_recomp_lookup,
    .ws_max = 272,
    .ws_active = sa_ws_active,
    .ws_world = Bound::ws_world,
    .hud = Bound::hud,
    .tour = Bound::tour,
    .cheats = Bound::cheats,
    .campaigns = 4,
    .minimap = Bound::minimap,
    .minimap_select = Bound::minimap_select,
    .minimap_name = Bound::minimap_name,
    .minimap_units = Bound::minimap_units,
    .mview = &sa_mview,
    .hit_class = Bound::hit_class,
    .camera = Bound::camera,
    .weapon_index = nullptr,
};
