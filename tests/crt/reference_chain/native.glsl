#version 330
// Corvexa pass 0, native: the console's lines of the frame. A native frame
// (one row per console line) passes through unchanged into a float target so
// that later averages are not rounded. Every parameter of the chain is
// declared here.
#ifdef GL_ES
precision highp float;
precision highp int;
precision highp sampler2D;
#endif
#define CX_NO_FEEDBACK

#pragma parameter CX_HDR_SRC "--- Source ---" 0 0 0 1
#pragma parameter CX_CONSOLE "Console timing (0 auto, see README)" 0 0 11 1
#pragma parameter CX_NORM "TV standard (0 auto, 1 NTSC, 2 PAL)" 0 0 2 1
#pragma parameter CX_HIRES "Frames over 300 lines (0 auto, 1 interlaced, 2 PC monitor)" 0 0 2 1
#pragma parameter CX_HDR_SIG "--- Signal ---" 0 0 0 1
#pragma parameter CX_CABLE "Cable (0 RF, 1 Composite, 2 S-Video, 3 RGB, 4 TV show)" 1 0 4 1
#pragma parameter CX_COMB "Comb filter (NTSC composite only)" 0 0 1 1
#pragma parameter CX_YTRAP "Luma trap in the console (less rainbow)" 0 0 1 0.05
#pragma parameter CX_DBLEND "Dither blend on RGB and S-Video (modern, off on real TVs)" 0 0 1 0.05
#pragma parameter CX_DBLEND_AUTO "Dither blend auto: as composite would (0 off, 1 on)" 0 0 1 1
#pragma parameter CX_SHARP "Sharpness" 0.35 0 1 0.01
#pragma parameter CX_SAT "Colour" 1.25 0 2 0.01
#pragma parameter CX_TINT "Tint (NTSC, degrees)" 0 -30 30 1
#pragma parameter CX_DEMOD "Colour decoder (0 auto, 1 standard, 2 American TV, 3 Japanese TV)" 0 0 3 1
#pragma parameter CX_BRIGHT "Brightness" 0 -0.12 0.12 0.005
#pragma parameter CX_CONTRAST "Contrast" 1.05 0.6 1.4 0.01
#pragma parameter CX_NOISE "RF noise" 0 0 0.3 0.005
#pragma parameter CX_STEADY "No flicker (dot crawl and fields blended as the eye saw them)" 1 0 1 1
#pragma parameter CX_HDR_SHOW "--- TV show (cable 4) ---" 0 0 0 1
#pragma parameter CX_TAPE "TV show: tape copies (Betacam SP)" 2 0 4 1
#pragma parameter CX_GHOST "TV show: antenna ghost" 0.03 0 0.2 0.005
#pragma parameter CX_HDR_BEAM "--- Beam ---" 0 0 0 1
#pragma parameter CX_SIG_LO "Beam width in dark areas" 0.2 0.08 0.4 0.005
#pragma parameter CX_SIG_HI "Beam width on white" 0.44 0.2 0.7 0.005
#pragma parameter CX_HFOCUS "Horizontal focus" 0.5 0 1.5 0.01
#pragma parameter CX_GAMMA "Tube gamma" 2.4 2 2.8 0.01
#pragma parameter CX_PERSIST "Phosphor afterglow" 0.08 0 0.8 0.01
#pragma parameter CX_CONV "Misconvergence (px)" 0.4 0 1.5 0.01
#pragma parameter CX_SMOOTH "Scanline smoothing (screen pixels, less moire)" 0 0 2 0.1
#pragma parameter CX_HDR_MASK "--- Mask ---" 0 0 0 1
#pragma parameter CX_MASK_TYPE "Mask (0 none, 1 aperture, 2 slot, 3 shadow, 4 projection)" 2 0 4 1
#pragma parameter CX_MASK_STR "Mask strength" 0.5 0 1 0.01
#pragma parameter CX_MASK_TRIADS "Mask triads per screen height" 360 150 900 10
#pragma parameter CX_MASK_PX "Mask on screen pixels (0 off, 1 auto, 2-6 px per triad)" 0 0 6 1
#pragma parameter CX_DAMPER "Damper wires of the aperture grille (0 off, 1 as on the tube)" 1 0 1 0.1
#pragma parameter CX_WHITE "White point (K)" 8500 6500 9300 100
#pragma parameter CX_PHOS "Phosphors (0 auto, 1 sRGB, 2 SMPTE-C, 3 EBU, 4 Japanese P22)" 0 0 4 1
#pragma parameter CX_HDR_GLASS "--- Glass ---" 0 0 0 1
#pragma parameter CX_CURV_X "Curvature horizontal" 0.045 0 0.15 0.005
#pragma parameter CX_CURV_Y "Curvature vertical" 0.06 0 0.15 0.005
#pragma parameter CX_BEND "Raster bend (share of the glass curvature the picture follows)" 0.3 0 1 0.05
#pragma parameter CX_CORNER "Rounded corners" 0.045 0 0.1 0.005
#pragma parameter CX_GLOW "Glass glow" 0.06 0 0.4 0.01
#pragma parameter CX_GLOW_SIZE "Glass glow size" 0.5 0.2 1.5 0.05
#pragma parameter CX_VIGNETTE "Darker edges" 0.3 0 0.7 0.01
#pragma parameter CX_OVERSCAN "Overscan (negative adds a black border)" 0.05 -0.08 0.12 0.005
#pragma parameter CX_OVERSCAN_V "Overscan height (added to Overscan, height only)" 0 -0.1 0.12 0.005
#pragma parameter CX_FILL "Picture height (0 TV field, 1 the core's lines fill it)" 0 0 1 1
#pragma parameter CX_LIN_X "Linearity error horizontal (+ left squeezed)" 0 -0.15 0.15 0.01
#pragma parameter CX_LIN_Y "Linearity error vertical (+ top squeezed)" 0 -0.15 0.15 0.01
#pragma parameter CX_REFLECT "Room reflection on the glass (% of white)" 0.2 0 3 0.1
#pragma parameter CX_HDR_MON "--- Monitor in millimetres (PC monitors, Amiga 1084S) ---" 0 0 0 1
#pragma parameter CX_MON_MM "15 kHz monitor in mm (PC monitors always)" 0 0 1 1
#pragma parameter CX_MON_SIZE "Monitor size (inches)" 15 10 21 1
#pragma parameter CX_MON_PITCH "Dot pitch (mm)" 0.28 0.2 0.7 0.01
#pragma parameter CX_MON_SPOT_LO "Spot size in dark areas (mm)" 0.3 0.1 1 0.01
#pragma parameter CX_MON_SPOT_HI "Spot size on white (mm)" 0.45 0.15 1.5 0.01
#pragma parameter CX_MON_CORNER "Spot size in the corners (x centre)" 1.4 1 2.5 0.05
#pragma parameter CX_SCREEN_H "Real size: your screen's height (0 = fill the screen)" 0 0 100 0.5
#pragma parameter CX_SCREEN_UNIT "Real size: unit of that height (0 cm, 1 inch)" 0 0 1 1
#pragma parameter CX_BACKDROP "Around the tube (0 black, 1 room, 2-11 scenes, see README)" 0 0 11 1
#pragma parameter CX_ROOM "Room light (1 dim room, 3 lit room, 20 daylight)" 1 0 30 0.5
#pragma parameter CX_SPILL "Screen light on the casing (0 off, 1 as on the real one)" 1 0 3 0.1
#pragma parameter CX_SCENE_SPEED "Scene speed (0 still, 1 normal)" 1 0 3 0.1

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
void main() {
    // One output row per console line: the row's own texel, never a blend.
    ivec2 p = ivec2(floor(vTexCoord * TextureSize));
    p = clamp(p, ivec2(0), ivec2(TextureSize) - 1);
    FragColor = vec4(texelFetch(Texture, p, 0).rgb, 1.0);
}
#endif
