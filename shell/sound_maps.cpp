/*
 * Parses the two text maps line by line into the shared tables sfxmap and musmap, with their
 * counts in nsfxmap and nmusmap, and prints those tables back out. A read empties its table first,
 * so it replaces what was there. Built-in effect rows join after the user's and carry a flag that
 * keeps them out of the rewritten file. Writing goes through file_replace, which is handed
 * write_sfx or write_music to fill the stream.
 */
#include "shell/sound_maps.h"

#include <cstdio>
#include <cstring>

#include "common/files.h"
#include "shell/hooks.h"

namespace {

// Far above any map a user writes by hand; a larger file is not ours.
constexpr uint64_t MAP_FILE_MAX = 1u << 20;
enum { MAP_LINE_CHARS = 255 };

// Next line of at most 255 characters into line; a longer one is skipped
// whole (its tail is never read as a line of its own) and comes back empty.
bool next_line(FILE* f, char* line) {
    // Room for 255 characters, the newline and the terminator: 256 characters read without a
    // newline mean the line is too long.
    if (!std::fgets(line, MAP_LINE_CHARS + 2, f)) return false;
    size_t n = std::strlen(line);
    if (n > 0 && line[n - 1] == '\n') {
        line[n - 1] = 0;
        return true;
    }
    if (n <= MAP_LINE_CHARS) return true;   // the last line, unterminated
    int c;
    while ((c = std::fgetc(f)) != EOF && c != '\n') {}
    // An empty line fails the callers' sscanf count, so they skip it like any bad row.
    line[0] = 0;
    return true;
}

// A word that fits its field (max characters), copied; false when longer.
bool word_fits(const char* w, char* out, size_t max) {
    size_t n = std::strlen(w);
    if (n > max) return false;
    std::memcpy(out, w, n + 1);
    return true;
}

int write_sfx(FILE* f, void*) {
    std::fputs("# Amiga sound effects: <game> <effect id> <sample> <rate Hz>. Edit with the Sound Lab.\n", f);
    // A built-in row written here would come back as the user's own at the next read.
    for (int i = 0; i < nsfxmap; i++)
        if (!sfxmap[i].builtin)
            std::fprintf(f, "%s %d %s %d\n", sfxmap[i].game, (int)sfxmap[i].effect, sfxmap[i].sample,
                         (int)sfxmap[i].rate);
    // The stream's error flag stays set after a failed write, so one test covers every row.
    return !std::ferror(f);
}

int write_music(FILE* f, void*) {
    std::fputs("# Amiga music: <game> <song id> <module or genesis>. Briefing songs are 100000 + id, game over "
               "300003. Edit with the Sound Lab.\n",
               f);
    for (int i = 0; i < nmusmap; i++)
        std::fprintf(f, "%s %d %s\n", musmap[i].game, (int)musmap[i].song, musmap[i].module);
    return !std::ferror(f);
}

}  // namespace

int sfx_map_read(const char* path) {
    nsfxmap = 0;
    FILE* f = file_open_read(path, MAP_FILE_MAX, nullptr);
    if (f) {
        char line[MAP_LINE_CHARS + 2], g[MAP_LINE_CHARS + 1], s[MAP_LINE_CHARS + 1];
        int effect, rate;
        while (nsfxmap < SFXMAP_MAX && next_line(f, line)) {
            if (line[0] == '#') continue;
            // The width 255 matches the 256-byte buffers; words after the fourth are ignored.
            if (std::sscanf(line, "%255s %d %255s %d", g, &effect, s, &rate) != 4) continue;
            // Zeroed, so builtin stays 0 and marks the row as the user's.
            SfxMapEntry e{};
            if (!word_fits(g, e.game, sizeof e.game - 1) || !word_fits(s, e.sample, sizeof e.sample - 1)) continue;
            e.effect = effect;
            e.rate = rate;
            sfxmap[nsfxmap++] = e;
        }
        std::fclose(f);
    }
    // Counted before the merge, so built-in rows stay out of the result.
    int from_file = nsfxmap;
    for (const SfxDefault& d : sfx_defaults) {
        if (nsfxmap >= SFXMAP_MAX) break;
        bool have = false;
        // Compares against built-in rows already added too, so a repeated default goes in once.
        for (int i = 0; i < nsfxmap && !have; i++)
            have = sfxmap[i].effect == d.effect && std::strcmp(sfxmap[i].game, d.game) == 0;
        if (have) continue;
        SfxMapEntry e{};
        std::snprintf(e.game, sizeof e.game, "%s", d.game);
        std::snprintf(e.sample, sizeof e.sample, "%s", d.sample);
        e.effect = d.effect;
        e.rate = d.rate;
        e.builtin = 1;
        sfxmap[nsfxmap++] = e;
    }
    return from_file;
}

int music_map_read(const char* path) {
    nmusmap = 0;
    FILE* f = file_open_read(path, MAP_FILE_MAX, nullptr);
    if (!f) return 0;
    char line[MAP_LINE_CHARS + 2], g[MAP_LINE_CHARS + 1], m[MAP_LINE_CHARS + 1];
    int song;
    while (nmusmap < MUSMAP_MAX && next_line(f, line)) {
        if (line[0] == '#') continue;
        if (std::sscanf(line, "%255s %d %255s", g, &song, m) != 3) continue;
        MusicMapEntry e{};
        if (!word_fits(g, e.game, sizeof e.game - 1) || !word_fits(m, e.module, sizeof e.module - 1)) continue;
        e.song = song;
        musmap[nmusmap++] = e;
    }
    std::fclose(f);
    return nmusmap;
}

int sfx_map_write(const char* path) { return file_replace(path, write_sfx, nullptr); }
int music_map_write(const char* path) { return file_replace(path, write_music, nullptr); }
