// The first game's scene swaps: while the console shows one of its briefing
// or story pictures (named by the scene record the game's scene routine
// passes), the Amiga version's picture, animation or movie for it is drawn
// over the console's. It picks the row, steps the animation, its actors and
// the movie on the wall clock, and draws over the game picture; it never
// touches the machine, and a row whose assets the catalogue lacks leaves
// the console's picture alone.
#pragma once
#include <cstdint>

struct SDL_Renderer;

struct SceneSwap {
    uint32_t rom_pic;             // the console picture's ROM address (+18 of the record)
    const char* asset;            // animation and/or movie program name
    int32_t dx, dy, dw, dh;       // destination on the 320-pixel console picture
    int32_t sx, sy, sw, sh;       // source in the Amiga picture; w or h 0: the whole
    int32_t mode;                 // 0 once, 1 loop from frame 1, 2 panorama, 3 still while pic2 is 0
    const char* overlay;          // the panorama's strip, or null
    int32_t movie;                // 0 none, 1 band of the movie screen, 2 window of it
    int32_t band_top, band_line, band_lines;
};

struct SceneActor {
    const char* anim;
    int32_t first, count, x, y;
    int32_t delay;                // 20 ms ticks; 0 random
    int32_t hold_min, hold_max;   // random hold in ticks
};

enum { SCENE_SWAPS = 11, SCENE_ACTORS = 4, SCENE_ACTORS_MAX = 8 };
extern const SceneSwap scene_swaps[SCENE_SWAPS];
extern const SceneActor scene_actors[SCENE_ACTORS];

// What the last scene_swaps_draw did, for tests.
struct SceneLayout {
    int32_t row;                  // the current row, -1 none
    int32_t frame;                // the animation frame shown
    int32_t still;
    int32_t movie;                // a movie runs
    int32_t actors;               // actors on the animation
    int32_t actor_frame[SCENE_ACTORS_MAX];  // each one's bob frame offset
    int32_t draws;                // rectangles drawn this call
    float src[8][4], dst[8][4];   // their source and destination rectangles
};
const SceneLayout* scene_layout(void);

// The row for the picture at ROM address pic, given which assets exist;
// -1 when none matches or its assets are missing.
int scene_row_for(const SceneSwap* rows, int n, uint32_t pic, int (*have_anim)(const char* name),
                  int (*have_program)(const char* name));
// The animation frame after `frame` of `count` in a row's mode.
int scene_next_frame(int frame, int count, int mode);

// Panorama: the columns of a picture `width` wide shown across 352 columns
// at offset o (wrapping as often as the picture is narrower), as spans of
// source column, count and destination column. Returns the span count
// (0 for width 0); out holds up to max spans.
struct SceneSpan {
    float src, cols, dst;
};
int scene_panorama(double offset, int width, SceneSpan* out, int max);

// The movie band of a kind-1 row on a movie screen mh lines high, from
// band top, first line and line count: lines taken from the screen and the
// height they are drawn at. 0 when the first line is past the screen.
int scene_band(int mh, int top, int first, int count, int* lines, int* drawn);

// Swaps the row table and the actors (tests); null restores the built-in.
void scene_swaps_set_tables(const SceneSwap* rows, int nrows, const SceneActor* actors, int nactors);

// One presentation frame outside play: chooses the row for scene_rec (0
// none; rows only when first_game and enabled), steps it and draws it over
// the game picture dst (x, y, w, h in output pixels) of a frame buffer
// fb_w wide.
void scene_swaps_draw(SDL_Renderer* ren, const float dst[4], int fb_w, uint32_t scene_rec, int first_game,
                      int enabled);
// Stops a movie and frees everything.
void scene_swaps_clear(void);
