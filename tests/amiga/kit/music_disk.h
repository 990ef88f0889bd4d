// Test kit: a disk whose sounds are tones, for hearing the Amiga sound in
// the program's mix: an effect table with one square-wave sample and three
// modules ("datitle" with a title picture, "main" and "obj"), each playing
// one looping square-wave note, so every one has a pitch a test can find.
#pragma once
#include <string>

#include "tests/amiga/kit/iff_write.h"

namespace kit {

constexpr double PAL_CLOCK = 3546895.0;
// The tone of each: the module's note period over a 32-byte wave, the
// sample's 16-byte wave at the rate the test maps it to.
constexpr int TONE_WAVE = 32, FX_WAVE = 16;
struct ToneModule {
    const char* name;
    int period;
    int inst_len;
};
// Instrument lengths are whole waves, so the loop joins without a jump.
constexpr ToneModule tone_modules[3] = {{"datitle", 428, 2016}, {"main", 214, 2112}, {"obj", 320, 2208}};
inline double module_hz(const ToneModule& m) { return PAL_CLOCK / m.period / TONE_WAVE; }

struct MusicDisk {
    Bytes image;
    Bytes fx;               // the sample's bytes
    std::string fx_name;    // its content name
    // With default_samples the effect table also carries the samples the
    // built-in effect rows name (the standard set's).
    explicit MusicDisk(bool default_samples = false);
};

}  // namespace kit
