// Bob sets in Amiga executables: the hunk walk and its stop conditions, the
// table search, masks and colour indices, every end of a set, and the set's
// ContentName checked against a hash computed outside the code under test.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "amiga/bobs.h"
#include "amiga/content_name.h"
#include "tests/amiga/kit/hunk_write.h"
#include "tests/support/testdata.h"

namespace {

using kit::Bytes;

// FNV-1a over the bytes, by Python, from the fixed start value.
std::string python_name(char prefix, const Bytes& b) {
    std::string hex;
    char tmp[3];
    for (uint8_t v : b) {
        std::snprintf(tmp, sizeof tmp, "%02x", v);
        hex += tmp;
    }
    const char* script =
        "import sys\n"
        "h = 0x14650FB0739D0383\n"
        "for x in bytes.fromhex(sys.argv[2]):\n"
        "    h = ((h ^ x) * 0x100000001B3) % (1 << 64)\n"
        "print('%s%016X' % (sys.argv[1], h), end='')\n";
    vt::RunResult r = vt::run({"/usr/bin/env", "python3", "-c", script, std::string(1, prefix), hex});
    return r.status == 0 ? r.out : "";
}

TEST(ContentName, MatchesAnIndependentHash) {
    std::mt19937 rng(1);
    Bytes random(3000);
    for (auto& v : random) v = uint8_t(rng());
    struct Case {
        char prefix;
        Bytes data;
    } cases[] = {{'a', {}}, {'a', {0}}, {'c', {'F', 'O', 'R', 'M'}}, {'c', random}};
    for (const auto& c : cases) {
        std::string want = python_name(c.prefix, c.data);
        if (want.empty()) GTEST_SKIP() << "python3 is not available";
        char got[20];
        amiga_content_name(c.prefix, c.data.data(), c.data.size(), got);
        EXPECT_EQ(std::string(got), want);
        EXPECT_EQ(std::strlen(got), 17u);
    }
}

kit::BobImage image(int w, int h, int seed) {
    kit::BobImage b;
    b.width = w;
    b.height = h;
    std::mt19937 rng{uint32_t(seed)};
    for (int i = 0; i < w * h; i++) {
        b.idx.push_back(uint8_t(rng() % 32));
        b.mask.push_back(uint8_t(rng() % 2));
    }
    return b;
}

// A picture FORM (its content does not matter to the set, only its bytes).
Bytes picture_form() {
    kit::Ilbm s;
    s.width = 32;
    s.height = 4;
    s.planes = 5;
    for (int i = 0; i < 32; i++) s.palette.push_back(uint32_t(i) * 0x080808u);
    Bytes idx(128);
    for (size_t i = 0; i < idx.size(); i++) idx[i] = uint8_t(i % 32);
    return kit::ilbm_form(s, idx);
}

struct Set {
    Bytes exe;
    std::vector<kit::BobImage> images;
    Bytes form;
};

// Code hunk with the table; data hunk: 6 bytes of padding, the picture, then
// the images one after another from the set's base offset.
Set make_set(const std::vector<kit::BobImage>& images, int extra_entries = 0) {
    Set s;
    s.images = images;
    s.form = picture_form();
    Bytes data(6, 0xEE);
    kit::append(data, s.form);
    uint32_t base = uint32_t(data.size());
    kit::BobCode code;
    code.base = base;
    uint32_t off = 0;
    for (const auto& im : images) {
        Bytes b = kit::bob_image_bytes(im);
        code.entries.push_back({off, uint32_t(im.width), uint32_t(im.height)});
        kit::append(data, b);
        off += uint32_t(b.size());
    }
    for (int i = 0; i < extra_entries; i++) code.entries.push_back({0, 16, 1});
    kit::HunkExe e;
    e.hunks = {kit::Hunk{0x3E9, kit::bob_code(code), 0, {2}}, kit::Hunk{0x3EA, data, 0, {}}};
    s.exe = kit::hunk_exe(e);
    return s;
}

struct Bobs {
    std::vector<AmigaBob> b = std::vector<AmigaBob>(64);
    int n = 0;
    ~Bobs() {
        for (int i = 0; i < n; i++) amiga_bob_free(&b[size_t(i)]);
    }
};

TEST(BobSet, MasksAndColourIndices) {
    // Width 17 is stored 32 wide; its extra columns are the rest of each
    // plane row's bits (here zero, as the kit writes them).
    Set s = make_set({image(16, 3, 1), image(17, 2, 2), image(32, 5, 3), image(1, 1, 4), image(320, 2, 5)});
    Bobs got;
    got.n = amiga_bob_set(s.exe.data(), s.exe.size(), got.b.data(), 64);
    ASSERT_EQ(got.n, 5);
    std::string name = python_name('c', s.form);
    for (int k = 0; k < got.n; k++) {
        SCOPED_TRACE(k);
        const AmigaBob& b = got.b[size_t(k)];
        const kit::BobImage& im = s.images[size_t(k)];
        EXPECT_EQ(b.index, k);
        EXPECT_EQ(b.width, (im.width + 15) & ~15);
        EXPECT_EQ(b.height, im.height);
        if (!name.empty()) {
            EXPECT_EQ(std::string(b.name), name);
        }
        int wrong = 0;
        for (int y = 0; y < b.height; y++)
            for (int x = 0; x < b.width; x++) {
                size_t at = size_t(y) * size_t(b.width) + size_t(x);
                uint8_t want_mask = x < im.width ? im.mask[size_t(y) * size_t(im.width) + size_t(x)] : 0;
                uint8_t want_idx = x < im.width ? im.idx[size_t(y) * size_t(im.width) + size_t(x)] : 0;
                wrong += b.mask[at] != want_mask || b.pixels[at] != want_idx;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(BobSet, ExtraColumnsComeFromThePlaneRows) {
    Set s = make_set({image(17, 1, 9)});
    // Set bit 31 of every row (mask and plane 4) in the stored image.
    AmigaHunk h[AMIGA_HUNK_MAX];
    ASSERT_EQ(amiga_hunk_walk(s.exe.data(), s.exe.size(), h), 2);
    size_t img = h[1].offset + 6 + s.form.size();
    for (int p : {0, 5}) s.exe[img + size_t(p) * 4 + 3] |= 1;
    Bobs got;
    got.n = amiga_bob_set(s.exe.data(), s.exe.size(), got.b.data(), 64);
    ASSERT_EQ(got.n, 1);
    EXPECT_EQ(got.b[0].mask[31], 1);
    EXPECT_EQ(got.b[0].pixels[31], 16);
    EXPECT_EQ(got.b[0].pixels[30], 0);
}

TEST(BobSet, EveryEndOfASet) {
    auto count = [](const Bytes& exe, int room = 64) {
        Bobs got;
        got.n = amiga_bob_set(exe.data(), exe.size(), got.b.data(), room);
        return got.n;
    };
    std::vector<kit::BobImage> three = {image(16, 2, 1), image(16, 2, 2), image(16, 2, 3)};
    auto with_entry = [&](int k, uint32_t off, uint32_t w, uint32_t ht) {
        Set s = make_set(three);
        // The table sits 20 bytes into the code data (4 bytes of NOPs, LEA
        // and ADDA, then d8 = 8 from the ADDA's extension word).
        AmigaHunk h[AMIGA_HUNK_MAX];
        amiga_hunk_walk(s.exe.data(), s.exe.size(), h);
        size_t at = h[0].offset + 20 + 8 * size_t(k);
        Bytes e;
        kit::put_be32(e, off);
        kit::put_be16(e, w);
        kit::put_be16(e, ht);
        std::copy(e.begin(), e.end(), s.exe.begin() + long(at));
        return s.exe;
    };
    EXPECT_EQ(count(make_set(three).exe), 3);
    EXPECT_EQ(count(with_entry(1, 48, 0, 2)), 1) << "width 0";
    EXPECT_EQ(count(with_entry(1, 48, 321, 2)), 1) << "width 321";
    EXPECT_EQ(count(with_entry(1, 48, 16, 0)), 1) << "height 0";
    EXPECT_EQ(count(with_entry(1, 48, 16, 257)), 1) << "height 257";
    // The last offset whose 24 image bytes still fit in the (long-padded) data hunk.
    Set ref = make_set(three);
    AmigaHunk h[AMIGA_HUNK_MAX];
    ASSERT_EQ(amiga_hunk_walk(ref.exe.data(), ref.exe.size(), h), 2);
    uint32_t last = uint32_t(h[1].size - (6 + ref.form.size()) - 24);
    EXPECT_EQ(count(with_entry(2, last + 1, 16, 2)), 2) << "image one byte past the data hunk";
    EXPECT_EQ(count(with_entry(2, last, 16, 2)), 3) << "image ending at the data hunk's end";
    EXPECT_EQ(count(with_entry(1, 0xFFFFFFF0u, 16, 2)), 1) << "offset that would wrap";
    EXPECT_EQ(count(make_set(three).exe, 2), 2) << "catalogue room";
    EXPECT_EQ(count(make_set(three).exe, 0), 0);
    // 40 entries of 16 x 1 that all fit: only 31 are taken.
    Set many = make_set(three, 37);
    EXPECT_EQ(count(many.exe), AMIGA_BOBS_PER_SET);
}

TEST(BobSet, TableRunningOffTheCode) {
    // Entries stop where the code ends, even when more images would fit.
    kit::BobCode code;
    code.pad = 0;
    code.d8 = 0;   // table at 8 (over the ADDA's own words)
    code.entries = {};
    Bytes c = kit::bob_code(code);   // 12 bytes: LEA, ADDA, RTS
    Bytes data(6 * 2 * 4, 0xFF);
    kit::HunkExe e;
    e.hunks = {kit::Hunk{0x3E9, c, 0, {}}, kit::Hunk{0x3EA, data, 0, {}}};
    Bytes exe = kit::hunk_exe(e);
    Bobs got;
    // Entry 0 at code offset 8..16 passes the 12 code bytes: no image.
    got.n = amiga_bob_set(exe.data(), exe.size(), got.b.data(), 64);
    EXPECT_EQ(got.n, 0);
    // A table before the code data by more than 8 bytes is never read.
    code.d8 = -17;
    e.hunks[0].data = kit::bob_code(code);
    exe = kit::hunk_exe(e);
    got.n = amiga_bob_set(exe.data(), exe.size(), got.b.data(), 64);
    EXPECT_EQ(got.n, 0);
}

TEST(BobSet, NotABobSet) {
    Set good = make_set({image(16, 1, 1)});
    Bytes data = kit::bob_image_bytes(image(16, 1, 1));
    kit::BobCode bc;
    bc.entries = {{0, 16, 1}};
    Bytes code = kit::bob_code(bc);
    auto exe = [](std::vector<kit::Hunk> h) {
        kit::HunkExe e;
        e.hunks = std::move(h);
        return kit::hunk_exe(e);
    };
    struct Case {
        const char* name;
        Bytes exe;
        int n;
    } cases[] = {
        {"code and data", exe({{0x3E9, code, 0, {}}, {0x3EA, data, 0, {}}}), 1},
        {"code, BSS, data", exe({{0x3E9, code, 0, {}}, {0x3EB, {}, 100, {}}, {0x3EA, data, 0, {}}}), 1},
        {"code only", exe({{0x3E9, code, 0, {}}}), 0},
        {"data first", exe({{0x3EA, data, 0, {}}, {0x3E9, code, 0, {}}}), 0},
        {"code and BSS", exe({{0x3E9, code, 0, {}}, {0x3EB, {}, 100, {}}}), 0},
        {"code shorter than 10 bytes", exe({{0x3E9, Bytes(8, 0x41), 0, {}}, {0x3EA, data, 0, {}}}), 0},
        {"no LEA/ADDA pair", exe({{0x3E9, Bytes(64, 0x4E), 0, {}}, {0x3EA, data, 0, {}}}), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bobs got;
        got.n = amiga_bob_set(c.exe.data(), c.exe.size(), got.b.data(), 64);
        EXPECT_EQ(got.n, c.n);
        if (got.n) {
            EXPECT_EQ(got.b[0].name[0], 0);   // no picture in the data hunk: empty name
        }
    }
    // A picture whose stated size passes the data hunk gives no name.
    Bytes cut = kit::bob_image_bytes(image(16, 1, 1));
    Bytes form = {'F', 'O', 'R', 'M', 0xFF, 0xFF, 0xFF, 0xF8, 'I', 'L', 'B', 'M'};
    kit::append(cut, form);
    Bytes e2 = exe({{0x3E9, code, 0, {}}, {0x3EA, cut, 0, {}}});
    Bobs got;
    got.n = amiga_bob_set(e2.data(), e2.size(), got.b.data(), 64);
    ASSERT_EQ(got.n, 1);
    EXPECT_EQ(got.b[0].name[0], 0);
}

TEST(HunkWalk, RecordsHunksAndStops) {
    auto walk = [](const Bytes& exe, AmigaHunk* h) { return amiga_hunk_walk(exe.data(), exe.size(), h); };
    AmigaHunk h[AMIGA_HUNK_MAX];
    kit::HunkExe e;
    e.libs = {{0x646F732E, 0x6C696272}, {0x61727900}};
    e.hunks = {{0x3E9, Bytes(12, 1), 0, {0, 4}}, {0x3EB, {}, 10, {}}, {0x400003EA, Bytes(5, 2), 0, {}}};
    Bytes good = kit::hunk_exe(e);
    ASSERT_EQ(walk(good, h), 3);
    EXPECT_EQ(h[0].type, 0x3E9u);
    EXPECT_EQ(h[0].size, 12u);
    EXPECT_EQ(good[h[0].offset], 1);
    EXPECT_EQ(h[1].type, 0x3EBu);
    EXPECT_EQ(h[1].size, 0u);
    EXPECT_EQ(h[2].type, 0x3EAu);   // memory-type bits cleared
    EXPECT_EQ(h[2].size, 8u);
    EXPECT_EQ(good[h[2].offset], 2);

    // Nine hunks: eight recorded.
    kit::HunkExe nine;
    for (int i = 0; i < 9; i++) nine.hunks.push_back({0x3EA, Bytes(4, uint8_t(i)), 0, {}});
    EXPECT_EQ(walk(kit::hunk_exe(nine), h), 8);

    // An unknown block ends the walk; so does data or a relocation past the end.
    Bytes unknown = kit::hunk_exe({{}, {{0x3E9, Bytes(4, 1), 0, {}}, {0x3EA, Bytes(4, 1), 0, {}}}});
    size_t second = 4 + 4 + 12 + 8 + 8 + 4 + 4;   // header, sizes, first hunk and its end marker
    unknown[second + 3] = 0xF0;
    EXPECT_EQ(walk(unknown, h), 1);
    Bytes cut = good;
    cut.resize(h[0].offset + 8);
    EXPECT_EQ(walk(cut, h), 0);
    Bytes reloc_cut = kit::hunk_exe({{}, {{0x3E9, Bytes(4, 1), 0, {0, 4, 8}}}});
    reloc_cut.resize(reloc_cut.size() - 12);
    EXPECT_EQ(walk(reloc_cut, h), 1);

    // Header refusals.
    EXPECT_EQ(walk(Bytes{0, 0, 3, 0xF3}, h), 0);
    Bytes last_first = good;
    size_t table = 4 + 4 + 8 + 4 + 4 + 4;   // names of 2 and 1 longs, the zero
    last_first[table + 4 + 3] = 5;           // first hunk 5 > last 2
    EXPECT_EQ(walk(last_first, h), 0);
    Bytes huge_name = good;
    huge_name[4] = 0x40;                     // a name of 2^30 longs
    EXPECT_EQ(walk(huge_name, h), 0);
    Bytes not_exe = good;
    not_exe[3] = 0xF4;
    EXPECT_EQ(walk(not_exe, h), 0);
    for (size_t n = 0; n < good.size(); n++) {
        Bytes p(good.begin(), good.begin() + long(n));
        walk(p, h);
    }
}

}  // namespace
