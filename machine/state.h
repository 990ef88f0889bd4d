// The machine snapshot: the whole emulated console (68000 registers, console
// memories, frame counters, VDP port and pad state, sound side with the FM
// chip) as one flat little-endian block whose layout is a file format.
//
// It holds no host pointers and nothing of the ROM, the game's lookup, the
// frame budget, the host patch variables or the input script; the sound
// output ring is emptied by a load. Loading is all or nothing.
#pragma once
#include <cstdint>

#include "machine/byteorder.h"

constexpr uint32_t MACHINE_STATE_CPU_SIZE = 84;
constexpr uint32_t MACHINE_STATE_BUS_SIZE = 139572;
constexpr uint32_t MACHINE_STATE_SND_SIZE = 8364;
constexpr uint32_t MACHINE_STATE_SIZE =
    MACHINE_STATE_CPU_SIZE + MACHINE_STATE_BUS_SIZE + MACHINE_STATE_SND_SIZE;
static_assert(MACHINE_STATE_SIZE == 148020);
constexpr uint32_t MACHINE_STATE_VERSION = 2;

// 148020: the CPU part plus gen_state_size().
uint64_t cpu_state_size(void);
// Fills all cpu_state_size() bytes; the caller owns the buffer.
void cpu_state_save(uint8_t* block);
// 1 when the machine was restored; 0 when the block was refused, and then
// nothing at all changed. Only between frames.
int cpu_state_load(const uint8_t* block);

// The bus part (from the version word) and, behind it, the sound part.
uint64_t gen_state_size(void);
void gen_state_save(uint8_t* block);
int gen_state_load(const uint8_t* block);
