#include "shell/hdjob.h"

#include <SDL3/SDL.h>
#include <cstdio>
#include <cstring>

#include "hd/hdpack.h"
#include "hd/hdpack_file.h"
#include "hd/hdpack_job.h"
#include "machine/cpu.h"
#include "machine/game.h"
#include "machine/hostvars.h"
#include "shell/audio.h"
#include "shell/callbacks.h"
#include "shell/clock.h"
#include "shell/cmdline.h"
#include "shell/frame_run.h"
#include "shell/hdview.h"
#include "shell/input.h"
#include "shell/machine_api.h"
#include "shell/roms.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "shell/testhooks.h"
#include "shell/ui.h"

namespace {

// What Build HD Pack's panel says besides the job's own lines; empty
// outside that job.
const char* job_game = "";
const char* job_note = "";

SDL_FColor rgba(int r, int g, int b, int a = 255) {
    return SDL_FColor{(float)r / 255.0f, (float)g / 255.0f, (float)b / 255.0f, (float)a / 255.0f};
}

// Every graphic should show: no flicker, the widest view, the 1x tiles, no
// HUD over the picture; the dump itself is on.
void extraction_settings(void) {
    g_set.hd_dump = 1;
    g_set.sprite_flicker = 0;
    g_set.widescreen = 4;
    g_set.hd_graphics = 0;
    g_set.status_hud = 0;
    use_script = 0;
}

int game_number(const GameInfo* g) {
    for (int i = 0; i < api_game_count(); i++)
        if (api_game_at(i) == g) return i;
    return -1;
}

// One game's extraction job: its game, and whether a pass has started yet.
struct ExtractRun {
    int game;
    bool started;
};

int host_start(void* user, int start_campaign) {
    ExtractRun* run = (ExtractRun*)user;
    g_start_campaign = start_campaign;
    if (!start_game(run->game)) return 0;
    // The game start names the dump folder. The job's dump must be whole
    // even when the user emptied the folder after an earlier job: what was
    // written there before no longer counts, while the passes of this job
    // share one record, so each graphic is still written once.
    if (!run->started) hdpack_dump_restart(dump_dir);
    run->started = true;
    apply_settings();
    return 1;
}

// A game whose adapter has no tour yet answers 0: its passes then run to
// their frame limits on the Start and C presses alone.
int host_tour(void*, int reset, int active) { return game && game->tour ? game->tour(reset, active) : 0; }

int host_in_play(void*) { return frame_out.hud_ok; }

void host_run_frame(void*, uint16_t pad) {
    pad_now = pad;
    frame_run();
    pump_audio(0);
    if (opt.shot_every > 0 && opt.shot_dir && g_frame % (uint64_t)opt.shot_every == 0) save_bmp(opt.shot_dir);
}

void host_dump_planes(void*) {
    if (!ws_planes_ok) return;
    hdpack_dump_plane(dump_dir, &frame_out.ws_planes[0]);
    hdpack_dump_plane(dump_dir, &frame_out.ws_planes[1]);
}

int host_progress(void*, const char* title, const char* text, float fraction) {
    return job_progress(title, text, fraction);
}

void host_log(void*, const char* text) { SDL_Log("%s", text); }

void host_sleep(void*, int ms) { SDL_Delay((Uint32)ms); }

// The raw outcome of one game's extraction (HDJOB_EXTRACT_*).
int extract_one(int n, int campaign) {
    const GameInfo* g = api_game_at(n);
    if (!g) return HDJOB_EXTRACT_NO_START;
    ExtractRun run{n, false};
    const HdExtractHost host{&run, host_start, host_tour, host_in_play, host_run_frame,
                             host_dump_planes, host_progress, host_log};
    const HdExtractGame eg{g->title, g->campaigns};
    const int limit = opt.dbg.extract_frames;
    return hdjob_extract(&host, &eg, campaign, limit > 0 ? limit : (int)HDJOB_INTRO_FRAMES,
                         limit > 0 ? limit : (int)HDJOB_CAMPAIGN_FRAMES);
}

// The job's screens draw on a cleared window, over no game picture.
void job_screen_begin(void) {
    int w = 0, h = 0;
    SDL_GetCurrentRenderOutputSize(ren, &w, &h);
    SDL_SetRenderTarget(ren, nullptr);
    SDL_SetRenderDrawColor(ren, 8, 9, 7, 255);
    SDL_RenderClear(ren);
    ui_begin(w, h);
}

}  // namespace

int job_progress(const char* title, const char* text, float fraction) {
    bool cancel = false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (!input_take(&e, OWNER_JOB)) continue;
        if (e.type == SDL_EVENT_QUIT) {
            running = 1;
            cancel = true;
        } else if (e.type == SDL_EVENT_KEY_DOWN && e.key.scancode == SDL_SCANCODE_ESCAPE) {
            cancel = true;
        } else if (e.type == SDL_EVENT_GAMEPAD_BUTTON_DOWN && e.gbutton.button == SDL_GAMEPAD_BUTTON_EAST) {
            cancel = true;
        }
    }
    if (opt.max_ticks == 0 && ren) {
        job_screen_begin();
        const SDL_FColor fill = rgba(16, 19, 13, 240), border = rgba(196, 164, 98, 160);
        const SDL_FColor head = rgba(232, 226, 210), body = rgba(196, 164, 98), back = rgba(40, 46, 32, 230);
        const SDL_FColor bar = rgba(118, 150, 64), hint = rgba(150, 148, 132);
        ui_panel(340, 250, 600, 200, 18, &fill, &border);
        ui_text_center(2, 640, 272, &head, title);
        ui_text_center(1, 640, 326, &body, text);
        ui_rect(380, 372, 520, 14, &back);
        const float f = fraction < 0.0f ? 0.0f : fraction > 1.0f ? 1.0f : fraction;
        if (f > 0.0f) ui_rect(380, 372, 520 * f, 14, &bar);
        if (job_game[0]) ui_text_center(1, 640, 208, &hint, job_game);
        if (job_note[0]) {
            const SDL_FColor amber = rgba(242, 178, 58);
            ui_text_center(0, 640, 398, &amber, job_note);
            ui_text_center(0, 640, 422, &hint, "Esc / B to cancel");
        } else {
            ui_text_center(0, 640, 404, &hint, "Esc / B to cancel");
        }
        SDL_RenderPresent(ren);
    }
    return cancel ? 0 : 1;
}

const char* hd_job_refusal(void) {
    // Both the dump and the pack live in the settings folder: without one
    // that takes files, minutes of extraction would end in nothing but
    // failed writes.
    if (pref_none) return "There is no settings folder to hold an HD pack or its graphics: nothing was built";
    const char* why = pref_refusal();
    if (!why) return nullptr;
    static char text[200];
    std::snprintf(text, sizeof text, "%s: nothing was built", why);
    return text;
}

int hd_job_refuse_at_start(const char* title) {
    const char* no = hd_job_refusal();
    if (!no) return 0;
    SDL_Log("%s", no);
    if (!ren) return 1;
    // Shown until a key, a click or a press, or for 8 s: a batch run from a
    // desktop's launcher has no other place to say why it did nothing.
    const uint64_t until = clock_now_ns() + 8000000000ull;
    bool seen = false;
    while (!seen && !running && clock_now_ns() < until) {
        inject_test_input();
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (!input_take(&e, OWNER_JOB)) continue;
            if (e.type == SDL_EVENT_QUIT) running = 1;
            else if ((e.type == SDL_EVENT_KEY_DOWN && !e.key.repeat) || e.type == SDL_EVENT_MOUSE_BUTTON_DOWN ||
                     e.type == SDL_EVENT_GAMEPAD_BUTTON_DOWN)
                seen = true;
        }
        job_screen_begin();
        const SDL_FColor fill = rgba(16, 19, 13, 240), border = rgba(196, 164, 98, 160);
        const SDL_FColor head = rgba(232, 226, 210), amber = rgba(242, 178, 58), hint = rgba(150, 148, 132);
        ui_panel(120, 250, 1040, 200, 18, &fill, &border);
        ui_text_center(2, 640, 272, &head, title);
        ui_text_fit(ui_text_w(1, no) <= 1000 ? 1 : 0, 640, 326, 1000, UI_CENTER, &amber, no);
        ui_text_center(0, 640, 404, &hint, "Press any key to close");
        take_screenshots();
        SDL_RenderPresent(ren);
        tick++;
        if (opt.max_ticks != 0 && tick >= opt.max_ticks) running = 1;
        SDL_Delay(opt.max_ticks != 0 ? 0 : 8);
    }
    return 1;
}

int extract_game(int n, int campaign) { return extract_one(n, campaign) == HDJOB_EXTRACT_CANCELLED ? 0 : 1; }

int run_extract(void) {
    if (hd_job_refusal()) return 0;
    const Settings saved = g_set;
    extraction_settings();
    extracting = 1;
    for (int i = 0; i < api_game_count() && i < SHELL_GAME_SLOTS && !running; i++) {
        if (!rom_path_of[i][0]) continue;
        if (!extract_game(i, opt.opt_extract ? opt.opt_extract_campaign : -1)) break;
    }
    extracting = 0;
    g_set = saved;
    return apply_settings();
}

int hd_pack_tools(void) {
    char path[1024];
    const char* base = SDL_GetBasePath();
    if (!hdjob_builder_path(base, path, (int)sizeof path)) return HD_TOOLS_SCALE2X;
    return hdjob_upscaler_usable(base) ? HD_TOOLS_AI : HD_TOOLS_XBRZ;
}

void make_hd_pack(void) {
    if (const char* no = hd_job_refusal()) {
        say(no);
        return;
    }
    // A request from the launcher names a card of its card row; it comes
    // with that row. Here a game runs.
    if (!game) return;
    const int n = game_number(game);
    if (n < 0) return;
    job_game = game->title ? game->title : "";
    const int tools = hd_pack_tools();
    char upscaler[1024];
    job_note = hdjob_fallback_note(g_set.hd_style == 1, tools != HD_TOOLS_SCALE2X,
                                   hdjob_upscaler_path(SDL_GetBasePath(), upscaler, (int)sizeof upscaler),
                                   tools == HD_TOOLS_AI);
    // What the help and the panel name, in the log too.
    const char* how = tools == HD_TOOLS_SCALE2X                        ? "Scale2x"
                      : g_set.hd_style == 1 && tools == HD_TOOLS_AI ? "the AI upscaler"
                                                                    : "xBRZ";
    SDL_Log("hd: building %s's pack, upscaled with %s", job_game, how);
    if (job_note[0]) SDL_Log("hd: %s", job_note);
    const Settings saved = g_set;
    extraction_settings();
    extracting = 1;
    const int got = extract_one(n, -1);
    extracting = 0;
    g_set = saved;
    apply_settings();

    char packs[SHELL_PATH_EXT], pack[SHELL_PATH_EXT + 64];
    std::snprintf(packs, sizeof packs, "%spacks", pref);
    hdpack_make_folder(packs);
    std::snprintf(pack, sizeof pack, "%spacks/%s/", pref, game->id);
    HdPackReport report{};
    if (got == HDJOB_EXTRACT_CANCELLED) {
        report.result = HDJOB_CANCELLED;
    } else if (got == HDJOB_EXTRACT_NO_START) {
        // A partial dump is no pack.
        report.result = HDJOB_FAILED;
    } else {
        const HdBuildHost host{nullptr, host_progress, host_sleep};
        report.result = hdjob_make_pack(SDL_GetBasePath(), dump_dir, pack, g_set.hd_style == 1, &host, &report);
    }
    job_game = job_note = "";
    g_start_campaign = 0;
    api_game_boot(game);
    load_hd_pack();
    if (aud) SDL_ClearAudioStream(aud);
    char text[160];
    hdjob_report_message(&report, text, (int)sizeof text);
    say(text);
}
