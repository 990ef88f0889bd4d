// The sample-at-a-time FM chip, kept as the tests' reference (see the header).
#include "tests/ym/sample_chip.h"

#include <algorithm>
#include <cmath>
#include <cstring>

uint64_t ymsample_chan_level[7];
uint32_t ymsample_chan_mute;

namespace ymsample {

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

struct tables {
    uint16_t logsin[256];    // -log2(sin) of a quarter wave, 4.8 fixed point
    uint16_t exp[256];       // (2^(i/256) - 1) x 1024
    uint8_t eg_inc[64][8];   // per rate, the 8-step increment pattern
    int32_t pm[8][8];        // 2^(cents/1200) - 1 in 1/65536, per PMS and depth step
    tables() {
        const double pi = 3.14159265358979323846;
        for (int i = 0; i < 256; i++) {
            double s = std::sin((2 * i + 1) * pi / 1024.0);
            logsin[i] = uint16_t(std::lround(-std::log2(s) * 256.0));
            exp[i] = uint16_t(std::lround((std::exp2(i / 256.0) - 1.0) * 1024.0));
        }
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

void fm_engine::key_change(int ch, int op, bool before, bool after) {
    if (before == after) return;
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

void fm_engine::clock_envelope(int ch, int op) {
    op_state& o = m_op[ch * 4 + op];
    uint8_t ssg = m_ssg[ch * 4 + op];
    bool ssg_on = (ssg & 0x08) != 0;
    // A finished note: released to silence, nothing left to move.
    if (o.eg == EG_RELEASE && o.att >= 0x3FF && !ssg_on) return;

    uint32_t sl = m_sl[ch * 4 + op];
    if (o.eg == EG_ATTACK && o.att == 0) o.eg = EG_DECAY;
    if (o.eg == EG_DECAY && o.att >= sl) o.eg = EG_SUSTAIN;

    if (ssg_on && o.eg != EG_ATTACK && o.eg != EG_RELEASE && o.att >= 0x200) {
        bool hold = ssg & 1, alt = (ssg >> 1) & 1;
        if (hold) {
            // End of the one cycle: rest at the level the last half-cycle reached.
            o.ssg_inv = uint8_t(((ssg >> 2) & 1) ^ alt);
            o.att = o.ssg_inv ? 0x200 : 0x3FF;
            return;
        }
        if (alt) o.ssg_inv ^= 1;
        o.eg = EG_ATTACK;
        if (m_rate[ch * 4 + op][EG_ATTACK] >= 62) o.att = 0;
    }

    uint32_t rate = m_rate[ch * 4 + op][o.eg];
    uint32_t shift = rate < 44 ? 11 - (rate >> 2) : 0;
    if (m_eg_counter & ((1u << shift) - 1)) return;
    uint32_t inc = s_tab->eg_inc[rate][(m_eg_counter >> shift) & 7];
    if (!inc) return;

    if (o.eg == EG_ATTACK) {
        if (rate >= 62) {
            o.att = 0;
        } else {
            int32_t a = o.att;
            a += (~a * int32_t(inc)) >> 4;
            o.att = uint16_t(a < 0 ? 0 : a);
        }
        return;
    }
    if (ssg_on) {
        if (o.att < 0x200) o.att = uint16_t(o.att + 4 * inc);
        if (o.att > 0x3FF) o.att = 0x3FF;
        return;
    }
    uint32_t a = o.att + inc;
    o.att = uint16_t(a > 0x3FF ? 0x3FF : a);
}

uint32_t fm_engine::op_key_scale(int ch, int op) const {
    return key_code(op_block_fnum(ch, op)) >> (3 - (op_reg(ch, op, 0x50) >> 6));
}

void fm_engine::refresh_steps() {
    for (int ch = 0; ch < 6; ch++)
        for (int op = 0; op < 4; op++) {
            m_step[ch * 4 + op] = op_phase_step(ch, op);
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
    m_steps_dirty = false;
}

uint32_t fm_engine::op_phase_step(int ch, int op) const {
    uint32_t bf = op_block_fnum(ch, op);
    uint32_t fnum = bf & 0x7FF, block = (bf >> 11) & 7;
    int32_t f12 = int32_t(fnum << 1);
    uint32_t pms = m_regs[reg_of(ch, 0xB4)] & 7;
    if (pms && (m_regs[0x22] & 0x08)) {
        uint32_t step = m_pm_step;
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
    // Tremolo is the inverted triangle of the LFO counter: deepest at 0,
    // none at mid-period. A stopped LFO holds the counter at 0, so
    // operators with AM enabled stay at the deepest attenuation.
    m_am = ((m_lfo_step & 0x40) ? (m_lfo_step & 0x3Fu) : 0x3Fu - (m_lfo_step & 0x3F)) << 1;
    bool eg_tick = ++m_eg_sub == 3;
    if (eg_tick) {
        m_eg_sub = 0;
        m_eg_counter++;
    }
    for (int ch = 0; ch < 6; ch++) {
        if (!(chanmask & (1u << ch))) continue;
        for (int op = 0; op < 4; op++) {
            if (eg_tick) clock_envelope(ch, op);
            op_state& o = m_op[ch * 4 + op];
            o.phase = (o.phase + m_step[ch * 4 + op]) & 0xFFFFF;
        }
    }
}

// An operator's attenuation with SSG inversion, total level and tremolo.
[[gnu::always_inline]] inline uint32_t fm_engine::op_attenuation_now(int i) const {
    const op_state& o = m_op[i];
    uint32_t att = o.att;
    if ((m_ssg[i] & 0x08) && o.ssg_inv && o.eg != EG_RELEASE) att = (0x200 - att) & 0x3FF;
    att += m_tl[i];
    att += m_am >> m_am_shift[i];
    return att > 0x3FF ? 0x3FF : att;
}

[[gnu::always_inline]] inline int32_t fm_engine::op_output(int ch, int op, int32_t mod, uint32_t att) {
    const op_state& o = m_op[ch * 4 + op];

    uint32_t p = ((o.phase >> 10) + uint32_t(mod)) & 0x3FF;
    uint32_t idx = (p & 0x100) ? (~p & 0xFF) : (p & 0xFF);
    uint32_t total = s_tab->logsin[idx] + (att << 2);
    uint32_t shift = total >> 8;
    if (shift > 12) return 0;
    int32_t v = int32_t(((s_tab->exp[(total & 0xFF) ^ 0xFF] | 0x400u) << 2) >> shift);
    return (p & 0x200) ? -v : v;
}

bool fm_engine::channel_active(int ch) const {
    for (int op = 0; op < 4; op++) {
        const op_state& o = m_op[ch * 4 + op];
        if (o.eg != EG_RELEASE || o.att < 0x3FF) return true;
    }
    return false;
}

void fm_engine::channel_output(int ch, int rshift, int clipmax, int32_t out[2]) {
    out[0] = out[1] = 0;
    if (!channel_active(ch)) return;
    // Keyed but inaudible (a voice not set up, a note faded by its levels):
    // every operator gives 0, so only operator 1's feedback history moves.
    const uint32_t att[4] = {op_attenuation_now(ch * 4), op_attenuation_now(ch * 4 + 1),
                             op_attenuation_now(ch * 4 + 2), op_attenuation_now(ch * 4 + 3)};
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
    for (uint32_t n = 0; n < numsamples; n++) {
        m_engine.clock(0x3F);
        int32_t left = 0, right = 0;
        bool dac = m_engine.dac_enabled();
        int fm_channels = dac ? 5 : 6;
        for (int ch = 0; ch < fm_channels; ch++) {
            int32_t o[2];
            m_engine.channel_output(ch, 5, 256, o);
            ymsample_chan_level[ch] += uint64_t(o[0] < 0 ? -o[0] : o[0]) + uint64_t(o[1] < 0 ? -o[1] : o[1]);
            if (ymsample_chan_mute & (1u << ch)) {
                left += 4;
                right += 4;
            } else {
                // The output stage steps up by 4 for zero and above, down by 3 below.
                left += o[0] >= 0 ? o[0] + 4 : o[0] - 3;
                right += o[1] >= 0 ? o[1] + 4 : o[1] - 3;
            }
        }
        if (dac) {
            uint32_t d = m_engine.dac_data();
            int32_t v = int32_t(d & 0xFF) - int32_t(d & 0x100);
            // Metered by the centred value, so a silent DAC reads zero.
            ymsample_chan_level[6] += uint64_t(v < 0 ? -v : v);
            int32_t e = (ymsample_chan_mute & 0x40) ? 4 : (v >= 0 ? v + 4 : v - 3);
            uint8_t pan = m_engine.pan(5);
            left += (pan & 0x80) ? e : 4;
            right += (pan & 0x40) ? e : 4;
        }
        output[n].data[0] = left * 8192 / 390;
        output[n].data[1] = right * 8192 / 390;
    }
}

void ym2612::save_restore(ymfm_saved_state& s) {
    uint8_t version = 1;
    s.save_restore(version);
    s.save_restore(m_address);
    m_engine.save_restore(s);
    if (!s.saving()) m_address &= 0x1FF;
}

} // namespace ymsample
