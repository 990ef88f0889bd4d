// The widescreen world builder and the minimap data search that the three
// games share, each driven by one game's constant record (WsConfig,
// MinimapConfig). The builder fills the two world windows the renderer
// draws in place of the VDP planes and says whether the map it knows
// agrees with video RAM; the search reads objectives, units, the player,
// a marker and the map bounds. Both only read the console (games/mem.h);
// the one write is the selected objective. No allocation: the builder's
// cells are fixed static storage, so one game's windows at a time.
#pragma once

#include "games/records.h"

struct WsPlane;

// Windows are at most this many cells.
constexpr int ws_max_w = 130, ws_max_h = 30;

// 1: both windows built; 0: no level loaded (planes untouched) or the
// terrain map disagrees with video RAM (terrain window filled from the
// map, overlay window as the last build left it).
int vantor_ws_world(const WsConfig* cfg, WsPlane planes[2], int ext_left, int ext_right);

int vantor_minimap(const MinimapConfig* cfg, MinimapInfo* out);
int vantor_minimap_units(const MinimapConfig* cfg, int index, MinimapInfo* out);
void vantor_minimap_select(const MinimapConfig* cfg, int index);
int vantor_minimap_name(const MinimapConfig* cfg, int index, char* out, int len);
