// Side-effect-free reads of the console for the game adapters and the
// shared game logic: work RAM from 0xFF0000 (offsets wrap at 64 KiB, byte
// by byte), the ROM image below its loaded size, 0 anywhere else. Writes go
// to work RAM only. No port, no VDP and no sound register is ever touched,
// so a damaged game pointer reads nonsense but never changes the machine.
#pragma once
#include <cstdint>

#include "machine/bus.h"

// 24-bit address of the byte k places after a: inside work RAM the offset
// wraps at 64 KiB, elsewhere the address runs on.
inline uint32_t game_addr_add(uint32_t a, uint32_t k) {
    a &= 0xFFFFFFu;
    if (a >= 0xFF0000u) return 0xFF0000u | ((a + k) & 0xFFFFu);
    return (a + k) & 0xFFFFFFu;
}

// Inline: the world builder reads a few words per cell, thousands of cells
// a frame.
inline uint8_t game_rd8(uint32_t a) {
    a &= 0xFFFFFFu;
    if (a >= 0xFF0000u) return g_ram[a & 0xFFFFu];
    if (a < g_rom_size && a < sizeof g_rom) return g_rom[a];
    return 0;
}
inline uint16_t game_rd16(uint32_t a) {  // big-endian
    a &= 0xFFFFFFu;
    if (a >= 0xFF0000u) return (uint16_t)(g_ram[a & 0xFFFFu] << 8 | g_ram[(a + 1) & 0xFFFFu]);
    return (uint16_t)(game_rd8(a) << 8 | game_rd8(a + 1));
}
inline uint32_t game_rd32(uint32_t a) {  // big-endian
    return (uint32_t)game_rd16(a) << 16 | game_rd16(game_addr_add(a, 2));
}
inline int16_t game_rds16(uint32_t a) { return (int16_t)game_rd16(a); }

// A game pointer names work RAM when its bits 16-23 are 0xFF.
inline bool game_is_ram_ptr(uint32_t p) { return ((p >> 16) & 0xFFu) == 0xFFu; }
// The RAM address (0xFF0000 + low word) of a pointer to work RAM.
inline uint32_t game_ram_addr(uint32_t p) { return 0xFF0000u | (p & 0xFFFFu); }

// Big-endian stores into work RAM at (a & 0xFFFF), byte offsets wrapping.
void game_wr8(uint32_t a, uint8_t v);
void game_wr16(uint32_t a, uint16_t v);
void game_wr32(uint32_t a, uint32_t v);
