// Starting a custom song: reading, decoding and converting a whole
// 3-minute 44.1 kHz stereo Ogg Vorbis file (one stall of the frame loop per
// song), and mixing one frame's block of it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "amiga/musicpack.h"
#include "tests/amiga/musicpack_fixture.h"
#include "tests/support/testdata.h"

namespace {

// Pink noise codes at a high bit rate (slow to decode); the sweeps at a low one.
const std::string& song(bool noise) {
    static vt::TempDir dir;
    static std::string paths[2];
    std::string& p = paths[noise ? 1 : 0];
    if (p.empty()) {
        p = dir / (noise ? "noise.ogg" : "sweeps.ogg");
        std::vector<std::string> args{mpfix::sox_path(), "-q", "-n", "-r", "44100", "-c", "2", p, "synth", "180"};
        if (noise) args.insert(args.end(), {"pinknoise", "vol", "0.5"});
        else args.insert(args.end(), {"sine", "220-880", "sine", "330-990", "vol", "0.5"});
        if (vt::run(args).status != 0) std::abort();
    }
    return p;
}

void BM_StartThreeMinuteOgg(benchmark::State& st) {
    const std::string& p = song(st.range(0) != 0);
    for (auto _ : st) {
        if (!musicpack_start(p.c_str(), 53267, 1)) st.SkipWithError(musicpack_error());
        musicpack_stop();
    }
}
BENCHMARK(BM_StartThreeMinuteOgg)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MixOneFrame(benchmark::State& st) {
    musicpack_start(song(false).c_str(), 53267, 1);
    std::vector<int16_t> b(889 * 2, 0);
    for (auto _ : st) {
        musicpack_mix(b.data(), 889);
        benchmark::DoNotOptimize(b.data());
    }
    musicpack_stop();
}
BENCHMARK(BM_MixOneFrame);

}  // namespace
