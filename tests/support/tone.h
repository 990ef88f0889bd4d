// Frequency measurements on recorded sound for the tests: the power of one
// frequency in a signal (Goertzel) and the strongest frequency near the one
// a tone should have. Plain functions over a mono signal at a given rate;
// no windowing, so signals should hold many periods.
#pragma once
#include <cmath>
#include <vector>

namespace tone {

inline double power_at(const std::vector<double>& x, double hz, double rate) {
    const double c = 2.0 * std::cos(2.0 * M_PI * hz / rate);
    double s1 = 0, s2 = 0;
    for (double v : x) {
        const double s0 = v + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

// The strongest frequency within steps x 0.05 % of hz either way, in steps
// of 0.05 %.
inline double peak_near(const std::vector<double>& x, double hz, double rate, int steps) {
    double best = hz, best_power = -1;
    for (int k = -steps; k <= steps; k++) {
        const double f = hz * (1.0 + k * 0.0005);
        const double p = power_at(x, f, rate);
        if (p > best_power) best_power = p, best = f;
    }
    return best;
}

}  // namespace tone
