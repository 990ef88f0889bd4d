/*
 * Holds the shell's shared state and the helpers that fill it: the on-screen message, and the
 * paths formed from the settings folder. The say functions end in one routine that cuts the text
 * to the buffer, sets its expiry and logs it. shell_set_pref has to run before the file paths are
 * used, since they are empty until then.
 */
#include "shell/shell.h"

#include <SDL3/SDL.h>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/files.h"
#include "shell/clock.h"

const GameInfo* game;
uint8_t running;
int64_t tick;
int use_script;
char rom_path_of[SHELL_GAME_SLOTS][SHELL_PATH];

char pref[SHELL_PATH] = "./";
int pref_none;
char settings_path[SHELL_PATH], controls_path[SHELL_PATH], stats_path[SHELL_PATH];
char amiga_dir[SHELL_PATH_EXT], music_dir[SHELL_PATH_EXT];
char sfxmap_path[SHELL_PATH_EXT], musmap_path[SHELL_PATH_EXT];

SDL_Window* win;
SDL_Renderer* ren;
SDL_Texture* tex;
SDL_AudioStream* aud;

int32_t user_paused;
uint8_t switch_requested;
int32_t pack_request;
int32_t resume_worthy;
int32_t watch_reset;
int32_t load_fresh;
int32_t g_cheat[5];

char osd[SHELL_MESSAGE];
uint64_t osd_until;

namespace {

// The first bytes of text that fit in size, ending on a whole UTF-8 letter.
size_t utf8_fit(const char* text, size_t size) {
    // When the text is too long, steps back from the first byte cut off while that byte is a UTF-8
    // continuation (10xxxxxx). With size 4, "abé" is four bytes; the cut at 3 falls inside é, so 2
    // bytes are kept.
    size_t n = std::strlen(text);
    if (n < size) return n;
    n = size - 1;
    while (n > 0 && ((unsigned char)text[n] & 0xC0) == 0x80) n--;
    return n;
}

void say_ns(const char* text, uint64_t ns) {
    const size_t n = utf8_fit(text, sizeof osd);
    // memmove, because text may point into osd itself.
    std::memmove(osd, text, n);
    osd[n] = 0;
    osd_until = clock_now_ns() + ns;
    SDL_Log("%s", text);
}

}  // namespace

void say(const char* text) { say_ns(text, 2000000000ull); }

void say_long(const char* text) { say_ns(text, 8000000000ull); }

void sayf(const char* fmt, ...) {
    // One byte more than the message holds, so that a text too long for it
    // is cut by say at a whole letter rather than here inside one.
    char buf[sizeof osd + 1];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    say(buf);
}

// vsnprintf returns the length the whole text needs, so n equal to size already means a lost
// character: "abcd" into 4 bytes gives 0.
int fmt_fit(char* out, size_t size, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(out, size, fmt, ap);
    va_end(ap);
    return n >= 0 && (size_t)n < size;
}

int fmt_in_folder(char* out, size_t size, const char* dir, const char* name) {
    const size_t n = std::strlen(dir);
    const bool sep = n > 0 && (dir[n - 1] == '/' || dir[n - 1] == '\\');
    return fmt_fit(out, size, "%s%s%s", dir, sep ? "" : "/", name);
}

const char* pref_refusal(void) {
    if (pref_none) return "There is no settings folder";
    int err = 0;
    if (file_dir_writable(pref, &err)) return nullptr;
    // Static, so the returned text stays valid after the return but is overwritten by the next
    // refusal of this kind.
    static char why[160];
    std::snprintf(why, sizeof why, "Your settings folder cannot be written (%s)", std::strerror(err));
    return why;
}

void shell_set_pref(const char* folder) {
    // Must come first, as the paths below are built from pref. An empty name just adds the closing
    // separator. folder must not point into pref, since formatting may not overlap its source.
    fmt_in_folder(pref, sizeof pref, folder, "");
    fmt_fit(settings_path, sizeof settings_path, "%ssettings.ini", pref);
    fmt_fit(controls_path, sizeof controls_path, "%scontrols.ini", pref);
    fmt_fit(stats_path, sizeof stats_path, "%sstats.ini", pref);
    fmt_fit(amiga_dir, sizeof amiga_dir, "%samiga", pref);
    fmt_fit(music_dir, sizeof music_dir, "%smusic/", pref);
    fmt_fit(sfxmap_path, sizeof sfxmap_path, "%samiga_sfx.ini", pref);
    fmt_fit(musmap_path, sizeof musmap_path, "%samiga_music.ini", pref);
}
