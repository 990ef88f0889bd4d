// The straightforward Z80 decoder the fast core replaced, kept unchanged
// apart from its entry point's name: tests run both side by side and demand
// identical registers, memory, port traffic and timing.
//
// Opcodes are decoded by their bit fields (x = bits 7-6, y = bits 5-3,
// z = bits 2-0, p = y >> 1, q = y & 1), the regular layout the Zilog
// instruction tables follow; irregular opcodes get their own cases.
#include "tests/z80/z80_reference.h"


namespace {

// The bit positions matter as well as the names: the code below shifts results straight into
// place, for example 0x80 >> 5 gives PF and bit 8 of a sum shifted down by 8 gives CF.
enum : uint8_t { CF = 0x01, NF = 0x02, PF = 0x04, XF = 0x08, HF = 0x10, YF = 0x20, ZF = 0x40, SF = 0x80 };
constexpr uint8_t XYF = XF | YF;

struct FlagTables {
    uint8_t sz53[256];    // S, Z and the copies of bits 5 and 3
    uint8_t sz53p[256];   // the same plus even parity
    uint8_t parity[256];  // PF when the byte has even parity
};

// Runs at compile time, so the tables are constants. Entry 0 has no bits set, which counts as even
// parity: sz53[0] is ZF (0x40) and sz53p[0] is ZF | PF (0x44). Entry 1 has odd parity and gets no
// PF.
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
constexpr FlagTables FT = make_flag_tables();

// T-states of the unprefixed opcodes; taken branches add their extra below.
// CB, ED, DD and FD are counted where their prefixes are decoded.
constexpr uint8_t kMainCycles[256] = {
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
constexpr uint8_t kImMode[8] = {0, 0, 1, 2, 0, 0, 1, 2};

// Memory is reached only through rd and wr, so the order of calls in the code below is the order
// of accesses the callbacks see.
inline uint8_t rd(Z80Cpu* z, uint16_t a) { return z->read(z->user, a); }
inline void wr(Z80Cpu* z, uint16_t a, uint8_t v) { z->write(z->user, a, v); }
inline uint8_t fetch(Z80Cpu* z) { return rd(z, z->pc++); }
// The low byte goes into a local first because C++ does not fix the evaluation order of the two
// sides of |. Two fetches in one expression could swap the bytes.
inline uint16_t fetch16(Z80Cpu* z) {
    uint8_t lo = fetch(z);
    return uint16_t(lo | fetch(z) << 8);
}
// The second address is cut to 16 bits, so a word at FFFFh takes its high byte from 0000h.
inline uint16_t rd16(Z80Cpu* z, uint16_t a) {
    uint8_t lo = rd(z, a);
    return uint16_t(lo | rd(z, uint16_t(a + 1)) << 8);
}
inline void wr16(Z80Cpu* z, uint16_t a, uint16_t v) {
    wr(z, a, uint8_t(v));
    wr(z, uint16_t(a + 1), uint8_t(v >> 8));
}
// Decrements SP before each write, high byte first, so the low byte ends up at the lower address,
// where pop reads it first.
inline void push(Z80Cpu* z, uint16_t v) {
    wr(z, --z->sp, uint8_t(v >> 8));
    wr(z, --z->sp, uint8_t(v));
}
inline uint16_t pop(Z80Cpu* z) {
    uint8_t lo = rd(z, z->sp++);
    return uint16_t(lo | rd(z, z->sp++) << 8);
}
// Only the low seven bits count; bit 7 keeps what LD R,A last put there. FFh goes to 80h, not to
// 00h.
inline void inc_r(Z80Cpu* z) { z->r = uint8_t((z->r & 0x80) | ((z->r + 1) & 0x7F)); }
// Every flag-writing instruction also latches the result in Q.
inline void set_f(Z80Cpu* z, uint8_t f) { z->f = f; z->q = f; }

// Register by its 3-bit code (B C D E H L - A); xy is HL, IX or IY, whose
// halves stand for H and L under a DD/FD prefix.
inline uint8_t get_r(const Z80Cpu* z, int code, const uint16_t* xy) {
    // Code 6 means a memory operand and would fall into the default and return A, so callers must
    // deal with it before calling. The same holds for set_r.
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
inline void set_hi(uint16_t* p, uint8_t v) { *p = uint16_t((*p & 0x00FF) | v << 8); }
inline void set_lo(uint16_t* p, uint8_t v) { *p = uint16_t((*p & 0xFF00) | v); }
inline void set_r(Z80Cpu* z, int code, uint16_t* xy, uint8_t v) {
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
inline uint16_t* rp(Z80Cpu* z, int p, uint16_t* xy) {
    // Code 3 is SP here. PUSH and POP use that code for AF, so exec_main gives F1 and F5 their own
    // cases.
    switch (p) {
    case 0: return &z->bc;
    case 1: return &z->de;
    case 2: return xy;
    default: return &z->sp;
    }
}

// y >> 1 picks the flag and the low bit of y the wanted state. y = 3 tests CF for set (C), y = 6
// tests SF for clear (P). y must be 0 to 7.
inline bool cond(const Z80Cpu* z, int y) {
    static constexpr uint8_t kFlag[4] = {ZF, CF, PF, SF};
    bool set = (z->f & kFlag[y >> 1]) != 0;
    return (y & 1) ? set : !set;
}

// op is the y field of the opcode, and the operand is already fetched. The accumulator and flags
// are both written here, except that CP leaves A alone.
void alu(Z80Cpu* z, int op, uint8_t v) {
    unsigned a = z->a;
    switch (op) {
    case 0:    // ADD
    case 1: {  // ADC
        unsigned r = a + v + (op == 1 ? (z->f & CF) : 0);
        // a ^ v ^ r shows the carry into each bit, so bit 4 of it is the half carry. Overflow
        // needs operands of equal sign and a result of the other: 7Fh + 01h = 80h gives SF, HF and
        // PF, with no carry.
        set_f(z, uint8_t(FT.sz53[r & 0xFF] | ((a ^ v ^ r) & HF) | (((a ^ ~v) & (a ^ r) & 0x80) >> 5) | (r >> 8)));
        z->a = uint8_t(r);
        break;
    }
    case 2:    // SUB
    case 3:    // SBC
    case 7: {  // CP
        // r is signed so that a borrow makes it negative and bit 8 reads as 1: 00h - 01h is -1,
        // which stores FFh and sets CF. Here overflow needs operands of different sign.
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

// CF is carried over from the old flags because INC and DEC do not change it. Half carry shows as
// a low nibble that wrapped to 0, and overflow happens only for 7Fh going to 80h.
uint8_t inc8(Z80Cpu* z, uint8_t v) {
    uint8_t r = uint8_t(v + 1);
    set_f(z, uint8_t((z->f & CF) | FT.sz53[r] | ((r & 0x0F) == 0 ? HF : 0) | (r == 0x80 ? PF : 0)));
    return r;
}
uint8_t dec8(Z80Cpu* z, uint8_t v) {
    uint8_t r = uint8_t(v - 1);
    // Half borrow and overflow are judged on the value before the decrement: a low nibble of 0 has
    // to borrow, and only 80h overflows, to 7Fh.
    set_f(z, uint8_t((z->f & CF) | NF | FT.sz53[r] | ((v & 0x0F) == 0 ? HF : 0) | (v == 0x80 ? PF : 0)));
    return r;
}

// Keeps S, Z and P/V, unlike adc16 and sbc16 below. Half carry is the one out of bit 11: 0FFFh +
// 0001h sets HF. v is passed by value, so adding a pair to itself works although dst is
// overwritten.
void add16(Z80Cpu* z, uint16_t* dst, uint16_t v) {
    unsigned a = *dst, r = a + v;
    z->wz = uint16_t(a + 1);
    set_f(z, uint8_t((z->f & (SF | ZF | PF)) | ((r >> 8) & XYF) | (((a ^ v ^ r) >> 8) & HF) | (r >> 16)));
    *dst = uint16_t(r);
}
// Sets the full flag set from the 16-bit result, so ZF means all sixteen bits are 0. The carry
// must be read from F before set_f replaces it, hence r is computed first.
void adc16(Z80Cpu* z, uint16_t v) {
    unsigned a = z->hl, r = a + v + (z->f & CF);
    z->wz = uint16_t(a + 1);
    set_f(z, uint8_t(((r >> 8) & (SF | XYF)) | ((r & 0xFFFF) ? 0 : ZF) | (((a ^ v ^ r) >> 8) & HF) |
                     (((a ^ ~unsigned(v)) & (a ^ r) & 0x8000) >> 13) | (r >> 16)));
    z->hl = uint16_t(r);
}
void sbc16(Z80Cpu* z, uint16_t v) {
    // The unsigned subtraction wraps on a borrow and fills the upper half with ones, so the flag
    // takes just bit 16: 0000h - 0001h gives FFFFh with CF set.
    unsigned a = z->hl, r = a - v - (z->f & CF);
    z->wz = uint16_t(a + 1);
    set_f(z, uint8_t(NF | ((r >> 8) & (SF | XYF)) | ((r & 0xFFFF) ? 0 : ZF) | (((a ^ v ^ r) >> 8) & HF) |
                     (((a ^ v) & (a ^ r) & 0x8000) >> 13) | ((r >> 16) & 1)));
    z->hl = uint16_t(r);
}

// CB rotates and shifts by their y field: RLC RRC RL RR SLA SRA SLL SRL.
uint8_t rot(Z80Cpu* z, int y, uint8_t v) {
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
void bit(Z80Cpu* z, int y, uint8_t v, uint8_t xy_src) {
    // m keeps the tested bit in its place, so SF can only come from a set bit 7. A clear bit sets
    // ZF and PF together.
    uint8_t m = uint8_t(v & (1u << y));
    set_f(z, uint8_t((z->f & CF) | HF | (m ? (m & SF) : (ZF | PF)) | (xy_src & XYF)));
}

// Address of an (HL) operand, or (IX+d)/(IY+d) under a prefix, which costs
// the displacement fetch and the address addition.
inline uint16_t mem_operand(Z80Cpu* z, uint16_t* xy, bool indexed) {
    if (!indexed) return z->hl;
    int8_t d = int8_t(fetch(z));
    uint16_t a = uint16_t(*xy + d);
    z->wz = a;
    z->cycles += 8;
    return a;
}

// The cycle counts here include the CB prefix, as exec_main, which adds the table entry, is never
// run for it. Register forms take 8, memory forms 15, and BIT on memory 12 because it writes
// nothing back.
void exec_cb(Z80Cpu* z) {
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

// DD CB d op / FD CB d op: the operation always works on (IX+d); every form
// but BIT also copies its result into the register the low bits name.
void exec_xycb(Z80Cpu* z, uint16_t* xy) {
    // The displacement comes before the final opcode byte. Neither of these two fetches bumps R,
    // so the whole instruction counts two refreshes, both made in the step function. The step has
    // also already added 4 cycles, making 23 for these forms and 20 for BIT.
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
    // The copy goes to the real H or L, never to a half of IX or IY, which is why HL is passed
    // here instead of xy.
    if (r != 6) set_r(z, r, &z->hl, res);
    z->cycles += 19;
}

// The flags of INI/IND/OUTI/OUTD: k is the data byte plus the low byte the
// documentation pairs it with.
void io_block_flags(Z80Cpu* z, uint8_t data, unsigned k) {
    uint8_t b = uint8_t(z->bc >> 8);
    set_f(z, uint8_t(FT.sz53[b] | ((data & 0x80) ? NF : 0) | (k > 0xFF ? (HF | CF) : 0) |
                     FT.parity[(k & 7) ^ b]));
}

// A repeating block instruction that goes round again: PC back on the
// instruction, MEMPTR just after it, and bits 5 and 3 of the flags taken
// from PC's high byte.
void block_repeat(Z80Cpu* z) {
    // Both opcode bytes have been fetched by now, so two back is the ED prefix and the next step
    // decodes the instruction afresh. That lets an interrupt in between rounds. The 5 cycles raise
    // a round from 16 to 21.
    z->pc = uint16_t(z->pc - 2);
    z->wz = uint16_t(z->pc + 1);
    z->cycles += 5;
    // Starts from the flags the round has just set, so the caller must write those first.
    set_f(z, uint8_t((z->f & ~XYF) | ((z->pc >> 8) & XYF)));
}

// INIR/INDR/OTIR/OTDR going round again also change H and P/V, from the
// extra B adjustment the repeat cycle performs internally.
void io_repeat_flags(Z80Cpu* z, uint8_t data) {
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
        // XOR with parity and then PF flips P/V only when the three low bits have odd parity. With
        // B = 10h and data 80h or more, adj is 0Fh, whose low bits 111 are odd, so P/V flips, and
        // HF is set because B's low nibble is 0.
        f = uint8_t(f ^ FT.parity[adj & 7] ^ PF);
    } else {
        f = uint8_t(f ^ FT.parity[b & 7] ^ PF);
    }
    set_f(z, f);
}

// y runs from 4 to 7: the low bit selects the decrementing form and 6 or 7 the repeating one. One
// call does one round only. Adding FFFFh modulo 10000h is the step of -1.
void exec_block(Z80Cpu* z, int y, int kind) {
    bool dec = (y & 1) != 0, repeat = y >= 6;
    uint16_t step = dec ? uint16_t(0xFFFF) : uint16_t(1);
    z->cycles += 16;
    switch (kind) {
    case 0: {  // LDI LDD LDIR LDDR
        uint8_t v = rd(z, z->hl);
        wr(z, z->de, v);
        z->hl = uint16_t(z->hl + step);
        z->de = uint16_t(z->de + step);
        // BC is decremented before it is tested, so starting from 0 it wraps to FFFFh and a
        // repeating move makes 65536 rounds.
        z->bc = uint16_t(z->bc - 1);
        unsigned n = v + z->a;
        // Bits 3 and 5 come from the sum of the byte and A: bit 3 directly, bit 5 from bit 1 of
        // the sum, moved up by four.
        set_f(z, uint8_t((z->f & (SF | ZF | CF)) | (z->bc ? PF : 0) | (n & XF) | ((n & 0x02) << 4)));
        if (repeat && z->bc) block_repeat(z);
        break;
    }
    case 1: {  // CPI CPD CPIR CPDR
        uint8_t v = rd(z, z->hl);
        unsigned r = uint8_t(z->a - v);
        uint8_t h = uint8_t((z->a ^ v ^ r) & HF);
        // Bits 5 and 3 use the difference less the half borrow, while S and Z use the plain
        // difference r.
        unsigned n = r - (h ? 1 : 0);
        z->hl = uint16_t(z->hl + step);
        z->bc = uint16_t(z->bc - 1);
        z->wz = uint16_t(z->wz + step);
        set_f(z, uint8_t((z->f & CF) | NF | (FT.sz53[r] & (SF | ZF)) | h | (z->bc ? PF : 0) | (n & XF) |
                         ((n & 0x02) << 4)));
        // Stops on a match as well as at the end of the count. A further round replaces the MEMPTR
        // set above with the one from block_repeat.
        if (repeat && z->bc && r != 0) block_repeat(z);
        break;
    }
    case 2: {  // INI IND INIR INDR
        // Input puts B on the port before decrementing it and derives MEMPTR from that old BC. The
        // output forms below decrement B first and use the new BC for both.
        uint8_t v = z->in(z->user, z->bc);
        z->wz = uint16_t(z->bc + step);
        wr(z, z->hl, v);
        z->hl = uint16_t(z->hl + step);
        z->bc = uint16_t(z->bc - 0x100);
        // The byte added to the data is C stepped up or down by one, cut to 8 bits. Output adds L
        // instead, after HL has moved.
        io_block_flags(z, v, v + uint8_t(z->bc + step));
        if (repeat && (z->bc >> 8)) {
            block_repeat(z);
            io_repeat_flags(z, v);
        }
        break;
    }
    default: {  // OUTI OUTD OTIR OTDR
        uint8_t v = rd(z, z->hl);
        z->bc = uint16_t(z->bc - 0x100);
        z->wz = uint16_t(z->bc + step);
        z->out(z->user, z->bc, v);
        z->hl = uint16_t(z->hl + step);
        io_block_flags(z, v, v + uint8_t(z->hl));
        if (repeat && (z->bc >> 8)) {
            block_repeat(z);
            io_repeat_flags(z, v);
        }
        break;
    }
    }
}

void exec_ed(Z80Cpu* z, uint8_t qprev) {
    (void)qprev;
    uint8_t op = fetch(z);
    inc_r(z);
    int x = op >> 6, y = (op >> 3) & 7, r = op & 7, p = y >> 1;
    // Only y of 4 to 7 with r of 0 to 3 are block instructions; other codes in this quarter fall
    // through to the two-NOP case.
    if (x == 2 && r <= 3 && y >= 4) {
        exec_block(z, y, r);
        return;
    }
    if (x != 1) {  // no instruction: acts as two NOPs
        z->cycles += 8;
        return;
    }
    switch (r) {
    case 0: {  // IN r,(C); y = 6 sets the flags only
        uint8_t v = z->in(z->user, z->bc);
        z->wz = uint16_t(z->bc + 1);
        if (y != 6) set_r(z, y, &z->hl, v);
        set_f(z, uint8_t((z->f & CF) | FT.sz53p[v]));
        z->cycles += 12;
        break;
    }
    case 1:  // OUT (C),r; y = 6 outputs 0
        z->out(z->user, z->bc, y == 6 ? uint8_t(0) : get_r(z, y, &z->hl));
        z->wz = uint16_t(z->bc + 1);
        z->cycles += 12;
        break;
    case 2:
        // The low bit of y picks the operation and p the pair. ED 52 has y = 2, so p = 1 and it is
        // SBC HL,DE.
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
        // NEG is 0 - A, so the subtraction supplies the flags: A = 80h stays 80h with PF and CF
        // set, and A = 0 leaves CF clear.
        z->a = 0;
        alu(z, 2, v);
        z->cycles += 8;
        break;
    }
    case 5:  // RETN, RETI
        z->pc = pop(z);
        z->wz = z->pc;
        // Restores the enable state from IFF2 for RETI as well as RETN. accept_interrupt clears
        // both flip-flops, so a handler must still use EI before returning.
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
            // R has already counted both opcode fetches of this instruction. P/V reports IFF2
            // rather than parity.
            z->a = y == 2 ? z->i : z->r;
            set_f(z, uint8_t((z->f & CF) | FT.sz53[z->a] | (z->iff2 ? PF : 0)));
            z->cycles += 9;
            break;
        case 4: {  // RRD
            uint8_t v = rd(z, z->hl);
            // Memory takes its new high nibble from A's low one, so it must be written before A
            // changes. A = 12h and (HL) = 34h end as 14h and 23h; RLD from the same start ends as
            // 13h and 42h.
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

void exec_main(Z80Cpu* z, uint8_t op, uint16_t* xy, bool indexed, uint8_t qprev) {
    // Adds the cost of the untaken form; taken branches and indexed operands add the rest on the
    // way. The prefix's own 4 cycles are added by the step function.
    z->cycles += kMainCycles[op];
    int y = (op >> 3) & 7, r = op & 7, p = y >> 1;
    if (op >= 0x40 && op < 0x80) {  // LD r,r'
        // Must be tested first: 76h has 6 in both register fields and would otherwise be taken for
        // a load from memory. PC already points past the HALT, so an interrupt returns to the next
        // instruction.
        if (op == 0x76) {
            z->halted = 1;
        } else if (r == 6) {
            uint16_t a = mem_operand(z, xy, indexed);
            // When one side is memory, H and L mean the real registers even under a prefix, so DD
            // 66 d loads H and not the high half of IX. The register-to-register form below does
            // use the halves.
            set_r(z, y, &z->hl, rd(z, a));
        } else if (y == 6) {
            uint16_t a = mem_operand(z, xy, indexed);
            wr(z, a, get_r(z, r, &z->hl));
        } else {
            set_r(z, y, xy, get_r(z, r, xy));
        }
        return;
    }
    if (op >= 0x80 && op < 0xC0) {  // ALU A,r
        uint8_t v = r == 6 ? rd(z, mem_operand(z, xy, indexed)) : get_r(z, r, xy);
        alu(z, y, v);
        return;
    }
    switch (op) {
    case 0x00: break;
    case 0x01: case 0x11: case 0x21: case 0x31: *rp(z, p, xy) = fetch16(z); break;
    case 0x02: case 0x12: {
        uint16_t a = p ? z->de : z->bc;
        wr(z, a, z->a);
        // After a store of A, MEMPTR gets A as its high byte and the low byte of address + 1
        // without carry: A = 12h stored at 34FFh gives 1200h. Loads use the full address + 1.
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
            // The displacement precedes the immediate, so it must be fetched first. The total is
            // 10 + 5 here and 4 for the prefix, 19.
            a = uint16_t(*xy + int8_t(fetch(z)));
            z->wz = a;
            z->cycles += 5;
        }
        wr(z, a, fetch(z));
        break;
    }
    // The bit rotated out of the top lands in bit 0, which is CF's position, so masking the new A
    // yields the carry too.
    case 0x07: z->a = uint8_t(z->a << 1 | z->a >> 7); set_f(z, uint8_t((z->f & (SF | ZF | PF)) | (z->a & (XYF | CF)))); break;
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
        // Both corrections are decided from the original A, before either is applied. 15h + 27h
        // leaves 3Ch; the low nibble is over 9, so 06h is added for 42h. After a subtraction the
        // correction is subtracted: 42h - 15h leaves 2Dh with HF set, and becomes 27h.
        uint8_t a = z->a, lo = a & 0x0F, corr = 0, carry = z->f & CF, h;
        if ((z->f & HF) || lo > 9) corr |= 0x06;
        if (carry || a > 0x99) { corr |= 0x60; carry = CF; }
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
        // qprev equals F if the previous step latched its flags, so the XOR vanishes and only A's
        // bits count. Otherwise qprev is 0 and F's own bits are ORed in.
        set_f(z, uint8_t((z->f & (SF | ZF | PF)) | CF | (((qprev ^ z->f) | z->a) & XYF)));
        break;
    case 0x3F:
        set_f(z, uint8_t((z->f & (SF | ZF | PF)) | ((z->f & CF) ? HF : CF) | (((qprev ^ z->f) | z->a) & XYF)));
        break;
    case 0x08: {
        uint16_t af = uint16_t(z->a << 8 | z->f);
        z->a = uint8_t(z->af2 >> 8);
        // F is written directly rather than through set_f, so Q stays 0 after an exchange, and
        // likewise after POP AF. SCF and CCF see the difference.
        z->f = uint8_t(z->af2);
        z->af2 = af;
        break;
    }
    case 0x10: {
        int8_t d = int8_t(fetch(z));
        // Subtracting 100h changes B and leaves C alone. B = 0 wraps to FFh, so the loop runs 256
        // times. F is not touched.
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
        break;
    }
    case 0x20: case 0x28: case 0x30: case 0x38: {
        int8_t d = int8_t(fetch(z));
        // y is 4 to 7 here, so y - 4 limits the test to NZ, Z, NC and C. The displacement has been
        // fetched either way and counts from the byte after it.
        if (cond(z, y - 4)) {
            z->pc = uint16_t(z->pc + d);
            z->wz = z->pc;
            z->cycles += 5;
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
        // MEMPTR takes the target even when the jump is not made; the conditional calls do the
        // same, while JR and RET set it only when taken.
        z->wz = a;
        if (cond(z, y)) z->pc = a;
        break;
    }
    case 0xC3: z->pc = z->wz = fetch16(z); break;
    case 0xC4: case 0xCC: case 0xD4: case 0xDC: case 0xE4: case 0xEC: case 0xF4: case 0xFC: {
        uint16_t a = fetch16(z);
        z->wz = a;
        if (cond(z, y)) {
            // Both address bytes have been fetched, so PC is the return address. It must be pushed
            // before being replaced.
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
        // A supplies the upper half of the port address. For IN the port is put together before A
        // is overwritten with the byte read.
        z->out(z->user, uint16_t(z->a << 8 | n), z->a);
        z->wz = uint16_t(z->a << 8 | ((n + 1) & 0xFF));
        break;
    }
    case 0xDB: {
        uint16_t port = uint16_t(z->a << 8 | fetch(z));
        z->a = z->in(z->user, port);
        z->wz = uint16_t(port + 1);
        break;
    }
    case 0xE3: {
        // The whole word is read before either byte is written, and SP does not move.
        uint16_t v = rd16(z, z->sp);
        wr16(z, z->sp, *xy);
        *xy = z->wz = v;
        break;
    }
    // Jumps to the value of the register itself, without reading memory or changing MEMPTR.
    case 0xE9: z->pc = *xy; break;
    // Exchanges the real HL even under a prefix, as does EXX.
    case 0xEB: { uint16_t t = z->de; z->de = z->hl; z->hl = t; break; }
    case 0xF3: z->iff1 = z->iff2 = 0; break;
    // The step function skips its interrupt check once while ei_delay is set, then clears it, so
    // the instruction after EI always runs first. A run of EIs keeps holding the interrupt off.
    case 0xFB: z->iff1 = z->iff2 = 1; z->ei_delay = 1; break;
    case 0xF9: z->sp = *xy; break;
    default: break;  // prefixes never arrive here
    }
}

// Consumes the request, leaves HALT and disables further interrupts. PC must be pushed before the
// mode picks the new one.
void accept_interrupt(Z80Cpu* z) {
    z->int_pending = 0;
    z->halted = 0;
    z->iff1 = z->iff2 = 0;
    inc_r(z);
    push(z, z->pc);
    switch (z->im) {
    case 2:
        // Mode 2 reads the handler's address from a table in page I. An odd data byte is used as
        // it is: I = 80h and data FFh read the word at 80FFh and 8100h.
        z->pc = rd16(z, uint16_t(z->i << 8 | z->int_data));
        z->cycles += 19;
        break;
    case 1:
        z->pc = 0x38;
        z->cycles += 13;
        break;
    default:
        // Mode 0 follows the data byte only if it is an RST opcode, so CFh goes to 08h; other
        // bytes go to 38h.
        z->pc = (z->int_data & 0xC7) == 0xC7 ? uint16_t(z->int_data & 0x38) : uint16_t(0x38);
        z->cycles += 13;
        break;
    }
    z->wz = z->pc;
}

}  // namespace

uint32_t z80_reference_step(Z80Cpu* z) {
    // The returned count is a difference of unsigned values, so it stays right when the cycle
    // counter wraps.
    uint32_t start = z->cycles;
    // Q is saved for SCF and CCF and then cleared, so it is 0 after a step unless set_f runs in
    // it.
    uint8_t qprev = z->q;
    z->q = 0;
    // Accepting an interrupt is a step of its own; the handler's first instruction waits for the
    // next call.
    if (z->int_pending && z->iff1 && !z->ei_delay) {
        accept_interrupt(z);
        return z->cycles - start;
    }
    z->ei_delay = 0;
    if (z->halted) {  // HALT runs NOPs without fetching
        inc_r(z);
        z->cycles += 4;
        return 4;
    }
    uint8_t op = fetch(z);
    inc_r(z);
    uint16_t* xy = &z->hl;
    bool indexed = false;
    if (op == 0xDD || op == 0xFD) {
        // A prefix followed by another prefix acts as a 4-cycle NOP and ends
        // the step there: a long run of prefixes must not stall the caller,
        // and the last prefix of the run is the one that counts.
        uint8_t next = rd(z, z->pc);
        z->cycles += 4;
        // PC has not moved past the second prefix, so the next step starts on it. Only one fetch
        // has been counted in R.
        if (next == 0xDD || next == 0xFD) return 4;
        xy = op == 0xDD ? &z->ix : &z->iy;
        indexed = true;
        z->pc++;
        op = next;
        inc_r(z);
    }
    // The CB, ED and main decoders each add their own cycles on top of the 4 for a DD/FD prefix.
    if (op == 0xCB) {
        if (indexed)
            exec_xycb(z, xy);
        else
            exec_cb(z);
    } else if (op == 0xED) {
        exec_ed(z, qprev);  // a DD/FD before ED is ignored
    } else {
        exec_main(z, op, xy, indexed, qprev);
    }
    return z->cycles - start;
}
