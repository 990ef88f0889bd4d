// The Z80 interpreter as a template over its memory and port accesses, so a
// machine can compile its own memory map straight into the decoder instead of
// paying an indirect call per byte. z80.cpp builds it over the CPU's
// callbacks; the sound side builds it over the console's Z80 map.
//
// A Bus is a type with five static functions:
//   uint8_t read(Z80Cpu*, uint16_t addr);  void write(Z80Cpu*, uint16_t addr, uint8_t v);
//   uint8_t in(Z80Cpu*, uint16_t port);    void out(Z80Cpu*, uint16_t port, uint8_t v);
//   bool plain(uint16_t addr);  // reading addr has no side effect (may be read ahead)
// None of them may look at the CPU's registers: while a block move goes round
// in place they are held in locals.
//
// Opcodes are decoded by their bit fields (x = bits 7-6, y = bits 5-3,
// z = bits 2-0, p = y >> 1, q = y & 1), the regular layout the Zilog
// instruction tables follow; irregular opcodes get their own cases. Every
// unprefixed and DD/FD-prefixed opcode is its own template instance, so the
// field tests fold away at compile time and one jump table dispatches.
// Undocumented behaviour follows "The Undocumented Z80 Documented" and the
// published MEMPTR and block-instruction measurements.
#pragma once
#include <cstdint>

#include "platform/z80/z80.h"

#define Z80_INLINE inline __attribute__((always_inline))

namespace z80_exec {

enum : uint8_t { CF = 0x01, NF = 0x02, PF = 0x04, XF = 0x08, HF = 0x10, YF = 0x20, ZF = 0x40, SF = 0x80 };
constexpr uint8_t XYF = XF | YF;

struct FlagTables {
    uint8_t sz53[256];    // S, Z and the copies of bits 5 and 3
    uint8_t sz53p[256];   // the same plus even parity
    uint8_t parity[256];  // PF when the byte has even parity
};

constexpr FlagTables make_flag_tables() {
    FlagTables t{};
    for (int i = 0; i < 256; i++) {
        int bits = 0;
        for (int b = 0; b < 8; b++) bits += (i >> b) & 1;
        uint8_t p = (bits & 1) ? 0 : PF;
        t.sz53[i] = uint8_t((i & (SF | XYF)) | (i == 0 ? ZF : 0));
        t.sz53p[i] = uint8_t(t.sz53[i] | p);
        t.parity[i] = p;
    }
    return t;
}
inline constexpr FlagTables FT = make_flag_tables();

// T-states of the unprefixed opcodes; taken branches add their extra below.
// CB, ED, DD and FD are counted where their prefixes are decoded.
inline constexpr uint8_t kMainCycles[256] = {
    4, 10, 7, 6, 4, 4, 7, 4, 4, 11, 7, 6, 4, 4, 7, 4,
    8, 10, 7, 6, 4, 4, 7, 4, 12, 11, 7, 6, 4, 4, 7, 4,
    7, 10, 16, 6, 4, 4, 7, 4, 7, 11, 16, 6, 4, 4, 7, 4,
    7, 10, 13, 6, 11, 11, 10, 4, 7, 11, 13, 6, 4, 4, 7, 4,
    4, 4, 4, 4, 4, 4, 7, 4, 4, 4, 4, 4, 4, 4, 7, 4,
    4, 4, 4, 4, 4, 4, 7, 4, 4, 4, 4, 4, 4, 4, 7, 4,
    4, 4, 4, 4, 4, 4, 7, 4, 4, 4, 4, 4, 4, 4, 7, 4,
    7, 7, 7, 7, 7, 7, 4, 7, 4, 4, 4, 4, 4, 4, 7, 4,
    4, 4, 4, 4, 4, 4, 7, 4, 4, 4, 4, 4, 4, 4, 7, 4,
    4, 4, 4, 4, 4, 4, 7, 4, 4, 4, 4, 4, 4, 4, 7, 4,
    4, 4, 4, 4, 4, 4, 7, 4, 4, 4, 4, 4, 4, 4, 7, 4,
    4, 4, 4, 4, 4, 4, 7, 4, 4, 4, 4, 4, 4, 4, 7, 4,
    5, 10, 10, 10, 10, 11, 7, 11, 5, 10, 10, 0, 10, 17, 7, 11,
    5, 10, 10, 11, 10, 11, 7, 11, 5, 4, 10, 11, 10, 0, 7, 11,
    5, 10, 10, 19, 10, 11, 7, 11, 5, 4, 10, 4, 10, 0, 7, 11,
    5, 10, 10, 4, 10, 11, 7, 11, 5, 6, 10, 4, 10, 0, 7, 11,
};

// IM 0/1/2 for the IM opcode's y field (the undocumented duplicates included;
// ED 4E and 6E select IM 0).
inline constexpr uint8_t kImMode[8] = {0, 0, 1, 2, 0, 0, 1, 2};

Z80_INLINE void inc_r(Z80Cpu* z) { z->r = uint8_t((z->r & 0x80) | ((z->r + 1) & 0x7F)); }
// Every flag-writing instruction also latches the result in Q.
Z80_INLINE void set_f(Z80Cpu* z, uint8_t f) { z->f = f; z->q = f; }

// Register by its 3-bit code (B C D E H L - A); xy is HL, IX or IY, whose
// halves stand for H and L under a DD/FD prefix.
Z80_INLINE uint8_t get_r(const Z80Cpu* z, int code, const uint16_t* xy) {
    switch (code) {
    case 0: return uint8_t(z->bc >> 8);
    case 1: return uint8_t(z->bc);
    case 2: return uint8_t(z->de >> 8);
    case 3: return uint8_t(z->de);
    case 4: return uint8_t(*xy >> 8);
    case 5: return uint8_t(*xy);
    default: return z->a;
    }
}
Z80_INLINE void set_hi(uint16_t* p, uint8_t v) { *p = uint16_t((*p & 0x00FF) | v << 8); }
Z80_INLINE void set_lo(uint16_t* p, uint8_t v) { *p = uint16_t((*p & 0xFF00) | v); }
Z80_INLINE void set_r(Z80Cpu* z, int code, uint16_t* xy, uint8_t v) {
    switch (code) {
    case 0: set_hi(&z->bc, v); break;
    case 1: set_lo(&z->bc, v); break;
    case 2: set_hi(&z->de, v); break;
    case 3: set_lo(&z->de, v); break;
    case 4: set_hi(xy, v); break;
    case 5: set_lo(xy, v); break;
    default: z->a = v; break;
    }
}
// Register pair by its 2-bit code (BC DE HL SP).
Z80_INLINE uint16_t* rp(Z80Cpu* z, int p, uint16_t* xy) {
    switch (p) {
    case 0: return &z->bc;
    case 1: return &z->de;
    case 2: return xy;
    default: return &z->sp;
    }
}

Z80_INLINE bool cond(const Z80Cpu* z, int y) {
    constexpr uint8_t kFlag[4] = {ZF, CF, PF, SF};
    bool set = (z->f & kFlag[y >> 1]) != 0;
    return (y & 1) ? set : !set;
}

Z80_INLINE void alu(Z80Cpu* z, int op, uint8_t v) {
    unsigned a = z->a;
    switch (op) {
    case 0:    // ADD
    case 1: {  // ADC
        unsigned r = a + v + (op == 1 ? (z->f & CF) : 0);
        set_f(z, uint8_t(FT.sz53[r & 0xFF] | ((a ^ v ^ r) & HF) | (((a ^ ~v) & (a ^ r) & 0x80) >> 5) | (r >> 8)));
        z->a = uint8_t(r);
        break;
    }
    case 2:    // SUB
    case 3:    // SBC
    case 7: {  // CP
        int r = int(a) - v - (op == 3 ? (z->f & CF) : 0);
        uint8_t f = uint8_t(NF | FT.sz53[r & 0xFF] | ((a ^ v ^ unsigned(r)) & HF) |
                            (((a ^ v) & (a ^ unsigned(r)) & 0x80) >> 5) | ((r >> 8) & 1));
        if (op == 7)
            f = uint8_t((f & ~XYF) | (v & XYF));  // CP copies bits 5 and 3 from the operand
        else
            z->a = uint8_t(r);
        set_f(z, f);
        break;
    }
    case 4: z->a = uint8_t(a & v); set_f(z, uint8_t(FT.sz53p[z->a] | HF)); break;
    case 5: z->a = uint8_t(a ^ v); set_f(z, FT.sz53p[z->a]); break;
    default: z->a = uint8_t(a | v); set_f(z, FT.sz53p[z->a]); break;
    }
}

Z80_INLINE uint8_t inc8(Z80Cpu* z, uint8_t v) {
    uint8_t r = uint8_t(v + 1);
    set_f(z, uint8_t((z->f & CF) | FT.sz53[r] | ((r & 0x0F) == 0 ? HF : 0) | (r == 0x80 ? PF : 0)));
    return r;
}
Z80_INLINE uint8_t dec8(Z80Cpu* z, uint8_t v) {
    uint8_t r = uint8_t(v - 1);
    set_f(z, uint8_t((z->f & CF) | NF | FT.sz53[r] | ((v & 0x0F) == 0 ? HF : 0) | (v == 0x80 ? PF : 0)));
    return r;
}

Z80_INLINE void add16(Z80Cpu* z, uint16_t* dst, uint16_t v) {
    unsigned a = *dst, r = a + v;
    z->wz = uint16_t(a + 1);
    set_f(z, uint8_t((z->f & (SF | ZF | PF)) | ((r >> 8) & XYF) | (((a ^ v ^ r) >> 8) & HF) | (r >> 16)));
    *dst = uint16_t(r);
}
inline void adc16(Z80Cpu* z, uint16_t v) {
    unsigned a = z->hl, r = a + v + (z->f & CF);
    z->wz = uint16_t(a + 1);
    set_f(z, uint8_t(((r >> 8) & (SF | XYF)) | ((r & 0xFFFF) ? 0 : ZF) | (((a ^ v ^ r) >> 8) & HF) |
                     (((a ^ ~unsigned(v)) & (a ^ r) & 0x8000) >> 13) | (r >> 16)));
    z->hl = uint16_t(r);
}
inline void sbc16(Z80Cpu* z, uint16_t v) {
    unsigned a = z->hl, r = a - v - (z->f & CF);
    z->wz = uint16_t(a + 1);
    set_f(z, uint8_t(NF | ((r >> 8) & (SF | XYF)) | ((r & 0xFFFF) ? 0 : ZF) | (((a ^ v ^ r) >> 8) & HF) |
                     (((a ^ v) & (a ^ r) & 0x8000) >> 13) | ((r >> 16) & 1)));
    z->hl = uint16_t(r);
}

// CB rotates and shifts by their y field: RLC RRC RL RR SLA SRA SLL SRL.
inline uint8_t rot(Z80Cpu* z, int y, uint8_t v) {
    unsigned c, r;
    switch (y) {
    case 0: c = v >> 7; r = unsigned(v << 1) | c; break;
    case 1: c = v & 1u; r = (v >> 1) | (c << 7); break;
    case 2: c = v >> 7; r = unsigned(v << 1) | (z->f & CF); break;
    case 3: c = v & 1u; r = (v >> 1) | unsigned((z->f & CF) << 7); break;
    case 4: c = v >> 7; r = unsigned(v << 1); break;
    case 5: c = v & 1u; r = (v >> 1) | (v & 0x80u); break;
    case 6: c = v >> 7; r = unsigned(v << 1) | 1u; break;
    default: c = v & 1u; r = v >> 1u; break;
    }
    set_f(z, uint8_t(FT.sz53p[r & 0xFF] | c));
    return uint8_t(r);
}

// BIT n: bits 5 and 3 come from `xy_src` (the register itself, or the
// high byte of MEMPTR / of the indexed address for memory operands).
Z80_INLINE void bit(Z80Cpu* z, int y, uint8_t v, uint8_t xy_src) {
    uint8_t m = uint8_t(v & (1u << y));
    set_f(z, uint8_t((z->f & CF) | HF | (m ? (m & SF) : (ZF | PF)) | (xy_src & XYF)));
}

// The flags of INI/IND/OUTI/OUTD: k is the data byte plus the low byte the
// documentation pairs it with.
Z80_INLINE void io_block_flags(Z80Cpu* z, uint8_t data, unsigned k) {
    uint8_t b = uint8_t(z->bc >> 8);
    set_f(z, uint8_t(FT.sz53[b] | ((data & 0x80) ? NF : 0) | (k > 0xFF ? (HF | CF) : 0) |
                     FT.parity[(k & 7) ^ b]));
}

// A repeating block instruction that goes round again: PC back on the
// instruction, MEMPTR just after it, and bits 5 and 3 of the flags taken
// from PC's high byte.
Z80_INLINE void block_repeat(Z80Cpu* z) {
    z->pc = uint16_t(z->pc - 2);
    z->wz = uint16_t(z->pc + 1);
    z->cycles += 5;
    set_f(z, uint8_t((z->f & ~XYF) | ((z->pc >> 8) & XYF)));
}

// INIR/INDR/OTIR/OTDR going round again also change H and P/V, from the
// extra B adjustment the repeat cycle performs internally.
inline void io_repeat_flags(Z80Cpu* z, uint8_t data) {
    uint8_t f = z->f, b = uint8_t(z->bc >> 8);
    if (f & CF) {
        uint8_t adj;
        if (data & 0x80) {
            adj = uint8_t(b - 1);
            f = uint8_t((f & ~HF) | ((b & 0x0F) == 0x00 ? HF : 0));
        } else {
            adj = uint8_t(b + 1);
            f = uint8_t((f & ~HF) | ((b & 0x0F) == 0x0F ? HF : 0));
        }
        f = uint8_t(f ^ FT.parity[adj & 7] ^ PF);
    } else {
        f = uint8_t(f ^ FT.parity[b & 7] ^ PF);
    }
    set_f(z, f);
}

// While a run is going: the T-state count at which the instruction (or
// interrupt acceptance) now under way began, so a bus can tell where in
// time an access falls. One for every decoder built here, the watching one
// below included.
inline uint32_t op_start = 0;

// Set by a watched step that wrote memory, used a port or read memory that
// is not plain.
inline bool disturbed = false;

// A bus that notes every access with a possible effect outside the CPU and
// then makes it as usual.
template <class Inner>
struct WatchBus {
    static Z80_INLINE uint8_t read(Z80Cpu* z, uint16_t a) {
        if (!Inner::plain(a)) disturbed = true;
        return Inner::read(z, a);
    }
    static Z80_INLINE void write(Z80Cpu* z, uint16_t a, uint8_t v) {
        disturbed = true;
        Inner::write(z, a, v);
    }
    static Z80_INLINE uint8_t in(Z80Cpu* z, uint16_t port) {
        disturbed = true;
        return Inner::in(z, port);
    }
    static Z80_INLINE void out(Z80Cpu* z, uint16_t port, uint8_t v) {
        disturbed = true;
        Inner::out(z, port, v);
    }
    static Z80_INLINE bool plain(uint16_t a) { return Inner::plain(a); }
};

template <class B>
constexpr bool kWatching = false;
template <class Inner>
constexpr bool kWatching<WatchBus<Inner>> = true;

// Every field but the cycle count and the refresh register.
inline bool same_but_time(const Z80Cpu& a, const Z80Cpu& b) {
    return a.bc == b.bc && a.de == b.de && a.hl == b.hl && a.ix == b.ix && a.iy == b.iy && a.sp == b.sp &&
           a.pc == b.pc && a.wz == b.wz && a.af2 == b.af2 && a.bc2 == b.bc2 && a.de2 == b.de2 &&
           a.hl2 == b.hl2 && a.a == b.a && a.f == b.f && a.i == b.i && a.im == b.im && a.iff1 == b.iff1 &&
           a.iff2 == b.iff2 && a.halted == b.halted && a.ei_delay == b.ei_delay && a.q == b.q &&
           a.int_pending == b.int_pending && a.int_data == b.int_data;
}

template <class Bus>
struct Exec {
    // The running run(): its start and budget, to let a repeating block
    // move go round again in place while the run would go on anyway.
    static inline bool running = false;
    static inline uint32_t run_start = 0, run_budget = 0;

    static Z80_INLINE uint8_t rd(Z80Cpu* z, uint16_t a) { return Bus::read(z, a); }
    static Z80_INLINE void wr(Z80Cpu* z, uint16_t a, uint8_t v) { Bus::write(z, a, v); }
    static Z80_INLINE uint8_t fetch(Z80Cpu* z) { return rd(z, z->pc++); }
    static Z80_INLINE uint16_t fetch16(Z80Cpu* z) {
        uint8_t lo = fetch(z);
        return uint16_t(lo | fetch(z) << 8);
    }
    static Z80_INLINE uint16_t rd16(Z80Cpu* z, uint16_t a) {
        uint8_t lo = rd(z, a);
        return uint16_t(lo | rd(z, uint16_t(a + 1)) << 8);
    }
    static Z80_INLINE void wr16(Z80Cpu* z, uint16_t a, uint16_t v) {
        wr(z, a, uint8_t(v));
        wr(z, uint16_t(a + 1), uint8_t(v >> 8));
    }
    static Z80_INLINE void push(Z80Cpu* z, uint16_t v) {
        wr(z, --z->sp, uint8_t(v >> 8));
        wr(z, --z->sp, uint8_t(v));
    }
    static Z80_INLINE uint16_t pop(Z80Cpu* z) {
        uint8_t lo = rd(z, z->sp++);
        return uint16_t(lo | rd(z, z->sp++) << 8);
    }

    // Address of an (HL) operand, or (IX+d)/(IY+d) under a prefix, which
    // costs the displacement fetch and the address addition.
    static Z80_INLINE uint16_t mem_operand(Z80Cpu* z, uint16_t* xy, bool indexed) {
        if (!indexed) return z->hl;
        int8_t d = int8_t(fetch(z));
        uint16_t a = uint16_t(*xy + d);
        z->wz = a;
        z->cycles += 8;
        return a;
    }

    static void exec_cb(Z80Cpu* z) {
        uint8_t op = fetch(z);
        inc_r(z);
        int x = op >> 6, y = (op >> 3) & 7, r = op & 7;
        if (r == 6) {
            uint16_t a = z->hl;
            uint8_t v = rd(z, a);
            switch (x) {
            case 0: wr(z, a, rot(z, y, v)); z->cycles += 15; break;
            case 1: bit(z, y, v, uint8_t(z->wz >> 8)); z->cycles += 12; break;
            case 2: wr(z, a, uint8_t(v & ~(1u << y))); z->cycles += 15; break;
            default: wr(z, a, uint8_t(v | (1u << y))); z->cycles += 15; break;
            }
            return;
        }
        uint8_t v = get_r(z, r, &z->hl);
        z->cycles += 8;
        switch (x) {
        case 0: set_r(z, r, &z->hl, rot(z, y, v)); break;
        case 1: bit(z, y, v, v); break;
        case 2: set_r(z, r, &z->hl, uint8_t(v & ~(1u << y))); break;
        default: set_r(z, r, &z->hl, uint8_t(v | (1u << y))); break;
        }
    }

    // DD CB d op / FD CB d op: the operation always works on (IX+d); every
    // form but BIT also copies its result into the register the low bits name.
    static void exec_xycb(Z80Cpu* z, uint16_t* xy) {
        int8_t d = int8_t(fetch(z));
        uint8_t op = fetch(z);
        uint16_t a = uint16_t(*xy + d);
        z->wz = a;
        int x = op >> 6, y = (op >> 3) & 7, r = op & 7;
        uint8_t v = rd(z, a), res;
        switch (x) {
        case 0: res = rot(z, y, v); break;
        case 1: bit(z, y, v, uint8_t(a >> 8)); z->cycles += 16; return;
        case 2: res = uint8_t(v & ~(1u << y)); break;
        default: res = uint8_t(v | (1u << y)); break;
        }
        wr(z, a, res);
        if (r != 6) set_r(z, r, &z->hl, res);
        z->cycles += 19;
    }

    // LDIR/LDDR going round again: the following steps would fetch the same
    // two opcode bytes from memory without side effects, take no interrupt
    // and fall within the run, so they are done here without the trip
    // through the decoder, the registers they change held in locals, with
    // every field as those steps leave it. Only stores to plain memory are
    // done this way, so nothing but this loop sees the registers meanwhile.
    template <int Y>
    static Z80_INLINE void repeat_in_place(Z80Cpu* z) {
        constexpr uint8_t kOp = uint8_t(0xA0 | Y << 3);
        constexpr uint16_t step = (Y & 1) ? uint16_t(0xFFFF) : uint16_t(1);
        if (!running) return;
        const uint16_t pc = z->pc;  // on the instruction, as block_repeat left it
        const uint8_t a = z->a;
        uint16_t hl = z->hl, de = z->de, bc = z->bc;
        uint32_t cycles = z->cycles;
        uint8_t r = z->r, f = z->f;
        bool moved = false, done = false;
        while (cycles - run_start < run_budget && !(z->int_pending && z->iff1) && Bus::plain(pc) &&
               Bus::plain(uint16_t(pc + 1)) && Bus::plain(de) && rd(z, pc) == 0xED &&
               rd(z, uint16_t(pc + 1)) == kOp) {
            op_start = cycles;
            moved = true;
            r = uint8_t((r & 0x80) | ((r + 2) & 0x7F));  // two opcode fetches
            cycles += 16;
            uint8_t v = rd(z, hl);
            wr(z, de, v);
            hl = uint16_t(hl + step);
            de = uint16_t(de + step);
            bc = uint16_t(bc - 1);
            unsigned n = v + a;
            f = uint8_t((f & (SF | ZF | CF)) | (bc ? PF : 0) | (n & XF) | ((n & 0x02) << 4));
            if (!bc) {
                done = true;
                break;
            }
            cycles += 5;  // round again: PC stays, MEMPTR is already PC + 1
            f = uint8_t((f & ~XYF) | ((pc >> 8) & XYF));
        }
        if (!moved) return;
        z->pc = done ? uint16_t(pc + 2) : pc;
        z->hl = hl;
        z->de = de;
        z->bc = bc;
        z->cycles = cycles;
        z->r = r;
        z->ei_delay = 0;
        set_f(z, f);
    }

    template <int Y, int KIND>
    static Z80_INLINE void exec_block(Z80Cpu* z) {
        constexpr bool dec = (Y & 1) != 0, repeat = Y >= 6;
        constexpr uint16_t step = dec ? uint16_t(0xFFFF) : uint16_t(1);
        z->cycles += 16;
        if constexpr (KIND == 0) {  // LDI LDD LDIR LDDR
            uint8_t v = rd(z, z->hl);
            wr(z, z->de, v);
            z->hl = uint16_t(z->hl + step);
            z->de = uint16_t(z->de + step);
            z->bc = uint16_t(z->bc - 1);
            unsigned n = v + z->a;
            set_f(z, uint8_t((z->f & (SF | ZF | CF)) | (z->bc ? PF : 0) | (n & XF) | ((n & 0x02) << 4)));
            if (repeat && z->bc) {
                block_repeat(z);
                if constexpr (repeat) repeat_in_place<Y>(z);
            }
        } else if constexpr (KIND == 1) {  // CPI CPD CPIR CPDR
            uint8_t v = rd(z, z->hl);
            unsigned r = uint8_t(z->a - v);
            uint8_t h = uint8_t((z->a ^ v ^ r) & HF);
            unsigned n = r - (h ? 1 : 0);
            z->hl = uint16_t(z->hl + step);
            z->bc = uint16_t(z->bc - 1);
            z->wz = uint16_t(z->wz + step);
            set_f(z, uint8_t((z->f & CF) | NF | (FT.sz53[r] & (SF | ZF)) | h | (z->bc ? PF : 0) | (n & XF) |
                             ((n & 0x02) << 4)));
            if (repeat && z->bc && r != 0) block_repeat(z);
        } else if constexpr (KIND == 2) {  // INI IND INIR INDR
            uint8_t v = Bus::in(z, z->bc);
            z->wz = uint16_t(z->bc + step);
            wr(z, z->hl, v);
            z->hl = uint16_t(z->hl + step);
            z->bc = uint16_t(z->bc - 0x100);
            io_block_flags(z, v, v + uint8_t(z->bc + step));
            if (repeat && (z->bc >> 8)) {
                block_repeat(z);
                io_repeat_flags(z, v);
            }
        } else {  // OUTI OUTD OTIR OTDR
            uint8_t v = rd(z, z->hl);
            z->bc = uint16_t(z->bc - 0x100);
            z->wz = uint16_t(z->bc + step);
            Bus::out(z, z->bc, v);
            z->hl = uint16_t(z->hl + step);
            io_block_flags(z, v, v + uint8_t(z->hl));
            if (repeat && (z->bc >> 8)) {
                block_repeat(z);
                io_repeat_flags(z, v);
            }
        }
    }

    static void exec_ed(Z80Cpu* z) {
        uint8_t op = fetch(z);
        inc_r(z);
        int x = op >> 6, y = (op >> 3) & 7, r = op & 7, p = y >> 1;
        switch (op) {
#define Z80_BLOCK(n) \
    case (n): exec_block<((n) >> 3) & 7, (n) & 3>(z); return;
#define Z80_BLOCK4(n) Z80_BLOCK(n) Z80_BLOCK((n) + 1) Z80_BLOCK((n) + 2) Z80_BLOCK((n) + 3)
            Z80_BLOCK4(0xA0) Z80_BLOCK4(0xA8) Z80_BLOCK4(0xB0) Z80_BLOCK4(0xB8)
#undef Z80_BLOCK4
#undef Z80_BLOCK
        default: break;
        }
        if (x != 1) {  // no instruction: acts as two NOPs
            z->cycles += 8;
            return;
        }
        switch (r) {
        case 0: {  // IN r,(C); y = 6 sets the flags only
            uint8_t v = Bus::in(z, z->bc);
            z->wz = uint16_t(z->bc + 1);
            if (y != 6) set_r(z, y, &z->hl, v);
            set_f(z, uint8_t((z->f & CF) | FT.sz53p[v]));
            z->cycles += 12;
            break;
        }
        case 1:  // OUT (C),r; y = 6 outputs 0
            Bus::out(z, z->bc, y == 6 ? uint8_t(0) : get_r(z, y, &z->hl));
            z->wz = uint16_t(z->bc + 1);
            z->cycles += 12;
            break;
        case 2:
            if (y & 1)
                adc16(z, *rp(z, p, &z->hl));
            else
                sbc16(z, *rp(z, p, &z->hl));
            z->cycles += 15;
            break;
        case 3: {
            uint16_t a = fetch16(z);
            if (y & 1)
                *rp(z, p, &z->hl) = rd16(z, a);
            else
                wr16(z, a, *rp(z, p, &z->hl));
            z->wz = uint16_t(a + 1);
            z->cycles += 20;
            break;
        }
        case 4: {  // NEG
            uint8_t v = z->a;
            z->a = 0;
            alu(z, 2, v);
            z->cycles += 8;
            break;
        }
        case 5:  // RETN, RETI
            z->pc = pop(z);
            z->wz = z->pc;
            z->iff1 = z->iff2;
            z->cycles += 14;
            break;
        case 6:
            z->im = kImMode[y];
            z->cycles += 8;
            break;
        default:
            switch (y) {
            case 0: z->i = z->a; z->cycles += 9; break;
            case 1: z->r = z->a; z->cycles += 9; break;
            case 2:
            case 3:
                z->a = y == 2 ? z->i : z->r;
                set_f(z, uint8_t((z->f & CF) | FT.sz53[z->a] | (z->iff2 ? PF : 0)));
                z->cycles += 9;
                break;
            case 4: {  // RRD
                uint8_t v = rd(z, z->hl);
                wr(z, z->hl, uint8_t((z->a << 4) | (v >> 4)));
                z->a = uint8_t((z->a & 0xF0) | (v & 0x0F));
                set_f(z, uint8_t((z->f & CF) | FT.sz53p[z->a]));
                z->wz = uint16_t(z->hl + 1);
                z->cycles += 18;
                break;
            }
            case 5: {  // RLD
                uint8_t v = rd(z, z->hl);
                wr(z, z->hl, uint8_t((v << 4) | (z->a & 0x0F)));
                z->a = uint8_t((z->a & 0xF0) | (v >> 4));
                set_f(z, uint8_t((z->f & CF) | FT.sz53p[z->a]));
                z->wz = uint16_t(z->hl + 1);
                z->cycles += 18;
                break;
            }
            default: z->cycles += 8; break;
            }
            break;
        }
    }

    static void dispatch_indexed(Z80Cpu* z, uint8_t op, uint16_t* xy, uint8_t qprev);

    // One opcode after its fetch (and its DD/FD prefix, when IDX): the
    // decoding by bit fields runs on constants and folds away.
    template <int OP, bool IDX>
    static Z80_INLINE void op(Z80Cpu* z, uint16_t* xy, uint8_t qprev) {
        if constexpr (OP == 0xCB) {
            if constexpr (IDX)
                exec_xycb(z, xy);
            else
                exec_cb(z);
            return;
        } else if constexpr (OP == 0xED) {
            exec_ed(z);  // a DD/FD before ED is ignored
            return;
        } else if constexpr (OP == 0xDD || OP == 0xFD) {
            if constexpr (!IDX) {
                // A prefix followed by another prefix acts as a 4-cycle NOP
                // and ends the step there: a long run of prefixes must not
                // stall the caller, and the last prefix of the run is the
                // one that counts.
                uint8_t next = rd(z, z->pc);
                z->cycles += 4;
                if (next == 0xDD || next == 0xFD) return;
                z->pc++;
                inc_r(z);
                dispatch_indexed(z, next, OP == 0xDD ? &z->ix : &z->iy, qprev);
            }
            return;
        } else {
            exec_main<OP, IDX>(z, xy, qprev);
        }
    }

    // A jump taken back by `back` bytes from its own end: a short loop may
    // have closed, worth checking for an idle one while a run is going.
    static Z80_INLINE void closed_loop(Z80Cpu* z, unsigned back) {
        if constexpr (!kWatching<Bus>) {  // a watched pass does not look for loops itself
            if (back <= 67 && running) try_idle(z);
        }
    }

    template <int OP, bool indexed>
    static Z80_INLINE void exec_main(Z80Cpu* z, uint16_t* xy, uint8_t qprev) {
        constexpr int op = OP;
        z->cycles += kMainCycles[op];
        constexpr int y = (op >> 3) & 7, r = op & 7, p = y >> 1;
        if constexpr (op >= 0x40 && op < 0x80) {  // LD r,r'
            if constexpr (op == 0x76) {
                z->halted = 1;
            } else if constexpr (r == 6) {
                uint16_t a = mem_operand(z, xy, indexed);
                set_r(z, y, &z->hl, rd(z, a));
            } else if constexpr (y == 6) {
                uint16_t a = mem_operand(z, xy, indexed);
                wr(z, a, get_r(z, r, &z->hl));
            } else {
                set_r(z, y, xy, get_r(z, r, xy));
            }
            return;
        } else if constexpr (op >= 0x80 && op < 0xC0) {  // ALU A,r
            uint8_t v = r == 6 ? rd(z, mem_operand(z, xy, indexed)) : get_r(z, r, xy);
            alu(z, y, v);
            return;
        } else {
            switch (op) {
            case 0x00: break;
            case 0x01: case 0x11: case 0x21: case 0x31: *rp(z, p, xy) = fetch16(z); break;
            case 0x02: case 0x12: {
                uint16_t a = p ? z->de : z->bc;
                wr(z, a, z->a);
                z->wz = uint16_t(z->a << 8 | ((a + 1) & 0xFF));
                break;
            }
            case 0x0A: case 0x1A: {
                uint16_t a = p ? z->de : z->bc;
                z->a = rd(z, a);
                z->wz = uint16_t(a + 1);
                break;
            }
            case 0x22: {
                uint16_t a = fetch16(z);
                wr16(z, a, *xy);
                z->wz = uint16_t(a + 1);
                break;
            }
            case 0x2A: {
                uint16_t a = fetch16(z);
                *xy = rd16(z, a);
                z->wz = uint16_t(a + 1);
                break;
            }
            case 0x32: {
                uint16_t a = fetch16(z);
                wr(z, a, z->a);
                z->wz = uint16_t(z->a << 8 | ((a + 1) & 0xFF));
                break;
            }
            case 0x3A: {
                uint16_t a = fetch16(z);
                z->a = rd(z, a);
                z->wz = uint16_t(a + 1);
                break;
            }
            case 0x03: case 0x13: case 0x23: case 0x33: { uint16_t* d = rp(z, p, xy); *d = uint16_t(*d + 1); break; }
            case 0x0B: case 0x1B: case 0x2B: case 0x3B: { uint16_t* d = rp(z, p, xy); *d = uint16_t(*d - 1); break; }
            case 0x09: case 0x19: case 0x29: case 0x39: add16(z, xy, *rp(z, p, xy)); break;
            case 0x04: case 0x0C: case 0x14: case 0x1C: case 0x24: case 0x2C: case 0x3C:
                set_r(z, y, xy, inc8(z, get_r(z, y, xy)));
                break;
            case 0x05: case 0x0D: case 0x15: case 0x1D: case 0x25: case 0x2D: case 0x3D:
                set_r(z, y, xy, dec8(z, get_r(z, y, xy)));
                break;
            case 0x34: case 0x35: {
                uint16_t a = mem_operand(z, xy, indexed);
                uint8_t v = rd(z, a);
                wr(z, a, op == 0x34 ? inc8(z, v) : dec8(z, v));
                break;
            }
            case 0x06: case 0x0E: case 0x16: case 0x1E: case 0x26: case 0x2E: case 0x3E:
                set_r(z, y, xy, fetch(z));
                break;
            case 0x36: {
                uint16_t a = z->hl;
                if (indexed) {  // the operand fetch overlaps the address addition
                    a = uint16_t(*xy + int8_t(fetch(z)));
                    z->wz = a;
                    z->cycles += 5;
                }
                wr(z, a, fetch(z));
                break;
            }
            case 0x07:
                z->a = uint8_t(z->a << 1 | z->a >> 7);
                set_f(z, uint8_t((z->f & (SF | ZF | PF)) | (z->a & (XYF | CF))));
                break;
            case 0x0F: {
                uint8_t c = z->a & 1;
                z->a = uint8_t(z->a >> 1 | c << 7);
                set_f(z, uint8_t((z->f & (SF | ZF | PF)) | (z->a & XYF) | c));
                break;
            }
            case 0x17: {
                uint8_t c = z->a >> 7;
                z->a = uint8_t(z->a << 1 | (z->f & CF));
                set_f(z, uint8_t((z->f & (SF | ZF | PF)) | (z->a & XYF) | c));
                break;
            }
            case 0x1F: {
                uint8_t c = z->a & 1;
                z->a = uint8_t(z->a >> 1 | (z->f & CF) << 7);
                set_f(z, uint8_t((z->f & (SF | ZF | PF)) | (z->a & XYF) | c));
                break;
            }
            case 0x27: {  // DAA
                uint8_t a = z->a, lo = a & 0x0F, corr = 0, carry = z->f & CF, h;
                if ((z->f & HF) || lo > 9) corr |= 0x06;
                if (carry || a > 0x99) {
                    corr |= 0x60;
                    carry = CF;
                }
                if (z->f & NF) {
                    h = (z->f & HF) && lo < 6 ? HF : 0;
                    z->a = uint8_t(a - corr);
                } else {
                    h = lo > 9 ? HF : 0;
                    z->a = uint8_t(a + corr);
                }
                set_f(z, uint8_t(FT.sz53p[z->a] | (z->f & NF) | carry | h));
                break;
            }
            case 0x2F:
                z->a = uint8_t(~z->a);
                set_f(z, uint8_t((z->f & (SF | ZF | PF | CF)) | HF | NF | (z->a & XYF)));
                break;
            case 0x37:  // SCF: bits 5 and 3 see A, or F's own when the last op left them
                set_f(z, uint8_t((z->f & (SF | ZF | PF)) | CF | (((qprev ^ z->f) | z->a) & XYF)));
                break;
            case 0x3F:
                set_f(z, uint8_t((z->f & (SF | ZF | PF)) | ((z->f & CF) ? HF : CF) |
                                 (((qprev ^ z->f) | z->a) & XYF)));
                break;
            case 0x08: {
                uint16_t af = uint16_t(z->a << 8 | z->f);
                z->a = uint8_t(z->af2 >> 8);
                z->f = uint8_t(z->af2);
                z->af2 = af;
                break;
            }
            case 0x10: {
                int8_t d = int8_t(fetch(z));
                z->bc = uint16_t(z->bc - 0x100);
                if (z->bc >> 8) {
                    z->pc = uint16_t(z->pc + d);
                    z->wz = z->pc;
                    z->cycles += 5;
                }
                break;
            }
            case 0x18: {
                int8_t d = int8_t(fetch(z));
                z->pc = uint16_t(z->pc + d);
                z->wz = z->pc;
                if (d < 0) closed_loop(z, unsigned(-d));
                break;
            }
            case 0x20: case 0x28: case 0x30: case 0x38: {
                int8_t d = int8_t(fetch(z));
                if (cond(z, y - 4)) {
                    z->pc = uint16_t(z->pc + d);
                    z->wz = z->pc;
                    z->cycles += 5;
                    if (d < 0) closed_loop(z, unsigned(-d));
                }
                break;
            }
            case 0xC0: case 0xC8: case 0xD0: case 0xD8: case 0xE0: case 0xE8: case 0xF0: case 0xF8:
                if (cond(z, y)) {
                    z->pc = pop(z);
                    z->wz = z->pc;
                    z->cycles += 6;
                }
                break;
            case 0xC1: case 0xD1: case 0xE1: *rp(z, p, xy) = pop(z); break;
            case 0xF1: {
                uint16_t v = pop(z);
                z->a = uint8_t(v >> 8);
                z->f = uint8_t(v);
                break;
            }
            case 0xC5: case 0xD5: case 0xE5: push(z, *rp(z, p, xy)); break;
            case 0xF5: push(z, uint16_t(z->a << 8 | z->f)); break;
            case 0xC2: case 0xCA: case 0xD2: case 0xDA: case 0xE2: case 0xEA: case 0xF2: case 0xFA: {
                uint16_t a = fetch16(z);
                z->wz = a;
                if (cond(z, y)) {
                    unsigned back = uint16_t(z->pc - a);
                    z->pc = a;
                    closed_loop(z, back);
                }
                break;
            }
            case 0xC3: {
                uint16_t a = fetch16(z);
                unsigned back = uint16_t(z->pc - a);
                z->pc = z->wz = a;
                closed_loop(z, back);
                break;
            }
            case 0xC4: case 0xCC: case 0xD4: case 0xDC: case 0xE4: case 0xEC: case 0xF4: case 0xFC: {
                uint16_t a = fetch16(z);
                z->wz = a;
                if (cond(z, y)) {
                    push(z, z->pc);
                    z->pc = a;
                    z->cycles += 7;
                }
                break;
            }
            case 0xCD: {
                uint16_t a = fetch16(z);
                z->wz = a;
                push(z, z->pc);
                z->pc = a;
                break;
            }
            case 0xC6: case 0xCE: case 0xD6: case 0xDE: case 0xE6: case 0xEE: case 0xF6: case 0xFE:
                alu(z, y, fetch(z));
                break;
            case 0xC7: case 0xCF: case 0xD7: case 0xDF: case 0xE7: case 0xEF: case 0xF7: case 0xFF:
                push(z, z->pc);
                z->pc = z->wz = uint16_t(y * 8);
                break;
            case 0xC9: z->pc = z->wz = pop(z); break;
            case 0xD9: {
                uint16_t t;
                t = z->bc; z->bc = z->bc2; z->bc2 = t;
                t = z->de; z->de = z->de2; z->de2 = t;
                t = z->hl; z->hl = z->hl2; z->hl2 = t;
                break;
            }
            case 0xD3: {
                uint8_t n = fetch(z);
                Bus::out(z, uint16_t(z->a << 8 | n), z->a);
                z->wz = uint16_t(z->a << 8 | ((n + 1) & 0xFF));
                break;
            }
            case 0xDB: {
                uint16_t port = uint16_t(z->a << 8 | fetch(z));
                z->a = Bus::in(z, port);
                z->wz = uint16_t(port + 1);
                break;
            }
            case 0xE3: {
                uint16_t v = rd16(z, z->sp);
                wr16(z, z->sp, *xy);
                *xy = z->wz = v;
                break;
            }
            case 0xE9: z->pc = *xy; break;
            case 0xEB: { uint16_t t = z->de; z->de = z->hl; z->hl = t; break; }
            case 0xF3: z->iff1 = z->iff2 = 0; break;
            case 0xFB: z->iff1 = z->iff2 = 1; z->ei_delay = 1; break;
            case 0xF9: z->sp = *xy; break;
            default: break;  // prefixes never arrive here
            }
        }
    }

#define Z80_OP1(n, IDX) \
    case (n): op<(n), IDX>(z, xy, qprev); break;
#define Z80_OP4(n, IDX) Z80_OP1(n, IDX) Z80_OP1((n) + 1, IDX) Z80_OP1((n) + 2, IDX) Z80_OP1((n) + 3, IDX)
#define Z80_OP16(n, IDX) Z80_OP4(n, IDX) Z80_OP4((n) + 4, IDX) Z80_OP4((n) + 8, IDX) Z80_OP4((n) + 12, IDX)
#define Z80_OP64(n, IDX) Z80_OP16(n, IDX) Z80_OP16((n) + 16, IDX) Z80_OP16((n) + 32, IDX) Z80_OP16((n) + 48, IDX)
#define Z80_OP256(IDX) Z80_OP64(0, IDX) Z80_OP64(64, IDX) Z80_OP64(128, IDX) Z80_OP64(192, IDX)

    static Z80_INLINE void dispatch(Z80Cpu* z, uint8_t opcode, uint8_t qprev) {
        uint16_t* xy = &z->hl;
        switch (opcode) { Z80_OP256(false) }
    }

    static void accept_interrupt(Z80Cpu* z) {
        z->int_pending = 0;
        z->halted = 0;
        z->iff1 = z->iff2 = 0;
        inc_r(z);
        push(z, z->pc);
        switch (z->im) {
        case 2:
            z->pc = rd16(z, uint16_t(z->i << 8 | z->int_data));
            z->cycles += 19;
            break;
        case 1:
            z->pc = 0x38;
            z->cycles += 13;
            break;
        default:
            z->pc = (z->int_data & 0xC7) == 0xC7 ? uint16_t(z->int_data & 0x38) : uint16_t(0x38);
            z->cycles += 13;
            break;
        }
        z->wz = z->pc;
    }

    // One instruction, or an interrupt acceptance, or one HALT idle cycle.
    static Z80_INLINE void step(Z80Cpu* z) {
        uint8_t qprev = z->q;
        z->q = 0;
        if (z->int_pending && z->iff1 && !z->ei_delay) {
            accept_interrupt(z);
            return;
        }
        z->ei_delay = 0;
        if (z->halted) {  // HALT runs NOPs without fetching
            inc_r(z);
            z->cycles += 4;
            return;
        }
        uint8_t opcode = fetch(z);
        inc_r(z);
        dispatch(z, opcode, qprev);
    }

    // Steps until at least `budget` T-states have passed (always one step at
    // least), exactly as that many separate steps would. HALT with no
    // interrupt it may take is idled in one go: each idle step only counts
    // four T-states and one refresh, and clears Q and the EI delay.
    // Idle loops. Within a run nothing but the Z80 changes memory, so a loop
    // whose pass writes nothing, uses no port, reads only plain memory and
    // brings every register back to where it was (the refresh register and
    // the cycle count aside) makes the same pass again and again until the
    // run ends. Two passes are watched - executed as usual, only noting any
    // access with an effect - and must agree in length and in the step of
    // the refresh register (LD R,A inside would show up as a difference);
    // then as many whole passes as fit before the run's end are counted in
    // one go. A loop head that fails is left alone for a while.
    static inline uint64_t idle_passes = 0;  // passes counted without running them
    enum : int { kIdleMaxSteps = 32, kIdleSlots = 16 };
    static inline uint16_t idle_failed_head[kIdleSlots] = {};
    static inline uint8_t idle_backoff[kIdleSlots] = {};

    static __attribute__((noinline)) void try_idle(Z80Cpu* z) {
        const uint32_t start = run_start, budget = run_budget;
        if (z->cycles - start >= budget) return;
        const uint16_t head = z->pc;
        const int slot = (head ^ head >> 4) & (kIdleSlots - 1);
        if (idle_backoff[slot] && idle_failed_head[slot] == head) {
            idle_backoff[slot]--;
            return;
        }
        if (z->halted || z->ei_delay || (z->int_pending && z->iff1)) return;
        const Z80Cpu at_head = *z;
        uint32_t pass[2];
        uint8_t r[3] = {z->r, 0, 0};
        for (int p = 0; p < 2; p++) {
            const uint32_t c0 = z->cycles;
            disturbed = false;
            for (int steps = 0;; steps++) {
                if (z->cycles - start >= budget) return;  // the run ends here anyway
                if (steps == kIdleMaxSteps || z->halted) goto failed;
                op_start = z->cycles;
                Exec<WatchBus<Bus>>::step(z);
                if (disturbed) goto failed;
                if (z->pc == head) break;
            }
            if (!same_but_time(at_head, *z)) goto failed;
            pass[p] = z->cycles - c0;
            r[p + 1] = z->r;
        }
        {
            const uint8_t step_r = uint8_t((r[1] - r[0]) & 0x7F);
            auto next_r = [&](uint8_t v, uint32_t n) { return uint8_t((v & 0x80) | ((v + n * step_r) & 0x7F)); };
            if (pass[0] != pass[1] || r[1] != next_r(r[0], 1) || r[2] != next_r(r[1], 1)) goto failed;
            const uint32_t done = z->cycles - start;
            if (done >= budget) return;
            const uint32_t n = (budget - done) / pass[0];
            z->cycles += n * pass[0];
            z->r = next_r(z->r, n);
            idle_passes += n;
            return;
        }
    failed:
        idle_failed_head[slot] = head;
        idle_backoff[slot] = 255;
    }

    static Z80_INLINE uint32_t run(Z80Cpu* z, uint32_t budget) {
        uint32_t start = z->cycles;
        running = true;
        run_start = start;
        run_budget = budget;
        do {
            if (z->halted && !(z->int_pending && z->iff1)) {
                uint32_t done = z->cycles - start;
                uint32_t n = done < budget ? (budget - done) / 4 + ((budget - done) & 3 ? 1 : 0) : 1;
                z->q = 0;
                z->ei_delay = 0;
                z->r = uint8_t((z->r & 0x80) | ((z->r + n) & 0x7F));
                z->cycles += 4 * n;
            } else {
                op_start = z->cycles;
                step(z);
            }
        } while (z->cycles - start < budget);
        running = false;
        return z->cycles - start;
    }
};

template <class Bus>
void Exec<Bus>::dispatch_indexed(Z80Cpu* z, uint8_t opcode, uint16_t* xy, uint8_t qprev) {
    switch (opcode) { Z80_OP256(true) }
}

#undef Z80_OP256
#undef Z80_OP64
#undef Z80_OP16
#undef Z80_OP4
#undef Z80_OP1

}  // namespace z80_exec
