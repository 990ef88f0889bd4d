#include "shell/startup.h"

#include <SDL3/SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <stb_image.h>

#include "common/files.h"
#include "common/os.h"
#include "amiga/amiga_dump.h"
#include "amiga/catalogue.h"
#include "amiga/mod_player.h"
#include "amiga/sfx_mixer.h"
#include "machine/bus.h"
#include "machine/cpu.h"
#include "machine/game.h"
#include "machine/hostvars.h"
#include "machine/state.h"
#include "shell/app_icon.h"
#include "shell/callbacks.h"
#include "shell/clock.h"
#include "shell/cmdline.h"
#include "shell/frameloop.h"
#include "shell/gameflow.h"
#include "shell/hooks.h"
#include "shell/hdjob.h"
#include "shell/input.h"
#include "shell/machine_api.h"
#include "shell/menu_glue.h"
#include "shell/overlays/overlays.h"
#include "shell/play_watch.h"
#include "shell/pool.h"
#include "shell/present.h"
#include "shell/recomp_hints.h"
#include "shell/rewind.h"
#include "shell/roms.h"
#include "shell/savestate.h"
#include "shell/screens/amiga_screens.h"
#include "shell/screens/launcher.h"
#include "shell/screens/menu.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "shell/sound_lab_switch.h"
#include "shell/softpresent.h"
#include "shell/sound_maps.h"
#include "shell/stats.h"
#include "shell/testhooks.h"
#include "shell/textline.h"
#include "shell/ui.h"
#include "common/utf8_path.h"

namespace fs = std::filesystem;

const char music_readme_text[] =
    "Custom music for Vantor Remastered Collection HD\n"
    "================================================\n"
    "\n"
    "Put your own .ogg or .wav files in the game's folder here (sarnel/, morvai/, ruvol/).\n"
    "Each file replaces the song it is named after, ahead of the Amiga and Genesis music.\n"
    "Turn it on or off in Settings > Audio > Custom Music.\n"
    "\n"
    "Name a file after the song, or start its name with the song's number:\n"
    "\n"
    "  title.ogg            Orvel logo and title screen (105, 117)\n"
    "  story.ogg            the story, \"The Middle East\" (9)\n"
    "  refinery.ogg         the story, the refinery (107)\n"
    "  bunker.ogg           the story, the madman's bunker (3)\n"
    "  briefing.ogg         every campaign briefing (or one per campaign: 100117, 100104, 100004, 100109)\n"
    "  campaign complete.ogg  (118, plays once)\n"
    "  mission failed.ogg   (2, plays once)\n"
    "  game over.ogg        (300003, plays once)\n"
    "  ending.ogg           the ending and credits (108, 10)\n"
    "\n"
    "Examples: \"title.ogg\", \"117 my title theme.ogg\", \"100104.wav\" (the second campaign's briefing).\n"
    "Songs loop, except the ones marked \"plays once\". The Sound Lab (Settings > Audio) shows the number of each "
    "song as it plays.\n"
    "\n"
    "Morvai Vantor (morvai/)\n"
    "  title.ogg            the logos and title (20)\n"
    "  story.ogg            the story, \"Somewhere in the Pacific\" (31)\n"
    "  mission.ogg          a campaign's opening, \"The White House\" (10)\n"
    "  flying.ogg           in flight (25)\n"
    "  26                   a short cue in flight (plays once)\n"
    "\n"
    "Ruvol Vantor (ruvol/)\n"
    "  intro.ogg            the logos (14)\n"
    "  title.ogg            the title and menu (15)\n"
    "  briefing.ogg         the briefing, \"Welcome back, commander\" (7)\n"
    "  (Ruvol has no music in flight.)\n"
    "\n"
    "Other songs have numbers too: turn on the Sound Lab and it shows each one as it starts.\n";

namespace {

const char* const TITLE = "Vantor Collection HD";
SDL_Texture* icon_tex;
// What start-up has to say about the settings folder, until it is said.
char pref_warning[SHELL_MESSAGE];

// Left for the issues that own them; each names the one step it fills.
void read_sound_maps(void) {
    sfx_map_read(sfxmap_path);
    music_map_read(musmap_path);
}
void load_amiga_assets(void) {
    if (amiga_load_dir(amiga_dir) > 0) SDL_Log("Amiga: %d samples, %d songs", amiga_sample_count(), amiga_module_count());
}
bool run_debug_dump_mode(void) { return amiga_dump_mode([](const char* line) { SDL_Log("%s", line); }) != 0; }
void sample_mixer_init(void) { sfx_mix_init(53267); }
void store_game_hooks(void) {
    hooks_menu_open = menu_is_open;
    hooks_install();
}
bool amiga_has_samples(void) { return amiga_sample_count() > 0; }

void hook_sprite_limit(int32_t on) { frame_out.ropts.sprite_limit = on; }
void hook_frame_budget(uint32_t insns) { g_frame_insns = insns; }
void hook_widescreen(int ext) {
    present_set_extension(
        settings_limit_ext(ext, game != nullptr, game && game->ws_world, game ? game->ws_max : 0));
}
void hook_sound_levels(int32_t fm, int32_t psg) { api_snd_set_levels(fm, psg); }

void load_icon(void) {
    int w = 0, h = 0, ch = 0;
    stbi_uc* px = stbi_load_from_memory(app_icon_png, (int)app_icon_png_size, &w, &h, &ch, 4);
    if (!px) return;
    SDL_Surface* s = SDL_CreateSurfaceFrom(w, h, SDL_PIXELFORMAT_RGBA32, px, w * 4);
    if (s) {
        SDL_SetWindowIcon(win, s);
        icon_tex = SDL_CreateTextureFromSurface(ren, s);
        if (icon_tex) SDL_SetTextureScaleMode(icon_tex, SDL_SCALEMODE_LINEAR);
        SDL_DestroySurface(s);
    }
    stbi_image_free(px);
}

// A file that is there but cannot be used is worth a line in the log before
// the defaults take its place; a missing one is simply the first run.
void report_unusable(const char* path) {
    const int st = file_probe(path, INI_FILE_MAX);
    if (st != FILE_OK && st != FILE_MISSING) SDL_Log("%s %s: using the defaults", path, file_status_text(st));
}

// The log first: with no display at all (a terminal over SSH, a container)
// no box can show, and the log is the only word of why nothing started.
void fail_box(const char* what) {
    char why[512];
    std::snprintf(why, sizeof why, "%s", SDL_GetError()[0] ? SDL_GetError() : "no reason given");
    SDL_Log("%s could not start: %s", what, why);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, TITLE, why, nullptr);
}

bool open_window_and_renderer(void) {
    win = SDL_CreateWindow(TITLE, g_set.window_w, g_set.window_h,
                           SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIGH_PIXEL_DENSITY);
    if (!win) return false;
    const char* want = nullptr;
    if (g_set.renderer == 1 || (g_set.renderer == 0 && g_set.crt)) want = "opengl";
    else if (g_set.renderer == 2) want = "software";
    if (want) SDL_SetHint(SDL_HINT_RENDER_DRIVER, want);
    // Left alone, SDL shows the software renderer's window surface through an
    // OpenGL texture; without a GPU that is Mesa's rasterizer making a second
    // whole-window pass (on all cores) at every present, slower than the
    // frame itself. Our pass already drew the window's pixels: send them as
    // they are.
    if (g_set.renderer == 2) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    ren = SDL_CreateRenderer(win, nullptr);
    if (!ren && want) {
        SDL_Log("renderer: %s unavailable (%s), using automatic", want, SDL_GetError());
        SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
        ren = SDL_CreateRenderer(win, nullptr);
    }
    return ren != nullptr;
}

void open_audio(void) {
    const SDL_AudioSpec spec{SDL_AUDIO_S16LE, 2, 53267};
    aud = SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &spec, nullptr, nullptr);
    if (!aud) {
        SDL_Log("no audio: %s", SDL_GetError());
        return;
    }
    SDL_ResumeAudioStreamDevice(aud);
}

void shutdown_all(void) {
    settings_save(settings_path);
    input_save(controls_path);
    stats_save(stats_path);
    ui_shutdown();
    softpresent_drop();
    if (pool_ready()) pool_stop();
    if (opt.dbg.profile && render_frames > 0)
        SDL_Log("render: %.2f ms/frame over %llu frames", (double)render_ns / 1000000.0 / (double)render_frames,
                (unsigned long long)render_frames);
    input_shutdown();
    if (aud) SDL_DestroyAudioStream(aud);
    SDL_Quit();
}

}  // namespace

void write_music_readme(const char* dir) {
    char path[SHELL_PATH_EXT + 16];
    std::snprintf(path, sizeof path, "%sREADME.txt", dir);
    // An existing file that names ruvol/ is the user's to keep; a file too
    // big to be our README (over 1 MiB) is not read.
    uint32_t n = 0;
    uint8_t* text = rom_read_file(path, 0, 1u << 20, &n);
    if (text) {
        bool mentions = false;
        for (uint32_t i = 0; i + 6 <= n && !mentions; i++) mentions = std::memcmp(text + i, "ruvol/", 6) == 0;
        std::free(text);
        if (mentions) return;
    }
    file_replace_bytes(path, music_readme_text, sizeof music_readme_text - 1);
}

void play_game(int n, int direct, int build_pack) {
    if (!direct) {
        g_start_campaign = 0;
        std::memset(g_cheat, 0, sizeof g_cheat);
    }
    pack_request = 0;
    if (n < 0 || running) return;
    if (!start_game(n)) return;
    menu_set_title(game->title);
    rw_clear();
    watch_reset = 0;
    wt = WatchState{};
    resume_worthy = 0;
    if (build_pack || opt.opt_make_pack) make_hd_pack();
    if (build_pack) {
        // Asked for from the launcher's Settings: the job was the whole
        // visit, so the user goes back where they came from.
        game = nullptr;
        launcher_select(n);
        return;
    }
    // The settings folder warning, still unsaid before a game named at
    // start-up, matters more than this reminder, which comes again at the
    // next start; it is said when play begins.
    if (std::strcmp(game->id, "sarnel") == 0 && !amiga_has_samples() && !pref_warning[0] &&
        (g_set.amiga_sfx || g_set.amiga_music || g_set.amiga_intro || g_set.amiga_extras))
        say("Amiga sounds, music and intro need your Amiga disks: Settings > Audio > Add Amiga Disks");
    g_difficulty = difficulty_set = g_set.difficulty < 0 ? 0 : g_set.difficulty > 2 ? 2 : g_set.difficulty;
    clear_damage_window();

    BeginInputs in{direct, opt.dbg.prompt, 0, g_set.continue_prompt, use_script, opt.max_ticks != 0};
    NewestState newest{-1, 0};
    if (!(direct && !opt.dbg.prompt)) newest = newest_state();
    in.have_save = newest.slot >= 0;
    const int plan = begin_plan(in);
    bool picker = plan != BEGIN_DIRECT, intro = true;
    if (plan == BEGIN_PROMPT) {
        int answer = continue_prompt(newest.slot, newest.when);
        // A prompt ended by quitting or by the --frames limit loads nothing.
        if (running) answer = ANSWER_BACK;
        const int loaded = answer == ANSWER_CONTINUE ? load_slot(newest.slot) : 0;
        switch (prompt_next(answer, loaded)) {
        case NEXT_LAUNCHER: game = nullptr; return;
        case NEXT_PLAY: picker = intro = false; break;
        case NEXT_LOAD_MENU:
            menu_open_load();
            picker = intro = false;
            break;
        default: break;
        }
    }
    if (picker && !pick_difficulty()) {
        game = nullptr;
        return;
    }
    if (intro) amiga_intro();
    if (opt.dbg.movies) amiga_movies();
    startup_show_pref_warning();
    run_game();
    if (resume_worthy && game) write_state(STATE_RESUME);
    stats_save(stats_path);
    if (switch_requested) {
        switch_requested = 0;
        game = nullptr;
        launcher_select(n);
    }
}

int migrate_old_pref(const char* folder) {
    // Names first, moves after, so the listing never changes under the walk.
    static char names[128][256];
    int count = 0;
    char from[SHELL_PATH_EXT];
    std::snprintf(from, sizeof from, "%sSarnelVantorHD/", folder);
    std::error_code ec;
    if (!fs::is_directory(utf8_path(from), ec)) return 0;
    for (fs::directory_iterator it(utf8_path(from), ec), end; !ec && it != end && count < 128; it.increment(ec)) {
        const std::string name = path_utf8(it->path().filename());
        if (name.size() < sizeof names[0]) std::snprintf(names[count++], sizeof names[0], "%s", name.c_str());
    }
    int moved = 0;
    for (int i = 0; i < count; i++) {
        const fs::path src = utf8_path(from) / utf8_path(names[i]), dst = utf8_path(folder) / utf8_path(names[i]);
        // What the new folder already has is newer: the old copy stays.
        if (fs::symlink_status(dst, ec).type() != fs::file_type::not_found) continue;
        fs::rename(src, dst, ec);
        if (ec) SDL_Log("Could not move %s from the old settings folder: %s", names[i], ec.message().c_str());
        else moved++;
    }
    fs::remove(utf8_path(from), ec);  // only when it is empty now
    if (moved) SDL_Log("Moved %d entries from the old settings folder %s", moved, from);
    return moved;
}

namespace {

// Empty why when folder (ending in a separator) can hold the program's
// files, else the reason it cannot. The folder is made when missing; a name
// that is taken by a file, a FIFO or a dangling link is not a folder, and a
// folder that is read-only or on a full disk refuses the test file (*err
// then says why; it stays 0 for every other reason).
bool pref_usable(const char* folder, char* why, size_t size, int* err) {
    *err = 0;
    const size_t n = std::strlen(folder);
    if (n + 1 > PREF_PATH_MAX) {
        std::snprintf(why, size, "its path is too long (%llu bytes; at most %d)", (unsigned long long)n,
                      PREF_PATH_MAX - 1);
        return false;
    }
    std::error_code ec;
    fs::create_directory(utf8_path(folder), ec);
    if (!fs::is_directory(utf8_path(folder), ec)) {
        std::snprintf(why, size, "%s is not a folder", folder);
        return false;
    }
    if (!file_dir_writable(folder, err)) {
        std::snprintf(why, size, "%s cannot be written (%s)", folder, std::strerror(*err));
        return false;
    }
    why[0] = 0;
    return true;
}

// 1 when folder holds a file or folder that only this program makes there:
// then it is the user's settings folder, with their settings and saves in
// it. Only names of the program's own records count, so that a folder
// holding nothing of ours (or only what any start makes, such as music/)
// is never mistaken for one.
bool pref_holds_ours(const char* folder) {
    static const char* const files[] = {"settings.ini", "controls.ini", "stats.ini"};
    static const char* const folders[] = {"states", "roms"};
    std::error_code ec;
    for (const char* f : files)
        if (fs::is_regular_file(utf8_path(folder) / f, ec)) return true;
    for (const char* d : folders)
        if (fs::is_directory(utf8_path(folder) / d, ec)) return true;
    return false;
}

}  // namespace

void startup_pick_pref(const char* user, const char* user_error, const char* base, PrefChoice* out) {
    std::memset(out, 0, sizeof *out);
    int err = 0;
    if (!user || !user[0]) {
        std::snprintf(out->why, sizeof out->why, "%s", user_error && user_error[0] ? user_error : "no reason given");
    } else if (pref_usable(user, out->why, sizeof out->why, &err)) {
        fmt_in_folder(out->folder, sizeof out->folder, user, "");
        out->kind = PREF_USER;
        return;
    } else if (err && pref_holds_ours(user)) {
        // Going elsewhere would hide the user's settings and saves behind
        // fresh ones and scatter new saves; here every save says it failed.
        fmt_in_folder(out->folder, sizeof out->folder, user, "");
        out->kind = PREF_USER_UNWRITABLE;
        out->write_err = err;
        return;
    }
    // Beside the program, when its folder is known; never the current
    // folder, which belongs to whoever started the program from there.
    if (base && base[0]) {
        if (!fmt_in_folder(out->beside, sizeof out->beside, base, "SarnelVantorHD/")) {
            std::snprintf(out->beside_why, sizeof out->beside_why, "the program's folder has too long a path");
            out->beside[0] = 0;
        } else if (pref_usable(out->beside, out->beside_why, sizeof out->beside_why, &err)) {
            std::snprintf(out->folder, sizeof out->folder, "%s", out->beside);
            out->kind = PREF_BESIDE_PROGRAM;
            return;
        }
    } else {
        std::snprintf(out->beside_why, sizeof out->beside_why, "the program's own folder is unknown");
    }
    std::snprintf(out->folder, sizeof out->folder, "%sSarnelVantorHD/", os_nowhere());
    out->kind = PREF_NONE;
}

void startup_say_pref(const PrefChoice* c) {
    pref_warning[0] = 0;
    if (c->kind == PREF_USER || c->kind == PREF_USER_UNWRITABLE) {
        SDL_Log("Settings folder: %s", c->folder);
        if (c->kind == PREF_USER_UNWRITABLE)
            std::snprintf(pref_warning, sizeof pref_warning,
                          "Your settings folder %s cannot be written (%s): saves will fail", c->folder,
                          std::strerror(c->write_err));
        return;
    }
    SDL_Log("The per-user settings folder could not be made: %s", c->why);
    if (c->kind == PREF_BESIDE_PROGRAM) {
        std::snprintf(pref_warning, sizeof pref_warning,
                      "No settings folder in your home: settings and saves go to %s", c->folder);
        return;
    }
    SDL_Log("No settings folder beside the program either: %s", c->beside_why);
    if (c->beside[0])
        std::snprintf(pref_warning, sizeof pref_warning,
                      "No settings folder could be made (not even %s): nothing will be saved", c->beside);
    else
        std::snprintf(pref_warning, sizeof pref_warning, "No settings folder could be made: nothing will be saved");
}

int startup_show_pref_warning(void) {
    if (!pref_warning[0]) return 0;
    say_long(pref_warning);
    pref_warning[0] = 0;
    return 1;
}

void startup_bind_hooks(void) {
    SettingsHooks h{};
    h.sprite_limit = hook_sprite_limit;
    h.frame_budget = hook_frame_budget;
    h.widescreen = hook_widescreen;
    h.sound_levels = hook_sound_levels;
    h.clear_damage_window = clear_damage_window;
    h.music_stop = [] {
        // Only the Amiga module: a custom file plays on with Amiga music off.
        if (std::strcmp(mus_playing, "custom") != 0) {
            mod_stop();
            mus_playing[0] = 0;
        }
    };
    h.music_volume = mod_set_volume;
    settings_bind_hooks(&h);
}

int shell_main(int argc, char** argv) {
    cmdline_parse(argc, argv, &opt);
    cmdline_read_env(&opt);
    // A --frames run shows every timed thing on the same passes everywhere.
    if (opt.max_ticks != 0) clock_follow_counter(&tick, FRAME_PERIOD_NS);
    if (opt.cheats_given)
        for (int k = 0; k < 4; k++) g_cheat[k] = opt.cheat[k];
    if (opt.campaign_given) g_start_campaign = opt.campaign;
    if (opt.sound_lab) g_sound_lab = 1;

    if (!SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_GAMEPAD)) {
        fail_box("The platform layer (video, audio, gamepads)");
        return 1;
    }
    startup_bind_hooks();
    // One folder named for the program (no organisation folder above it).
    char* p = SDL_GetPrefPath("", "SarnelVantorHD");
    static PrefChoice choice;
    startup_pick_pref(p, p ? "" : SDL_GetError(), SDL_GetBasePath(), &choice);
    shell_set_pref(choice.folder);
    pref_none = choice.kind == PREF_NONE;
    if (choice.kind == PREF_USER) migrate_old_pref(pref);
    SDL_free(p);
    recomp_hints_start(pref);
    report_unusable(settings_path);
    report_unusable(controls_path);
    report_unusable(stats_path);
    settings_startup(settings_path);
    settings_set_path(settings_path);
    if (!input_load(controls_path)) input_save(controls_path);
    stats_load(stats_path);
    rw_init((size_t)api_state_size(), 50331648);
    std::error_code ec;
    for (const char* id : {"sarnel", "morvai", "ruvol"}) {
        char dir[SHELL_PATH_EXT + 16];
        std::snprintf(dir, sizeof dir, "%s%s", music_dir, id);
        fs::create_directories(utf8_path(dir), ec);
    }
    write_music_readme(music_dir);
    read_sound_maps();
    load_amiga_assets();
    if (run_debug_dump_mode()) return 0;
    sample_mixer_init();
    store_game_hooks();
    rw_state = (uint8_t*)std::malloc((size_t)api_state_size());

    if (!open_window_and_renderer()) {
        fail_box("The window or its renderer");
        return 1;
    }
    tex = SDL_CreateTexture(ren, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING, FB_W, FB_H);
    ui_init(ren);
    load_icon();
    present_load_modes();
    open_audio();
    settings_bind_host(win, ren, aud);
    menu_setup();
    input_init();
    gen_vblank_cb = on_vblank;
    gen_frame_cb = on_frame;
    cpu_fatal_hook = on_fatal;
    startup_say_pref(&choice);
    scan_roms();

    int first = -1;
    if (opt.rom_path) first = rom_named(opt.rom_path);
    // Said once a screen shows it: the launcher's, or the game's once its
    // play begins, so that nothing said on the way there covers it. A ROM
    // refused on the command line is said first (it is why no game
    // started); the launcher says the warning once that has shown.
    if (first < 0 && !opt.rom_path) startup_show_pref_warning();
    if (opt.inputs_path) {
        use_script = gen_load_inputs(opt.inputs_path);
        if (!use_script) {
            const int st = file_probe(opt.inputs_path, UINT64_MAX);
            SDL_Log("Input script %s %s: playing without it", opt.inputs_path,
                    file_status_text(st == FILE_OK ? FILE_BAD_SIZE : st));
        }
    }
    // Neither job has a place for what it makes: the run ends at once, with
    // the reason on screen and in the log, and a status a script can see.
    if ((opt.opt_extract || opt.opt_make_pack) &&
        hd_job_refuse_at_start(opt.opt_extract ? "Extracting graphics" : "Building HD pack")) {
        shutdown_all();
        return 3;
    }
    if (opt.opt_extract) {
        run_extract();
        running = 1;
    }
    LauncherHost lh{};
    lh.menu_open = menu_open_launcher;
    lh.menu_is_open = menu_is_open;
    lh.menu_event = menu_event;
    lh.menu_update = menu_update;
    lh.menu_draw = menu_draw_open;
    lh.toggle_fullscreen = toggle_fullscreen;
    lh.add_rom = add_rom_dialog;
    lh.icon = icon_tex;
    lh.message_after = startup_show_pref_warning;
    launcher_init(&lh);
    amiga_screens_init(toggle_fullscreen);
    int direct = first >= 0, build_pack = 0;
    while (!running) {
        int choice = first;
        first = -1;
        if (choice < 0) {
            choice = launcher_run();
            // A launcher left through an HD pack request starts that game
            // as if it had been named, and builds its pack.
            direct = build_pack = pack_request > 0;
            if (choice < 0) break;
        }
        play_game(choice, direct, build_pack);
        if (win && !running) SDL_SetWindowTitle(win, TITLE);
    }
    shutdown_all();
    return 0;
}
