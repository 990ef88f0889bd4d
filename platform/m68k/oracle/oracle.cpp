// The console oracle: the shared 68000 core with the translated code's
// policy. See oracle.h for the contract.
#include "platform/m68k/oracle/oracle.h"

#include <cstdio>

#include "machine/bus.h"
#include "platform/m68k/m68k_core.h"

namespace {

OracleTrace trace_rec;
bool tracing = false;
bool built = false;

// What an instruction that would take an exception stops with.
const char* const kUnsupported[] = {
    "TRAP reached", "TRAPV reached", "CHK out of bounds", "illegal instruction",
    "line A instruction", "line F instruction", "STOP reached", "RESET reached",
};

// Fallback: addresses already reported, one bit per even ROM address, for
// the translated lookup they were reported under.
uint64_t fb_seen[0x400000 / 2 / 64];
cpu_lookup_fn fb_seen_for;

bool fallback_running() { return cpu_lookup != &oracle_lookup; }

struct PendingNote {
    uint32_t site, target;
    cpu_lookup_fn lookup;  // the translation it was missing from
};
constexpr int kPendingMax = 64;
// Instructions after which interpreted code counts as code: data taken for
// code meets an undefined instruction long before (one word in eight is
// line A or line F alone).
constexpr uint32_t kProvenRun = 64;
PendingNote fb_pending[kPendingMax];
int fb_pending_n;

void fallback_saw(uint32_t site, uint32_t target) {
    // A frame resumed inside untranslated code dispatches the very address
    // it stopped at: not a new way in.
    if (site == target || !oracle_fallback_note) return;
    if ((target & 1) || target >= g_rom_size) return;
    // Nor is a return into it (a frame ended inside a translated callee):
    // the call that pushed the address is inside code already reported.
    if (!(site & 1) && site + 1 < g_rom_size) {
        uint32_t op = (uint32_t)g_rom[site] << 8 | g_rom[site + 1];
        if (op == 0x4E73 || op == 0x4E75 || op == 0x4E77) return;
    }
    if (cpu_lookup && cpu_lookup(target)) return;
    if (fb_seen_for != cpu_lookup) {
        for (uint64_t& w : fb_seen) w = 0;
        fb_seen_for = cpu_lookup;
    }
    uint64_t& w = fb_seen[target >> 7];
    uint64_t bit = uint64_t{1} << ((target >> 1) & 63);
    if (w & bit) return;
    w |= bit;
    if (fb_pending_n < kPendingMax) fb_pending[fb_pending_n++] = {site, target, cpu_lookup};
}

// Reports wait until the interpreted code has shown it runs: it returned,
// handed over to translated code, came back from a call or ran a good
// stretch of instructions. An address that ends in a fatal stop first is
// never reported, so no build takes garbage for code.
void fallback_flush() {
    int n = fb_pending_n;
    fb_pending_n = 0;
    // A report held over from another game (booted since) is not this one's;
    // it is made again when its own game next enters the address.
    for (int i = 0; i < n; ++i) {
        const PendingNote& q = fb_pending[i];
        if (q.lookup != cpu_lookup) {
            if (fb_seen_for == q.lookup) fb_seen[q.target >> 7] &= ~(uint64_t{1} << ((q.target >> 1) & 63));
        } else if (oracle_fallback_note) {
            oracle_fallback_note(q.site, q.target);
        }
    }
}

[[noreturn]] void fallback_fatal(const char* msg, uint32_t addr) {
    fb_pending_n = 0;
    cpu_fatal(msg, addr);
}

void note_bus(uint32_t a, uint32_t v, int size, int write) {
    if (tracing && trace_rec.bus) trace_rec.bus(trace_rec.user, a, v, size, write);
}

struct Oracle {
    static constexpr bool oracle = true;
    static inline CpuRegs& r = R;
    static inline uint32_t pc, ppc;
    static inline int cycles;
    static inline bool leave;
    static inline uint64_t result;

    static uint32_t fetch16(uint32_t a) {
        a &= 0x3FFFFE;
        return (uint32_t)g_rom[a] << 8 | g_rom[a + 1];
    }
    static uint8_t read8(uint32_t a) {
        uint8_t v = gen_read8(a);
        note_bus(a, v, 1, 0);
        return v;
    }
    static uint16_t read16(uint32_t a) {
        uint16_t v = gen_read16(a);
        note_bus(a, v, 2, 0);
        return v;
    }
    static uint32_t read32(uint32_t a) {
        uint32_t v = gen_read32(a);
        note_bus(a, v, 4, 0);
        return v;
    }
    static void write8(uint32_t a, uint8_t v) {
        gen_write8(a, v);
        note_bus(a, v, 1, 1);
    }
    static void write16(uint32_t a, uint16_t v) {
        gen_write16(a, v);
        note_bus(a, v, 2, 1);
    }
    static void write32(uint32_t a, uint32_t v) {
        gen_write32(a, v);
        note_bus(a, v, 4, 1);
    }

    static void finish(uint64_t v) {
        leave = true;
        result = v;
    }
    static void jump(uint32_t t) {
        t &= 0xFFFFFF;
        if (t < g_rom_size) pc = t;
        else finish(cpu_tail_dispatch(t));
    }
    static void call(uint32_t t, uint32_t ret_addr) {
        uint64_t v = cpu_dispatch(t);
        if (fallback_running()) fallback_flush();
        if (R.pc != ret_addr) finish(v);
        else pc = ret_addr;
    }
    static void ret(uint32_t v) {
        R.pc = v;
        finish(v);
    }
    static void computed(uint32_t t) {
        if (tracing && trace_rec.jump) trace_rec.jump(trace_rec.user, ppc, t);
        if (fallback_running()) fallback_saw(ppc, t & 0xFFFFFF);
    }
    [[noreturn]] static void unsupported(int what) { fallback_fatal(kUnsupported[what], ppc); }
    [[noreturn]] static void divide_by_zero() { fallback_fatal("divide by zero", ppc); }
};

using K = m68k_core::Core<Oracle>;

}  // namespace

void oracle_init(void) {
    if (built) return;
    K::build();
    built = true;
}

cpu_routine oracle_lookup(uint32_t addr) {
    if (!built) oracle_init();
    return addr < g_rom_size ? &oracle_routine : nullptr;
}

namespace {

// The interpreter loop. As a fallback it also hands control to translated
// code as soon as an address has a routine, and stops at odd addresses.
template <bool Fallback>
uint64_t interpret(uint32_t addr) {
    uint32_t p = addr & 0xFFFFFF;
    bool entered = false;
    [[maybe_unused]] uint32_t ran = 0;
    for (;;) {
        if (p >= g_rom_size) {
            if constexpr (Fallback) fallback_flush();
            return cpu_tail_dispatch(p);
        }
        if constexpr (Fallback) {
            if (p & 1) fallback_fatal("no recompiled code for address", p);
            if (entered) {
                cpu_routine f = cpu_lookup ? cpu_lookup(p) : nullptr;
                if (f) {
                    fallback_flush();
                    return cpu_tail(f, p);
                }
            }
            entered = true;
            if (++ran == kProvenRun) fallback_flush();
        }
        CPU_STEP(p);
        if (tracing && trace_rec.insn) trace_rec.insn(trace_rec.user, p);
        // The step may have run an interrupt handler through this same
        // routine: the instruction's own state is set up only now.
        Oracle::ppc = p;
        Oracle::pc = p + 2;
        uint32_t op = Oracle::fetch16(p);
        K::table[op](op);
        if (Oracle::leave) {
            Oracle::leave = false;
            if constexpr (Fallback) fallback_flush();
            return Oracle::result;
        }
        p = Oracle::pc & 0xFFFFFF;
    }
}

uint64_t fallback_routine(uint32_t addr) { return interpret<true>(addr); }

}  // namespace

uint64_t oracle_routine(uint32_t addr) { return interpret<false>(addr); }

void (*oracle_fallback_note)(uint32_t site, uint32_t target) = nullptr;

cpu_routine oracle_fallback(uint32_t addr) {
    addr &= 0xFFFFFF;
    if ((addr & 1) || addr >= g_rom_size) return nullptr;
    if (!built) oracle_init();
    fallback_saw(cpu_cur_pc & 0xFFFFFF, addr);
    return &fallback_routine;
}

void oracle_fallback_flush(void) { fallback_flush(); }

void oracle_fallback_forget(void) {
    fb_pending_n = 0;
    for (uint64_t& w : fb_seen) w = 0;
    fb_seen_for = nullptr;
}

int oracle_hint_row(uint32_t site, uint32_t target, char* out, size_t n) {
    site &= 0xFFFFFF;
    target &= 0xFFFFFF;
    bool computed = false;
    if (!(site & 1) && site + 1 < g_rom_size) {
        uint32_t op = (uint32_t)g_rom[site] << 8 | g_rom[site + 1];
        uint32_t mode = (op >> 3) & 7, reg = op & 7;
        // JSR or JMP through (An), d16(An), d8(An,Xn) or d8(PC,Xn).
        bool jump = (op & 0xFF80) == 0x4E80;
        computed = jump && (mode == 2 || mode == 5 || mode == 6 || (mode == 7 && reg == 3));
    }
    if (computed) return std::snprintf(out, n, "jump 0x%06X 0x%06X", unsigned(site), unsigned(target));
    return std::snprintf(out, n, "code 0x%06X", unsigned(target));
}

void oracle_trace_begin(const OracleTrace* t) {
    trace_rec = *t;
    tracing = true;
}

void oracle_trace_end(void) {
    tracing = false;
    trace_rec = OracleTrace{};
}
