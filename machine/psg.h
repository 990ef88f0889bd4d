// The SN76489 PSG inside the sound side: register writes through the latch
// and one output frame's worth of counter steps. Its registers live in the
// sound state; this module only interprets them.
//
// Output is mono and averaged over the counter steps of one output frame; no
// band-limiting beyond that.
#pragma once
#include <cstdint>

struct SoundState;

// Attenuation nibble to amplitude: 2 dB steps, 15 silent.
extern const int16_t psg_vol[16];

void psg_reset(SoundState& s);
void psg_write(SoundState& s, uint8_t v);
// False when writing v would change nothing psg_run reads (the same
// period or volume again, or a latch alone): frames still to be made
// need not be made before it.
bool psg_write_changes_sound(const SoundState& s, uint8_t v);
// Runs the counters for `clocks` master clocks (plus the carried remainder)
// and returns the averaged mono level, 0 when no step fell due.
int32_t psg_run(SoundState& s, uint32_t clocks, uint32_t mute);
// n calls of psg_run(s, clocks, mute) in one: out[i] gets the i-th result
// and the state ends the same, channel by channel instead of frame by frame.
void psg_run_block(SoundState& s, uint32_t clocks, uint32_t mute, int32_t* out, uint32_t n);
