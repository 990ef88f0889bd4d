// The Z80 interpreter over the CPU's own callbacks, for users without a
// memory map of their own to compile in.
#include "platform/z80/z80.h"

#include <cstring>

#include "platform/z80/z80_exec.h"

namespace {

struct CallbackBus {
    static Z80_INLINE uint8_t read(Z80Cpu* z, uint16_t a) { return z->read(z->user, a); }
    static Z80_INLINE void write(Z80Cpu* z, uint16_t a, uint8_t v) { z->write(z->user, a, v); }
    static Z80_INLINE uint8_t in(Z80Cpu* z, uint16_t port) { return z->in(z->user, port); }
    static Z80_INLINE void out(Z80Cpu* z, uint16_t port, uint8_t v) { z->out(z->user, port, v); }
    static Z80_INLINE bool plain(uint16_t) { return false; }  // a callback may count its reads
};
using Core = z80_exec::Exec<CallbackBus>;

}  // namespace

void z80_init(Z80Cpu* z) {
    std::memset(z, 0, sizeof *z);
    z->a = z->f = 0xFF;
    z->sp = 0xFFFF;
}

void z80_gen_int(Z80Cpu* z, uint8_t data) {
    z->int_pending = 1;
    z->int_data = data;
}

uint32_t z80_step(Z80Cpu* z) {
    uint32_t start = z->cycles;
    Core::step(z);
    return z->cycles - start;
}

uint32_t z80_run(Z80Cpu* z, uint32_t budget) { return Core::run(z, budget); }
