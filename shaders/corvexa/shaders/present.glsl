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

// The 4 x 4 Bayer matrix, rows top down, four bits an entry from the low
// end: (0 8 2 10) (12 4 14 6) in the first word, (3 11 1 9) (15 7 13 5) in
// the second. Shifts rather than an indexed table, which a software
// rasteriser gathers pixel by pixel.
const uint BAYER_LO = 0x6E4CA280u;
const uint BAYER_HI = 0x5D7F91B3u;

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
    int i = (p.y & 1) * 4 + (p.x & 3);
    uint word = (p.y & 2) == 0 ? BAYER_LO : BAYER_HI;
    float d = (float((word >> uint(4 * i)) & 15u) + 0.5) / 16.0 - 0.5;
    FragColor = vec4(clamp(c + d / 255.0, 0.0, 1.0), 1.0);
}
#endif
