// Hostile disks: the sample disk's blocks damaged in bounded, targeted ways
// (sizes 0, 0xFFFFFFF8 and 4 MiB, order bytes of 64 and more, hunk counts,
// truncation) and at random, each repacked so it reaches the phases; every
// program found is started and run for three frames. Under the sanitizers
// a bad read, leak-prone path or overflow fails here.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "amiga/avm.h"
#include "amiga/catalogue.h"
#include "tests/amiga/kit/adf_write.h"
#include "tests/amiga/kit/assets.h"
#include "tests/amiga/kit/rnc_pack.h"
#include "tests/amiga/kit/sample_disk.h"
#include "tests/support/testdata.h"

namespace {

using kit::Bytes;

// The fuzz entry: image bytes through the scan and the phases, every movie
// program started and run three frames, then everything freed.
void fuzz_one(const Bytes& image) {
    const uint8_t* p = image.data();
    uint64_t n = image.size();
    amiga_load_images(&p, &n, 1);
    for (int i = 0; i < amiga_program_count(); i++) {
        const AmigaProgram* prog = amiga_program_at(i);
        if (!avm_start(prog->data, prog->size)) continue;
        for (int f = 0; f < 3; f++) avm_frame();
        avm_stop();
    }
    int w, h;
    avm_screen(&w, &h);
    EXPECT_LE(w, AVM_SCREEN_W);
    EXPECT_LE(h, AVM_SCREEN_H);
    amiga_catalogue_clear();
}

const kit::SampleDisk& disk() {
    static kit::SampleDisk d;
    return d;
}

// The disk's blocks back to back, block `which` replaced by `bytes`
// (unpacked) in its own method.
Bytes with_block(size_t which, const Bytes& bytes) {
    Bytes img;
    const auto& plain = disk().plain;
    for (size_t i = 0; i < plain.size(); i++) {
        if (i != which) {
            kit::append(img, disk().blocks[i]);
            continue;
        }
        int m = plain[i].first;
        kit::append(img, m == 0 ? kit::stored_block(bytes) : kit::rnc_pack(bytes, m));
    }
    return img;
}

void set32(Bytes& b, size_t at, uint32_t v) {
    if (at + 4 > b.size()) return;
    for (int i = 0; i < 4; i++) b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}
void set16(Bytes& b, size_t at, uint32_t v) {
    if (at + 2 > b.size()) return;
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}

std::vector<size_t> find_all(const Bytes& b, const char* id, size_t limit) {
    std::vector<size_t> at;
    for (size_t i = 0; i + 4 <= b.size() && at.size() < limit; i++)
        if (std::memcmp(b.data() + i, id, 4) == 0) at.push_back(i);
    return at;
}

TEST(HostileDisks, TargetedDamage) {
    const auto& plain = disk().plain;
    int cases = 0;
    auto run = [&](size_t which, const Bytes& b) {
        SCOPED_TRACE("block " + std::to_string(which) + " case " + std::to_string(cases));
        fuzz_one(with_block(which, b));
        cases++;
    };
    for (size_t i = 0; i < plain.size(); i++) {
        const Bytes& b = plain[i].second;
        // Truncations.
        for (size_t len : {size_t(0), size_t(19), size_t(300), b.size() / 2, b.size() - 1})
            if (len < b.size()) run(i, Bytes(b.begin(), b.begin() + long(len)));
        // IFF sizes and picture headers.
        for (size_t at : find_all(b, "FORM", 6))
            for (uint32_t v : {0u, 3u, 0xFFFFFFF8u, 0x400000u, 0xFFFFFFFFu}) {
                Bytes m = b;
                set32(m, at + 4, v);
                run(i, m);
            }
        for (size_t at : find_all(b, "BMHD", 3))
            for (uint32_t v : {0u, 1024u, 1025u, 0xFFFFu}) {
                Bytes m = b;
                set16(m, at + 8, v);
                set16(m, at + 10, v == 1025 ? 1 : v);
                m[at + 16] = uint8_t(v == 0 ? 0 : 9);
                run(i, m);
            }
        for (size_t at : find_all(b, "DLTA", 4))
            for (uint32_t v : {0u, 0xFFFFFFF8u, 64u}) {
                Bytes m = b;
                set32(m, at + 4, v);
                set32(m, at + 8, 0x7FFFFFF0);
                run(i, m);
            }
        // Module songs: order bytes of 64 and more, song lengths, instrument sizes.
        for (size_t at : find_all(b, "M.K.", 3)) {
            if (at < 1080) continue;
            size_t m0 = at - 1080;
            for (uint8_t v : {uint8_t(63), uint8_t(64), uint8_t(127), uint8_t(255)}) {
                Bytes m = b;
                m[m0 + 952 + 100] = v;
                run(i, m);
            }
            for (uint8_t v : {uint8_t(0), uint8_t(129)}) {
                Bytes m = b;
                m[m0 + 950] = v;
                run(i, m);
            }
            Bytes m = b;
            for (int k = 0; k < 31; k++) set16(m, m0 + 20 + 30 * size_t(k) + 22, 0xFFFF);
            run(i, m);
        }
        // Hunk headers: table size, first and last hunk, hunk sizes, counts.
        if (b.size() >= 32 && b[3] == 0xF3 && b[2] == 3) {
            const std::pair<size_t, uint32_t> edits[] = {{8, 0},         {8, 33},         {8, 0xFFFFFFFF},
                                                         {12, 5},        {16, 0xFFFFFFFF}, {16, 40},
                                                         {20, 0xFFFFFFFF}, {20, 0x40000010}, {24, 0x3EB},
                                                         {28, 0xFFFFFFFF}, {28, 0},        {32, 0},
                                                         {32, 19},       {32, 649},       {32, 0xFFFFFFFF}};
            for (const auto& [at, v] : edits) {
                Bytes m = b;
                set32(m, at, v);
                run(i, m);
            }
        }
    }
    EXPECT_GT(cases, 150);
}

TEST(HostileDisks, RandomDamage) {
    const auto& plain = disk().plain;
    std::mt19937 rng(2024);
    for (int c = 0; c < 120; c++) {
        size_t which = rng() % plain.size();
        Bytes m = plain[which].second;
        int edits = 1 + int(rng() % 8);
        for (int e = 0; e < edits && !m.empty(); e++) {
            size_t at = rng() % m.size();
            if (rng() % 2) m[at] = uint8_t(rng());
            else set32(m, at & ~size_t(3), rng() % 3 == 0 ? 0xFFFFFFF8u : uint32_t(rng()));
        }
        SCOPED_TRACE(c);
        fuzz_one(with_block(which, m));
    }
    // Random bytes in a raw image around the blocks.
    for (uint32_t seed = 0; seed < 4; seed++) fuzz_one(kit::adf_image(kit::packed_run(disk().blocks, 999), kit::Fill::noise, seed));
}

TEST(HostileDisks, RandomMovieCode) {
    // Our movie program with its code damaged: whatever it does, three
    // frames end and stay inside the machine.
    Bytes code;
    ASSERT_TRUE(vt::read_file(std::string(AVM_BIN_DIR) + "/avm_movie.bin", code));
    std::mt19937 rng(77);
    for (int c = 0; c < 60; c++) {
        Bytes m = code;
        for (int e = 0; e < 6; e++) m[12 + rng() % (m.size() - 12)] = uint8_t(rng());
        Bytes exe = kit::movie_exe(m, {4}, Bytes(16 + 5120, 0x5A), kit::picture(32, 8, 1, 1));
        const uint32_t args[8] = {0, 0, 0, 0, 0, 200, 0, 0};   // 200 busy blits a frame
        avm_set_args(args);
        ASSERT_EQ(avm_start(exe.data(), exe.size()), 1);
        for (int f = 0; f < 3; f++) {
            avm_frame();
            EXPECT_LE(avm_blit_words(), AVM_BLIT_WORDS_PER_FRAME);
        }
    }
}

}  // namespace
