// The console's FM chip as the sound side sees it: one YM2612, its two
// timers counted here in chip clocks one sample at a time, one stereo
// sample per call, and the chip's part of the machine snapshot.
//
// It does not produce sound on its own clock: the sound side asks for every
// sample. The chip's interrupt line is not wired and it never reports busy.
// The per-channel meters and mute mask live beside the chip's generator.
#pragma once
#include <cstdint>

#include "platform/ym2612/ym2612.h"

// Largest FM part of the sound snapshot: two timer counters then the chip.
enum : uint32_t { YM_STATE_MAX = 8192 };

void ym_init(void);
void ym_reset(void);
void ym_write(uint32_t port, uint8_t data);
// 0 when the write cannot change the samples, timers or status still to
// come, so it may be made before samples owed up to now.
int ym_write_changes_output(uint32_t port, uint8_t data);
uint8_t ym_status(void);
void ym_sample(int32_t out[2]);
// n samples in a row, exactly as n calls of ym_sample would give them.
void ym_generate(ymfm::ym2612::output_data* out, uint32_t n);
// Returns the bytes written (8 + the chip's stream), or 0 when that would
// exceed YM_STATE_MAX (nothing written then).
uint32_t ym_state_save(uint8_t* buffer);
// The same into a part of the given capacity.
uint32_t ym_state_save_into(uint8_t* buffer, uint32_t capacity);
// 1 when a part's timer counters are ones a running chip can have
// (stopped, or no further ahead than the timer's longest period).
int ym_state_check(const uint8_t* buffer, uint32_t length);
// 0 when length < 8 (chip untouched); otherwise restores and returns 1.
int ym_state_load(const uint8_t* buffer, uint32_t length);
