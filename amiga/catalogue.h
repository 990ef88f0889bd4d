// The Amiga asset catalogue: every .adf image of one folder is searched byte
// by byte for RNC and stored blocks, and the blocks are sorted by content into
// samples, modules, title pictures, animations, bob sets and movie programs,
// each named by a hash of its bytes. No filesystem of the disks is read and
// nothing is reported to the user: unreadable files and refused candidates
// are skipped. Work and memory per image and per load are budgeted, so a
// hostile image costs a bounded time at start-up.
//
// Every record and buffer stays valid until the next load, which frees them
// all: callers keep no pointer or index across a reload.
#pragma once
#include <cstdint>

#include "amiga/amiga_records.h"

constexpr int AMIGA_MAX_SAMPLES = 160;
constexpr int AMIGA_MAX_MODULES = 24;
constexpr int AMIGA_MAX_PICTURES = 8;
constexpr int AMIGA_MAX_ANIMS = 48;
constexpr int AMIGA_MAX_BOBS = 64;
constexpr int AMIGA_MAX_PROGRAMS = 48;

// Budgets. A file larger than a high-density disk is not an image of ours
// and is skipped unread. Each RNC header costs its packed bytes (the CRC) and
// its stated unpacked bytes (the decode); past the image's budget further
// headers are skipped. Blocks past the load's byte budget are dropped. FORM
// bytes hashed and decoded by the picture and animation phases, and frame
// bytes held by animations, have budgets per load too.
constexpr uint64_t AMIGA_IMAGE_MAX_BYTES = 1802240;
constexpr uint64_t AMIGA_UNPACK_BUDGET = 32ull << 20;
constexpr uint64_t AMIGA_BLOCK_BUDGET = 32ull << 20;
constexpr uint64_t AMIGA_FORM_BUDGET = 128ull << 20;
constexpr uint64_t AMIGA_ANIM_FRAME_BUDGET = 256ull << 20;
// Longest folder + file name taken; a longer one is skipped, never cut.
constexpr int AMIGA_PATH_MAX = 1199;

// Rebuilds the catalogue from the .adf files of `folder`; returns the sample
// count. A missing or empty folder gives an empty catalogue.
int32_t amiga_load_dir(const char* folder);
// The same from images already in memory (tests, fuzzing): frees the old
// catalogue, scans each image in order, runs the phases.
int32_t amiga_load_images(const uint8_t* const* images, const uint64_t* sizes, int count);
// Frees every record (the catalogue is then empty).
void amiga_catalogue_clear();

// Directory-enumeration callback of the scan: folder (ending in a separator)
// and file name. Loads a matching image and scans it; always returns 1
// (continue).
int scan_cb(const char* folder, const char* file);

int32_t amiga_sample_count();
const AmigaSample* amiga_sample_at(int32_t index);
int32_t amiga_sample_find(const char* name);
int32_t amiga_module_count();
const AmigaModule* amiga_module_at(int32_t index);
int32_t amiga_module_find(const char* name);    // letter case ignored
int32_t amiga_picture_count();
const AmigaPicture* amiga_picture_at(int32_t index);
int32_t amiga_anim_count();
const AmigaAnim* amiga_anim_at(int32_t index);
int32_t amiga_anim_find(const char* name);
int32_t amiga_bob_count();
const AmigaBob* amiga_bob_at(int32_t index);
int32_t amiga_program_count();
const AmigaProgram* amiga_program_at(int32_t index);
const AmigaProgram* amiga_program_find(const char* name);

// Names the bytes and adds a copy; null when the catalogue is full, the
// name is present or the copy cannot be made.
AmigaSample* add_sample(const uint8_t* bytes, int32_t length, const char* description, int32_t rate);
// Adds a copy of a whole module under name (cut to fit); null when the
// catalogue is full, the name is present or the copy cannot be made.
AmigaModule* add_module(const char* name, const uint8_t* bytes, int32_t size);

// What the last load saw and skipped (tests, benchmarks).
struct AmigaLoadStats {
    int32_t files, files_skipped, blocks, blocks_dropped, headers_skipped;
    uint64_t unpack_work, block_bytes, form_bytes;
};
const AmigaLoadStats* amiga_load_stats();
