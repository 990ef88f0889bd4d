#include "games/mem.h"

#include "machine/bus.h"

uint8_t game_rd8(uint32_t a) {
    a &= 0xFFFFFFu;
    if (a >= 0xFF0000u) return g_ram[a & 0xFFFFu];
    if (a < g_rom_size && a < sizeof g_rom) return g_rom[a];
    return 0;
}

uint16_t game_rd16(uint32_t a) { return (uint16_t)(game_rd8(a) << 8 | game_rd8(game_addr_add(a, 1))); }

uint32_t game_rd32(uint32_t a) { return (uint32_t)game_rd16(a) << 16 | game_rd16(game_addr_add(a, 2)); }

void game_wr8(uint32_t a, uint8_t v) { g_ram[a & 0xFFFFu] = v; }

void game_wr16(uint32_t a, uint16_t v) {
    g_ram[a & 0xFFFFu] = (uint8_t)(v >> 8);
    g_ram[(a + 1) & 0xFFFFu] = (uint8_t)v;
}

void game_wr32(uint32_t a, uint32_t v) {
    game_wr16(a, (uint16_t)(v >> 16));
    game_wr16(a + 2, (uint16_t)v);
}
