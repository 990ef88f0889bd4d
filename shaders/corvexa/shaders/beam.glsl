#version 330
// Corvexa pass 5, beam: the horizontal beam profile of every console line on
// a grid of samples (twice the picture's width, at most 8192), worked out
// once per line instead of per screen pixel. Each decoded sample lights a
// spot of unit area whose width grows with its brightness (dark spots are
// narrow, white ones wide), red and blue land a little apart
// (misconvergence), and the phosphor keeps glowing for a short way along the
// scan (afterglow within the frame; there is no feedback from earlier
// frames). Rows hold the square root of the linear brightness.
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
uniform sampler2D CX_DecodedTexture;
uniform vec2 OrigTextureSize;
uniform vec2 OutputSize;
uniform int FrameCount;
uniform float CX_SIG_LO;
uniform float CX_SIG_HI;
uniform float CX_HFOCUS;
uniform float CX_GAMMA;
uniform float CX_PERSIST;
uniform float CX_CONV;


void main() {
    ivec2 dsize = textureSize(CX_DecodedTexture, 0);
    int s = int(floor(vTexCoord.x * OutputSize.x));
    int r = int(floor(vTexCoord.y * OutputSize.y));
    int line = min(int(floor((float(r) + 0.5) / OutputSize.y * OrigTextureSize.y)), dsize.y - 1);
    float spp = float(dsize.x) / OrigTextureSize.x;
    float x = (float(s) + 0.5) / OutputSize.x * float(dsize.x);
    // Red lands right of green and blue left, by CX_CONV quarter pixels.
    vec3 xc = x - vec3(CX_CONV, 0.0, -CX_CONV) * spp * 0.25;
    // The afterglow decays over half a console pixel and is gone after a
    // pixel and a half, whatever the decoder's sample rate.
    float tau = 0.5 * spp;
    int trail_len = int(1.5 * spp + 0.5);
    float focus = 2.0 * CX_HFOCUS * spp;
    float smax = max(CX_SIG_HI, CX_SIG_LO) * focus;
    int R = clamp(int(ceil(3.0 * smax)), 1, 12);
    int lo = int(floor(min(xc.r, xc.b))) - max(R, trail_len);
    int hi = int(floor(max(xc.r, xc.b))) + R;
    vec3 acc = vec3(0.0), trail = vec3(0.0), tsum = vec3(0.0);
    // Afterglow weight exp(-behind / tau), stepped by recurrence along j.
    vec3 behind0 = xc - (float(lo) + 0.5);
    vec3 tw = exp(-behind0 / tau);
    float grow = exp(1.0 / tau);
    for (int j = lo; j <= hi; j++) {
        vec3 L = vec3(0.0);
        if (j >= 0 && j < dsize.x)
            L = pow(max(texelFetch(CX_DecodedTexture, ivec2(j, line), 0).rgb, 0.0), vec3(CX_GAMMA));
        vec3 sig = max(mix(vec3(CX_SIG_LO), vec3(CX_SIG_HI), min(L, 1.0)) * focus, 0.6);
        vec3 d = (float(j) + 0.5 - xc) / sig;
        // Unit area per sample: a flat field stays flat, a bright sample spreads.
        acc += L * exp(-0.5 * d * d) / (sig * 2.5066283);
        vec3 behind = behind0 - float(j - lo);
        vec3 w = tw * step(vec3(-0.5), behind) * step(behind, vec3(float(trail_len) - 0.5));
        trail += w * L;
        tsum += w;
        tw *= grow;
    }
    vec3 b = acc;
    b = mix(b, trail / max(tsum, 1e-6), CX_PERSIST);
    FragColor = vec4(sqrt(max(b, 0.0)), 1.0);
}
#endif
