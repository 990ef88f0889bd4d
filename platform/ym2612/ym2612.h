// Our own YM2612 (OPN2) FM chip, with the class shape the console's sound
// glue expects: a chip object talking to a host interface for its timers,
// a register write/status read port, a generator of sample blocks (each
// channel through the whole block in turn) that also meters each channel and
// honours a mute mask, the sample-at-a-time clock and channel reads the
// tests measure single channels with, and a byte stream for save states.
//
// Written from the chip's documented behaviour (register map, rate and
// detune tables, the log-sine/exponent operator). It does not model the
// busy flag, the chip's internal operator order within a sample (every
// modulator feeds its carrier in the same sample) or the test registers
// other than the DAC's ninth bit. Timers are counted by the host, not here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Per-channel loudness meters (0-5 FM channels 1-6, 6 the DAC) and the
// mute mask (bit n mutes FM channel n+1, bit 6 the DAC). The generator
// grows the meters; readers take differences between their own readings.
extern uint64_t ymfm_chan_level[7];
extern uint32_t ymfm_chan_mute;

namespace ymfm {

// What kind of outside memory a chip would read; the YM2612 has none.
enum access_class : uint32_t { ACCESS_IO = 0, ACCESS_ADPCM_A, ACCESS_ADPCM_B, ACCESS_PCM, ACCESS_CLASSES };

template <int N> struct ymfm_output {
    int32_t data[N];
};

// A flat little-endian byte stream of the chip state. Reading past the end
// yields zeros and marks the stream as short.
class ymfm_saved_state {
public:
    ymfm_saved_state(std::vector<uint8_t>& buffer, bool saving);
    bool saving() const { return m_saving; }
    bool short_read() const { return m_short; }

    void save_restore(bool& v);
    void save_restore(uint8_t& v) { raw(&v, 1); }
    void save_restore(int8_t& v) { raw(&v, 1); }
    void save_restore(uint16_t& v) { raw(&v, 2); }
    void save_restore(int16_t& v) { raw(&v, 2); }
    void save_restore(uint32_t& v) { raw(&v, 4); }
    void save_restore(int32_t& v) { raw(&v, 4); }
    template <typename T, size_t N> void save_restore(T (&a)[N]) {
        for (T& v : a) save_restore(v);
    }

private:
    void raw(void* p, size_t n);
    std::vector<uint8_t>& m_buffer;
    size_t m_offset = 0;
    bool m_saving;
    bool m_short = false;
};

// What a chip engine offers its host interface.
class ymfm_engine_callbacks {
public:
    virtual ~ymfm_engine_callbacks() = default;
    // A timer the host counts has run out: set the flag, re-arm if loaded.
    virtual void engine_timer_expired(uint32_t tnum) = 0;
    virtual void engine_check_interrupts() = 0;
    // The mode register (timers, channel 3 mode), passed through the host.
    virtual void engine_mode_write(uint8_t data) = 0;
};

// The host side of a chip. The default behaviour suits a host that applies
// everything at once and never reports busy.
class ymfm_interface {
    friend class fm_engine;

public:
    virtual ~ymfm_interface() = default;
    virtual void ymfm_sync_mode_write(uint8_t data) { m_engine->engine_mode_write(data); }
    virtual void ymfm_sync_check_interrupts() { m_engine->engine_check_interrupts(); }
    // Start (duration in chip clocks) or stop (negative) a timer.
    virtual void ymfm_set_timer(uint32_t tnum, int32_t duration_in_clocks) {}
    virtual void ymfm_set_busy_end(uint32_t clocks) {}
    virtual bool ymfm_is_busy() { return false; }
    virtual void ymfm_update_irq(bool asserted) {}
    virtual uint8_t ymfm_external_read(access_class type, uint32_t address) { return 0; }
    virtual void ymfm_external_write(access_class type, uint32_t address, uint8_t data) {}

protected:
    ymfm_engine_callbacks* m_engine = nullptr;
};

// The FM part: six four-operator channels, LFO, envelope generators,
// timers' flags and mode register, DAC register.
class fm_engine final : public ymfm_engine_callbacks {
public:
    explicit fm_engine(ymfm_interface& intf);
    void reset();
    void write(uint32_t reg, uint8_t data);  // reg 0x000-0x1FF
    // False when writing data to reg now leaves everything the generator,
    // the timers and the status read as they are (a key register write that
    // keys nothing new, a frequency latch, a register rewritten with its
    // value): such a write may land before samples still owed without
    // changing them.
    bool write_changes_output(uint32_t reg, uint8_t data) const;
    uint8_t status() const { return m_status; }
    // Advance one sample for the channels in chanmask (bit per channel).
    void clock(uint32_t chanmask);
    // The channel's output taken alone, >> rshift and clipped to
    // +-clipmax, into out[0] (left) and out[1] (right) by its pan bits;
    // zero while no operator of the channel sounds.
    void channel_output(int ch, int rshift, int clipmax, int32_t out[2]);
    bool channel_active(int ch) const;
    // Advance n samples (at most k_render_max), exactly as n rounds of
    // clock(0x3F) then channel_output(ch, 5, 256) for each channel heard
    // (all six, or five while the DAC is on) would, but channel by channel.
    // Into acc[i] each heard channel not muted in mute adds its output
    // stage's step above silence (v from 0 up, v - 7 below); level[ch] grows
    // by |v| for each side the channel is panned to, muted or not.
    static constexpr uint32_t k_render_max = 1024;
    void render(uint32_t n, int32_t (*acc)[2], uint32_t mute, uint64_t* level);
    bool dac_enabled() const { return (m_regs[0x2B] & 0x80) != 0; }
    // The 9-bit DAC word, centred: sign-extend from bit 8 for the value.
    uint32_t dac_data() const { return m_dac; }
    uint8_t pan(int ch) const { return m_regs[reg_of(ch, 0xB4)] & 0xC0; }
    void save_restore(ymfm_saved_state& s);

    void engine_timer_expired(uint32_t tnum) override;
    void engine_check_interrupts() override;
    void engine_mode_write(uint8_t data) override;

    // Envelope attenuation of one operator (0 loudest, 0x3FF silent),
    // op 0-3 as operators 1-4; for tests and displays.
    uint32_t op_attenuation(int ch, int op) const { return m_op[ch * 4 + op].att; }

    static uint32_t reg_of(int ch, uint32_t base) { return k_chan_base[ch] + base; }

private:
    static constexpr uint32_t k_chan_base[6] = {0x000, 0x001, 0x002, 0x100, 0x101, 0x102};
    struct op_state {
        uint32_t phase = 0;   // 20-bit phase accumulator
        uint16_t att = 0x3FF; // 10-bit envelope attenuation
        uint8_t eg = 3;       // envelope phase (attack, decay, sustain, release)
        uint8_t key = 0;      // key on from register 0x28
        uint8_t csm_key = 0;  // key on from a CSM timer A overflow
        uint8_t ssg_inv = 0;  // SSG-EG output inverted
    };
    uint8_t op_reg(int ch, int op, uint32_t base) const;
    uint32_t op_block_fnum(int ch, int op) const;
    void key_change(int ch, int op, bool on_before, bool on_after);
    void clock_envelope(int ch, int op, uint32_t counter);
    void step_envelope(int i, uint32_t& att, uint32_t& eg, uint32_t& inv, uint32_t counter) const;
    int32_t op_output(int ch, int op, int32_t mod, uint32_t att);
    uint32_t op_attenuation_now(int i, uint32_t am) const;
    uint32_t op_attenuation_of(int i, uint32_t att, uint32_t eg, uint32_t inv, uint32_t am) const;
    struct block_clock;
    template <int ALG>
    void render_channel(int ch, uint32_t n, const block_clock& bc, int32_t (*acc)[2], bool heard, uint32_t mute,
                        uint64_t* level);
    bool refresh_envelope_skip(int i, uint32_t att, uint32_t eg, uint32_t counter);
    void refresh_level(int i, uint32_t att, uint32_t eg, uint32_t inv, uint32_t am, uint32_t& keyed,
                       uint32_t& audible);
    void refresh_levels(int ch, uint32_t lfo_step);
    void summarize_levels(int ch, uint32_t keyed, uint32_t audible);
    void refresh_next_wake(int ch, uint32_t counter);
    void refresh_vibrato(int ch, uint32_t pm_step);
    void clock_envelopes(int ch, uint32_t due, uint32_t counter, uint32_t lfo_step);
    void clock_releases(int ch, uint32_t due, uint32_t counter, uint32_t lfo_step);
    // From this attenuation on an operator's output is 0 at every phase:
    // the exponent's shift passes 12 even at the sine's peak.
    static constexpr uint32_t k_silent_att = 13 * 256 / 4;
    uint32_t op_phase_step(int ch, int op, uint32_t pm_step) const;
    uint32_t op_key_scale(int ch, int op) const;
    void refresh_steps();
    void settle_phases();

    ymfm_interface& m_intf;
    uint8_t m_regs[0x200];
    op_state m_op[24];
    int16_t m_fb[6][2];       // operator 1's last two outputs per channel
    uint16_t m_blk_fnum[6];   // effective block/fnum per channel
    uint16_t m_ch3_blk_fnum[3]; // channel 3 special mode: operators 1-3
    uint8_t m_fnum_latch[2];  // upper frequency byte latches (normal, ch3)
    uint16_t m_dac = 0;
    uint8_t m_status = 0;
    uint8_t m_mode = 0;       // register 0x27
    uint8_t m_csm_pending = 0;
    uint32_t m_eg_counter = 0;
    uint8_t m_eg_sub = 0;
    uint8_t m_lfo_step = 0;
    uint8_t m_lfo_sub = 0;
    bool m_irq = false;
    // Derived from the registers and the LFO's vibrato step, rebuilt only
    // when one of them changes (not saved: rebuilt after a restore).
    uint32_t m_step[24];
    uint8_t m_ks[24];
    uint8_t m_rate[24][4];  // effective attack, decay, sustain, release rates
    uint16_t m_sl[24];      // sustain level in envelope units
    uint32_t m_am = 0;      // this sample's tremolo value, 0-126
    uint16_t m_tl[24];     // total level in envelope units
    uint8_t m_ssg[24];     // SSG-EG register
    uint8_t m_am_shift[24]; // tremolo shift for this operator (8: none)
    bool m_steps_dirty = true;
    uint8_t m_pm_step = 0;
    // What the block generator keeps per channel between blocks. The
    // register part is rebuilt with the steps; the rest for a channel whose
    // bit is in m_chan_dirty (its keys, the registers or the sample-at-a-time
    // clock moved it).
    struct channel_cache {
        uint32_t att4[4];  // attenuations in the sine's units, as of LFO step levels_lfo
        // An envelope clock leaves operator k alone while the clock counter
        // has a bit of eg_skip[k] set, or always while bit k of eg_idle is
        // set: those clocks would change nothing.
        uint32_t eg_skip[4];
        uint32_t eg_wake[4];  // the first counter value (after the last clock) not skipped
        uint32_t eg_next;     // the earliest of them over the operators not idle
        uint8_t eg_idle;
        // Operators in a plain release (no SSG-EG) at a rate that moves on
        // every clock; only a key change or new rates end that.
        uint8_t fast_release;
        uint8_t keyed_ops;   // operators keyed or still releasing
        uint8_t audible_ops; // operators loud enough to give more than 0
        uint8_t levels_lfo;
        bool keyed;         // some operator keyed or still releasing
        bool sounds;        // a carrier loud enough to give more than 0
        bool rings;         // not that, but operator 1 is (for its feedback)
        uint8_t carriers;   // the connection's output operators, bit per operator
        bool uses_am;       // tremolo on some operator
        bool uses_pm;       // vibrato (PMS set and the LFO running)
        bool follows_lfo;   // either of them with the LFO running
        uint8_t fb_shift;
        uint8_t pan_count;  // sides the channel is heard on
        int32_t fb_mask;    // 0 without feedback
        int32_t pan[2];     // -1 for a side the channel is heard on
    };
    channel_cache m_cc[6];
    uint8_t m_chan_dirty = 0x3F;
    // Quiet channels (bit per channel) whose phases are m_lag samples behind:
    // they catch up when anything else needs them (settle_phases).
    uint8_t m_lagging = 0;
    uint32_t m_lag = 0;
};

// The YM2612 as the sound side drives it: four ports (address and data of
// two register banks), status read, sample generation.
class ym2612 {
public:
    using output_data = ymfm_output<2>;
    static constexpr uint32_t CLOCKS_PER_SAMPLE = 144;

    explicit ym2612(ymfm_interface& intf);
    void reset();
    uint8_t read_status() const { return m_engine.status(); }
    uint8_t read(uint32_t offset) const { return read_status(); }
    void write(uint32_t offset, uint8_t data);
    // The same for a write to a port: address writes never change output.
    bool write_changes_output(uint32_t offset, uint8_t data) const {
        return (offset & 1) && m_engine.write_changes_output(m_address, data);
    }
    // Produce numsamples stereo samples, metering each channel into
    // ymfm_chan_level and applying ymfm_chan_mute.
    void generate(output_data* output, uint32_t numsamples = 1);
    void save_restore(ymfm_saved_state& s);
    uint32_t sample_rate(uint32_t clock) const { return clock / CLOCKS_PER_SAMPLE; }
    fm_engine& engine() { return m_engine; }

private:
    fm_engine m_engine;
    uint16_t m_address = 0;
};

} // namespace ymfm
