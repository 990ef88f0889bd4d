// The HD pack builder: copies a graphics dump's text files, enlarges every
// PNG with the xBRZ rules (pixel repetition for finely detailed 8x8 blocks)
// and reports progress in progress.txt for the main program to poll. The
// optional AI pass runs an outside upscaler over the sheets afterwards.
//
// Exit statuses: 0 built (also after -h/--help), 1 usage (too few folders,
// a scale factor that is not 2 to 6 or has no value), 3 the AI pass gave up
// (xBRZ pack kept), 4 the dump folder could not be listed, the pack folder
// is the dump folder, inside it or around it (compared after links are
// resolved), the pack folder could not be created, a text file not copied,
// an image too large to scale or not written. The dump is listed and the
// folders compared before the pack folder is created.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/utf8_path.h"

enum {
    TILESMITH_OK = 0,
    TILESMITH_USAGE = 1,
    TILESMITH_AI_FAILED = 3,
    TILESMITH_IO_FAILED = 4,
};

// The whole tool: arguments as given to main (argv[0] the program name).
int tilesmith_main(int argc, char** argv);

// Enlarges a w x h RGBA image (bytes red, green, blue, alpha) by factor with
// the builder's scaler call and block test; detail is the block-test
// threshold. Pixels with alpha 0 are cleared first. Returns the
// (w*factor) x (h*factor) result.
std::vector<uint8_t> tilesmith_scale_image(const uint8_t* rgba, int w, int h, int factor, double detail);

// Largest image the pack loader accepts; a dump image over it is skipped
// before it is decoded.
constexpr int TILESMITH_PNG_MAX_SIDE = 8192;
constexpr long long TILESMITH_PNG_MAX_PIXELS = 32LL * 1024 * 1024;
constexpr size_t TILESMITH_PNG_MAX_BYTES = (size_t)64 << 20;
constexpr size_t TILESMITH_TEXT_MAX_BYTES = (size_t)64 << 20;

// Whether a w x h image enlarged by factor stays within the same limits (the
// pack loader would skip a larger one). A dump image whose result would not
// is refused from its header, with a message, before it is read whole.
bool tilesmith_output_fits(int w, int h, int factor);

// Width and height from a PNG's signature and IHDR chunk; false when the
// bytes do not start like a PNG.
bool tilesmith_png_size(const uint8_t* data, size_t size, int& w, int& h);

// Decodes a PNG file to channels (3 or 4) bytes per pixel after checking its
// header: within the loader's cap, and exactly want_w x want_h when those
// are positive. False (nothing allocated for the pixels) otherwise.
bool tilesmith_load_png(const std::string& path, int channels, int want_w, int want_h, std::vector<uint8_t>& px,
                        int& w, int& h);

// Encodes w x h pixels of channels bytes as a PNG and replaces path with it
// through a temporary file; false (old file kept) on any failure.
bool tilesmith_save_png(const std::string& path, const uint8_t* px, int w, int h, int channels);

// Rewrites progress.txt in the pack folder whole.
void tilesmith_progress(const std::string& pack_dir, int done, int total, const char* phase);

// The AI upscaler pass over the dump's sheets: sheets merged (0 or more), or
// -1 when a batch merged nothing.
int ai_pass(const std::string& dump_dir, const std::string& pack_dir, const std::string& upscaler,
            const std::string& model_dir, const std::string& model_name);

// A sheet as the AI upscaler gets it: colours bled outwards into the
// non-opaque pixels (at most 12 passes), then an 8-pixel border, grey where
// no opaque colour reached. rgba is w x h; the result is RGB of
// (w + 16) x (h + 16).
std::vector<uint8_t> ai_prepare_sheet(const uint8_t* rgba, int w, int h);

// Runs the upscaler with the pass's argument list and waits for it: its exit
// status, or -1 when it could not be started or was stopped by a signal (the
// out-of-memory killer, say); then *stopped_by (when given) is that signal's
// number, else 0. The child does not outlive the tool.
int ai_run_upscaler(const std::string& upscaler, const std::string& in_dir, const std::string& out_dir,
                    const std::string& model_dir, const std::string& model_name, int* stopped_by = nullptr);
