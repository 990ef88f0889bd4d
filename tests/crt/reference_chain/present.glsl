#version 330
// Corvexa pass 7, present: linear light to the display's encoding, with an
// ordered dither against banding. The dither pattern is fixed on the screen,
// so a still picture stays still.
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

const float BAYER[16] = float[16](0.0, 8.0, 2.0, 10.0, 12.0, 4.0, 14.0, 6.0,
                                  3.0, 11.0, 1.0, 9.0, 15.0, 7.0, 13.0, 5.0);

vec3 encode(vec3 c) {
    c = clamp(c, 0.0, 1.0);
    vec3 lo = 12.92 * c;
    vec3 hi = 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055;
    return mix(hi, lo, step(c, vec3(0.0031308)));
}

void main() {
    ivec2 p = ivec2(floor(vTexCoord * OutputSize));
    p = clamp(p, ivec2(0), ivec2(TextureSize) - 1);
    vec3 c = encode(texelFetch(Texture, p, 0).rgb);
    float d = (BAYER[(p.y & 3) * 4 + (p.x & 3)] + 0.5) / 16.0 - 0.5;
    FragColor = vec4(clamp(c + d / 255.0, 0.0, 1.0), 1.0);
}
#endif
