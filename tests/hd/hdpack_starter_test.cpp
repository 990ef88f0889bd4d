// The Scale2x starter pack: the four corner rules, the sizes it writes, and
// what it skips or copies.
#include <cstdlib>
#include <gtest/gtest.h>

#include "hd/hdpack.h"
#include "tests/hd/hd_fixture.h"
#include "tests/support/testdata.h"

namespace {

// The 2 x 2 block of the centre pixel E of a 3 x 3 neighbourhood given as
// "ABC DEF GHI" letters (equal letters, equal pixels).
std::string block(const char* n) {
    std::vector<uint32_t> px(9);
    for (int i = 0; i < 9; i++) px[i] = 0xFF000000u | (uint32_t)(unsigned char)n[i];
    uint32_t* out = scale2x(px.data(), 3, 3);
    std::string s;
    for (int k : {2 * 6 + 2, 2 * 6 + 3, 3 * 6 + 2, 3 * 6 + 3}) s += (char)(out[k] & 0xFF);
    std::free(out);
    return s;
}

TEST(HdStarter, Scale2xCornerRules) {
    struct Case {
        const char* n;      // rows above, middle and below, E in the centre
        const char* block;  // top left, top right, bottom left, bottom right
    } cases[] = {
        {"aaaaaaaaa", "aaaa"},  // flat stays flat
        {"xBxBEFxHx", "BEEE"},  // D = B: top left
        {"xBxDEBxHx", "EBEE"},  // B = F: top right
        {"xBxDEFxDx", "EEDE"},  // D = H: bottom left
        {"xBxDEFxFx", "EEEF"},  // H = F: bottom right
        {"xBxBEFxFx", "BEEF"},  // two corners at once
        {"xBxBEBxHx", "EEEE"},  // D = B = F: a straight line, no corner
        {"xBxBEFxBx", "EEEE"},  // D = B = H: likewise
        {"xxxxExxxx", "EEEE"},  // a lone pixel
        {"abcdefghi", "eeee"},
    };
    for (const Case& c : cases) EXPECT_EQ(block(c.n), c.block) << c.n;
}

TEST(HdStarter, EdgesRepeatTheNearestPixelAndStairsAreSmoothed) {
    // A diagonal step: the corner fills in; the image edge counts as its own
    // pixel, so the border never borrows colours from outside.
    const uint32_t X = 0xFF111111u, O = 0xFF222222u;
    const std::vector<uint32_t> img = {X, O, X, X};
    uint32_t* out = scale2x(img.data(), 2, 2);
    const std::vector<uint32_t> got(out, out + 16);
    std::free(out);
    const std::vector<uint32_t> want = {X, X, O, O,  //
                                        X, X, X, O,  //
                                        X, X, X, X,  //
                                        X, X, X, X};
    EXPECT_EQ(got, want);
}

TEST(HdStarter, PackFromDumpFolder) {
    vt::TempDir dump, pack;
    const std::string d = dump.path + "/", p = pack.path + "/pack/";
    hdt::write_png(d + "ABCDEF0123456789.png", hdt::pattern(8, 1), 8, 8);
    hdt::write_png(d + "spr_big.png", hdt::pattern(256, 2), 256, 256);
    hdt::write_text(d + "spr_big.txt", "32 32\n");
    std::vector<uint32_t> wide((size_t)257 * 8, 0xFF00FF00u);
    hdt::write_png(d + "ctx_wide.png", wide, 257, 8);
    hdt::write_text(d + "ctx_wide.TXT", "x");
    hdt::write_png(d + ".png", hdt::pattern(8, 3), 8, 8);
    hdt::write_text(d + "palettes.txt", "0123456789ABCDEF 000000\n");
    hdt::write_text(d + "notes.md", "x");
    hdt::write_text(d + "broken.png", "not a png");
    hdt::write_png(d + "sub/1111111111111111.png", hdt::pattern(8, 4), 8, 8);

    EXPECT_EQ(hdpack_make_starter(d.c_str(), p.c_str()), 2);
    EXPECT_EQ(hdt::files_of(p), (std::vector<std::string>{"ABCDEF0123456789.png", "ctx_wide.TXT", "palettes.txt",
                                                          "spr_big.png", "spr_big.txt"}));
    int w = 0, h = 0;
    auto tile = hdt::read_png(p + "ABCDEF0123456789.png", &w, &h);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 32);
    // A gradient has no equal neighbours: every pixel becomes a 4 x 4 block.
    EXPECT_EQ(tile[(size_t)(5 * 4 + 3) * 32 + 6 * 4 + 1], 0xFF010506u);
    hdt::read_png(p + "spr_big.png", &w, &h);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 1024);
    EXPECT_EQ(vt::slurp(p + "palettes.txt"), "0123456789ABCDEF 000000\n");
    EXPECT_EQ(vt::slurp(p + "ctx_wide.TXT"), "x");
}

}  // namespace
