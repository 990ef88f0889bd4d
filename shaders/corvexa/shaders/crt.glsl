#version 330
// Corvexa pass 6, crt: the tube at the output resolution. Each console line
// is a beam with a Gaussian vertical profile whose width grows with the
// brightness of each gun, so bright lines merge and dark lines leave gaps;
// then the phosphor mask, the glass (curvature with the raster bending part
// of the way, rounded corners, glow, white point and phosphors, vignette,
// overscan, linearity, room reflection), optional real size and a monitor
// model in millimetres, and what is around the tube. Linear light out.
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
uniform sampler2D CX_GlowTexture;
uniform vec2 TextureSize;
uniform vec2 OrigTextureSize;
uniform vec2 OutputSize;
uniform int FrameCount;
uniform float CX_NORM;
uniform float CX_SIG_LO;
uniform float CX_SIG_HI;
uniform float CX_SMOOTH;
uniform float CX_MASK_TYPE;
uniform float CX_MASK_STR;
uniform float CX_MASK_TRIADS;
uniform float CX_MASK_PX;
uniform float CX_DAMPER;
uniform float CX_WHITE;
uniform float CX_PHOS;
uniform float CX_CURV_X;
uniform float CX_CURV_Y;
uniform float CX_BEND;
uniform float CX_CORNER;
uniform float CX_GLOW;
uniform float CX_VIGNETTE;
uniform float CX_OVERSCAN;
uniform float CX_OVERSCAN_V;
uniform float CX_FILL;
uniform float CX_LIN_X;
uniform float CX_LIN_Y;
uniform float CX_REFLECT;
uniform float CX_MON_MM;
uniform float CX_MON_SIZE;
uniform float CX_MON_PITCH;
uniform float CX_MON_SPOT_LO;
uniform float CX_MON_SPOT_HI;
uniform float CX_MON_CORNER;
uniform float CX_SCREEN_H;
uniform float CX_SCREEN_UNIT;
uniform float CX_BACKDROP;
uniform float CX_ROOM;
uniform float CX_SPILL;
uniform float CX_SCENE_SPEED;

bool pal() { return int(CX_NORM + 0.5) == 2; }
float tube_h_mm() { return CX_MON_SIZE * 25.4 * 0.6; }

vec3 stripes(float ph) {
    float gun = floor(ph * 3.0);
    return vec3(equal(vec3(gun), vec3(0.0, 1.0, 2.0)));
}

// The tube's primaries as a matrix (columns: what red, green and blue
// drive).
mat3 phosphors() {
    int p = int(CX_PHOS + 0.5);
    if (p == 0) p = pal() ? 3 : 2;
    mat3 m = mat3(1.0);
    if (p == 2)
        m = transpose(mat3(0.9395, 0.0502, 0.0103, 0.0178, 0.9658, 0.0164, -0.0016, -0.0044, 1.0060));
    if (p == 3)
        m = transpose(mat3(1.0440, -0.0440, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0118, 0.9882));
    if (p == 4)
        m = transpose(mat3(1.12, -0.10, -0.02, 0.01, 0.97, 0.02, 0.0, 0.04, 0.96));
    return m;
}

// 6500 K is neutral; bluer tubes lose red and some green.
vec3 white_point(float k) {
    float t = (k - 6500.0) / 2800.0;
    return vec3(1.0 - 0.18 * t, 1.0 - 0.06 * t, 1.0);
}

const vec3 SCENE_TOP[10] = vec3[10](
    vec3(0.20, 0.12, 0.06), vec3(0.02, 0.03, 0.10), vec3(0.05, 0.00, 0.08), vec3(0.60, 0.30, 0.10),
    vec3(0.00, 0.00, 0.02), vec3(0.10, 0.12, 0.15), vec3(0.30, 0.28, 0.25), vec3(0.00, 0.00, 0.00),
    vec3(0.20, 0.40, 0.60), vec3(0.02, 0.02, 0.06));
const vec3 SCENE_BOTTOM[10] = vec3[10](
    vec3(0.08, 0.05, 0.02), vec3(0.01, 0.01, 0.03), vec3(0.02, 0.02, 0.03), vec3(0.15, 0.08, 0.10),
    vec3(0.00, 0.00, 0.00), vec3(0.03, 0.03, 0.04), vec3(0.10, 0.09, 0.08), vec3(0.01, 0.01, 0.02),
    vec3(0.02, 0.10, 0.20), vec3(0.05, 0.04, 0.02));

// What is around the tube.
vec3 backdrop(vec2 uv, float edge_px, vec3 light) {
    int bd = int(CX_BACKDROP + 0.5);
    vec3 c = vec3(0.0);
    if (bd >= 1) {
        float spill = CX_SPILL * 0.2 * exp(-max(edge_px, 0.0) / (0.08 * OutputSize.y));
        c = vec3(0.040, 0.037, 0.033) * CX_ROOM * (0.75 + 0.25 * (1.0 - uv.y));
        if (bd >= 2) {
            int i = clamp(bd - 2, 0, 9);
            float t = float(FrameCount) / 60.0 * CX_SCENE_SPEED;
            c = mix(SCENE_TOP[i], SCENE_BOTTOM[i], uv.y);
            // Something that moves: drifting bands of light, a different pace per scene.
            float wave = sin(uv.x * (6.0 + float(i)) + t * (0.3 + 0.1 * float(i))) * sin(uv.y * 4.0 - t * 0.2);
            c *= 0.8 + 0.2 * wave;
            c *= min(CX_ROOM, 3.0) / 1.5;
        }
        c += spill * light;
    }
    return c;
}

void main() {
    vec2 uv = vTexCoord;
    float h = OrigTextureSize.y;
    float scale = 1.0;
    if (CX_SCREEN_H > 0.0) {
        float screen_mm = CX_SCREEN_H * (CX_SCREEN_UNIT > 0.5 ? 25.4 : 10.0);
        scale = min(1.0, tube_h_mm() / screen_mm);
    }
    vec2 c = (uv * 2.0 - 1.0) / scale;
    float r2 = dot(c, c);
    vec2 g = c * (1.0 + vec2(CX_CURV_X, CX_CURV_Y) * r2);
    // The tube's face: a rounded box measured in output pixels.
    vec2 half_px = 0.5 * OutputSize * scale;
    float rad = CX_CORNER * OutputSize.y * scale;
    vec2 q = abs(g * half_px) - (half_px - rad);
    float edge_px = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - rad;
    float inside = clamp(0.5 - edge_px, 0.0, 1.0);

    vec2 rq = mix(c, g, CX_BEND);
    vec2 os = vec2(1.0 - CX_OVERSCAN, 1.0 - CX_OVERSCAN - CX_OVERSCAN_V);
    vec2 pc = 0.5 + 0.5 * rq * os;
    pc += vec2(CX_LIN_X, CX_LIN_Y) * pc * (1.0 - pc);
    float fy = CX_FILL > 0.5 ? 1.0 : h / max(pal() ? 288.0 : 240.0, h);
    float ly = (0.5 + (pc.y - 0.5) / fy) * h - 0.5;

    // Vertical beam profile, per gun.
    float lines_tall = h / (fy * os.y);
    float lpp = lines_tall / (OutputSize.y * scale);
    bool mon = CX_MON_MM > 0.5;
    // Past 3 of its widest beam's sigma a line adds under 0.3% of its own
    // brightness: with the usual widths the three lines around the nearest
    // one are all there is to see, and wider beams keep four.
    float widest = mon ? 1e9 : max(CX_SIG_LO, CX_SIG_HI) + CX_SMOOTH * lpp;
    bool three = widest * 3.0 <= 1.5;
    int first = three ? int(floor(ly + 0.5)) - 1 : int(floor(ly)) - 1;
    int lines = three ? 3 : 4;
    // The line loop has the same count at every pixel.
    float smooth2 = (CX_SMOOTH * lpp) * (CX_SMOOTH * lpp);
    vec3 spot_lo = vec3(CX_SIG_LO), spot_hi = vec3(CX_SIG_HI);
    float spot_scale = 1.0;
    if (mon) {
        spot_lo = vec3(CX_MON_SPOT_LO);
        spot_hi = vec3(CX_MON_SPOT_HI);
        spot_scale = (1.0 + (CX_MON_CORNER - 1.0) * min(r2 * 0.5, 1.0)) * (lines_tall / tube_h_mm()) / 2.3548;
    }
    float on_raster = pc.x >= 0.0 && pc.x <= 1.0 ? 0.3989423 : 0.0;
    vec3 col = vec3(0.0);
    for (int k = 0; k < lines; k++) {
        int l = first + k;
        // Lines above or below the frame add nothing; their row is clamped
        // so the read stays inside the texture.
        float here = l >= 0 && l < int(h) ? on_raster : 0.0;
        float row = floor((float(clamp(l, 0, int(h) - 1)) + 0.5) * TextureSize.y / h);
        vec3 b = textureLod(Texture, vec2(pc.x, (row + 0.5) / TextureSize.y), 0.0).rgb;
        b *= b;
        vec3 sig = mix(spot_lo, spot_hi, clamp(b, 0.0, 1.0)) * spot_scale;
        if (CX_SMOOTH > 0.0) sig = sqrt(sig * sig + smooth2);
        vec3 is = 1.0 / sig;
        vec3 d = (ly - float(l)) * is;
        // exp(-d^2 / 2) / (sig sqrt(2 pi)), the 1 / sqrt(2 pi) in here.
        col += b * exp2(-0.7213475 * d * d) * (is * here);
    }

    // Phosphor mask, in screen pixels.
    int type = int(CX_MASK_TYPE + 0.5);
    if (type >= 1 && type <= 4) {
        vec2 fp = gl_FragCoord.xy;
        float pitch = OutputSize.y * scale / CX_MASK_TRIADS;
        if (!mon && CX_MASK_PX >= 0.5)
            pitch = CX_MASK_PX >= 1.5 ? floor(CX_MASK_PX + 0.5) : max(2.0, floor(pitch + 0.5));
        if (mon) pitch = CX_MON_PITCH * OutputSize.y * scale / tube_h_mm();
        pitch = max(pitch, 1.0);
        float ip = 1.0 / pitch;
        vec3 cell = vec3(0.0);
        float shade = 1.0;
        if (type == 1) {
            cell = stripes(fract(fp.x * ip));
            // Two damper wires across the grille, at a third and two thirds:
            // their shadow blocks all three guns.
            float wire = abs(abs(g.y) - 1.0 / 3.0) * half_px.y;
            if (wire < 0.6) shade = 1.0 - 0.7 * CX_DAMPER;
        }
        if (type == 2) {
            float column = floor(fp.x * ip);
            float yy = fp.y * 0.5 * ip + (mod(column, 2.0) > 0.5 ? 0.5 : 0.0);
            cell = stripes(fract(fp.x * ip)) * (fract(yy) < 0.8 ? 1.25 : 0.0);
        }
        if (type == 3) {
            float rowh = pitch * 0.866;
            float rowi = floor(fp.y / rowh);
            float xx = fp.x * ip + (mod(rowi, 2.0) > 0.5 ? 0.5 : 0.0);
            cell = stripes(fract(xx));
        }
        if (type == 4) {
            // A projection set: three tubes, one per gun, meet on a
            // lenticular screen. No gun is masked; the screen's ribs, one
            // per triad pitch, ripple the brightness of all three at once
            // (a third each, as a triad's stripes average).
            cell = vec3((1.0 + 0.5 * cos(6.28318530718 * fp.x * ip)) / 3.0);
        }
        col *= mix(vec3(1.0), 3.0 * cell, CX_MASK_STR) * shade;
    }

    // The glass.
    col += CX_GLOW * textureLod(CX_GlowTexture, clamp(pc, 0.0, 1.0), 0.0).rgb;
    col = (phosphors() * col) * white_point(CX_WHITE);
    float vig = clamp(dot(g, g) * 0.5, 0.0, 1.0);
    col *= 1.0 - CX_VIGNETTE * vig * vig;
    col += CX_REFLECT * 0.01 * CX_ROOM * (0.7 + 0.3 * (1.0 - uv.y));
    // Only pixels at or past the tube's edge see what is around it.
    vec3 outc = col;
    if (inside < 1.0) {
        vec3 light = texture(CX_GlowTexture, vec2(0.5)).rgb;
        outc = mix(backdrop(uv, edge_px, light), col, inside);
    }
    FragColor = vec4(outc, 1.0);
}
#endif
