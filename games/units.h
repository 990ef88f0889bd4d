// The per-game records of the three game units, for the shared builders and
// the tests that check them line by line. The host reaches the games through
// the game table (machine/game.h) and needs none of this.
#pragma once
#include "games/records.h"

extern const WsConfig sa_wcfg, mo_wcfg, ru_wcfg;
extern const MinimapConfig sa_mcfg, mo_mcfg, ru_mcfg;
extern const MapView sa_mview, mo_mview, ru_mview;

// The first game's flight-view adapter carries the game's prefix.
int sa_ws_active(void);
