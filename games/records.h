// The records a game unit hands to the host and to the shared game logic:
// HUD values, the widescreen world builder's and the minimap search's
// per-game parameters, the pause-map placement and the minimap's answer.
// Plain data only; the functions that fill them live with the game units
// and the shared builders.
#pragma once
#include <cstdint>

struct HudStatus {
    int32_t armor, armor_max;
    int32_t fuel, fuel_max;
    int32_t load, load_max;
    int32_t lives;
    int32_t gun, hydra, hellfire;  // -1 while the player has no weapon block
};

struct WsConfig {
    uint32_t level_ptr;        // RAM long holding the level header pointer
    uint32_t map_format;       // 0 sector map, 1 block map
    uint32_t block_table_off;  // block map: header offset of the block table pointer
    uint32_t tileset_ptr;      // RAM long holding the tile-set table pointer
    uint32_t cam_obj;
    uint32_t overlay_cam_obj;
    uint32_t terrain_plane;    // 0 plane A, 1 plane B
    uint32_t overlay_list;     // RAM long holding the first overlay object
    uint32_t overlay_mask;
    uint32_t overlay_gfx;
    uint32_t empty_cell;
};

struct MinimapConfig {
    uint32_t match_mode;
    uint32_t objective_ptr;
    uint32_t selected;
    uint32_t phase_mask;
    uint32_t status_words;
    uint32_t group_mul;
    uint32_t objects;
    uint32_t object_count;
    uint32_t objects2;
    uint32_t object2_count;
    uint32_t player_ptr;
    uint32_t pos_off;
    uint32_t marker_show;
    uint32_t marker_show2;
    uint32_t marker_obj;
    uint32_t link_list;
    uint32_t level_ptr;
    uint32_t cam_obj;
    uint32_t campaign_tables;  // ROM
    uint32_t campaign;
    uint32_t state_mode;
    uint32_t scale_table;      // ROM
};

struct MapView {
    int32_t x0, y0;         // the game's pause map on its map screen, screen pixels
    int32_t shift;          // world pixels to map pixels
    uint32_t screen_addr;   // RAM word holding the game's current screen
    uint32_t screen_value;  // low half: that word while the map screen shows
    uint32_t preset_addr;   // RAM word written before the map opens; 0 none
    uint32_t preset_value;  // low half: the value written there
};

struct MinimapUnit {
    int16_t x, y;
    uint8_t objective;
    uint8_t grouped;
    uint8_t active;
    int16_t x2, y2;
};

struct MinimapInfo {
    uint32_t level;  // the level header pointer; the host's key for the level
    int32_t count;
    int32_t selected;
    int32_t nunits;
    MinimapUnit units[256];
    int32_t player_shown, player_x, player_y;
    int32_t marker_shown, marker_x, marker_y;
    int32_t min_x, min_y, max_x, max_y;
    int32_t shift;
    int32_t campaign;
};
