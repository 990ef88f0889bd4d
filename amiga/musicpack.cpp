#include "amiga/musicpack.h"

#include <SDL3/SDL.h>
#include <ogg/ogg.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/files.h"

namespace {

struct Stream {
    int16_t* pcm;   // SDL allocation: the converter made it
    uint64_t frames, pos;
    int loop, rate, playing;
    float volume;
    char path[MUSICPACK_PATH_MAX + 1];
};
Stream mp{nullptr, 0, 0, 0, 0, 0, 1.0f, {0}};

double max_seconds = MUSICPACK_MAX_SECONDS;
char reason[240];
int reason_new;

// Files that failed, so a song that keeps being asked for is not decoded
// again every time; a changed file (size or time) is tried afresh.
struct Failure {
    char path[MUSICPACK_PATH_MAX + 1];
    uint64_t size;
    int64_t mtime_ns;
    char why[sizeof reason];
};
constexpr int FAILURES = 32;
Failure failures[FAILURES];
int nfailures, next_failure;

// The extension: from the last '.' of the file name (not of a folder).
const char* extension_of(const char* path) {
    const char* slash = std::strrchr(path, '/');
    const char* bslash = std::strrchr(path, '\\');
    const char* name = std::max(slash ? slash + 1 : path, bslash ? bslash + 1 : path);
    return std::strrchr(name, '.');
}

bool is_ogg_path(const char* path) {
    const char* e = extension_of(path);
    return e && SDL_strcasecmp(e, ".ogg") == 0;
}

void set_reason(const char* why) { std::snprintf(reason, sizeof reason, "%s", why); }

// ---------------------------------------------------------------- finding

struct Search {
    int song;
    const char* name;
    char* out;
    size_t size;
    int number_found;
};

bool skip_char(char c) { return c == ' ' || c == '-' || c == '_'; }

bool same_name(const char* base, size_t n, const char* name) {
    size_t i = 0;
    const char* q = name;
    for (;;) {
        while (i < n && skip_char(base[i])) i++;
        while (*q && skip_char(*q)) q++;
        if (i == n || !*q) return i == n && !*q;
        if (SDL_tolower((unsigned char)base[i]) != SDL_tolower((unsigned char)*q)) return false;
        i++, q++;
    }
}

// Stores dir + fname when the whole path fits; a cut path is never used.
bool store_path(Search* s, const char* dir, const char* fname) {
    const size_t need = std::strlen(dir) + std::strlen(fname);
    if (need > MUSICPACK_PATH_MAX || need + 1 > s->size) return false;
    std::snprintf(s->out, s->size, "%s%s", dir, fname);
    return true;
}

SDL_EnumerationResult SDLCALL find_cb(void* user, const char* dir, const char* fname) {
    Search* s = static_cast<Search*>(user);
    const char* dot = std::strrchr(fname, '.');
    if (!dot || !(SDL_strcasecmp(dot, ".ogg") == 0 || SDL_strcasecmp(dot, ".wav") == 0)) return SDL_ENUM_CONTINUE;
    const size_t n = (size_t)(dot - fname);
    if (n > 255) return SDL_ENUM_CONTINUE;
    if (fname[0] >= '0' && fname[0] <= '9') {
        size_t d = 0;
        long v = 0;
        while (d < n && fname[d] >= '0' && fname[d] <= '9') {
            if (d < 9) v = v * 10 + (fname[d] - '0');
            d++;
        }
        // More digits than an int holds never name a song.
        if (d <= 9 && v == s->song && store_path(s, dir, fname)) {
            s->number_found = 1;
            return SDL_ENUM_SUCCESS;
        }
    }
    if (!s->out[0] && s->name && s->name[0] && same_name(fname, n, s->name)) store_path(s, dir, fname);
    return SDL_ENUM_CONTINUE;
}

// ---------------------------------------------------------------- decoding

struct MemSrc {
    const uint8_t* p;
    size_t n, pos;
};

size_t mem_read(void* ptr, size_t size, size_t nmemb, void* ds) {
    MemSrc* m = static_cast<MemSrc*>(ds);
    if (size == 0) return 0;
    const size_t items = std::min(nmemb, (m->n - m->pos) / size);
    std::memcpy(ptr, m->p + m->pos, items * size);
    m->pos += items * size;
    return items;
}

int mem_seek(void* ds, ogg_int64_t off, int whence) {
    MemSrc* m = static_cast<MemSrc*>(ds);
    const ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? (ogg_int64_t)m->pos : (ogg_int64_t)m->n;
    const ogg_int64_t to = base + off;
    if (to < 0 || to > (ogg_int64_t)m->n) return -1;
    m->pos = (size_t)to;
    return 0;
}

long mem_tell(void* ds) { return (long)static_cast<MemSrc*>(ds)->pos; }

// The Ogg framing, checked page by page (with each page's checksum) before
// the decoder sees the file: the decoder would pass over a damaged page or a
// cut end and play what is left, and a damaged song is refused instead. The
// links of a chained file are counted here too: the decoder scans them
// recursively, one stack frame per link, so a file of many tiny links would
// overflow the stack.
bool ogg_framing_ok(const uint8_t* data, size_t size, const char** why) {
    ogg_sync_state oy;
    ogg_sync_init(&oy);
    size_t fed = 0;
    bool ok = true, any = false, last_eos = false;
    int links = 0;
    *why = nullptr;
    while (ok) {
        ogg_page og;
        const long r = ogg_sync_pageseek(&oy, &og);
        if (r > 0) {
            any = true;
            last_eos = ogg_page_eos(&og) != 0;
            if (ogg_page_bos(&og) && ++links > MUSICPACK_MAX_LINKS) {
                *why = "too many chained parts";
                ok = false;
            }
            continue;
        }
        if (r < 0) {
            *why = any ? "a damaged page" : "not an Ogg Vorbis file";
            ok = false;
            break;
        }
        if (fed == size) break;
        const size_t chunk = std::min<size_t>(size - fed, 65536);
        char* b = ogg_sync_buffer(&oy, (long)chunk);
        if (!b) {
            *why = "out of memory";
            ok = false;
            break;
        }
        std::memcpy(b, data + fed, chunk);
        ogg_sync_wrote(&oy, (long)chunk);
        fed += chunk;
    }
    if (ok && !any) *why = "not an Ogg Vorbis file", ok = false;
    if (ok && (oy.fill > oy.returned || !last_eos)) *why = "the file is cut short", ok = false;
    ogg_sync_clear(&oy);
    return ok;
}

bool usable_format(int channels, long rate, const char** why) {
    if (channels < 1 || channels > 8) {
        *why = "unsupported channel count";
        return false;
    }
    if (rate < 1000 || rate > 384000) {
        *why = "unsupported sample rate";
        return false;
    }
    return true;
}

// Decodes the whole Ogg Vorbis stream to 16-bit interleaved samples at its
// own channels and rate (a chained file ends at the first link that changes
// either). *out is SDL memory.
bool decode_ogg(const uint8_t* data, size_t size, uint8_t** out, size_t* bytes, SDL_AudioSpec* spec,
                const char** why) {
    if (!ogg_framing_ok(data, size, why)) return false;
    MemSrc src{data, size, 0};
    const ov_callbacks cb{mem_read, mem_seek, nullptr, mem_tell};
    OggVorbis_File vf;
    if (ov_open_callbacks(&src, &vf, nullptr, 0, cb) < 0) {
        *why = "not an Ogg Vorbis file";
        return false;
    }
    const vorbis_info* vi = ov_info(&vf, -1);
    if (!vi || !usable_format(vi->channels, vi->rate, why)) {
        if (vi == nullptr) *why = "not an Ogg Vorbis file";
        ov_clear(&vf);
        return false;
    }
    const int ch = vi->channels;
    const long rate = vi->rate;
    const size_t frame_bytes = (size_t)ch * 2;
    const uint64_t max_frames = (uint64_t)(max_seconds * (double)rate);
    // The converter takes an int's worth of bytes at most.
    const uint64_t max_bytes = std::min<uint64_t>(max_frames * frame_bytes, (uint64_t)INT_MAX);
    const ogg_int64_t total = ov_pcm_total(&vf, -1);
    if (total > 0 && (uint64_t)total > max_frames * 4 + 65536) {
        // Far beyond the cap even if later links stop early.
        *why = "longer than the length limit";
        ov_clear(&vf);
        return false;
    }
    // The stated length sizes the first buffer, within reason: a file may
    // state any length.
    size_t cap = (size_t)std::min<uint64_t>(total > 0 ? (uint64_t)total * frame_bytes : 1 << 20,
                                            std::min<uint64_t>(max_bytes, 64u << 20)) + 16384;
    uint8_t* buf = (uint8_t*)SDL_malloc(cap);
    size_t used = 0;
    int first = -1;
    bool ok = buf != nullptr;
    if (!buf) *why = "out of memory";
    while (ok) {
        if (cap - used < 16384) {
            const size_t grown = cap * 2;
            uint8_t* nb = (uint8_t*)SDL_realloc(buf, grown);
            if (!nb) {
                *why = "out of memory";
                ok = false;
                break;
            }
            buf = nb, cap = grown;
        }
        int bs = 0;
        const long r = ov_read(&vf, (char*)buf + used, (int)std::min<size_t>(cap - used, 1 << 20), 0, 2, 1, &bs);
        if (r == 0) break;
        if (r < 0) {
            *why = "a damaged page";
            ok = false;
            break;
        }
        if (first < 0) first = bs;
        if (bs != first) {
            const vorbis_info* li = ov_info(&vf, bs);
            if (!li || li->channels != ch || li->rate != rate) break;
        }
        used += (size_t)r;
        if (used > max_bytes) {
            *why = "longer than the length limit";
            ok = false;
        }
    }
    ov_clear(&vf);
    if (!ok) {
        SDL_free(buf);
        return false;
    }
    *out = buf;
    *bytes = used - used % frame_bytes;
    *spec = SDL_AudioSpec{SDL_AUDIO_S16LE, ch, (int)rate};
    return true;
}

bool decode_wav(const uint8_t* data, size_t size, uint8_t** out, size_t* bytes, SDL_AudioSpec* spec,
                const char** why) {
    // A data chunk that claims more than the file holds is a damaged file,
    // not a song to play in part.
    SDL_SetHint(SDL_HINT_WAVE_TRUNCATION, "strict");
    SDL_IOStream* io = SDL_IOFromConstMem(data, size);
    Uint8* buf = nullptr;
    Uint32 len = 0;
    if (!io || !SDL_LoadWAV_IO(io, true, spec, &buf, &len)) {
        static char text[200];
        std::snprintf(text, sizeof text, "not a WAV file it can read (%s)", SDL_GetError());
        *why = text;
        return false;
    }
    if (!usable_format(spec->channels, spec->freq, why)) {
        SDL_free(buf);
        return false;
    }
    const size_t frame_bytes = (size_t)SDL_AUDIO_FRAMESIZE(*spec);
    if (frame_bytes == 0 || (double)(len / frame_bytes) > max_seconds * spec->freq) {
        *why = "longer than the length limit";
        SDL_free(buf);
        return false;
    }
    *out = buf;
    *bytes = len - len % frame_bytes;
    return true;
}

}  // namespace

int musicpack_decode(const uint8_t* data, size_t size, int ogg, int rate, int16_t** pcm, uint64_t* frames,
                     const char** why) {
    *pcm = nullptr;
    *frames = 0;
    *why = "";
    if (rate <= 0) {
        *why = "bad output rate";
        return 0;
    }
    if (size == 0) {
        *why = "the file is empty";
        return 0;
    }
    uint8_t* src = nullptr;
    size_t bytes = 0;
    SDL_AudioSpec spec{};
    if (!(ogg ? decode_ogg(data, size, &src, &bytes, &spec, why) : decode_wav(data, size, &src, &bytes, &spec, why)))
        return 0;
    if (bytes == 0) {
        SDL_free(src);
        *why = "no sound in the file";
        return 0;
    }
    if (bytes > (size_t)INT_MAX) {
        SDL_free(src);
        *why = "longer than the length limit";
        return 0;
    }
    const SDL_AudioSpec dst{SDL_AUDIO_S16LE, 2, rate};
    Uint8* conv = nullptr;
    int conv_len = 0;
    const bool ok = SDL_ConvertAudioSamples(&spec, src, (int)bytes, &dst, &conv, &conv_len);
    SDL_free(src);
    if (!ok || conv_len < 4) {
        SDL_free(conv);
        *why = ok ? "no sound in the file" : "the sound could not be converted";
        return 0;
    }
    // Conversion adds at most a few frames of filter tail.
    if ((double)(conv_len / 4) > max_seconds * rate + rate) {
        SDL_free(conv);
        *why = "longer than the length limit";
        return 0;
    }
    *pcm = reinterpret_cast<int16_t*>(conv);
    *frames = (uint64_t)(conv_len / 4);
    return 1;
}

int musicpack_find(const char* folder, int song, const char* name, char* out, size_t size) {
    if (size < 2 || !out || !folder) return 0;
    out[0] = 0;
    Search s{song, name, out, size, 0};
    SDL_EnumerateDirectory(folder, find_cb, &s);
    return out[0] != 0;
}

void musicpack_stop(void) {
    SDL_free(mp.pcm);
    mp.pcm = nullptr;
    mp.frames = mp.pos = 0;
    mp.playing = 0;
    mp.path[0] = 0;
}

int musicpack_start(const char* path, int rate, int loop) {
    reason[0] = 0;
    reason_new = 1;
    if (!path || !path[0]) {
        set_reason("no file");
        return 0;
    }
    if (mp.playing && std::strcmp(mp.path, path) == 0) {
        mp.loop = loop;
        return 1;
    }
    musicpack_stop();
    if (std::strlen(path) > MUSICPACK_PATH_MAX) {
        set_reason("the path is too long");
        return 0;
    }
    // SDL's path info takes the UTF-8 name on every platform and gives the
    // change time in nanoseconds, as fine as the file system keeps it.
    SDL_PathInfo info{};
    if (!SDL_GetPathInfo(path, &info)) {
        set_reason("cannot be opened");
        return 0;
    }
    const uint64_t fsize = info.size;
    const int64_t mtime = (int64_t)info.modify_time;
    for (int i = 0; i < nfailures; i++) {
        const Failure& f = failures[i];
        if (f.size == fsize && f.mtime_ns == mtime && std::strcmp(f.path, path) == 0) {
            set_reason(f.why);
            reason_new = 0;
            return 0;
        }
    }
    uint8_t* data = nullptr;
    uint64_t size = 0;
    const char* why = nullptr;
    int16_t* pcm = nullptr;
    uint64_t frames = 0;
    const int st_read = file_read_all(path, 0, MUSICPACK_MAX_FILE, &data, &size);
    if (st_read == FILE_BAD_SIZE) why = "larger than 256 MiB";
    else if (st_read != FILE_OK) why = file_status_text(st_read);
    else musicpack_decode(data, (size_t)size, is_ogg_path(path), rate, &pcm, &frames, &why);
    std::free(data);
    if (!pcm) {
        set_reason(why && why[0] ? why : "could not be decoded");
        // Only a file that was read is judged; one that could not be opened
        // may be there next time.
        if (st_read == FILE_OK || st_read == FILE_BAD_SIZE) {
            Failure& f = failures[next_failure];
            std::snprintf(f.path, sizeof f.path, "%s", path);
            f.size = fsize;
            f.mtime_ns = mtime;
            std::snprintf(f.why, sizeof f.why, "%s", reason);
            next_failure = (next_failure + 1) % FAILURES;
            if (nfailures < FAILURES) nfailures++;
        }
        return 0;
    }
    mp.pcm = pcm;
    mp.frames = frames;
    mp.pos = 0;
    mp.loop = loop;
    mp.rate = rate;
    std::snprintf(mp.path, sizeof mp.path, "%s", path);
    mp.playing = 1;
    return 1;
}

int musicpack_playing(void) { return mp.playing; }

void musicpack_set_volume(float volume) { mp.volume = volume; }

void musicpack_mix(int16_t* b, int n) {
    const float v = mp.volume;
    for (int i = 0; i < n && mp.playing; i++) {
        if (mp.pos >= mp.frames) {
            if (!mp.loop) {
                musicpack_stop();
                break;
            }
            mp.pos = 0;
        }
        const int16_t* s = mp.pcm + 2 * mp.pos;
        // The product is truncated toward zero; bounding it first keeps any
        // volume defined and changes nothing the saturation would keep.
        const int l = b[2 * i] + (int)std::clamp((float)s[0] * v, -65536.0f, 65536.0f);
        const int r = b[2 * i + 1] + (int)std::clamp((float)s[1] * v, -65536.0f, 65536.0f);
        b[2 * i] = (int16_t)std::clamp(l, -32768, 32767);
        b[2 * i + 1] = (int16_t)std::clamp(r, -32768, 32767);
        mp.pos++;
    }
}

const char* musicpack_error(void) { return reason; }
int musicpack_error_new(void) { return reason_new; }
void musicpack_forget_failures(void) { nfailures = next_failure = 0; }

void musicpack_set_max_seconds(double seconds) { max_seconds = seconds > 0 ? seconds : MUSICPACK_MAX_SECONDS; }

MusicpackInfo musicpack_info(void) { return MusicpackInfo{mp.frames, mp.pos, mp.loop, mp.playing, mp.path, mp.pcm}; }
