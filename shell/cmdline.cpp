#include "shell/cmdline.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

ShellOptions opt;

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "T:TEXT": T read as decimal up to the first non-digit, the text after the
// first colon (empty without one), cut to 199 characters.
void add_event(ScriptedEvent* rows, int32_t* count, const char* v) {
    ScriptedEvent* e = &rows[*count < CMD_EVENTS_USED ? *count : CMD_EVENTS_USED];
    e->tick = std::strtoull(v, nullptr, 10);
    const char* colon = std::strchr(v, ':');
    std::snprintf(e->text, sizeof e->text, "%s", colon ? colon + 1 : "");
    if (*count < CMD_EVENTS_USED) *count += 1;
}

bool parse_u64(const char* s, uint64_t* out) {
    if (!is_digit(*s)) return false;
    char* end = nullptr;
    *out = std::strtoull(s, &end, 10);
    return end != s;
}

}  // namespace

void cmdline_parse(int argc, char** argv, ShellOptions* o) {
    std::memset(o, 0, sizeof *o);
    o->opt_extract_campaign = -1;
    o->rw_test_at = ~uint64_t{0};
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        const bool has1 = i + 1 < argc;
        const char* v = has1 ? argv[i + 1] : nullptr;
        if (std::strcmp(a, "--frames") == 0) {
            if (has1) {
                o->max_ticks = std::strtoll(v, nullptr, 10);
                i++;
            }
        } else if (std::strcmp(a, "--make-hd-pack") == 0) {
            o->opt_make_pack = 1;
        } else if (std::strcmp(a, "--extract") == 0) {
            o->opt_extract = 1;
            if (has1 && v[0] != '-' && is_digit(v[0])) {
                o->opt_extract_campaign = (int32_t)std::strtol(v, nullptr, 10);
                i++;
            }
        } else if (std::strcmp(a, "--cheats") == 0) {
            if (has1) {
                o->cheats_given = 1;
                const char letters[4] = {'g', 'f', 'a', 'l'};
                for (int k = 0; k < 4; k++) o->cheat[k] = std::strchr(v, letters[k]) ? 1 : 0;
                i++;
            }
        } else if (std::strcmp(a, "--campaign") == 0) {
            if (has1) {
                o->campaign_given = 1;
                o->campaign = (int32_t)std::strtol(v, nullptr, 10);
                i++;
            }
        } else if (std::strcmp(a, "--poke") == 0) {
            if (has1) {
                unsigned long long t;
                unsigned addr, val;
                if (o->npokes < CMD_POKES && std::sscanf(v, "%llu:%x:%x", &t, &addr, &val) == 3) {
                    o->pokes[o->npokes++] = PokeEntry{t, addr, (uint16_t)val};
                }
                i++;
            }
        } else if (std::strcmp(a, "--sound-lab") == 0) {
            o->sound_lab = 1;
        } else if (std::strcmp(a, "--rewind-at") == 0) {
            if (has1) {
                uint64_t t = 0, n = 60;
                if (parse_u64(v, &t)) {
                    const char* colon = std::strchr(v, ':');
                    if (colon && !parse_u64(colon + 1, &n)) n = 60;
                    o->rw_test_at = t;
                    o->rw_test_n = n;
                }
                i++;
            }
        } else if (std::strcmp(a, "--shot-every") == 0) {
            if (i + 2 < argc) {
                o->shot_every = (int32_t)std::strtol(v, nullptr, 10);
                o->shot_dir = argv[i + 2];
                i += 2;
            }
        } else if (std::strcmp(a, "--inputs") == 0) {
            if (has1) {
                o->inputs_path = v;
                i++;
            }
        } else if (std::strcmp(a, "--key") == 0) {
            if (has1) {
                add_event(o->keys, &o->nkeys, v);
                i++;
            }
        } else if (std::strcmp(a, "--screen-shot") == 0) {
            if (has1) {
                add_event(o->shots, &o->nshots, v);
                i++;
            }
        } else if (a[0] == '-') {
            // Unknown options are ignored.
        } else {
            o->rom_path = a;
        }
    }
}

void cmdline_read_env(ShellOptions* o) {
    DebugSwitches& d = o->dbg;
    d.spr_log = std::getenv("SA_SPR_LOG") != nullptr;
    d.ghost_log = std::getenv("SA_GHOST_LOG") != nullptr;
    d.pc_log = std::getenv("SA_PC_LOG") != nullptr;
    d.vel_log = std::getenv("SA_VEL_LOG") != nullptr;
    d.scene_log = std::getenv("SA_SCENE_LOG") != nullptr;
    d.ws_log = std::getenv("SA_WS_LOG") != nullptr;
    d.pos_log = std::getenv("SA_POS_LOG") != nullptr;
    d.nine_bit_sprites = std::getenv("SA_9BIT_SPRITES") != nullptr;
    d.sweep = std::getenv("SA_SWEEP") != nullptr;
    d.profile = std::getenv("SA_PROFILE") != nullptr;
    d.movies = std::getenv("SA_MOVIES") != nullptr;
    d.prompt = std::getenv("SA_PROMPT") != nullptr;
    d.rom_poke = std::getenv("SA_ROM_POKE");
    d.scene_shots = std::getenv("SA_SCENE_SHOTS");
    const char* ef = std::getenv("SA_EXTRACT_FRAMES");
    const long frames = ef ? std::strtol(ef, nullptr, 10) : 0;
    d.extract_frames = frames > 0 && frames <= 1000000 ? (int32_t)frames : 0;
}
