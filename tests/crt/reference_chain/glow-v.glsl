#version 330
// Corvexa pass 4, glow-v: the glass glow, second half: the same Gaussian
// vertically, still in linear light. Later passes read it as CX_Glow.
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
uniform float CX_GLOW_SIZE;

void main() {
    ivec2 o = ivec2(floor(vTexCoord * OutputSize));
    float sigma = max(CX_GLOW_SIZE * TextureSize.y / 14.0, 0.5);
    int R = min(int(3.0 * sigma), 48);
    vec3 acc = vec3(0.0);
    float wsum = 0.0;
    for (int d = -R; d <= R; d++) {
        int y = o.y + d;
        if (y < 0 || y >= int(TextureSize.y)) continue;
        float e = float(d) / sigma;
        float w = exp(-0.5 * e * e);
        acc += w * texelFetch(Texture, ivec2(o.x, y), 0).rgb;
        wsum += w;
    }
    FragColor = vec4(acc / max(wsum, 1e-6), 1.0);
}
#endif
