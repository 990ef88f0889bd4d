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

uint8_t pad_read(int port);
// The HV counter word: the frame spread evenly over 262 lines of 171 steps.
uint16_t gen_hv_counter(void);
