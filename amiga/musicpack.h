// Custom music: the user's own Ogg Vorbis or WAV files in music/<id>/, found
// by song number or song name, decoded whole into signed 16-bit stereo at the
// output rate and added into the mix, looping or once. One song at a time.
// The files are untrusted: sizes are checked before reading, the decoded
// length is capped, and a file that failed is remembered (path, size,
// modification time) and not decoded again. It shows no message itself;
// the caller words the failure from musicpack_error().
#pragma once
#include <cstddef>
#include <cstdint>

// Files larger than this are refused unread.
constexpr uint64_t MUSICPACK_MAX_FILE = 256ull << 20;
// The longest song decoded, in seconds (at any rate).
constexpr double MUSICPACK_MAX_SECONDS = 20.0 * 60.0;
// Ogg streams (chained links) one file may hold; more are refused unread.
constexpr int MUSICPACK_MAX_LINKS = 256;
// Longest path stored (characters, without the terminator).
constexpr size_t MUSICPACK_PATH_MAX = 1199;

// Finds the file for song (or name, may be null or empty) in folder, which
// ends with a separator. 1 when out holds the path; a path that would not fit
// in size (or in MUSICPACK_PATH_MAX) is never a match.
int musicpack_find(const char* folder, int song, const char* name, char* out, size_t size);
// Starts the file at rate; 1 when it plays. The same path again only changes
// the loop flag; another path stops the current one first.
int musicpack_start(const char* path, int rate, int loop);
void musicpack_stop(void);
int musicpack_playing(void);
void musicpack_set_volume(float volume);
// Adds up to n stereo frames into buffer with saturation.
void musicpack_mix(int16_t* buffer, int n);

// Why the last musicpack_start failed ("" after a success), and whether that
// failure was new (0: the file was refused before and was not read again).
const char* musicpack_error(void);
int musicpack_error_new(void);
// Forgets the remembered failures.
void musicpack_forget_failures(void);

// The whole decode on bytes already in memory: Ogg Vorbis when ogg is
// nonzero, else WAV. On success *pcm (malloc, caller frees) holds *frames
// stereo frames at rate; on failure returns 0 with *why set.
int musicpack_decode(const uint8_t* data, size_t size, int ogg, int rate, int16_t** pcm, uint64_t* frames,
                     const char** why);

// Test seam: the length cap in seconds (0 restores the default).
void musicpack_set_max_seconds(double seconds);
// What is playing (tests): frames, position, loop flag, path.
struct MusicpackInfo {
    uint64_t frames, position;
    int loop, playing;
    const char* path;
    const int16_t* pcm;
};
MusicpackInfo musicpack_info(void);
