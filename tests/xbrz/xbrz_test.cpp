// What the scaler promises: exact sizes, flat areas and straight edges kept,
// diagonals smoothed, transparency kept, slices equal to a whole run, and
// stable output for a few pieces of pixel art (golden images).
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "platform/xbrz/xbrz.h"
#include "tests/support/testdata.h"

#include <stb_image.h>
#include <stb_image_write.h>

namespace {

constexpr uint32_t RED = 0xFFE02020, BLUE = 0xFF2040E0, WHITE = 0xFFFFFFFF, BLACK = 0xFF000000;

struct Pic {
    int w, h;
    std::vector<uint32_t> px;
    Pic(int w_, int h_, uint32_t fill = BLACK) : w(w_), h(h_), px((size_t)w_ * h_, fill) {}
    uint32_t& at(int x, int y) { return px[(size_t)y * w + x]; }
};

// Scales into a buffer with guard words on both sides to catch stray writes.
std::vector<uint32_t> scale(const Pic& p, int f, int y0 = 0, int y1 = 0x7FFFFFFF, std::vector<uint32_t>* into = nullptr) {
    const size_t n = (size_t)p.w * f * p.h * f;
    const uint32_t guard = 0xDEADBEEF;
    std::vector<uint32_t> buf(n + 64, guard);
    if (into) std::copy(into->begin(), into->end(), buf.begin() + 32);
    xbrz::ScalerCfg cfg;
    xbrz_scale((size_t)f, p.px.data(), buf.data() + 32, p.w, p.h, xbrz::ColorFormat::ARGB_UNBUFFERED, cfg, y0, y1);
    for (int i = 0; i < 32; i++) {
        EXPECT_EQ(buf[i], guard);
        EXPECT_EQ(buf[n + 32 + i], guard);
    }
    return std::vector<uint32_t>(buf.begin() + 32, buf.begin() + 32 + n);
}

Pic staircase() {   // a 45-degree edge: white above the diagonal, blue below
    Pic p(12, 12, WHITE);
    for (int y = 0; y < 12; y++)
        for (int x = 0; x <= y; x++) p.at(x, y) = BLUE;
    return p;
}

}  // namespace

TEST(Xbrz, SizesFlatAndStraightEdgesPerFactor) {
    Pic flat(7, 5, RED);
    Pic stripes(9, 6, WHITE);   // vertical stripes over the whole height: no corners
    for (int y = 0; y < 6; y++)
        for (int x = 3; x < 6; x++) stripes.at(x, y) = BLUE;
    for (int f = 2; f <= 6; f++) {
        SCOPED_TRACE(f);
        auto out = scale(flat, f);
        ASSERT_EQ(out.size(), (size_t)7 * f * 5 * f);
        for (uint32_t v : out) {
            ASSERT_EQ(v, RED);
        }
        auto s = scale(stripes, f);
        for (int y = 0; y < 6 * f; y++)
            for (int x = 0; x < 9 * f; x++) {
                ASSERT_EQ(s[(size_t)y * 9 * f + x], stripes.at(x / f, y / f)) << x << "," << y;
            }
    }
}

TEST(Xbrz, DiagonalStaircaseIsSmoothed) {
    Pic p = staircase();
    for (int f = 2; f <= 6; f++) {
        SCOPED_TRACE(f);
        auto out = scale(p, f);
        int differs = 0, mixed = 0;
        for (int y = 0; y < 12 * f; y++)
            for (int x = 0; x < 12 * f; x++) {
                uint32_t v = out[(size_t)y * 12 * f + x];
                differs += v != p.at(x / f, y / f);
                mixed += v != WHITE && v != BLUE;
            }
        // Along the 10 inner steps the corners are filled in, with blended
        // colours at the line's edge.
        EXPECT_GT(differs, 10);
        EXPECT_GT(mixed, 10);
        // Far from the edge nothing changes.
        EXPECT_EQ(out[(size_t)(11 * f) * 12 * f + 0], BLUE);
        EXPECT_EQ(out[(size_t)0 * 12 * f + 12 * f - 1], WHITE);
    }
}

TEST(Xbrz, TransparencyIsKept) {
    Pic p(10, 10, 0);   // fully transparent background
    for (int y = 3; y < 7; y++)
        for (int x = 2; x < 8 - (y - 3); x++) p.at(x, y) = RED;
    auto out = scale(p, 4);
    for (int y = 0; y < 40; y++)
        for (int x = 0; x < 40; x++) {
            uint32_t v = out[(size_t)y * 40 + x];
            uint32_t src = p.at(x / 4, y / 4);
            bool near = false;
            for (int dy = -1; dy <= 1; dy++)
                for (int dx = -1; dx <= 1; dx++) {
                    int sx = x / 4 + dx, sy = y / 4 + dy;
                    if (sx >= 0 && sy >= 0 && sx < 10 && sy < 10 && p.at(sx, sy) != src) near = true;
                }
            if (!near) {
                ASSERT_EQ(v, src) << x << "," << y;
            }
            // A blend between the shape and the clear background keeps the
            // shape's colour and only lowers alpha.
            if (v != 0 && v >> 24 != 0) {
                ASSERT_EQ(v & 0xFFFFFF, RED & 0xFFFFFF) << x << "," << y;
            }
        }
}

TEST(Xbrz, SlicesEqualWhole) {
    Pic p(23, 17);
    uint32_t s = 99;
    for (auto& v : p.px) {
        s = s * 1664525u + 1013904223u;
        v = (s >> 29) < 2 ? 0 : 0xFF000000u | ((s >> 8) & 0x3) * 0x505050u;
    }
    for (int f : {2, 3, 6}) {
        SCOPED_TRACE(f);
        auto whole = scale(p, f);
        std::vector<uint32_t> parts(whole.size(), 0);
        for (auto r : {std::pair{0, 1}, std::pair{1, 5}, std::pair{5, 11}, std::pair{11, 17}})
            parts = scale(p, f, r.first, r.second, &parts);
        EXPECT_EQ(parts, whole);
    }
}

TEST(Xbrz, BadArgumentsWriteNothing) {
    Pic p(4, 4, RED);
    std::vector<uint32_t> out(16 * 49, 7);
    xbrz::ScalerCfg cfg;
    for (size_t f : {0u, 1u, 7u}) xbrz_scale(f, p.px.data(), out.data(), 4, 4, xbrz::ColorFormat::ARGB_UNBUFFERED, cfg, 0, 4);
    xbrz_scale(2, p.px.data(), out.data(), 4, 4, xbrz::ColorFormat::ARGB_UNBUFFERED, cfg, 3, 2);
    for (uint32_t v : out) EXPECT_EQ(v, 7u);
}

namespace {

// Pixel art for the goldens: a round sprite with an outline, a glyph and a
// checker dither.
Pic art(int which) {
    Pic p(16, 16, 0);
    if (which == 0) {
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) {
                int dx = 2 * x - 15, dy = 2 * y - 15, r = dx * dx + dy * dy;
                if (r < 120) p.at(x, y) = r < 40 ? 0xFFF0C040 : 0xFFD06010;
                else if (r < 190) p.at(x, y) = 0xFF301008;
            }
        p.at(6, 5) = p.at(9, 5) = WHITE;
    } else if (which == 1) {
        const char* g[] = {"................", "......####......", ".....##..##.....", "....##....##....",
                           "...##......##...", "...##......##...", "...##########...", "...##......##...",
                           "...##......##...", "...##......##...", "...##......##...", "................",
                           "..#..#..#..#..#.", ".#.#.#.#.#.#.#..", "................", "................"};
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) p.at(x, y) = g[y][x] == '#' ? 0xFF20E060 : 0xFF102030;
    } else {
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) p.at(x, y) = ((x + y) & 1) && x > 3 ? 0xFF4060A0 : 0xFFA0C0E0;
    }
    return p;
}

// PNG bytes are red, green, blue, alpha; our words are alpha-red-green-blue.
std::vector<uint8_t> to_rgba(const std::vector<uint32_t>& px) {
    std::vector<uint8_t> b(px.size() * 4);
    for (size_t i = 0; i < px.size(); i++) {
        b[i * 4] = (uint8_t)(px[i] >> 16);
        b[i * 4 + 1] = (uint8_t)(px[i] >> 8);
        b[i * 4 + 2] = (uint8_t)px[i];
        b[i * 4 + 3] = (uint8_t)(px[i] >> 24);
    }
    return b;
}

}  // namespace

TEST(Xbrz, GoldenPixelArt) {
    const bool update = std::getenv("VANTOR_UPDATE_GOLDEN") != nullptr;
    const char* names[] = {"ball", "glyph", "dither"};
    for (int which = 0; which < 3; which++)
        for (int f : {2, 3, 4, 6}) {
            std::string path = vt::source_dir() + "/tests/xbrz/golden/" + names[which] + "_" + std::to_string(f) + "x.png";
            SCOPED_TRACE(path);
            auto rgba = to_rgba(scale(art(which), f));
            if (update) {
                ASSERT_TRUE(stbi_write_png(path.c_str(), 16 * f, 16 * f, 4, rgba.data(), 16 * f * 4));
                continue;
            }
            int w = 0, h = 0, c = 0;
            stbi_uc* want = stbi_load(path.c_str(), &w, &h, &c, 4);
            ASSERT_NE(want, nullptr) << "missing golden (VANTOR_UPDATE_GOLDEN=1 writes it)";
            ASSERT_EQ(w, 16 * f);
            ASSERT_EQ(h, 16 * f);
            EXPECT_EQ(0, memcmp(want, rgba.data(), rgba.size()));
            stbi_image_free(want);
        }
}

namespace {

// The published xBRZ line shapes for factors 2 and 4, as weights of the
// blend colour in the sub-pixels of a pixel's bottom-right corner (row,
// column; the other corners are the same turned). The line weights are
// exact areas; the round corner's are the exact areas the published kit
// rounds to two digits (0.68 / 0.09 at 4x, 0.21 at 2x).
enum Shape { CORNER, DIAGONAL, SHALLOW, STEEP, STEEP_SHALLOW };
struct SubWeight {
    int row, col;
    double w;
};
std::vector<SubWeight> published_shape(int factor, Shape s) {
    const double c4 = 0.6848532563, c4e = 0.0867770450, c2 = 0.2146018366;
    if (factor == 2) switch (s) {
        case CORNER: return {{1, 1, c2}};
        case DIAGONAL: return {{1, 1, 0.5}};
        case SHALLOW: return {{1, 0, 0.25}, {1, 1, 0.75}};
        case STEEP: return {{0, 1, 0.25}, {1, 1, 0.75}};
        case STEEP_SHALLOW: return {{1, 0, 0.25}, {0, 1, 0.25}, {1, 1, 5.0 / 6}};
        }
    switch (s) {
    case CORNER: return {{3, 3, c4}, {3, 2, c4e}, {2, 3, c4e}};
    case DIAGONAL: return {{3, 2, 0.5}, {2, 3, 0.5}, {3, 3, 1}};
    case SHALLOW: return {{3, 0, 0.25}, {2, 2, 0.25}, {3, 1, 0.75}, {2, 3, 0.75}, {3, 2, 1}, {3, 3, 1}};
    case STEEP: return {{0, 3, 0.25}, {2, 2, 0.25}, {1, 3, 0.75}, {3, 2, 0.75}, {2, 3, 1}, {3, 3, 1}};
    case STEEP_SHALLOW:
        return {{3, 1, 0.75}, {1, 3, 0.75}, {3, 0, 0.25}, {0, 3, 0.25}, {2, 2, 1.0 / 3}, {3, 3, 1}, {3, 2, 1}, {2, 3, 1}};
    }
    return {};
}

}  // namespace

// A corner the dominant direction decides. In picture A the bottom-right
// pixel of the top-left block (1,1) has an L of background to its right and
// below, which alone would round its corner only; but its 2x2 square's
// gradients are jg = 2 and fk = 8 edge steps (fk adds the block's own
// pixels left of and above it and the lower-right shape's two pixels beyond
// the square), and 3.6 x 2 < 8 makes the blend dominant: the corner gets
// the full steep-and-shallow line. Picture B lacks one of those pixels
// (fk = 7, a ratio of 3.5, just under the threshold): the corner is only
// rounded. The same picture A with the threshold set just above (4.01) and
// just below (3.99) its ratio of 4 shows the threshold is where the line
// starts. The other corners follow from the same rules: in A the lower-right
// shape's inner corner (2,2) gets a dominant diagonal of the shape's colour
// and its two outer corners a shallow and a steep line; in B its one outer
// corner (2,3) is an L again and is rounded. Every output pixel is checked:
// unblended ones exactly, line blends exactly (the colours make every
// published weight an exact blend), round corners to within the published
// weights' rounding.
TEST(Xbrz, DominantDirectionDecidesTheLine) {
    const uint32_t X = 0xFF183060, Y = 0xFFF0C030;   // channel differences are multiples of 12
    const char* const pic_a[] = {"##..", "##..", "...#", "..##"};
    const char* const pic_b[] = {"##..", "##..", "....", "..##"};
    struct Blend {
        int x, y;
        bool top_left;   // else the bottom-right corner
        Shape shape;
        uint32_t colour;
    };
    const std::vector<Blend> a_rest = {{2, 2, false, DIAGONAL, Y}, {3, 2, true, SHALLOW, X}, {2, 3, true, STEEP, X}};
    auto with = [&](Blend first) {
        std::vector<Blend> v = {first};
        v.insert(v.end(), a_rest.begin(), a_rest.end());
        return v;
    };
    struct Case {
        const char* name;
        const char* const* rows;
        double threshold;
        std::vector<Blend> blends;
    } cases[] = {
        {"dominant (8 / 2 > 3.6)", pic_a, 3.6, with({1, 1, false, STEEP_SHALLOW, X})},
        {"just under (7 / 2 < 3.6)", pic_b, 3.6, {{1, 1, false, CORNER, X}, {2, 3, true, CORNER, X}}},
        {"ratio 4, threshold 3.99", pic_a, 3.99, with({1, 1, false, STEEP_SHALLOW, X})},
        {"ratio 4, threshold 4.01", pic_a, 4.01, with({1, 1, false, CORNER, X})},
    };
    for (const auto& c : cases)
        for (int f : {2, 4}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(f) + "x");
            Pic p(4, 4);
            for (int y = 0; y < 4; y++)
                for (int x = 0; x < 4; x++) p.at(x, y) = c.rows[y][x] == '#' ? Y : X;
            const int ow = 4 * f;
            // Expected: every pixel enlarged, then each blend over it with
            // the published weights; corner weights are not exact.
            std::vector<double> want((size_t)ow * ow * 3);
            std::vector<bool> rounded((size_t)ow * ow, false);
            for (int y = 0; y < ow; y++)
                for (int x = 0; x < ow; x++)
                    for (int ch = 0; ch < 3; ch++)
                        want[((size_t)y * ow + x) * 3 + ch] = p.at(x / f, y / f) >> (16 - 8 * ch) & 0xFF;
            for (const Blend& b : c.blends)
                for (const SubWeight& s : published_shape(f, b.shape)) {
                    const int row = b.top_left ? f - 1 - s.row : s.row, col = b.top_left ? f - 1 - s.col : s.col;
                    const size_t i = (size_t)(b.y * f + row) * ow + b.x * f + col;
                    for (int ch = 0; ch < 3; ch++) {
                        double& v = want[i * 3 + ch];
                        v += ((b.colour >> (16 - 8 * ch) & 0xFF) - v) * s.w;
                    }
                    rounded[i] = rounded[i] || b.shape == CORNER;
                }
            std::vector<uint32_t> out((size_t)ow * ow);
            xbrz::ScalerCfg cfg;
            cfg.dominant_direction_threshold = c.threshold;
            xbrz_scale((size_t)f, p.px.data(), out.data(), 4, 4, xbrz::ColorFormat::ARGB_UNBUFFERED, cfg, 0, 4);
            for (int y = 0; y < ow; y++)
                for (int x = 0; x < ow; x++) {
                    const size_t i = (size_t)y * ow + x;
                    ASSERT_EQ(out[i] >> 24, 0xFFu) << x << "," << y;
                    for (int ch = 0; ch < 3; ch++) {
                        const double w = want[i * 3 + ch];
                        const int got = (int)(out[i] >> (16 - 8 * ch) & 0xFF);
                        if (rounded[i]) {
                            ASSERT_NEAR(got, w, 2.0) << x << "," << y << " channel " << ch;
                        } else {
                            ASSERT_EQ(got, (int)std::lround(w)) << x << "," << y << " channel " << ch;
                            ASSERT_EQ(w, std::round(w)) << "fixture colours must blend exactly";
                        }
                    }
                }
        }
}
