// A console with no 68000 program: the tests move the instruction counter
// themselves and raise the bus events the runtime's step would raise, so the
// sound side runs exactly as it does under a game.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "machine/bus.h"
#include "machine/cpu.h"
#include "machine/snd.h"
#include "tests/support/testdata.h"

namespace sndtest {

inline void boot(uint32_t budget = 20000) {
    static uint8_t rom[0x400];
    std::memset(rom, 0, sizeof rom);
    rom[1] = 0xFF; rom[2] = 0xFF; rom[3] = 0x00;  // SSP 0x00FFFF00
    rom[6] = 0x02;                                // PC 0x200
    ASSERT_EQ(gen_set_rom(rom, sizeof rom), 1);
    g_frame_insns = budget;
    gen_vblank_cb = nullptr;
    gen_frame_cb = nullptr;
    gen_reset();
    std::memset(g_zram, 0, sizeof g_zram);
    snd_set_levels(100, 100);
    g_psg_mute = 0;
}

inline std::vector<uint8_t> blob(const char* path) {
    std::vector<uint8_t> b;
    EXPECT_TRUE(vt::read_file(path, b)) << path;
    return b;
}

// Copies a Z80 program to the start of sound RAM and releases the reset line.
inline void start_z80(const std::vector<uint8_t>& code) {
    std::memcpy(g_zram, code.data(), std::min(code.size(), sizeof g_zram));
    gen_write8(0xA11200, 1);
}

// Moves the 68000 on by n instructions within the current frame.
inline void advance(uint64_t n) {
    g_icount += n;
    snd_sync();
}

// The rest of the current frame: vertical blank (if still due), then the
// next frame's start.
inline void run_frame() {
    if (!g_in_vblank) {
        g_icount = std::max(g_icount, g_next_vblank);
        gen_on_vblank_start();
    }
    g_icount = g_next_frame;
    gen_on_frame_start();
}

// An FM register write by the 68000 through the Z80's window (9-bit address).
inline void fm_write(uint32_t reg, uint8_t v) {
    gen_write8(0xA04000 + (reg >= 0x100 ? 2 : 0), uint8_t(reg));
    gen_write8(0xA04001 + (reg >= 0x100 ? 2 : 0), v);
}

// FNV-1a over every output frame in the ring (drained) and then the sound
// part's saved state: one frame's step of a golden digest.
inline void digest_frame(uint64_t& h) {
    auto mix = [&](uint64_t v, int bytes) {
        for (int i = 0; i < bytes; i++) h = (h ^ ((v >> (8 * i)) & 0xFF)) * 1099511628211ull;
    };
    uint32_t buf[4096];
    int n;
    while ((n = snd_read(buf, 4096)) > 0)
        for (int i = 0; i < n; i++) mix(buf[i], 4);
    std::vector<uint8_t> part(snd_state_size());
    snd_state_save(part.data());
    for (uint8_t b : part) mix(b, 1);
}

// Drains the ring into `out` (left, right interleaved).
inline void drain(std::vector<int16_t>& out) {
    uint32_t buf[4096];
    int n;
    while ((n = snd_read(buf, 4096)) > 0)
        for (int i = 0; i < n; i++) {
            out.push_back(int16_t(buf[i] & 0xFFFF));
            out.push_back(int16_t(buf[i] >> 16));
        }
}

}  // namespace sndtest
