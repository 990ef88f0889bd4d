#include "shell/savestate.h"

#include <SDL3/SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "common/files.h"
#include "machine/game.h"
#include "shell/callbacks.h"
#include "shell/hooks.h"
#include "shell/machine_api.h"
#include "shell/rewind.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "common/utf8_path.h"

namespace fs = std::filesystem;

namespace {

const char magic[8] = {'S', 'A', 'H', 'D', 'S', 'T', '0', '2'};
const char old_magic[9] = {'S', 'A', 'H', 'D', 'S', 'T', 'A', 'T', 'E'};
enum { ID_FIELD = 7 };

int32_t slot_known[STATE_GRID_SLOTS];
int32_t slot_has[STATE_GRID_SLOTS];
char slot_when[STATE_GRID_SLOTS][32];
SDL_Texture* slot_tex[STATE_GRID_SLOTS];


// The id field is 7 bytes and need not be terminated in a foreign file.
bool id_matches(const uint8_t* field, const char* id) {
    char got[ID_FIELD + 1];
    std::memcpy(got, field, ID_FIELD);
    got[ID_FIELD] = 0;
    return std::strncmp(got, id, ID_FIELD) == 0 && std::strlen(id) < ID_FIELD;
}

uint8_t* read_whole(const char* path, size_t* size) {
    uint8_t* b = nullptr;
    uint64_t n = 0;
    if (file_read_all(path, 0, 64u << 20, &b, &n) != FILE_OK) return nullptr;  // no state is near 64 MiB
    *size = (size_t)n;
    return b;
}

struct Bytes {
    const uint8_t* data;
    size_t n;
};

int fill_bytes(FILE* f, void* ctx) {
    const Bytes* b = static_cast<const Bytes*>(ctx);
    return std::fwrite(b->data, 1, b->n, f) == b->n;
}

// Writes through "<path>.tmp" and a rename, so the previous file survives a
// failed write, a crash or a full disk. ready runs once the new file is
// whole on the disk, before it takes the name.
bool write_replace(const char* path, const uint8_t* data, size_t n, FileReady ready, void* ready_ctx) {
    Bytes b{data, n};
    return file_replace_then(path, fill_bytes, &b, ready, ready_ctx) != 0;
}

// The three autosave files, newest first.
struct AutosavePaths {
    char p[3][SHELL_PATH];
};

// Moves the two newer autosaves one place along, the oldest dropping out.
// Only called once the new autosave is complete, so a kill or a full disk
// before that point leaves all three as they were. A rename replaces its
// target in one step, so no file is ever missing in between.
int rotate_autosaves(void* ctx) {
    const AutosavePaths* a = static_cast<const AutosavePaths*>(ctx);
    for (int i = 1; i >= 0; i--) {
        std::error_code ec;
        if (!fs::exists(utf8_path(a->p[i]), ec)) continue;
        fs::rename(utf8_path(a->p[i]), utf8_path(a->p[i + 1]), ec);
        // Going on would overwrite a file that did not move along.
        if (ec) return 0;
    }
    return 1;
}

const char* const diff_names[3] = {"Recruit", "Remastered", "Original"};

}  // namespace

void state_thumbnail(const uint32_t* src, int pitch, int w, uint32_t* out) {
    for (int r = 0; r < STATE_THUMB_H; r++)
        for (int c = 0; c < STATE_THUMB_W; c++) {
            const int x = c * w / STATE_THUMB_W;
            const uint32_t p[4] = {src[(2 * r) * pitch + x], src[(2 * r) * pitch + x + 1],
                                   src[(2 * r + 1) * pitch + x], src[(2 * r + 1) * pitch + x + 1]};
            uint32_t rr = 0, gg = 0, bb = 0;
            for (uint32_t v : p) {
                rr += (v >> 16) & 0xFF;
                gg += (v >> 8) & 0xFF;
                bb += v & 0xFF;
            }
            out[r * STATE_THUMB_W + c] = 0xFF000000u | (rr >> 2) << 16 | (gg >> 2) << 8 | (bb >> 2);
        }
}

int state_check(const uint8_t* d, size_t size, const char* id, size_t snap, StateCheck* out) {
    if (size == STATE_SNAP_OFF + snap && std::memcmp(d, magic, 8) == 0 && id_matches(d + 8, id)) {
        out->snap_off = STATE_SNAP_OFF;
        out->difficulty = d[15] >= 1 && d[15] <= 3 ? d[15] - 1 : -1;
        return 1;
    }
    if (size == STATE_OLD_SNAP_OFF + snap && std::memcmp(d, old_magic, 9) == 0 && id_matches(d + 9, id)) {
        out->snap_off = STATE_OLD_SNAP_OFF;
        out->difficulty = -1;
        return 1;
    }
    return 0;
}

int state_path(char* out, size_t size, int slot) {
    if (!game || slot < 0 || slot >= STATE_SLOTS) return 0;
    char dir[SHELL_PATH_EXT];
    std::snprintf(dir, sizeof dir, "%sstates", pref);
    std::error_code ec;
    fs::create_directories(utf8_path(dir), ec);
    int n;
    if (slot == 0) n = std::snprintf(out, size, "%s/%s_quick.state", dir, game->id);
    else if (slot <= 8) n = std::snprintf(out, size, "%s/%s_slot%d.state", dir, game->id, slot);
    else if (slot <= 11) n = std::snprintf(out, size, "%s/%s_auto%d.state", dir, game->id, slot - 8);
    else n = std::snprintf(out, size, "%s/%s_resume.state", dir, game->id);
    return n > 0 && (size_t)n < size;
}

namespace {

int write_state_then(int slot, FileReady ready, void* ready_ctx) {
    char path[SHELL_PATH];
    if (!state_path(path, sizeof path, slot)) return 0;
    const size_t snap = (size_t)api_state_size();
    const size_t total = STATE_SNAP_OFF + snap;
    uint8_t* b = (uint8_t*)std::calloc(1, total);
    if (!b) return 0;
    bool ok = api_state_save(b + STATE_SNAP_OFF) != 0;
    if (ok) {
        std::memcpy(b, magic, 8);
        std::strncpy((char*)b + 8, game->id, ID_FIELD);
        b[8 + ID_FIELD] = 0;  // byte 15 is set next; the id keeps at most 6 characters
        b[15] = (uint8_t)(g_difficulty + 1);
        SDL_Time now = 0;
        SDL_GetCurrentTime(&now);
        int64_t t = (int64_t)now;
        std::memcpy(b + 16, &t, 8);  // little-endian hosts only
        static uint32_t thumb[STATE_THUMB_W * STATE_THUMB_H];
        state_thumbnail(frame_out.fb, FB_W, frame_out.fb_w, thumb);
        std::memcpy(b + STATE_HEADER, thumb, sizeof thumb);
        ok = write_replace(path, b, total, ready, ready_ctx);
    }
    std::free(b);
    if (slot < STATE_GRID_SLOTS) slot_known[slot] = 0;
    return ok ? 1 : 0;
}

}  // namespace

int write_state(int slot) { return write_state_then(slot, nullptr, nullptr); }

void save_slot(int slot) {
    if (!write_state(slot)) say("Could not save state");
    else if (slot == 0) say("Quick saved");
    else sayf("Saved to slot %d", slot);
}

int load_slot(int slot) {
    char path[SHELL_PATH];
    size_t size = 0;
    uint8_t* d = state_path(path, sizeof path, slot) ? read_whole(path, &size) : nullptr;
    if (!d) {
        say("That slot is empty");
        return 0;
    }
    const size_t snap = (size_t)api_state_size();
    StateCheck chk;
    if (!state_check(d, size, game->id, snap, &chk)) {
        std::free(d);
        say("That state is from another version");
        return 0;
    }
    // The snapshot load is all-or-nothing on its own; the backup also
    // covers a refusal that leaves anything behind.
    uint8_t* backup = (uint8_t*)std::malloc(snap);
    const bool have_backup = backup && api_state_save(backup);
    if (!have_backup || !api_state_load(d + chk.snap_off)) {
        if (have_backup) api_state_load(backup);
        std::free(backup);
        std::free(d);
        say("That state is from another version");
        return 0;
    }
    std::free(backup);
    std::free(d);
    if (aud) SDL_ClearAudioStream(aud);
    stop_music_players();
    rw_clear();
    watch_reset = 0;
    load_fresh = 1;
    if (chk.difficulty >= 0) {
        g_difficulty = difficulty_set = chk.difficulty;
        clear_damage_window();
    }
    say(slot == STATE_RESUME ? "Welcome back" : slot == 0 ? "Quick state loaded" : "State loaded");
    return 1;
}

int slot_info(int slot, char* label, int size, SDL_Texture** thumb) {
    if (slot < 0 || slot >= STATE_GRID_SLOTS) return 0;
    if (!slot_known[slot]) {
        slot_known[slot] = 1;
        slot_has[slot] = 0;
        slot_when[slot][0] = 0;
        if (slot_tex[slot]) SDL_DestroyTexture(slot_tex[slot]);
        slot_tex[slot] = nullptr;
        char path[SHELL_PATH];
        size_t n = 0;
        uint8_t* d = state_path(path, sizeof path, slot) ? read_whole(path, &n) : nullptr;
        if (d) {
            slot_has[slot] = 1;
            int64_t t = 0;
            int diff = -1;
            if (n >= STATE_SNAP_OFF && std::memcmp(d, magic, 8) == 0) {
                std::memcpy(&t, d + 16, 8);
                diff = d[15] >= 1 && d[15] <= 3 ? d[15] - 1 : -1;
                if (ren) {
                    slot_tex[slot] = SDL_CreateTexture(ren, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STATIC,
                                                       STATE_THUMB_W, STATE_THUMB_H);
                    if (slot_tex[slot]) {
                        SDL_UpdateTexture(slot_tex[slot], nullptr, d + STATE_HEADER, STATE_THUMB_W * 4);
                        SDL_SetTextureScaleMode(slot_tex[slot], SDL_SCALEMODE_LINEAR);
                    }
                }
            } else {
                SDL_PathInfo info;
                if (SDL_GetPathInfo(path, &info)) t = info.modify_time;
            }
            SDL_DateTime dt;
            if (t != 0 && SDL_TimeToDateTime(t, &dt, true))
                std::snprintf(slot_when[slot], sizeof slot_when[slot], "%04d-%02d-%02d %02d:%02d%s%s", dt.year,
                              dt.month, dt.day, dt.hour, dt.minute, diff >= 0 ? "|" : "",
                              diff >= 0 ? diff_names[diff] : "");
            std::free(d);
        }
    }
    if (label && size > 0) std::snprintf(label, (size_t)size, "%s", slot_when[slot]);
    if (thumb) *thumb = slot_tex[slot];
    return slot_has[slot];
}

void autosave(const char* reason) {
    if (!g_set.autosave || !game) return;
    AutosavePaths a;
    int ok = 0;
    if (state_path(a.p[0], sizeof a.p[0], 9) && state_path(a.p[1], sizeof a.p[1], 10) &&
        state_path(a.p[2], sizeof a.p[2], 11))
        ok = write_state_then(9, rotate_autosaves, &a);
    slot_known[10] = slot_known[11] = 0;
    char msg[96];
    if (ok) std::snprintf(msg, sizeof msg, "Autosaved: %s", reason);
    else std::snprintf(msg, sizeof msg, "Autosave failed (%s)", reason);
    say(msg);
}

void slot_cache_forget_all(void) {
    for (int i = 0; i < STATE_GRID_SLOTS; i++) slot_known[i] = 0;
}
