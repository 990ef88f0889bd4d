// Sound side: Z80 memory map, catch-up loop, mix, high-pass and ring, and
// the sound part of the machine snapshot.
#include "machine/snd.h"

#include <cstring>

#include "machine/bus.h"
#include "machine/cpu.h"
#include "machine/psg.h"
#include "machine/byteorder.h"
#include "machine/ym.h"
#include "platform/z80/z80_exec.h"

SoundState S;
uint32_t g_psg_mute = 0;

namespace {

uint32_t ring[SND_RING_FRAMES];  // left sample in the low half, right in the high half
uint32_t ring_w, ring_r;         // frames written and read; index = count % size
int fm_gain = 256, psg_gain = 256;
bool set_up = false;
// A Z80 access through the bank window reaches the 68000 bus; nothing there
// may start a second catch-up inside the running one.
bool syncing = false;
// Scratch for the FM chip's current stream when a snapshot is checked.
uint8_t fm_probe[SND_FM_PART_MAX];

// Output frames that fell due during a catch-up but are not made yet. They
// are made in blocks so every register write still lands between the same
// two frames as it would one frame at a time. The FM chip and the PSG never
// affect each other, so each is brought up to date only before the Z80
// touches it in a way that matters (FM status reads included: the timer
// flags move with the samples; address writes and writes that change
// nothing the chip generates from do not); both are finished and mixed at
// the end of the catch-up.
enum : uint32_t { BLOCK_MAX = 1024 };
uint32_t pending = 0;   // frames due since the last mix
uint32_t fm_made = 0;   // of those, made by the FM chip
uint32_t psg_made = 0;  // and by the PSG
ymfm::ym2612::output_data fm_block[BLOCK_MAX];
int32_t psg_block[BLOCK_MAX];
void make_fm(void);
void make_psg(void);
void make_pending(void);

// The Z80 runs from one event of the catch-up to the next (the target, the
// withdrawal of an interrupt request) without stopping at every output
// frame; the frames that fell due are counted when the Z80 reaches a chip,
// from the time its current instruction began.
bool in_run = false;
uint64_t run_clock;   // S.clock when the running stretch began
uint32_t run_cycles;  // the Z80's T-state count then
void count_due_now(void);

void bank_write(uint8_t v) { S.bank = (uint32_t(v & 1) << 8 | S.bank >> 1) & 0x1FF; }

// 0xA00000-0xA0FFFF seen from the Z80 would be the Z80's own bus.
bool bank_is_self(void) { return S.bank == 0x140 || S.bank == 0x141; }

// Everything past the Z80's own RAM; kept out of line so the decoder's
// inlined accesses stay small.
__attribute__((noinline)) uint8_t z_read_other(uint16_t a) {
    if (a <= 0x5FFF) {
        count_due_now();
        make_fm();
        return ym_status();
    }
    if (a >= 0x8000 && !bank_is_self()) return gen_read8(S.bank << 15 | (a & 0x7FFF));
    return 0xFF;
}

__attribute__((noinline)) void z_write_other(uint16_t a, uint8_t v) {
    if (a <= 0x5FFF) {
        if (ym_write_changes_output(a & 3, v)) {
            count_due_now();
            make_fm();
        }
        ym_write(a & 3, v);
    } else if (a <= 0x60FF) {
        bank_write(v);
    } else if ((a & 0xFFF9) == 0x7F11) {
        if (psg_write_changes_sound(S, v)) {
            count_due_now();
            make_psg();
        }
        psg_write(S, v);
    } else if (a >= 0x8000) {
        // Only work RAM takes writes through the window: the Z80 must not
        // reach the 68000's I/O and VDP ports by accident.
        uint32_t target = S.bank << 15 | (a & 0x7FFF);
        if ((S.bank << 15) >= 0xE00000) gen_write8(target, v);
    }
}

inline uint8_t z_read_map(uint16_t a) { return a <= 0x3FFF ? g_zram[a & 0x1FFF] : z_read_other(a); }
inline void z_write_map(uint16_t a, uint8_t v) {
    if (a <= 0x3FFF)
        g_zram[a & 0x1FFF] = v;
    else
        z_write_other(a, v);
}

uint8_t z_read(void*, uint16_t a) { return z_read_map(a); }
void z_write(void*, uint16_t a, uint8_t v) { z_write_map(a, v); }

uint8_t z_in(void*, uint16_t) { return 0xFF; }
void z_out(void*, uint16_t, uint8_t) {}

// The same map compiled into the decoder the catch-up runs.
struct SoundBus {
    static Z80_INLINE uint8_t read(Z80Cpu*, uint16_t a) { return z_read_map(a); }
    static Z80_INLINE void write(Z80Cpu*, uint16_t a, uint8_t v) { z_write_map(a, v); }
    static Z80_INLINE uint8_t in(Z80Cpu*, uint16_t) { return 0xFF; }
    static Z80_INLINE void out(Z80Cpu*, uint16_t, uint8_t) {}
    static Z80_INLINE bool plain(uint16_t a) { return a <= 0x3FFF; }  // sound RAM
};
using SoundZ80 = z80_exec::Exec<SoundBus>;

void attach_z80(void) {
    S.z80.read = z_read;
    S.z80.write = z_write;
    S.z80.in = z_in;
    S.z80.out = z_out;
    S.z80.user = nullptr;
}

int16_t clamp16(int64_t v) { return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

// The mix input of every frame of a block (FM at three quarters, both
// sources at their levels, in the high-pass's 8-bit fraction), left then
// right. Nothing here carries from frame to frame, so with levels up to four
// times full (the chip's samples stay within +-2^16, the PSG's within
// +-2^14) it is made in 32 bits over the whole block in wide steps.
int32_t mix_in[BLOCK_MAX][2];

bool levels_fit_32(void) { return fm_gain >= 0 && fm_gain <= 1024 && psg_gain >= 0 && psg_gain <= 1024; }

void mix_levels(uint32_t n) {
    const int32_t fg = fm_gain, pg = psg_gain;
    for (uint32_t k = 0; k < n; k++) {
        const int32_t psg = psg_block[k] * pg / 256;
        mix_in[k][0] = ((fm_block[k].data[0] * 3 / 4) * fg / 256 + psg) * 256;
        mix_in[k][1] = ((fm_block[k].data[1] * 3 / 4) * fg / 256 + psg) * 256;
    }
}

// Mixes the first n frames of the blocks into the ring: the levels, a
// DC-blocking high-pass and a 16-bit clamp, the filter state and ring
// position held in locals. Levels beyond the 32-bit range take the same
// steps in 64 bits, frame by frame.
void mix_block(uint32_t n) {
    const bool narrow = levels_fit_32();
    if (narrow) mix_levels(n);
    int32_t dx[2] = {S.dc_x[0], S.dc_x[1]}, dy[2] = {S.dc_y[0], S.dc_y[1]};
    uint32_t w = ring_w, r = ring_r;
    const int64_t fg = fm_gain, pg = psg_gain;
    for (uint32_t k = 0; k < n; k++) {
        const int64_t psg = narrow ? 0 : int64_t(psg_block[k]) * pg / 256;
        uint16_t out[2];
        for (int i = 0; i < 2; i++) {
            const int64_t x = narrow ? int64_t(mix_in[k][i])
                                     : ((int64_t(fm_block[k].data[i]) * 3 / 4) * fg / 256 + psg) * 256;
            // >> on the signed product rounds down.
            int64_t y = x - dx[i] + ((int64_t(dy[i]) * 65225) >> 16);
            dx[i] = int32_t(x);
            dy[i] = int32_t(y);
            out[i] = uint16_t(clamp16(y >> 8));
        }
        if (w - r >= SND_RING_FRAMES) r++;  // full: drop the oldest
        ring[w % SND_RING_FRAMES] = uint32_t(out[0]) | uint32_t(out[1]) << 16;
        w++;
    }
    for (int i = 0; i < 2; i++) {
        S.dc_x[i] = dx[i];
        S.dc_y[i] = dy[i];
    }
    ring_w = w;
    ring_r = r;
}

void make_fm(void) {
    if (fm_made == pending) return;
    ym_generate(fm_block + fm_made, pending - fm_made);
    fm_made = pending;
}

void make_psg(void) {
    if (psg_made == pending) return;
    psg_run_block(S, SND_SAMPLE_CLOCKS, g_psg_mute, psg_block + psg_made, pending - psg_made);
    psg_made = pending;
}

// Counts the output frames due by `now` (master clocks).
void count_due(uint64_t now) {
    while (S.next_sample <= now) {
        if (pending == BLOCK_MAX) make_pending();
        pending++;
        S.next_sample += SND_SAMPLE_CLOCKS;
    }
}

void count_due_now(void) {
    if (in_run) count_due(run_clock + uint64_t(SND_Z80_CLOCKS) * uint32_t(z80_exec::op_start - run_cycles));
}

void make_pending(void) {
    uint32_t n = pending;
    if (!n) return;
    make_fm();
    make_psg();
    pending = fm_made = psg_made = 0;
    mix_block(n);
}

// --- snapshot fields ----------------------------------------------------------

// The Z80 record without its callbacks and user pointer (40 zero bytes).
void z80_put(uint8_t* b, const Z80Cpu& z) {
    le_put32(b + 40, z.cycles);
    const uint16_t words[12] = {z.bc, z.de, z.hl, z.ix, z.iy, z.sp, z.pc, z.wz, z.af2, z.bc2, z.de2, z.hl2};
    for (int i = 0; i < 12; i++) le_put16(b + 44 + 2 * i, words[i]);
    const uint8_t bytes[12] = {z.a, z.f, z.i, z.r, z.im, z.iff1, z.iff2, z.halted, z.ei_delay, z.q,
                               z.int_pending, z.int_data};
    std::memcpy(b + 68, bytes, 12);
}

void z80_get(const uint8_t* b, Z80Cpu& z) {
    z.cycles = le_get32(b + 40);
    uint16_t* words[12] = {&z.bc, &z.de, &z.hl, &z.ix, &z.iy, &z.sp, &z.pc, &z.wz, &z.af2, &z.bc2, &z.de2, &z.hl2};
    for (int i = 0; i < 12; i++) *words[i] = le_get16(b + 44 + 2 * i);
    uint8_t* bytes[12] = {&z.a, &z.f, &z.i, &z.r, &z.im, &z.iff1, &z.iff2, &z.halted, &z.ei_delay, &z.q,
                          &z.int_pending, &z.int_data};
    for (int i = 0; i < 12; i++) *bytes[i] = b[68 + i];
}

}  // namespace

void snd_init(void) {
    if (set_up) return;
    ym_init();
    set_up = true;
}

void snd_reset(void) {
    snd_init();
    std::memset(&S, 0, sizeof S);
    z80_init(&S.z80);
    attach_z80();
    psg_reset(S);
    ym_reset();
    S.reset = 1;
    S.next_sample = SND_SAMPLE_CLOCKS;
    ring_w = ring_r = 0;
}

void snd_sync(void) {
    if (syncing) return;
    uint64_t len = g_frame_len ? g_frame_len : 1;
    uint64_t into = g_icount > g_frame_start ? g_icount - g_frame_start : 0;
    uint64_t target = g_frame * SND_FRAME_CLOCKS + into * SND_FRAME_CLOCKS / len;
    if (S.clock >= target) return;
    syncing = true;
    while (S.clock < target) {
        if (S.busreq || S.reset) {
            S.clock = target;  // the Z80 stands still; sound keeps coming
        } else {
            // Nothing outside the Z80 changes before the target or the
            // withdrawal of a pending interrupt request, so the instructions
            // up to the first that reaches one of those run in one go; then
            // the same checks as after a single step.
            uint64_t until = target;
            if (S.z80.int_pending && S.int_end < until) until = S.int_end;
            uint64_t span = until > S.clock ? until - S.clock : 1;
            if (span > SND_FRAME_CLOCKS) span = SND_FRAME_CLOCKS;  // stopping early is harmless
            uint32_t budget = uint32_t((span + SND_Z80_CLOCKS - 1) / SND_Z80_CLOCKS);
            run_clock = S.clock;
            run_cycles = S.z80.cycles;
            in_run = true;
            S.clock += uint64_t(SND_Z80_CLOCKS) * SoundZ80::run(&S.z80, budget);
            in_run = false;
        }
        if (S.z80.int_pending && S.clock >= S.int_end) S.z80.int_pending = 0;  // withdrawn unanswered
        count_due(S.clock);
    }
    make_pending();
    syncing = false;
}

void snd_vblank(void) {
    snd_sync();
    if (S.busreq || S.reset) return;
    z80_gen_int(&S.z80, 0xFF);
    S.int_end = S.clock + SND_INT_HOLD_CLOCKS;
}

uint8_t snd_68k_read8(uint32_t addr) {
    snd_sync();
    uint32_t a = addr & 0xFFFF;
    if (a <= 0x3FFF) return g_zram[a & 0x1FFF];
    if (a <= 0x5FFF) return ym_status();
    return 0xFF;
}

void snd_68k_write8(uint32_t addr, uint8_t v) {
    snd_sync();
    uint32_t a = addr & 0xFFFF;
    if (a <= 0x3FFF)
        g_zram[a & 0x1FFF] = v;
    else if (a <= 0x5FFF)
        ym_write(a & 3, v);
    else if (a <= 0x60FF)
        bank_write(v);
    else if ((a & 0xFFF9) == 0x7F11)
        psg_write(S, v);
}

void snd_psg_write(uint16_t v) {
    snd_sync();
    psg_write(S, uint8_t(v));
}

void snd_set_busreq(int level) {
    snd_sync();
    S.busreq = level ? 1 : 0;
}

void snd_set_reset(int level) {
    snd_sync();
    if (level && !S.reset) {  // a rising edge restarts the Z80 and the FM chip
        z80_init(&S.z80);
        attach_z80();
        ym_reset();
    }
    S.reset = level ? 1 : 0;
}

int snd_bus_granted(void) { return S.busreq == 1 && S.reset == 0; }

void snd_set_levels(int fm_percent, int psg_percent) {
    fm_gain = fm_percent * 256 / 100;
    psg_gain = psg_percent * 256 / 100;
}

int snd_read(uint32_t* out, int max) {
    if (max <= 0) return 0;
    uint32_t n = ring_w - ring_r;
    if (n > uint32_t(max)) n = uint32_t(max);
    for (uint32_t i = 0; i < n; i++) out[i] = ring[(ring_r + i) % SND_RING_FRAMES];
    ring_r += n;
    return int(n);
}

uint32_t snd_available(void) { return ring_w - ring_r; }

void snd_psg_regs(uint8_t volumes[4], uint16_t periods[3], uint8_t* noise) {
    std::memcpy(volumes, S.psg_volume, 4);
    std::memcpy(periods, S.psg_period, sizeof S.psg_period);
    *noise = S.psg_noise;
}

// --- snapshot -----------------------------------------------------------------

uint32_t snd_state_size(void) { return SND_STATE_SIZE; }

void snd_state_save(uint8_t* b) {
    std::memset(b, 0, SND_STATE_SIZE);  // padding and unused FM bytes are zero
    z80_put(b, S.z80);
    le_put64(b + 80, S.clock);
    le_put64(b + 88, S.next_sample);
    le_put64(b + 96, S.int_end);
    le_put32(b + 104, uint32_t(S.busreq));
    le_put32(b + 108, uint32_t(S.reset));
    le_put32(b + 112, S.bank);
    for (int i = 0; i < 3; i++) le_put16(b + 116 + 2 * i, S.psg_period[i]);
    std::memcpy(b + 122, S.psg_volume, 4);
    b[126] = S.psg_noise;
    b[127] = S.psg_latch;
    for (int i = 0; i < 4; i++) le_put16(b + 128 + 2 * i, S.psg_count[i]);
    std::memcpy(b + 136, S.psg_polarity, 3);
    b[139] = S.psg_noise_phase;
    le_put16(b + 140, S.psg_lfsr);
    le_put32(b + 144, S.psg_rem);
    for (int i = 0; i < 2; i++) {
        le_put32(b + 148 + 4 * i, uint32_t(S.dc_x[i]));
        le_put32(b + 156 + 4 * i, uint32_t(S.dc_y[i]));
    }
    snd_init();
    le_put32(b + 168, ym_state_save(b + SND_FM_PART_OFFSET));
}

uint64_t snd_state_clock(const uint8_t* b) { return le_get64(b + 80); }

int snd_state_check(const uint8_t* b) {
    // The next output frame is always due within one frame's time ahead
    // (the catch-up leaves it past the clock), and an interrupt request is
    // withdrawn at most one hold after it was raised. A time behind the
    // clock would make the catch-up produce frames without end.
    uint64_t clock = le_get64(b + 80), next_sample = le_get64(b + 88), int_end = le_get64(b + 96);
    if (next_sample <= clock || next_sample - clock > SND_SAMPLE_CLOCKS) return 0;
    if (int_end > clock && int_end - clock > SND_INT_HOLD_CLOCKS) return 0;
    uint32_t len = le_get32(b + 168);
    if (len < 8 || len > SND_FM_PART_MAX) return 0;
    // The chip's stream has one fixed length for this build: any other
    // length is a damaged block or one from another build, and loading it
    // would leave the chip half restored.
    snd_init();
    uint32_t current = ym_state_save(fm_probe);
    return current != 0 && len == current && ym_state_check(b + SND_FM_PART_OFFSET, len);
}

int snd_state_load(const uint8_t* b) {
    if (!snd_state_check(b)) return 0;
    z80_get(b, S.z80);
    attach_z80();
    S.clock = le_get64(b + 80);
    S.next_sample = le_get64(b + 88);
    S.int_end = le_get64(b + 96);
    // Values are brought into range so a damaged block cannot index outside
    // the tables or stall the PSG.
    S.busreq = le_get32(b + 104) ? 1 : 0;
    S.reset = le_get32(b + 108) ? 1 : 0;
    S.bank = le_get32(b + 112) & 0x1FF;
    for (int i = 0; i < 3; i++) S.psg_period[i] = le_get16(b + 116 + 2 * i) & 0x3FF;
    for (int i = 0; i < 4; i++) S.psg_volume[i] = b[122 + i] & 15;
    S.psg_noise = b[126] & 7;
    S.psg_latch = b[127] & 7;
    for (int i = 0; i < 4; i++) S.psg_count[i] = le_get16(b + 128 + 2 * i);
    for (int i = 0; i < 3; i++) S.psg_polarity[i] = b[136 + i] & 1;
    S.psg_noise_phase = b[139] & 1;
    S.psg_lfsr = le_get16(b + 140);
    S.psg_rem = le_get32(b + 144) % SND_PSG_CLOCKS;
    for (int i = 0; i < 2; i++) {
        S.dc_x[i] = int32_t(le_get32(b + 148 + 4 * i));
        S.dc_y[i] = int32_t(le_get32(b + 156 + 4 * i));
    }
    ring_w = ring_r = 0;
    return ym_state_load(b + SND_FM_PART_OFFSET, le_get32(b + 168));
}
