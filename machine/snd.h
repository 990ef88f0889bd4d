// The sound side: the Z80 sound CPU with its memory map and bank window, the
// SN76489 PSG, the bus-request and reset lines, the YM2612 reached through
// the FM glue, and the output ring of stereo frames the host's audio pump
// drains. It has no clock of its own: it catches up to the 68000 in master
// clocks whenever the 68000 touches it, at vertical blank and at frame start.
//
// The Z80 is not timed against the 68000's bus (no wait states, no bus
// contention), the FM chip's interrupt line is not wired, and the Z80 ports
// are open (reads give 0xFF, writes vanish).
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/z80/z80.h"

// Time base in master clocks.
enum : uint32_t {
    SND_FRAME_CLOCKS = 896040,   // one emulated frame: 262 lines of 3420
    SND_Z80_CLOCKS = 15,         // one Z80 T-state
    SND_PSG_CLOCKS = 240,        // one PSG counter step
    SND_SAMPLE_CLOCKS = 1008,    // one output frame (one FM sample)
    SND_INT_HOLD_CLOCKS = 3420,  // the Z80 interrupt line is held one line
    SND_RING_FRAMES = 16384,
    SND_STATE_SIZE = 8364,       // the sound part of a machine snapshot
    SND_FM_PART_OFFSET = 172,
    SND_FM_PART_MAX = 8192,
};

// Everything that defines the sound side's future, in its snapshot layout.
struct SoundState {
    Z80Cpu z80;
    uint64_t clock;         // the Z80's own time: master clocks since reset
    uint64_t next_sample;   // when the next output frame is due
    uint64_t int_end;       // when a still pending Z80 interrupt is withdrawn
    int32_t busreq;         // 1 while the 68000 holds the Z80 bus
    int32_t reset;          // 1 while the Z80 and FM chip are held in reset
    uint32_t bank;          // bits 23-15 of the 68000 address seen at Z80 0x8000
    uint16_t psg_period[3];
    uint8_t psg_volume[4];  // attenuation nibbles, tone 0-2 then noise (15 = silent)
    uint8_t psg_noise;      // bits 0-1 rate, bit 2 white noise
    uint8_t psg_latch;      // latched register 0-7: channel << 1 | volume flag
    uint16_t psg_count[4];
    uint8_t psg_polarity[3];
    uint8_t psg_noise_phase;
    uint16_t psg_lfsr;
    uint8_t pad0[2];
    uint32_t psg_rem;       // master clocks towards the next PSG step (0..239)
    int32_t dc_x[2];        // high-pass filter: previous input, left and right
    int32_t dc_y[2];        // previous output
    uint8_t pad1[4];
};
static_assert(sizeof(SoundState) == 168);
static_assert(offsetof(SoundState, clock) == 80 && offsetof(SoundState, busreq) == 104 &&
              offsetof(SoundState, bank) == 112 && offsetof(SoundState, psg_period) == 116 &&
              offsetof(SoundState, psg_latch) == 127 && offsetof(SoundState, psg_count) == 128 &&
              offsetof(SoundState, psg_lfsr) == 140 && offsetof(SoundState, psg_rem) == 144 &&
              offsetof(SoundState, dc_y) == 156);

extern SoundState S;
// Bit n silences PSG tone channel n, bit 3 the noise channel.
extern uint32_t g_psg_mute;

// 68000 byte access in 0xA00000-0xA0FFFF.
uint8_t snd_68k_read8(uint32_t addr);
void snd_68k_write8(uint32_t addr, uint8_t v);
// PSG write from the 68000 side; only the low byte counts.
void snd_psg_write(uint16_t v);
// Level of the bus-request line (1 = the 68000 holds the Z80 bus).
void snd_set_busreq(int level);
// Level of the reset line (1 = the Z80 and FM chip are held in reset).
void snd_set_reset(int level);
// 1 when the bus is requested and the Z80 is not in reset.
int snd_bus_granted(void);
// Catch the sound side up to the 68000's current instruction.
void snd_sync(void);
// Vertical blank: catch up, then raise the Z80 interrupt.
void snd_vblank(void);
// Console reset (the first call also creates the FM chip).
void snd_reset(void);
// The one-time setup alone: FM chip and PSG volume table.
void snd_init(void);

// Output levels in percent of unity for the FM chip and the PSG.
void snd_set_levels(int fm_percent, int psg_percent);
// Copies up to max frames (left in the low half, right in the high half)
// out of the ring; returns the count.
int snd_read(uint32_t* out, int max);
uint32_t snd_available(void);
void snd_psg_regs(uint8_t volumes[4], uint16_t periods[3], uint8_t* noise);

// The sound part of a machine snapshot (little-endian, no host pointers).
uint32_t snd_state_size(void);
void snd_state_save(uint8_t* buffer);
// 1 when the part can be loaded as a whole (an FM part of this build's
// length, event times no running sound side can have refused); nothing is
// changed.
int snd_state_check(const uint8_t* buffer);
// The sound side's clock stored in a part, for checks against the 68000.
uint64_t snd_state_clock(const uint8_t* buffer);
// Restores the part (refusing what snd_state_check refuses, with nothing
// changed) and empties the ring.
int snd_state_load(const uint8_t* buffer);
