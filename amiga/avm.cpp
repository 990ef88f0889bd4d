#include "amiga/avm.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/m68k/m68k.h"

namespace {

// Custom register offsets.
enum : uint32_t {
    DMACONR = 0x002, VPOSR = 0x004, VHPOSR = 0x006, ADKCONR = 0x010, POTGOR = 0x016, INTENAR = 0x01C,
    INTREQR = 0x01E, COP1LCH = 0x080, COP1LCL = 0x082, DIWSTRT = 0x08E, DIWSTOP = 0x090, DDFSTRT = 0x092,
    DDFSTOP = 0x094, DMACON = 0x096, INTENA = 0x09A, INTREQ = 0x09C, ADKCON = 0x09E, BPL1PTH = 0x0E0,
    BPLCON0 = 0x100, BPL1MOD = 0x108, BPL2MOD = 0x10A, COLOR00 = 0x180,
    BLTCON0 = 0x040, BLTCON1 = 0x042, BLTAFWM = 0x044, BLTALWM = 0x046, BLTCPTH = 0x048, BLTBPTH = 0x04C,
    BLTAPTH = 0x050, BLTDPTH = 0x054, BLTSIZE = 0x058, BLTCMOD = 0x060, BLTBMOD = 0x062, BLTAMOD = 0x064,
    BLTDMOD = 0x066, BLTCDAT = 0x070, BLTBDAT = 0x072, BLTADAT = 0x074,
};

constexpr uint32_t FIRST_HUNK = 0x10000;
constexpr uint32_t CHIP_MASK = AVM_CHIP_BYTES - 1;

struct Machine {
    uint8_t* chip;
    uint16_t cregs[256];
    uint16_t dmacon, intreq, intena;
    uint32_t start_d[8];
    int running, finished;
    uint64_t frame_cycles_done;
    uint64_t blit_words;
    uint32_t screen[AVM_SCREEN_W * AVM_SCREEN_H];
    int scr_w, scr_h;
    AvmCopperMove moves[AVM_COPPER_MOVES];
    int nmoves;
    bool cpu_ready;
    bool in_execute;   // the core's cycle count belongs to this frame only while it runs
};

Machine vm;
void (*debug_log)(const char*) = nullptr;

void log_line(const char* line) {
    if (debug_log) debug_log(line);
    else std::fprintf(stderr, "%s\n", line);
}

uint16_t& reg(uint32_t offset) { return vm.cregs[(offset & 0x1FE) >> 1]; }

uint16_t chip16(uint32_t a) {
    return uint16_t(vm.chip[a & CHIP_MASK] << 8 | vm.chip[(a + 1) & CHIP_MASK]);
}
void chip_w16(uint32_t a, uint16_t v) {
    vm.chip[a & CHIP_MASK] = uint8_t(v >> 8);
    vm.chip[(a + 1) & CHIP_MASK] = uint8_t(v);
}
uint32_t chip32(uint32_t a) { return uint32_t(chip16(a)) << 16 | chip16(a + 2); }
void chip_w32(uint32_t a, uint32_t v) {
    chip_w16(a, uint16_t(v >> 16));
    chip_w16(a + 2, uint16_t(v));
}

int current_line() {
    uint64_t c = vm.frame_cycles_done + (vm.in_execute ? uint64_t(m68k_cycles_run()) : 0);
    uint64_t line = c * AVM_FRAME_LINES / AVM_FRAME_CYCLES;
    return line > 312 ? 312 : int(line);
}

uint16_t custom_read(uint32_t offset) {
    switch (offset & 0x1FE) {
    case DMACONR: return vm.dmacon & 0x7FF;
    case VPOSR: return uint16_t((current_line() >> 8) & 1);
    case VHPOSR: return uint16_t((current_line() & 0xFF) << 8 | 0x40);
    case ADKCONR: return reg(ADKCON);
    case POTGOR: return 0xFF00;
    case INTENAR: return vm.intena;
    case INTREQR: return vm.intreq;
    default: return 0;
    }
}

void update_irq() {
    unsigned level = 0;
    if (vm.intena & 0x4000) {
        uint16_t a = vm.intena & vm.intreq;
        if (a & 0x2000) level = 6;
        else if (a & 0x1800) level = 5;
        else if (a & 0x0780) level = 4;
        else if (a & 0x0070) level = 3;
        else if (a & 0x0008) level = 2;
        else if (a & 0x0007) level = 1;
    }
    m68k_set_irq(level);
}

void set_clr(uint16_t& r, uint16_t v) {
    if (v & 0x8000) r = uint16_t(r | (v & 0x7FFF));
    else r = uint16_t(r & ~v);
}

uint32_t pointer(uint32_t high_reg) {
    return (uint32_t(reg(high_reg)) << 16 | reg(high_reg + 2)) & 0x1FFFFE;
}
void set_pointer(uint32_t high_reg, uint32_t v) {
    reg(high_reg) = uint16_t(v >> 16);
    reg(high_reg + 2) = uint16_t(v);
}

// D for the eight minterm terms, bit 7 = ABC down to bit 0 = ~A~B~C.
uint16_t minterm(uint8_t m, uint16_t a, uint16_t b, uint16_t c) {
    uint16_t d = 0;
    for (int t = 0; t < 8; t++) {
        if (!(m >> t & 1)) continue;
        uint16_t x = (t & 4) ? a : uint16_t(~a);
        x &= (t & 2) ? b : uint16_t(~b);
        x &= (t & 1) ? c : uint16_t(~c);
        d |= x;
    }
    return d;
}

void blit(uint16_t size) {
    const uint32_t height = (size >> 6) ? uint32_t(size >> 6) : 1024;
    const uint32_t width = (size & 0x3F) ? uint32_t(size & 0x3F) : 64;
    const uint16_t con0 = reg(BLTCON0), con1 = reg(BLTCON1);
    if (con1 & 1) return;   // line mode is not drawn
    const uint64_t words = uint64_t(width) * height;
    if (vm.blit_words + words > AVM_BLIT_WORDS_PER_FRAME) return;
    vm.blit_words += words;
    const bool use_a = con0 & 0x800, use_b = con0 & 0x400, use_c = con0 & 0x200, use_d = con0 & 0x100;
    const uint8_t mt = uint8_t(con0);
    const unsigned ash = con0 >> 12, bsh = con1 >> 12;
    const bool desc = con1 & 2, ife = con1 & 8, efe = con1 & 0x10, fci = con1 & 4;
    const int32_t step = desc ? -2 : 2;
    auto mod = [](uint32_t r) { return int32_t(int16_t(reg(r) & 0xFFFE)); };
    const int32_t amod = mod(BLTAMOD), bmod = mod(BLTBMOD), cmod = mod(BLTCMOD), dmod = mod(BLTDMOD);
    uint32_t apt = pointer(BLTAPTH), bpt = pointer(BLTBPTH), cpt = pointer(BLTCPTH), dpt = pointer(BLTDPTH);
    const uint16_t fwm = reg(BLTAFWM), lwm = reg(BLTALWM);
    uint16_t prev_a = 0, prev_b = 0;
    for (uint32_t y = 0; y < height; y++) {
        bool carry = fci;
        for (uint32_t x = 0; x < width; x++) {
            if (use_a) {
                reg(BLTADAT) = chip16(apt);
                apt = (apt + uint32_t(step)) & CHIP_MASK;
            }
            if (use_b) {
                reg(BLTBDAT) = chip16(bpt);
                bpt = (bpt + uint32_t(step)) & CHIP_MASK;
            }
            if (use_c) {
                reg(BLTCDAT) = chip16(cpt);
                cpt = (cpt + uint32_t(step)) & CHIP_MASK;
            }
            uint16_t a = reg(BLTADAT);
            if (x == 0) a &= fwm;
            if (x == width - 1) a &= lwm;
            const uint16_t b = reg(BLTBDAT);
            uint16_t sa, sb;
            if (!desc) {
                sa = uint16_t((uint32_t(prev_a) << 16 | a) >> ash);
                sb = uint16_t((uint32_t(prev_b) << 16 | b) >> bsh);
            } else {
                sa = uint16_t((uint32_t(a) << 16 | prev_a) >> (16 - ash));
                sb = uint16_t((uint32_t(b) << 16 | prev_b) >> (16 - bsh));
            }
            prev_a = a;
            prev_b = b;
            uint16_t d = minterm(mt, sa, sb, reg(BLTCDAT));
            if (ife || efe) {
                uint16_t out = 0;
                for (int i = 0; i < 16; i++) {
                    bool bit = d >> i & 1, o;
                    if (efe) {
                        o = carry != bit;
                        carry = o;
                    } else {
                        o = carry || bit;
                        carry = carry != bit;
                    }
                    out = uint16_t(out | (o ? 1u << i : 0u));
                }
                d = out;
            }
            if (use_d) {
                chip_w16(dpt, d);
                dpt = (dpt + uint32_t(step)) & CHIP_MASK;
            }
        }
        auto next = [&](uint32_t& p, int32_t m) { p = (p + uint32_t(desc ? -m : m)) & CHIP_MASK; };
        if (use_a) next(apt, amod);
        if (use_b) next(bpt, bmod);
        if (use_c) next(cpt, cmod);
        if (use_d) next(dpt, dmod);
    }
    set_pointer(BLTAPTH, apt);
    set_pointer(BLTBPTH, bpt);
    set_pointer(BLTCPTH, cpt);
    set_pointer(BLTDPTH, dpt);
}

void custom_write(uint32_t offset, uint16_t v) {
    offset &= 0x1FE;
    switch (offset) {
    case DMACON: set_clr(vm.dmacon, v); break;
    case INTENA:
        set_clr(vm.intena, v);
        update_irq();
        break;
    case INTREQ:
        set_clr(vm.intreq, v);
        update_irq();
        break;
    case BLTSIZE:
        reg(BLTSIZE) = v;
        blit(v);
        break;
    default: reg(offset) = v;
    }
}

bool in_custom(uint32_t a) { return a >= 0xDFF000 && a <= 0xDFFFFF; }

uint8_t read8(uint32_t a) {
    a &= 0xFFFFFF;
    if (a < AVM_CHIP_BYTES) return vm.chip[a];
    if (in_custom(a)) {
        uint16_t v = custom_read(a);
        return uint8_t((a & 1) ? v : v >> 8);
    }
    if (a >= 0xBF0000 && a <= 0xBFFFFF)
        return (a == 0xBFDE00 || a == 0xBFDF00 || a == 0xBFEE01 || a == 0xBFEF01) ? 0 : 0xFF;
    return 0;
}

uint16_t read16(uint32_t a) {
    a &= 0xFFFFFF;
    if (a < AVM_CHIP_BYTES) return chip16(a);
    if (in_custom(a)) return custom_read(a);
    return uint16_t(read8(a) << 8 | read8(a + 1));
}

void write8(uint32_t a, uint8_t v) {
    a &= 0xFFFFFF;
    if (a < AVM_CHIP_BYTES) vm.chip[a] = v;
    else if (in_custom(a)) custom_write(a, uint16_t(v << 8 | v));
}

void write16(uint32_t a, uint16_t v) {
    a &= 0xFFFFFF;
    if (a < AVM_CHIP_BYTES) chip_w16(a, v);
    else if (in_custom(a)) custom_write(a, v);
}

// The copper list from COP1LC, read at once: its moves with the line each
// takes effect on.
void read_copper() {
    vm.nmoves = 0;
    uint32_t pc = pointer(COP1LCH);
    int32_t line = 0;
    for (int i = 0; i < 4095 && vm.nmoves < AVM_COPPER_MOVES; i++, pc = (pc + 4) & CHIP_MASK) {
        uint16_t w1 = chip16(pc), w2 = chip16(pc + 2);
        if (w1 == 0xFFFF && w2 == 0xFFFE) break;
        if (w1 & 1) {
            if (w2 & 1) continue;   // SKIP
            int32_t v = w1 >> 8;
            int32_t to = v + ((line > 255 || (v < (line & 0xFF) && line > 247)) ? 256 : 0);
            if (to > line) line = to;
        } else {
            vm.moves[vm.nmoves++] = {line, uint16_t(w1 & 0x1FE), w2};
        }
    }
}

void run_to(uint64_t target) {
    while (vm.running && vm.frame_cycles_done < target) {
        int want = int(target - vm.frame_cycles_done);
        vm.in_execute = true;
        int ran = m68k_execute(want);
        vm.in_execute = false;
        vm.frame_cycles_done += uint64_t(ran < 1 ? want : ran);
        uint32_t pc = m68k_get_reg(nullptr, M68K_REG_PC);
        if (pc >= 0x600 && pc <= 0x604) {
            vm.finished = 1;
            vm.running = 0;
        }
    }
}

void render() {
    uint16_t r[256];
    std::memcpy(r, vm.cregs, sizeof r);
    auto R = [&](uint32_t off) -> uint16_t& { return r[(off & 0x1FE) >> 1]; };
    uint32_t planes_pt[6];
    auto load_pt = [&](int p) { planes_pt[p] = (uint32_t(R(BPL1PTH + 4 * p)) << 16 | R(BPL1PTH + 4 * p + 2)) & 0x1FFFFE; };
    int mi = 0;
    auto apply = [&](int32_t upto) {
        for (; mi < vm.nmoves && vm.moves[mi].line <= upto; mi++) {
            uint32_t off = vm.moves[mi].reg;
            R(off) = vm.moves[mi].value;
            if (off >= BPL1PTH && off < BPL1PTH + 24) load_pt(int((off - BPL1PTH) / 4));
        }
    };
    apply(0);
    int start = R(DIWSTRT) ? R(DIWSTRT) >> 8 : 44;
    int stop = R(DIWSTOP) ? int(int8_t(R(DIWSTOP) >> 8)) + 256 : 44 + 256;
    if (stop <= start) stop = start + 256;
    for (int p = 0; p < 6; p++) load_pt(p);
    vm.scr_w = 0;
    int rows = 0;
    for (int line = 0; line < AVM_FRAME_LINES && rows < AVM_SCREEN_H; line++) {
        apply(line);
        if (line < start || line >= stop) continue;
        uint32_t pal[64];
        for (int i = 0; i < 32; i++) {
            uint16_t c = R(COLOR00 + 2 * uint32_t(i));
            uint32_t rr = (c >> 8 & 15) * 0x11, gg = (c >> 4 & 15) * 0x11, bb = (c & 15) * 0x11;
            pal[i] = 0xFF000000u | rr << 16 | gg << 8 | bb;
            pal[i + 32] = 0xFF000000u | (rr >> 1) << 16 | (gg >> 1) << 8 | (bb >> 1);
        }
        int ds = R(DDFSTRT) & 0xFC, de = R(DDFSTOP) & 0xFC;
        int words = ds < de ? ((de - ds) >> 3 < 23 ? (de - ds) >> 3 : 23) + 1 : 20;
        int width = 16 * words;
        int planes = (R(BPLCON0) >> 12) & 7;
        if (planes > 6) planes = 6;   // a seventh plane does not exist
        const uint32_t limit = (planes == 6 && !(R(BPLCON0) & 0x800)) ? 63 : 31;
        uint32_t* row = vm.screen + size_t(rows) * AVM_SCREEN_W;
        for (int x = 0; x < width; x++) {
            uint32_t idx = 0;
            for (int p = 0; p < planes; p++) {
                uint8_t byte = vm.chip[(planes_pt[p] + uint32_t(x >> 3)) & CHIP_MASK];
                idx |= uint32_t(byte >> (7 - (x & 7)) & 1) << p;
            }
            row[x] = pal[idx > limit ? (idx & limit) : idx];
        }
        for (int x = width; x < AVM_SCREEN_W; x++) row[x] = 0xFF000000u;
        for (int p = 0; p < planes; p++) {
            int32_t m = int16_t((p & 1) ? R(BPL2MOD) : R(BPL1MOD));
            planes_pt[p] = (planes_pt[p] + uint32_t(2 * words + m)) & CHIP_MASK;
        }
        if (width > vm.scr_w) vm.scr_w = width;
        rows++;
    }
    vm.scr_h = rows;
}

struct Reader {
    const uint8_t* d;
    uint64_t n, pos;
    bool ok = true;
    uint32_t next() {
        if (pos + 4 > n) {
            ok = false;
            return 0;
        }
        uint32_t v = uint32_t(d[pos]) << 24 | uint32_t(d[pos + 1]) << 16 | uint32_t(d[pos + 2]) << 8 | d[pos + 3];
        pos += 4;
        return v;
    }
    bool skip(uint64_t longs) {
        if (longs > (n - pos) / 4) return ok = false;
        pos += 4 * longs;
        return true;
    }
};

bool load_hunks(const uint8_t* data, uint64_t size) {
    if (size < 24) return false;
    Reader r{data, size, 0};
    if (r.next() != 0x3F3) return false;
    for (uint32_t n = r.next(); r.ok && n; n = r.next())
        if (!r.skip(n)) return false;
    uint32_t table = r.next(), first = r.next(), last = r.next();
    if (!r.ok || table > 32 || last < first || last - first >= 32) return false;
    const uint32_t count = last - first + 1;
    uint32_t addr[32];
    uint64_t at = FIRST_HUNK;
    for (uint32_t i = 0; i < count; i++) {
        uint64_t longs = r.next();
        if (!r.ok) return false;
        addr[i] = uint32_t(at);
        at = (at + 4 * longs + 12) & ~uint64_t(15);
        if (at > 0x1F000F) return false;   // memory-type bits make it huge, too
    }
    uint32_t loaded = 0;
    int64_t current = -1;
    for (;;) {
        uint32_t type = r.next() & 0x3FFFFFFF;
        if (!r.ok) break;
        if (type == 0x3E9 || type == 0x3EA) {
            uint64_t longs = r.next();
            if (!r.ok || loaded >= count) return false;
            uint64_t bytes = 4 * longs;
            if (bytes > r.n - r.pos || addr[loaded] + bytes > AVM_CHIP_BYTES) return false;
            std::memcpy(vm.chip + addr[loaded], data + r.pos, bytes);
            r.pos += bytes;
            current = loaded++;
        } else if (type == 0x3EB) {
            r.next();
            if (!r.ok || loaded >= count) return false;
            current = loaded++;
        } else if (type == 0x3EC) {
            for (uint32_t n = r.next(); r.ok && n; n = r.next()) {
                uint32_t target = r.next();
                for (uint32_t k = 0; k < n && r.ok; k++) {
                    uint64_t off = r.next();
                    if (!r.ok || current < 0 || target >= count) continue;
                    uint64_t where = uint64_t(addr[current]) + off;
                    if (where + 4 <= AVM_CHIP_BYTES) chip_w32(uint32_t(where), chip32(uint32_t(where)) + addr[target]);
                }
            }
            if (!r.ok) return false;
        } else if (type == 0x3F0) {
            for (uint32_t n = r.next(); r.ok && (n & 0xFFFFFF); n = r.next())
                if (!r.skip(uint64_t(n & 0xFFFFFF) + 1)) return false;
            if (!r.ok) return false;
        } else if (type != 0x3F2) {
            break;
        }
    }
    return loaded > 0;
}

void patch_code() {
    uint8_t* c = vm.chip;
    for (uint32_t a = FIRST_HUNK; a < 0x1EFFE8; a += 2) {
        if (c[a] == 0x33 && c[a + 1] == 0xFC && c[a + 2] == 0x00 && c[a + 3] == 0x01 && c[a + 8] == 0x33 &&
            c[a + 9] == 0xFC && c[a + 10] == 0 && c[a + 11] == 0 && c[a + 16] == 0x08 && c[a + 17] == 0 &&
            c[a + 18] == 0 && c[a + 19] == 0x0F) {
            c[a] = 0x70;
            c[a + 1] = 0x00;
            c[a + 2] = 0x4E;
            c[a + 3] = 0x75;
        }
        if (c[a] == 0x23 && c[a + 1] == 0xC8 && c[a + 6] == 0x23 && c[a + 7] == 0xCA && c[a + 12] == 0x23 &&
            c[a + 13] == 0xCB && c[a + 18] == 0x48 && c[a + 19] == 0xE7 && c[a + 20] == 0xFF && c[a + 21] == 0xFE) {
            c[a] = 0x4E;
            c[a + 1] = 0x75;
        }
    }
}

}  // namespace

extern "C" {
unsigned int m68k_read_memory_8(unsigned int a) { return read8(a); }
unsigned int m68k_read_memory_16(unsigned int a) { return read16(a); }
unsigned int m68k_read_memory_32(unsigned int a) { return uint32_t(read16(a)) << 16 | read16(a + 2); }
void m68k_write_memory_8(unsigned int a, unsigned int v) { write8(a, uint8_t(v)); }
void m68k_write_memory_16(unsigned int a, unsigned int v) { write16(a, uint16_t(v)); }
void m68k_write_memory_32(unsigned int a, unsigned int v) {
    write16(a, uint16_t(v >> 16));
    write16(a + 2, uint16_t(v));
}
}

void avm_set_args(const uint32_t values[8]) { std::memcpy(vm.start_d, values, sizeof vm.start_d); }

int avm_start(const uint8_t* data, uint64_t size) {
    vm.running = 0;
    if (!vm.chip) {
        vm.chip = static_cast<uint8_t*>(std::malloc(AVM_CHIP_BYTES));
        if (!vm.chip) return 0;
    }
    std::memset(vm.chip, 0, AVM_CHIP_BYTES);
    std::memset(vm.cregs, 0, sizeof vm.cregs);
    vm.dmacon = vm.intreq = vm.intena = 0;
    vm.nmoves = 0;
    vm.blit_words = 0;
    vm.frame_cycles_done = 0;
    if (!data || !load_hunks(data, size)) return 0;
    patch_code();
    for (uint32_t a = 0x008; a < 0x100; a += 4) chip_w32(a, 0x700);
    chip_w16(0x700, 0x4E73);
    chip_w32(0x600, 0x4E722700);
    chip_w32(0x1FFEFC, 0x600);
    chip_w32(0, 0x1FFF00);
    chip_w32(4, FIRST_HUNK);
    if (!vm.cpu_ready) {
        m68k_init();
        vm.cpu_ready = true;
    }
    m68k_set_cpu_type(M68K_CPU_TYPE_68000);
    m68k_pulse_reset();
    m68k_set_irq(0);
    m68k_set_reg(M68K_REG_SR, 0x2700);
    m68k_set_reg(M68K_REG_SP, 0x1FFEFC);
    m68k_set_reg(M68K_REG_PC, FIRST_HUNK);
    chip_w32(0, 0);
    chip_w32(4, 0);
    for (int i = 0; i < 8; i++) m68k_set_reg(m68k_register_t(M68K_REG_D0 + i), vm.start_d[i]);
    std::memset(vm.start_d, 0, sizeof vm.start_d);
    m68k_set_reg(M68K_REG_A4, 0x500);
    m68k_set_reg(M68K_REG_A5, 0x504);
    m68k_set_reg(M68K_REG_A6, 0x508);
    vm.running = 1;
    vm.finished = 0;
    vm.scr_w = vm.scr_h = 0;
    for (auto& px : vm.screen) px = 0;
    return 1;
}

void avm_frame() {
    if (!vm.running) return;
    vm.blit_words = 0;
    read_copper();
    vm.intreq |= 0x20;
    update_irq();
    vm.frame_cycles_done = 0;
    for (int i = 0; i < vm.nmoves && vm.running; i++) {
        const AvmCopperMove& m = vm.moves[i];
        if (m.reg != INTREQ || !(m.value & 0x8000)) continue;
        run_to(uint64_t(m.line < 0 ? 0 : m.line) * AVM_FRAME_CYCLES / AVM_FRAME_LINES);
        vm.intreq |= m.value & 0x7FFF;
        update_irq();
    }
    run_to(AVM_FRAME_CYCLES);
    render();   // a program's last frame is drawn too
}

const uint32_t* avm_screen(int* width, int* height) {
    if (width) *width = vm.scr_w;
    if (height) *height = vm.scr_h;
    return vm.screen;
}

void avm_stop() { vm.running = 0; }
int avm_running() { return vm.running; }
int avm_finished() { return vm.finished; }
uint32_t avm_debug_pc() { return m68k_get_reg(nullptr, M68K_REG_PC); }

void avm_debug_dump() {
    if (vm.chip) read_copper();
    char line[160];
    std::snprintf(line, sizeof line, "regs con0=%04X ddf=%04X-%04X diw=%04X-%04X mod=%04X/%04X cop1=%04X%04X n=%d",
                  reg(BPLCON0), reg(DDFSTRT), reg(DDFSTOP), reg(DIWSTRT), reg(DIWSTOP), reg(BPL1MOD), reg(BPL2MOD),
                  reg(COP1LCH), reg(COP1LCL), vm.nmoves);
    log_line(line);
    for (int i = 0; i < vm.nmoves; i++) {
        std::snprintf(line, sizeof line, "  l%d %03X=%04X", int(vm.moves[i].line), vm.moves[i].reg, vm.moves[i].value);
        log_line(line);
    }
}

void avm_set_log(void (*log)(const char* line)) { debug_log = log; }

uint8_t* avm_chip() { return vm.chip; }
uint16_t avm_custom(uint32_t offset) { return reg(offset); }
uint64_t avm_blit_words() { return vm.blit_words; }
int avm_copper_moves(const AvmCopperMove** moves) {
    *moves = vm.moves;
    return vm.nmoves;
}
