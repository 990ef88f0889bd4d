// The program's command line and debug switches: test and debug options
// read once at start-up into one record (the SA_ switches of the
// environment with them). Parsing only fills the record; acting on it is the
// job of start-up, the frame loop, the callbacks and the test facilities.
#pragma once
#include <cstdint>

struct PokeEntry {
    uint64_t tick;
    uint32_t addr;   // work-RAM address; only the low 16 bits count
    uint16_t value;
};

struct ScriptedEvent {
    uint64_t tick;
    char text[200];
};

enum { CMD_POKES = 16, CMD_EVENTS = 64, CMD_EVENTS_USED = 63 };

// The SA_ environment switches; a switch is on when its variable is set at
// all. The audio dump (SA_AUDIO_DUMP) is the audio pump's own: it opens its
// file at the first block it mixes.
struct DebugSwitches {
    int32_t spr_log;           // SA_SPR_LOG: sprites with odd x words
    int32_t ghost_log;         // SA_GHOST_LOG: sprites the wide x keeps off the right
    int32_t pc_log;            // SA_PC_LOG: PC and the game's state words
    int32_t vel_log;           // SA_VEL_LOG: the player's velocity
    int32_t scene_log;         // SA_SCENE_LOG: each scene record shown
    int32_t ws_log;            // SA_WS_LOG: the play decision at vertical blank
    int32_t pos_log;           // SA_POS_LOG: the player's minimap position
    int32_t nine_bit_sprites;  // SA_9BIT_SPRITES: no wide sprite x in play
    int32_t sweep;             // SA_SWEEP: the tour runs while in play
    int32_t profile;           // SA_PROFILE: render time at exit
    int32_t movies;            // SA_MOVIES: the Amiga movie screen before play
    int32_t prompt;            // SA_PROMPT: continue prompt and picker in scripted and direct starts
    const char* rom_poke;      // SA_ROM_POKE: ROM words written at frame 3000
    const char* scene_shots;   // SA_SCENE_SHOTS: folder for scene pictures
    int32_t extract_frames;    // SA_EXTRACT_FRAMES: frames of every extraction pass (0: the full passes)
};

struct ShellOptions {
    int64_t max_ticks;               // --frames; nonzero: scripted, unpaced, on-screen timers count passes
    int32_t opt_make_pack;
    int32_t opt_extract;
    int32_t opt_extract_campaign;    // -1: every campaign
    PokeEntry pokes[CMD_POKES];
    int32_t npokes;
    ScriptedEvent keys[CMD_EVENTS];  // row 63 is the spare that is never used
    int32_t nkeys;
    ScriptedEvent shots[CMD_EVENTS];
    int32_t nshots;
    uint64_t rw_test_at;             // --rewind-at window
    uint64_t rw_test_n;
    int32_t shot_every;
    const char* shot_dir;
    const char* rom_path;            // last bare argument
    const char* inputs_path;
    int32_t cheats_given;
    int32_t cheat[4];                // god, fuel, ammunition, lives
    int32_t campaign_given;
    int32_t campaign;
    int32_t sound_lab;
    DebugSwitches dbg;
};

extern ShellOptions opt;

// Fills o from argv[1..argc-1] (o is reset first).
void cmdline_parse(int argc, char** argv, ShellOptions* o);
// Reads the SA_ switches into o->dbg.
void cmdline_read_env(ShellOptions* o);
