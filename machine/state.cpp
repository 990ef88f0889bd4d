// Machine snapshot: field-by-field little-endian copies of the runtime, bus,
// VDP port and sound state, with the frame timing rebuilt on load.
#include "machine/state.h"

#include <algorithm>
#include <cstring>

#include "machine/bus.h"
#include "machine/cpu.h"
#include "machine/snd.h"
#include "machine/vdp.h"

namespace {

// Bus part offsets, from the start of the bus part (the version word).
enum : uint32_t {
    B_VERSION = 0, B_RAM = 4, B_ZRAM = 65540, B_VRAM = 73732, B_CRAM = 139268, B_VSRAM = 139396,
    B_VREG = 139476, B_PADS = 139508, B_ICOUNT = 139512, B_FRAME = 139520, B_NEXT_VBLANK = 139528,
    B_NEXT_FRAME = 139536, B_IN_VBLANK = 139544, B_VINT_FLAG = 139548, B_CTL_PENDING = 139552,
    B_VADDR = 139556, B_VCODE = 139560, B_DMA_FILL = 139564, B_PAD_CTRL = 139568, B_PAD_DATA = 139570,
    B_SOUND = 139572,
};
static_assert(B_SOUND == MACHINE_STATE_BUS_SIZE);
static_assert(MACHINE_STATE_SND_SIZE == SND_STATE_SIZE);

void put_words(uint8_t* p, const uint16_t* w, int n) {
    for (int i = 0; i < n; i++) le_put16(p + 2 * i, w[i]);
}
void get_words(const uint8_t* p, uint16_t* w, int n) {
    for (int i = 0; i < n; i++) w[i] = le_get16(p + 2 * i);
}

// The frame budget, never 0 (the bus uses the same floor).
uint32_t budget(void) { return std::max<uint32_t>(g_frame_insns, 1); }

// The longest frame a running machine can be in: the current budget, or the
// console's full-speed budget a block may have been saved under.
constexpr uint64_t FULL_SPEED_BUDGET = 20000;
uint64_t longest_frame(void) { return std::max<uint64_t>(budget(), FULL_SPEED_BUDGET); }

// Frame counts past this would overflow the sound side's master-clock time.
constexpr uint64_t FRAME_LIMIT = ~uint64_t{0} / SND_FRAME_CLOCKS - 4;

// The counters and event times of a running machine: the next frame start
// and vertical blank (unless already passed this frame) lie between the
// current count and one frame ahead; every frame takes at least one
// instruction; and the sound side's clock lies within a frame of the
// 68000's position. Anything else is a damaged block, and loading it would
// send a catch-up chasing a target billions of frames away.
bool timing_ok(const uint8_t* b) {
    uint64_t icount = le_get64(b + B_ICOUNT), frame = le_get64(b + B_FRAME);
    uint64_t next_vblank = le_get64(b + B_NEXT_VBLANK), next_frame = le_get64(b + B_NEXT_FRAME);
    if (frame > FRAME_LIMIT || frame > icount) return false;
    if (next_frame < icount || next_frame - icount > longest_frame()) return false;
    bool vblank_passed = next_vblank == ~uint64_t{0};
    if (!vblank_passed && (next_vblank < icount || next_vblank > next_frame)) return false;
    // The sound side is caught up at every frame start and may run up to
    // one Z80 instruction past the 68000; a frame either way is generous.
    uint64_t clock = snd_state_clock(b + B_SOUND);
    uint64_t lo = frame ? (frame - 1) * SND_FRAME_CLOCKS : 0;
    uint64_t hi = (frame + 2) * uint64_t(SND_FRAME_CLOCKS);
    return clock >= lo && clock <= hi;
}

}  // namespace

uint64_t gen_state_size(void) { return MACHINE_STATE_BUS_SIZE + snd_state_size(); }
uint64_t cpu_state_size(void) { return MACHINE_STATE_CPU_SIZE + gen_state_size(); }

void gen_state_save(uint8_t* b) {
    le_put32(b + B_VERSION, MACHINE_STATE_VERSION);
    std::memcpy(b + B_RAM, g_ram, sizeof g_ram);
    std::memcpy(b + B_ZRAM, g_zram, sizeof g_zram);
    std::memcpy(b + B_VRAM, g_vram, sizeof g_vram);
    put_words(b + B_CRAM, g_cram, 64);
    put_words(b + B_VSRAM, g_vsram, 40);
    std::memcpy(b + B_VREG, g_vreg, 32);
    put_words(b + B_PADS, g_pad_buttons, 2);
    le_put64(b + B_ICOUNT, g_icount);
    le_put64(b + B_FRAME, g_frame);
    le_put64(b + B_NEXT_VBLANK, g_next_vblank);
    le_put64(b + B_NEXT_FRAME, g_next_frame);
    le_put32(b + B_IN_VBLANK, uint32_t(g_in_vblank));
    le_put32(b + B_VINT_FLAG, uint32_t(g_vint_flag));
    le_put32(b + B_CTL_PENDING, uint32_t(ctl_pending));
    le_put32(b + B_VADDR, vaddr);
    le_put32(b + B_VCODE, uint32_t(vcode));
    le_put32(b + B_DMA_FILL, uint32_t(dma_fill_pending));
    std::memcpy(b + B_PAD_CTRL, pad_ctrl, 2);
    std::memcpy(b + B_PAD_DATA, pad_data, 2);
    snd_state_save(b + B_SOUND);
}

// Everything is checked before anything is replaced, so a refused block
// leaves the running machine exactly as it was.
static int gen_state_check(const uint8_t* b) {
    return le_get32(b + B_VERSION) == MACHINE_STATE_VERSION && snd_state_check(b + B_SOUND) && timing_ok(b);
}

int gen_state_load(const uint8_t* b) {
    if (!gen_state_check(b)) return 0;
    std::memcpy(g_ram, b + B_RAM, sizeof g_ram);
    std::memcpy(g_zram, b + B_ZRAM, sizeof g_zram);
    std::memcpy(g_vram, b + B_VRAM, sizeof g_vram);
    get_words(b + B_CRAM, g_cram, 64);
    get_words(b + B_VSRAM, g_vsram, 40);
    std::memcpy(g_vreg, b + B_VREG, 32);
    get_words(b + B_PADS, g_pad_buttons, 2);
    g_icount = le_get64(b + B_ICOUNT);
    g_frame = le_get64(b + B_FRAME);
    g_next_vblank = le_get64(b + B_NEXT_VBLANK);
    g_next_frame = le_get64(b + B_NEXT_FRAME);
    g_in_vblank = int32_t(le_get32(b + B_IN_VBLANK));
    g_vint_flag = int32_t(le_get32(b + B_VINT_FLAG));
    ctl_pending = int32_t(le_get32(b + B_CTL_PENDING));
    vaddr = le_get32(b + B_VADDR);
    vcode = int32_t(le_get32(b + B_VCODE));
    dma_fill_pending = int32_t(le_get32(b + B_DMA_FILL));
    std::memcpy(pad_ctrl, b + B_PAD_CTRL, 2);
    std::memcpy(pad_data, b + B_PAD_DATA, 2);

    // The interrupted frame ends where it would have; its start and length
    // follow from the current budget so the HV counter and the sound side's
    // time base continue smoothly even when the budget setting changed.
    uint64_t f = budget();
    g_frame_start = g_next_frame >= f ? g_next_frame - f : 0;
    g_frame_start = std::min(g_frame_start, g_icount);
    g_frame_len = uint32_t(std::max<uint64_t>(f, g_next_frame - g_frame_start));

    return snd_state_load(b + B_SOUND);
}

void cpu_state_save(uint8_t* b) {
    for (int i = 0; i < 8; i++) {
        le_put32(b + 4 * i, R.d[i]);
        le_put32(b + 32 + 4 * i, R.a[i]);
    }
    le_put32(b + 64, R.other_sp);
    le_put32(b + 68, cpu_cur_pc);  // where the frame stopped: the resume point
    b[72] = R.x;
    b[73] = R.n;
    b[74] = R.z;
    b[75] = R.v;
    b[76] = R.c;
    b[77] = R.sys;
    b[78] = b[79] = 0;
    le_put32(b + 80, cpu_cur_pc);
    gen_state_save(b + MACHINE_STATE_CPU_SIZE);
}

int cpu_state_load(const uint8_t* b) {
    if (!gen_state_load(b + MACHINE_STATE_CPU_SIZE)) return 0;
    R.other_sp = le_get32(b + 64);
    R.pc = le_get32(b + 68);
    R.x = b[72] & 1;
    R.n = b[73] & 1;
    R.z = b[74] & 1;
    R.v = b[75] & 1;
    R.c = b[76] & 1;
    R.sys = b[77] & 0xA7;
    for (int i = 0; i < 8; i++) {
        R.d[i] = le_get32(b + 4 * i);
        R.a[i] = le_get32(b + 32 + 4 * i);
    }
    cpu_cur_pc = le_get32(b + 80);
    return 1;
}
