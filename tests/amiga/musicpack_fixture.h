// Fixtures for custom music tests: sox (installed by the setup script)
// makes tone files, a small writer makes 16-bit WAVs with any header, and
// helpers measure a tone's frequency and walk Ogg pages.
#pragma once
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/testdata.h"

namespace mpfix {

inline std::string sox_path() {
    const char* path = std::getenv("PATH");
    std::string all = path ? path : "/usr/bin:/bin";
    size_t at = 0;
    while (at <= all.size()) {
        const size_t end = all.find(':', at);
        const std::string dir = all.substr(at, end == std::string::npos ? std::string::npos : end - at);
        const std::string p = (dir.empty() ? "." : dir) + "/sox";
        if (::access(p.c_str(), X_OK) == 0) return p;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return "";
}

// sox with the arguments; true when it succeeded.
inline bool sox(std::vector<std::string> args) {
    args.insert(args.begin(), {sox_path(), "-q"});
    const vt::RunResult r = vt::run(args);
    if (r.status != 0) ADD_FAILURE() << "sox: " << r.err;
    return r.status == 0;
}

// Tone frequency of one side of stereo frames from its rising zero
// crossings (interpolated), over the middle 90 %.
inline double frequency(const std::vector<int16_t>& pcm, int side, int rate) {
    const size_t frames = pcm.size() / 2, a = frames / 20, b = frames - frames / 20;
    double first = -1, last = -1;
    int n = 0;
    for (size_t f = a + 1; f < b; f++) {
        const double p = pcm[2 * (f - 1) + (size_t)side], q = pcm[2 * f + (size_t)side];
        if (p < 0 && q >= 0) {
            const double t = (double)(f - 1) + (-p) / (q - p);
            if (first < 0) first = t;
            last = t;
            n++;
        }
    }
    if (n < 2) return 0;
    return (n - 1) / ((last - first) / rate);
}

inline int peak(const std::vector<int16_t>& pcm) {
    int m = 0;
    for (int16_t s : pcm) m = std::max(m, std::abs((int)s));
    return m;
}

inline void put16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back((uint8_t)x);
    v.push_back((uint8_t)(x >> 8));
}
inline void put32(std::vector<uint8_t>& v, uint32_t x) {
    put16(v, x & 0xFFFF);
    put16(v, x >> 16);
}

// A 16-bit PCM WAV holding `frames` frames of sample(i) (i counts samples)
// whose data chunk claims `declared` frames.
inline std::vector<uint8_t> wav16_bytes(int rate, int channels, uint32_t frames, uint32_t declared,
                                        const std::function<int16_t(size_t)>& sample = nullptr) {
    std::vector<uint8_t> v{'R', 'I', 'F', 'F'};
    const uint32_t data = frames * 2 * (uint32_t)channels, claim = declared * 2 * (uint32_t)channels;
    put32(v, 36 + claim);
    for (char c : std::string("WAVEfmt ")) v.push_back((uint8_t)c);
    put32(v, 16);
    put16(v, 1);
    put16(v, (uint32_t)channels);
    put32(v, (uint32_t)rate);
    put32(v, (uint32_t)rate * 2 * (uint32_t)channels);
    put16(v, 2 * (uint32_t)channels);
    put16(v, 16);
    for (char c : std::string("data")) v.push_back((uint8_t)c);
    put32(v, claim);
    for (size_t i = 0; i < data / 2; i++) put16(v, (uint16_t)(sample ? sample(i) : (int16_t)(i * 37)));
    return v;
}

inline void write_bytes(const std::string& p, const std::vector<uint8_t>& v) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(v.data()), (std::streamsize)v.size());
}

// A whole 16-bit WAV of interleaved samples (pcm's size gives the length;
// its values are replaced by sample(i) when given).
inline void write_wav16(const std::string& p, int rate, int channels, const std::vector<int16_t>& pcm,
                        const std::function<int16_t(size_t)>& sample) {
    const uint32_t frames = (uint32_t)(pcm.size() / (size_t)channels);
    write_bytes(p, wav16_bytes(rate, channels, frames, frames,
                               sample ? sample : std::function<int16_t(size_t)>([&pcm](size_t i) { return pcm[i]; })));
}

inline uint32_t ogg_crc(const uint8_t* p, size_t n) {
    uint32_t crc = 0;
    for (size_t i = 0; i < n; i++) {
        crc ^= (uint32_t)p[i] << 24;
        for (int b = 0; b < 8; b++) crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// Calls fn(offset, length) for each whole page from the start while the
// pages are intact in their framing (checksums not checked).
inline void ogg_pages(const std::vector<uint8_t>& m, const std::function<void(size_t, size_t)>& fn) {
    size_t pos = 0;
    while (pos + 27 <= m.size() && std::memcmp(&m[pos], "OggS", 4) == 0) {
        const size_t nseg = m[pos + 26];
        if (pos + 27 + nseg > m.size()) break;
        size_t body = 0;
        for (size_t s = 0; s < nseg; s++) body += m[pos + 27 + s];
        const size_t len = 27 + nseg + body;
        if (pos + len > m.size()) break;
        fn(pos, len);
        pos += len;
    }
}

inline void fix_ogg_crcs(std::vector<uint8_t>& m) {
    ogg_pages(m, [&m](size_t at, size_t len) {
        std::memset(&m[at + 22], 0, 4);
        const uint32_t c = ogg_crc(&m[at], len);
        for (int b = 0; b < 4; b++) m[at + 22 + (size_t)b] = (uint8_t)(c >> (8 * b));
    });
}

// The end of the header pages (granule position 0) at the file's start.
inline size_t ogg_header_end(const std::vector<uint8_t>& m) {
    size_t end = 0;
    bool audio = false;
    ogg_pages(m, [&](size_t at, size_t len) {
        uint64_t g = 0;
        for (int b = 7; b >= 0; b--) g = g << 8 | m[at + 6 + (size_t)b];
        if (g != 0) audio = true;
        if (!audio) end = at + len;
    });
    return end;
}

}  // namespace mpfix
