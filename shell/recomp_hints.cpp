#include "shell/recomp_hints.h"

#include <SDL3/SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "common/files.h"
#include "machine/bus.h"
#include "machine/cpu.h"
#include "machine/game.h"
#include "machine/sha1.h"
#include "platform/m68k/oracle/oracle.h"
#include "shell/machine_api.h"
#include "common/utf8_path.h"

namespace fs = std::filesystem;

namespace {

// No hints file of a real game comes near this: one row per address that
// ever needed the interpreter.
constexpr size_t kMaxFile = 1u << 20;

char dir[1100];

void note(uint32_t site, uint32_t target) { recomp_hints_note(site, target); }

// The entry whose translated routines are running, or null.
const GameInfo* running_game(void) {
    if (!cpu_lookup) return nullptr;
    for (int i = 0; i < api_game_count(); i++) {
        const GameInfo* g = api_game_at(i);
        if (g && g->recomp_lookup == cpu_lookup) return g;
    }
    return nullptr;
}

// The whole file with a closing zero; *n its length. Null and *n = 0 when
// it does not exist; null and *n = 1 when it exists but cannot be used.
char* read_text(const char* path, size_t* n) {
    uint8_t* data = nullptr;
    uint64_t size = 0;
    const int st = file_read_all(path, 0, kMaxFile, &data, &size);
    *n = st == FILE_OK ? (size_t)size : st == FILE_MISSING && errno == ENOENT ? 0 : 1;
    return (char*)data;
}

bool has_line(const char* text, const char* line) {
    const size_t k = std::strlen(line);
    for (const char* p = text; p && *p;) {
        const char* e = std::strchr(p, '\n');
        const size_t len = e ? (size_t)(e - p) : std::strlen(p);
        if (len == k && std::memcmp(p, line, k) == 0) return true;
        p = e ? e + 1 : nullptr;
    }
    return false;
}

struct TwoParts {
    const char* a;
    size_t an;
    const char* b;
    size_t bn;
};

int fill_two(FILE* f, void* ctx) {
    const TwoParts* t = (const TwoParts*)ctx;
    return std::fwrite(t->a, 1, t->an, f) == t->an && std::fwrite(t->b, 1, t->bn, f) == t->bn;
}

// The old rows and the new one in one rewrite; on failure the old file stays.
bool write_replace(const char* path, const char* a, size_t an, const char* b, size_t bn) {
    TwoParts t{a, an, b, bn};
    return file_replace(path, fill_two, &t) == 1;
}

}  // namespace

void recomp_hints_start(const char* pref_dir) {
    std::snprintf(dir, sizeof dir, "%shints/", pref_dir);
    oracle_fallback_forget();
    oracle_fallback_note = note;
    cpu_fallback = oracle_fallback;
}

bool recomp_hints_path(const char* id, char* out, size_t n) {
    int k = std::snprintf(out, n, "%s%s.hints", dir, id);
    return k > 0 && (size_t)k < n;
}

bool recomp_hints_note(uint32_t site, uint32_t target) {
    const GameInfo* g = running_game();
    if (!g) return false;
    char row[64];
    oracle_hint_row(site, target, row, sizeof row);
    SDL_Log("%s: untranslated code at %06X runs on the interpreter", g->id, unsigned(target & 0xFFFFFF));
    char path[1200];
    if (!recomp_hints_path(g->id, path, sizeof path)) return false;
    size_t n = 0;
    char* old = read_text(path, &n);
    if (!old && n) {
        SDL_Log("%s is not a readable hints file; %s is not recorded", path, row);
        return false;
    }
    if (old && has_line(old, row)) {
        std::free(old);
        return true;
    }
    char head[256];
    size_t hn = 0;
    const bool keep = old && n;
    if (!keep) {
        char digest[41];
        sha1_hex(g_rom, g_rom_size, digest);
        hn = (size_t)std::snprintf(head, sizeof head,
                                   "# Code of %s that its translation missed, run on the interpreter.\n"
                                   "# Copy this file beside the dump as roms/%s.hints and rebuild.\n"
                                   "# dump sha1 %s\n",
                                   g->id, g->id, digest);
    }
    char line[80];
    const bool nl = old && n && old[n - 1] != '\n';
    int ln = std::snprintf(line, sizeof line, "%s%s\n", nl ? "\n" : "", row);
    std::error_code ec;
    fs::create_directories(utf8_path(dir), ec);
    const bool ok = keep ? write_replace(path, old, n, line, (size_t)ln) : write_replace(path, head, hn, line, (size_t)ln);
    if (!ok) SDL_Log("Could not write %s; it keeps its old rows and %s is not recorded", path, row);
    std::free(old);
    return ok;
}
