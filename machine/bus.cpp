#include "machine/bus.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <zlib.h>

#include "common/files.h"
#include "machine/cpu.h"
#include "machine/snd.h"
#include "machine/vdp.h"

uint8_t g_rom[0x400000];
uint32_t g_rom_size = 0;
uint8_t g_ram[0x10000];
uint8_t g_vram[0x10000];
uint16_t g_cram[64];
uint16_t g_vsram[40];
uint8_t g_vreg[32];
uint8_t g_zram[0x2000];

uint16_t g_pad_buttons[2];
uint8_t pad_data[2];
uint8_t pad_ctrl[2];

// Null until the first gen_map_rom: every access takes the full map.
static constexpr uint32_t PAGE_RAM = 0xE0, PAGE_ROM_END = 0x40;
const uint8_t* g_bus_rd[256] = {};
uint8_t* g_bus_wr[256] = {};

void gen_map_rom(void) {
    for (uint32_t i = PAGE_RAM; i < 256; i++) {
        g_bus_rd[i] = g_ram;
        g_bus_wr[i] = g_ram;
    }
    // A page the dump only partly fills reads 0xFF past its end: the full map.
    for (uint32_t i = 0; i < PAGE_ROM_END; i++)
        g_bus_rd[i] = (uint64_t(i) + 1) << 16 <= g_rom_size ? g_rom + (i << 16) : nullptr;
}

void (*gen_vblank_cb)(void) = nullptr;
void (*gen_frame_cb)(void) = nullptr;

// Input script: pad 1 words keyed by the frame they take effect.
enum { SCRIPT_MAX = 8192, SCRIPT_LINE = 256 };
// Far above any script of SCRIPT_MAX lines with comments.
constexpr uint64_t SCRIPT_FILE_MAX = 16u << 20;
static uint64_t in_frame[SCRIPT_MAX];
static uint16_t in_btn[SCRIPT_MAX];
static int n_in = 0;
static int in_idx = 0;

// --- reads ----------------------------------------------------------------

uint16_t gen_hv_counter(void) {
    // Guard the divisions: the budget is kept >= 1 where it is set, but a
    // snapshot or a test may leave it at 0.
    uint64_t len = g_frame_len ? g_frame_len : 1;
    uint64_t e = (g_icount - g_frame_start) % len;
    uint32_t v = uint32_t(e * 262 / len) & 0xFF;
    uint32_t h = uint32_t(e * 44802 / len % 171);
    return uint16_t(v << 8 | h);
}

// The full word behind a VDP port address; every access has its side effects.
static uint16_t vdp_port_read(uint32_t a) {
    switch ((a & 0x1E) >> 1) {
    case 0: case 1: return vdp_read_data();
    case 2: case 3: return vdp_status();
    case 4: case 5: return gen_hv_counter();
    default: return 0xFFFF;
    }
}

uint8_t pad_read(int port) {
    uint8_t b = uint8_t(g_pad_buttons[port]);
    uint8_t d = pad_data[port];
    uint8_t c = pad_ctrl[port];
    uint8_t nb = uint8_t(~b);  // the lines are low while a button is pressed
    uint8_t lines;
    if (d & 0x40)
        lines = uint8_t((nb & 0x3F) | 0x40);          // Up Down Left Right B C
    else
        lines = uint8_t((nb & 0x03) | ((nb >> 2) & 0x30));  // Up Down 0 0 A Start
    return uint8_t((d & c) | (lines & ~c) | 0x80);
}

static uint8_t io_read8(uint32_t a) {
    switch (a) {
    case 0xA10001: return 0xA0;  // overseas, NTSC, no expansion unit
    case 0xA10003: return pad_read(0);
    case 0xA10005: return pad_read(1);
    case 0xA10007: return 0xFF;
    case 0xA10009: return pad_ctrl[0];
    case 0xA1000B: return pad_ctrl[1];
    case 0xA1000D: return 0;
    case 0xA11100: return snd_bus_granted() ? 0 : 1;
    case 0xA11101: return 0;
    default: return 0xFF;
    }
}

uint8_t gen_read8(uint32_t address) {
    uint32_t a = address & 0xFFFFFF;
    if (a <= 0x3FFFFF) return a < g_rom_size ? g_rom[a] : 0xFF;
    if (a >= 0xE00000) return g_ram[a & 0xFFFF];
    if (a >= 0xA00000 && a <= 0xA0FFFF) return snd_68k_read8(a);
    if (a >= 0xC00000 && a <= 0xC0001F) {
        uint16_t w = vdp_port_read(a);
        return uint8_t(a & 1 ? w : w >> 8);
    }
    return io_read8(a);
}

uint16_t gen_read16(uint32_t address) {
    uint32_t a = address & 0xFFFFFE;
    if (a <= 0x3FFFFF)
        return a < g_rom_size ? uint16_t(g_rom[a] << 8 | g_rom[a + 1]) : 0xFFFF;
    if (a >= 0xE00000) {
        uint32_t i = a & 0xFFFE;
        return uint16_t(g_ram[i] << 8 | g_ram[i + 1]);
    }
    if (a >= 0xC00000 && a <= 0xC0001F) return vdp_port_read(a);
    if (a == 0xA11100) return snd_bus_granted() ? 0 : 0x0100;
    return uint16_t(gen_read8(a) << 8 | gen_read8(a + 1));
}

// A DMA from 68000 memory sees the same map as the 68000.
uint16_t vdp_dma_read(uint32_t addr) { return gen_read16(addr); }

uint32_t gen_read32(uint32_t address) {
    uint32_t hi = gen_read16(address);
    return hi << 16 | gen_read16(address + 2);
}

// --- writes ---------------------------------------------------------------

void gen_write8(uint32_t address, uint8_t v) {
    uint32_t a = address & 0xFFFFFF;
    if (a >= 0xE00000) {
        g_ram[a & 0xFFFF] = v;
        return;
    }
    if (a >= 0xA00000 && a <= 0xA0FFFF) {
        snd_68k_write8(a, v);
        return;
    }
    if (a >= 0xC00000 && a <= 0xC0001F) {
        if (a >= 0xC00010 && a <= 0xC00017) {
            if (a & 1) snd_psg_write(v);
            return;
        }
        uint16_t w = uint16_t(v * 0x0101);
        switch ((a & 0x1E) >> 1) {
        case 0: case 1: vdp_write_data(w); break;
        case 2: case 3: vdp_write_ctl(w); break;
        default: break;
        }
        return;
    }
    switch (a) {
    case 0xA10003: pad_data[0] = v; break;
    case 0xA10005: pad_data[1] = v; break;
    case 0xA10009: pad_ctrl[0] = v; break;
    case 0xA1000B: pad_ctrl[1] = v; break;
    case 0xA11100: snd_set_busreq(v & 1); break;
    case 0xA11200: snd_set_reset((v & 1) == 0); break;
    default: break;  // ROM and unmapped addresses
    }
}

void gen_write16(uint32_t address, uint16_t v) {
    uint32_t a = address & 0xFFFFFE;
    if (a >= 0xE00000) {
        uint32_t i = a & 0xFFFE;
        g_ram[i] = uint8_t(v >> 8);
        g_ram[i + 1] = uint8_t(v);
        return;
    }
    if (a >= 0xC00010 && a <= 0xC00017) {
        snd_psg_write(v);
        return;
    }
    if (a < 0xC00000 || a > 0xC0001F) {
        if (a == 0xA11200)
            snd_set_reset((v & 0x0100) == 0);
        else if (a == 0xA11100)
            snd_set_busreq((v >> 8) & 1);
        else {
            gen_write8(a, uint8_t(v >> 8));
            gen_write8(a + 1, uint8_t(v));
        }
        return;
    }
    switch ((a & 0x1E) >> 1) {
    case 0: case 1: vdp_write_data(v); break;
    case 2: case 3: vdp_write_ctl(v); break;
    default: break;
    }
}

void gen_write32(uint32_t address, uint32_t v) {
    gen_write16(address, uint16_t(v >> 16));
    gen_write16(address + 2, uint16_t(v));
}

// --- events ---------------------------------------------------------------

// Vertical blank starts at 85 % of the frame's budget.
static uint64_t vblank_offset(uint32_t len) { return uint64_t(len) * 17000 / 20000; }

// A zero budget would divide by zero in the HV counter and the sound timing.
static uint32_t frame_budget(void) { return std::max<uint32_t>(g_frame_insns, 1); }

void gen_on_vblank_start(void) {
    g_in_vblank = 1;
    g_vint_flag = 1;
    g_next_vblank = ~uint64_t{0};
    if (gen_vblank_cb) gen_vblank_cb();
    snd_vblank();
}

static void script_apply_due(uint64_t frame) {
    while (in_idx < n_in && in_frame[in_idx] <= frame) {
        g_pad_buttons[0] = in_btn[in_idx];
        in_idx++;
    }
}

void gen_on_frame_start(void) {
    g_in_vblank = 0;
    g_frame += 1;
    g_frame_start = g_next_frame;
    g_frame_len = frame_budget();
    g_next_frame = g_frame_start + g_frame_len;
    g_next_vblank = g_frame_start + vblank_offset(g_frame_len);
    script_apply_due(g_frame);
    snd_sync();
    if (gen_frame_cb) gen_frame_cb();
}

void gen_reset(void) {
    memset(g_ram, 0, sizeof g_ram);
    memset(g_vram, 0, sizeof g_vram);
    memset(g_cram, 0, sizeof g_cram);
    memset(g_vsram, 0, sizeof g_vsram);
    memset(g_vreg, 0, sizeof g_vreg);
    g_icount = 0;
    g_frame = 0;
    g_frame_start = 0;
    g_frame_len = frame_budget();
    g_next_vblank = vblank_offset(g_frame_len);
    g_next_frame = g_frame_len;
    g_in_vblank = 0;
    g_vint_flag = 0;
    in_idx = 0;
    script_apply_due(0);
    snd_reset();
    gen_map_rom();
}

// --- ROM ------------------------------------------------------------------

int gen_set_rom(const uint8_t* data, uint32_t size) {
    if (size < 1 || size > sizeof g_rom) return 0;
    memset(g_rom, 0xFF, sizeof g_rom);
    memcpy(g_rom, data, size);
    g_rom_size = size;
    gen_map_rom();
    return 1;
}

int gen_load_rom(const char* path) {
    // A dump larger than the ROM space keeps its first 4 MiB.
    FILE* f = file_open_read(path, UINT64_MAX, nullptr);
    if (!f) return 0;
    size_t n = fread(g_rom, 1, sizeof g_rom, f);
    fclose(f);
    g_rom_size = uint32_t(n);
    gen_map_rom();
    return n > 0;
}

// --- input script ---------------------------------------------------------

static uint16_t script_buttons(const char* token) {
    static const struct { char c; uint16_t bit; } map[] = {
        {'U', PAD_UP}, {'D', PAD_DOWN}, {'L', PAD_LEFT}, {'R', PAD_RIGHT},
        {'B', PAD_B},  {'C', PAD_C},    {'A', PAD_A},    {'S', PAD_START},
    };
    uint16_t b = 0;
    for (const char* p = token; *p; p++)
        for (const auto& m : map)
            if (*p == m.c) b |= m.bit;
    return b;
}

int gen_load_inputs(const char* path) {
    // Regular files only: a FIFO or a device would never end.
    FILE* f = file_open_read(path, SCRIPT_FILE_MAX, nullptr);
    if (!f) return 0;
    n_in = 0;
    char line[SCRIPT_LINE];
    while (n_in < SCRIPT_MAX && fgets(line, sizeof line, f)) {
        // An over-long line keeps its first 255 characters; the rest is
        // thrown away rather than read as a line of its own.
        if (!strchr(line, '\n')) {
            int ch;
            while ((ch = fgetc(f)) != EOF && ch != '\n') {
            }
        }
        if (line[0] == '#') continue;
        unsigned long long frame = 0;
        char token[64] = "";
        if (sscanf(line, "%llu %63s", &frame, token) < 1) continue;
        in_frame[n_in] = frame;
        in_btn[n_in] = script_buttons(token);
        n_in++;
    }
    fclose(f);
    return 1;
}

int gen_seek_inputs(uint64_t frame) {
    int i = 0;
    while (i < n_in && in_frame[i] <= frame) i++;
    in_idx = i;
    return i;
}

// --- debugging ------------------------------------------------------------

void gen_state_crcs(uint32_t out[4]) {
    out[0] = uint32_t(crc32(0L, g_ram, sizeof g_ram));
    out[1] = uint32_t(crc32(0L, g_vram, sizeof g_vram));
    uLong c = crc32(0L, reinterpret_cast<const Bytef*>(g_cram), sizeof g_cram);
    c = crc32(c, reinterpret_cast<const Bytef*>(g_vsram), sizeof g_vsram);
    c = crc32(c, g_vreg, sizeof g_vreg);
    out[2] = uint32_t(c);
    out[3] = uint32_t(crc32(0L, g_zram, sizeof g_zram));
}
