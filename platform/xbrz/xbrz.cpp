#include "platform/xbrz/xbrz.h"

#include <cmath>
#include <vector>

namespace {

enum : uint8_t { BLEND_NONE = 0, BLEND_NORMAL = 1, BLEND_DOMINANT = 2 };

// Corner slots of a pixel's blend byte, two bits each.
enum { CORNER_TL = 0, CORNER_TR = 2, CORNER_BR = 4, CORNER_BL = 6 };

// The five ways a corner is filled. Each is a region of the pixel square
// [0,1]^2 (x right, y down) next to its bottom-right corner; the weight of
// an output sub-pixel is the share of it inside the region.
enum { PAT_CORNER, PAT_DIAGONAL, PAT_SHALLOW, PAT_STEEP, PAT_STEEP_SHALLOW, PAT_COUNT };

constexpr int WEIGHT_ONE = 4096;   // weights are fractions of this
constexpr int SUPERSAMPLE = 64;    // samples per sub-pixel side when measuring

inline int sign(long long v) { return (v > 0) - (v < 0); }

// Where a sample point lies against a pattern's region: 1 inside, 0 on its
// edge, -1 outside. Coordinates are integers in units of 1/d of the pixel
// side, so a line through a row of sample points (the diagonal at every
// factor) is seen to pass through them rather than missing them by a
// rounding; those samples count half, and a half-covered sub-pixel weighs
// exactly half.
int region_side(int pat, long long x, long long y, long long d) {
    const int shallow = sign(2 * y + x - 2 * d);   // line from (0,1) to (1,0.5)
    const int steep = sign(2 * x + y - 2 * d);     // line from (1,0) to (0.5,1)
    switch (pat) {
    case PAT_CORNER: {   // outside the circle inscribed in the pixel
        if (2 * x <= d || 2 * y <= d) return -1;
        return sign((2 * x - d) * (2 * x - d) + (2 * y - d) * (2 * y - d) - d * d);
    }
    case PAT_DIAGONAL: return sign(2 * (x + y) - 3 * d);
    case PAT_SHALLOW: return shallow;
    case PAT_STEEP: return steep;
    default: return shallow > steep ? shallow : steep;
    }
}

struct PatternTable {
    // weight[factor][pattern][row * factor + col]
    uint16_t weight[xbrz::SCALE_FACTOR_MAX + 1][PAT_COUNT][xbrz::SCALE_FACTOR_MAX * xbrz::SCALE_FACTOR_MAX];
    PatternTable() {
        for (int n = 2; n <= (int)xbrz::SCALE_FACTOR_MAX; n++) {
            // Sample centres of sub-pixel (col, row) at odd multiples of 1/d.
            const long long d = 2LL * SUPERSAMPLE * n;
            for (int p = 0; p < PAT_COUNT; p++)
                for (int row = 0; row < n; row++)
                    for (int col = 0; col < n; col++) {
                        int halves = 0;
                        for (int sy = 0; sy < SUPERSAMPLE; sy++)
                            for (int sx = 0; sx < SUPERSAMPLE; sx++) {
                                const long long x = 2LL * SUPERSAMPLE * col + 2 * sx + 1;
                                const long long y = 2LL * SUPERSAMPLE * row + 2 * sy + 1;
                                halves += region_side(p, x, y, d) + 1;
                            }
                        const int samples2 = 2 * SUPERSAMPLE * SUPERSAMPLE;
                        weight[n][p][row * n + col] = (uint16_t)((halves * WEIGHT_ONE + samples2 / 2) / samples2);
                    }
        }
    }
};

const PatternTable& patterns() {
    static const PatternTable table;
    return table;
}

inline int ch_a(uint32_t p) { return (int)(p >> 24); }
inline int ch_r(uint32_t p) { return (int)(p >> 16 & 0xFF); }
inline int ch_g(uint32_t p) { return (int)(p >> 8 & 0xFF); }
inline int ch_b(uint32_t p) { return (int)(p & 0xFF); }

// Colour distance in YCbCr (ITU-R BT.2020 weights), luminance weighted.
double dist_ycbcr(uint32_t p1, uint32_t p2, double luma_weight) {
    const double k_b = 0.0593, k_r = 0.2627, k_g = 1 - k_b - k_r;
    const double scale_b = 0.5 / (1 - k_b), scale_r = 0.5 / (1 - k_r);
    double dr = ch_r(p1) - ch_r(p2), dg = ch_g(p1) - ch_g(p2), db = ch_b(p1) - ch_b(p2);
    double y = k_r * dr + k_g * dg + k_b * db;
    double cb = scale_b * (db - y), cr = scale_r * (dr - y);
    return std::sqrt((luma_weight * y) * (luma_weight * y) + cb * cb + cr * cr);
}

struct Ctx {
    const xbrz::ScalerCfg* cfg;
    bool alpha;

    // With alpha, a see-through pixel's colour matters less, and a
    // difference in opacity counts as a difference of its own.
    double dist(uint32_t p1, uint32_t p2) const {
        double d = dist_ycbcr(p1, p2, cfg->luminance_weight);
        if (!alpha) return d;
        double a1 = ch_a(p1) / 255.0, a2 = ch_a(p2) / 255.0;
        return a1 < a2 ? a1 * d + 255 * (a2 - a1) : a2 * d + 255 * (a1 - a2);
    }
    bool eq(uint32_t p1, uint32_t p2) const { return dist(p1, p2) < cfg->equal_color_tolerance; }

    // front weighted by w / WEIGHT_ONE over back.
    uint32_t mix(uint32_t front, uint32_t back, int w) const {
        if (w <= 0) return back;
        if (w >= WEIGHT_ONE) return front;
        if (!alpha) {
            auto c = [&](int f, int b) { return (uint32_t)((f * w + b * (WEIGHT_ONE - w) + WEIGHT_ONE / 2) / WEIGHT_ONE); };
            return c(ch_a(front), ch_a(back)) << 24 | c(ch_r(front), ch_r(back)) << 16 |
                   c(ch_g(front), ch_g(back)) << 8 | c(ch_b(front), ch_b(back));
        }
        int64_t wf = (int64_t)ch_a(front) * w, wb = (int64_t)ch_a(back) * (WEIGHT_ONE - w);
        int64_t sum = wf + wb;
        if (sum == 0) return 0;
        auto c = [&](int f, int b) { return (uint32_t)((f * wf + b * wb + sum / 2) / sum); };
        uint32_t a = (uint32_t)((sum + WEIGHT_ONE / 2) / WEIGHT_ONE);
        return a << 24 | c(ch_r(front), ch_r(back)) << 16 | c(ch_g(front), ch_g(back)) << 8 | c(ch_b(front), ch_b(back));
    }
};

struct Image {
    const uint32_t* px;
    int w, h;
    uint32_t at(int x, int y) const {
        x = x < 0 ? 0 : x >= w ? w - 1 : x;
        y = y < 0 ? 0 : y >= h ? h - 1 : y;
        return px[(size_t)y * w + x];
    }
};

// Decides the blend of the 2x2 square whose top-left pixel is (x, y):
//   a b c d
//   e f g h      f g / j k is the square; the outer ring tells along which
//   i j k l      diagonal an edge runs.
//   m n o p
// Results are the corners of f (bottom-right), g (bottom-left), j (top-right)
// and k (top-left) meeting in the square's centre.
void square_blend(const Ctx& c, const Image& img, int x, int y, uint8_t out[4]) {
    out[0] = out[1] = out[2] = out[3] = BLEND_NONE;
    uint32_t b = img.at(x, y - 1), cc = img.at(x + 1, y - 1);
    uint32_t e = img.at(x - 1, y), f = img.at(x, y), g = img.at(x + 1, y), h = img.at(x + 2, y);
    uint32_t i = img.at(x - 1, y + 1), j = img.at(x, y + 1), k = img.at(x + 1, y + 1), l = img.at(x + 2, y + 1);
    uint32_t n = img.at(x, y + 2), o = img.at(x + 1, y + 2);
    if ((f == g && j == k) || (f == j && g == k)) return;   // flat or a straight edge
    const double w = c.cfg->center_direction_bias;
    double jg = c.dist(i, f) + c.dist(f, cc) + c.dist(n, k) + c.dist(k, h) + w * c.dist(j, g);
    double fk = c.dist(e, j) + c.dist(j, o) + c.dist(b, g) + c.dist(g, l) + w * c.dist(f, k);
    if (jg < fk) {   // the edge runs along j-g: f and k lie on either side
        uint8_t t = c.cfg->dominant_direction_threshold * jg < fk ? BLEND_DOMINANT : BLEND_NORMAL;
        if (f != g && f != j) out[0] = t;
        if (k != j && k != g) out[3] = t;
    } else if (fk < jg) {   // the edge runs along f-k
        uint8_t t = c.cfg->dominant_direction_threshold * fk < jg ? BLEND_DOMINANT : BLEND_NORMAL;
        if (j != f && j != k) out[2] = t;
        if (g != f && g != k) out[1] = t;
    }
}

// The four turns of the canonical frame, where the corner being filled is
// the bottom-right one: turn r maps a canonical offset (dx, dy) to the image
// offset after r quarter turns clockwise.
inline void turn(int r, int dx, int dy, int& ox, int& oy) {
    for (int t = 0; t < r; t++) {
        int nx = -dy, ny = dx;
        dx = nx;
        dy = ny;
    }
    ox = dx;
    oy = dy;
}

inline int corner_slot(int sx, int sy) {
    if (sx > 0) return sy > 0 ? CORNER_BR : CORNER_TR;
    return sy > 0 ? CORNER_BL : CORNER_TL;
}

}  // namespace

void xbrz_scale(size_t factor, const uint32_t* src, uint32_t* trg, int w, int h,
                xbrz::ColorFormat fmt, const xbrz::ScalerCfg& cfg, int y_first, int y_last) {
    if (factor < 2 || factor > xbrz::SCALE_FACTOR_MAX || !src || !trg || w <= 0 || h <= 0) return;
    if (y_first < 0) y_first = 0;
    if (y_last > h) y_last = h;
    if (y_first >= y_last) return;
    const int n = (int)factor;
    const PatternTable& pat = patterns();
    Ctx c{&cfg, fmt != xbrz::ColorFormat::RGB};
    Image img{src, w, h};

    // Blend corners of every pixel in the slice, from the squares touching it.
    const int rows = y_last - y_first;
    std::vector<uint8_t> blend((size_t)rows * w, 0);
    for (int y = y_first - 1; y < y_last; y++)
        for (int x = -1; x < w; x++) {
            uint8_t r[4];
            square_blend(c, img, x, y, r);
            auto put = [&](int px, int py, int slot, uint8_t v) {
                if (v && px >= 0 && px < w && py >= y_first && py < y_last)
                    blend[(size_t)(py - y_first) * w + px] |= (uint8_t)(v << slot);
            };
            put(x, y, CORNER_BR, r[0]);
            put(x + 1, y, CORNER_BL, r[1]);
            put(x, y + 1, CORNER_TR, r[2]);
            put(x + 1, y + 1, CORNER_TL, r[3]);
        }

    // Where canonical sub-pixel (col, row) lands in the block for each turn.
    int sub_index[4][xbrz::SCALE_FACTOR_MAX * xbrz::SCALE_FACTOR_MAX];
    for (int r = 0; r < 4; r++)
        for (int row = 0; row < n; row++)
            for (int col = 0; col < n; col++) {
                // Doubled centre coordinates keep the turn exact in integers.
                int ox, oy;
                turn(r, 2 * col + 1 - n, 2 * row + 1 - n, ox, oy);
                sub_index[r][row * n + col] = ((oy + n - 1) / 2) * n + (ox + n - 1) / 2;
            }

    const size_t stride = (size_t)w * n;
    uint32_t block[xbrz::SCALE_FACTOR_MAX * xbrz::SCALE_FACTOR_MAX];
    for (int y = y_first; y < y_last; y++)
        for (int x = 0; x < w; x++) {
            const uint32_t e = img.at(x, y);
            for (int q = 0; q < n * n; q++) block[q] = e;
            const uint8_t bl = blend[(size_t)(y - y_first) * w + x];
            if (bl) {
                for (int r = 0; r < 4; r++) {
                    int ox, oy;
                    auto corner = [&](int sx, int sy) {
                        turn(r, sx, sy, ox, oy);
                        return (uint8_t)(bl >> corner_slot(ox, oy) & 3);
                    };
                    const uint8_t br = corner(1, 1);
                    if (br == BLEND_NONE) continue;
                    const uint8_t tr = corner(1, -1), bll = corner(-1, 1);
                    uint32_t k[9];   // a b c / d e f / g h i in the canonical frame
                    for (int dy = -1; dy <= 1; dy++)
                        for (int dx = -1; dx <= 1; dx++) {
                            turn(r, dx, dy, ox, oy);
                            k[(dy + 1) * 3 + dx + 1] = img.at(x + ox, y + oy);
                        }
                    const uint32_t kb = k[1], kc = k[2], kd = k[3], ke = k[4], kf = k[5], kg = k[6], kh = k[7], ki = k[8];
                    bool line;
                    if (br >= BLEND_DOMINANT) line = true;
                    else if (tr != BLEND_NONE && !c.eq(ke, kg)) line = false;   // blended elsewhere already
                    else if (bll != BLEND_NONE && !c.eq(ke, kc)) line = false;
                    else if (!c.eq(ke, ki) && c.eq(kg, kh) && c.eq(kh, ki) && c.eq(ki, kf) && c.eq(kf, kc))
                        line = false;   // an L-shape: round the corner only
                    else line = true;
                    const uint32_t px = c.dist(ke, kf) <= c.dist(ke, kh) ? kf : kh;
                    int p = PAT_CORNER;
                    if (line) {
                        double fg = c.dist(kf, kg), hc = c.dist(kh, kc);
                        bool shallow = cfg.steep_direction_threshold * fg <= hc && ke != kg && kd != kg;
                        bool steep = cfg.steep_direction_threshold * hc <= fg && ke != kc && kb != kc;
                        p = shallow && steep ? PAT_STEEP_SHALLOW : shallow ? PAT_SHALLOW : steep ? PAT_STEEP : PAT_DIAGONAL;
                    }
                    const uint16_t* wt = pat.weight[n][p];
                    for (int q = 0; q < n * n; q++)
                        if (wt[q]) {
                            uint32_t& o = block[sub_index[r][q]];
                            o = c.mix(px, o, wt[q]);
                        }
                }
            }
            uint32_t* out = trg + (size_t)y * n * stride + (size_t)x * n;
            for (int row = 0; row < n; row++)
                for (int col = 0; col < n; col++) out[row * stride + col] = block[row * n + col];
        }
}
