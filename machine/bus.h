// The console bus: the console memories, the 68000 memory map with its I/O
// registers, the 3-button pads, the HV counter, the frame-start and
// vertical-blank events, console reset, ROM installation and the input
// script that can drive pad 1 in test runs.
//
// The bus never fails: unmapped reads give 0xFF / 0xFFFF, writes to ROM and
// unmapped addresses are ignored, odd word addresses are aligned down. Only
// the 3-button pad protocol exists (no 6-button pad, no TH counter).
#pragma once
#include <cstdint>

#include "machine/vdp.h"

extern uint8_t g_rom[0x400000];
extern uint32_t g_rom_size;
extern uint8_t g_ram[0x10000];
extern uint8_t g_zram[0x2000];

// Pad 1 then pad 2: bit 0 Up, 1 Down, 2 Left, 3 Right, 4 B, 5 C, 6 A, 7 Start.
using PadButtons = uint16_t[2];
extern uint16_t g_pad_buttons[2];
enum : uint16_t {
    PAD_UP = 0x01, PAD_DOWN = 0x02, PAD_LEFT = 0x04, PAD_RIGHT = 0x08,
    PAD_B = 0x10, PAD_C = 0x20, PAD_A = 0x40, PAD_START = 0x80,
};

// Pad port registers, port 1 then port 2: data (bit 6 is the TH line the
// game drives) and control (a set bit makes that line an output). Kept by a
// console reset; saved in a machine snapshot.
extern uint8_t pad_data[2];
extern uint8_t pad_ctrl[2];

extern void (*gen_vblank_cb)(void);
extern void (*gen_frame_cb)(void);

uint8_t gen_read8(uint32_t addr);
uint16_t gen_read16(uint32_t addr);
uint32_t gen_read32(uint32_t addr);
void gen_write8(uint32_t addr, uint8_t v);
void gen_write16(uint32_t addr, uint16_t v);
void gen_write32(uint32_t addr, uint32_t v);

void gen_on_vblank_start(void);
void gen_on_frame_start(void);
void gen_reset(void);
int gen_set_rom(const uint8_t* data, uint32_t size);
int gen_load_rom(const char* path);
int gen_load_inputs(const char* path);
int gen_seek_inputs(uint64_t frame);
void gen_state_crcs(uint32_t out[4]);

// --- the inline path ---------------------------------------------------
// Translated code reaches work RAM and ROM without a call: each 64 KiB page
// of the 24-bit space names the host bytes behind it when an access there
// is a plain load or store (no side effect, nothing that looks at the time
// or the program counter), else null and the access takes the full map
// above. The console bus maps work RAM and its mirrors for both, and each
// ROM page that lies wholly inside the dump for reads; a stand-in bus may
// leave every page null. The bus_try_* helpers give false when the full
// map must run, so the caller can first bring the runtime's view up to
// date.
extern const uint8_t* g_bus_rd[256];
extern uint8_t* g_bus_wr[256];
// Maps the ROM pages again after the dump or its size changed (the loaders
// and console reset call it).
void gen_map_rom(void);

static inline bool bus_try_read8(uint32_t a, uint32_t& v) {
    const uint8_t* p = g_bus_rd[(a >> 16) & 0xFF];
    if (__builtin_expect(p == nullptr, 0)) return false;
    v = p[a & 0xFFFF];
    return true;
}
static inline bool bus_try_read16(uint32_t a, uint32_t& v) {
    const uint8_t* p = g_bus_rd[(a >> 16) & 0xFF];
    if (__builtin_expect(p == nullptr, 0)) return false;
    p += a & 0xFFFE;
    v = uint32_t(p[0]) << 8 | p[1];
    return true;
}
// A long that would run into the next page takes the full map.
static inline bool bus_try_read32(uint32_t a, uint32_t& v) {
    const uint8_t* p = g_bus_rd[(a >> 16) & 0xFF];
    uint32_t o = a & 0xFFFE;
    if (__builtin_expect(p == nullptr || o == 0xFFFE, 0)) return false;
    p += o;
    v = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    return true;
}
static inline bool bus_try_write8(uint32_t a, uint32_t v) {
    uint8_t* p = g_bus_wr[(a >> 16) & 0xFF];
    if (__builtin_expect(p == nullptr, 0)) return false;
    p[a & 0xFFFF] = uint8_t(v);
    return true;
}
static inline bool bus_try_write16(uint32_t a, uint32_t v) {
    uint8_t* p = g_bus_wr[(a >> 16) & 0xFF];
    if (__builtin_expect(p == nullptr, 0)) return false;
    p += a & 0xFFFE;
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
    return true;
}
static inline bool bus_try_write32(uint32_t a, uint32_t v) {
    uint8_t* p = g_bus_wr[(a >> 16) & 0xFF];
    uint32_t o = a & 0xFFFE;
    if (__builtin_expect(p == nullptr || o == 0xFFFE, 0)) return false;
    p += o;
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
    return true;
}

uint8_t pad_read(int port);
// The HV counter word: the frame spread evenly over 262 lines of 171 steps.
uint16_t gen_hv_counter(void);
