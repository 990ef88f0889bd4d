/*
 * Puts Amiga pictures, animations and movies over the console picture, once per presentation
 * frame. scene_swaps_draw has choose turn the scene record into a table row; when the row changes,
 * restart drops the old textures and movie and builds new ones. Then step_movie or step_anim
 * advances by the wall clock, a running movie taking the place of the animation, and the result
 * goes out through draw, which also notes its rectangles in lay. The running scene lives in sc,
 * whose row is an index into the current tables, so the tables may change only after a release.
 */
#include "shell/scene_swaps.h"

#include <SDL3/SDL.h>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "amiga/avm.h"
#include "amiga/catalogue.h"
#include "machine/bus.h"
#include "shell/clock.h"

// The search takes the first row with a matching address and an available asset, so order would
// matter if two rows shared an address. A dx of -16 with a dw of 352 fills a 352-column frame
// buffer edge to edge and overhangs a 320-column one by 16 on both sides.
const SceneSwap scene_swaps[SCENE_SWAPS] = {
    {0xDF748, "cCF6F2DB24234DA73", -16, 48, 352, 112, 0, 0, 352, 112, 0, nullptr, 0, 0, 0, 0},
    {0xE40E8, "c8A0DB017CF3305C9", -16, 48, 352, 112, 0, 48, 352, 112, 0, nullptr, 0, 0, 0, 0},
    {0xE676C, "c5070193A91B7CFD4", -16, 48, 352, 112, 0, 48, 352, 112, 0, nullptr, 0, 0, 0, 0},
    {0xE9626, "c65214A8BD0533C8C", -16, 48, 352, 112, 0, 0, 352, 112, 3, nullptr, 0, 0, 0, 0},
    {0xF186A, "c842B0798B98EBBF0", -16, 48, 352, 112, 0, 48, 352, 112, 0, nullptr, 0, 0, 0, 0},
    {0xF47FA, "c31C4574AE4C38B0A", 0, 48, 320, 112, 0, 19, 320, 112, 0, nullptr, 1, 48, 19, 112},
    {0xEE488, "cB757CAFFE3F99720", -16, 48, 352, 88, 0, 0, 352, 88, 2, "cD58D5552E5214F2A", 1, 48, 0, 112},
    {0xAF484, "c8AD6F5C975A58B8A", 2, 24, 156, 176, 86, 5, 160, 150, 0, nullptr, 2, 0, 0, 0},
    {0xABC3E, "cFB3083BE051B0071", 24, 16, 152, 192, 85, 0, 150, 150, 0, nullptr, 0, 0, 0, 0},
    {0xADEDC, "c091FDEF2CF1CF57E", -16, 2, 352, 220, 0, 0, 352, 220, 0, nullptr, 1, 0, 0, 224},
    {0xD9182, "c3522000D86C85073", -16, 0, 352, 224, 0, 0, 352, 224, 0, nullptr, 1, 0, 0, 224},
};

// An actor uses bob indices first to first + count - 1, here 0-2, 3-5, 6-8 and 9-12. The first
// cycles in order every 6 ticks (120 ms); the others pick at random and hold for 10 to 29 ticks
// (200 to 580 ms).
const SceneActor scene_actors[SCENE_ACTORS] = {
    {"c8AD6F5C975A58B8A", 0, 3, 143, 103, 6, 0, 0},
    {"c8AD6F5C975A58B8A", 3, 3, 124, 90, 0, 10, 29},
    {"c8AD6F5C975A58B8A", 6, 3, 171, 90, 0, 10, 29},
    {"c8AD6F5C975A58B8A", 9, 4, 148, 38, 0, 10, 29},
};

namespace {

constexpr uint64_t STEP_MS = 83;      // animation frames
constexpr uint64_t TICK_MS = 20;      // actors and the movie
constexpr uint64_t LAG_MS = 200;      // further behind than this: catch up at once
constexpr int MOVIE_W = 384, MOVIE_H = 290;
constexpr int PANORAMA_COLS = 352;

const SceneSwap* rows = scene_swaps;
int nrows = SCENE_SWAPS;
const SceneActor* actors_table = scene_actors;
int nactors_table = SCENE_ACTORS;

struct Actor {
    // Here row indexes actors_table, not the scene rows. The countdown is in 20 ms ticks and
    // starts at 0, so an actor gets its first new offset on the first tick.
    int row, offset, countdown;
};

// The catalogue's records are looked up by name every frame, never kept:
// a disk import rebuilds the catalogue under a running scene.
struct SceneState {
    // The only member whose empty value is not zero: release assigns SceneState{}, which zeroes
    // the rest and leaves -1 here to mean no scene.
    int row = -1;
    uint32_t rec;
    int still;
    // The frame last sent to anim_tex is kept in uploaded; -1 matches no frame and so forces the
    // first upload.
    int frame, uploaded;
    uint64_t step_at, overlay_start, actor_clock, movie_clock;
    SDL_Texture *anim_tex, *overlay_tex, *movie_tex;
    int anim_w, anim_h;
    // Work buffer of anim_w x anim_h pixels where a frame and its actors are put together before
    // the upload.
    uint32_t* px;
    int nactors;
    Actor actors[SCENE_ACTORS_MAX];
    int movie;
};
SceneState sc;
SceneLayout lay;

uint64_t now_ms(void) { return clock_now_ns() / 1000000u; }

// Big-endian read without a bounds check; callers first make sure that a + 4 does not pass
// g_rom_size.
uint32_t rom32(uint32_t a) {
    return (uint32_t)g_rom[a] << 24 | (uint32_t)g_rom[a + 1] << 16 | (uint32_t)g_rom[a + 2] << 8 | g_rom[a + 3];
}

int have_anim(const char* name) { return name && amiga_anim_find(name) >= 0; }
int have_program(const char* name) { return name && amiga_program_find(name) != nullptr; }

const AmigaAnim* anim_named(const char* name) {
    const int i = name ? amiga_anim_find(name) : -1;
    return i >= 0 ? amiga_anim_at(i) : nullptr;
}

// Mode 3 holds its first frame while the record's second picture is 0.
int still_of(uint32_t rec) {
    // The sum is made in 64 bits because a record address near the top of 32 bits would wrap and
    // pass the test. A record too short to hold the second picture counts as still.
    if ((uint64_t)rec + 26 > g_rom_size) return 1;
    return rom32(rec + 22) == 0;
}

// Leaves sc empty, so a second call does nothing. The movie player is stopped only if this scene
// started it.
void release(void) {
    if (sc.anim_tex) SDL_DestroyTexture(sc.anim_tex);
    if (sc.overlay_tex) SDL_DestroyTexture(sc.overlay_tex);
    if (sc.movie_tex) SDL_DestroyTexture(sc.movie_tex);
    if (sc.movie) avm_stop();
    std::free(sc.px);
    sc = SceneState{};
}

// Turns palette indices into pixels. The frame must be below frame_count and out must hold width x
// height pixels.
void fill_frame(const AmigaAnim* a, int frame, uint32_t* out) {
    const uint8_t* f = a->frames[frame];
    for (int i = 0; i < a->width * a->height; i++) out[i] = a->palette[f[i]];
}

// The movie screen's size, within what the texture holds.
void movie_size(int* w, int* h) {
    int mw = 0, mh = 0;
    avm_screen(&mw, &mh);
    *w = mw < 0 ? 0 : mw > MOVIE_W ? MOVIE_W : mw;
    *h = mh < 0 ? 0 : mh > MOVIE_H ? MOVIE_H : mh;
}

// The movie screen into its texture, no more than the screen reports and
// the texture holds.
void upload_movie(void) {
    int mw = 0, mh = 0;
    movie_size(&mw, &mh);
    const uint32_t* px = avm_screen(nullptr, nullptr);
    if (sc.movie_tex && px && mw > 0 && mh > 0) {
        const SDL_Rect region{0, 0, mw, mh};
        // The pitch is the full 384 pixels even when the reported width is smaller, since region
        // limits only what is copied and not how far apart the rows lie.
        SDL_UpdateTexture(sc.movie_tex, &region, px, MOVIE_W * 4);
    }
}

// Row, rec and still come by value because a restart of the current row passes them straight from
// sc, which release wipes first.
void restart(SDL_Renderer* ren, int row, uint32_t rec, int still) {
    release();
    const SceneSwap& r = rows[row];
    const uint64_t now = now_ms();
    sc.row = row;
    sc.rec = rec;
    sc.still = still;
    sc.frame = 0;
    sc.uploaded = -1;
    sc.step_at = now;
    sc.overlay_start = now;
    // The overlay never animates: its frame 0 is uploaded once and the pixels are freed at once.
    if (const AmigaAnim* o = anim_named(r.overlay)) {
        if (o->frame_count > 0 && o->width > 0 && o->height > 0) {
            sc.overlay_tex = SDL_CreateTexture(ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, o->width, o->height);
            uint32_t* tmp = static_cast<uint32_t*>(std::malloc((size_t)o->width * o->height * 4));
            if (sc.overlay_tex && tmp) {
                fill_frame(o, 0, tmp);
                SDL_UpdateTexture(sc.overlay_tex, nullptr, tmp, o->width * 4);
            }
            std::free(tmp);
        }
    }
    if (r.movie) {
        // When the program is missing or does not start, sc.movie stays 0 and the row falls back
        // to its animation, if there is one.
        const AmigaProgram* p = amiga_program_find(r.asset);
        if (p && avm_start(p->data, p->size)) {
            sc.movie = 1;
            sc.movie_clock = now;
            sc.movie_tex = SDL_CreateTexture(ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, MOVIE_W, MOVIE_H);
            if (sc.movie_tex) SDL_SetTextureScaleMode(sc.movie_tex, SDL_SCALEMODE_LINEAR);
            // One movie frame is run before the upload so that the texture has a picture for the
            // first draw.
            avm_frame();
            upload_movie();
        }
    }
    sc.actor_clock = now;
    // Set up even while a movie runs, because scene_swaps_draw compares these sizes and px with
    // the catalogue to notice a rebuild.
    const AmigaAnim* a = anim_named(r.asset);
    if (a && a->width > 0 && a->height > 0 && a->frame_count > 0) {
        sc.anim_w = a->width;
        sc.anim_h = a->height;
        sc.anim_tex = SDL_CreateTexture(ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, a->width, a->height);
        if (sc.anim_tex) SDL_SetTextureScaleMode(sc.anim_tex, SDL_SCALEMODE_LINEAR);
        sc.px = static_cast<uint32_t*>(std::malloc((size_t)a->width * a->height * 4));
        for (int i = 0; i < nactors_table && sc.nactors < SCENE_ACTORS_MAX; i++)
            if (std::strcmp(actors_table[i].anim, r.asset) == 0) sc.actors[sc.nactors++] = Actor{i, 0, 0};
    }
}

// The row for this frame and the state that goes with it.
void choose(SDL_Renderer* ren, uint32_t rec, int first_game, int enabled) {
    int row = -1;
    // The picture address takes bytes 18 to 21 of the record, hence the 22. A record of 0 means no
    // scene.
    if (first_game && enabled && rec && (uint64_t)rec + 22 <= g_rom_size)
        row = scene_row_for(rows, nrows, rom32(rec + 18), have_anim, have_program);
    if (row < 0) {
        if (sc.row >= 0) release();
        return;
    }
    if (row == sc.row) {
        // In mode 3 a new record with the same picture may lift the hold, so the row starts again.
        // In the other modes the animation runs on undisturbed.
        if (rows[row].mode == 3 && rec != sc.rec) restart(ren, row, rec, still_of(rec));
        return;
    }
    restart(ren, row, rec, rows[row].mode == 3 ? still_of(rec) : 0);
}

// Copies one bob into px, clipped to the animation and coloured with its palette; where the mask
// is 0 the frame shows through. An actor with first 3 and offset 2 looks for index 5, and nothing
// is pasted if no bob has that index and name.
void paste_bob(const AmigaAnim* a, const SceneActor& t, int offset) {
    const int want = t.first + offset;
    for (int i = 0; i < amiga_bob_count(); i++) {
        const AmigaBob* b = amiga_bob_at(i);
        if (b->index != want || std::strcmp(b->name, a->name) != 0) continue;
        for (int y = 0; y < b->height; y++) {
            const int ty = t.y + y;
            if (ty < 0 || ty >= a->height) continue;
            for (int x = 0; x < b->width; x++) {
                const int tx = t.x + x;
                if (tx < 0 || tx >= a->width) continue;
                const size_t k = (size_t)y * b->width + x;
                if (b->mask[k]) sc.px[(size_t)ty * a->width + tx] = a->palette[b->pixels[k]];
            }
        }
        return;
    }
}

void step_anim(const AmigaAnim* a, uint64_t now) {
    const SceneSwap& r = rows[sc.row];
    if (a->frame_count >= 2 && !sc.still && now - sc.step_at >= STEP_MS) {
        // Set to now rather than moved on by STEP_MS, so a late call shows the next frame and does
        // not skip any to catch up.
        sc.step_at = now;
        sc.frame = scene_next_frame(sc.frame, a->frame_count, r.mode);
        if (std::getenv("SA_SCENE_LOG"))
            SDL_Log("scene %06X anim %s frame %d of %d", (unsigned)sc.rec, a->name, sc.frame, (int)a->frame_count);
    }
    bool changed = false;
    // At most ten ticks (200 ms) run in one call. From 350 ms behind, the 150 ms left over wait
    // for later calls; from 500 ms behind, 300 ms are left, which is over LAG_MS, and the clock
    // jumps to now.
    for (int k = 0; k < 10 && now - sc.actor_clock >= TICK_MS; k++) {
        sc.actor_clock += TICK_MS;
        for (int i = 0; i < sc.nactors; i++) {
            Actor& act = sc.actors[i];
            const SceneActor& t = actors_table[act.row];
            const int was = act.countdown;
            act.countdown = was - 1;
            // The change comes on the tick that finds 1 or less, so a countdown set to 6 lasts
            // exactly 6 ticks.
            if (was >= 2) continue;
            if (t.delay == 0) {
                act.offset = t.count > 0 ? (int)SDL_rand(t.count) : 0;
                // The + 1 makes hold_max itself a possible result.
                act.countdown = t.hold_min + (int)SDL_rand(t.hold_max - t.hold_min + 1);
            } else {
                act.offset = t.count > 0 ? (act.offset + 1) % t.count : 0;
                act.countdown = t.delay;
            }
            changed = true;
        }
    }
    if (now - sc.actor_clock > LAG_MS) sc.actor_clock = now;
    // A rebuilt catalogue can hold an animation of the same size with fewer frames, and fill_frame
    // does not check its index.
    if (sc.frame >= a->frame_count) sc.frame = a->frame_count - 1;
    if ((sc.frame != sc.uploaded || changed) && sc.px && sc.anim_tex) {
        // The whole frame is rewritten before the bobs go on, which erases their previous poses.
        // Later actors cover earlier ones.
        fill_frame(a, sc.frame, sc.px);
        for (int i = 0; i < sc.nactors; i++) paste_bob(a, actors_table[sc.actors[i].row], sc.actors[i].offset);
        SDL_UpdateTexture(sc.anim_tex, nullptr, sc.px, a->width * 4);
        sc.uploaded = sc.frame;
    }
}

void step_movie(uint64_t now) {
    // With no tick due the texture still holds the current screen, so the upload is skipped too.
    if (now - sc.movie_clock < TICK_MS) return;
    for (int k = 0; k < 4 && now - sc.movie_clock >= TICK_MS; k++) {
        sc.movie_clock += TICK_MS;
        avm_frame();
    }
    if (now - sc.movie_clock > LAG_MS) sc.movie_clock = now;
    upload_movie();
}

void draw(SDL_Renderer* ren, SDL_Texture* t, float sx, float sy, float sw, float sh, float dx, float dy, float dw,
          float dh) {
    const SDL_FRect s{sx, sy, sw, sh}, d{dx, dy, dw, dh};
    // The layout has room for eight rectangles; further ones are drawn but not noted. A null
    // texture is noted and not drawn.
    if (lay.draws < 8) {
        float* ls = lay.src[lay.draws];
        float* ld = lay.dst[lay.draws];
        ls[0] = sx, ls[1] = sy, ls[2] = sw, ls[3] = sh;
        ld[0] = dx, ld[1] = dy, ld[2] = dw, ld[3] = dh;
        lay.draws++;
    }
    if (t) SDL_RenderTexture(ren, t, &s, &d);
}

// A picture scrolled across a destination of 352 columns.
void draw_panorama(SDL_Renderer* ren, SDL_Texture* t, double offset, int width, float y, float h, float dx,
                   float dy, float dw, float dh) {
    // One more than the columns: a picture one column wide at a fractional offset starts and ends
    // with a partial span, 353 in all.
    SceneSpan spans[PANORAMA_COLS + 1];
    const int n = scene_panorama(offset, width, spans, PANORAMA_COLS + 1);
    const float per = dw / PANORAMA_COLS;
    for (int i = 0; i < n; i++)
        draw(ren, t, spans[i].src, y, spans[i].cols, h, dx + spans[i].dst * per, dy, spans[i].cols * per, dh);
}

}  // namespace

const SceneLayout* scene_layout(void) { return &lay; }

int scene_row_for(const SceneSwap* table, int n, uint32_t pic, int (*anim)(const char*), int (*program)(const char*)) {
    for (int i = 0; i < n; i++) {
        // A match without its assets does not end the search, so a later row for the same picture
        // can still serve.
        if (table[i].rom_pic != pic) continue;
        if (anim(table[i].asset) || (table[i].movie && program(table[i].asset))) return i;
    }
    return -1;
}

// Mode 1 shows frame 0 only once: with 5 frames it runs 0 1 2 3 4 1 2. The other modes stay on the
// last frame.
int scene_next_frame(int frame, int count, int mode) {
    if (frame + 1 < count) return frame + 1;
    return mode == 1 && count > 1 ? 1 : frame;
}

int scene_panorama(double offset, int width, SceneSpan* out, int max) {
    if (width <= 0) return 0;
    // The offset is brought into 0 to width, negative ones included: -10 on a width of 100 becomes
    // 90. From there the spans are 10, 100, 100, 100 and 42 columns, 352 together, and only the
    // first starts inside the picture.
    double src = std::fmod(offset, (double)width);
    if (src < 0) src += width;
    float dst = 0;
    int n = 0;
    while (dst < PANORAMA_COLS && n < max) {
        float cols = (float)(width - src);
        if (cols > PANORAMA_COLS - dst) cols = PANORAMA_COLS - dst;
        out[n++] = SceneSpan{(float)src, cols, dst};
        dst += cols;
        src = 0;
    }
    return n;
}

// Take top 48, first 19 and count 112. A screen of 200 lines gives 112 lines drawn at 112; one of
// 130 gives 111, and being less than 3 short they are stretched to 112; one of 100 gives 81 drawn
// at 81. Lines can come out as 0 or less when top is 224 or more, so the caller tests for that.
int scene_band(int mh, int top, int first, int count, int* lines, int* drawn) {
    if (first >= mh) return 0;
    int n = mh - first;
    if (count > 0 && n > count) n = count;
    int m = n;
    if (m > 224 - top) m = 224 - top;
    *lines = m;
    *drawn = count > 0 && count - m < 3 ? count : m;
    return 1;
}

void scene_swaps_set_tables(const SceneSwap* r, int nr, const SceneActor* a, int na) {
    // Must come before the pointers change, as sc.row and the actors' rows index the old tables.
    scene_swaps_clear();
    rows = r ? r : scene_swaps;
    nrows = r ? nr : SCENE_SWAPS;
    actors_table = a ? a : scene_actors;
    nactors_table = a ? na : SCENE_ACTORS;
}

void scene_swaps_clear(void) {
    release();
    lay = SceneLayout{};
    lay.row = -1;
}

void scene_swaps_draw(SDL_Renderer* ren, const float dst[4], int fb_w, uint32_t scene_rec, int first_game,
                      int enabled) {
    lay.draws = 0;
    choose(ren, scene_rec, first_game, enabled);
    lay.row = sc.row;
    lay.movie = sc.movie;
    if (sc.row < 0 || fb_w <= 0) return;
    const SceneSwap& r = rows[sc.row];
    const uint64_t now = now_ms();
    const AmigaAnim* a = anim_named(r.asset);
    // The catalogue was rebuilt under the scene: start the row afresh.
    if (a && (a->width != sc.anim_w || a->height != sc.anim_h || !sc.px)) {
        restart(ren, sc.row, sc.rec, sc.still);
        a = anim_named(r.asset);
    }
    if (sc.movie) step_movie(now);
    else if (a && sc.anim_tex) step_anim(a, now);
    lay.frame = sc.frame;
    lay.still = sc.still;
    lay.actors = sc.nactors;
    for (int i = 0; i < sc.nactors; i++) lay.actor_frame[i] = sc.actors[i].offset;

    // The table counts from a 320-pixel picture, so c centres that in the frame buffer: at fb_w
    // 352 it is 16, and a dx of -16 lands on column 0.
    const float sx = dst[2] / (float)fb_w, sy = dst[3] / 224.0f, c = (float)(fb_w - 320) / 2;
    const float dx = (c + (float)r.dx) * sx + dst[0], dy = (float)r.dy * sy + dst[1];
    const float dw = (float)r.dw * sx, dh = (float)r.dh * sy;
    if (!sc.movie && a && sc.anim_tex) {
        // A kind-2 row gives its source x for the movie screen; the animation used in its place is
        // read 16 columns further left, so 86 becomes 70.
        const float srcx = (float)(r.sx - (r.movie == 2 ? 16 : 0)), srcy = (float)r.sy;
        const float srcw = (float)(r.sw ? r.sw : a->width), srch = (float)(r.sh ? r.sh : a->height);
        if (r.mode == 2) {
            // The picture scrolls 8 columns a second and the strip below it 40. Both come from the
            // time since the restart, so the frame rate does not change their speed.
            const double t = (double)(now - sc.overlay_start) / 1000.0;
            draw_panorama(ren, sc.anim_tex, 8 * t, a->width, srcy, srch, dx, dy, dw, dh);
            const AmigaAnim* o = anim_named(r.overlay);
            if (o && sc.overlay_tex)
                draw_panorama(ren, sc.overlay_tex, 40 * t, o->width, 0, (float)o->height, dx, dy + dh, dw, 24 * sy);
        } else {
            draw(ren, sc.anim_tex, srcx, srcy, srcw, srch, dx, dy, dw, dh);
        }
        return;
    }
    if (!sc.movie) return;
    int mw = 0, mh = 0;
    movie_size(&mw, &mh);
    if (r.movie == 2) {
        const int sw = r.sw ? r.sw : mw, sh = r.sh ? r.sh : mh;
        // A window that does not fit wholly inside the reported screen is not drawn, which leaves
        // the console's picture in view.
        if (r.sx >= 0 && r.sy >= 0 && r.sx + sw <= mw && r.sy + sh <= mh)
            draw(ren, sc.movie_tex, (float)r.sx, (float)r.sy, (float)sw, (float)sh, dx, dy, dw, dh);
    } else if (r.movie == 1) {
        int lines = 0, drawn = 0;
        if (scene_band(mh, r.band_top, r.band_line, r.band_lines, &lines, &drawn) && lines > 0)
            draw(ren, sc.movie_tex, 0, (float)r.band_line, (float)mw, (float)lines,
                 (float)(fb_w - mw) / 2 * sx + dst[0], (float)r.band_top * sy + dst[1], (float)mw * sx,
                 (float)drawn * sy);
    }
}
