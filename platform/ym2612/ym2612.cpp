// YM2612 engine. Tables are built once from the formulas the chip's
// documentation describes (quarter-wave log-sine, 2^x exponent, the
// envelope increment patterns per rate, the detune table per key code).
#include "platform/ym2612/ym2612.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

uint64_t ymfm_chan_level[7];
uint32_t ymfm_chan_mute;

namespace ymfm {

namespace {

enum : uint8_t { EG_ATTACK = 0, EG_DECAY = 1, EG_SUSTAIN = 2, EG_RELEASE = 3 };

// Register offsets of operators 1-4 within a channel's block: the chip
// orders its slots 1, 3, 2, 4.
constexpr uint32_t k_op_offset[4] = {0x0, 0x8, 0x4, 0xC};

// Channel 3 special mode: operators 1-3 take their frequency from
// 0xA9, 0xAA and 0xA8 (latched through 0xAD, 0xAE, 0xAC).
constexpr int k_ch3_slot[3] = {1, 2, 0};

// Detune in phase-increment units per key code, for DT 1-3 (DT 0 adds
// nothing; DT 4-7 subtract the same amounts). The datasheet's table.
constexpr uint8_t k_detune[3][32] = {
    {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 8, 8},
    {1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 16, 16, 16, 16},
    {2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 20, 22, 22, 22, 22},
};

// Samples per LFO step (128 steps a cycle) for the eight LFO rates.
constexpr uint8_t k_lfo_period[8] = {108, 77, 71, 67, 62, 44, 8, 5};

// Vibrato depth in cents for PMS 0-7, and AM depth as a right shift of
// the 0-126 tremolo value for AMS 0-3 (0, 1.4, 5.9, 11.8 dB).
constexpr double k_pm_cents[8] = {0, 3.4, 6.7, 10, 14, 20, 40, 80};
constexpr uint8_t k_am_shift[4] = {8, 3, 1, 0};

// Envelope increment patterns: rates below 48 step by 0 or 1 on a
// subsampled clock, the top 16 rates step every clock by 1, 2, 4 or 8.
constexpr uint8_t k_eg_low[4][8] = {
    {0, 1, 0, 1, 0, 1, 0, 1}, {0, 1, 0, 1, 1, 1, 0, 1}, {0, 1, 1, 1, 0, 1, 1, 1}, {0, 1, 1, 1, 1, 1, 1, 1}};
constexpr uint8_t k_eg_high[4][8] = {
    {1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 2, 1, 1, 1, 2}, {1, 2, 1, 2, 1, 2, 1, 2}, {1, 2, 2, 2, 1, 2, 2, 2}};

// Past this total attenuation (log-sine plus envelope, 4.8 fixed point) the
// exponent's shift passes 12 and an operator gives 0.
constexpr uint32_t k_wave_silent = 13 * 256;
// Totals run up to the log-sine's largest value (-log2(sin(pi/1024)) = 8.35)
// plus the envelope's largest attenuation, 0x3FF << 2.
constexpr uint32_t k_wave_total = 2138 + (0x3FF << 2) + 1;

struct tables {
    uint16_t logsin[256];    // -log2(sin) of a quarter wave, 4.8 fixed point
    uint16_t exp[256];       // (2^(i/256) - 1) x 1024
    // The two steps of an operator folded for the sample loop: log-sine by
    // the phase's low 9 bits (the half wave), and the magnitude by total
    // attenuation with every total from k_wave_silent on sharing one 0.
    // The second half wave's log-sine entries point into a negated copy of
    // the magnitudes, so the sign costs the sample loop no step of its own.
    uint16_t halfsin[1024];
    int16_t magnitude[2 * k_wave_total];
    uint8_t eg_inc[64][8];   // per rate, the 8-step increment pattern
    int32_t pm[8][8];        // 2^(cents/1200) - 1 in 1/65536, per PMS and depth step
    tables() {
        const double pi = 3.14159265358979323846;
        for (int i = 0; i < 256; i++) {
            double s = std::sin((2 * i + 1) * pi / 1024.0);
            logsin[i] = uint16_t(std::lround(-std::log2(s) * 256.0));
            exp[i] = uint16_t(std::lround((std::exp2(i / 256.0) - 1.0) * 1024.0));
        }
        for (uint32_t p = 0; p < 1024; p++)
            halfsin[p] = uint16_t(logsin[(p & 0x100) ? (~p & 0xFF) : (p & 0xFF)] + ((p & 0x200) ? k_wave_total : 0));
        if (uint32_t(logsin[0]) + (0x3FF << 2) >= k_wave_total) std::abort();
        for (uint32_t t = 0; t < k_wave_silent; t++)
            magnitude[t] = int16_t(((exp[(t & 0xFF) ^ 0xFF] | 0x400u) << 2) >> (t >> 8));
        for (uint32_t t = k_wave_silent; t < k_wave_total; t++) magnitude[t] = 0;
        for (uint32_t t = 0; t < k_wave_total; t++) magnitude[k_wave_total + t] = int16_t(-magnitude[t]);
        for (int r = 0; r < 64; r++)
            for (int k = 0; k < 8; k++) {
                uint8_t v;
                if (r < 2) v = 0;
                else if (r < 48) v = k_eg_low[r & 3][k];
                else if (r < 60) v = uint8_t(k_eg_high[r & 3][k] << ((r - 48) >> 2));
                else v = 8;
                eg_inc[r][k] = v;
            }
        for (int p = 0; p < 8; p++)
            for (int q = 0; q < 8; q++)
                pm[p][q] = int32_t(std::lround((std::exp2(k_pm_cents[p] * q / 7.0 / 1200.0) - 1.0) * 65536.0));
    }
};
const tables& tab() {
    static const tables t;
    return t;
}
// Set by the first engine built; the hot paths read the tables through it
// without the function-local static's guard.
const tables* s_tab;

// One operator's output for a phase (20 bits), a modulation in phase units
// (10 bits a cycle) and an attenuation already shifted to 4.8.
[[gnu::always_inline]] inline int32_t wave(const tables& t, uint32_t phase, int32_t mod, uint32_t att4) {
    uint32_t p = ((phase >> 10) + uint32_t(mod)) & 0x3FF;
    return t.magnitude[t.halfsin[p] + att4];
}

// Tremolo is the inverted triangle of the LFO counter: deepest at 0, none
// at mid-period. A stopped LFO holds the counter at 0, so operators with AM
// enabled stay at the deepest attenuation.
inline uint32_t tremolo(uint32_t lfo_step) {
    return ((lfo_step & 0x40) ? (lfo_step & 0x3Fu) : 0x3Fu - (lfo_step & 0x3F)) << 1;
}

inline uint32_t key_code(uint32_t blk_fnum) {
    uint32_t f = blk_fnum & 0x7FF;
    uint32_t f11 = (f >> 10) & 1, f10 = (f >> 9) & 1, f9 = (f >> 8) & 1, f8 = (f >> 7) & 1;
    uint32_t n3 = (f11 & (f10 | f9 | f8)) | ((f11 ^ 1) & f10 & f9 & f8);
    return ((blk_fnum >> 11) & 7) << 2 | f11 << 1 | n3;
}

} // namespace

// ---------------------------------------------------------------------------
// Saved state stream

ymfm_saved_state::ymfm_saved_state(std::vector<uint8_t>& buffer, bool saving) : m_buffer(buffer), m_saving(saving) {
    if (saving) m_buffer.clear();
}

void ymfm_saved_state::save_restore(bool& v) {
    uint8_t b = v ? 1 : 0;
    raw(&b, 1);
    v = b != 0;
}

void ymfm_saved_state::raw(void* p, size_t n) {
    uint8_t* b = static_cast<uint8_t*>(p);
    if (m_saving) {
        for (size_t i = 0; i < n; i++) m_buffer.push_back(b[i]); // host is little-endian
        return;
    }
    if (m_offset + n > m_buffer.size()) {
        std::memset(b, 0, n);
        m_short = true;
        m_offset = m_buffer.size();
        return;
    }
    std::memcpy(b, m_buffer.data() + m_offset, n);
    m_offset += n;
}

// ---------------------------------------------------------------------------
// FM engine

fm_engine::fm_engine(ymfm_interface& intf) : m_intf(intf) {
    m_intf.m_engine = this;
    s_tab = &tab();
    reset();
}

void fm_engine::reset() {
    m_lagging = 0;
    m_lag = 0;
    std::memset(m_regs, 0, sizeof m_regs);
    for (op_state& o : m_op) o = op_state{};
    std::memset(m_fb, 0, sizeof m_fb);
    std::memset(m_blk_fnum, 0, sizeof m_blk_fnum);
    std::memset(m_ch3_blk_fnum, 0, sizeof m_ch3_blk_fnum);
    m_fnum_latch[0] = m_fnum_latch[1] = 0;
    m_dac = 0;
    m_status = 0;
    m_mode = 0;
    m_csm_pending = 0;
    m_eg_counter = 0;
    m_eg_sub = 0;
    m_lfo_step = 0;
    m_lfo_sub = 0;
    m_steps_dirty = true;
    m_chan_dirty = 0x3F;
    for (channel_cache& c : m_cc) c = channel_cache{};
    // Pan bits read as set after reset: every channel feeds both sides.
    for (int ch = 0; ch < 6; ch++) m_regs[reg_of(ch, 0xB4)] = 0xC0;
    if (m_irq) {
        m_irq = false;
        m_intf.ymfm_update_irq(false);
    }
}

uint8_t fm_engine::op_reg(int ch, int op, uint32_t base) const {
    return m_regs[reg_of(ch, base) + k_op_offset[op]];
}

uint32_t fm_engine::op_block_fnum(int ch, int op) const {
    if (ch == 2 && (m_mode & 0xC0) && op < 3) return m_ch3_blk_fnum[k_ch3_slot[op]];
    return m_blk_fnum[ch];
}

void fm_engine::write(uint32_t reg, uint8_t data) {
    reg &= 0x1FF;
    uint32_t low = reg & 0xFF;
    bool bank1 = reg >= 0x100;
    if (low == 0x22 || low == 0x27 || (low >= 0x30 && low < 0xB8))
        m_steps_dirty = true;
    if (low < 0x30) {
        if (bank1) return; // the global registers live in bank 0 only
        m_regs[reg] = data;
        switch (reg) {
        case 0x27: m_intf.ymfm_sync_mode_write(data); break;
        case 0x28: {
            int ch = data & 3;
            if (ch == 3) break;
            if (data & 4) ch += 3;
            for (int op = 0; op < 4; op++) {
                op_state& o = m_op[ch * 4 + op];
                bool before = o.key || o.csm_key;
                o.key = (data >> (4 + op)) & 1;
                key_change(ch, op, before, o.key || o.csm_key);
            }
            break;
        }
        case 0x2A: m_dac = uint16_t(((data ^ 0x80u) << 1) | (m_dac & 1)); break;
        case 0x2C: m_dac = uint16_t((m_dac & 0x1FE) | ((data >> 3) & 1)); break;
        default: break;
        }
        return;
    }
    m_regs[reg] = data;
    if (low >= 0xA0 && low < 0xB0 && (low & 3) != 3) {
        int idx = int(low & 3);
        int ch = idx + (bank1 ? 3 : 0);
        switch (low & 0xFC) {
        case 0xA4: m_fnum_latch[0] = data; break;
        case 0xA0: m_blk_fnum[ch] = uint16_t((m_fnum_latch[0] & 0x3F) << 8 | data); break;
        case 0xAC: if (!bank1) m_fnum_latch[1] = data; break;
        case 0xA8: if (!bank1) m_ch3_blk_fnum[idx] = uint16_t((m_fnum_latch[1] & 0x3F) << 8 | data); break;
        }
    }
}

bool fm_engine::write_changes_output(uint32_t reg, uint8_t data) const {
    reg &= 0x1FF;
    const uint32_t low = reg & 0xFF;
    const bool bank1 = reg >= 0x100;
    if (low < 0x30) {
        if (bank1) return false;  // ignored
        if (reg != 0x28) return true;  // timers, mode, DAC, LFO: always taken
        int ch = data & 3;
        if (ch == 3) return false;
        if (data & 4) ch += 3;
        // Only the register's own keys count: a CSM key on top stays as it is.
        for (int op = 0; op < 4; op++)
            if (m_op[ch * 4 + op].key != ((data >> (4 + op)) & 1)) return true;
        return false;
    }
    if (low >= 0xA0 && low < 0xB0 && (low & 3) != 3) {
        const int idx = int(low & 3);
        switch (low & 0xFC) {
        case 0xA0: return m_blk_fnum[idx + (bank1 ? 3 : 0)] != uint16_t((m_fnum_latch[0] & 0x3F) << 8 | data);
        case 0xA8: return !bank1 && m_ch3_blk_fnum[idx] != uint16_t((m_fnum_latch[1] & 0x3F) << 8 | data);
        default: return false;  // a latch, read only by the next low-byte write
        }
    }
    return m_regs[reg] != data;
}

void fm_engine::key_change(int ch, int op, bool before, bool after) {
    if (before == after) return;
    settle_phases();
    m_chan_dirty |= uint8_t(1u << ch);
    op_state& o = m_op[ch * 4 + op];
    uint8_t ssg = op_reg(ch, op, 0x90);
    if (after) {
        o.eg = EG_ATTACK;
        o.phase = 0;
        o.ssg_inv = (ssg & 0x08) ? (ssg >> 2) & 1 : 0;
        uint32_t ar = op_reg(ch, op, 0x50) & 0x1F;
        uint32_t ks = key_code(op_block_fnum(ch, op)) >> (3 - (op_reg(ch, op, 0x50) >> 6));
        if (ar && 2 * ar + ks >= 62) o.att = 0;
    } else {
        if (ssg & 0x08) {
            // Release continues from what was heard, not from the inverted counter.
            if (o.ssg_inv) o.att = uint16_t(o.att <= 0x200 ? 0x200 - o.att : 0x3FF);
            else if (o.att >= 0x200) o.att = 0x3FF;
            o.ssg_inv = 0;
        }
        o.eg = EG_RELEASE;
    }
}

// One envelope clock of operator i, on its state taken into whole words:
// the narrow fields are stored back once, and never read back wide.
[[gnu::always_inline]] inline void fm_engine::step_envelope(int i, uint32_t& att, uint32_t& eg, uint32_t& inv,
                                                          uint32_t counter) const {
    uint8_t ssg = m_ssg[i];
    bool ssg_on = (ssg & 0x08) != 0;
    // A finished note: released to silence, nothing left to move.
    if (eg == EG_RELEASE && att >= 0x3FF && !ssg_on) return;

    uint32_t sl = m_sl[i];
    if (eg == EG_ATTACK && att == 0) eg = EG_DECAY;
    if (eg == EG_DECAY && att >= sl) eg = EG_SUSTAIN;

    if (ssg_on && eg != EG_ATTACK && eg != EG_RELEASE && att >= 0x200) {
        bool hold = ssg & 1, alt = (ssg >> 1) & 1;
        if (hold) {
            // End of the one cycle: rest at the level the last half-cycle reached.
            inv = ((ssg >> 2) & 1) ^ uint32_t(alt);
            att = inv ? 0x200 : 0x3FF;
            return;
        }
        if (alt) inv ^= 1;
        eg = EG_ATTACK;
        if (m_rate[i][EG_ATTACK] >= 62) att = 0;
    }

    uint32_t rate = m_rate[i][eg];
    uint32_t shift = rate < 44 ? 11 - (rate >> 2) : 0;
    if (counter & ((1u << shift) - 1)) return;
    uint32_t inc = s_tab->eg_inc[rate][(counter >> shift) & 7];
    if (!inc) return;

    if (eg == EG_ATTACK) {
        if (rate >= 62) {
            att = 0;
        } else {
            int32_t a = int32_t(att);
            a += (~a * int32_t(inc)) >> 4;
            att = uint32_t(a < 0 ? 0 : a);
        }
        return;
    }
    if (ssg_on) {
        if (att < 0x200) att += 4 * inc;
        if (att > 0x3FF) att = 0x3FF;
        return;
    }
    uint32_t a = att + inc;
    att = a > 0x3FF ? 0x3FF : a;
}

void fm_engine::clock_envelope(int ch, int op, uint32_t counter) {
    op_state& o = m_op[ch * 4 + op];
    uint32_t att = o.att, eg = o.eg, inv = o.ssg_inv;
    step_envelope(ch * 4 + op, att, eg, inv, counter);
    o.att = uint16_t(att);
    o.eg = uint8_t(eg);
    o.ssg_inv = uint8_t(inv);
}

uint32_t fm_engine::op_key_scale(int ch, int op) const {
    return key_code(op_block_fnum(ch, op)) >> (3 - (op_reg(ch, op, 0x50) >> 6));
}

// The lagging channels' phases brought up to date, with the steps they ran at.
void fm_engine::settle_phases() {
    if (m_lag)
        for (int ch = 0; ch < 6; ch++)
            if ((m_lagging >> ch) & 1)
                for (int k = 0; k < 4; k++) {
                    op_state& o = m_op[ch * 4 + k];
                    o.phase = uint32_t((o.phase + uint64_t(m_lag) * m_step[ch * 4 + k]) & 0xFFFFF);
                }
    m_lag = 0;
    m_lagging = 0;
}

void fm_engine::refresh_steps() {
    settle_phases();
    for (int ch = 0; ch < 6; ch++)
        for (int op = 0; op < 4; op++) {
            m_step[ch * 4 + op] = op_phase_step(ch, op, m_pm_step);
            m_ks[ch * 4 + op] = uint8_t(op_key_scale(ch, op));
            uint32_t ks = m_ks[ch * 4 + op];
            const uint32_t raw[4] = {op_reg(ch, op, 0x50) & 0x1Fu, op_reg(ch, op, 0x60) & 0x1Fu,
                                     op_reg(ch, op, 0x70) & 0x1Fu, (op_reg(ch, op, 0x80) & 0x0Fu) * 2 + 1};
            for (int k = 0; k < 4; k++) {
                uint32_t r = raw[k] ? 2 * raw[k] + ks : 0;
                m_rate[ch * 4 + op][k] = uint8_t(r > 63 ? 63 : r);
            }
            uint32_t sl = op_reg(ch, op, 0x80) >> 4;
            m_sl[ch * 4 + op] = uint16_t(sl == 15 ? 0x3E0 : sl << 5);
            m_tl[ch * 4 + op] = uint16_t((op_reg(ch, op, 0x40) & 0x7F) << 3);
            m_ssg[ch * 4 + op] = op_reg(ch, op, 0x90);
            m_am_shift[ch * 4 + op] =
                (op_reg(ch, op, 0x60) & 0x80) ? k_am_shift[(m_regs[reg_of(ch, 0xB4)] >> 4) & 3] : 8;
        }
    for (int ch = 0; ch < 6; ch++) {
        channel_cache& c = m_cc[ch];
        const uint8_t* am_shift = &m_am_shift[ch * 4];
        c.uses_am = (am_shift[0] & am_shift[1] & am_shift[2] & am_shift[3]) != 8;
        c.uses_pm = (m_regs[0x22] & 0x08) && (m_regs[reg_of(ch, 0xB4)] & 7);
        c.follows_lfo = (m_regs[0x22] & 0x08) && (c.uses_am || c.uses_pm);
        static constexpr uint8_t k_carriers[8] = {0x8, 0x8, 0x8, 0x8, 0xA, 0xE, 0xE, 0xF};
        c.carriers = k_carriers[m_regs[reg_of(ch, 0xB0)] & 7];
        uint32_t fb = (m_regs[reg_of(ch, 0xB0)] >> 3) & 7;
        c.fb_shift = uint8_t(fb ? 10 - fb : 0);
        c.fb_mask = fb ? -1 : 0;
        uint8_t pan = m_regs[reg_of(ch, 0xB4)];
        c.pan[0] = (pan & 0x80) ? -1 : 0;
        c.pan[1] = (pan & 0x40) ? -1 : 0;
        c.pan_count = uint8_t(((pan >> 7) & 1) + ((pan >> 6) & 1));
    }
    m_steps_dirty = false;
    m_chan_dirty = 0x3F;
}

uint32_t fm_engine::op_phase_step(int ch, int op, uint32_t pm_step) const {
    uint32_t bf = op_block_fnum(ch, op);
    uint32_t fnum = bf & 0x7FF, block = (bf >> 11) & 7;
    int32_t f12 = int32_t(fnum << 1);
    uint32_t pms = m_regs[reg_of(ch, 0xB4)] & 7;
    if (pms && (m_regs[0x22] & 0x08)) {
        uint32_t step = pm_step;
        uint32_t q = (step & 8) ? 7 - (step & 7) : (step & 7);
        int32_t d = int32_t((int64_t(f12) * s_tab->pm[pms][q]) >> 16);
        f12 += (step & 16) ? -d : d;
    }
    uint32_t base = (uint32_t(f12) << block) >> 2;
    uint8_t dtml = op_reg(ch, op, 0x30);
    uint32_t dt = (dtml >> 4) & 7;
    if (dt & 3) {
        uint32_t dv = k_detune[(dt & 3) - 1][key_code(bf)];
        base = (dt & 4) ? base - dv : base + dv;
    }
    base &= 0x1FFFF;
    uint32_t mul = dtml & 15;
    return mul ? base * mul : base >> 1;
}

void fm_engine::clock(uint32_t chanmask) {
    if (m_csm_pending) {
        m_csm_pending = 0;
        for (int op = 0; op < 4; op++) {
            op_state& o = m_op[2 * 4 + op];
            bool before = o.key || o.csm_key;
            o.csm_key = 0;
            key_change(2, op, before, o.key != 0);
        }
    }
    if (m_regs[0x22] & 0x08) {
        if (++m_lfo_sub >= k_lfo_period[m_regs[0x22] & 7]) {
            m_lfo_sub = 0;
            m_lfo_step = (m_lfo_step + 1) & 127;
        }
    } else {
        m_lfo_sub = 0;
        m_lfo_step = 0;
    }
    if ((m_lfo_step >> 2) != m_pm_step) {
        m_pm_step = uint8_t(m_lfo_step >> 2);
        m_steps_dirty = true;
    }
    if (m_steps_dirty) refresh_steps();
    m_am = tremolo(m_lfo_step);
    bool eg_tick = ++m_eg_sub == 3;
    if (eg_tick) {
        m_chan_dirty = 0x3F;
        m_eg_sub = 0;
        m_eg_counter++;
    }
    for (int ch = 0; ch < 6; ch++) {
        if (!(chanmask & (1u << ch))) continue;
        for (int op = 0; op < 4; op++) {
            if (eg_tick) clock_envelope(ch, op, m_eg_counter);
            op_state& o = m_op[ch * 4 + op];
            o.phase = (o.phase + m_step[ch * 4 + op]) & 0xFFFFF;
        }
    }
}

// An operator's attenuation with SSG inversion, total level and tremolo.
[[gnu::always_inline]] inline uint32_t fm_engine::op_attenuation_now(int i, uint32_t am) const {
    return op_attenuation_of(i, m_op[i].att, m_op[i].eg, m_op[i].ssg_inv, am);
}

[[gnu::always_inline]] inline uint32_t fm_engine::op_attenuation_of(int i, uint32_t att, uint32_t eg, uint32_t inv,
                                                                     uint32_t am) const {
    if ((m_ssg[i] & 0x08) && inv && eg != EG_RELEASE) att = (0x200 - att) & 0x3FF;
    att += m_tl[i];
    att += am >> m_am_shift[i];
    return att > 0x3FF ? 0x3FF : att;
}

[[gnu::always_inline]] inline int32_t fm_engine::op_output(int ch, int op, int32_t mod, uint32_t att) {
    return wave(*s_tab, m_op[ch * 4 + op].phase, mod, att << 2);
}

bool fm_engine::channel_active(int ch) const {
    for (int op = 0; op < 4; op++) {
        const op_state& o = m_op[ch * 4 + op];
        if (o.eg != EG_RELEASE || o.att < 0x3FF) return true;
    }
    return false;
}

void fm_engine::channel_output(int ch, int rshift, int clipmax, int32_t out[2]) {
    settle_phases();
    out[0] = out[1] = 0;
    if (!channel_active(ch)) return;
    // Keyed but inaudible (a voice not set up, a note faded by its levels):
    // every operator gives 0, so only operator 1's feedback history moves.
    const uint32_t att[4] = {op_attenuation_now(ch * 4, m_am), op_attenuation_now(ch * 4 + 1, m_am),
                             op_attenuation_now(ch * 4 + 2, m_am), op_attenuation_now(ch * 4 + 3, m_am)};
    if (std::min(std::min(att[0], att[1]), std::min(att[2], att[3])) >= k_silent_att) {
        m_fb[ch][1] = m_fb[ch][0];
        m_fb[ch][0] = 0;
        return;
    }
    uint8_t b0 = m_regs[reg_of(ch, 0xB0)];
    uint32_t fb = (b0 >> 3) & 7;
    int32_t fbin = fb ? (m_fb[ch][0] + m_fb[ch][1]) >> (10 - fb) : 0;
    int32_t o1 = op_output(ch, 0, fbin, att[0]), o2, o3, o4, sum;
    m_fb[ch][1] = m_fb[ch][0];
    m_fb[ch][0] = int16_t(o1);
    // The datasheet's eight connection diagrams; a modulator's output enters
    // the next operator's phase halved.
    switch (b0 & 7) {
    case 0: // 1 -> 2 -> 3 -> 4
        o2 = op_output(ch, 1, o1 >> 1, att[1]);
        o3 = op_output(ch, 2, o2 >> 1, att[2]);
        o4 = op_output(ch, 3, o3 >> 1, att[3]);
        sum = o4;
        break;
    case 1: // (1 + 2) -> 3 -> 4
        o2 = op_output(ch, 1, 0, att[1]);
        o3 = op_output(ch, 2, (o1 + o2) >> 1, att[2]);
        o4 = op_output(ch, 3, o3 >> 1, att[3]);
        sum = o4;
        break;
    case 2: // (1 + (2 -> 3)) -> 4
        o2 = op_output(ch, 1, 0, att[1]);
        o3 = op_output(ch, 2, o2 >> 1, att[2]);
        o4 = op_output(ch, 3, (o1 + o3) >> 1, att[3]);
        sum = o4;
        break;
    case 3: // ((1 -> 2) + 3) -> 4
        o2 = op_output(ch, 1, o1 >> 1, att[1]);
        o3 = op_output(ch, 2, 0, att[2]);
        o4 = op_output(ch, 3, (o2 + o3) >> 1, att[3]);
        sum = o4;
        break;
    case 4: // (1 -> 2) + (3 -> 4)
        o2 = op_output(ch, 1, o1 >> 1, att[1]);
        o3 = op_output(ch, 2, 0, att[2]);
        o4 = op_output(ch, 3, o3 >> 1, att[3]);
        sum = o2 + o4;
        break;
    case 5: // 1 -> each of 2, 3, 4
        o2 = op_output(ch, 1, o1 >> 1, att[1]);
        o3 = op_output(ch, 2, o1 >> 1, att[2]);
        o4 = op_output(ch, 3, o1 >> 1, att[3]);
        sum = o2 + o3 + o4;
        break;
    case 6: // (1 -> 2) + 3 + 4
        o2 = op_output(ch, 1, o1 >> 1, att[1]);
        o3 = op_output(ch, 2, 0, att[2]);
        o4 = op_output(ch, 3, 0, att[3]);
        sum = o2 + o3 + o4;
        break;
    default: // 1 + 2 + 3 + 4
        o2 = op_output(ch, 1, 0, att[1]);
        o3 = op_output(ch, 2, 0, att[2]);
        o4 = op_output(ch, 3, 0, att[3]);
        sum = o1 + o2 + o3 + o4;
        break;
    }
    if (sum > 8191) sum = 8191;
    if (sum < -8192) sum = -8192;
    int32_t v = sum >> rshift;
    if (v > clipmax - 1) v = clipmax - 1;
    if (v < -clipmax) v = -clipmax;
    uint8_t pan = m_regs[reg_of(ch, 0xB4)];
    out[0] = (pan & 0x80) ? v : 0;
    out[1] = (pan & 0x40) ? v : 0;
}

// ---------------------------------------------------------------------------
// Block generation. Nothing the registers hold can change inside a block
// (writes and timer expiries fall between blocks), so each channel runs
// through the whole block on its own, one loop per connection diagram. Its
// attenuations only move on the envelope clocks that change an operator
// and, with tremolo, on LFO steps; its phase steps only with vibrato on
// every fourth LFO step. Between those they stay in registers.

// The block's shared clocks: the LFO as it stands after the block's first
// sample, the envelope clock as it stands before it.
struct fm_engine::block_clock {
    bool lfo_on;
    uint32_t lfo_period;
    uint32_t lfo_sub, lfo_step;
    uint32_t eg_sub, eg_counter;
};

// When the next envelope clock can change operator i: true when none ever
// will (a finished note); otherwise its skip mask and wake are set. Until its
// attenuation, phase or registers move, a clock that changes nothing leaves
// the next one the same choices, so only the rate's counter mask decides; a
// clock that could switch its phase (attack done, sustain level reached, an
// SSG-EG turn) is always taken.
[[gnu::always_inline]] inline bool fm_engine::refresh_envelope_skip(int i, uint32_t att, uint32_t eg,
                                                                     uint32_t counter) {
    channel_cache& c = m_cc[i >> 2];
    const bool ssg_on = (m_ssg[i] & 0x08) != 0;
    if (eg == EG_RELEASE && att >= 0x3FF && !ssg_on) return true;
    uint32_t skip = 0;
    if (!((eg == EG_ATTACK && att == 0) || (eg == EG_DECAY && att >= m_sl[i]) ||
          (ssg_on && eg != EG_RELEASE && att >= 0x200))) {
        uint32_t rate = m_rate[i][eg];
        uint32_t shift = rate < 44 ? 11 - (rate >> 2) : 0;
        skip = (1u << shift) - 1;
    }
    c.eg_skip[i & 3] = skip;
    c.eg_wake[i & 3] = (counter | skip) + 1;
    return false;
}

// Sets the operator's attenuation and its bits in keyed and audible.
[[gnu::always_inline]] inline void fm_engine::refresh_level(int i, uint32_t att, uint32_t eg, uint32_t inv, uint32_t am,
                                                           uint32_t& keyed, uint32_t& audible) {
    const uint32_t bit = 1u << (i & 3);
    const uint32_t a4 = op_attenuation_of(i, att, eg, inv, am) << 2;
    m_cc[i >> 2].att4[i & 3] = a4;
    keyed = (keyed & ~bit) | ((eg != EG_RELEASE || att < 0x3FF) ? bit : 0);
    audible = (audible & ~bit) | (a4 < (k_silent_att << 2) ? bit : 0);
}

// The wakes count on from the last clock (counter): with every operator idle
// the channel sleeps half the counter's range, after which one needless look
// at its operators changes nothing.
void fm_engine::refresh_next_wake(int ch, uint32_t counter) {
    channel_cache& c = m_cc[ch];
    uint32_t ahead = 0x80000000u;
    for (int k = 0; k < 4; k++)
        if (!((c.eg_idle >> k) & 1)) ahead = std::min(ahead, c.eg_wake[k] - (counter + 1));
    c.eg_next = counter + 1 + ahead;
}

void fm_engine::summarize_levels(int ch, uint32_t keyed, uint32_t audible) {
    channel_cache& c = m_cc[ch];
    c.keyed_ops = uint8_t(keyed);
    c.audible_ops = uint8_t(audible);
    c.keyed = keyed != 0;
    // With every carrier silent the channel gives exactly 0, whatever the
    // modulators do; only operator 1 still matters, for its feedback. (An
    // operator loud enough to hear is keyed or still releasing.)
    c.sounds = (audible & c.carriers) != 0;
    c.rings = !c.sounds && (audible & 1);
}

void fm_engine::refresh_levels(int ch, uint32_t lfo_step) {
    const uint32_t am = tremolo(lfo_step);
    uint32_t keyed = 0, audible = 0;
    for (int k = 0; k < 4; k++) {
        const op_state& o = m_op[ch * 4 + k];
        refresh_level(ch * 4 + k, o.att, o.eg, o.ssg_inv, am, keyed, audible);
    }
    m_cc[ch].levels_lfo = uint8_t(lfo_step);
    summarize_levels(ch, keyed, audible);
}

void fm_engine::refresh_vibrato(int ch, uint32_t pm_step) {
    for (int k = 0; k < 4; k++) m_step[ch * 4 + k] = op_phase_step(ch, k, pm_step);
}

// One envelope clock for the operators in due (bits 0-3) of a channel.
[[gnu::noinline]] void fm_engine::clock_envelopes(int ch, uint32_t due, uint32_t counter, uint32_t lfo_step) {
    const uint32_t am = tremolo(lfo_step);
    channel_cache& c = m_cc[ch];
    uint32_t keyed = c.keyed_ops, audible = c.audible_ops, idle = c.eg_idle;
    bool next_clock = false;  // an operator is due again on the very next clock
    do {
        int k = __builtin_ctz(due);
        due &= due - 1;
        const int i = ch * 4 + k;
        op_state& o = m_op[i];
        uint32_t att = o.att, eg = o.eg, inv = o.ssg_inv;
        const uint32_t release_rate = m_rate[i][EG_RELEASE];
        if (eg == EG_RELEASE && release_rate >= 48 && !(m_ssg[i] & 0x08)) {
            // The common case in full: a plain release (not yet at silence,
            // or it would be idle) at a rate that moves on every clock.
            att = std::min(att + s_tab->eg_inc[release_rate][counter & 7], 0x3FFu);
            o.att = uint16_t(att);
            if (att >= 0x3FF) {
                idle |= 1u << k;
            } else {
                c.eg_skip[k] = 0;
                c.eg_wake[k] = counter + 1;
                next_clock = true;
            }
            refresh_level(i, att, eg, inv, am, keyed, audible);
            continue;
        }
        step_envelope(i, att, eg, inv, counter);
        o.att = uint16_t(att);
        o.eg = uint8_t(eg);
        o.ssg_inv = uint8_t(inv);
        if (refresh_envelope_skip(i, att, eg, counter)) idle |= 1u << k;
        refresh_level(i, att, eg, inv, am, keyed, audible);
    } while (due);
    c.eg_idle = uint8_t(idle);
    if (next_clock) c.eg_next = counter + 1;  // no wake comes sooner
    else refresh_next_wake(ch, counter);
    summarize_levels(ch, keyed, audible);
}

// The same for operators that are all in fast_release, kept in the sample
// loop: a driver that keys notes off and on keeps several operators
// releasing, each due on every clock.
[[gnu::noinline]] void fm_engine::clock_releases(int ch, uint32_t due, uint32_t counter,
                                                             uint32_t lfo_step) {
    const uint32_t am = tremolo(lfo_step);
    channel_cache& c = m_cc[ch];
    uint32_t keyed = c.keyed_ops, audible = c.audible_ops, idle = c.eg_idle;
    bool next_clock = false;
    do {
        int k = __builtin_ctz(due);
        due &= due - 1;
        const int i = ch * 4 + k;
        op_state& o = m_op[i];
        const uint32_t att = std::min(uint32_t(o.att) + s_tab->eg_inc[m_rate[i][EG_RELEASE]][counter & 7], 0x3FFu);
        o.att = uint16_t(att);
        if (att >= 0x3FF) {
            idle |= 1u << k;
        } else {
            c.eg_skip[k] = 0;
            c.eg_wake[k] = counter + 1;
            next_clock = true;
        }
        refresh_level(i, att, EG_RELEASE, o.ssg_inv, am, keyed, audible);
    } while (due);
    c.eg_idle = uint8_t(idle);
    if (next_clock) c.eg_next = counter + 1;
    else refresh_next_wake(ch, counter);
    summarize_levels(ch, keyed, audible);
}

template <int ALG>
void fm_engine::render_channel(int ch, uint32_t n, const block_clock& bc, int32_t (*acc)[2], bool heard,
                               uint32_t mute, uint64_t* level) {
    channel_cache& cc = m_cc[ch];
    const tables& t = *s_tab;
    op_state* const op = &m_op[ch * 4];
    const uint32_t* const step = &m_step[ch * 4];
    uint32_t lfo_sub = bc.lfo_sub, lfo_step = bc.lfo_step;
    uint32_t eg_sub = bc.eg_sub, eg_counter = bc.eg_counter;
    if (cc.follows_lfo && cc.uses_am && cc.levels_lfo != lfo_step) refresh_levels(ch, lfo_step);

    uint32_t p0 = op[0].phase, p1 = op[1].phase, p2 = op[2].phase, p3 = op[3].phase;
    uint32_t s0 = step[0], s1 = step[1], s2 = step[2], s3 = step[3];
    uint32_t a0 = cc.att4[0], a1 = cc.att4[1], a2 = cc.att4[2], a3 = cc.att4[3];
    bool sounds = heard && cc.sounds, rings = heard && cc.rings, keyed = heard && cc.keyed;
    int32_t f0 = m_fb[ch][0], f1 = m_fb[ch][1];
    const uint32_t fb_shift = cc.fb_shift;
    const int32_t fb_mask = cc.fb_mask;
    const int32_t unmuted = ((mute >> ch) & 1) - 1;
    const int32_t hl = cc.pan[0] & unmuted, hr = cc.pan[1] & unmuted;
    uint32_t sum_abs = 0;

    for (uint32_t i = 0; i < n; i++) {
        // This sample's clocks, in the order one clock() takes them.
        bool moved = false;
        if (cc.follows_lfo && i && ++lfo_sub >= bc.lfo_period) [[unlikely]] {
            lfo_sub = 0;
            lfo_step = (lfo_step + 1) & 127;
            if (cc.uses_pm && (lfo_step & 3) == 0) {
                refresh_vibrato(ch, lfo_step >> 2);
                s0 = step[0], s1 = step[1], s2 = step[2], s3 = step[3];
            }
            if (cc.uses_am) {
                refresh_levels(ch, lfo_step);
                moved = true;
            }
        }
        if (++eg_sub == 3) {
            eg_sub = 0;
            eg_counter++;
            uint32_t due = uint32_t((eg_counter & cc.eg_skip[0]) == 0) |
                           uint32_t((eg_counter & cc.eg_skip[1]) == 0) << 1 |
                           uint32_t((eg_counter & cc.eg_skip[2]) == 0) << 2 |
                           uint32_t((eg_counter & cc.eg_skip[3]) == 0) << 3;
            due &= ~uint32_t(cc.eg_idle);
            if (due) [[unlikely]] {
                if (due & ~uint32_t(cc.fast_release))
                    clock_envelopes(ch, due, eg_counter, lfo_step);
                else
                    clock_releases(ch, due, eg_counter, lfo_step);
                moved = true;
            }
        }
        if (moved) [[unlikely]] {
            cc.levels_lfo = uint8_t(lfo_step);
            a0 = cc.att4[0], a1 = cc.att4[1], a2 = cc.att4[2], a3 = cc.att4[3];
            sounds = heard && cc.sounds;
            rings = heard && cc.rings;
            keyed = heard && cc.keyed;
        }
        if (rings) {
            p0 = (p0 + s0) & 0xFFFFF;
            p1 = (p1 + s1) & 0xFFFFF;
            p2 = (p2 + s2) & 0xFFFFF;
            p3 = (p3 + s3) & 0xFFFFF;
            int32_t o1 = wave(t, p0, ((f0 + f1) >> fb_shift) & fb_mask, a0);
            f1 = f0;
            f0 = o1;
            continue;
        }
        if (!sounds) {
            // Nothing to hear up to the next clock that could change that:
            // the phases move on, and while keyed (every operator giving 0)
            // operator 1's feedback history fills with zeros.
            uint32_t run = std::min(n - i, 3 - eg_sub);
            if (cc.follows_lfo) run = std::min(run, bc.lfo_period - lfo_sub);
            p0 = (p0 + run * s0) & 0xFFFFF;
            p1 = (p1 + run * s1) & 0xFFFFF;
            p2 = (p2 + run * s2) & 0xFFFFF;
            p3 = (p3 + run * s3) & 0xFFFFF;
            if (keyed) {
                f1 = run >= 2 ? 0 : f0;
                f0 = 0;
            }
            eg_sub += run - 1;
            if (cc.follows_lfo) lfo_sub += run - 1;
            i += run - 1;
            continue;
        }
        p0 = (p0 + s0) & 0xFFFFF;
        p1 = (p1 + s1) & 0xFFFFF;
        p2 = (p2 + s2) & 0xFFFFF;
        p3 = (p3 + s3) & 0xFFFFF;
        int32_t o1 = wave(t, p0, ((f0 + f1) >> fb_shift) & fb_mask, a0);
        f1 = f0;
        f0 = o1;
        int32_t o2, o3, o4, sum;
        // A modulator's output enters the next operator's phase halved.
        if constexpr (ALG == 0) { // 1 -> 2 -> 3 -> 4
            o2 = wave(t, p1, o1 >> 1, a1);
            o3 = wave(t, p2, o2 >> 1, a2);
            sum = wave(t, p3, o3 >> 1, a3);
        } else if constexpr (ALG == 1) { // (1 + 2) -> 3 -> 4
            o2 = wave(t, p1, 0, a1);
            o3 = wave(t, p2, (o1 + o2) >> 1, a2);
            sum = wave(t, p3, o3 >> 1, a3);
        } else if constexpr (ALG == 2) { // (1 + (2 -> 3)) -> 4
            o2 = wave(t, p1, 0, a1);
            o3 = wave(t, p2, o2 >> 1, a2);
            sum = wave(t, p3, (o1 + o3) >> 1, a3);
        } else if constexpr (ALG == 3) { // ((1 -> 2) + 3) -> 4
            o2 = wave(t, p1, o1 >> 1, a1);
            o3 = wave(t, p2, 0, a2);
            sum = wave(t, p3, (o2 + o3) >> 1, a3);
        } else if constexpr (ALG == 4) { // (1 -> 2) + (3 -> 4)
            o2 = wave(t, p1, o1 >> 1, a1);
            o3 = wave(t, p2, 0, a2);
            o4 = wave(t, p3, o3 >> 1, a3);
            sum = o2 + o4;
        } else if constexpr (ALG == 5) { // 1 -> each of 2, 3, 4
            o2 = wave(t, p1, o1 >> 1, a1);
            o3 = wave(t, p2, o1 >> 1, a2);
            o4 = wave(t, p3, o1 >> 1, a3);
            sum = o2 + o3 + o4;
        } else if constexpr (ALG == 6) { // (1 -> 2) + 3 + 4
            o2 = wave(t, p1, o1 >> 1, a1);
            o3 = wave(t, p2, 0, a2);
            o4 = wave(t, p3, 0, a3);
            sum = o2 + o3 + o4;
        } else { // 1 + 2 + 3 + 4
            o2 = wave(t, p1, 0, a1);
            o3 = wave(t, p2, 0, a2);
            o4 = wave(t, p3, 0, a3);
            sum = o1 + o2 + o3 + o4;
        }
        sum = sum > 8191 ? 8191 : sum < -8192 ? -8192 : sum;
        // >> 5 of the clipped sum lies within the output's +-256 already.
        int32_t v = sum >> 5;
        int32_t step = v >= 0 ? v : v - 7;
        acc[i][0] += step & hl;
        acc[i][1] += step & hr;
        sum_abs += uint32_t(v < 0 ? -v : v);  // at most 256 x k_render_max
    }

    op[0].phase = p0;
    op[1].phase = p1;
    op[2].phase = p2;
    op[3].phase = p3;
    m_fb[ch][0] = int16_t(f0);
    m_fb[ch][1] = int16_t(f1);
    if (heard) level[ch] += uint64_t(sum_abs) * cc.pan_count;
}

void fm_engine::render(uint32_t n, int32_t (*acc)[2], uint32_t mute, uint64_t* level) {
    if (!n) return;
    if (n > k_render_max) n = k_render_max;
    if (m_csm_pending) {
        m_csm_pending = 0;
        for (int op = 0; op < 4; op++) {
            op_state& o = m_op[2 * 4 + op];
            bool before = o.key || o.csm_key;
            o.csm_key = 0;
            key_change(2, op, before, o.key != 0);
        }
    }
    block_clock bc;
    bc.lfo_on = (m_regs[0x22] & 0x08) != 0;
    bc.lfo_period = k_lfo_period[m_regs[0x22] & 7];
    uint32_t lfo_sub = m_lfo_sub, lfo_step = m_lfo_step;
    if (!bc.lfo_on) {
        lfo_sub = 0;
        lfo_step = 0;
    } else if (++lfo_sub >= bc.lfo_period) {
        lfo_sub = 0;
        lfo_step = (lfo_step + 1) & 127;
    }
    if ((lfo_step >> 2) != m_pm_step) {
        m_pm_step = uint8_t(lfo_step >> 2);
        m_steps_dirty = true;
    }
    if (m_steps_dirty) refresh_steps();
    bc.lfo_sub = lfo_sub;
    bc.lfo_step = lfo_step;
    bc.eg_sub = m_eg_sub;
    bc.eg_counter = m_eg_counter;

    for (int ch = 0; ch < 6; ch++)
        if (m_chan_dirty & (1u << ch)) {
            uint32_t idle = 0, fast = 0;
            for (int k = 0; k < 4; k++) {
                const int i = ch * 4 + k;
                const op_state& o = m_op[i];
                if (refresh_envelope_skip(i, o.att, o.eg, m_eg_counter)) idle |= 1u << k;
                if (o.eg == EG_RELEASE && m_rate[i][EG_RELEASE] >= 48 && !(m_ssg[i] & 0x08)) fast |= 1u << k;
            }
            m_cc[ch].eg_idle = uint8_t(idle);
            m_cc[ch].fast_release = uint8_t(fast);
            refresh_next_wake(ch, m_eg_counter);
            refresh_levels(ch, lfo_step);
        }
    m_chan_dirty = 0;

    // A channel quiet for the whole block (nothing to hear, no LFO to
    // follow, no envelope clock due in it) only moves its phases, and those
    // only when something needs them: it joins the lagging channels.
    const int heard = dac_enabled() ? 5 : 6;
    const uint32_t ticks = (m_eg_sub + n) / 3;
    uint32_t quiet = 0;
    for (int ch = 0; ch < 6; ch++) {
        const channel_cache& c = m_cc[ch];
        if (!c.sounds && !c.rings && !c.follows_lfo && c.eg_next - (m_eg_counter + 1) >= ticks) {
            quiet |= 1u << ch;
            if (ch < heard && c.keyed) {
                m_fb[ch][1] = n >= 2 ? 0 : m_fb[ch][0];
                m_fb[ch][0] = 0;
            }
        }
    }
    if (quiet != m_lagging) {
        settle_phases();
        m_lagging = uint8_t(quiet);
    }
    m_lag = (m_lag + n) & 0xFFFFF;  // a whole number of phase cycles for any step
    for (int ch = 0; ch < 6; ch++) {
        if ((quiet >> ch) & 1) continue;
        switch (m_regs[reg_of(ch, 0xB0)] & 7) {
        case 0: render_channel<0>(ch, n, bc, acc, ch < heard, mute, level); break;
        case 1: render_channel<1>(ch, n, bc, acc, ch < heard, mute, level); break;
        case 2: render_channel<2>(ch, n, bc, acc, ch < heard, mute, level); break;
        case 3: render_channel<3>(ch, n, bc, acc, ch < heard, mute, level); break;
        case 4: render_channel<4>(ch, n, bc, acc, ch < heard, mute, level); break;
        case 5: render_channel<5>(ch, n, bc, acc, ch < heard, mute, level); break;
        case 6: render_channel<6>(ch, n, bc, acc, ch < heard, mute, level); break;
        default: render_channel<7>(ch, n, bc, acc, ch < heard, mute, level); break;
        }
    }

    // The shared clocks after the whole block; vibrato channels have kept
    // their phase steps in line with the LFO as they went.
    if (bc.lfo_on) {
        uint32_t t = lfo_sub + (n - 1);
        if (t >= bc.lfo_period) {
            lfo_step = (lfo_step + t / bc.lfo_period) & 127;
            t %= bc.lfo_period;
        }
        lfo_sub = t;
    }
    m_lfo_sub = uint8_t(lfo_sub);
    m_lfo_step = uint8_t(lfo_step);
    m_pm_step = uint8_t(lfo_step >> 2);
    m_am = tremolo(lfo_step);
    uint32_t e = m_eg_sub + n;
    m_eg_counter += e / 3;
    m_eg_sub = uint8_t(e % 3);
}

void fm_engine::engine_mode_write(uint8_t data) {
    uint8_t old = m_mode;
    m_mode = data;
    if (data & 0x10) m_status &= uint8_t(~1u);
    if (data & 0x20) m_status &= uint8_t(~2u);
    int32_t ta = int32_t(m_regs[0x24]) << 2 | (m_regs[0x25] & 3);
    int32_t tb = m_regs[0x26];
    if ((data & 1) && !(old & 1)) m_intf.ymfm_set_timer(0, (1024 - ta) * 144);
    if (!(data & 1) && (old & 1)) m_intf.ymfm_set_timer(0, -1);
    if ((data & 2) && !(old & 2)) m_intf.ymfm_set_timer(1, 16 * (256 - tb) * 144);
    if (!(data & 2) && (old & 2)) m_intf.ymfm_set_timer(1, -1);
    m_intf.ymfm_sync_check_interrupts();
}

void fm_engine::engine_timer_expired(uint32_t tnum) {
    tnum &= 1;
    if (m_mode & (4u << tnum)) m_status |= uint8_t(1u << tnum);
    if (tnum == 0 && (m_mode & 0xC0) == 0x80) {
        // CSM: a timer A overflow keys channel 3 on for one sample.
        for (int op = 0; op < 4; op++) {
            op_state& o = m_op[2 * 4 + op];
            bool before = o.key || o.csm_key;
            o.csm_key = 1;
            key_change(2, op, before, true);
        }
        m_csm_pending = 1;
    }
    if (m_mode & (1u << tnum)) {
        int32_t d = tnum == 0 ? (1024 - (int32_t(m_regs[0x24]) << 2 | (m_regs[0x25] & 3))) * 144
                              : 16 * (256 - int32_t(m_regs[0x26])) * 144;
        m_intf.ymfm_set_timer(tnum, d);
    }
    m_intf.ymfm_sync_check_interrupts();
}

void fm_engine::engine_check_interrupts() {
    bool irq = (m_status & 3) != 0;
    if (irq != m_irq) {
        m_irq = irq;
        m_intf.ymfm_update_irq(irq);
    }
}

void fm_engine::save_restore(ymfm_saved_state& s) {
    settle_phases();
    s.save_restore(m_regs);
    for (op_state& o : m_op) {
        s.save_restore(o.phase);
        s.save_restore(o.att);
        s.save_restore(o.eg);
        s.save_restore(o.key);
        s.save_restore(o.csm_key);
        s.save_restore(o.ssg_inv);
    }
    for (auto& f : m_fb) s.save_restore(f);
    s.save_restore(m_blk_fnum);
    s.save_restore(m_ch3_blk_fnum);
    s.save_restore(m_fnum_latch);
    s.save_restore(m_dac);
    s.save_restore(m_status);
    s.save_restore(m_mode);
    s.save_restore(m_csm_pending);
    s.save_restore(m_eg_counter);
    s.save_restore(m_eg_sub);
    s.save_restore(m_lfo_step);
    s.save_restore(m_lfo_sub);
    s.save_restore(m_irq);
    if (!s.saving()) {
        m_steps_dirty = true;
        m_dac &= 0x1FF;
        m_lfo_step &= 127;
        m_eg_sub %= 3;
        m_lfo_sub = uint8_t(m_lfo_sub % 108);
        for (op_state& o : m_op) {
            o.att &= 0x3FF;
            o.eg &= 3;
            o.phase &= 0xFFFFF;
        }
    }
}

// ---------------------------------------------------------------------------
// The chip

ym2612::ym2612(ymfm_interface& intf) : m_engine(intf) {}

void ym2612::reset() {
    m_engine.reset();
    m_address = 0;
}

void ym2612::write(uint32_t offset, uint8_t data) {
    switch (offset & 3) {
    case 0: m_address = data; break;
    case 2: m_address = uint16_t(0x100 | data); break;
    default: m_engine.write(m_address, data); break;
    }
}

void ym2612::generate(output_data* output, uint32_t numsamples) {
    enum : uint32_t { k_chunk = 256 };
    int32_t acc[k_chunk][2];
    while (numsamples) {
        uint32_t n = numsamples < k_chunk ? numsamples : k_chunk;
        // Every channel's output stage steps up by 4 for zero and above,
        // down by 3 below; a muted or silent channel gives the 4. The
        // channels add what they give beyond that.
        bool dac = m_engine.dac_enabled();
        int32_t zero[2];
        zero[0] = zero[1] = 4 * (dac ? 5 : 6);
        if (dac) {
            uint32_t d = m_engine.dac_data();
            int32_t v = int32_t(d & 0xFF) - int32_t(d & 0x100);
            // Metered by the centred value, so a silent DAC reads zero.
            ymfm_chan_level[6] += uint64_t(v < 0 ? -v : v) * n;
            int32_t e = (ymfm_chan_mute & 0x40) ? 4 : (v >= 0 ? v + 4 : v - 3);
            uint8_t pan = m_engine.pan(5);
            zero[0] += (pan & 0x80) ? e : 4;
            zero[1] += (pan & 0x40) ? e : 4;
        }
        for (uint32_t i = 0; i < n; i++) {
            acc[i][0] = zero[0];
            acc[i][1] = zero[1];
        }
        m_engine.render(n, acc, ymfm_chan_mute, ymfm_chan_level);
        for (uint32_t i = 0; i < n; i++) {
            output[i].data[0] = acc[i][0] * 8192 / 390;
            output[i].data[1] = acc[i][1] * 8192 / 390;
        }
        output += n;
        numsamples -= n;
    }
}

void ym2612::save_restore(ymfm_saved_state& s) {
    uint8_t version = 1;
    s.save_restore(version);
    s.save_restore(m_address);
    m_engine.save_restore(s);
    if (!s.saving()) m_address &= 0x1FF;
}

} // namespace ymfm
