// FM chip glue: the one chip object, its host interface with the two timer
// counters, and the snapshot part.
#include "machine/ym.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The chip's host: counts the two timers in chip clocks (negative when
// stopped); everything else keeps the interface's immediate behaviour.
class intf : public ymfm::ymfm_interface {
public:
    int32_t timer[2] = {-1, -1};
    void ymfm_set_timer(uint32_t tnum, int32_t duration_in_clocks) override { timer[tnum & 1] = duration_in_clocks; }
    void expired(uint32_t tnum) { m_engine->engine_timer_expired(tnum); }
};

intf g_intf;
ymfm::ym2612* g_chip;
// Reused across saves so a rewind push does not allocate once warmed up.
std::vector<uint8_t> g_stream;

constexpr int32_t k_clocks_per_sample = int32_t(ymfm::ym2612::CLOCKS_PER_SAMPLE);

void put32(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }
int32_t get32(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

} // namespace

void ym_init(void) {
    if (!g_chip) {
        g_chip = new ymfm::ym2612(g_intf);
        g_stream.reserve(YM_STATE_MAX);
    }
    ym_reset();
}

void ym_reset(void) {
    g_intf.timer[0] = g_intf.timer[1] = -1;
    g_chip->reset();
}

void ym_write(uint32_t port, uint8_t data) { g_chip->write(port & 3, data); }

int ym_write_changes_output(uint32_t port, uint8_t data) { return g_chip->write_changes_output(port & 3, data); }

uint8_t ym_status(void) { return g_chip->read_status(); }

// One sample's worth of both timers.
static void timers_step(void) {
    for (uint32_t t = 0; t < 2; t++) {
        int32_t c = g_intf.timer[t];
        if (c < 0) continue;
        g_intf.timer[t] = c - k_clocks_per_sample;
        if (c <= k_clocks_per_sample) {
            g_intf.timer[t] = -1;
            g_intf.expired(t); // re-arms through ymfm_set_timer while loaded
            // Carry the overshoot so expiries keep exact clock spacing.
            if (g_intf.timer[t] > 0) g_intf.timer[t] += c - k_clocks_per_sample;
        }
    }
}

void ym_sample(int32_t out[2]) {
    ymfm::ym2612::output_data o;
    g_chip->generate(&o, 1);
    out[0] = o.data[0];
    out[1] = o.data[1];
    timers_step();
}

void ym_generate(ymfm::ym2612::output_data* out, uint32_t n) {
    // The chip runs alone up to the sample after which a timer expires (an
    // expiry sets flags, re-arms and may key channel 3 before the next
    // sample); that sample then goes through the timers one by one.
    for (uint32_t i = 0; i < n;) {
        uint32_t run = n - i;
        for (int32_t c : g_intf.timer)
            if (c >= 0)
                run = std::min(run, c > k_clocks_per_sample
                                        ? uint32_t((c - 1) / k_clocks_per_sample)
                                        : 0u);  // samples that leave it above 0
        if (run) {
            g_chip->generate(out + i, run);
            for (int32_t& c : g_intf.timer)
                if (c >= 0) c -= int32_t(run) * k_clocks_per_sample;
            i += run;
            continue;
        }
        g_chip->generate(out + i, 1);
        timers_step();
        i++;
    }
}

uint32_t ym_state_save_into(uint8_t* buffer, uint32_t capacity) {
    ymfm::ymfm_saved_state s(g_stream, true);
    g_chip->save_restore(s);
    uint64_t total = 8 + uint64_t(g_stream.size());
    if (total > capacity) return 0;
    put32(buffer, g_intf.timer[0]);
    put32(buffer + 4, g_intf.timer[1]);
    std::memcpy(buffer + 8, g_stream.data(), g_stream.size());
    return uint32_t(total);
}

uint32_t ym_state_save(uint8_t* buffer) { return ym_state_save_into(buffer, YM_STATE_MAX); }

int ym_state_check(const uint8_t* buffer, uint32_t length) {
    if (length < 8) return 0;
    // Timer A counts (1024 - N) x 144 clocks, timer B 16 x (256 - N) x 144.
    const int32_t longest[2] = {1024 * k_clocks_per_sample, 16 * 256 * k_clocks_per_sample};
    for (int t = 0; t < 2; t++)
        if (get32(buffer + 4 * t) > longest[t]) return 0;
    return 1;
}

int ym_state_load(const uint8_t* buffer, uint32_t length) {
    if (length < 8) return 0;
    if (length > YM_STATE_MAX) length = YM_STATE_MAX;
    g_intf.timer[0] = get32(buffer);
    g_intf.timer[1] = get32(buffer + 4);
    g_stream.assign(buffer + 8, buffer + length);
    ymfm::ymfm_saved_state s(g_stream, false);
    g_chip->save_restore(s);
    return 1;
}
