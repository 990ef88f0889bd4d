#include "tests/support/synth_console.h"

#include <cstring>
#include <gtest/gtest.h>

#include "machine/bus.h"
#include "machine/cpu.h"
#include "machine/hostvars.h"

namespace vt {

namespace {

// The byte of the image or of work RAM an address names, or null (with a
// test failure) for anything else.
uint8_t* cell(uint32_t a) {
    a &= 0xFFFFFFu;
    if (a >= 0xFF0000u) return &g_ram[a & 0xFFFFu];
    if (a < g_rom_size) return &g_rom[a];
    ADD_FAILURE() << std::hex << "synthetic console: no memory at 0x" << a;
    return nullptr;
}

}  // namespace

SynthConsole::SynthConsole(uint32_t rom_size, uint32_t rom_from, uint32_t ram_from, uint32_t ram_end_)
    : rom_next(rom_from), ram_next(ram_from), ram_end(ram_end_) {
    std::memset(g_rom, 0, sizeof g_rom);
    std::memset(g_ram, 0, sizeof g_ram);
    std::memset(g_vram, 0, sizeof g_vram);
    std::memset(g_cram, 0, sizeof g_cram);
    std::memset(g_vsram, 0, sizeof g_vsram);
    std::memset(g_vreg, 0, sizeof g_vreg);
    g_rom_size = rom_size <= sizeof g_rom ? rom_size : (uint32_t)sizeof g_rom;
    g_frame = 0;
    g_ws_flight_frame = 0;
}

void SynthConsole::w8(uint32_t a, uint8_t v) {
    if (uint8_t* p = cell(a)) *p = v;
}
void SynthConsole::w16(uint32_t a, uint16_t v) {
    w8(a, (uint8_t)(v >> 8));
    w8(a + 1, (uint8_t)v);
}
void SynthConsole::w32(uint32_t a, uint32_t v) {
    w16(a, (uint16_t)(v >> 16));
    w16(a + 2, (uint16_t)v);
}
uint8_t SynthConsole::r8(uint32_t a) const {
    const uint8_t* p = cell(a);
    return p ? *p : 0;
}
uint16_t SynthConsole::r16(uint32_t a) const { return (uint16_t)(r8(a) << 8 | r8(a + 1)); }
uint32_t SynthConsole::r32(uint32_t a) const { return (uint32_t)r16(a) << 16 | r16(a + 2); }

uint32_t SynthConsole::rom_alloc(uint32_t n) {
    const uint32_t a = rom_next;
    rom_next = (rom_next + n + 1) & ~1u;
    if (rom_next > g_rom_size) ADD_FAILURE() << "synthetic console: ROM full";
    return a;
}

uint32_t SynthConsole::ram_alloc(uint32_t n) {
    const uint32_t a = ram_next;
    ram_next = (ram_next + n + 1) & ~1u;
    if (ram_next > ram_end) ADD_FAILURE() << "synthetic console: RAM full";
    return a;
}

void SynthConsole::vram16(uint32_t a, uint16_t v) {
    g_vram[a & 0xFFFFu] = (uint8_t)(v >> 8);
    g_vram[(a + 1) & 0xFFFFu] = (uint8_t)v;
}
uint16_t SynthConsole::vram16(uint32_t a) const { return (uint16_t)(g_vram[a & 0xFFFFu] << 8 | g_vram[(a + 1) & 0xFFFFu]); }

}  // namespace vt
