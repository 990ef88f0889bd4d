// Small helpers shared by the FM tests: register writes by 9-bit address,
// a voice record, and measurements on rendered channel output.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/ym2612/ym2612.h"

namespace ymt {

constexpr double k_rate = 7670453.0 / 144.0; // samples per second

// Host that remembers the last duration asked for each timer.
struct host : ymfm::ymfm_interface {
    int32_t timer[2] = {-1, -1};
    void ymfm_set_timer(uint32_t t, int32_t d) override { timer[t] = d; }
    void expire(uint32_t t) { m_engine->engine_timer_expired(t); }
};

inline void wr(ymfm::ym2612& c, uint32_t reg, uint8_t v) {
    uint32_t port = reg >= 0x100 ? 2 : 0;
    c.write(port, uint8_t(reg));
    c.write(port + 1, v);
}

// Six sounding, LFO-modulated voices (the benches' busy FM frame), written
// through w(reg, value) with the 9-bit register address.
template <class W>
void six_voices(W w) {
    static const uint32_t off[4] = {0, 8, 4, 12};
    static const uint32_t fnum[6] = {617, 692, 777, 823, 924, 1037};
    w(0x22u, uint8_t(0x0B));
    for (int ch = 0; ch < 6; ch++) {
        const uint32_t base = (ch >= 3 ? 0x100u : 0u) + uint32_t(ch % 3);
        w(base + 0xB0, uint8_t(6 << 3 | ch));
        w(base + 0xB4, uint8_t(0xC0 | 0x33));
        for (int op = 0; op < 4; op++) {
            const uint32_t r = base + off[op];
            w(r + 0x30, uint8_t(op + 1));
            w(r + 0x40, uint8_t(10));
            w(r + 0x50, uint8_t(0x1F));
            w(r + 0x60, uint8_t(0x82));
            w(r + 0x70, uint8_t(0x01));
            w(r + 0x80, uint8_t(0x1F));
        }
        w(base + 0xA4, uint8_t(4 << 3 | fnum[ch] >> 8));
        w(base + 0xA0, uint8_t(fnum[ch]));
        w(0x28u, uint8_t(0xF0 | (ch >= 3 ? ch + 1 : ch)));
    }
}

// One operator's registers, in the order of the register groups.
struct op_regs {
    uint8_t dt_mul = 0x01, tl = 0, ks_ar = 0x1F, am_d1r = 0, d2r = 0, sl_rr = 0x0F, ssg = 0;
};

inline uint32_t chreg(int ch, uint32_t base) { return (ch >= 3 ? 0x100u : 0u) + base + uint32_t(ch % 3); }

// Operators 1-4 sit at slot offsets 0, 8, 4, 12.
inline void set_op(ymfm::ym2612& c, int ch, int op, const op_regs& o) {
    static const uint32_t off[4] = {0, 8, 4, 12};
    uint32_t r = chreg(ch, 0) + off[op];
    wr(c, r + 0x30, o.dt_mul);
    wr(c, r + 0x40, o.tl);
    wr(c, r + 0x50, o.ks_ar);
    wr(c, r + 0x60, o.am_d1r);
    wr(c, r + 0x70, o.d2r);
    wr(c, r + 0x80, o.sl_rr);
    wr(c, r + 0x90, o.ssg);
}

inline void set_freq(ymfm::ym2612& c, int ch, uint32_t block, uint32_t fnum) {
    wr(c, chreg(ch, 0xA4), uint8_t(block << 3 | fnum >> 8));
    wr(c, chreg(ch, 0xA0), uint8_t(fnum));
}

inline void key(ymfm::ym2612& c, int ch, uint8_t ops) {
    wr(c, 0x28, uint8_t(ops << 4 | (ch >= 3 ? 4 + ch - 3 : ch)));
}

// A channel with one algorithm, feedback and four operators, not keyed.
inline void voice(ymfm::ym2612& c, int ch, int alg, int fb, const op_regs ops[4], uint8_t b4 = 0xC0) {
    wr(c, chreg(ch, 0xB0), uint8_t(fb << 3 | alg));
    wr(c, chreg(ch, 0xB4), b4);
    for (int op = 0; op < 4; op++) set_op(c, ch, op, ops[op]);
}

// The channel's full-precision output (14-bit) for n samples.
inline std::vector<int32_t> render(ymfm::ym2612& c, int ch, size_t n) {
    std::vector<int32_t> v(n);
    for (size_t i = 0; i < n; i++) {
        c.engine().clock(0x3F);
        int32_t o[2];
        c.engine().channel_output(ch, 0, 8192, o);
        v[i] = o[0];
    }
    return v;
}

// Samples per cycle from rising zero crossings (interpolated).
inline double period_samples(const std::vector<int32_t>& v, size_t from = 0) {
    double first = -1, last = -1;
    int count = 0;
    for (size_t i = from + 1; i < v.size(); i++) {
        if (v[i - 1] < 0 && v[i] >= 0) {
            double t = double(i - 1) + double(-v[i - 1]) / double(v[i] - v[i - 1]);
            if (first < 0) first = t;
            else count++;
            last = t;
        }
    }
    return count ? (last - first) / count : 0;
}

// Peak magnitude over the window of w samples ending at i, in dB below 8191.
inline double level_db(const std::vector<int32_t>& v, size_t i, size_t w) {
    int32_t pk = 0;
    for (size_t k = i + 1 > w ? i + 1 - w : 0; k <= i; k++) pk = std::max(pk, std::abs(v[k]));
    return pk ? 20.0 * std::log10(pk / 8191.0) : -200.0;
}

// First sample index at or after 'from' where the windowed level crosses
// below (falling) or above (rising) the given dB.
inline long crossing(const std::vector<int32_t>& v, double db, bool falling, size_t w, size_t from = 0) {
    for (size_t i = from + w; i < v.size(); i++) {
        double l = level_db(v, i, w);
        if (falling ? l < db : l > db) return long(i);
    }
    return -1;
}

} // namespace ymt
