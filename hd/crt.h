// The CRT picture: runs the 1x game frame through an eight-pass OpenGL shader
// chain (console encoder, cable, TV decoder, glass glow, beam, mask and glass,
// display encoding) into a render target of the output size. It talks to
// OpenGL directly, only under SDL's "opengl" renderer, and leaves that
// renderer's state as it found it; it does not choose the renderer, show
// messages or fall back itself: a 0 result tells the caller to draw the
// picture its own way. A missing entry point or a pass that does not build
// disables the chain for the rest of the run. Phosphor afterglow stays within
// the frame (a short trail along each line): no earlier frame is fed back.
// Each pass is built with its parameters' values written in as constants
// (the last few sets of values are kept), so the first frame after a
// settings change builds the passes the change reaches.
// Frames reach it at most 224 lines high, so nothing handles frames over 300
// lines (interlaced or PC-monitor sources).
#pragma once

#include <cstdint>

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_FRect;

// What the presentation asks of the chain each frame: cable 1 composite,
// 2 S-Video, 3 RGB; curvature 0/1; mask type 0-4, negative keeps the chain's
// own (the slot mask).
struct CrtSettings {
    int cable;
    int curvature;
    int mask;
};

enum { CRT_PASSES = 8, CRT_PARAMS_MAX = 96, CRT_PARAM_NAME = 32 };

// 1 when the renderer is SDL's OpenGL one (0 also for none).
int crt_supported(SDL_Renderer* ren);
// Renders the chain from the top-left w x h pixels of src into dst (a render
// target of the output size). 1 when the chain ran, 0 otherwise.
int crt_render(SDL_Renderer* ren, SDL_Texture* src, int w, int h, SDL_Texture* dst, const CrtSettings* s,
               uint32_t frame);

// The presentation's CRT state: the render target the chain draws into, its
// size, and which CRT messages were handed out, each at most once a run:
// why the chain cannot run (warned), that it runs but slowly (slow_warned).
// Where the chain last could not run (a target the card cannot hold at that
// size): the picture size, frame width, cable and glass it failed at; it is
// not tried again until one of them changes.
struct CrtTarget {
    SDL_Texture* tex;
    int w, h;
    int warned;
    int slow_warned;
    int refused;
    int refused_w, refused_h, refused_fb_w, refused_cable, refused_curved;
};

// The presentation's CRT step for the `crt` setting (1 composite, 2 S-Video,
// otherwise RGB) and `crt_curved`: (re)makes the target at the size of dst,
// runs the chain on the fb_w x 224 picture in tex and draws the result into
// dst. 1 when it drew; 0 when the caller must draw the picture itself. On the
// run's first failure *message is the text to show; on its first success on
// a driver that draws in software, the warning that the picture is slow.
// After a failure the chain is not run (nor its target made) again until the
// size of dst, fb_w, crt or curved changes: each frame then costs nothing.
int crt_present_picture(SDL_Renderer* ren, CrtTarget* t, SDL_Texture* tex, int fb_w, int crt, int curved,
                        uint32_t frame, const SDL_FRect* dst, const char** message);

// The texts crt_present_picture hands out. The renderer is chosen once at
// start-up from the "renderer" setting: Software keeps the chain off
// however often the game restarts, so the text names the choice to make.
inline constexpr char CRT_MSG_NEEDS_GL[] =
    "CRT needs the OpenGL renderer: set Renderer to Automatic or OpenGL and restart";
inline constexpr char CRT_MSG_NO_SHADER[] = "CRT: the shader couldn't run on this graphics card";
inline constexpr char CRT_MSG_SLOW[] = "CRT: OpenGL runs in software on this machine, so the CRT picture will be slow";

// 1 when an OpenGL renderer string names a software rasteriser (llvmpipe,
// softpipe, "software rasterizer"); 0 otherwise and for null.
int crt_software_renderer_name(const char* name);
// 1 when the chain is set up on such a driver.
int crt_software_gl(void);

// Parameters: the list declared by the pass sources, at their defaults.
void crt_collect_params(void);
// A frame's values: defaults, this console's values, then the settings, then
// any test override.
void crt_frame_params(const CrtSettings* s);
int crt_param_count(void);
const char* crt_param_name(int i);
float crt_param_at(int i);
// The current value of a named parameter; NaN when it is not listed.
float crt_param(const char* name);

// Test seams. The entry-point lookup (null: the platform's) and how many
// look-ups it answered; replacement pass sources (null: the built-in ones);
// values applied after every frame's own; the chain's state (0 not set up,
// 1 ready, -1 failed for good); each pass's output texture and size; how many
// times the intermediate textures were (re)allocated.
void crt_set_lookup(void* (*lookup)(const char* name));
int crt_lookup_count(void);
void crt_set_sources(const char* const* sources);
void crt_override(const char* name, float value);
void crt_clear_overrides(void);
int crt_state(void);
unsigned crt_pass_texture(int k);
void crt_pass_size(int k, int* w, int* h);
int crt_alloc_count(void);
// How many pass programs were built since the chain was last forgotten.
int crt_build_count(void);
// Called after the frame copy (k = -1) and after each pass's draw (k = 0-7),
// for timing each pass; null for none.
void crt_set_pass_hook(void (*hook)(int k));
// Fixes the beam grid's width (0: it follows the destination again); the
// chain is resized at the next frame.
void crt_set_beam_width(int w);
// Forgets every OpenGL object without deleting it (the context that held them
// is gone) and returns to "not set up".
void crt_forget(void);

// The pass sources built in from shaders/corvexa/shaders/.
extern const char* const crt_pass_src[CRT_PASSES];
