// The threat list the play watch fills each pass and the overlays read: the
// enemy units worth pointing at, by world position. Only the record lives
// here, with the debug warp that reads it; choosing the threats is the play
// watch's, drawing them the overlays'.
#pragma once
#include <cstdint>

enum { THREATS_MAX = 48 };

struct ThreatList {
    int32_t count;  // at most THREATS_MAX
    int16_t x[THREATS_MAX], y[THREATS_MAX];    // the unit's world position
    int16_t x2[THREATS_MAX], y2[THREATS_MAX];  // its second position
    uint8_t flag[THREATS_MAX];                 // the unit's active byte
};

extern ThreatList threats;

struct GameInfo;

// With SA_THREAT_WARP set, once per run: when the list's first entry is
// flagged and the first game runs, its player is put 90 pixels right of and
// 30 below that entry's second position, so the arrows and the debug frames
// can be looked at without flying there. 1 when it moved the player.
int threats_warp(const GameInfo* g);
// Lets the next threats_warp move the player again (for the tests).
void threats_warp_rearm(void);
