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

bool psg_write_changes_sound(const SoundState& s, uint8_t v) {
    int r = (v & 0x80) ? (v >> 4) & 7 : s.psg_latch, c = r >> 1;
    if (r & 1) return s.psg_volume[c] != (v & 15);
    if (r == 6) return true;  // noise control: restarts the shift register
    uint16_t p = (v & 0x80) ? uint16_t((s.psg_period[c] & 0x3F0) | (v & 15))
                            : uint16_t((s.psg_period[c] & 15) | (v & 63) << 4);
    return p != s.psg_period[c];
}

static inline uint16_t reload(uint16_t period) { return period ? period : 1; }

// Steps until a counter expires: it expires on the step that leaves it at
// 0 or below as a signed 16-bit value.
static inline uint32_t steps_to_expiry(uint16_t count) { return count >= 1 && count <= 0x8000 ? count : 1; }

// k counter steps of one tone channel, by runs between its expiries; returns
// the sum of the levels it gives after each step (0 when muted).
static int32_t tone_run(SoundState& s, int c, uint32_t k, bool muted) {
    const int32_t amp = muted ? 0 : psg_vol[s.psg_volume[c] & 15];
    // Periods 0 and 1 toggle too fast to hear: the chip holds a level.
    const bool held = s.psg_period[c] <= 1;
    if (held && s.psg_count[c] == 1) {  // expires on every step, reloading 1
        s.psg_polarity[c] ^= uint8_t(k & 1);
        return int32_t(k) * amp;
    }
    int32_t level = (held || s.psg_polarity[c]) ? amp : -amp, sum = 0;
    for (uint32_t left = k; left;) {
        uint32_t e = steps_to_expiry(s.psg_count[c]);
        if (e > left) {
            s.psg_count[c] = uint16_t(s.psg_count[c] - left);
            return sum + int32_t(left) * level;
        }
        sum += int32_t(e - 1) * level;
        s.psg_polarity[c] ^= 1;
        s.psg_count[c] = reload(s.psg_period[c]);
        level = (held || s.psg_polarity[c]) ? amp : -amp;
        sum += level;
        left -= e;
    }
    return sum;
}

// The same for the noise channel: its register shifts on every second
// expiry, and it reloads from its rate or from tone channel 2's period.
static int32_t noise_run(SoundState& s, uint32_t k, bool muted) {
    const int32_t amp = muted ? 0 : psg_vol[s.psg_volume[3] & 15];
    const uint16_t period = (s.psg_noise & 3) == 3 ? reload(s.psg_period[2]) : uint16_t(16 << (s.psg_noise & 3));
    int32_t level = (s.psg_lfsr & 1) ? amp : -amp, sum = 0;
    for (uint32_t left = k; left;) {
        uint32_t e = steps_to_expiry(s.psg_count[3]);
        if (e > left) {
            s.psg_count[3] = uint16_t(s.psg_count[3] - left);
            return sum + int32_t(left) * level;
        }
        sum += int32_t(e - 1) * level;
        s.psg_noise_phase ^= 1;
        if (s.psg_noise_phase) {
            unsigned fb = (s.psg_noise & 4) ? ((s.psg_lfsr ^ (s.psg_lfsr >> 3)) & 1) : (s.psg_lfsr & 1);
            s.psg_lfsr = uint16_t(fb << 15 | s.psg_lfsr >> 1);
        }
        s.psg_count[3] = period;
        level = (s.psg_lfsr & 1) ? amp : -amp;
        sum += level;
        left -= e;
    }
    return sum;
}

int32_t psg_run(SoundState& s, uint32_t clocks, uint32_t mute) {
    uint32_t n = s.psg_rem + clocks;
    if (n < SND_PSG_CLOCKS) {
        s.psg_rem = n;
        return 0;
    }
    uint32_t k = n / SND_PSG_CLOCKS;
    s.psg_rem = n % SND_PSG_CLOCKS;
    // The channels never read each other's counters within a step, so each
    // can take all k steps on its own; the average is over their sum.
    int32_t sum = 0;
    for (int c = 0; c < 3; c++) sum += tone_run(s, c, k, (mute >> c) & 1);
    sum += noise_run(s, k, (mute >> 3) & 1);
    return sum / int32_t(k);
}

namespace {

// Counter steps of each output frame in a block (0 when none fell due).
enum : uint32_t { PSG_BLOCK = 1024 };
uint32_t block_steps[PSG_BLOCK];

// A silent channel still counts: its counter and polarity (or shift
// register) move on by `left` steps as they would a frame at a time, but
// only its expiries need visiting.
void tone_skip(uint16_t& count, uint8_t& polarity, uint16_t period, bool held, uint64_t left) {
    while (left) {
        if (held && count == 1) {  // expires on every step, reloading 1
            polarity ^= uint8_t(left & 1);
            return;
        }
        uint32_t e = steps_to_expiry(count);
        if (e > left) {
            count = uint16_t(count - left);
            return;
        }
        polarity ^= 1;
        count = period;
        left -= e;
    }
}

// One tone channel across a block, its counter and polarity in registers;
// frame for frame the same as tone_run.
void tone_block(SoundState& s, int c, uint32_t n, uint64_t total, bool muted, int32_t* acc) {
    const int32_t amp = muted ? 0 : psg_vol[s.psg_volume[c] & 15];
    const bool held = s.psg_period[c] <= 1;
    const uint16_t period = reload(s.psg_period[c]);
    uint16_t count = s.psg_count[c];
    uint8_t polarity = s.psg_polarity[c];
    if (amp == 0) {
        tone_skip(count, polarity, period, held, total);
    } else {
        for (uint32_t i = 0; i < n; i++) {
            uint32_t k = block_steps[i];
            int32_t level = (held || polarity) ? amp : -amp;
            if (count > k && count <= 0x8000) {  // no expiry within this frame
                count = uint16_t(count - k);
                acc[i] += int32_t(k) * level;
                continue;
            }
            if (held && count == 1) {
                polarity ^= uint8_t(k & 1);
                acc[i] += int32_t(k) * amp;
                continue;
            }
            int32_t sum = 0;
            for (uint32_t left = k; left;) {
                uint32_t e = steps_to_expiry(count);
                if (e > left) {
                    count = uint16_t(count - left);
                    sum += int32_t(left) * level;
                    break;
                }
                sum += int32_t(e - 1) * level;
                polarity ^= 1;
                count = period;
                level = (held || polarity) ? amp : -amp;
                sum += level;
                left -= e;
            }
            acc[i] += sum;
        }
    }
    s.psg_count[c] = count;
    s.psg_polarity[c] = polarity;
}

// One expiry of the noise counter: the shift register moves on every
// second one.
inline void noise_expire(uint16_t& lfsr, uint8_t& phase, bool white) {
    phase ^= 1;
    if (phase) {
        unsigned fb = white ? ((lfsr ^ (lfsr >> 3)) & 1) : (lfsr & 1);
        lfsr = uint16_t(fb << 15 | lfsr >> 1);
    }
}

// The noise channel across a block, as noise_run frame by frame.
void noise_block(SoundState& s, uint32_t n, uint64_t total, bool muted, int32_t* acc) {
    const int32_t amp = muted ? 0 : psg_vol[s.psg_volume[3] & 15];
    const uint16_t period = (s.psg_noise & 3) == 3 ? reload(s.psg_period[2]) : uint16_t(16 << (s.psg_noise & 3));
    const bool white = (s.psg_noise & 4) != 0;
    uint16_t count = s.psg_count[3], lfsr = s.psg_lfsr;
    uint8_t phase = s.psg_noise_phase;
    if (amp == 0) {
        for (uint64_t left = total; left;) {
            uint32_t e = steps_to_expiry(count);
            if (e > left) {
                count = uint16_t(count - left);
                break;
            }
            noise_expire(lfsr, phase, white);
            count = period;
            left -= e;
        }
    } else {
        for (uint32_t i = 0; i < n; i++) {
            uint32_t k = block_steps[i];
            int32_t level = (lfsr & 1) ? amp : -amp;
            if (count > k && count <= 0x8000) {  // no expiry within this frame
                count = uint16_t(count - k);
                acc[i] += int32_t(k) * level;
                continue;
            }
            int32_t sum = 0;
            for (uint32_t left = k; left;) {
                uint32_t e = steps_to_expiry(count);
                if (e > left) {
                    count = uint16_t(count - left);
                    sum += int32_t(left) * level;
                    break;
                }
                sum += int32_t(e - 1) * level;
                noise_expire(lfsr, phase, white);
                count = period;
                level = (lfsr & 1) ? amp : -amp;
                sum += level;
                left -= e;
            }
            acc[i] += sum;
        }
    }
    s.psg_count[3] = count;
    s.psg_lfsr = lfsr;
    s.psg_noise_phase = phase;
}

}  // namespace

void psg_run_block(SoundState& s, uint32_t clocks, uint32_t mute, int32_t* out, uint32_t n) {
    while (n > PSG_BLOCK) {
        psg_run_block(s, clocks, mute, out, PSG_BLOCK);
        out += PSG_BLOCK;
        n -= PSG_BLOCK;
    }
    if (!n) return;
    // The first frame as psg_run divides; after it the remainder is below
    // one step, so each further frame adds the whole steps of `clocks` and
    // at most one more from the carried remainder: no division in the chain
    // from frame to frame.
    uint32_t t = s.psg_rem + clocks;
    uint32_t rem = t % SND_PSG_CLOCKS;
    block_steps[0] = t / SND_PSG_CLOCKS;
    uint64_t total = block_steps[0];
    const uint32_t whole = clocks / SND_PSG_CLOCKS, part = clocks % SND_PSG_CLOCKS;
    for (uint32_t i = 1; i < n; i++) {
        rem += part;
        uint32_t carry = rem >= SND_PSG_CLOCKS;
        rem -= carry * SND_PSG_CLOCKS;
        block_steps[i] = whole + carry;
        total += whole + carry;
    }
    for (uint32_t i = 0; i < n; i++) out[i] = 0;
    s.psg_rem = rem;
    for (int c = 0; c < 3; c++) tone_block(s, c, n, total, (mute >> c) & 1, out);
    noise_block(s, n, total, (mute >> 3) & 1, out);
    // The steps per frame are nearly always the same one or two counts;
    // dividing by a known count is far cheaper than a division.
    for (uint32_t i = 0; i < n; i++) {
        uint32_t k = block_steps[i];
        int32_t v = out[i];
        out[i] = k == 4 ? v / 4 : k == 5 ? v / 5 : k ? v / int32_t(k) : 0;
    }
}
