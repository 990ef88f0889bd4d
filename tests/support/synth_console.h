// A console built by hand for the game-logic tests: cleared machine
// memories, a ROM image of a chosen size, big-endian stores at 68000
// addresses (ROM below the image size, work RAM from 0xFF0000) and bump
// allocators for records in ROM and RAM. It runs no code; tests write the
// game's memory as a game would have left it and call the adapters.
#pragma once
#include <cstdint>

namespace vt {

struct SynthConsole {
    uint32_t rom_next, ram_next;  // next free bytes of the allocators
    uint32_t ram_end;

    // Clears ROM, work RAM, video RAM, the colour and scroll RAMs, the VDP
    // registers, the frame counter and the flight-frame marker; the ROM image
    // is rom_size bytes long. Records are handed out from rom_from in ROM and
    // from ram_from up to ram_end in work RAM.
    explicit SynthConsole(uint32_t rom_size = 0x100000, uint32_t rom_from = 0x10000,
                          uint32_t ram_from = 0xFF6000, uint32_t ram_end = 0xFFF000);

    void w8(uint32_t a, uint8_t v);
    void w16(uint32_t a, uint16_t v);
    void w32(uint32_t a, uint32_t v);
    uint8_t r8(uint32_t a) const;
    uint16_t r16(uint32_t a) const;
    uint32_t r32(uint32_t a) const;

    // n zeroed bytes at an even address; a test failure when the space is gone.
    uint32_t rom_alloc(uint32_t n);
    uint32_t ram_alloc(uint32_t n);

    // A big-endian word of video RAM, and plane scroll words.
    void vram16(uint32_t a, uint16_t v);
    uint16_t vram16(uint32_t a) const;
};

}  // namespace vt
