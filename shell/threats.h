// The threat list the play watch fills each pass and the overlays read: the
// enemy units worth pointing at, by world position. Only the record lives
// here; choosing the threats is the play watch's, drawing them the
// overlays'.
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
