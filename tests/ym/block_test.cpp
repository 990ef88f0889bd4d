// The block generator against the sample-at-a-time chip it replaced (kept
// in sample_chip.cpp): both get the same register writes, timer expiries,
// mute masks and snapshots, the new one generates in blocks of every size,
// the old one a sample at a time, and every output sample, every channel
// meter and the whole saved chip state must agree.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/ym2612/ym2612.h"
#include "tests/ym/sample_chip.h"

namespace {

template <typename Interface> struct timer_host : Interface {
    int32_t timer[2] = {-1, -1};
    void ymfm_set_timer(uint32_t t, int32_t d) override { this->timer[t & 1] = d; }
    void expire(uint32_t t) { this->m_engine->engine_timer_expired(t); }
};

constexpr uint32_t k_op_offset[4] = {0, 8, 4, 12};

uint32_t chreg(int ch, uint32_t base) { return (ch >= 3 ? 0x100u : 0u) + base + uint32_t(ch % 3); }

// The two chips side by side. Every check names where it failed.
struct twin {
    timer_host<ymfm::ymfm_interface> new_host;
    timer_host<ymsample::ymfm_interface> old_host;
    ymfm::ym2612 fresh{new_host};
    ymsample::ym2612 old{old_host};
    std::string where;
    long samples = 0;
    // Meters and saved state compared after every check_every-th block
    // only: saving brings every phase up to date, so a chip compared after
    // each block never lets a quiet channel's phases lag behind.
    uint32_t check_every = 1, blocks = 0;

    twin() {
        for (int i = 0; i < 7; i++) ymfm_chan_level[i] = ymsample_chan_level[i] = 0;
        ymfm_chan_mute = ymsample_chan_mute = 0;
    }

    void write(uint32_t reg, uint8_t v) {
        uint32_t port = reg >= 0x100 ? 2 : 0;
        fresh.write(port, uint8_t(reg));
        fresh.write(port + 1, v);
        old.write(port, uint8_t(reg));
        old.write(port + 1, v);
    }
    void expire(uint32_t t) {
        new_host.expire(t);
        old_host.expire(t);
    }
    void mute(uint32_t m) { ymfm_chan_mute = ymsample_chan_mute = m; }

    // n samples as one block of the new chip; false at the first difference.
    bool run(uint32_t n) {
        static ymfm::ym2612::output_data a[2048];
        ymsample::ym2612::output_data b;
        fresh.generate(a, n);
        for (uint32_t i = 0; i < n; i++) {
            old.generate(&b, 1);
            if (a[i].data[0] != b.data[0] || a[i].data[1] != b.data[1]) {
                ADD_FAILURE() << where << ": sample " << samples + long(i) << " of a block of " << n << ": "
                              << a[i].data[0] << "," << a[i].data[1] << " instead of " << b.data[0] << ","
                              << b.data[1];
                return false;
            }
        }
        samples += long(n);
        return ++blocks % check_every ? true : same_meters_and_state();
    }

    // The sample-at-a-time path the tests render channels through, on both.
    bool clock_and_read(int ch) {
        fresh.engine().clock(0x3F);
        old.engine().clock(0x3F);
        int32_t a[2], b[2];
        fresh.engine().channel_output(ch, 0, 8192, a);
        old.engine().channel_output(ch, 0, 8192, b);
        samples++;
        if (a[0] != b[0] || a[1] != b[1]) {
            ADD_FAILURE() << where << ": channel " << ch + 1 << " read alone at sample " << samples;
            return false;
        }
        return true;
    }

    bool same_meters_and_state() {
        for (int i = 0; i < 7; i++)
            if (ymfm_chan_level[i] != ymsample_chan_level[i]) {
                ADD_FAILURE() << where << ": meter " << i << " after sample " << samples;
                return false;
            }
        if (fresh.read_status() != old.read_status()) {
            ADD_FAILURE() << where << ": status after sample " << samples;
            return false;
        }
        std::vector<uint8_t> a, b;
        save(a, b);
        if (a != b) {
            size_t at = 0;
            while (at < a.size() && at < b.size() && a[at] == b[at]) at++;
            ADD_FAILURE() << where << ": saved state differs at byte " << at << " after sample " << samples;
            return false;
        }
        return true;
    }

    void save(std::vector<uint8_t>& a, std::vector<uint8_t>& b) {
        ymfm::ymfm_saved_state sa(a, true);
        fresh.save_restore(sa);
        ymsample::ymfm_saved_state sb(b, true);
        old.save_restore(sb);
    }
    void restore(std::vector<uint8_t> a) {
        std::vector<uint8_t> b = a;
        ymfm::ymfm_saved_state sa(a, false);
        fresh.save_restore(sa);
        ymsample::ymfm_saved_state sb(b, false);
        old.save_restore(sb);
    }
};

// An audible voice: loud carriers, quick attack, some decay.
void loud_voice(twin& t, int ch, int alg, int fb, uint8_t b4, uint32_t block, uint32_t fnum, uint32_t seed) {
    std::mt19937 r(seed);
    t.write(chreg(ch, 0xB0), uint8_t(fb << 3 | alg));
    t.write(chreg(ch, 0xB4), b4);
    for (int op = 0; op < 4; op++) {
        uint32_t reg = chreg(ch, 0) + k_op_offset[op];
        t.write(reg + 0x30, uint8_t(r() & 0x7F));
        t.write(reg + 0x40, uint8_t(r() % 40));
        t.write(reg + 0x50, uint8_t((r() & 0xC0) | (20 + r() % 12)));
        t.write(reg + 0x60, uint8_t((r() & 0x80) | r() % 12));
        t.write(reg + 0x70, uint8_t(r() % 10));
        t.write(reg + 0x80, uint8_t(r()));
        t.write(reg + 0x90, 0);
    }
    t.write(chreg(ch, 0xA4), uint8_t(block << 3 | fnum >> 8));
    t.write(chreg(ch, 0xA0), uint8_t(fnum));
}

void key(twin& t, int ch, uint8_t ops) { t.write(0x28, uint8_t(ops << 4 | (ch >= 3 ? ch + 1 : ch))); }

// Blocks of random lengths (mostly short, as between a sound driver's
// writes, now and then long enough to cross the generator's chunks).
uint32_t block_length(std::mt19937& r) {
    uint32_t k = r() % 16;
    if (k < 10) return r() % 8;
    if (k < 15) return r() % 80;
    return 200 + r() % 900;
}

// Runs `samples` samples in random blocks, calling between blocks `between`
// (may write registers); false at the first difference.
bool run_in_blocks(twin& t, std::mt19937& r, long samples, const std::function<void(long)>& between = {}) {
    long done = 0;
    while (done < samples) {
        uint32_t n = std::min<uint32_t>(block_length(r), uint32_t(samples - done));
        if (!t.run(n)) return false;
        done += n;
        if (between) between(done);
    }
    return t.same_meters_and_state();
}

// ---------------------------------------------------------------------------
// Targeted: one feature at a time, each across its range.

TEST(BlockGenerator, EveryAlgorithmWithEveryFeedback) {
    for (int alg = 0; alg < 8; alg++)
        for (int fb = 0; fb < 8; fb++) {
            twin t;
            t.where = "algorithm " + std::to_string(alg) + " feedback " + std::to_string(fb);
            t.check_every = 1 + uint32_t(fb % 3) * 4;
            std::mt19937 r(uint32_t(alg * 8 + fb));
            for (int ch = 0; ch < 6; ch++) {
                loud_voice(t, ch, alg, fb, uint8_t(0x40 << (ch & 1) | (ch == 5 ? 0xC0 : 0)), 2 + uint32_t(ch % 4),
                           300 + 97 * uint32_t(ch), uint32_t(ch + 17 * alg + fb));
                key(t, ch, 0xF);
            }
            // Keyed off and on again between blocks, one channel at a time.
            ASSERT_TRUE(run_in_blocks(t, r, 3000, [&](long) {
                if (r() % 6 == 0) key(t, int(r() % 6), uint8_t(r() % 16));
            }));
        }
}

// Tremolo and vibrato on and off, every LFO rate, AMS 0-3 and PMS 0-7 (one
// per channel, all eight PMS over two rounds), with AM enabled on some
// operators only.
TEST(BlockGenerator, LfoRatesWithEveryTremoloAndVibratoDepth) {
    for (int lfo = 0; lfo < 16; lfo++)
        for (int round = 0; round < 2; round++) {
            twin t;
            t.where = "LFO " + std::to_string(lfo) + " round " + std::to_string(round);
            std::mt19937 r(uint32_t(lfo * 2 + round));
            t.write(0x22, uint8_t(lfo));
            for (int ch = 0; ch < 6; ch++) {
                int pms = (ch + 4 * round) % 8, ams = (ch + round) % 4;
                loud_voice(t, ch, ch + 2 * round, ch % 3, uint8_t(0xC0 | ams << 4 | pms), 3, 500 + 61 * uint32_t(ch),
                           uint32_t(lfo * 12 + ch + round));
                key(t, ch, 0xF);
            }
            // The LFO switched off and on, and its rate changed, mid-tune.
            ASSERT_TRUE(run_in_blocks(t, r, 9000, [&](long) {
                if (r() % 40 == 0) t.write(0x22, uint8_t(r() % 16));
            }));
        }
}

// Channel 3's own operator frequencies, and CSM keying it at each timer A
// expiry, with the expiries falling between blocks of every length.
TEST(BlockGenerator, Channel3SpecialAndCsmModesWithTimerExpiries) {
    for (uint8_t mode : {0x40, 0x80, 0xC0}) {
        twin t;
        t.where = "mode " + std::to_string(mode);
        std::mt19937 r(mode);
        for (int ch = 0; ch < 6; ch++) loud_voice(t, ch, ch, 3, 0xC0, 4, 400 + 50 * uint32_t(ch), uint32_t(ch));
        for (uint32_t slot = 0; slot < 3; slot++) {
            t.write(0xAC + slot, uint8_t((2 + slot) << 3 | 2));
            t.write(0xA8 + slot, uint8_t(0x40 * slot + 11));
        }
        t.write(0x24, 0xF8);
        t.write(0x26, 0xF0);
        t.write(0x27, uint8_t(mode | 0x0F));
        if (mode == 0x40) key(t, 2, 0xF);
        ASSERT_TRUE(run_in_blocks(t, r, 8000, [&](long) {
            uint32_t k = r() % 8;
            if (k == 0) t.expire(0);
            if (k == 1) t.expire(1);
            if (k == 2) t.write(0x27, uint8_t(mode | 0x3F));  // reset the flags, timers on
            if (k == 3 && mode != 0x40) key(t, 2, uint8_t(r() % 16));  // CSM over a key held or not
        }));
        EXPECT_GT(ymfm_chan_level[2], 0u) << t.where;
    }
}

// The DAC in place of channel 6 (sounding underneath), its value, ninth bit
// and pan changing between blocks, and muted in turn with the FM channels.
TEST(BlockGenerator, DacAndMutesBetweenBlocks) {
    twin t;
    t.where = "DAC";
    t.check_every = 6;
    std::mt19937 r(6);
    for (int ch = 0; ch < 6; ch++) {
        loud_voice(t, ch, 7 - ch, ch, 0xC0, 4, 600 + 30 * uint32_t(ch), uint32_t(ch + 40));
        key(t, ch, 0xF);
    }
    ASSERT_TRUE(run_in_blocks(t, r, 20000, [&](long) {
        uint32_t k = r() % 10;
        if (k < 4) t.write(0x2A, uint8_t(r()));
        if (k == 4) t.write(0x2B, uint8_t(r() & 0x80));
        if (k == 5) t.write(0x2C, uint8_t(r() & 0x08));
        if (k == 6) t.write(chreg(5, 0xB4), uint8_t(r() & 0xC0));
        if (k == 7) t.mute(r() & 0x7F);
    }));
    EXPECT_GT(ymfm_chan_level[6], 0u);
}

// Every SSG-EG shape at slow and fast rates, keyed off and on at random.
TEST(BlockGenerator, SsgEnvelopeShapesAtSeveralRates) {
    for (int shape = 8; shape < 16; shape++)
        for (int rate : {4, 14, 24, 31}) {
            twin t;
            t.where = "SSG-EG " + std::to_string(shape) + " rate " + std::to_string(rate);
            t.check_every = uint32_t(rate % 3 + 1);
            std::mt19937 r(uint32_t(shape * 32 + rate));
            for (int ch = 0; ch < 6; ch++) {
                loud_voice(t, ch, 4 + ch % 4, 0, 0xC0, 4, 500, uint32_t(ch));
                for (int op = 0; op < 4; op++) {
                    uint32_t reg = chreg(ch, 0) + k_op_offset[op];
                    t.write(reg + 0x50, uint8_t(ch < 3 ? 0x1F : rate));
                    t.write(reg + 0x60, uint8_t(rate - ch % 3));
                    t.write(reg + 0x70, uint8_t(rate / (1 + ch % 2)));
                    t.write(reg + 0x80, uint8_t(0x10 * (op * 4 + ch % 3) | 0x0F >> (ch % 3)));
                    t.write(reg + 0x90, uint8_t(op == 3 && ch == 1 ? 0 : shape));
                }
                key(t, ch, 0xF);
            }
            ASSERT_TRUE(run_in_blocks(t, r, 6000, [&](long) {
                if (r() % 25 == 0) key(t, int(r() % 6), uint8_t(r() % 16));
            }));
        }
}

// Voices whose loudest operator sits just either side of the level below
// which every operator gives 0 (total level 100-106 with the envelope and
// tremolo moving over it), where a channel goes silent but keeps its
// feedback history moving.
TEST(BlockGenerator, VoicesAroundTheSilentLevel) {
    for (int tl = 100; tl <= 106; tl++) {
        twin t;
        t.where = "total level " + std::to_string(tl);
        std::mt19937 r{uint32_t(tl)};
        t.write(0x22, 0x0F);
        for (int ch = 0; ch < 6; ch++) {
            loud_voice(t, ch, ch, 7 - ch, uint8_t(0xC0 | (ch % 4) << 4), 5, 900, uint32_t(ch + tl));
            for (int op = 0; op < 4; op++) {
                uint32_t reg = chreg(ch, 0) + k_op_offset[op];
                t.write(reg + 0x40, uint8_t(tl - (ch & 1) * op));
                t.write(reg + 0x80, 0x13);
            }
            key(t, ch, 0xF);
        }
        ASSERT_TRUE(run_in_blocks(t, r, 6000, [&](long) {
            if (r() % 20 == 0) key(t, int(r() % 6), uint8_t(r() % 16));
        }));
    }
}

// Channels fallen silent (keyed off and released, or never given a voice)
// move their phases only when something needs them; their frequency,
// multiple, vibrato and channel 3 mode change while they wait, some keyed
// again, and their phases must come out as if they had run all along.
TEST(BlockGenerator, QuietChannelsCatchUpWhenTheirStepsChange) {
    for (uint32_t round = 0; round < 24; round++) {
        twin t;
        t.where = "round " + std::to_string(round);
        t.check_every = 1000;
        std::mt19937 r{round};
        for (int ch = 0; ch < 5; ch++) {
            loud_voice(t, ch, ch, 2, 0xC1, 3, 300 + 40 * uint32_t(ch), uint32_t(ch + round));
            for (int op = 0; op < 4; op++) t.write(chreg(ch, 0x80) + k_op_offset[op], 0x0F);  // quick release
            key(t, ch, 0xF);
        }
        ASSERT_TRUE(run_in_blocks(t, r, 400));
        for (int ch = 0; ch < 5; ch++) key(t, ch, 0);
        ASSERT_TRUE(run_in_blocks(t, r, 1500));
        // The writes fall between blocks with no look at the state between
        // them, so the waiting phases are caught up only by the chip itself.
        ASSERT_TRUE(run_in_blocks(t, r, 12000, [&](long) {
            if (r() % 8) return;
            int ch = int(r() % 6);
            switch (r() % 6) {
            case 0: t.write(chreg(ch, 0xA4), uint8_t(r() & 0x3F)); t.write(chreg(ch, 0xA0), uint8_t(r())); break;
            case 1: t.write(chreg(ch, 0x30) + k_op_offset[r() % 4], uint8_t(r() & 0x7F)); break;
            case 2: t.write(0x22, uint8_t(r() & 0x0F)); break;
            case 3: t.write(0x27, uint8_t(r() & 0x40)); break;
            case 4: t.write(0xA8 + r() % 3, uint8_t(r())); break;
            default: if (r() % 4 == 0) key(t, ch, uint8_t(r() % 16)); break;
            }
        }));
    }
}

// Blocks interleaved with the sample-at-a-time clock and channel reads
// the tests use, and snapshots restored into both chips mid-tune.
TEST(BlockGenerator, SingleClocksAndRestoredSnapshotsBetweenBlocks) {
    twin t;
    t.where = "clocks and snapshots";
    std::mt19937 r(99);
    t.write(0x22, 0x0D);
    for (int ch = 0; ch < 6; ch++) {
        loud_voice(t, ch, ch + 1, 5, uint8_t(0xC0 | 0x20 | ch), 5, 700, uint32_t(ch + 3));
        key(t, ch, 0xF);
    }
    std::vector<uint8_t> snap, unused;
    t.save(snap, unused);
    for (int round = 0; round < 60; round++) {
        ASSERT_TRUE(t.run(block_length(r)));
        for (uint32_t k = r() % 9; k > 0; k--) ASSERT_TRUE(t.clock_and_read(int(r() % 6)));
        ASSERT_TRUE(t.same_meters_and_state());
        if (round % 10 == 9) {
            t.restore(snap);
            key(t, int(r() % 6), 0xF);
        }
        if (round % 7 == 3) t.save(snap, unused);
    }
}

// ---------------------------------------------------------------------------
// Random register writes of every kind between blocks of every length.

void random_write(twin& t, std::mt19937& r) {
    uint32_t bank = (r() & 1) ? 0x100 : 0;
    uint32_t ch_slot = r() % 3, op_slot = 4 * (r() % 4);
    switch (r() % 16) {
    case 0:
    case 1: t.write(0x28, uint8_t((r() & 0xF0) | r() % 8)); break;
    case 2: t.write(0x22, uint8_t(r())); break;
    case 3: t.write(0x27, uint8_t(r())); break;
    case 4: t.write(0x24 + r() % 3, uint8_t(r())); break;
    case 5: t.write(0x2A + 2 * (r() % 2), uint8_t(r())); break;
    case 6: t.write(0x2B, uint8_t(r() & 0x80)); break;
    case 7: t.write(bank + 0x40 + op_slot + ch_slot, uint8_t(r() % 4 ? r() % 32 : r())); break;
    case 8: t.write(bank + 0x50 + op_slot + ch_slot, uint8_t((r() & 0xC0) | (r() % 4 ? 16 + r() % 16 : r() % 32)));
        break;
    case 9: t.write(bank + 0x90 + op_slot + ch_slot, uint8_t(r() % 3 ? 0 : 0x08 | r() % 8)); break;
    case 10:
    case 11: t.write(bank + 0x30 + 0x10 * (r() % 6) + op_slot + ch_slot, uint8_t(r())); break;
    case 12:
        t.write(bank + 0xA4 + ch_slot + 8 * (r() % 2), uint8_t(r() & 0x3F));
        t.write(bank + 0xA0 + ch_slot + 8 * (r() % 2), uint8_t(r()));
        break;
    case 13: t.write(bank + 0xB0 + 4 * (r() % 2) + ch_slot, uint8_t(r())); break;
    case 14: t.expire(r() % 2); break;
    default: t.write(r() % 0x200, uint8_t(r())); break;  // anything, the unused registers too
    }
}

TEST(BlockGenerator, RandomWritesBetweenBlocksOfEveryLength) {
    for (uint32_t seed = 1; seed <= 40; seed++) {
        twin t;
        t.where = "seed " + std::to_string(seed);
        t.check_every = seed % 2 ? 1 : 9;
        std::mt19937 r(seed);
        for (int ch = 0; ch < 6; ch++) {
            loud_voice(t, ch, int(r() % 8), int(r() % 8), uint8_t(r()), r() % 8, 200 + r() % 1800, r());
            key(t, ch, 0xF);
        }
        if (seed % 4 == 0) t.mute(r() & 0x7F);
        ASSERT_TRUE(run_in_blocks(t, r, 12000, [&](long) {
            for (uint32_t k = r() % 4; k > 0; k--) random_write(t, r);
        }));
    }
}

// ---------------------------------------------------------------------------
// Writes the chip calls harmless land on the new chip before the samples
// still owed up to them (as the sound side makes them); the old chip takes
// every write at its own sample. A driver's typical stream: key writes that
// often repeat a channel's keys or name no channel, registers rewritten with
// their values, frequency latches and low bytes, mixed with real changes.

struct owed_writes {
    twin& t;
    std::mt19937& r;
    std::vector<ymsample::ym2612::output_data> old_out;  // made by the old chip, not yet by the new
    uint8_t shadow[0x200] = {};
    std::vector<uint32_t> touched;
    uint8_t keys[6] = {};
    uint8_t latch = 0;
    long early = 0, taken = 0;

    owed_writes(twin& tw, std::mt19937& rng) : t(tw), r(rng) {}

    // The new chip makes what it owes; false at the first difference.
    bool settle() {
        const uint32_t n = uint32_t(old_out.size());
        std::vector<ymfm::ym2612::output_data> a(n);
        t.fresh.generate(a.data(), n);
        for (uint32_t i = 0; i < n; i++)
            if (a[i].data[0] != old_out[i].data[0] || a[i].data[1] != old_out[i].data[1]) {
                ADD_FAILURE() << t.where << ": sample " << t.samples + long(i) << " of " << n << " owed";
                return false;
            }
        t.samples += long(n);
        old_out.clear();
        return true;
    }

    bool write(uint32_t reg, uint8_t v) {
        const uint32_t port = reg >= 0x100 ? 2 : 0;
        t.old.write(port, uint8_t(reg));
        t.old.write(port + 1, v);
        EXPECT_FALSE(t.fresh.write_changes_output(port, uint8_t(reg)));
        t.fresh.write(port, uint8_t(reg));
        bool settled = true;
        if (t.fresh.write_changes_output(port + 1, v)) {
            settled = settle();
            taken++;
        } else {
            early++;
        }
        t.fresh.write(port + 1, v);
        if (reg == 0x28 && (v & 3) != 3) keys[(v & 3) + ((v & 4) ? 3 : 0)] = uint8_t(v >> 4);
        if (shadow[reg] != v || reg >= 0x30) touched.push_back(reg);
        shadow[reg] = v;
        return settled;
    }

    bool next() {
        for (uint32_t k = r() % 12; k > 0; k--) {
            old_out.emplace_back();
            t.old.generate(&old_out.back(), 1);
        }
        const int ch = int(r() % 6);
        const uint8_t chbits = uint8_t(ch >= 3 ? ch + 1 : ch);
        switch (r() % 10) {
        case 0: return write(0x28, uint8_t(keys[ch] << 4 | chbits));           // the keys it has
        case 1: return write(0x28, uint8_t((r() & 0xF0) | 3 | (r() & 4)));     // no channel
        case 2: return write(0x28, uint8_t((r() % 16) << 4 | chbits));         // any keys
        case 3:
        case 4:
            if (touched.empty()) return true;
            {
                const uint32_t reg = touched[r() % touched.size()];
                return write(reg, shadow[reg]);  // rewritten with its value
            }
        case 5: latch = uint8_t(r() & 0x3F); return write(chreg(ch, 0xA4) + 8 * (r() % 2), latch);
        case 6: return write(chreg(ch, 0xA0) + 8 * (r() % 2), uint8_t(r() % 4 ? shadow[chreg(ch, 0xA0)] : r()));
        case 7: return write(chreg(ch, 0x40) + k_op_offset[r() % 4], uint8_t(r() % 32));
        case 8: return write(chreg(ch, 0xB4), uint8_t(0xC0 | (r() & 0x37)));
        default: return write(r() % 0x200, uint8_t(r()));  // anything
        }
    }
};

TEST(BlockGenerator, WritesThatChangeNothingLandBeforeTheSamplesOwed) {
    for (uint32_t seed = 1; seed <= 24; seed++) {
        twin t;
        t.where = "seed " + std::to_string(seed);
        std::mt19937 r(seed);
        owed_writes w(t, r);
        for (int ch = 0; ch < 6; ch++) {
            loud_voice(t, ch, int(r() % 8), int(r() % 8), uint8_t(r()), r() % 8, 200 + r() % 1800, r());
            key(t, ch, 0xF);
            w.keys[ch] = 0xF;
        }
        for (int i = 0; i < 4000; i++) ASSERT_TRUE(w.next()) << "write " << i;
        ASSERT_TRUE(w.settle());
        ASSERT_TRUE(t.same_meters_and_state());
        // Both kinds were met many times.
        EXPECT_GT(w.early, 1000);
        EXPECT_GT(w.taken, 400);
    }
}

} // namespace
