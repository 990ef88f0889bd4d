#include "shell/threats.h"

#include <SDL3/SDL.h>
#include <cstring>

#include "games/mem.h"
#include "machine/game.h"

ThreatList threats;

namespace {

// The first game's player: a work-RAM pointer to its object, whose own
// pointer names the motion record holding the world position (x word at +0,
// y word at +4).
constexpr uint32_t PLAYER_FLAG = 0xFF251D, PLAYER_WORD = 0xFF251E;

bool warped;

}  // namespace

int threats_warp(const GameInfo* g) {
    if (warped || !g || !g->id || std::strcmp(g->id, "sarnel") != 0 || threats.count < 1 || !threats.flag[0] ||
        !SDL_getenv("SA_THREAT_WARP"))
        return 0;
    if (game_rd8(PLAYER_FLAG) != 0xFF) return 0;
    const uint32_t obj = 0xFF0000u | game_rd16(PLAYER_WORD);
    if (game_rd8(game_addr_add(obj, 0x29)) != 0xFF) return 0;
    const uint32_t rec = 0xFF0000u | game_rd16(game_addr_add(obj, 0x2A));
    const int x = threats.x2[0] + 90, y = threats.y2[0] + 30;
    game_wr16(rec, (uint16_t)x);
    game_wr16(game_addr_add(rec, 4), (uint16_t)y);
    warped = true;
    SDL_Log("threat warp: player to %d,%d", x, y);
    return 1;
}

void threats_warp_rearm(void) { warped = false; }
