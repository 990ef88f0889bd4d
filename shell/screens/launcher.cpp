/*
 * Runs the game picker: cards, buttons, quit dialog and, behind them, a live preview of one of the
 * games. launcher_run repeats launcher_pass, which takes events into the shared state L, acts on a
 * choice, steps the preview and then draws. Drawing records where cards and buttons are, and the
 * next pass tests the mouse against those rectangles. The preview boots a game, runs it unseen up
 * to a chosen frame, then fades it in and out. A pass result of zero or more is the slot of the
 * game to start.
 */
#include "shell/screens/launcher.h"

#include <SDL3/SDL.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machine/bus.h"
#include "machine/cpu.h"
#include "machine/game.h"
#include "machine/hostvars.h"
#include "shell/audio.h"
#include "shell/callbacks.h"
#include "shell/clock.h"
#include "shell/cmdline.h"
#include "shell/frame_run.h"
#include "shell/hooks.h"
#include "shell/machine_api.h"
#include "shell/roms.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "shell/stats.h"
#include "shell/testhooks.h"
#include "shell/ui.h"

namespace {

const char* const TITLE = "Vantor Collection HD";
constexpr int64_t MS = 1000000;
constexpr int64_t FADE_NS = 900 * MS;
// How long a card must stay selected before the preview follows it, so stepping across the cards
// does not restart it at each one.
constexpr int64_t FIRM_NS = 400 * MS;
// After this time a preview gives way to another, unless it belongs to the card that is firmly
// selected.
constexpr int64_t SHOW_LIMIT_NS = 32000 * MS;
// A preview further behind than this drops the missed frames instead of catching up.
constexpr int64_t LATE_NS = 250 * MS;
// The length of one preview frame, about 59.92 to the second.
constexpr int64_t PERIOD_NS = 16688154;
constexpr uint64_t PAD_PERIOD_NS = 120 * MS;
// Bounds the warm-up work in one pass so the picker keeps answering input: 360 frames take nine
// passes.
constexpr int WARM_FRAMES_PER_PASS = 40;
// Card text keeps 16 units from each side; the live marker sits in the
// top-right corner, right of the name and below the accent bar.
constexpr float card_text_w = 330 - 2 * 16;
constexpr float live_dx = 308, live_dy = 22;
// Bounds catching up in the same way once the preview is visible.
constexpr int SHOW_FRAMES_PER_PASS = 4;

// A card's fixed text and accent colour. An empty subtitle leaves the year alone on its line.
struct CardLook {
    const char* name;
    const char* subtitle;
    int r, g, b;
};
// Indexed by game slot, so the order must match the game list. Slots from 3 on take the game's own
// title and a grey accent.
const CardLook card_look[3] = {
    {"SARNEL VANTOR", "Kestramar", 214, 160, 84},
    {"MORVAI VANTOR", "", 96, 168, 84},
    {"RUVOL VANTOR", "", 104, 140, 196},
};

// The callbacks handed in at start-up. They may be null, so they are tested before use.
LauncherHost host;
// The -1 values mean no game, because 0 is a real slot. launcher_forget sets the same starting
// values; keep the two alike.
LauncherState L = [] {
    LauncherState s{};
    s.att.idx = s.att.last = -1;
    s.want = -1;
    s.focused = 1;
    return s;
}();
// Filled while a pass draws and copied to L.hits once the picker is complete.
SelectorHit drawn[LAUNCHER_HITS];
int32_t ndrawn;

SDL_FColor col(int r, int g, int b, int a = 255) {
    return SDL_FColor{(float)r / 255.0f, (float)g / 255.0f, (float)b / 255.0f, (float)a / 255.0f};
}

int64_t now_ns(void) { return (int64_t)clock_now_ns(); }

int game_count(void) { return api_game_count(); }

const char* card_name(int i) {
    if (i >= 0 && i < 3) return card_look[i].name;
    const GameInfo* g = api_game_at(i);
    return g ? g->title : "";
}

// Acts in the card row and nowhere else, and wraps at both ends. The second modulo is for negative
// steps: from card 0 of 3, -1 % 3 is -1, plus 3 is 2, the last card.
void step_card(int d) {
    const int n = game_count();
    if (n <= 0 || L.sel_row != 0) return;
    L.sel_col = ((L.sel_col + d) % n + n) % n;
    L.sel_card = L.sel_col;
}

// Moves between cards, Settings and Quit with wrap-around. Coming back to the cards restores the
// one last chosen through sel_card.
void step_row(int d) {
    L.sel_row = ((L.sel_row + d) % 3 + 3) % 3;
    L.sel_col = L.sel_row == 0 ? L.sel_card : 0;
}

void move_dir(int d) {
    if (d == PAD_DIR_UP) step_row(-1);
    else if (d == PAD_DIR_DOWN) step_row(1);
    else if (d == PAD_DIR_LEFT) step_card(-1);
    else if (d == PAD_DIR_RIGHT) step_card(1);
}

bool menu_open_now(void) { return host.menu_is_open && host.menu_is_open(); }

// --- preview ------------------------------------------------------------

bool have_rom(int g) { return g >= 0 && g < game_count() && g < SHELL_GAME_SLOTS && rom_path_of[g][0] != 0; }

// Clearing the pointer as well lets the next warm-up of this game save a new snapshot.
void drop_snapshot(int g) {
    std::free(L.att.snap[g]);
    L.att.snap[g] = nullptr;
}

// Boots game g as the preview; false (and its slot emptied) when its ROM
// can no longer be read or is no longer that game.
bool boot_preview(int g) {
    const GameInfo* want = api_game_at(g);
    uint32_t size = 0;
    uint8_t* data = want ? rom_read_file(rom_path_of[g], 1, ROM_MAX_SIZE, &size) : nullptr;
    // The file is identified again at every boot, since it may have been replaced after the scan
    // found it.
    const bool ok = data && gen_set_rom(data, size) && api_identify_rom() == want;
    std::free(data);
    if (!ok) {
        // An empty path makes have_rom false, so this slot is not picked again until a scan fills
        // it.
        rom_path_of[g][0] = 0;
        return false;
    }
    att_on = 1;
    g_ws_win = g_ws_ext = 0;
    api_game_boot(want);
    // A snapshot that will not load is dropped and the game booted once more, so the preview does
    // not start from a half-loaded state.
    if (g < LAUNCHER_SNAPS && L.att.snap[g] && !api_state_load(L.att.snap[g])) {
        drop_snapshot(g);
        api_game_boot(want);
    }
    return true;
}

// Phase 0: chooses and boots a game; true when its warm-up begins.
bool pick(bool loose, int want) {
    AttractState& a = L.att;
    int cand[SHELL_GAME_SLOTS];
    int count = 0;
    // With no firm choice, any game with a ROM may come up except the one shown last, which
    // returns when it is the sole one left. With ROMs in slots 0 and 2 and last at 2, slot 0 is
    // certain.
    if (loose) {
        for (int i = 0; i < game_count() && i < SHELL_GAME_SLOTS; i++)
            if (have_rom(i) && i != a.last) cand[count++] = i;
        if (count == 0 && have_rom(a.last)) cand[count++] = a.last;
    } else {
        // att_update asks for a firm pick with a real slot alone: a want of -1 makes it loose.
        cand[count++] = want;
    }
    if (count == 0) {
        a.idx = -1;
        return false;
    }
    const int g = cand[(int)SDL_rand(count)];
    // The phase stays idle on failure, so a later pass tries again without the slot that
    // boot_preview emptied.
    if (!boot_preview(g)) return false;
    a.phase = ATT_WARM;
    a.fade = 0;
    a.idx = g;
    return true;
}

void clear_stream(void) {
    if (aud) SDL_ClearAudioStream(aud);
}

}  // namespace

// The frame at which a game's preview becomes visible; up to there it runs unseen. An unknown or
// null id gets 300, about five seconds of play.
uint64_t att_target_frame(const char* id) {
    if (!id) return 300;
    if (std::strcmp(id, "sarnel") == 0) return 360;
    if (std::strcmp(id, "morvai") == 0) return 600;
    if (std::strcmp(id, "ruvol") == 0) return 1560;
    return 300;
}

// Scales the preview to 45 percent of the user's volume, times the fade: volume 80 at half fade
// gives 0.8 * 0.45 * 0.5 = 0.18. An unfocused window is silent when the setting asks for it.
float att_gain(int volume, float fade, int unfocused, int mute_unfocused) {
    if (unfocused && mute_unfocused) return 0.0f;
    return (float)volume / 100.0f * 0.45f * fade;
}

// Ends the preview at once, without a fade. Snapshots are kept, so the game can come back quickly;
// queued sound is dropped so it does not run on into what follows.
void att_stop(void) {
    att_on = 0;
    L.att.phase = ATT_IDLE;
    L.att.fade = 0;
    clear_stream();
}

// Steps the preview through idle, warm-up, show and fade, then back to idle. One call can pass
// through several phases, for instance picking a game and starting its warm-up. It runs the
// emulated frames itself, so it has to be called in every pass for the preview to move.
void att_update(void) {
    AttractState& a = L.att;
    const int64_t now = now_ns();
    // The selected card's game, or -1 on a button row or a card without a ROM.
    const int want = L.sel_row == 0 && have_rom(L.sel_card) ? L.sel_card : -1;
    if (want != L.want) {
        L.want = want;
        L.want_since = now;
    }
    // Loose means no card has a claim: none is wanted, or the wanted one changed within the last
    // 400 ms.
    const bool loose = want < 0 || now - L.want_since <= FIRM_NS;
    if (a.idx != want && !loose) {
        if (a.phase == ATT_WARM) {
            // Nothing of a warm-up is on screen yet, so it can be dropped without a fade.
            a.phase = ATT_IDLE;
        } else if (a.phase == ATT_SHOW) {
            a.phase = ATT_FADE;
            // Dates the fade back so it begins at the present brightness. At a fade of 0.4 it
            // starts (1 - 0.4) * 900 = 540 ms in the past, which avoids a jump to full.
            a.phase_start = now - (int64_t)((1.0f - a.fade) * (float)FADE_NS);
        }
    }
    if (a.phase == ATT_IDLE && !pick(loose, want)) return;
    const GameInfo* g = api_game_at(a.idx);
    if (a.phase == ATT_WARM) {
        const uint64_t target = att_target_frame(g ? g->id : nullptr);
        for (int k = 0; k < WARM_FRAMES_PER_PASS && g_frame < target; k++) {
            frame_run();
            pump_audio(0);
        }
        // Not there yet: the next pass goes on from this frame.
        if (g_frame < target) return;
        // Saved once for each game, at the target frame, so later previews can skip the warm-up.
        if (a.idx < LAUNCHER_SNAPS && !a.snap[a.idx]) {
            // Without the memory the preview simply warms up again next time.
            uint8_t* s = (uint8_t*)std::malloc((size_t)api_state_size());
            // A state that did not save completely must not be kept, or the next boot would try to
            // load it.
            if (s && !api_state_save(s)) {
                std::free(s);
                s = nullptr;
            }
            a.snap[a.idx] = s;
        }
        // Removes sound queued during the warm-up before the fade-in starts.
        clear_stream();
        a.phase = ATT_SHOW;
        a.phase_start = a.next_due = now;
    }
    if (now - a.next_due > LATE_NS) a.next_due = now;
    // Runs the frames that have fallen due, four at most. Being 50 ms behind runs three, as three
    // periods come to just over 50 ms.
    for (int k = 0; k < SHOW_FRAMES_PER_PASS && a.next_due <= now; k++) {
        frame_run();
        pump_audio(1);
        a.next_due += PERIOD_NS;
    }
    const int64_t e = now - a.phase_start;
    if (a.phase == ATT_SHOW) {
        a.fade = e >= FADE_NS ? 1.0f : (float)e / (float)FADE_NS;
        // Time is up, but a firmly selected card keeps its own game on show for as long as it
        // stays selected.
        if (e > SHOW_LIMIT_NS && (loose || a.idx != want)) {
            a.phase = ATT_FADE;
            a.phase_start = now;
        }
    } else {
        if (e < FADE_NS) {
            a.fade = 1.0f - (float)e / (float)FADE_NS;
        } else {
            // Remembered so the next loose pick prefers another game.
            a.last = a.idx;
            a.phase = ATT_IDLE;
            a.fade = 0;
            clear_stream();
            return;
        }
    }
    // Set in every visible pass, so sound follows the fade, the volume setting and the window's
    // focus.
    if (aud) SDL_SetAudioStreamGain(aud, att_gain(g_set.volume, a.fade, !L.focused, g_set.mute_unfocused));
}

// --- drawing ------------------------------------------------------------

namespace {

void add_hit(float x, float y, float w, float h, int row, int c) {
    if (ndrawn < LAUNCHER_HITS) drawn[ndrawn++] = SelectorHit{x, y, w, h, row, c};
}

// Draws the preview's latest frame at 4:3, centred, at the strength of its fade. Nothing is drawn
// before the show phase, so warm-up frames stay hidden.
void draw_preview(int W, int H) {
    const AttractState& a = L.att;
    if (a.idx < 0 || a.phase < ATT_SHOW || a.fade <= 0 || !tex) return;
    // A width outside the buffer falls back to 320, which keeps the upload within a row.
    const int fw = frame_out.fb_w > 0 && frame_out.fb_w <= FB_W ? frame_out.fb_w : 320;
    const SDL_Rect up{0, 0, fw, FB_H};
    SDL_UpdateTexture(tex, &up, frame_out.fb, FB_W * 4);
    SDL_FRect dst;
    // Compares W / H with 4 / 3 in whole numbers. For 1920 by 1080, 5760 > 4320: the height fills
    // the window, the width is 1440, and 240 pixels stay free at each side.
    if ((int64_t)W * 3 > (int64_t)H * 4) {
        dst.h = (float)H;
        dst.w = (float)H * 4.0f / 3.0f;
    } else {
        dst.w = (float)W;
        dst.h = (float)W * 3.0f / 4.0f;
    }
    dst.x = ((float)W - dst.w) / 2.0f;
    dst.y = ((float)H - dst.h) / 2.0f;
    SDL_SetTextureScaleMode(tex, dst.h < 448.0f ? SDL_SCALEMODE_LINEAR : SDL_SCALEMODE_NEAREST);
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    SDL_SetTextureAlphaModFloat(tex, a.fade);
    const SDL_FRect src{0, 0, (float)fw, (float)FB_H};
    SDL_RenderTexture(ren, tex, &src, &dst);
    // Puts the shared texture back to opaque, unblended drawing for its other users.
    SDL_SetTextureAlphaModFloat(tex, 1.0f);
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_NONE);
}

// Darkens the preview so text stays readable: an even tint, scan lines every 4 units, and
// gradients at the top and bottom. The rectangles reach far beyond the 1280 by 720 canvas to cover
// windows of other shapes.
void draw_overlay(void) {
    const SDL_FColor dim = col(6, 8, 5, 70), line = col(0, 0, 0, 40), band = col(6, 8, 5, 235);
    ui_rect(-2000, -2000, 5280, 4720, &dim);
    for (int y = -400; y <= 1116; y += 4) ui_rect(-2000, (float)y, 5280, 1.5f, &line);
    // Heights of the strips that make up the bands, 24 to a band. They are drawn one unit taller
    // than this so they overlap and leave no gaps.
    const float bs = 400.0f / 24.0f, ts = 230.0f / 24.0f, gs = 340.0f / 24.0f;
    for (int k = 0; k < 24; k++) ui_rect(-2000, -400 + bs * (float)k, 5280, bs + 1, &band);
    for (int k = 0; k < 24; k++) {
        // Runs from 235 at the top down to 0: strip 12 has 235 - 122 = 113.
        const SDL_FColor c = col(6, 8, 5, 235 - (235 * k) / 23);
        ui_rect(-2000, ts * (float)k, 5280, ts + 1, &c);
    }
    for (int k = 0; k < 24; k++) {
        const SDL_FColor c = col(6, 8, 5, (235 * k) / 23);
        ui_rect(-2000, 380 + gs * (float)k, 5280, gs + 1, &c);
    }
    ui_rect(-2000, 720, 5280, 400, &band);
}

// Animates the title from t, the clock in seconds. Over the first 1.2 seconds it fades in and
// slides down 20 units; at t = 0.6 it is half opaque and 10 units above its place.
void draw_title(double t) {
    const float a = (float)std::fmin(1.0, t / 1.2);
    const int A = (int)std::floor(a * 255.0f);
    const SDL_FColor title = col(232, 226, 210, A);
    const float lift = 20.0f * (1.0f - a);
    ui_text_center(3, 640, 34 - lift, &title, "VANTOR");
    const float W = ui_text_w(3, "VANTOR");
    if (host.icon) {
        SDL_SetTextureAlphaModFloat(host.icon, a);
        ui_image(host.icon, 640 - W / 2 - 86, 30 - lift, 72, 72);
        SDL_SetTextureAlphaModFloat(host.icon, 1.0f);
    }
    // The shine moves 260 units a second and starts over after the title's width plus 400, so it
    // enters 200 units left of the title and leaves 200 right of it.
    const float s = (float)std::fmod(t * 260.0, (double)W + 400.0) + 640 - W / 2 - 200;
    static const int shine_alpha[6] = {18, 15, 12, 9, 6, 3};
    for (int k = 0; k < 6; k++) {
        const SDL_FColor c = col(255, 236, 190, shine_alpha[k]);
        ui_rect(s + 6.0f * (float)k, 40, 4, 58, &c);
    }
    const float Lw = a * 520.0f, x0 = 640 - Lw / 2;
    const SDL_FColor gold = col(242, 178, 58, 230);
    ui_rect(x0, 108, Lw, 2, &gold);
    ui_triangle(x0 - 10, 109, x0, 105, x0, 113, &gold);
    ui_triangle(x0 + Lw + 10, 109, x0 + Lw, 105, x0 + Lw, 113, &gold);
    const SDL_FColor sub = col(196, 164, 98, A);
    ui_text_center(1, 640, 120, &sub, "R E M A S T E R E D   C O L L E C T I O N   H D");
}

// Two units at a time, with fractions cut off: 5025 seconds reads "1h 23m" and 125 reads "2m 05s".
void play_time_text(double seconds, char* out, size_t size) {
    const long s = (long)seconds;
    if (s >= 3600) std::snprintf(out, size, "%ldh %02ldm", s / 3600, (s / 60) % 60);
    else std::snprintf(out, size, "%ldm %02lds", s / 60, s % 60);
}

void draw_cards(double t) {
    const int n = game_count();
    // Centres the row on x 640. Three cards take 3 * 330 + 2 * 30 = 1050 units, so the first
    // starts at 115.
    const float left = 640.0f - (float)(n * 330 + (n - 1) * 30) / 2.0f;
    for (int i = 0; i < n; i++) {
        const GameInfo* g = api_game_at(i);
        const float x = left + 360.0f * (float)i;
        const bool sel = L.sel_row == 0 && L.sel_col == i;
        const float y = sel ? 400.0f : 412.0f;
        const bool R = have_rom(i);
        const SDL_FColor fill = col(16, 19, 13, sel ? 236 : 210);
        const SDL_FColor border =
            sel ? col(242, 178, 58, 160 + (int)std::floor((std::sin(4 * t) * 0.5 + 0.5) * 95)) : col(196, 164, 98, 70);
        ui_panel(x, y, 330, 168, 20, &fill, &border);
        const SDL_FColor accent = R && i < 3 ? col(card_look[i].r, card_look[i].g, card_look[i].b) : col(80, 80, 72);
        ui_rect(x + 20, y + 8, 290, 5, &accent);
        const SDL_FColor name = R ? col(232, 226, 210) : col(130, 128, 116);
        ui_text_center(2, x + 165, y + 30, &name, card_name(i));
        char line[160];
        const char* subtitle = i < 3 ? card_look[i].subtitle : "";
        const int year = g ? g->year : 0;
        if (subtitle[0]) std::snprintf(line, sizeof line, "%s  -  %d", subtitle, year);
        else std::snprintf(line, sizeof line, "%d", year);
        const SDL_FColor small = col(170, 166, 150);
        ui_text_center(0, x + 165, y + 74, &small, line);
        const SDL_FColor ready = col(150, 220, 120), missing = col(230, 150, 90);
        if (R) ui_text_center(1, x + 165, y + 108, &ready, sel ? "PRESS TO PLAY" : "READY");
        else ui_text_center(1, x + 165, y + 108, &missing, "ROM NOT FOUND");
        const SDL_FColor grey = col(150, 148, 132);
        // A dump the build skipped (its size, or no game's code in it) is
        // said on every card without a ROM, taking turns with the hint.
        const int skipped = R ? 0 : rom_skipped_count();
        // Other cards show the count steadily; the selected one switches between it and the hint
        // every three seconds.
        if (skipped > 0 && (!sel || (int)(t / 3) % 2 == 1)) {
            std::snprintf(line, sizeof line, "%d file%s skipped by the build", skipped, skipped == 1 ? "" : "s");
            ui_text_center(0, x + 165, y + 138, &missing, line);
        } else if (!R && sel) {
            ui_text_center(0, x + 165, y + 138, &grey, "Select to add your ROM");
        } else if (R && g) {
            // Looked up, never created: showing a card adds no record.
            const CareerStats* cs = stats_find(g->id);
            // Less than a second of play shows no record line.
            if (cs && cs->play_seconds >= 1.0) {
                char tm[32];
                play_time_text(cs->play_seconds, tm, sizeof tm);
                std::snprintf(line, sizeof line, "%s flown  -  campaign %d  -  %d objective%s", tm,
                              cs->best_campaign > 0 ? cs->best_campaign : 1, cs->objectives,
                              cs->objectives == 1 ? "" : "s");
                // A long career outgrows the card: whole words and "...".
                ui_text_fit(0, x + 165, y + 138, card_text_w, UI_CENTER, &grey, line);
            }
        }
        // Marks the card whose game is running behind the picker. The marker pulses between 20 and
        // 100 percent of the preview's own fade, so the two vanish together.
        if (i == L.att.idx && L.att.phase >= ATT_SHOW) {
            // In the card's square top-right corner, clear of every line.
            const SDL_FColor live =
                col(214, 74, 52, (int)std::floor((std::sin(6 * t) * 0.4 + 0.6) * (double)L.att.fade * 255.0));
            ui_rect(x + live_dx, y + live_dy, 10, 10, &live);
        }
        add_hit(x, y, 330, 168, 0, i);
    }
}

// Draws a button and registers it for the mouse under its row, 1 for Settings and 2 for Quit, as
// launcher_pass expects.
void draw_button(float y, int row, const char* label) {
    const bool sel = L.sel_row == row;
    const SDL_FColor fill = sel ? col(242, 178, 58, 46) : col(16, 19, 13, 220);
    const SDL_FColor frame = sel ? col(242, 178, 58) : col(196, 164, 98, 70);
    const SDL_FColor text = sel ? col(242, 178, 58) : col(232, 226, 210);
    ui_rect(530, y, 220, 38, &fill);
    ui_frame(530, y, 220, 38, 2, &frame);
    ui_text_center(1, 640, y + 5, &text, label);
    add_hit(530, y, 220, 38, row, 0);
}

void draw_quit_dialog(void) {
    ui_dim(0.45f);
    const SDL_FColor field = col(22, 27, 19, 240), tan = col(196, 164, 98), tan_dim = col(196, 164, 98, 90);
    const SDL_FColor light = col(232, 226, 210), grey = col(150, 148, 132), amber = col(242, 178, 58);
    const SDL_FColor amber_soft = col(242, 178, 58, 46), panel = col(14, 17, 12, 236);
    ui_panel(360, 255, 560, 210, 18, &field, &tan);
    ui_text_center(2, 640, 283, &light, "Quit Vantor Collection HD?");
    ui_text_center(0, 640, 331, &grey, "Esc or Cancel goes back to the game picker.");
    const char* labels[2] = {"Cancel", "Quit"};
    for (int i = 0; i < 2; i++) {
        const bool sel = L.confirm_sel == i;
        const float bx = LAUNCHER_QUIT_BTN_X[i];
        ui_rect(bx, LAUNCHER_QUIT_BTN_Y, LAUNCHER_QUIT_BTN_W, LAUNCHER_QUIT_BTN_H, sel ? &amber_soft : &panel);
        ui_frame(bx, LAUNCHER_QUIT_BTN_Y, LAUNCHER_QUIT_BTN_W, LAUNCHER_QUIT_BTN_H, 2, sel ? &amber : &tan_dim);
        ui_text_center(1, bx + LAUNCHER_QUIT_BTN_W / 2, LAUNCHER_QUIT_BTN_Y + 10, sel ? &amber : &light, labels[i]);
    }
    // From here on the mouse can answer the dialog; before this its buttons were not on screen.
    L.confirm_drawn = 1;
}

// The message line's room: from x 60 to the footer's right end, or to 16
// units short of the buttons.
constexpr float message_line_w = 1160, message_beside_w = 530 - 16 - 60;

// The on-screen message as this pass draws it, fitted to the line once;
// empty when none shows.
void fit_message(void) {
    L.message[0] = 0;
    // What waited for the screen's message to end takes its place.
    if (!(osd[0] && osd_until > clock_now_ns()) && host.message_after) host.message_after();
    // Tested again because message_after may just have put up a new message.
    if (osd[0] && osd_until > clock_now_ns()) ui_fit_path(0, osd, message_line_w, L.message, (int)sizeof L.message);
}

// Records where the line was drawn. Without a message the last position stays in L, so check
// L.message first.
void draw_message(float x, float y, const SDL_FColor* c) {
    if (!L.message[0]) return;
    ui_text(0, x, y, c, L.message);
    L.message_x = x;
    L.message_y = y;
}

// Paints from back to front: preview, overlay, then either the settings menu or the picker with
// its message and quit dialog.
void draw(void) {
    int W = 1280, H = 720;
    if (ren) SDL_GetCurrentRenderOutputSize(ren, &W, &H);
    if (ren) {
        SDL_SetRenderDrawColor(ren, 8, 9, 7, 255);
        SDL_RenderClear(ren);
    }
    draw_preview(W, H);
    ui_begin(W, H);
    const double t = (double)clock_now_ns() / 1e9;
    ndrawn = 0;
    draw_overlay();
    fit_message();
    const bool settings = menu_open_now() && host.menu_draw;
    const SDL_FColor amber = col(242, 178, 58);
    if (settings) {
        // The settings are a screen of their own over the dimmed preview:
        // nothing of the picker (title, cards, buttons, its footer) shows
        // around or through the menu's panels, and no card answers a click.
        host.menu_draw(W, H);
        draw_message(60, 676, &amber);
        L.nhits = 0;
        return;
    }
    draw_title(t);
    draw_cards(t);
    draw_button(592, 1, "Settings");
    draw_button(636, 2, "Quit");
    // The message goes left of the buttons when it fits there; a longer one
    // takes the footer's whole line, which gives way while it shows.
    const bool footer = !L.message[0] || ui_text_w(0, L.message) <= message_beside_w;
    if (footer) {
        const SDL_FColor grey = col(150, 148, 132);
        char hint[160];
        if (input_pad_connected())
            std::snprintf(hint, sizeof hint, "%s  Select      %s  Quit", input_pad_confirm_label(),
                          input_pad_back_label());
        else
            std::snprintf(hint, sizeof hint, "Arrows  Move      Enter  Select      Esc  Quit");
        ui_text_right(0, 1220, 684, &grey, hint);
        if (L.att.phase >= ATT_SHOW && L.att.idx >= 0) {
            char now_showing[96];
            std::snprintf(now_showing, sizeof now_showing, "NOW SHOWING  %s", card_name(L.att.idx));
            const SDL_FColor c = col(196, 164, 98, (int)std::floor(L.att.fade * 220.0f));
            ui_text(0, 60, 684, &c, now_showing);
        }
    }
    draw_message(60, footer ? 650 : 684, &amber);
    if (L.confirm_quit) draw_quit_dialog();
    std::memcpy(L.hits, drawn, sizeof drawn);
    L.nhits = ndrawn;
}

}  // namespace

// --- the pass -----------------------------------------------------------

void launcher_init(const LauncherHost* h) { host = h ? *h : LauncherHost{}; }

// Frees the snapshots before L is overwritten, which would lose their pointers. The host callbacks
// are kept.
void launcher_forget(void) {
    for (uint8_t*& s : L.att.snap) {
        std::free(s);
        s = nullptr;
    }
    L = LauncherState{};
    L.att.idx = L.att.last = -1;
    L.want = -1;
    L.focused = 1;
    ndrawn = 0;
}

void launcher_toggle_fullscreen(void) {
    if (host.toggle_fullscreen) host.toggle_fullscreen();
}

const LauncherState* launcher_state(void) { return &L; }
LauncherState* launcher_state_rw(void) { return &L; }

// Sets both the column and the remembered card, so leaving the row and returning keeps it. The
// slot is not checked here.
void launcher_select(int n) {
    L.sel_row = 0;
    L.sel_col = L.sel_card = n;
}

void launcher_enter(void) {
    if (win) {
        SDL_SetWindowTitle(win, TITLE);
        // Asks the window directly, since a focus change may have happened while another screen
        // was taking the events.
        L.focused = (SDL_GetWindowFlags(win) & SDL_WINDOW_INPUT_FOCUS) != 0;
    }
}

// Belongs after every launcher_enter: it ends the preview and the music, so neither carries on
// once the picker is gone.
void launcher_leave(void) {
    L.confirm_quit = 0;
    att_stop();
    stop_music_players();
}

namespace {

// The quit dialog's answer to one event: 1 quit, 0 cancel, -1 still open.
int quit_dialog_event(const SDL_Event& e) {
    switch (e.type) {
    case SDL_EVENT_KEY_DOWN: {
        const SDL_Scancode sc = e.key.scancode;
        // Tested before the plain Return below, which would otherwise answer the dialog while
        // switching to fullscreen.
        if (sc == SDL_SCANCODE_RETURN && (e.key.mod & SDL_KMOD_ALT)) {
            launcher_toggle_fullscreen();
            return -1;
        }
        if (sc == SDL_SCANCODE_LEFT || sc == SDL_SCANCODE_RIGHT || sc == SDL_SCANCODE_A || sc == SDL_SCANCODE_D ||
            sc == SDL_SCANCODE_TAB)
            L.confirm_sel ^= 1;
        else if (e.key.repeat)
            return -1;
        else if (sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_SPACE || sc == SDL_SCANCODE_KP_ENTER)
            return L.confirm_sel;
        else if (sc == SDL_SCANCODE_ESCAPE || sc == SDL_SCANCODE_BACKSPACE)
            return 0;
        return -1;
    }
    case SDL_EVENT_MOUSE_MOTION:
    case SDL_EVENT_MOUSE_BUTTON_DOWN: {
        // A click made before the dialog was first drawn was aimed at the picker, so it is
        // ignored.
        if (!L.confirm_drawn) return -1;
        const bool press = e.type == SDL_EVENT_MOUSE_BUTTON_DOWN;
        float vx = 0, vy = 0;
        ui_to_virtual(press ? e.button.x : e.motion.x, press ? e.button.y : e.motion.y, &vx, &vy);
        // A right click cancels wherever it lands.
        if (press && e.button.button == SDL_BUTTON_RIGHT) return 0;
        for (int i = 0; i < 2; i++) {
            const float bx = LAUNCHER_QUIT_BTN_X[i];
            if (vx >= bx && vx < bx + LAUNCHER_QUIT_BTN_W && vy >= LAUNCHER_QUIT_BTN_Y &&
                vy < LAUNCHER_QUIT_BTN_Y + LAUNCHER_QUIT_BTN_H) {
                // Pointing at a button is enough to select it; answering takes a left press.
                L.confirm_sel = (uint8_t)i;
                if (press && e.button.button == SDL_BUTTON_LEFT) return i;
            }
        }
        return -1;
    }
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
        switch (e.gbutton.button) {
        case SDL_GAMEPAD_BUTTON_SOUTH:
        case SDL_GAMEPAD_BUTTON_START: return L.confirm_sel;
        case SDL_GAMEPAD_BUTTON_EAST: return 0;
        case SDL_GAMEPAD_BUTTON_DPAD_LEFT:
        case SDL_GAMEPAD_BUTTON_DPAD_RIGHT: L.confirm_sel ^= 1; return -1;
        default: return -1;
        }
    default: return -1;
    }
}

void open_quit_dialog(void) {
    L.confirm_quit = 1;
    L.confirm_sel = 0;  // Cancel: a stray second press must not quit
    L.confirm_drawn = 0;
}

}  // namespace

// Does one pass and returns a game slot to start, LAUNCHER_NO_GAME to end the picker, or
// LAUNCHER_STAY to go on. Input comes before drawing, so a change shows in the same pass. Results
// other than LAUNCHER_STAY return early, without drawing.
int launcher_pass(void) {
    inject_test_input();
    bool choose = false, no_choice = false, quit = false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        // The owner is worked out afresh for each event, as an earlier one in the same queue may
        // have closed the menu.
        if (!input_take(&e, menu_open_now() ? OWNER_MENU : OWNER_LAUNCHER)) continue;
        if (menu_open_now()) {
            if (e.type == SDL_EVENT_QUIT) running = 1;
            if (host.menu_event) host.menu_event(&e);
            continue;
        }
        if (e.type == SDL_EVENT_QUIT) {
            running = 1;
            continue;
        }
        // Handled ahead of the quit dialog, so the focus is tracked while that is open too.
        if (e.type == SDL_EVENT_WINDOW_FOCUS_GAINED) L.focused = 1;
        if (e.type == SDL_EVENT_WINDOW_FOCUS_LOST) L.focused = 0;
        if (L.confirm_quit) {
            const int answer = quit_dialog_event(e);
            if (answer >= 0) {
                L.confirm_quit = 0;
                // The key or button that answered belongs to the dialog.
                input_clear_pressed();
                if (answer == 1) quit = true;
            }
            continue;
        }
        switch (e.type) {
        case SDL_EVENT_KEY_DOWN: {
            const SDL_Scancode sc = e.key.scancode;
            if (sc == SDL_SCANCODE_LEFT || sc == SDL_SCANCODE_A) step_card(-1);
            else if (sc == SDL_SCANCODE_RIGHT || sc == SDL_SCANCODE_D) step_card(1);
            else if (sc == SDL_SCANCODE_UP || sc == SDL_SCANCODE_W) step_row(-1);
            else if (sc == SDL_SCANCODE_DOWN || sc == SDL_SCANCODE_S) step_row(1);
            else if ((sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_SPACE || sc == SDL_SCANCODE_KP_ENTER) && !e.key.repeat)
                choose = true;
            else if (sc == SDL_SCANCODE_ESCAPE && !e.key.repeat) open_quit_dialog();
            // Return has already asked for a choice above; no_choice takes that back for
            // Alt+Return.
            if (sc == SDL_SCANCODE_RETURN && (e.key.mod & SDL_KMOD_ALT)) {
                if (host.toggle_fullscreen) host.toggle_fullscreen();
                no_choice = true;
            }
            break;
        }
        case SDL_EVENT_MOUSE_MOTION:
        case SDL_EVENT_MOUSE_BUTTON_DOWN: {
            const bool press = e.type == SDL_EVENT_MOUSE_BUTTON_DOWN;
            float vx = 0, vy = 0;
            ui_to_virtual(press ? e.button.x : e.motion.x, press ? e.button.y : e.motion.y, &vx, &vy);
            bool hit = false;
            // Tests the rectangles of the last drawn picker. There are none after a pass that drew
            // the settings, so a click cannot reach a card hidden behind them.
            for (int i = 0; i < L.nhits; i++) {
                const SelectorHit& h = L.hits[i];
                if (vx >= h.x && vy >= h.y && vx < h.x + h.w && vy < h.y + h.h) {
                    L.sel_row = h.row;
                    L.sel_col = h.col;
                    hit = true;
                }
            }
            if (press && hit && e.button.button == SDL_BUTTON_LEFT) choose = true;
            break;
        }
        case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
            if (e.gbutton.button == SDL_GAMEPAD_BUTTON_SOUTH || e.gbutton.button == SDL_GAMEPAD_BUTTON_START) choose = true;
            else if (e.gbutton.button == SDL_GAMEPAD_BUTTON_EAST) open_quit_dialog();
            break;
        default: break;
        }
        // Whatever came after the dialog opened in this pass is its own.
        if (L.confirm_quit) choose = false;
    }
    // While the menu is open the picker ignores choices and drops recorded presses, so none is
    // left over when the menu closes.
    if (menu_open_now()) {
        if (host.menu_update) host.menu_update();
        input_clear_pressed();
        choose = false;
    }
    // The request is stored one above the slot so that 0 can mean none: 1 starts slot 0.
    if (pack_request > 0) return pack_request - 1;
    if (!menu_open_now() && !L.confirm_quit)
        move_dir(pad_repeat_step(&L.rep, input_pad_direction(), clock_now_ns(), PAD_PERIOD_NS));
    if (choose && !no_choice && !L.confirm_quit) {
        if (L.sel_row == 0) {
            // The dump may have been put in place since the last scan.
            if (!have_rom(L.sel_col)) scan_roms();
            if (have_rom(L.sel_col)) return L.sel_col;
            const int added = host.add_rom ? host.add_rom() : -1;
            // A quit may have arrived while the ROM was being added.
            if (running) return LAUNCHER_NO_GAME;
            // Selects the new game without starting it; that takes another press.
            if (added >= 0) launcher_select(added);
        } else if (L.sel_row == 1) {
            if (host.menu_open) host.menu_open();
        } else {
            return LAUNCHER_NO_GAME;
        }
    }
    if (quit || running) return LAUNCHER_NO_GAME;
    if (g_set.launcher_intros) att_update();
    else if (L.att.phase != ATT_IDLE || att_on) att_stop();
    draw();
    take_screenshots();
    if (ren) SDL_RenderPresent(ren);
    tick++;
    if (opt.max_ticks != 0 && tick >= opt.max_ticks) running = 1;
    return LAUNCHER_STAY;
}

// Runs passes until one gives a result or running is set. Slots are returned as they are and every
// negative result becomes -1, so the caller needs one test for no game.
int launcher_run(void) {
    launcher_enter();
    int r = LAUNCHER_STAY;
    while (!running) {
        r = launcher_pass();
        if (r != LAUNCHER_STAY) break;
        // Rests briefly between passes, except in a --frames run, which goes as fast as it can.
        if (opt.max_ticks == 0) SDL_Delay(4);
    }
    launcher_leave();
    return r >= 0 ? r : -1;
}
