/*
 * Stores values into work RAM, masking every byte's offset, so a long at 0xFFFE ends at offset 1.
 */
#include "games/mem.h"

#include "machine/bus.h"

void game_wr8(uint32_t a, uint8_t v) { g_ram[a & 0xFFFFu] = v; }

void game_wr16(uint32_t a, uint16_t v) {
    g_ram[a & 0xFFFFu] = (uint8_t)(v >> 8);
    g_ram[(a + 1) & 0xFFFFu] = (uint8_t)v;
}

void game_wr32(uint32_t a, uint32_t v) {
    game_wr16(a, (uint16_t)(v >> 16));
    game_wr16(a + 2, (uint16_t)v);
}
