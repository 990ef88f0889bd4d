#version 330
// Corvexa pass 3, glow-h: the glass glow (halation), first half. Takes the
// decoded picture into linear light and blurs it horizontally while
// shrinking it to an eighth of its width and half its height, from every
// fourth sample or so of a blur many samples wide.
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
uniform vec2 OutputSize;
uniform int FrameCount;
uniform float CX_GAMMA;
uniform float CX_GLOW_SIZE;

vec3 lin(ivec2 p) { return pow(max(texelFetch(Texture, p, 0).rgb, 0.0), vec3(CX_GAMMA)); }

void main() {
    ivec2 o = ivec2(floor(vTexCoord * OutputSize));
    float xc = (float(o.x) + 0.5) * TextureSize.x / OutputSize.x;
    float yc = (float(o.y) + 0.5) * TextureSize.y / OutputSize.y;
    int r0 = clamp(int(floor(yc - 0.5)), 0, int(TextureSize.y) - 1);
    int r1 = min(r0 + 1, int(TextureSize.y) - 1);
    float sigma = max(CX_GLOW_SIZE * TextureSize.x / 40.0, 0.5);
    int R = min(int(3.0 * sigma), 96);
    // A blur this wide needs no more than four taps a sigma: every step-th
    // sample stands for its neighbours.
    int step = max(1, int(sigma / 4.0));
    int x0 = int(floor(xc));
    vec3 acc = vec3(0.0);
    float wsum = 0.0;
    for (int d = -(R / step) * step; d <= R; d += step) {
        int x = x0 + d;
        if (x < 0 || x >= int(TextureSize.x)) continue;
        float e = (float(x) + 0.5 - xc) / sigma;
        float w = exp(-0.5 * e * e);
        acc += w * 0.5 * (lin(ivec2(x, r0)) + lin(ivec2(x, r1)));
        wsum += w;
    }
    FragColor = vec4(acc / max(wsum, 1e-6), 1.0);
}
#endif
