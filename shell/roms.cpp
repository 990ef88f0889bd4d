#include "shell/roms.h"

#include <SDL3/SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "common/files.h"
#include "machine/bus.h"
#include "machine/game.h"
#include "machine/sha1.h"
#include "shell/callbacks.h"
#include "shell/hdview.h"
#include "shell/machine_api.h"
#include "shell/savestate.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "common/utf8_path.h"

namespace fs = std::filesystem;

std::atomic<int32_t> dialog_state{0};
char dialog_path[1024];

uint8_t* rom_read_file(const char* path, uint32_t min, uint32_t max, uint32_t* size) {
    uint8_t* buf = nullptr;
    uint64_t n = 0;
    if (file_read_all(path, min, max, &buf, &n) != FILE_OK) return nullptr;
    *size = (uint32_t)n;
    return buf;
}

const GameInfo* identify_file(const char* path) {
    uint32_t n = 0;
    uint8_t* data = rom_read_file(path, ROM_MIN_SIZE, ROM_MAX_SIZE, &n);
    if (!data) return nullptr;
    char hex[41];
    sha1_hex(data, n, hex);
    std::free(data);
    return api_find_sha1(hex);
}

namespace {

// dir joined with name, every separator the platform's own: the scan's
// paths (SDL adds the platform's separator to the folder it was given) and
// the settings folder's copy then spell one file one way, and the folder
// shown to the user reads as the system writes it.
void join_path(const char* dir, const char* name, char* out, size_t size) {
    fs::path p = utf8_path(dir);
    if (name[0]) p /= utf8_path(name);
    p.make_preferred();
    std::snprintf(out, size, "%s", path_utf8(p).c_str());
}

int slot_of(const GameInfo* g) {
    for (int i = 0; i < api_game_count(); i++)
        if (api_game_at(i) == g) return i;
    return -1;
}

SDL_EnumerationResult scan_cb(void*, const char* folder, const char* name) {
    char path[SHELL_PATH];
    int len = std::snprintf(path, sizeof path, "%s%s", folder, name);
    if (len < 0 || len >= (int)sizeof path) return SDL_ENUM_CONTINUE;  // cannot be stored whole
    const GameInfo* g = identify_file(path);
    int k = g ? slot_of(g) : -1;
    if (k >= 0 && rom_path_of[k][0] == 0) std::memcpy(rom_path_of[k], path, (size_t)len + 1);
    return SDL_ENUM_CONTINUE;
}

}  // namespace

int rom_named(const char* path) {
    const size_t len = std::strlen(path);
    if (len >= SHELL_PATH) {
        // The screen's line cannot hold it; the log has it whole.
        SDL_Log("%s is too long a path for a ROM", path);
        say_long("The ROM path given is too long: no game started");
        return -1;
    }
    const GameInfo* g = identify_file(path);
    const int k = g ? slot_of(g) : -1;
    if (k >= 0) {
        std::memcpy(rom_path_of[k], path, len + 1);
        return k;
    }
    const int st = file_probe(path, ROM_MAX_SIZE);
    char text[SHELL_MESSAGE];
    if (st == FILE_MISSING || st == FILE_NOT_REGULAR || st == FILE_READ_FAILED)
        std::snprintf(text, sizeof text, "%s %s: no game started", path, file_status_text(st));
    else
        std::snprintf(text, sizeof text, "%s is not a supported ROM (a dump of one of the three games): no game started",
                      path);
    say_long(text);
    return -1;
}

void scan_folder(const char* folder) {
    char dir[SHELL_PATH_EXT];
    join_path(folder, "", dir, sizeof dir);
    std::error_code ec;
    if (!fs::is_directory(utf8_path(dir), ec)) return;
    SDL_EnumerateDirectory(dir, scan_cb, nullptr);
}

namespace {

int skipped_count;
char skipped_first[256];

}  // namespace

void rom_read_skipped(const char* list) {
    skipped_count = 0;
    skipped_first[0] = 0;
    uint8_t* text = nullptr;
    uint64_t n = 0;
    if (file_read_all(list, 0, 1u << 20, &text, &n) != FILE_OK) return;
    const char* line = (const char*)text;
    for (uint64_t i = 0; i < n; i++) {
        if (text[i] != '\n') continue;
        const size_t len = (size_t)((const char*)text + i - line);
        if (len > 0 && skipped_count++ == 0)
            std::snprintf(skipped_first, sizeof skipped_first, "%.*s", (int)len, line);
        line = (const char*)text + i + 1;
    }
    std::free(text);
}

int rom_skipped_count(void) { return skipped_count; }

const char* rom_skipped_first(void) { return skipped_first; }

void scan_roms(void) {
    std::memset(rom_path_of, 0, sizeof rom_path_of);
    const char* base = SDL_GetBasePath();
    char dir[SHELL_PATH_EXT];
    // The build's report sits beside the program wherever it was moved or
    // unpacked; without a known folder there is none to read.
    if (base) {
        join_path(base, VANTOR_ROM_REPORT, dir, sizeof dir);
        rom_read_skipped(dir);
    } else {
        rom_read_skipped("");
    }
    if (skipped_count > 0) SDL_Log("The build skipped %d file%s in the dump folder, the first: %s", skipped_count,
                                   skipped_count == 1 ? "" : "s", skipped_first);
    join_path(pref, "roms", dir, sizeof dir);
    scan_folder(dir);
    if (!base) return;
    for (const char* sub : {"roms", "rom", "", "../rom"}) {
        join_path(base, sub, dir, sizeof dir);
        scan_folder(dir);
    }
#ifdef VANTOR_STANDIN_ROMS
    // A build with the stand-in cartridges in its game slots plays them from
    // the build tree when no dump of the user's was found.
    scan_folder(VANTOR_STANDIN_ROMS);
#endif
}

int copy_file_safely(const char* src, const char* dst) {
    if (std::strcmp(src, dst) == 0) return 1;
    std::error_code ec;
    // Another spelling of the same file, or a link to it: copying would
    // truncate the only copy the user has.
    if (fs::exists(utf8_path(dst), ec) && fs::equivalent(utf8_path(src), utf8_path(dst), ec) && !ec) return 1;
    uint32_t n = 0;
    uint8_t* data = rom_read_file(src, 0, ROM_MAX_SIZE, &n);
    if (!data) return 0;
    const int ok = file_replace_bytes(dst, data, n);
    std::free(data);
    return ok;
}

void rom_home_path(const GameInfo* g, char* out, int size) {
    char dir[SHELL_PATH_EXT];
    join_path(pref, "roms", dir, sizeof dir);
    std::error_code ec;
    fs::create_directories(utf8_path(dir), ec);
    char name[64];
    std::snprintf(name, sizeof name, "%s.bin", g->id);
    join_path(dir, name, out, (size_t)size);
}

int start_game(int n) {
    const GameInfo* want = api_game_at(n);
    uint32_t size = 0;
    uint8_t* data = want ? rom_read_file(rom_path_of[n], 1, ROM_MAX_SIZE, &size) : nullptr;
    if (!data || !gen_set_rom(data, size) || api_identify_rom() != want) {
        std::free(data);
        say("Could not load that ROM");
        return 0;
    }
    std::free(data);
    game = want;
    char home[SHELL_PATH_EXT + 16];
    rom_home_path(game, home, sizeof home);
    if (std::strcmp(rom_path_of[n], home) != 0) copy_file_safely(rom_path_of[n], home);
    if (win) SDL_SetWindowTitle(win, game->title);
    slot_cache_forget_all();
    autosave_recover();
    user_paused = 0;
    api_game_boot(game);
    if (extracting) hd_extract_start();
    else load_hd_pack();
    apply_settings();
    if (aud) SDL_ClearAudioStream(aud);
    return 1;
}

namespace {

void SDLCALL dialog_cb(void*, const char* const* files, int) {
    if (!files) {
        dialog_state.store(3);  // no dialog could be shown
        return;
    }
    if (!files[0]) {
        dialog_state.store(2);
        return;
    }
    // A path that does not fit is refused, never cut to another file's name.
    if (std::strlen(files[0]) >= sizeof dialog_path) {
        SDL_Log("%s is too long a path for a ROM", files[0]);
        dialog_state.store(2);
        return;
    }
    std::memcpy(dialog_path, files[0], std::strlen(files[0]) + 1);
    dialog_state.store(1);
}

}  // namespace

void say_where_dumps_go(void) {
    if (pref_none) {
        // The folder it would name is one nothing can be put in.
        SDL_Log("No file dialog could be shown (%s)", SDL_GetError());
        say("No file dialog could be shown, and there is no settings folder to put the dump in: start the "
            "program with the dump's path");
        return;
    }
    char dir[SHELL_PATH_EXT];
    join_path(pref, "roms", dir, sizeof dir);
    std::error_code ec;
    fs::create_directories(utf8_path(dir), ec);
    SDL_Log("No file dialog could be shown (%s)", SDL_GetError());
    char text[SHELL_MESSAGE];
    std::snprintf(text, sizeof text, "Put the dump in %s%c and press Enter again", dir,
                  (char)fs::path::preferred_separator);
    // The log keeps the whole path where the screen's line cuts it.
    say(text);
}

int add_rom_dialog(void) {
    dialog_state.store(0);
    static const SDL_DialogFileFilter filters[2] = {{"Genesis / Mega Drive ROM", "bin;md;gen;smd"},
                                                    {"All files", "*"}};
    SDL_ShowOpenFileDialog(dialog_cb, nullptr, win, filters, 2, nullptr, false);
    while (dialog_state.load() == 0) {
        SDL_Event e;
        while (SDL_PollEvent(&e))
            if (e.type == SDL_EVENT_QUIT) {
                running = 1;
                return -1;
            }
        SDL_Delay(10);
    }
    if (dialog_state.load() == 3) {
        say_where_dumps_go();
        return -1;
    }
    if (dialog_state.load() != 1) return -1;
    const GameInfo* g = identify_file(dialog_path);
    int k = g ? slot_of(g) : -1;
    if (k < 0) {
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, "Vantor Collection HD",
                                 "That file is not a supported dump.\n\nSupported: the USA/Europe releases of "
                                 "Sarnel Vantor,\nMorvai Vantor and Ruvol Vantor for the Sega Genesis / Mega Drive.",
                                 win);
        return -1;
    }
    char home[SHELL_PATH_EXT + 16];
    rom_home_path(g, home, sizeof home);
    if (std::strcmp(dialog_path, home) != 0) copy_file_safely(dialog_path, home);
    scan_roms();
    char msg[96];
    std::snprintf(msg, sizeof msg, "%s added", g->title);
    say(msg);
    return k;
}
