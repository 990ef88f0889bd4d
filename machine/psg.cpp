// SN76489 register interface and counters.
#include "machine/psg.h"

#include <cstring>

#include "machine/snd.h"

// 2 dB per attenuation step from a full level of 2400.
const int16_t psg_vol[16] = {2400, 1906, 1514, 1202, 955, 758, 602, 478,
                             380,  302,  239,  190,  151,  120, 95,  0};

void psg_reset(SoundState& s) {
    std::memset(s.psg_period, 0, sizeof s.psg_period);
    std::memset(s.psg_count, 0, sizeof s.psg_count);
    std::memset(s.psg_polarity, 0, sizeof s.psg_polarity);
    std::memset(s.psg_volume, 15, sizeof s.psg_volume);
    s.psg_noise = 0;
    s.psg_latch = 0;
    s.psg_noise_phase = 0;
    s.psg_lfsr = 0x8000;
    s.psg_rem = 0;
}

static void set_noise(SoundState& s, uint8_t v) {
    s.psg_noise = v & 7;
    s.psg_lfsr = 0x8000;
}

void psg_write(SoundState& s, uint8_t v) {
    if (v & 0x80) {  // latch byte: register number and four data bits
        s.psg_latch = (v >> 4) & 7;
        int c = (v >> 5) & 3;
        if (v & 0x10)
            s.psg_volume[c] = v & 15;
        else if (c < 3)
            s.psg_period[c] = uint16_t((s.psg_period[c] & 0x3F0) | (v & 15));
        else
            set_noise(s, v);
        return;
    }
    int r = s.psg_latch, c = r >> 1;  // data byte for the latched register
    if (r & 1)
        s.psg_volume[c] = v & 15;
    else if (r <= 5)
        s.psg_period[c] = uint16_t((s.psg_period[c] & 15) | (v & 63) << 4);
    else
        set_noise(s, v);
}

static inline uint16_t reload(uint16_t period) { return period ? period : 1; }

// One counter step of all four channels; returns their summed level.
static int32_t psg_tick(SoundState& s, uint32_t mute) {
    int32_t out = 0;
    for (int c = 0; c < 3; c++) {
        s.psg_count[c] = uint16_t(s.psg_count[c] - 1);
        if (int16_t(s.psg_count[c]) <= 0) {
            s.psg_polarity[c] ^= 1;
            s.psg_count[c] = reload(s.psg_period[c]);
        }
        if (mute & (1u << c)) continue;
        int32_t amp = psg_vol[s.psg_volume[c] & 15];
        // Periods 0 and 1 toggle too fast to hear: the chip holds a level.
        out += (s.psg_period[c] <= 1 || s.psg_polarity[c]) ? amp : -amp;
    }
    s.psg_count[3] = uint16_t(s.psg_count[3] - 1);
    if (int16_t(s.psg_count[3]) <= 0) {
        s.psg_noise_phase ^= 1;
        if (s.psg_noise_phase) {
            unsigned fb = (s.psg_noise & 4) ? ((s.psg_lfsr ^ (s.psg_lfsr >> 3)) & 1) : (s.psg_lfsr & 1);
            s.psg_lfsr = uint16_t(fb << 15 | s.psg_lfsr >> 1);
        }
        s.psg_count[3] = (s.psg_noise & 3) == 3 ? reload(s.psg_period[2]) : uint16_t(16 << (s.psg_noise & 3));
    }
    if (!(mute & 8)) {
        int32_t amp = psg_vol[s.psg_volume[3] & 15];
        out += (s.psg_lfsr & 1) ? amp : -amp;
    }
    return out;
}

// Steps until a counter expires: it expires on the step that leaves it at
// 0 or below as a signed 16-bit value.
static inline uint32_t steps_to_expiry(uint16_t count) { return count >= 1 && count <= 0x8000 ? count : 1; }

// The level the channels give while no counter expires.
static int32_t psg_level(const SoundState& s, uint32_t mute) {
    int32_t out = 0;
    for (int c = 0; c < 3; c++) {
        if (mute & (1u << c)) continue;
        int32_t amp = psg_vol[s.psg_volume[c] & 15];
        out += (s.psg_period[c] <= 1 || s.psg_polarity[c]) ? amp : -amp;
    }
    if (!(mute & 8)) {
        int32_t amp = psg_vol[s.psg_volume[3] & 15];
        out += (s.psg_lfsr & 1) ? amp : -amp;
    }
    return out;
}

// k steps at once when they hold a run in which no level changes: every
// counter stays above 0, except tone channels at period 0 or 1, which
// expire on every step (their flip-flop toggles k times) but hold a
// constant level. Returns false, with nothing changed, otherwise.
static bool psg_run_steady(SoundState& s, uint32_t k) {
    bool toggling[3];
    for (int c = 0; c < 3; c++) {
        toggling[c] = s.psg_period[c] <= 1 && s.psg_count[c] == 1;
        if (!toggling[c] && steps_to_expiry(s.psg_count[c]) <= k) return false;
    }
    if (steps_to_expiry(s.psg_count[3]) <= k) return false;
    for (int c = 0; c < 3; c++) {
        if (toggling[c]) s.psg_polarity[c] ^= uint8_t(k & 1);
        else s.psg_count[c] = uint16_t(s.psg_count[c] - k);
    }
    s.psg_count[3] = uint16_t(s.psg_count[3] - k);
    return true;
}

int32_t psg_run(SoundState& s, uint32_t clocks, uint32_t mute) {
    uint32_t n = s.psg_rem + clocks;
    if (n < SND_PSG_CLOCKS) {
        s.psg_rem = n;
        return 0;
    }
    int32_t k = int32_t(n / SND_PSG_CLOCKS), sum = 0;
    s.psg_rem = n % SND_PSG_CLOCKS;
    // Between expiries every step gives the same level, so their average is
    // that level exactly.
    if (psg_run_steady(s, uint32_t(k))) return psg_level(s, mute);
    for (int32_t i = 0; i < k; i++) sum += psg_tick(s, mute);
    return sum / k;
}
