// The YM2612 core against the chip's documented behaviour: pitch from the
// frequency registers, envelope rates, algorithm routing, feedback, LFO,
// channel 3 special mode, SSG-EG shapes, DAC and the timer flags.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "tests/ym/ym_fixture.h"

using namespace ymt;

namespace {

struct Chip : ::testing::Test {
    host h;
    std::unique_ptr<ymfm::ym2612> c = std::make_unique<ymfm::ym2612>(h);
    void SetUp() override { c->reset(); }

    // Operator 'only' (0-3) alone audible through algorithm 7.
    void solo(int ch, int only, op_regs o, uint32_t block, uint32_t fnum, uint8_t b4 = 0xC0) {
        op_regs ops[4];
        for (int i = 0; i < 4; i++) {
            ops[i] = o;
            if (i != only) ops[i].tl = 127;
        }
        voice(*c, ch, 7, 0, ops, b4);
        set_freq(*c, ch, block, fnum);
        key(*c, ch, 0xF);
    }
};

// f = fnum x 2^(block-1) x mul x fs / 2^20 (mul 0 counts as 1/2), detune
// added to the block-scaled number before the multiple.
TEST_F(Chip, ToneFrequencyFollowsFnumBlockMultipleAndDetune) {
    struct Case {
        uint32_t block, fnum, mul, dt;
        double inc; // expected phase step per sample, in 1/2^20 cycles
    } cases[] = {
        {4, 1200, 1, 0, 9600},       {2, 1800, 1, 0, 3600},       {6, 700, 3, 0, 67200},
        {7, 2000, 0, 0, 64000},      {5, 1000, 15, 0, 240000},    {1, 1536, 2, 0, 3072},
        {0, 100, 15, 0, 750},        {0, 100, 15, 3, (50 + 2) * 15.0}, {0, 100, 15, 7, (50 - 2) * 15.0},
        {0, 100, 15, 2, (50 + 1) * 15.0},
    };
    for (const Case& k : cases) {
        c->reset();
        op_regs o;
        o.dt_mul = uint8_t(k.dt << 4 | k.mul);
        solo(0, 3, o, k.block, k.fnum);
        size_t n = k.inc < 2000 ? 4 * 53267 : 53267;
        std::vector<int32_t> v = render(*c, 0, n);
        double expect = 1048576.0 / k.inc;
        double got = period_samples(v, 64);
        EXPECT_NEAR(got / expect, 1.0, 0.001)
            << "block " << k.block << " fnum " << k.fnum << " mul " << k.mul << " dt " << k.dt << ": "
            << k.inc * k_rate / 1048576.0 << " Hz expected";
    }
}

// Effective rate R = 2 x rate + (key code >> (3 - KS)); the datasheet's
// decay (96 dB) takes 7.2 ms at R 60-63 (384 samples), doubles for every
// four rates below, and within a group of four the times are 1, 4/5, 2/3
// and 4/7 of the group's first.
double decay96_samples(int r) {
    static const double frac[4] = {1.0, 4.0 / 5.0, 2.0 / 3.0, 4.0 / 7.0};
    int group = std::min(r / 4, 15);
    return 384.0 * std::exp2(15 - group) * frac[r & 3];
}

TEST_F(Chip, DecayTimesMatchTheRateTable) {
    struct Case {
        int d1r, ks;
        int rate;
    } cases[] = {
        // A 3 kHz tone: block 3, fnum 1000 has key code 13.
        {12, 0, 25}, {15, 0, 31}, {17, 0, 35}, {21, 0, 43}, {23, 0, 47}, {25, 0, 51}, {10, 3, 33}, {11, 2, 28},
    };
    for (const Case& k : cases) {
        c->reset();
        op_regs o;
        o.dt_mul = 15;
        o.ks_ar = uint8_t(k.ks << 6 | 31);
        o.am_d1r = uint8_t(k.d1r);
        o.sl_rr = 0xFF;
        solo(0, 3, o, 3, 1000);
        double t96 = decay96_samples(k.rate);
        std::vector<int32_t> v = render(*c, 0, size_t(t96 * 0.7) + 2000);
        long a = crossing(v, -6.0, true, 24), b = crossing(v, -54.0, true, 24);
        ASSERT_GT(a, 0);
        ASSERT_GT(b, a) << "rate " << k.rate;
        EXPECT_NEAR(double(b - a) / (t96 / 2), 1.0, 0.03) << "rate " << k.rate;
    }
}

// Attack follows the chip's exponential rule (each step removes 1/16 of
// the attenuation still left, at least one unit); its steps come at the
// same spacing as decay steps, so its time is a fixed fraction of the
// decay time at the same rate and halves for every four rates.
TEST_F(Chip, AttackTimesScaleWithRate) {
    int steps = 0;
    for (int a = 1023; a > 5; steps++) a += (~a) >> 4;
    const int rates[] = {20, 24, 28};
    double prev = 0;
    for (int r : rates) {
        c->reset();
        op_regs o;
        o.dt_mul = 15;
        o.ks_ar = uint8_t(r / 2);
        o.sl_rr = 0x0F;
        solo(0, 3, o, 0, 1000); // 381 Hz, key code 1: no key scaling
        double expect = decay96_samples(r) / 1024.0 * steps; // decay takes 1024 such steps
        std::vector<int32_t> v = render(*c, 0, size_t(expect * 1.5));
        long t = crossing(v, -0.5, false, 160);
        ASSERT_GT(t, 0) << "rate " << r;
        EXPECT_NEAR(double(t) / expect, 1.0, 0.04) << "rate " << r;
        if (prev > 0) {
            EXPECT_NEAR(prev / double(t), 2.0, 0.1);
        }
        prev = double(t);
    }
    // Rates 62 and 63 start at full level.
    c->reset();
    op_regs o;
    solo(0, 3, o, 4, 1200);
    std::vector<int32_t> v = render(*c, 0, 64);
    EXPECT_GT(level_db(v, 63, 60), -0.3);
}

// The datasheet's connection diagrams: which operator feeds which (bit
// per source, operator 1 = bit 0), and which are carriers.
struct Graph {
    uint8_t feeds[4]; // per destination operator
    uint8_t carriers;
};
const Graph k_diagrams[8] = {
    {{0, 1, 2, 4}, 8}, {{0, 0, 3, 4}, 8}, {{0, 0, 2, 5}, 8}, {{0, 1, 0, 6}, 8},
    {{0, 1, 0, 4}, 10}, {{0, 1, 1, 1}, 14}, {{0, 1, 0, 0}, 14}, {{0, 0, 0, 0}, 15},
};

bool reaches_output(const Graph& g, int m, unsigned set) {
    if (!(set & (1u << m))) return false;
    if (g.carriers & (1u << m)) return true;
    for (int d = 0; d < 4; d++)
        if ((g.feeds[d] & (1u << m)) && reaches_output(g, d, set)) return true;
    return false;
}

TEST_F(Chip, EachAlgorithmRoutesOperatorsAsItsDiagram) {
    auto play = [&](int alg, unsigned set) {
        c->reset();
        op_regs ops[4];
        for (int i = 0; i < 4; i++) {
            ops[i].dt_mul = uint8_t(i + 1);
            ops[i].tl = (set & (1u << i)) ? 0 : 127;
        }
        voice(*c, 0, alg, 0, ops);
        set_freq(*c, 0, 4, 1200);
        key(*c, 0, 0xF);
        return render(*c, 0, 256);
    };
    for (int alg = 0; alg < 8; alg++) {
        const Graph& g = k_diagrams[alg];
        for (unsigned set = 1; set < 16; set++) {
            std::vector<int32_t> full = play(alg, set);
            bool any_carrier = (set & g.carriers) != 0;
            bool silent = std::all_of(full.begin(), full.end(), [](int32_t x) { return x == 0; });
            EXPECT_EQ(silent, !any_carrier) << "alg " << alg << " set " << set;
            for (int m = 0; m < 4; m++) {
                if (!(set & (1u << m))) continue;
                bool differs = play(alg, set & ~(1u << m)) != full;
                EXPECT_EQ(differs, reaches_output(g, m, set)) << "alg " << alg << " set " << set << " op " << m + 1;
            }
        }
    }
}

// Share of the signal's power at the fundamental.
double fundamental_share(const std::vector<int32_t>& v, double period) {
    double re = 0, im = 0, pw = 0;
    for (size_t i = 0; i < v.size(); i++) {
        double w = 2 * 3.14159265358979 * double(i) / period;
        re += v[i] * std::cos(w);
        im += v[i] * std::sin(w);
        pw += double(v[i]) * v[i];
    }
    double n = double(v.size());
    return (2.0 * (re * re + im * im) / (n * n)) / (pw / n);
}

TEST_F(Chip, FeedbackAddsHarmonicsToOperatorOneOnly) {
    double prev = 2.0;
    for (int fb = 0; fb < 8; fb++) {
        c->reset();
        op_regs ops[4];
        for (int i = 1; i < 4; i++) ops[i].tl = 127;
        voice(*c, 0, 7, fb, ops);
        set_freq(*c, 0, 4, 1200);
        key(*c, 0, 0xF);
        std::vector<int32_t> v = render(*c, 0, 53267);
        double share = fundamental_share(v, 1048576.0 / 9600.0);
        if (fb == 0) {
            EXPECT_GT(share, 0.999);
        }
        // Up to pi (FB 5) the tone grows steadily brighter; above, it turns noisy.
        if (fb <= 5) {
            EXPECT_LT(share, prev) << "feedback " << fb;
        } else {
            EXPECT_LT(share, 0.5) << "feedback " << fb;
        }
        prev = share;
    }
    // Operator 2 alone is untouched by the feedback setting.
    std::vector<int32_t> ref;
    for (int fb : {0, 7}) {
        c->reset();
        op_regs ops[4];
        ops[0].tl = ops[2].tl = ops[3].tl = 127;
        voice(*c, 0, 7, fb, ops);
        set_freq(*c, 0, 4, 1200);
        key(*c, 0, 0xF);
        std::vector<int32_t> v = render(*c, 0, 2048);
        if (fb == 0) {
            ref = v;
        } else {
            EXPECT_EQ(v, ref);
        }
    }
}

// Tremolo depth per AMS: 0, 1.4, 5.9, 11.8 dB; vibrato per PMS in cents.
TEST_F(Chip, LfoDepthsMatchTheDatasheet) {
    const double am_db[4] = {0, 1.4, 5.9, 11.8};
    for (int ams = 0; ams < 4; ams++) {
        c->reset();
        wr(*c, 0x22, 0x08); // LFO on, 3.98 Hz setting
        op_regs o;
        o.dt_mul = 15;
        o.am_d1r = 0x80;
        solo(0, 3, o, 3, 1000, uint8_t(0xC0 | ams << 4));
        std::vector<int32_t> v = render(*c, 0, 2 * 13824 + 100);
        double lo = 0, hi = -200;
        for (size_t i = 100; i < v.size(); i += 8) {
            double l = level_db(v, i, 24);
            lo = std::min(lo, l);
            hi = std::max(hi, l);
        }
        EXPECT_NEAR(hi - lo, am_db[ams], 0.35) << "AMS " << ams;
    }
    const double pm_cents[8] = {0, 3.4, 6.7, 10, 14, 20, 40, 80};
    for (int pms : {0, 3, 5, 6, 7}) {
        c->reset();
        wr(*c, 0x22, 0x08);
        op_regs o;
        o.dt_mul = 15;
        solo(0, 3, o, 3, 1000, uint8_t(0xC0 | pms));
        std::vector<int32_t> v = render(*c, 0, 13824 + 1000);
        double pmin = 1e9, pmax = 0;
        for (size_t s = 0; s + 600 < v.size(); s += 300) {
            std::vector<int32_t> seg(v.begin() + long(s), v.begin() + long(s + 600));
            double p = period_samples(seg);
            pmin = std::min(pmin, p);
            pmax = std::max(pmax, p);
        }
        double cents = 1200.0 * std::log2(pmax / pmin);
        EXPECT_NEAR(cents, 2 * pm_cents[pms], 0.1 * 2 * pm_cents[pms] + 1.0) << "PMS " << pms;
    }
}

// A stopped LFO holds its counter at 0, where tremolo is deepest: an
// operator with AM enabled plays quieter by the full AMS depth.
TEST_F(Chip, AmWithTheLfoOffKeepsTheDeepestAttenuation) {
    const double am_db[4] = {0, 1.4, 5.9, 11.8};
    for (int ams = 0; ams < 4; ams++) {
        double level[2];
        for (int am = 0; am < 2; am++) {
            c->reset();
            op_regs o;
            o.dt_mul = 15;
            o.am_d1r = uint8_t(am << 7);
            solo(0, 3, o, 3, 1000, uint8_t(0xC0 | ams << 4));
            std::vector<int32_t> v = render(*c, 0, 4000);
            level[am] = level_db(v, v.size() - 1, 2000);
        }
        EXPECT_NEAR(level[0] - level[1], am_db[ams], 0.35) << "AMS " << ams;
    }
}

// Switched on mid-note, the LFO starts at its deepest tremolo while the
// vibrato starts rising: through the vibrato's sharp half-period the level
// climbs to full, through its flat half it sinks back.
TEST_F(Chip, TremoloRunsInPhaseWithVibratoFromTheLfoStart) {
    op_regs o;
    o.dt_mul = 15;
    o.am_d1r = 0x80;
    solo(0, 3, o, 3, 1000, uint8_t(0xC0 | 3 << 4 | 7));  // AMS 3, PMS 7
    std::vector<int32_t> off = render(*c, 0, 3000);
    wr(*c, 0x22, 0x08);  // 128 counter steps of 108 samples
    const size_t period = 128 * 108, quarter = period / 4;
    std::vector<int32_t> v = render(*c, 0, period + 200);
    auto level = [&](size_t at) { return level_db(v, at + 20, 40); };
    double full = -200;
    for (size_t i = 40; i < v.size(); i += 8) full = std::max(full, level_db(v, i, 40));

    EXPECT_NEAR(level_db(off, off.size() - 1, 200) - full, -11.8, 0.5) << "LFO off: deepest";
    EXPECT_NEAR(level(0) - full, -11.8, 0.5) << "the counter starts at the deepest point";
    EXPECT_NEAR(level(2 * quarter) - full, 0.0, 0.5) << "none at mid-period";
    EXPECT_LT(level(quarter / 2), level(quarter + quarter / 2)) << "rising through the first half";
    EXPECT_GT(level(2 * quarter + quarter / 2), level(3 * quarter + quarter / 2)) << "falling through the second";

    auto pitch_period = [&](size_t from) {
        return period_samples(std::vector<int32_t>(v.begin() + long(from), v.begin() + long(from + 1200)));
    };
    double sharp = pitch_period(quarter - 600), flat = pitch_period(3 * quarter - 600);
    double plain = period_samples(off, 1000);
    EXPECT_LT(sharp, plain * 0.99) << "the first half is the vibrato's sharp one";
    EXPECT_GT(flat, plain * 1.01) << "the second half its flat one";
}

TEST_F(Chip, Channel3SpecialModeGivesOperatorsTheirOwnFrequencies) {
    struct Reg {
        uint32_t hi, lo, block, fnum;
    } regs[4] = {{0xAD, 0xA9, 4, 600}, {0xAE, 0xAA, 5, 700}, {0xAC, 0xA8, 3, 900}, {0xA6, 0xA2, 4, 1200}};
    for (int mode : {0x00, 0x40}) {
        for (int op = 0; op < 4; op++) {
            c->reset();
            wr(*c, 0x27, uint8_t(mode));
            op_regs o;
            solo(2, op, o, 0, 0);
            for (const Reg& r : regs) {
                wr(*c, r.hi, uint8_t(r.block << 3 | r.fnum >> 8));
                wr(*c, r.lo, uint8_t(r.fnum));
            }
            const Reg& own = mode ? regs[op] : regs[3];
            std::vector<int32_t> v = render(*c, 2, 53267 / 2);
            double expect = 1048576.0 / double((own.fnum << own.block) >> 1);
            EXPECT_NEAR(period_samples(v, 64) / expect, 1.0, 0.001) << "mode " << mode << " op " << op + 1;
        }
    }
}

// SSG-EG shapes as the datasheet draws them, one letter per half cycle:
// F falling, R rising, H held loud, L held silent.
TEST_F(Chip, SsgEnvelopeShapes) {
    struct Case {
        uint8_t ssg;
        const char* shape;
    } cases[] = {{0x8, "FFFF"}, {0x9, "FLLL"}, {0xA, "FRFR"}, {0xB, "FHHH"},
                 {0xC, "RRRR"}, {0xD, "RHHH"}, {0xE, "RFRF"}, {0xF, "RLLL"}};
    // Decay rate 37 (D1R 18 plus 1 from key code 13) runs at 4x speed while
    // SSG-EG is on: 0x200 units at 5/8 unit per 4 x 3 samples, times 4.
    const size_t half = 2458;
    for (const Case& k : cases) {
        c->reset();
        op_regs o;
        o.dt_mul = 15;
        o.am_d1r = 18;
        o.sl_rr = 0xFF;
        o.ssg = k.ssg;
        solo(0, 3, o, 3, 1000);
        std::vector<int32_t> v = render(*c, 0, 4 * half + 64);
        std::string got;
        for (int h = 0; h < 4; h++) {
            double a = level_db(v, h * half + half / 4, 24), b = level_db(v, h * half + 3 * half / 4, 24);
            char s = '?';
            if (b < a - 6) s = 'F';
            else if (b > a + 6) s = 'R';
            else if (a > -6 && b > -6) s = 'H';
            else if (a < -60 && b < -60) s = 'L';
            got += s;
        }
        EXPECT_EQ(got, k.shape) << "SSG " << int(k.ssg);
    }
}

TEST_F(Chip, DacReplacesChannelSixWithItsCentredByte) {
    // Channel 6 plays a tone; the DAC takes its place when enabled.
    op_regs o;
    solo(5, 3, o, 4, 1200);
    struct Case {
        uint8_t data, low_bit, pan;
        int32_t value; // 9-bit centred DAC value
    } cases[] = {{0x80, 0, 0xC0, 0}, {0x80, 1, 0xC0, 1}, {0xFF, 0, 0xC0, 254}, {0x00, 0, 0xC0, -256},
                 {0x40, 0, 0x80, -128}, {0xC0, 0, 0x40, 128}, {0x90, 0, 0x00, 32}};
    wr(*c, 0x2B, 0x80);
    for (const Case& k : cases) {
        wr(*c, 0x2A, k.data);
        wr(*c, 0x2C, uint8_t(k.low_bit << 3));
        wr(*c, 0x1B6, k.pan);
        ymfm::ym2612::output_data out[4];
        c->generate(out, 4);
        int32_t e = k.value >= 0 ? k.value + 4 : k.value - 3;
        int32_t l = 20 + ((k.pan & 0x80) ? e : 4), r = 20 + ((k.pan & 0x40) ? e : 4);
        for (const auto& s : out) {
            EXPECT_EQ(s.data[0], l * 8192 / 390) << "data " << int(k.data);
            EXPECT_EQ(s.data[1], r * 8192 / 390) << "data " << int(k.data);
        }
    }
}

TEST_F(Chip, TimersAskTheHostAndRaiseFlagsOnlyWhenEnabled) {
    wr(*c, 0x24, 0xC8); // TA = 0x320 = 800
    wr(*c, 0x25, 0x00);
    wr(*c, 0x26, 0xF0); // TB = 240
    wr(*c, 0x27, 0x01); // load A only, flags off
    EXPECT_EQ(h.timer[0], (1024 - 800) * 144);
    EXPECT_EQ(h.timer[1], -1);
    h.expire(0);
    EXPECT_EQ(c->read_status() & 3, 0);
    EXPECT_EQ(h.timer[0], (1024 - 800) * 144) << "a loaded timer re-arms";
    wr(*c, 0x27, 0x0F); // load and enable both
    EXPECT_EQ(h.timer[1], 16 * (256 - 240) * 144);
    h.expire(1);
    EXPECT_EQ(c->read_status() & 3, 2);
    h.expire(0);
    EXPECT_EQ(c->read_status() & 3, 3);
    wr(*c, 0x27, 0x1F); // reset flag A
    EXPECT_EQ(c->read_status() & 3, 2);
    wr(*c, 0x27, 0x2C); // unload both, reset flag B
    EXPECT_EQ(c->read_status() & 3, 0);
    EXPECT_EQ(h.timer[0], -1);
    EXPECT_EQ(h.timer[1], -1);
    // TA's low bits come from 0x25; the extremes of both timers.
    wr(*c, 0x24, 0xFF);
    wr(*c, 0x25, 0x03);
    wr(*c, 0x26, 0x00);
    wr(*c, 0x27, 0x03);
    EXPECT_EQ(h.timer[0], 1 * 144);
    EXPECT_EQ(h.timer[1], 16 * 256 * 144);
}

} // namespace

namespace {

// CSM: each timer A overflow keys channel 3's operators on for a moment;
// outside CSM the overflow plays nothing.
TEST_F(Chip, CsmModeKeysChannel3OnAtTimerAOverflow) {
    for (uint8_t mode : {0x01, 0x81}) {
        c->reset();
        op_regs ops[4];
        for (op_regs& o : ops) o.sl_rr = 0x0F;
        voice(*c, 2, 7, 0, ops);
        set_freq(*c, 2, 4, 1200);
        wr(*c, 0x27, mode);
        c->engine().clock(0x3F);
        EXPECT_FALSE(c->engine().channel_active(2));
        h.expire(0);
        bool csm = mode & 0x80;
        EXPECT_EQ(c->engine().channel_active(2), csm);
        EXPECT_EQ(c->engine().op_attenuation(2, 3), csm ? 0u : 0x3FFu);
        // The key is let go at once: the release runs to silence.
        std::vector<int32_t> v = render(*c, 2, 4000);
        EXPECT_FALSE(c->engine().channel_active(2));
        EXPECT_EQ(std::any_of(v.begin(), v.end(), [](int32_t x) { return x != 0; }), csm);
    }
}

} // namespace
