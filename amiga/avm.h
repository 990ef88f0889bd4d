// The Amiga movie machine: runs one Amiga executable (a movie program from
// the catalogue) on a 68000 with 2 MiB of chip RAM, the custom registers the
// programs use (interrupt and DMA control, beam position, blitter), a copper
// list read once per frame and a bitplane display of 384 x 290 pixels.
// Deliberately not modelled: audio, sprites, dual playfield, hold-and-modify,
// the horizontal display window, disks, keyboard, and the beam between copper
// moves (the display is drawn whole after the frame's CPU time).
//
// This module supplies the six m68k_*_memory functions the 68000 core calls
// by name; a program links it at most once and defines no others.
#pragma once
#include <cstdint>

constexpr int AVM_SCREEN_W = 384;
constexpr int AVM_SCREEN_H = 290;
constexpr uint32_t AVM_CHIP_BYTES = 0x200000;
constexpr int AVM_FRAME_CYCLES = 141875;
constexpr int AVM_FRAME_LINES = 313;
constexpr int AVM_COPPER_MOVES = 4096;
// Blitter words moved per frame at most (real hardware moves about 36000);
// a blit that does not fit in what is left of the frame is dropped whole, so
// a program writing BLTSIZE in a loop cannot stall a frame.
constexpr uint64_t AVM_BLIT_WORDS_PER_FRAME = 131072;

// D0-D7 of the next start (cleared by it).
void avm_set_args(const uint32_t values[8]);
// Loads a hunk executable at 0x10000 and resets the CPU; 1 on success, 0 on
// any refusal (the machine then does not run).
int avm_start(const uint8_t* data, uint64_t size);
// One PAL frame of CPU time, then the display; nothing when not running.
void avm_frame();
// The last frame's picture, AVM_SCREEN_W pixels (0xFFRRGGBB) a row; width
// and height produced are stored through the non-null pointers.
const uint32_t* avm_screen(int* width, int* height);
void avm_stop();
int avm_running();
int avm_finished();
uint32_t avm_debug_pc();
// Logs the display registers and the copper moves of the current list.
void avm_debug_dump();
// Where avm_debug_dump's lines go (null: the error stream).
void avm_set_log(void (*log)(const char* line));

// Tests: the chip RAM, the custom registers as last written, blitter words
// moved in the current frame, the copper moves of the last frame.
uint8_t* avm_chip();
uint16_t avm_custom(uint32_t offset);
uint64_t avm_blit_words();
struct AvmCopperMove {
    int32_t line;
    uint16_t reg, value;
};
int avm_copper_moves(const AvmCopperMove** moves);
