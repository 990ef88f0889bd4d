#include "shell/scale.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Weights are 7-bit fractions, the precision the renderer's own linear
// stretch uses, so both paths give the same picture.
constexpr int FRAC_BITS = 7;
constexpr int FRAC_ONE = 1 << FRAC_BITS;
constexpr int SRC_MAX = 1024;

// Where one output column or row reads: source index a and b, weight of b.
struct Tap {
    int16_t a, b;
    uint8_t f;
    uint8_t dark;   // output rows only: 255 untouched, less for a scanline
};

struct Plan {
    ScaleFrame fr;
    int x0, y0, w, h;   // picture rectangle in whole output pixels, clipped
    Tap cols[SCALE_MAX_OUT];
    Tap rows[SCALE_MAX_OUT];
    uint64_t col_w[SCALE_MAX_OUT];   // each column's weight in all four lanes
};

Plan plan;

// Channels spread into 16-bit lanes so one multiply weighs all three.
inline uint64_t spread(uint32_t p) {
    return (uint64_t)(p & 0xFF) | ((uint64_t)(p & 0xFF00) << 8) | ((uint64_t)(p & 0xFF0000) << 16);
}
inline uint32_t gather(uint64_t v) {
    return 0xFF000000u | (uint32_t)(v & 0xFF) | (uint32_t)((v >> 8) & 0xFF00) | (uint32_t)((v >> 16) & 0xFF0000);
}
constexpr uint64_t LANES = 0x000000FF00FF00FFull;
inline uint64_t mix(uint64_t a, uint64_t b, unsigned f) {
    return ((a * (FRAC_ONE - f) + b * f) >> FRAC_BITS) & LANES;
}

// Taps of a nearest stretch of n source pixels over d output pixels: the
// sample of output i sits at the centre of its step.
void taps_nearest(Tap* t, int n, int d) {
    const uint32_t inc = (uint32_t)(((uint64_t)n << 16) / (uint64_t)d);
    uint32_t pos = inc / 2;
    for (int i = 0; i < d; i++, pos += inc) {
        int s = (int)(pos >> 16);
        if (s > n - 1) s = n - 1;
        t[i] = Tap{(int16_t)s, (int16_t)s, 0, 255};
    }
}

// Taps of a linear stretch over an image that repeats every source pixel
// k times (k = 1 plain linear; k > 1 the Sharp look: whole-factor nearest,
// then linear). Pixel centres are aligned and the edges clamp.
void taps_linear(Tap* t, int n, int k, int d) {
    const int64_t m = (int64_t)n * k;
    const int64_t step = (m << 16) / d;
    int64_t pos = step / 2 - 0x8000;
    for (int i = 0; i < d; i++, pos += step) {
        int64_t u = pos < 0 ? 0 : pos >> 16;
        unsigned f = pos < 0 ? 0 : (unsigned)(pos >> (16 - FRAC_BITS)) & (FRAC_ONE - 1);
        if (u >= m - 1) {
            u = m - 1;
            f = 0;
        }
        const int a = (int)(u / k), b = (int)((u + 1 < m ? u + 1 : u) / k);
        t[i] = a == b || f == 0 ? Tap{(int16_t)a, (int16_t)a, 0, 255} : Tap{(int16_t)a, (int16_t)b, (uint8_t)f, 255};
    }
}

// One output row from a source line spread into lanes. The vector form
// computes exactly what the plain loop does, four pixels at a time.
void stretch_row(uint32_t* q, const uint64_t* line, const Tap* cols, const uint64_t* col_w, int w) {
    int c = 0;
#if defined(__SSE2__)
    const __m128i one = _mm_set1_epi16(FRAC_ONE);
    const __m128i opaque = _mm_set1_epi32((int)0xFF000000u);
    for (; c + 4 <= w; c += 4) {
        const Tap* t = cols + c;
        const __m128i a01 = _mm_set_epi64x((long long)line[t[1].a], (long long)line[t[0].a]);
        const __m128i b01 = _mm_set_epi64x((long long)line[t[1].b], (long long)line[t[0].b]);
        const __m128i a23 = _mm_set_epi64x((long long)line[t[3].a], (long long)line[t[2].a]);
        const __m128i b23 = _mm_set_epi64x((long long)line[t[3].b], (long long)line[t[2].b]);
        const __m128i w01 = _mm_loadu_si128((const __m128i*)(col_w + c));
        const __m128i w23 = _mm_loadu_si128((const __m128i*)(col_w + c + 2));
        const __m128i r01 = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(a01, _mm_sub_epi16(one, w01)), _mm_mullo_epi16(b01, w01)), FRAC_BITS);
        const __m128i r23 = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(a23, _mm_sub_epi16(one, w23)), _mm_mullo_epi16(b23, w23)), FRAC_BITS);
        _mm_storeu_si128((__m128i*)(q + c), _mm_or_si128(_mm_packus_epi16(r01, r23), opaque));
    }
#else
    (void)col_w;
#endif
    for (; c < w; c++) q[c] = gather(mix(line[cols[c].a], line[cols[c].b], cols[c].f));
}

inline bool same(const Tap& x, const Tap& y) {
    return x.a == y.a && x.b == y.b && x.f == y.f && x.dark == y.dark;
}

void draw_rows(void* user, int first, int end) {
    const Plan& p = *(const Plan*)user;
    const ScaleFrame& f = p.fr;
    const size_t left = (size_t)p.x0 * 4, right = (size_t)(f.out_w - p.x0 - p.w) * 4;
    uint64_t line[SRC_MAX];
    Tap have{-1, -1, 0, 0};
    enum { RECENT = 4 };
    Tap recent[RECENT];
    int recent_row[RECENT] = {-1, -1, -1, -1};
    int next = 0;
    for (int r = first; r < end; r++) {
        uint32_t* o = f.out + (size_t)r * (size_t)f.out_pitch;
        const int pr = r - p.y0;
        if (pr < 0 || pr >= p.h) {
            std::memset(o, 0, (size_t)f.out_w * 4);
            continue;
        }
        std::memset(o, 0, left);
        std::memset(o + p.x0 + p.w, 0, right);
        const Tap t = p.rows[pr];
        // A row that reads the same as one drawn shortly before in this band
        // (most rows at a large scale, bright and dark ones alternating) is a
        // copy of it.
        int hit = -1;
        for (int i = 0; i < RECENT; i++)
            if (recent_row[i] >= 0 && same(t, recent[i])) hit = recent_row[i];
        if (hit >= 0) {
            std::memcpy(o + p.x0, f.out + (size_t)hit * (size_t)f.out_pitch + p.x0, (size_t)p.w * 4);
            continue;
        }
        recent[next] = t;
        recent_row[next] = r;
        next = (next + 1) % RECENT;
        if (!same(t, have)) {
            have = t;
            const uint32_t* sa = f.src + (size_t)t.a * (size_t)f.src_pitch;
            const uint32_t* sb = f.src + (size_t)t.b * (size_t)f.src_pitch;
            for (int i = 0; i < f.src_w; i++) line[i] = mix(spread(sa[i]), spread(sb[i]), t.f);
            if (t.dark != 255) {
                for (int i = 0; i < f.src_w; i++) {
                    const uint64_t x = line[i] * t.dark;
                    line[i] = ((x + ((x >> 8) & LANES) + 0x0000000100010001ull) >> 8) & LANES;
                }
            }
        }
        stretch_row(o + p.x0, line, p.cols, p.col_w, p.w);
    }
}

// Scanline strips: for each source line its lower half, as whole output
// rows (position and height cut toward zero, at least one row). Strips that
// meet on one row darken it twice, as overlapping fills would.
void plan_scanlines(Plan& p) {
    static const float alpha[4] = {0.0f, 0.18f, 0.32f, 0.5f};
    const ScaleFrame& f = p.fr;
    const unsigned keep = 255u - (unsigned)(alpha[f.scanlines & 3] * 255.0f + 0.5f);
    const float y = f.dst[1], ph = f.dst[3] / (float)f.src_h;
    for (int i = 0; i < f.src_h; i++) {
        const int top = (int)(y + (float)i * ph + ph / 2);
        int hh = (int)(ph / 2);
        if (hh < 1) hh = 1;
        for (int r = top; r < top + hh; r++) {
            const int pr = r - p.y0;
            if (pr < 0 || pr >= p.h) continue;
            p.rows[pr].dark = (uint8_t)(p.rows[pr].dark * keep / 255u);
        }
    }
}

}  // namespace

int scale_draw(const ScaleFrame* f, RowRunner run) {
    if (!f->src || !f->out || f->src_w < 1 || f->src_h < 1 || f->src_w > SRC_MAX || f->src_h > SRC_MAX)
        return 0;
    if (f->out_w < 1 || f->out_h < 1 || f->out_w > SCALE_MAX_OUT || f->out_h > SCALE_MAX_OUT ||
        f->out_pitch < f->out_w || f->src_pitch < f->src_w)
        return 0;
    Plan& p = plan;
    p.fr = *f;
    // Whole output pixels the way the renderer places a copy: each number of
    // the rectangle cut toward zero.
    int x0 = (int)f->dst[0], y0 = (int)f->dst[1];
    const int w = (int)f->dst[2], h = (int)f->dst[3];
    int x1 = x0 + w, y1 = y0 + h;
    const int cx = x0 < 0 ? -x0 : 0, cy = y0 < 0 ? -y0 : 0;
    if (x1 > f->out_w) x1 = f->out_w;
    if (y1 > f->out_h) y1 = f->out_h;
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    if (w < 1 || h < 1 || x1 <= x0 || y1 <= y0) {
        p.x0 = p.y0 = p.w = p.h = 0;
    } else {
        // Taps are made for the whole rectangle, then the clipped part is
        // kept, so a picture cut by the output edge keeps its scale.
        static Tap full_cols[2 * SCALE_MAX_OUT], full_rows[2 * SCALE_MAX_OUT];
        if (w > 2 * SCALE_MAX_OUT || h > 2 * SCALE_MAX_OUT) return 0;
        const int k = f->prescale < 1 ? 1 : f->prescale > 6 ? 6 : f->prescale;
        switch (f->scaling) {
        case 0:
            taps_linear(full_cols, f->src_w, k, w);
            taps_linear(full_rows, f->src_h, k, h);
            break;
        case 2:
            taps_linear(full_cols, f->src_w, 1, w);
            taps_linear(full_rows, f->src_h, 1, h);
            break;
        default:
            taps_nearest(full_cols, f->src_w, w);
            taps_nearest(full_rows, f->src_h, h);
            break;
        }
        p.x0 = x0;
        p.y0 = y0;
        p.w = x1 - x0;
        p.h = y1 - y0;
        std::memcpy(p.cols, full_cols + cx, sizeof(Tap) * (size_t)p.w);
        std::memcpy(p.rows, full_rows + cy, sizeof(Tap) * (size_t)p.h);
        for (int c = 0; c < p.w; c++) p.col_w[c] = p.cols[c].f * 0x0001000100010001ull;
        if (f->scanlines > 0) plan_scanlines(p);
    }
    if (run) run(draw_rows, &p, f->out_h);
    else draw_rows(&p, 0, f->out_h);
    return 1;
}
