#version 330
// Corvexa pass 2, decode: the TV's decoder. Luma through a low-pass with
// peaking (a chroma trap, or a two-line comb on NTSC composite), chroma by
// synchronous demodulation and a narrow low-pass, PAL with delay-line
// averaging; all filters are Gaussians in time. Colour, tint, decoder kind,
// brightness and contrast apply here. The RGB cable takes the frame copy.
#ifdef GL_ES
precision highp float;
precision highp int;
precision highp sampler2D;
#endif
#define CX_NO_FEEDBACK

#if defined(VERTEX)
in vec4 VertexCoord;
in vec2 TexCoord;
out vec2 vTexCoord;
uniform mat4 MVPMatrix;
void main() {
    gl_Position = MVPMatrix * VertexCoord;
    vTexCoord = TexCoord;
}
#elif defined(FRAGMENT)
in vec2 vTexCoord;
out vec4 FragColor;
uniform sampler2D Texture;
uniform sampler2D OrigTexture;
uniform vec2 TextureSize;
uniform vec2 OrigTextureSize;
uniform vec2 OutputSize;
uniform int FrameCount;
uniform float CX_CONSOLE;
uniform float CX_NORM;
uniform float CX_CABLE;
uniform float CX_COMB;
uniform float CX_DBLEND;
uniform float CX_DBLEND_AUTO;
uniform float CX_SHARP;
uniform float CX_SAT;
uniform float CX_TINT;
uniform float CX_DEMOD;
uniform float CX_BRIGHT;
uniform float CX_CONTRAST;
uniform float CX_STEADY;

const float PI2 = 6.28318530718;

// Must match the encoder's table.
const vec4 CX_TIMINGS[12] = vec4[12](
    vec4(0.533333, 0.0, 0.0, 1.0),
    vec4(0.666667, 0.333333, 0.333333, 3.0),
    vec4(0.533333, 0.0, 0.0, 1.0),
    vec4(0.666667, 0.0, 0.0, 1.0),
    vec4(0.666667, 0.333333, 0.5, 2.0),
    vec4(0.666667, 0.0, 0.5, 2.0),
    vec4(0.5, 0.5, 0.5, 2.0),
    vec4(0.5, 0.0, 0.0, 1.0),
    vec4(0.75, 0.25, 0.5, 2.0),
    vec4(0.571429, 0.5, 0.5, 2.0),
    vec4(0.4, 0.0, 0.0, 1.0),
    vec4(0.8, 0.5, 0.0, 1.0));

bool pal() { return int(CX_NORM + 0.5) == 2; }

vec4 timing() {
    int con = int(CX_CONSOLE + 0.5);
    if (con <= 0) con = OrigTextureSize.x < 300.0 ? 3 : 2;
    vec4 t = CX_TIMINGS[clamp(con, 1, 11)];
    if (pal()) t = vec4(t.x * 1.25, 0.0, 0.0, 1.0);
    return t;
}

vec2 rotate(vec2 v, float deg) {
    float a = radians(deg);
    return vec2(v.x * cos(a) - v.y * sin(a), v.x * sin(a) + v.y * cos(a));
}

vec3 to_rgb(float y, vec2 uv) {
    float r = y + uv.y / 0.877;
    float b = y + uv.x / 0.492;
    return vec3(r, (y - 0.299 * r - 0.114 * b) / 0.587, b);
}

// Colour, tint and the decoder's own axes on demodulated chroma.
vec2 adjust(vec2 uv) {
    int kind = int(CX_DEMOD + 0.5);
    if (kind == 2) uv = rotate(uv, 8.0) * vec2(1.0, 1.1);
    else if (kind == 3) uv = rotate(uv, -4.0) * vec2(1.05, 1.0);
    if (!pal()) uv = rotate(uv, CX_TINT);
    return uv * CX_SAT;
}

// The four channels of sample s of line y; black outside the line.
vec4 at(int s, int y) {
    if (s < 0 || s >= int(TextureSize.x) || y < 0 || y >= int(TextureSize.y)) return vec4(0.0);
    return texelFetch(Texture, ivec2(s, y), 0);
}

// Y, U, V of one frame's signal around sample s of line y.
vec3 demod(int s, int y, int frame, vec4 t, float spp, bool svideo, bool comb) {
    float P = spp / t.x;
    float s1 = svideo ? P / 8.0 : P / 3.0;
    float s2 = 2.0 * s1;
    float sc = 1.1 * P;
    int R = int(ceil(3.0 * sc));
    // The luma filters end where the wider of the two reaches 3 sigma; past
    // that only the chroma low-pass has weight.
    int RL = min(int(ceil(3.0 * s2)), R);
    // Channels picked by a one-hot mask: a channel index that varies would
    // cost a per-pixel gather on a software rasteriser.
    int ch = svideo ? 1 + frame : frame;
    vec4 cmask = vec4(equal(ivec4(0, 1, 2, 3), ivec4(ch)));
    vec4 lmask = svideo ? vec4(1.0, 0.0, 0.0, 0.0) : cmask;
    float vsign = pal() && (y & 1) == 1 ? -1.0 : 1.0;
    float y1 = 0.0, w1 = 0.0, y2 = 0.0, w2 = 0.0, wc = 0.0;
    vec2 uv = vec2(0.0);
    float base = t.y * float(y) + t.z * float(frame);
    // Gaussians and the carrier stepped by recurrence: a few multiplies a
    // tap instead of exponentials and sines. g(d + 1) = g(d) r(d), with the
    // ratio itself shrinking by q each step. The walk starts at the centre
    // (weight 1) and takes both sides at once: started at the window's edge,
    // a narrow filter's first weight underflows to 0 and every later one
    // stays 0 (the S-Video luma, a fifth as wide as the window, came out
    // as 0 / 0).
    vec3 inv = 0.5 / vec3(s1 * s1, s2 * s2, sc * sc);
    vec3 g = vec3(1.0);
    vec3 r = exp(-inv);
    vec3 q = exp(-2.0 * inv);
    float dph = PI2 * t.x / spp;
    float ph0 = PI2 * (t.x * (float(s) + 0.5) / spp + base);
    vec2 rot = vec2(cos(dph), sin(dph));
    vec2 cp = vec2(cos(ph0), sin(ph0)), cm = cp;
    int d = 0;
    for (; d <= RL; d++) {
        vec4 vp = at(s + d, y), vm = at(s - d, y);
        float ap = dot(vp, lmask), am = dot(vm, lmask);
        float chp = dot(vp, cmask), chm = dot(vm, cmask);
        if (comb) {
            float pp = dot(at(s + d, y - 1), cmask), pm = dot(at(s - d, y - 1), cmask);
            chp = 0.5 * (ap - pp);
            ap = 0.5 * (ap + pp);
            chm = 0.5 * (am - pm);
            am = 0.5 * (am + pm);
        }
        // The centre tap is one tap, not two.
        vec3 w = d == 0 ? 0.5 * g : g;
        y1 += w.x * (ap + am); w1 += 2.0 * w.x;
        y2 += w.y * (ap + am); w2 += 2.0 * w.y;
        uv += w.z * 2.0 * (chp * vec2(cp.y, vsign * cp.x) + chm * vec2(cm.y, vsign * cm.x));
        wc += 2.0 * w.z;
        g *= r;
        r *= q;
        cp = vec2(cp.x * rot.x - cp.y * rot.y, cp.y * rot.x + cp.x * rot.y);
        cm = vec2(cm.x * rot.x + cm.y * rot.y, cm.y * rot.x - cm.x * rot.y);
    }
    // The chroma low-pass's tails: past the luma filters only chroma has
    // weight. Every sample counts: at two samples a console pixel, taking
    // every other one would fold the carrier's double frequency (about one
    // cycle a step) down to almost nothing, and it would pass the filter.
    float gz = g.z, rz = r.z, qz = q.z;
    for (; d <= R; d++) {
        float chp = dot(at(s + d, y), cmask), chm = dot(at(s - d, y), cmask);
        if (comb) {
            chp = 0.5 * (chp - dot(at(s + d, y - 1), cmask));
            chm = 0.5 * (chm - dot(at(s - d, y - 1), cmask));
        }
        uv += gz * 2.0 * (chp * vec2(cp.y, vsign * cp.x) + chm * vec2(cm.y, vsign * cm.x));
        wc += 2.0 * gz;
        gz *= rz;
        rz *= qz;
        cp = vec2(cp.x * rot.x - cp.y * rot.y, cp.y * rot.x + cp.x * rot.y);
        cm = vec2(cm.x * rot.x + cm.y * rot.y, cm.y * rot.x - cm.x * rot.y);
    }
    y1 /= w1;
    y2 /= w2;
    // Peaking: the difference of two low-passes added back.
    return vec3(y1 + CX_SHARP * (y1 - y2), uv / wc);
}

vec3 decode_frame(int s, int y, int frame, vec4 t, float spp, bool svideo, bool comb) {
    vec3 v = demod(s, y, frame, t, spp, svideo, comb);
    if (pal() && y > 0)
        v.yz = 0.5 * (v.yz + demod(s, y - 1, frame, t, spp, svideo, comb).yz);
    if (svideo) {
        float blend = max(CX_DBLEND, CX_DBLEND_AUTO > 0.5 ? 1.0 : 0.0);
        int q = int(spp);
        float n = 0.5 * (at(s - q, y).r + at(s + q, y).r);
        v.x = mix(v.x, 0.5 * (v.x + n), blend);
    }
    return to_rgb(v.x, adjust(v.yz));
}

vec3 orig(int x, int y) {
    x = clamp(x, 0, int(OrigTextureSize.x) - 1);
    return texelFetch(OrigTexture, ivec2(x, y), 0).rgb;
}

void main() {
    int s = int(floor(vTexCoord.x * OutputSize.x));
    int y = int(floor(vTexCoord.y * OutputSize.y));
    float spp = TextureSize.x / OrigTextureSize.x;
    int cable = int(CX_CABLE + 0.5);
    vec3 rgb = vec3(0.0);
    // One path per cable; the host builds the pass with the cable as a
    // constant, so only that cable's path is left.
    if (cable == 3) {
        int x = int(floor((float(s) + 0.5) / spp));
        vec3 c = orig(x, y);
        float blend = max(CX_DBLEND, CX_DBLEND_AUTO > 0.5 ? 1.0 : 0.0);
        c = mix(c, 0.25 * (orig(x - 1, y) + 2.0 * c + orig(x + 1, y)), blend);
        float l = dot(c, vec3(0.299, 0.587, 0.114));
        rgb = l + CX_SAT * (c - l);
    }
    vec4 t = timing();
    bool svideo = cable == 2;
    bool comb = !svideo && !pal() && CX_COMB > 0.5;
    int n = int(t.w + 0.5);
    // Steady: every frame of the carrier's pattern, averaged; otherwise
    // this frame's own.
    bool steady = CX_STEADY > 0.5;
    int frames = cable == 3 ? 0 : steady ? n : 1;
    for (int f = 0; f < frames; f++)
        rgb += decode_frame(s, y, steady ? f : FrameCount % n, t, spp, svideo, comb) / float(frames);
    FragColor = vec4(rgb * CX_CONTRAST + CX_BRIGHT, 1.0);
}
#endif
