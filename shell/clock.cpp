#include "shell/clock.h"

#include <SDL3/SDL_timer.h>

static uint64_t platform_now(void) { return SDL_GetTicksNS(); }

static uint64_t (*source)(void) = platform_now;

uint64_t clock_now_ns(void) { return source(); }

void clock_set_source(uint64_t (*now_ns)(void)) { source = now_ns ? now_ns : platform_now; }

static const int64_t* counted;
static uint64_t step;

static uint64_t counter_now(void) { return (uint64_t)*counted * step; }

void clock_follow_counter(const int64_t* counter, uint64_t step_ns) {
    counted = counter;
    step = step_ns;
    clock_set_source(counter_now);
}
