#include "tests/recomp/test_machine.h"

#include <csetjmp>
#include <algorithm>
#include <cstring>

#include "machine/bus.h"

CpuRegs R;
uint32_t cpu_cur_pc;
cpu_lookup_fn cpu_lookup;
cpu_lookup_fn cpu_fallback;
void (*cpu_fatal_hook)(void);
uint8_t frame_active;
uint64_t g_icount, g_frame;
uint32_t g_frame_insns = 20000, g_frame_len = 20000;
uint64_t g_frame_start, g_next_vblank, g_next_frame;
int32_t g_vint_flag, g_in_vblank;
uint8_t g_vreg[32];
cpu_routine cpu_tail_fn;
uint8_t g_rom[0x400000];
uint32_t g_rom_size;
uint32_t cpu_tail_addr;
// No inline pages: every access reaches the logging bus below.
const uint8_t* g_bus_rd[256];
uint8_t* g_bus_wr[256];

namespace rct {

uint8_t mem[0x1000000];
std::vector<BusEvent>* bus_log;
uint64_t bus_hash, bus_count;
uint32_t exit_port = EXIT_PORT;
uint32_t exit_pc;
bool dispatch_records;

namespace {
std::jmp_buf stop_jmp;
bool stop_armed;
RunEnd stop_end;

[[noreturn]] void stop(RunEnd e) {
    stop_end = e;
    std::longjmp(stop_jmp, 1);
}
void log(char k, uint8_t s, uint32_t a, uint32_t d) {
    if (bus_log) bus_log->push_back({k, s, a, d});
    uint64_t x = ((uint64_t)(uint8_t)k << 56 | (uint64_t)s << 48 | (uint64_t)(a & 0xFFFFFF) << 24) ^ d;
    bus_hash = (bus_hash ^ x) * 0x100000001B3ull;
    // And when: the instruction and the count the runtime sees at the access.
    bus_hash = (bus_hash ^ ((uint64_t)(cpu_cur_pc & 0xFFFFFF) << 40 ^ g_icount)) * 0x100000001B3ull;
    ++bus_count;
}
}  // namespace

uint16_t rd16(uint32_t a) { a &= 0xFFFFFE; return (uint16_t)(mem[a] << 8 | mem[a + 1]); }
uint32_t rd32(uint32_t a) { return (uint32_t)rd16(a) << 16 | rd16(a + 2); }
void wr16(uint32_t a, uint16_t v) { a &= 0xFFFFFE; mem[a] = (uint8_t)(v >> 8); mem[a + 1] = (uint8_t)v; }
void wr32(uint32_t a, uint32_t v) { wr16(a, (uint16_t)(v >> 16)); wr16(a + 2, (uint16_t)v); }

void reset(const std::vector<uint8_t>& image) {
    std::memset(mem, 0, sizeof mem);
    if (!image.empty()) std::memcpy(mem, image.data(), std::min(image.size(), sizeof mem));
    std::memset(g_rom, 0xFF, sizeof g_rom);
    g_rom_size = (uint32_t)std::min(image.size(), sizeof g_rom);
    if (g_rom_size) std::memcpy(g_rom, image.data(), g_rom_size);
    bus_hash = 0xCBF29CE484222325ull;
    bus_count = 0;
    R = CpuRegs{};
    R.sys = 0x27;
    R.a[7] = rd32(0);
    R.pc = rd32(4) & 0xFFFFFF;
    g_icount = 0;
    g_frame = 0;
    g_next_vblank = ~0ull;
    g_next_frame = ~0ull;
    g_vint_flag = 0;
    std::memset(g_vreg, 0, sizeof g_vreg);
    dispatch_records = false;
}

void set_sr_raw(uint32_t sr) {
    R.sys = (uint8_t)((sr >> 8) & 0xA7);
    R.x = (sr >> 4) & 1; R.n = (sr >> 3) & 1; R.z = (sr >> 2) & 1; R.v = (sr >> 1) & 1; R.c = sr & 1;
}

RunEnd run(cpu_lookup_fn lookup, uint64_t max_insns) {
    cpu_lookup = lookup;
    g_next_frame = g_icount + max_insns;
    stop_armed = true;
    if (setjmp(stop_jmp)) {
        stop_armed = false;
        g_next_frame = ~0ull;
        return stop_end;
    }
    for (;;) cpu_dispatch(R.pc);
}

bool call_caught(cpu_routine fn, uint32_t addr, uint64_t& result, RunEnd& end) {
    stop_armed = true;
    if (setjmp(stop_jmp)) {
        stop_armed = false;
        end = stop_end;
        return false;
    }
    result = fn(addr);
    stop_armed = false;
    return true;
}

}  // namespace rct

using namespace rct;

uint8_t gen_read8(uint32_t a) {
    a &= 0xFFFFFF;
    log('r', 1, a, mem[a]);
    return mem[a];
}
uint16_t gen_read16(uint32_t a) {
    uint16_t v = rd16(a);
    log('r', 2, a & 0xFFFFFE, v);
    return v;
}
uint32_t gen_read32(uint32_t a) {
    return (uint32_t)gen_read16(a) << 16 | gen_read16(a + 2);
}
void gen_write8(uint32_t a, uint8_t v) {
    a &= 0xFFFFFF;
    log('w', 1, a, v);
    mem[a] = v;
}
void gen_write16(uint32_t a, uint16_t v) {
    a &= 0xFFFFFE;
    log('w', 2, a, v);
    if (a == exit_port && stop_armed && (!exit_pc || cpu_cur_pc == exit_pc)) stop({RunEnd::Exit, "", 0, v});
    wr16(a, v);
}
void gen_write32(uint32_t a, uint32_t v) {
    gen_write16(a, (uint16_t)(v >> 16));
    gen_write16(a + 2, (uint16_t)v);
}

void gen_on_vblank_start(void) { g_next_vblank = ~0ull; }
void gen_on_frame_start(void) {
    if (stop_armed) stop({RunEnd::Budget, "", cpu_cur_pc, 0});
    g_next_frame = ~0ull;
}

void cpu_fatal(const char* msg, uint32_t addr) {
    if (stop_armed) stop({RunEnd::Fatal, msg, addr & 0xFFFFFF, 0});
    std::abort();
}

uint32_t cpu_get_sr(void) {
    return (uint32_t)R.sys << 8 | R.x << 4 | R.n << 3 | R.z << 2 | R.v << 1 | R.c;
}
void cpu_set_sr(uint32_t sr) {
    if (((sr >> 13) & 1) != ((R.sys >> 5) & 1)) {
        uint32_t t = R.a[7];
        R.a[7] = R.other_sp;
        R.other_sp = t;
    }
    set_sr_raw(sr);
}

uint64_t cpu_continue(void) {
    cpu_routine f = cpu_tail_fn;
    uint32_t a = cpu_tail_addr;
    if (f) return f(a);
    return cpu_dispatch(a);
}

uint64_t cpu_irq(uint32_t pc) {
    uint32_t sr = cpu_get_sr();
    if (!(R.sys & 0x20)) { uint32_t t = R.a[7]; R.a[7] = R.other_sp; R.other_sp = t; }
    R.sys = 0x26;
    R.a[7] -= 4; gen_write32(R.a[7], pc);
    R.a[7] -= 2; gen_write16(R.a[7], (uint16_t)sr);
    uint64_t r = cpu_dispatch(rd32(0x78) & 0xFFFFFF);
    if (R.pc != pc) cpu_fatal("interrupt returned to unexpected address", R.pc);
    return r;
}

uint64_t cpu_dispatch(uint32_t addr) {
    addr &= 0xFFFFFF;
    if (dispatch_records) { R.pc = addr; return addr; }
    for (;;) {
        cpu_routine f = cpu_lookup ? cpu_lookup(addr) : nullptr;
        if (!f && cpu_fallback && addr < 0xFF0000) f = cpu_fallback(addr);
        if (f) return cpu_call(f, addr);
        if (addr < 0xFF0000) cpu_fatal("no recompiled code for address", addr);
        CPU_STEP(addr);
        uint16_t op = gen_read16(addr);
        if (op == 0x4EF9) { addr = gen_read32(addr + 2) & 0xFFFFFF; continue; }
        if (op == 0x4E75) { uint32_t v = gen_read32(R.a[7]); R.a[7] += 4; R.pc = v; return v; }
        if (op == 0x4E73) {
            uint32_t sr = gen_read16(R.a[7]); R.a[7] += 2;
            R.pc = gen_read32(R.a[7]); R.a[7] += 4;
            cpu_set_sr(sr);
            return R.pc;
        }
        cpu_fatal("unsupported RAM opcode", addr);
    }
}
