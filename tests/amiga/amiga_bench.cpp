// Start-up cost of the Amiga material: loading the sample disk and the worst
// hostile images the budgets allow, and one frame of a busy movie program.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "amiga/avm.h"
#include "amiga/catalogue.h"
#include "tests/amiga/kit/adf_write.h"
#include "tests/amiga/kit/assets.h"
#include "tests/amiga/kit/sample_disk.h"
#include "tests/amiga/kit/standard_set.h"
#include "tests/support/testdata.h"

namespace {

using kit::Bytes;

void load(const std::vector<Bytes>& images) {
    std::vector<const uint8_t*> p;
    std::vector<uint64_t> n;
    for (const Bytes& b : images) {
        p.push_back(b.data());
        n.push_back(b.size());
    }
    amiga_load_images(p.data(), n.data(), int(images.size()));
}

void BM_LoadThreeDisks(benchmark::State& st) {
    kit::SampleDisk d;
    std::vector<Bytes> imgs;
    for (uint32_t s = 1; s <= 3; s++) imgs.push_back(kit::adf_image(kit::packed_run(d.blocks, 2048 * s), kit::Fill::noise, s));
    for (auto _ : st) load(imgs);
    st.counters["samples"] = amiga_sample_count();
}
BENCHMARK(BM_LoadThreeDisks)->Unit(benchmark::kMillisecond);

void BM_LoadStandardSet(benchmark::State& st) {
    Bytes code;
    if (!vt::read_file(std::string(AVM_BIN_DIR) + "/avm_movie.bin", code)) {
        st.SkipWithError("movie program not built");
        return;
    }
    std::vector<Bytes> imgs = kit::standard_set(code);
    for (auto _ : st) load(imgs);
    st.counters["disks"] = double(imgs.size());
    st.counters["programs"] = amiga_program_count();
}
BENCHMARK(BM_LoadStandardSet)->Unit(benchmark::kMillisecond);

// Headers that each claim the rest of the image: method 2 every 18 bytes,
// method 1 likewise, stored blocks every 16 bytes.
Bytes hostile(int kind) {
    Bytes img(kit::ADF_BYTES, 0x55);
    const size_t step = kind == 0 ? 16 : 18;
    for (size_t o = 0; o + 18 <= img.size(); o += step) {
        Bytes h = {'R', 'N', 'C', uint8_t(kind)};
        if (kind == 0) {
            kit::put_be32(h, uint32_t(std::min<size_t>(1048576, img.size() - o - 8)));
            h.push_back(0);
            h.push_back(0);
        } else {
            kit::put_be32(h, 0x400000);
            kit::put_be32(h, uint32_t(img.size() - o - 18));
        }
        for (size_t i = 0; i < h.size(); i++) img[o + i] = h[i];
    }
    return img;
}

void BM_LoadHostile(benchmark::State& st) {
    Bytes img = hostile(int(st.range(0)));
    for (auto _ : st) load({img});
    st.counters["blocks"] = amiga_load_stats()->blocks;
    st.counters["skipped"] = amiga_load_stats()->headers_skipped + amiga_load_stats()->blocks_dropped;
}
BENCHMARK(BM_LoadHostile)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_AvmFrameBusy(benchmark::State& st) {
    Bytes code;
    if (!vt::read_file(std::string(AVM_BIN_DIR) + "/avm_movie.bin", code)) {
        st.SkipWithError("movie program not built");
        return;
    }
    Bytes data(16 + 5120, 0x5A);
    Bytes exe = kit::movie_exe(code, {4}, data, kit::picture(32, 8, 1, 1));
    // range(0) full-screen copies of 1280 words a frame: 28 is about what
    // the real blitter moves in a frame, 200 runs into the budget.
    const uint32_t args[8] = {0, 0, 0, 0, 0, uint32_t(st.range(0)), 0, 0};
    avm_set_args(args);
    avm_start(exe.data(), exe.size());
    for (auto _ : st) avm_frame();
    st.counters["blit_words"] = double(avm_blit_words());
}
BENCHMARK(BM_AvmFrameBusy)->Arg(0)->Arg(28)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
