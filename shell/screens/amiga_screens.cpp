/*
 * Shows the Amiga movie list, the title pictures as a cross-fading intro, and the import of disk
 * images. The movie screen and the intro are blocking loops: a pass polls events, draws, and ends
 * in finish_pass, which presents, counts the pass and keeps the music stream filled. A nonzero
 * running means the program is to end, and both loops stop on it. The import waits for a file
 * dialog that answers through amiga_dialog_state, copies the chosen disks, and silences what plays
 * from the catalogue before rebuilding it. Movies are looked up in that catalogue whenever they
 * are listed or started, so no program pointer is held across a rebuild.
 */
#include "shell/screens/amiga_screens.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "amiga/avm.h"
#include "amiga/catalogue.h"
#include "amiga/mod_player.h"
#include "amiga/musicpack.h"
#include "amiga/sfx_mixer.h"
#include "common/files.h"
#include "common/os.h"
#include "machine/game.h"
#include "shell/cmdline.h"
#include "shell/hooks.h"
#include "shell/input.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "shell/testhooks.h"
#include "shell/ui.h"

namespace {

// One row of the movie list. The program name must match a catalogue entry exactly; size tells
// apart programs that share a name, as in the first two rows, where 38728 and 39512 are the
// difference between pick-up and rescue.
struct MovieEntry {
    const char* program;
    uint64_t size;  // 0: any size
    const char* title;
    const char* description;
};

const MovieEntry amiga_movies_tab[12] = {
    {"cD0982BEEFABFC84F", 38728, "Sunset pick-up", "The Apache lands at sunset and picks up a man"},
    {"cD0982BEEFABFC84F", 39512, "Sunset rescue", "Hovering at sunset, a man climbs the ladder"},
    {"cF28A6B1DDA66F668", 0, "The camp blown up", "A building at the enemy base goes up"},
    {"cD03CD5DE4E6759C9", 0, "The embassy assault", "The Apache sets down troops at the embassy"},
    {"c6C2E79E9A102480B", 0, "The embassy hostages", "The hostages run for the bus"},
    {"c158F052EB147BFCE", 0, "The madman's bomber", "Varrokan at the controls, and the fire"},
    {"c0C4D3CD3198FA45E", 0, "A commander's report", "\"This commander gave us the location of our lost agent\""},
    {"c8AD6F5C975A58B8A", 0, "The briefing room", "Also in the game: the campaign briefings"},
    {"c31C4574AE4C38B0A", 0, "The frigate", "Also in the game: the story"},
    {"cB757CAFFE3F99720", 0, "The refinery", "Also in the game: the story"},
    {"c091FDEF2CF1CF57E", 0, "Game over", "Also in the game: after the last life"},
    {"c3522000D86C85073", 0, "The ceremony", "Also in the game: the ending"},
};
// Must equal the table's length, since drawing, lookup and the wrap of the selection all count
// rows by it.
constexpr int MOVIE_ROWS = 12;

// Takes channels from 0 to 255 and gives SDL's 0 to 1 floats without clamping: an alpha of 230
// becomes about 0.9.
constexpr SDL_FColor rgba(int r, int g, int b, int a) {
    return SDL_FColor{(float)r / 255.0f, (float)g / 255.0f, (float)b / 255.0f, (float)a / 255.0f};
}
constexpr SDL_FColor gold = rgba(196, 164, 98, 255);
constexpr SDL_FColor grey = rgba(150, 148, 132, 255);
constexpr SDL_FColor highlight = rgba(60, 52, 30, 230);
constexpr SDL_FColor title_selected = rgba(255, 214, 72, 255);
constexpr SDL_FColor title_plain = rgba(232, 226, 210, 255);

// Disk-dialog hand-over: the paths and count are written before the state,
// which the main thread polls.
std::atomic<int32_t> amiga_dialog_state{0};
// Plain memory shared with the dialog's callback: read it after amiga_dialog_state has been seen
// to leave 0.
int32_t amiga_dialog_n;
// Copies of the chosen paths, because SDL frees its own list when the callback returns. A path of
// 1024 bytes or more is cut short.
char amiga_dialog_paths[8][1024];

// One block of 1024 sample pairs, which is 4096 bytes.
int16_t music_block[1024 * 2];

// Null until amiga_screens_init has run, so it is tested before the call.
void (*fullscreen_toggle)(void);

// Keeps the stream fed with the Amiga music alone while the game is not
// running: no console sound, no sample effects.
void feed_music_only(void) {
    if (!aud) return;
    for (;;) {
        // The count is in bytes. From an empty stream the loop adds four blocks: 12288 queued is
        // still under 14204, 16384 is not. A negative count is SDL's error value and ends the
        // loop.
        const int queued = SDL_GetAudioStreamQueued(aud);
        if (queued < 0 || queued >= 14204) break;
        // Starts from silence, so nothing of the previous block can sound again.
        std::memset(music_block, 0, sizeof music_block);
        mod_mix(music_block, 1024);
        musicpack_mix(music_block, 1024);
        // A refused block leaves the queue no fuller, so going on could loop forever.
        if (!SDL_PutAudioStreamData(aud, music_block, (int)sizeof music_block)) break;
    }
}

// The end of a pass shared by the Amiga screens: screenshots, present, the
// pass counter and the --frames limit, the music, and the pacing sleep.
void finish_pass(void) {
    // Has to come before the present: SDL does not promise that the picture can still be read back
    // afterwards.
    take_screenshots();
    SDL_RenderPresent(ren);
    tick++;
    // Ends the caller's loop, which tests running at the top of its next pass.
    if (opt.max_ticks != 0 && tick >= opt.max_ticks) running = 1;
    feed_music_only();
}

// Finds the first catalogue program with the row's name and, when the row gives a size, that size
// too. Returns null when no loaded disk holds it. The row is not checked and must lie from 0 to
// MOVIE_ROWS - 1.
const AmigaProgram* row_program(int row) {
    const MovieEntry& m = amiga_movies_tab[row];
    for (int32_t i = 0; i < amiga_program_count(); i++) {
        const AmigaProgram* p = amiga_program_at(i);
        if (std::strcmp(p->name, m.program) == 0 && (m.size == 0 || p->size == m.size)) return p;
    }
    return nullptr;
}

// Separate bits, since one pass may collect several inputs. MI_OTHER stops a running movie but
// does nothing in the list.
enum MovieInput { MI_NEXT = 1, MI_PREV = 2, MI_PLAY = 4, MI_BACK = 8, MI_OTHER = 16 };

// Empties the event queue and returns the inputs as MovieInput bits. A quit request is not among
// them: it goes straight to running. Events that input_take turns down are skipped.
int movie_poll(void) {
    int got = 0;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (!input_take(&e, OWNER_MOVIES)) continue;
        switch (e.type) {
            case SDL_EVENT_QUIT: running = 1; break;
            case SDL_EVENT_KEY_DOWN: {
                const SDL_Scancode s = e.key.scancode;
                if (s == SDL_SCANCODE_S || s == SDL_SCANCODE_DOWN) got |= MI_NEXT;
                else if (s == SDL_SCANCODE_W || s == SDL_SCANCODE_UP) got |= MI_PREV;
                else if (s == SDL_SCANCODE_RETURN || s == SDL_SCANCODE_SPACE || s == SDL_SCANCODE_KP_ENTER)
                    got |= MI_PLAY;
                else if (s == SDL_SCANCODE_ESCAPE || s == SDL_SCANCODE_BACKSPACE) got |= MI_BACK;
                else if (!e.key.repeat) got |= MI_OTHER;
                break;
            }
            // Plays the selected row wherever the pointer is; the position is not looked at.
            case SDL_EVENT_MOUSE_BUTTON_DOWN: got |= MI_PLAY; break;
            case SDL_EVENT_GAMEPAD_BUTTON_DOWN: {
                const int b = e.gbutton.button;
                if (b == SDL_GAMEPAD_BUTTON_EAST || b == SDL_GAMEPAD_BUTTON_BACK) got |= MI_BACK;
                else if (b == SDL_GAMEPAD_BUTTON_DPAD_UP) got |= MI_PREV;
                else if (b == SDL_GAMEPAD_BUTTON_DPAD_DOWN) got |= MI_NEXT;
                else got |= MI_PLAY;
                break;
            }
            default: break;
        }
    }
    return got;
}

// Rows are 40 units apart, so the last one's panel runs from y 596 to 634, clear of the footer at
// 684.
void draw_movie_list(int sel) {
    ui_text_center(3, 640, 40, &gold, "Amiga Movies");
    ui_text_center(1, 640, 112, &grey, "The Amiga game's movie sequences, from your disks.");
    for (int i = 0; i < MOVIE_ROWS; i++) {
        const bool have = row_program(i) != nullptr;
        if (i == sel) ui_panel(300, (float)(156 + 40 * i), 680, 38, 6, &highlight, &gold);
        // Absence is tested first: a selected row whose movie is missing keeps its panel but stays
        // grey.
        const SDL_FColor* c = !have ? &grey : i == sel ? &title_selected : &title_plain;
        ui_text(1, 320, (float)(160 + 40 * i), c, amiga_movies_tab[i].title);
        ui_text_right(0, 960, (float)(166 + 40 * i), &grey, amiga_movies_tab[i].description);
    }
    ui_text_right(0, 1220, 684, &grey, input_pad_connected() ? "A  Play      B  Back" : "Enter  Play      Esc  Back");
}

// Draws the movie machine's picture scaled to fit the output, centred; its
// rectangle in output pixels goes to out (empty when there is none).
void draw_movie_picture(SDL_Texture* t, int W, int H, SDL_FRect* out) {
    *out = SDL_FRect{0, 0, 0, 0};
    int w = 0, h = 0;
    const uint32_t* px = avm_screen(&w, &h);
    if (w <= 0 || h <= 0 || !px) return;
    const SDL_Rect area{0, 0, w, h};
    // The pitch is that of a full AVM_SCREEN_W row at 4 bytes a pixel, even when the picture in
    // use is narrower.
    SDL_UpdateTexture(t, &area, px, AVM_SCREEN_W * 4);
    // The smaller ratio makes both sides fit. A 320 by 200 picture in 1280 by 720 gets min(4, 3.6)
    // = 3.6, so it is drawn 1152 by 720 with 64 pixels free on the left and right.
    const float s = std::min((float)W / (float)w, (float)H / (float)h);
    const SDL_FRect src{0, 0, (float)w, (float)h};
    const SDL_FRect dst{((float)W - (float)w * s) / 2, ((float)H - (float)h * s) / 2, (float)w * s, (float)h * s};
    SDL_RenderTexture(ren, t, &src, &dst);
    *out = dst;
}

// The hint over a playing movie: inside the picture's bottom-right corner
// (never across its edge, whatever the window's shape) on a dark band, so
// a light picture cannot wash it out.
void draw_movie_hint(const SDL_FRect& pic, const char* text) {
    // Without a picture the hint falls back to the corner of the whole canvas.
    float x0 = 0, y0 = 0, x1 = UI_CANVAS_W, y1 = UI_CANVAS_H;
    if (pic.w > 0 && pic.h > 0) {
        // The picture is in output pixels but text is placed in canvas units, so both corners are
        // converted first.
        ui_to_virtual(pic.x, pic.y, &x0, &y0);
        ui_to_virtual(pic.x + pic.w, pic.y + pic.h, &x1, &y1);
    }
    // A window of another shape than the canvas can put the picture's corners outside it; the
    // limits keep the hint on the canvas.
    x0 = std::max(x0, 0.0f);
    x1 = std::min(x1, UI_CANVAS_W);
    y1 = std::min(y1, UI_CANVAS_H);
    const float pad = 10, h = ui_line_h(0) + 6;
    char fitted[UI_LINE_CHARS];
    // Four pads come off the width: two inside the band and two to its right. Text fitted to the
    // rest keeps the band's left edge at or right of x0.
    ui_fit(0, text, x1 - x0 - 4 * pad, fitted, (int)sizeof fitted);
    const float w = ui_text_w(0, fitted) + 2 * pad;
    const float bx = x1 - 2 * pad - w, by = y1 - 2 * pad - h;
    const SDL_FColor band = rgba(8, 9, 7, 220), light = rgba(232, 226, 210, 255);
    ui_rect(bx, by, w, h, &band);
    ui_text(0, bx + pad, by + 3, &light, fitted);
}

// The file name of a chosen path: the text after the last '/' or '\'.
const char* base_name(const char* path) {
    // The result points into path itself. A path without a separator comes back whole, and one
    // that ends in a separator gives an empty name.
    const char* name = path;
    for (const char* p = path; *p; p++)
        if (*p == '/' || *p == '\\') name = p + 1;
    return name;
}

// What became of one chosen disk.
enum CopyOutcome { COPY_DONE, COPY_UNREADABLE, COPY_UNWRITTEN };

// Reads the whole source before touching the target, so an unreadable source leaves an existing
// copy as it was. The buffer is freed whether or not the write succeeds.
CopyOutcome copy_disk(const char* from, const char* to) {
    if (os_same_file(from, to)) return COPY_DONE;  // copying a file onto itself would empty it
    uint8_t* data = nullptr;
    uint64_t size = 0;
    if (file_read_all(from, 0, AMIGA_IMAGE_MAX_BYTES, &data, &size) != FILE_OK) return COPY_UNREADABLE;
    const int ok = file_replace_bytes(to, data, (size_t)size);
    std::free(data);
    return ok ? COPY_DONE : COPY_UNWRITTEN;
}

}  // namespace

void amiga_screens_init(void (*toggle_fullscreen)(void)) { fullscreen_toggle = toggle_fullscreen; }

// Switches between two states in one loop, the list and a playing movie; stopping a movie returns
// to the list, and leaving is possible from the list alone, apart from a program quit. The
// streaming texture belongs to this call and is reused for every movie.
void amiga_movies(void) {
    if (amiga_program_count() == 0) {
        say("Add your Amiga disks first (Settings > Audio)");
        return;
    }
    SDL_Texture* t =
        SDL_CreateTexture(ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, AVM_SCREEN_W, AVM_SCREEN_H);
    if (!t) return;
    SDL_SetTextureScaleMode(t, SDL_SCALEMODE_LINEAR);
    // Drops sound still queued from before, which would otherwise play on under the list.
    if (aud) SDL_ClearAudioStream(aud);
    int sel = 0;
    bool playing = false;
    int64_t frames = 0;  // movie frames run, or in a --frames run passes too
    uint64_t start_ms = 0;
    bool leave = false;
    while (!running && !leave) {
        inject_test_input();
        const int in = movie_poll();
        if (playing) {
            if (in & (MI_BACK | MI_PLAY | MI_OTHER)) {
                avm_stop();
                playing = false;
            }
        } else {
            // Adding MOVIE_ROWS - 1 steps back without going negative: from row 0, 11 % 12 selects
            // the last row.
            if (in & MI_PREV) sel = (sel + MOVIE_ROWS - 1) % MOVIE_ROWS;
            if (in & MI_NEXT) sel = (sel + 1) % MOVIE_ROWS;
            if (in & MI_BACK) leave = true;
            else if (in & MI_PLAY) {
                const AmigaProgram* p = row_program(sel);
                const uint32_t zero[8] = {0, 0, 0, 0, 0, 0, 0, 0};
                avm_set_args(zero);
                if (!p || !avm_start(p->data, p->size)) {
                    say("That movie isn't on these disks");
                } else {
                    start_ms = SDL_GetTicks();
                    // Runs one frame at once, since this same pass goes on to draw the movie's
                    // picture.
                    avm_frame();
                    frames = 0;
                    playing = true;
                }
            }
        }
        int W = 1280, H = 720;
        SDL_GetCurrentRenderOutputSize(ren, &W, &H);
        SDL_SetRenderDrawColor(ren, 0, 0, 0, 255);
        SDL_RenderClear(ren);
        ui_begin(W, H);
        if (!playing) {
            draw_movie_list(sel);
        } else {
            const uint64_t now = SDL_GetTicks();
            // A movie frame lasts 20 ms, 50 to the second. start_ms advances by whole frames, so
            // the remainder carries over: 50 ms behind runs two frames and leaves 10 ms for the
            // next pass.
            if (now - start_ms >= 20 && avm_running()) {
                int ran = 0;
                while (now - start_ms >= 20 && avm_running() && ran < 4) {
                    avm_frame();
                    start_ms += 20;
                    ran++;
                }
                frames += ran;
                // At most four frames run in a pass. If more than 200 ms are still owed after
                // that, the debt is dropped: a 300 ms stall runs 80 ms, then forgives 220.
                if (now - start_ms > 200) start_ms = now;
            }
            // A --frames run also steps once a pass, so the movie advances however quickly the
            // passes go by.
            if (opt.max_ticks != 0 && avm_running()) avm_frame();
            SDL_FRect pic;
            draw_movie_picture(t, W, H, &pic);
            // Ends a movie that has finished by itself or has run past 1500 frames, which is 30
            // seconds at normal speed.
            if (!avm_running() || frames > 1500) {
                avm_stop();
                playing = false;
            }
            draw_movie_hint(pic, "Any button: back to the list");
        }
        finish_pass();
        if (opt.max_ticks != 0) {
            if (frames > 99999) leave = true;
            frames++;
        } else {
            SDL_Delay(4);
        }
    }
    // The loop can end through running while a movie still plays, so it is stopped here too.
    avm_stop();
    SDL_DestroyTexture(t);
    input_clear_pressed();
}

// Turns SDL's answer into a state: 1 for chosen files, 2 for a cancel, 3 when there is no list.
// The import runs on the main thread, which waits for that state; nothing is copied to disk here.
void amiga_dialog_cb(void*, const char* const* paths, int) {
    int32_t n = 0;
    if (paths && paths[0]) {
        // Takes the first eight paths and ignores the rest.
        for (; n < 8 && paths[n]; n++) std::snprintf(amiga_dialog_paths[n], sizeof amiga_dialog_paths[n], "%s", paths[n]);
        amiga_dialog_n = n;
        // The release store pairs with the acquire load in add_amiga_disks, which makes the paths
        // and count visible there.
        amiga_dialog_state.store(1, std::memory_order_release);
        return;
    }
    amiga_dialog_n = 0;
    // No list at all: no dialog could be shown (an empty one is a cancel).
    amiga_dialog_state.store(paths ? 2 : 3, std::memory_order_release);
}

// Blocks until the dialog is answered, then copies and rebuilds. The first failed copy returns
// before the rebuild; disks copied before it stay in the folder and are read the next time that
// folder is loaded.
void add_amiga_disks(void) {
    // The disks are copied into the settings folder and read from there: with
    // none, a dialog could only lead to a failed copy or to a folder that
    // cannot exist.
    if (pref_none) {
        say("There is no settings folder to copy Amiga disks into: none can be added");
        return;
    }
    // Nor a folder that takes no new file: every copy would fail, and the
    // failure alone could not tell a read-only folder from a full disk.
    if (const char* why = pref_refusal()) {
        sayf("%s: no Amiga disks can be added", why);
        return;
    }
    // Reset before the dialog opens, because the callback may answer before the show call has
    // returned.
    amiga_dialog_state.store(0);
    // Static because SDL needs the filters until the callback runs, and a quit can leave this
    // function while the dialog is still open.
    static const SDL_DialogFileFilter filters[2] = {{"Amiga disk image", "adf"}, {"All files", "*"}};
    SDL_ShowOpenFileDialog(amiga_dialog_cb, nullptr, win, filters, 2, nullptr, true);
    while (amiga_dialog_state.load(std::memory_order_acquire) == 0) {
        SDL_Event e;
        // Some platforms need their events pumped for the dialog to work. Events other than a quit
        // are thrown away here.
        while (SDL_PollEvent(&e))
            if (e.type == SDL_EVENT_QUIT) {
                running = 1;
                return;
            }
        SDL_Delay(10);
    }
    const int32_t state = amiga_dialog_state.load(std::memory_order_acquire);
    if (state == 2) return;
    // Made even when no dialog could be shown, since the message below then tells the user to put
    // disks in this folder.
    SDL_CreateDirectory(amiga_dir);
    // Without a dialog the folder itself is where the disks go: each press
    // looks in it again.
    if (state == 3) SDL_Log("No file dialog could be shown (%s)", SDL_GetError()[0] ? SDL_GetError() : "no reason given");
    // Skipped in state 3, which goes straight on to reading the folder.
    for (int32_t i = 0; state == 1 && i < amiga_dialog_n; i++) {
        char to[SHELL_PATH_EXT + 1100];
        const char* from = amiga_dialog_paths[i];
        const CopyOutcome c =
            fmt_fit(to, sizeof to, "%s/%s", amiga_dir, base_name(from)) ? copy_disk(from, to) : COPY_UNWRITTEN;
        // A disk that did not arrive is a failed import, whatever the others
        // hold: the catalogue in use stays as it was.
        if (c != COPY_DONE) {
            sayf("Amiga disks: the import failed, %.48s could not be %s", base_name(from),
                 c == COPY_UNREADABLE ? "read" : "copied (is the disk full?)");
            return;
        }
    }
    // Everything that plays from catalogue data lets go of it before the
    // rebuild frees it.
    mod_stop();
    mus_playing[0] = 0;
    sfx_stop_all();
    avm_stop();
    const int32_t n = amiga_load_dir(amiga_dir);
    if (n > 0) sayf("Amiga disks: %d sound samples, %d songs found", n, amiga_module_count());
    else if (state == 3) sayf("Put the Amiga disk images (.adf) in %s/ and press Enter again", amiga_dir);
    else say("No Amiga Sarnel Vantor samples found on those disks");
}

// Shows up to three pictures, one fading into the next, until they end or an input skips them. It
// returns at once for another game, with the setting off, without pictures or under a script; a
// --frames run needs SA_INTRO set as well.
void amiga_intro(void) {
    if (!game || std::strcmp(game->id, "sarnel") != 0 || !g_set.amiga_intro || amiga_picture_count() < 1 ||
        use_script != 0 || (opt.max_ticks != 0 && !std::getenv("SA_INTRO")))
        return;
    SDL_Texture* texs[3] = {nullptr, nullptr, nullptr};
    float aw[3] = {0, 0, 0}, ah[3] = {0, 0, 0};
    int n = std::min(amiga_picture_count(), 3);
    for (int i = 0; i < n; i++) {
        const AmigaPicture* p = amiga_picture_at(i);
        texs[i] = SDL_CreateTexture(ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, p->width, p->height);
        if (!texs[i]) {
            // Goes on with the textures made so far.
            n = i;
            break;
        }
        SDL_UpdateTexture(texs[i], nullptr, p->pixels, p->width * 4);
        SDL_SetTextureScaleMode(texs[i], SDL_SCALEMODE_LINEAR);
        SDL_SetTextureBlendMode(texs[i], SDL_BLENDMODE_BLEND);
        // Caps the shown area at 352 by 224; a larger picture is cut to its top-left part.
        aw[i] = (float)std::min(p->width, 352);
        ah[i] = (float)std::min(p->height, 224);
    }
    if (g_set.amiga_music) music_play(105);
    uint64_t last_ns = SDL_GetTicksNS();
    SDL_SetWindowTitle(win, game->title);
    // Time counts sixtieths of a second. Pictures start 420 apart and last 510, so neighbours
    // overlap by 90; three take 1350, or 22.5 seconds.
    const double total = 420.0 * n + 90.0;
    // skip is negative until the first press and then holds its time. The loop ends 30 units
    // later, which leaves room for the fade to black.
    double time = 0, skip = -1;
    while (!running && time < total && !(skip >= 0 && time - skip >= 30)) {
        inject_test_input();
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (!input_take(&e, OWNER_INTRO)) continue;
            if (e.type == SDL_EVENT_QUIT) {
                running = 1;
            } else if (e.type == SDL_EVENT_KEY_DOWN) {
                if (e.key.mod & SDL_KMOD_ALT) {
                    // The program's one toggle, so the fullscreen kind it
                    // remembers is the same everywhere.
                    if (e.key.scancode == SDL_SCANCODE_RETURN && fullscreen_toggle) fullscreen_toggle();
                } else if (!e.key.repeat && skip < 0) {
                    skip = time;
                }
            } else if ((e.type == SDL_EVENT_MOUSE_BUTTON_DOWN || e.type == SDL_EVENT_GAMEPAD_BUTTON_DOWN) && skip < 0) {
                skip = time;
            }
        }
        int W = 1280, H = 720;
        SDL_GetCurrentRenderOutputSize(ren, &W, &H);
        SDL_SetRenderDrawColor(ren, 0, 0, 0, 255);
        SDL_RenderClear(ren);
        for (int i = 0; i < n; i++) {
            const double u = time - 420.0 * i;
            if (u < 0 || u > 510) continue;
            // Fades in over 90, holds until 420 and fades out until 510. At u = 465 the picture is
            // at half strength, and so is the next one at its own u = 45.
            double a = u < 90 ? u / 90 : u <= 420 ? 1.0 : 1.0 - (u - 420) / 90;
            if (skip >= 0) a *= 1.0 - (time - skip) / 30;
            if (a <= 0) continue;
            // Zooms slowly from 1.0 to 1.1 by shrinking the source: 352 wide ends at 320.
            const double z = 1.0 + 0.1 * u / 510;
            const double sw = aw[i] / z, sh = ah[i] / z;
            // Shares out the width the zoom cuts off, so pictures drift to alternate sides. Of a
            // 32 pixel cut, even ones lose 25.6 on the left and odd ones 6.4.
            const double k = i % 2 == 0 ? 0.8 : 0.2;
            const SDL_FRect src{(float)(k * (aw[i] - sw)), (float)((ah[i] - sh) / 2), (float)sw, (float)sh};
            // Scales by the size before the zoom, so the rectangle on screen stays still while the
            // picture grows inside it.
            const float s = std::min((float)W / aw[i], (float)H / ah[i]);
            const SDL_FRect dst{((float)W - aw[i] * s) / 2, ((float)H - ah[i] * s) / 2, aw[i] * s, ah[i] * s};
            SDL_SetTextureAlphaModFloat(texs[i], (float)std::min(a, 1.0));
            SDL_RenderTexture(ren, texs[i], &src, &dst);
        }
        ui_begin(W, H);
        if (time > 120 && skip < 0) {
            // The hint fades in over one second, to an alpha of 140: at time 150 it is 70.
            const SDL_FColor c = rgba(150, 148, 132, (int)std::floor(std::min((time - 120) / 60, 1.0) * 140));
            ui_text_right(0, 1240, 690, &c, "Any button: skip");
        }
        finish_pass();
        if (opt.max_ticks != 0) {
            time += 1;
        } else {
            const uint64_t now = SDL_GetTicksNS();
            // A pass counts for at most 6 units, a tenth of a second, so a long stall cannot jump
            // over a picture.
            time += std::min((double)(now - last_ns) / 16666667.0, 6.0);
            last_ns = now;
            SDL_Delay(4);
        }
    }
    for (SDL_Texture* t : texs)
        if (t) SDL_DestroyTexture(t);
    // Keeps the press that skipped the intro from reaching whatever runs next.
    input_clear_pressed();
}
