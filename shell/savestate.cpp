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
// failed write, a crash or a full disk.
bool write_replace(const char* path, const uint8_t* data, size_t n) {
    Bytes b{data, n};
    return file_replace(path, fill_bytes, &b) != 0;
}

// The three autosave files, newest first, and the two names a rotation
// uses on its way: the new autosave, whole, before it takes the first
// file's name, and the note that the rotation is under way.
struct AutosavePaths {
    char p[3][SHELL_PATH];
    char next[SHELL_PATH];
    char turn[SHELL_PATH];
};

void (*rotate_hook)(int step);

void rotate_step(int step) {
    if (rotate_hook) rotate_hook(step);
}

// A name is taken by anything at all, a dangling link included.
bool name_taken(const char* path) {
    std::error_code ec;
    const fs::file_type t = fs::symlink_status(utf8_path(path), ec).type();
    return t != fs::file_type::not_found && t != fs::file_type::none;
}

// The first file's name (states/<id>_auto1.state) gives the folder and the
// game for the other two names.
bool autosave_paths(AutosavePaths* a) {
    for (int i = 0; i < 3; i++)
        if (!state_path(a->p[i], sizeof a->p[i], 9 + i)) return false;
    const int stem = (int)std::strlen(a->p[0]) - (int)std::strlen("1.state");
    std::snprintf(a->next, sizeof a->next, "%.*s.next", stem, a->p[0]);
    std::snprintf(a->turn, sizeof a->turn, "%.*s.turn", stem, a->p[0]);
    return true;
}

// Moves the older autosaves one place along and the new one into the first
// place, the oldest dropping out. Runs once the new autosave and the note
// saying which older files there were are both on the disk, and again on
// the next look at the autosaves when a kill stopped it half-way: each move
// is made only while its file has not moved yet (a file's place tells,
// given which files there were), so finishing twice moves nothing twice.
// The autosaves are then the three of before the rotation or the three of
// after it, never a mix with a hole in it. A move that fails keeps the note,
// and the next look tries again.
bool finish_rotation(const AutosavePaths* a, int had1, int had2) {
    if (name_taken(a->next)) {
        // The second file still waits to move while the first has not
        // taken its place; without a second file the third drops out alone.
        if (had2 && name_taken(a->p[1]) && (!had1 || name_taken(a->p[0]))) {
            if (!file_move(a->p[1], a->p[2])) return false;
        } else if (!had2 && name_taken(a->p[2]) && !file_remove(a->p[2])) {
            return false;
        }
        rotate_step(3);
        if (had1 && name_taken(a->p[0]) && !file_move(a->p[0], a->p[1])) return false;
        rotate_step(4);
        if (!file_move(a->next, a->p[0])) return false;
        rotate_step(5);
    }
    if (!file_remove(a->turn)) return false;
    rotate_step(6);
    return true;
}

// Finishes a rotation a kill stopped. A new autosave without the note was
// never complete on the disk and goes; a note this program did not write
// goes too (what it would move cannot be known, so nothing moves). True
// when both names are free for the next autosave.
bool recover_rotation(const AutosavePaths* a) {
    if (name_taken(a->turn)) {
        uint8_t* d = nullptr;
        uint64_t n = 0;
        int had1 = -1, had2 = -1;
        if (file_read_all(a->turn, 1, 64, &d, &n) == FILE_OK)
            std::sscanf((const char*)d, "rotating %d %d", &had1, &had2);
        std::free(d);
        slot_known[9] = slot_known[10] = slot_known[11] = 0;
        if ((had1 == 0 || had1 == 1) && (had2 == 0 || had2 == 1)) return finish_rotation(a, had1, had2);
        std::fprintf(stderr, "%s is not an autosave note; it is removed\n", a->turn);
        if (!file_remove(a->turn)) return false;
    }
    return !name_taken(a->next) || file_remove(a->next);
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

// Why the last state write failed (an errno value), 0 when it failed
// before a file was tried.
int state_write_err = 0;

// The running game's state, written to path; 1 when written whole.
int write_state_at(const char* path) {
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
        ok = write_replace(path, b, total);
        if (!ok) state_write_err = file_replace_error();
    }
    std::free(b);
    return ok ? 1 : 0;
}

// An autosave slot's file is looked at only once any rotation a kill
// stopped is finished.
void recover_before_reading(int slot) {
    AutosavePaths a;
    if (slot >= 9 && slot <= 11 && game && autosave_paths(&a)) recover_rotation(&a);
}

}  // namespace

int write_state(int slot) {
    char path[SHELL_PATH];
    state_write_err = 0;
    const int ok = state_path(path, sizeof path, slot) && write_state_at(path);
    if (slot < STATE_GRID_SLOTS) slot_known[slot] = 0;
    return ok;
}

void save_slot(int slot) {
    if (!write_state(slot)) {
        // The file helper's cause (a full disk, a read-only folder) is what
        // the player can act on; a failure before any file was tried has none.
        if (state_write_err) sayf("Could not save state (%s)", std::strerror(state_write_err));
        else say("Could not save state");
    } else if (slot == 0) say("Quick saved");
    else sayf("Saved to slot %d", slot);
}

int load_slot(int slot) {
    recover_before_reading(slot);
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
        recover_before_reading(slot);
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
    // A rotation an earlier kill stopped is finished first: its new file
    // must not be written over.
    int ok = autosave_paths(&a) && recover_rotation(&a);
    if (ok) {
        const int had1 = name_taken(a.p[0]) ? 1 : 0, had2 = name_taken(a.p[1]) ? 1 : 0;
        rotate_step(0);
        ok = write_state_at(a.next);
        rotate_step(1);
        if (ok) {
            char note[32];
            const int n = std::snprintf(note, sizeof note, "rotating %d %d\n", had1, had2);
            ok = file_replace_bytes(a.turn, note, (size_t)n);
            // Without the note the new file was never there.
            if (!ok) file_remove(a.next);
        }
        rotate_step(2);
        if (ok) ok = finish_rotation(&a, had1, had2);
    }
    slot_known[9] = slot_known[10] = slot_known[11] = 0;
    char msg[96];
    if (ok) std::snprintf(msg, sizeof msg, "Autosaved: %s", reason);
    else std::snprintf(msg, sizeof msg, "Autosave failed (%s)", reason);
    say(msg);
}

void autosave_recover(void) { recover_before_reading(9); }

void autosave_set_step_hook(void (*hook)(int step)) { rotate_hook = hook; }

void slot_cache_forget_all(void) {
    for (int i = 0; i < STATE_GRID_SLOTS; i++) slot_known[i] = 0;
}
