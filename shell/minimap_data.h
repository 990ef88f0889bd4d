// The minimap's data side in the frame loop: once per pass in play, the
// running game's objectives, units, player, marker and bounds (mmd), and
// the objective next/previous keys that move the game's selection. The
// minimap picture (minimap_image) and its drawing are not here.
#pragma once
#include <cstdint>

#include "games/records.h"

extern MinimapInfo mmd;
extern uint8_t mmd_ok;             // mmd was read this pass
extern uint64_t mm_show_until_ns;  // the selected objective's name shows until then

// The data step of the minimap refresh: mmd_ok and mmd; with SA_POS_LOG the
// player's position is logged. With the minimap on, hands over to the
// picture update.
void minimap_data_refresh(void);
// dir +1 next, -1 previous objective, when the minimap shows objectives.
void objective_step(int dir);
