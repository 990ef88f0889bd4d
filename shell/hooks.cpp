/*
 * Stands between the running game and the host's sound, rumble and damage rules. hooks_install
 * registers four hooks; the game's requests for effects, songs, hits and shots arrive there, pass
 * gate_closed, and are either answered by the host or left to the game. A sound hook returning 0
 * leaves the request to the game. Songs try the user's files first, then, for one game, Amiga
 * modules; genesis_on carries between requests whether the game's own song was left playing.
 */
#include "shell/hooks.h"

#include <SDL3/SDL.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "amiga/catalogue.h"
#include "amiga/mod_player.h"
#include "amiga/musicpack.h"
#include "amiga/sfx_mixer.h"
#include "games/records.h"
#include "machine/bus.h"
#include "machine/cpu.h"
#include "machine/game.h"
#include "machine/hostvars.h"
#include "shell/callbacks.h"
#include "shell/clock.h"
#include "shell/input.h"
#include "shell/settings.h"
#include "shell/shell.h"

int (*hooks_menu_open)(void);
SfxMapEntry sfxmap[SFXMAP_MAX];
int32_t nsfxmap;
MusicMapEntry musmap[MUSMAP_MAX];
int32_t nmusmap;
DamageWindow dmg_win;
int32_t lab_last = -1, lab_hist[6], lab_nhist, lab_mus = -1;
uint64_t lab_flash;
// Holds the module's name, "custom" for a user's file, or nothing after module_stop. music_play
// compares it to avoid restarting a module.
char mus_playing[24];
int32_t genesis_on;

const SfxDefault sfx_defaults[SFX_DEFAULTS] = {
    {"sarnel", 0, "aC390A9BD0DAA74B1", 17052},    {"sarnel", 2, "a8B30C7E4E37AC8D6", 7989},
    {"sarnel", 14, "a8B30C7E4E37AC8D6", 7989},    {"sarnel", 31, "a55B40A7AF4AD31FD", 2419},
    {"sarnel", 29, "aC390A9BD0DAA74B1", 17052},   {"sarnel", 13, "a8B30C7E4E37AC8D6", 7989},
    {"sarnel", 30, "a8B30C7E4E37AC8D6", 7989},    {"sarnel", 1100, "a55B40A7AF4AD31FD", 2419},
    {"sarnel", 10, "a7463DDEE03CB1AF6", 8465},    {"sarnel", 12, "a3EBB4F38B729CA4B", 4144},
    {"sarnel", 17, "aB7023AA2CCC5D007", 2013},    {"sarnel", 25, "aB7023AA2CCC5D007", 2013},
    {"sarnel", 1001, "aD4ACBDEFDE9A78D0", 7389},  {"sarnel", 1003, "a088F2E181897E676", 7389},
    {"sarnel", 1004, "a9B4AABD5FDDAE701", 6356},  {"sarnel", 1007, "a088F2E181897E676", 7389},
    {"morvai", 1007, "a088F2E181897E676", 7389},  {"ruvol", 1007, "a088F2E181897E676", 7389},
    {"sarnel", 1005, "a3A2622894A743146", 8867},  {"sarnel", 1006, "aE438223EA486634C", 8475},
    {"sarnel", 1010, "aCF1D882ECEBF7CCE", 7389},
};

// Keys are the numbers host_music_hook derives, not always the game's own: song 4 requested while
// g_music_ctx is 1 is looked up as 100004 and gives "briefing".
const MusicDefault music_defaults[MUSIC_DEFAULTS] = {
    {105, "datitle"},     {117, "datitle"},     {9, "story1"},        {107, "industry"},
    {3, "main"},          {106, "news"},        {110, "news"},        {100117, "briefing"},
    {100104, "briefing"}, {100004, "briefing"}, {100109, "briefing"}, {300003, "death"},
    {118, "winlevel"},    {2, "death"},         {108, "end"},         {10, "end"},
};

namespace {

// The first game's weapon records in its RAM, as the game hands them in A4.
constexpr uint32_t WEAPON_RECORDS = 0x95F86;
constexpr uint32_t WEAPON_STRIDE = 30;

struct AmigaWeapon {
    int32_t effect, pitch_mode;   // -1 random between the periods, 0 first, 1 second
};
// Indexed by weapon_record. The effect number becomes the description play_weapon searches for, so
// entry 1, {4, 1}, plays "fx 4" at its second period.
const AmigaWeapon amiga_weapons[AMIGA_WEAPONS] = {
    {1, -1}, {4, 1},  {4, 0},  {19, -1}, {19, -1}, {19, -1}, {19, -1}, {19, -1}, {4, 1},
    {4, 1},  {4, 1},  {4, -1}, {4, 1},   {4, 1},   {12, -1}, {13, -1}, {14, -1}, {19, -1},
};

// Factors for the two kinds of hit, and the share of full armor that may be lost within 60 frames.
// g_difficulty 0 and 1 index the table; other difficulties leave damage alone.
struct DifficultyRow {
    float bullet, missile, cap_share;
};
const DifficultyRow difficulty_tab[2] = {{0.35f, 0.60f, 0.15f}, {0.55f, 0.80f, 0.25f}};

struct RumbleRow {
    float low, high;
    int32_t ms;
};
const RumbleRow fire_rumble[3] = {{0.05f, 0.30f, 70}, {0.30f, 0.55f, 110}, {0.65f, 0.90f, 220}};

int32_t last_id;
bool log_sfx, log_caller, log_dmg, log_fire, log_rumble;

// Both ends are included: SDL_rand(n) yields 0 to n - 1, hence the + 1.
int builtin_pick(int lo, int hi) { return lo + (int)SDL_rand((Sint32)(hi - lo + 1)); }
int (*pick_random)(int, int) = builtin_pick;

// While this is true the hooks change nothing. It also covers a null game, so the hooks must call
// it before they touch game.
bool gate_closed(void) { return !game || sandbox || extracting || att_on; }

bool is_sarnel(void) { return game && std::strcmp(game->id, "sarnel") == 0; }

float effect_volume(void) { return (float)g_set.amiga_vol / 100.0f * 0.6f; }

const SfxMapEntry* sfx_lookup(int effect) {
    if (!game) return nullptr;
    for (int i = 0; i < nsfxmap; i++)
        if (sfxmap[i].effect == effect && std::strcmp(sfxmap[i].game, game->id) == 0) return &sfxmap[i];
    return nullptr;
}

const AmigaSample* sample_named(const char* name) {
    int32_t i = amiga_sample_find(name);
    return i < 0 ? nullptr : amiga_sample_at(i);
}

const AmigaSample* sample_described(const char* desc) {
    for (int32_t i = 0; i < amiga_sample_count(); i++) {
        const AmigaSample* s = amiga_sample_at(i);
        if (s && std::strcmp(s->description, desc) == 0) return s;
    }
    return nullptr;
}

// The weapon record A4 points at exactly, or -1.
int weapon_record(uint32_t a4) {
    if (a4 < WEAPON_RECORDS) return -1;
    uint32_t off = a4 - WEAPON_RECORDS;
    // The pointer must hit the start of a record: 60 bytes past the base is record 2, 61 bytes is
    // -1.
    if (off % WEAPON_STRIDE != 0 || off / WEAPON_STRIDE >= AMIGA_WEAPONS) return -1;
    return (int)(off / WEAPON_STRIDE);
}

bool weapon_effect(int e) { return e == 0 || e == 2 || e == 13 || e == 14 || e == 29 || e == 30 || e == 1100; }

void lab_note_effect(int e) {
    lab_last = e;
    // A repeat of the newest effect adds no entry, so 5, 5, 7 leaves 7, 5. The newest comes first
    // and the sixth drops off.
    if (lab_nhist > 0 && lab_hist[0] == e) return;
    std::memmove(&lab_hist[1], &lab_hist[0], 5 * sizeof lab_hist[0]);
    lab_hist[0] = e;
    if (lab_nhist < 6) lab_nhist++;
}

void lab_note_song(int t) {
    lab_mus = t;
    lab_flash = clock_now_ns() + 1500000000ull;
}

// A weapon's own Amiga sample at the pitch its record asks for; false when
// the catalogue has no such sample or its periods are unusable.
bool play_weapon(int e, int k) {
    char desc[24];
    std::snprintf(desc, sizeof desc, "fx %d", amiga_weapons[k].effect);
    const AmigaSample* s = sample_described(desc);
    // Rejecting zero periods here also protects the division below.
    if (!s || s->period_a <= 0 || s->period_b <= 0) return false;
    int mode = amiga_weapons[k].pitch_mode;
    int period = mode == 0 ? s->period_a
                 : mode == 1 ? s->period_b
                             : pick_random(s->period_a < s->period_b ? s->period_a : s->period_b,
                                           s->period_a < s->period_b ? s->period_b : s->period_a);
    // A shorter period means a higher rate: 200 gives 17734 Hz, while 126 would give 28149 and is
    // held at 28000.
    int rate = (int)(3546895 / period);
    if (rate > 28000) rate = 28000;
    sfx_play(e, s->data, s->length, rate, effect_volume());
    if (log_sfx) SDL_Log("sfx %d (weapon %d) -> Amiga %s at %d Hz (frame %llu)", e, k, s->name, rate,
                         (unsigned long long)g_frame);
    return true;
}

void module_stop(void) {
    mod_stop();
    mus_playing[0] = 0;
}

// The end step once the host's own music started: the game silences its
// song when the console one was playing, else it skips the request.
int host_started(void) {
    // Gives 2 when the game's own song was on and 1 otherwise. Clearing the flag makes the next
    // replacement return 1, as there is no longer a song to silence.
    int r = genesis_on + 1;
    genesis_on = 0;
    return r;
}

}  // namespace

void hooks_set_random(int (*pick)(int lo, int hi)) { pick_random = pick ? pick : builtin_pick; }

void clear_damage_window(void) { std::memset(&dmg_win, 0, sizeof dmg_win); }

// Finds the user's file for the song (or its alternative, -1 none) in folder
// and starts it at the custom music volume, looping or not; 1 when it
// started. A refused file is logged and, once per file and run, shown; the
// player remembers it, so asking again costs no second decode.
int custom_music_start(const char* folder, int song, int alt, const char* name, int loop) {
    static char path[MUSICPACK_PATH_MAX + 1];
    // The alternative is searched only after the song itself has no file, and its search writes
    // path anew.
    if (!musicpack_find(folder, song, name, path, sizeof path) &&
        (alt < 0 || !musicpack_find(folder, alt, name, path, sizeof path)))
        return 0;
    musicpack_set_volume((float)g_set.custom_music_vol / 100.0f);
    if (musicpack_start(path, 53267, loop)) return 1;
    if (musicpack_error_new()) {
        SDL_Log("custom music: %s: %s", path, musicpack_error());
        const char* slash = std::strrchr(path, '/');
        sayf("Could not play %s", slash ? slash + 1 : path);
    }
    return 0;
}
void custom_music_stop(void) { musicpack_stop(); }

void stop_music_players(void) {
    module_stop();
    custom_music_stop();
}

void hooks_reset_music(void) {
    // Forgotten so that song 3 in a new session is not taken for the one that follows 7280.
    last_id = 0;
    genesis_on = 0;
}

void rumble(float low, float high, int ms) {
    if (g_set.rumble <= 0 || (hooks_menu_open && hooks_menu_open())) return;
    float s = (float)g_set.rumble / 100.0f;
    // The square root lifts weak values more than strong ones: 0.30 becomes about 0.55, then 0.27
    // with the setting at 50. Effects shorter than 70 ms are lengthened to 70.
    float l = std::sqrt(low) * s, h = std::sqrt(high) * s;
    uint32_t d = (uint32_t)(ms > 70 ? ms : 70);
    if (log_rumble) SDL_Log("rumble %.2f %.2f %d ms frame %llu", (double)l, (double)h, (int)d, (unsigned long long)g_frame);
    input_rumble(l, h, d);
}

void play_mapped(int effect) {
    const SfxMapEntry* m = sfx_lookup(effect);
    if (!m) return;
    const AmigaSample* s = sample_named(m->sample);
    if (!s) return;
    sfx_play(effect, s->data, s->length, m->rate, effect_volume());
}

const char* music_module(int song) {
    if (!game) return nullptr;
    // The user's map wins over the defaults. An entry of "genesis" returns null at once, which
    // keeps the game's own song even where a default module exists.
    for (int i = 0; i < nmusmap; i++)
        if (musmap[i].song == song && std::strcmp(musmap[i].game, game->id) == 0)
            return std::strcmp(musmap[i].module, "genesis") == 0 ? nullptr : musmap[i].module;
    if (!is_sarnel()) return nullptr;
    for (const MusicDefault& d : music_defaults)
        if (d.song == song) return d.module;
    return nullptr;
}

int music_play(int song) {
    const char* name = music_module(song);
    if (!name) return 0;
    const AmigaModule* m = amiga_module_at(amiga_module_find(name));
    if (!m || !m->data) return 0;
    mod_set_volume((float)g_set.amiga_music_vol / 100.0f);
    // Songs that share a module, such as 106 and 110 with "news", let it run on instead of
    // starting it over. The volume is set before this check, so a changed setting still takes
    // effect.
    if (std::strcmp(mus_playing, m->name) == 0 && mod_playing()) return 1;
    std::snprintf(mus_playing, sizeof mus_playing, "%s", m->name);
    return mod_start(m->data, m->size, 53267, std::strcmp(m->name, "death") != 0);
}

int custom_music_play(int song) {
    if (!game) return 0;
    const char* name = nullptr;
    int alt = -1;
    bool once = false;
    if (is_sarnel()) {
        if (song >= 300000) name = "game over";
        else if (song >= 100000) name = "briefing";
        else switch (song) {
            case 2: name = "mission failed"; break;
            case 3: name = "bunker"; break;
            case 9: name = "story"; break;
            case 10: name = "ending"; alt = 108; break;
            case 108: name = "ending"; alt = 10; break;
            case 105: name = "title"; alt = 117; break;
            case 117: name = "title"; alt = 105; break;
            case 107: name = "refinery"; break;
            case 118: name = "campaign complete"; break;
            case 7280: name = "life lost"; break;
            default: break;
        }
        // These songs play through once; the rest loop. Of the numbers from 300000 up, 300003
        // alone is listed, the value host_music_hook makes for song 3 after 7280.
        once = song == 2 || song == 118 || song == 7280 || song == 300003;
    } else if (std::strcmp(game->id, "morvai") == 0) {
        name = song == 10 ? "mission" : song == 20 ? "title" : song == 25 ? "flying" : song == 31 ? "story" : nullptr;
        // Song 26 has no name above, so the file search gets a null name and just the number.
        once = song == 26;
    } else {
        name = song == 7 ? "briefing" : song == 15 ? "title" : song == 14 ? "intro" : nullptr;
        once = song == 26;
    }
    char folder[SHELL_PATH_EXT + 16];
    if (!fmt_fit(folder, sizeof folder, "%s%s/", music_dir, game->id)) return 0;
    if (!custom_music_start(folder, song, alt, name, !once)) return 0;
    std::snprintf(mus_playing, sizeof mus_playing, "custom");
    if (log_sfx) SDL_Log("music %d -> custom %s", song, name ? name : "");
    return 1;
}

int host_sfx_hook(int e) {
    if (gate_closed()) return 0;
    if (g_sound_lab) lab_note_effect(e);
    uint32_t a4 = R.a[4];
    bool sarnel = is_sarnel();
    // Any address inside the first three records counts here, unlike weapon_record, which wants an
    // exact start. This comes before the Amiga sound checks, so shots rumble even with those
    // sounds off.
    if (sarnel && (e == 0 || e == 2 || e == 14) && a4 >= WEAPON_RECORDS && a4 < WEAPON_RECORDS + 3 * WEAPON_STRIDE) {
        const RumbleRow& r = fire_rumble[(a4 - WEAPON_RECORDS) / WEAPON_STRIDE];
        rumble(r.low, r.high, r.ms);
    }
    if (log_caller)
        SDL_Log("sfx req %d from %06X a0=%06X a4=%06X (frame %llu)", e, (unsigned)gen_read32(R.a[7] + 56),
                (unsigned)R.a[0], (unsigned)a4, (unsigned long long)g_frame);
    if (!g_set.amiga_sfx || amiga_sample_count() == 0) return 0;
    const SfxMapEntry* m = sfx_lookup(e);
    // With no mapping, or a sample the catalogue lacks, the game plays its own effect.
    if (!m || !sample_named(m->sample)) return 0;
    int k = weapon_record(a4);
    // A builtin mapping prefers the sample of the weapon being fired. If play_weapon cannot supply
    // it, the mapped sample below is played instead.
    if (m->builtin && weapon_effect(e) && k >= 0 && play_weapon(e, k)) return 1;
    play_mapped(e);
    if (log_sfx) SDL_Log("sfx %d -> Amiga %s (frame %llu)", e, m->sample, (unsigned long long)g_frame);
    return 1;
}

int host_music_hook(int s) {
    if (gate_closed()) return 0;
    if (!is_sarnel()) {
        if (s < 0) return 0;
        if (std::strcmp(game->id, "morvai") == 0 && s >= 48) return 0;
        if (log_sfx) SDL_Log("music %d (frame %llu)", s, (unsigned long long)g_frame);
        // Song 0 is a stop request: the host's player stops, and returning 0 lets the game handle
        // the request too.
        if (s == 0) {
            custom_music_stop();
            genesis_on = 0;
            return 0;
        }
        if (g_sound_lab) lab_note_song(s);
        if (g_set.custom_music && custom_music_play(s)) return host_started();
        custom_music_stop();
        genesis_on = 1;
        return 0;
    }
    // Returns before last_id is updated, so 7280, then a stop, then 3 still counts as song 3
    // following 7280.
    if (s == 0 || s == 100) {
        stop_music_players();
        genesis_on = 0;
        return 0;
    }
    // The 7280 case is tested first and so wins over the context: song 3 after 7280 becomes 300003
    // even when g_music_ctx is 1.
    int t = (s == 3 && last_id == 7280) ? 300003 : g_music_ctx == 1 ? s + 100000 : s;
    // Keeps the requested number, not the derived t, because the test above compares with the
    // plain 7280.
    last_id = s;
    if (g_sound_lab) lab_note_song(t);
    if (log_sfx) {
        const char* m = music_module(t);
        SDL_Log("music %d -> %s (frame %llu)", t, m ? m : "genesis", (unsigned long long)g_frame);
    }
    if (g_set.custom_music && custom_music_play(t)) {
        // Uses mod_stop, not module_stop, which would wipe the "custom" just stored in
        // mus_playing.
        mod_stop();
        return host_started();
    }
    if (g_set.amiga_music && music_play(t)) {
        custom_music_stop();
        return host_started();
    }
    stop_music_players();
    // Song 7280 leaves the flag as it was, so it alone does not make the next replacement return
    // 2.
    if (s != 7280) genesis_on = 1;
    return 0;
}

// Scales a hit, then limits the total over 60 frames. With 100 full armor on difficulty 0 the
// limit is 15: bullets of 20 scale to 7, so a quick series costs 7, 7, 1, then 0. Unclassified
// hits, and those without a HUD reading, keep their full damage.
int host_damage_hook(uint32_t target, uint32_t source, int d) {
    if (gate_closed() || !game->hit_class || !game->hud || d <= 0 || g_difficulty < 0 || g_difficulty >= 2) return d;
    int c = game->hit_class(target, source);
    if (c < 0) return d;
    HudStatus hs{};
    if (!game->hud(&hs)) return d;
    // A hit worth the whole armor or more passes unscaled and is not entered in the window.
    if (d >= hs.armor_max) return d;
    const DifficultyRow& row = difficulty_tab[g_difficulty];
    int scaled = (int)((float)d * (c == 0 ? row.bullet : row.missile) + 0.5f);
    // Rounding could turn a small hit into nothing; here it still costs 1, though the limit below
    // may reduce it to 0.
    if (scaled < 1) scaled = 1;
    int cap = (int)((float)hs.armor_max * row.cap_share);
    int sum = 0;
    for (int i = 0; i < dmg_win.count; i++)
        if (dmg_win.stamp[i] <= g_frame && g_frame - dmg_win.stamp[i] < 60) sum += dmg_win.amount[i];
    // A limit of 0, as with a full armor of 6 at a share of 0.15, switches the limit off rather
    // than blocking all damage.
    int result = (cap <= 0 || sum + scaled <= cap) ? scaled : (cap - sum > 0 ? cap - sum : 0);
    if (result != 0) {
        dmg_win.stamp[dmg_win.next] = g_frame;
        dmg_win.amount[dmg_win.next] = result;
        // The window is a ring of 64: once full, a new hit replaces the oldest.
        dmg_win.next = (dmg_win.next + 1) % 64;
        if (dmg_win.count < 64) dmg_win.count++;
    }
    if (log_dmg)
        SDL_Log("hit %d -> %d (%s, last second %d of %d) frame %llu", d, result, c == 0 ? "bullet" : "missile", sum,
                cap, (unsigned long long)g_frame);
    return result;
}

void host_fire_hook(uint32_t shooter, uint32_t weapon) {
    if (gate_closed() || !game->weapon_index) return;
    int k = game->weapon_index(shooter, weapon);
    if (log_fire)
        SDL_Log("fire %d frame %llu (shooter %06X weapon %06X)", k, (unsigned long long)g_frame,
                (unsigned)(shooter & 0xFFFFFF), (unsigned)(weapon & 0xFFFFFF));
    // Indexes 0 to 2 have a rumble row; anything else, including a negative index, is ignored.
    if (k >= 0 && k <= 2) rumble(fire_rumble[k].low, fire_rumble[k].high, fire_rumble[k].ms);
}

void hooks_install(void) {
    // The variables are read once, here, and their presence is enough: even an empty value turns
    // the log on.
    log_sfx = SDL_getenv("SA_SFX_DEBUG") != nullptr;
    log_caller = SDL_getenv("SA_SFX_CALLER") != nullptr;
    log_dmg = SDL_getenv("SA_DMG_LOG") != nullptr;
    log_fire = SDL_getenv("SA_FIRE_LOG") != nullptr;
    log_rumble = SDL_getenv("SA_RUMBLE_LOG") != nullptr;
    g_sfx_hook = host_sfx_hook;
    g_music_hook = host_music_hook;
    g_damage_hook = host_damage_hook;
    g_fire_hook = host_fire_hook;
}
