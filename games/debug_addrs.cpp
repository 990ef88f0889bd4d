/*
 * Looks up a game's debug-log addresses by exact id; an unknown or null id gives null, so callers
 * must check.
 */
#include "games/debug_addrs.h"

#include <cstring>

namespace {

struct Row {
    const char* id;
    GameDebugAddrs addrs;
};

const Row rows[] = {
    {"sarnel", {{0x254, 0x25C, 0x258, 0x20C}, 0x1C7D, 0x251C, 0x1C79, 0x1088}},
};

}  // namespace

const GameDebugAddrs* game_debug_addrs(const char* id) {
    if (!id) return nullptr;
    for (const Row& r : rows)
        if (std::strcmp(r.id, id) == 0) return &r.addrs;
    return nullptr;
}
