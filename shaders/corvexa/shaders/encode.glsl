#version 330
// Corvexa pass 1, encode: the console's video encoder. RGB to YUV, chroma
// band-limited and QAM-modulated onto the colour subcarrier, at 2 samples per
// console pixel, one row per console line. Composite keeps the signal of up
// to three successive subcarrier frames in R, G, B; S-Video keeps luma in R
// and the chroma of each frame in G, B, A. RF adds noise and an antenna
// ghost; the TV show cable models a programme recorded on tape.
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
uniform vec2 TextureSize;
uniform vec2 OrigTextureSize;
uniform vec2 OutputSize;
uniform int FrameCount;
uniform float CX_CONSOLE;
uniform float CX_NORM;
uniform float CX_CABLE;
uniform float CX_YTRAP;
uniform float CX_NOISE;
uniform float CX_TAPE;
uniform float CX_GHOST;

const float PI2 = 6.28318530718;

// Per console: carrier cycles per console pixel, carrier phase step per line
// and per frame (cycles), frames before the phase pattern repeats.
const vec4 CX_TIMINGS[12] = vec4[12](
    vec4(0.533333, 0.0, 0.0, 1.0),       // auto (resolved below)
    vec4(0.666667, 0.333333, 0.333333, 3.0),
    vec4(0.533333, 0.0, 0.0, 1.0),       // 16-bit console, 320 dots (3420 clocks: 228 cycles a line)
    vec4(0.666667, 0.0, 0.0, 1.0),       // 16-bit console, 256 dots
    vec4(0.666667, 0.333333, 0.5, 2.0),
    vec4(0.666667, 0.0, 0.5, 2.0),
    vec4(0.5, 0.5, 0.5, 2.0),
    vec4(0.5, 0.0, 0.0, 1.0),
    vec4(0.75, 0.25, 0.5, 2.0),
    vec4(0.571429, 0.5, 0.5, 2.0),
    vec4(0.4, 0.0, 0.0, 1.0),
    vec4(0.8, 0.5, 0.0, 1.0));

vec4 timing() {
    int con = int(CX_CONSOLE + 0.5);
    if (con <= 0) con = OrigTextureSize.x < 300.0 ? 3 : 2;
    vec4 t = CX_TIMINGS[clamp(con, 1, 11)];
    // PAL: a 4.43 MHz carrier and a whole number of cycles a line; V swings
    // from line to line instead.
    if (int(CX_NORM + 0.5) == 2) t = vec4(t.x * 1.25, 0.0, 0.0, 1.0);
    return t;
}

uint hash(uint x) {
    x ^= x >> 16; x *= 0x7feb352du;
    x ^= x >> 15; x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}
float rnd(int a, int b, int c) {
    return float(hash(uint(a) * 73856093u ^ hash(uint(b) * 19349663u ^ hash(uint(c))))) / 4294967296.0;
}

vec3 px(int x, int y) {
    if (x < 0 || x >= int(TextureSize.x)) return vec3(0.0);
    return texelFetch(Texture, ivec2(x, y), 0).rgb;
}
vec3 yuv(vec3 c) {
    float y = dot(c, vec3(0.299, 0.587, 0.114));
    return vec3(y, 0.492 * (c.b - y), 0.877 * (c.r - y));
}

// Y, U, V at position p (console pixels) of line y: chroma through the
// encoder's band limit, luma through its trap (trap 0: the pixel as it is).
vec3 encode_yuv(float p, int y, float ysoft, float trap, float cshift) {
    int i0 = int(floor(p));
    float yl = 0.0, wy = 0.0, wc = 0.0;
    vec2 uv = vec2(0.0);
    for (int i = i0 - 3; i <= i0 + 3; i++) {
        vec3 c = yuv(px(i, y));
        float d = float(i) + 0.5 - p;
        float dc = d + cshift;
        float w = exp(-0.5 * dc * dc / 0.81);
        uv += w * c.yz;
        wc += w;
        float wl = exp(-0.5 * d * d / (ysoft * ysoft));
        yl += wl * c.x;
        wy += wl;
    }
    float y0 = yuv(px(i0, y)).x;
    return vec3(mix(y0, yl / wy, trap), uv / wc);
}

float carrier(vec3 s, float phase, float vsign) {
    return s.y * sin(PI2 * phase) + vsign * s.z * cos(PI2 * phase);
}

void main() {
    vec4 t = timing();
    int x = int(floor(vTexCoord.x * OutputSize.x));
    int y = int(floor(vTexCoord.y * OutputSize.y));
    float spp = OutputSize.x / TextureSize.x;
    float p = (float(x) + 0.5) / spp;
    int cable = int(CX_CABLE + 0.5);
    float vsign = int(CX_NORM + 0.5) == 2 && (y & 1) == 1 ? -1.0 : 1.0;
    float tape = cable == 4 ? CX_TAPE : 0.0;
    float ysoft = 0.5 + 0.3 * tape;
    float trap = cable == 4 ? max(CX_YTRAP, 1.0) : CX_YTRAP;
    float cshift = 0.25 * tape;
    vec3 s = encode_yuv(p, y, ysoft, trap, cshift);
    float base = t.x * p + t.y * float(y);
    if (cable == 4) base += 0.02 * tape * (rnd(y, FrameCount, 7) - 0.5);
    vec3 c = vec3(carrier(s, base, vsign), carrier(s, base + t.z, vsign), carrier(s, base + 2.0 * t.z, vsign));
    vec3 sig = s.x + c;
    // The antenna's share.
    if (cable == 0 || cable == 4) {
        // The antenna ghost: the same line again, weaker and a little later.
        float g = cable == 0 ? 0.05 : CX_GHOST;
        float pg = p - 6.0;
        vec3 e = encode_yuv(pg, y, ysoft, trap, cshift);
        float bg = t.x * pg + t.y * float(y);
        sig += g * (e.x + vec3(carrier(e, bg, vsign), carrier(e, bg + t.z, vsign), carrier(e, bg + 2.0 * t.z, vsign)));
        float n = cable == 0 ? CX_NOISE : CX_NOISE + 0.01 * tape;
        sig += n * 2.0 * (vec3(rnd(x, y, FrameCount), rnd(x, y, FrameCount + 1), rnd(x, y, FrameCount + 2)) - 0.5);
    }
    // S-Video keeps luma and chroma apart.
    FragColor = cable == 2 ? vec4(s.x, c) : vec4(sig, 1.0);
}
#endif
