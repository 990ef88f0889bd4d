// The straightforward Z80 decoder the fast core replaced: one instruction
// per call through the CPU's callbacks, for side-by-side checks.
#pragma once
#include <cstdint>

#include "platform/z80/z80.h"

uint32_t z80_reference_step(Z80Cpu* z);
