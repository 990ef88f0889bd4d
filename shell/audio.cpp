#include "shell/audio.h"

#include <SDL3/SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "amiga/mod_player.h"
#include "amiga/musicpack.h"
#include "amiga/sfx_mixer.h"
#include "shell/hooks.h"
#include "shell/machine_api.h"
#include "shell/shell.h"

namespace {

int16_t buf[AUDIO_BLOCK * 2];
float gain = 1.0f;
bool dump_tried;
FILE* dump;
uint64_t pumped;

// The objective jingle is the one module the console is ducked under.
bool jingle_playing(void) { return mod_playing() && std::strcmp(mus_playing, "obj") == 0; }
// Each adds its sound into the block with saturation.
void mix_modules(int16_t* b, int n) { mod_mix(b, n); }
void mix_custom_music(int16_t* b, int n) { musicpack_mix(b, n); }
void mix_samples(int16_t* b, int n) { sfx_mix(b, n); }

}  // namespace

float audio_duck(int16_t* s, int n, float g, float target) {
    for (int i = 0; i < n; i++) {
        g = g + (target - g) * 0.0004f;
        s[2 * i] = (int16_t)(int)((float)s[2 * i] * g);
        s[2 * i + 1] = (int16_t)(int)((float)s[2 * i + 1] * g);
    }
    return g;
}

float audio_drift_ratio(double q, int* clear) {
    *clear = 0;
    if (q > 0.25) {
        *clear = 1;
        q = 0;
    }
    double r = 1.0 + (q - 0.05) * 0.2;
    if (r < 0.99) r = 0.99;
    if (r > 1.01) r = 1.01;
    return (float)r;
}

uint64_t audio_frames_pumped(void) { return pumped; }

void pump_audio(int queue) {
    for (;;) {
        int n = api_snd_read(reinterpret_cast<uint32_t*>(buf), AUDIO_BLOCK);
        if (n <= 0) break;
        gain = audio_duck(buf, n, gain, jingle_playing() ? 0.45f : 1.0f);
        mix_modules(buf, n);
        mix_custom_music(buf, n);
        mix_samples(buf, n);
        if (!dump_tried) {
            dump_tried = true;
            // A debug stream, not a saved file: it grows while the program
            // runs and tests read it before the process ends, so it is
            // written in place, block by block.
            const char* p = std::getenv("SA_AUDIO_DUMP");
            if (p && *p && !(dump = std::fopen(p, "wb"))) SDL_Log("SA_AUDIO_DUMP: cannot open %s", p);
        }
        if (dump && (std::fwrite(buf, 4, (size_t)n, dump) != (size_t)n || std::fflush(dump) != 0)) {
            // A short dump must not pass for the whole mix.
            SDL_Log("SA_AUDIO_DUMP: write failed; the dump stops here");
            std::fclose(dump);
            dump = nullptr;
        }
        pumped += (uint64_t)n;
        if (queue && aud) SDL_PutAudioStreamData(aud, buf, n * 4);
    }
    if (!aud) return;
    int clear = 0;
    float ratio = audio_drift_ratio((double)SDL_GetAudioStreamQueued(aud) / (double)AUDIO_BYTES_PER_SEC, &clear);
    if (clear) SDL_ClearAudioStream(aud);
    SDL_SetAudioStreamFrequencyRatio(aud, ratio);
}
