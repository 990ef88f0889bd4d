// The shell's one wall clock: monotonic nanoseconds for the rules that run
// on real time rather than emulated frames (binding capture guard and
// time-out, tap/hold, pad repeat). Tests replace the source so they never
// sleep. It does not pace frames; the frame loop keeps its own timing.
#pragma once
#include <cstdint>

// Monotonic time in nanoseconds from the current source.
uint64_t clock_now_ns(void);

// Replaces the source; null restores the platform's monotonic counter.
void clock_set_source(uint64_t (*now_ns)(void));

// Makes the clock count *counter in steps of step_ns instead (a scripted
// run's passes), so that what shows for a while on screen shows on the same
// passes on every machine, however fast it runs them.
void clock_follow_counter(const int64_t* counter, uint64_t step_ns);
