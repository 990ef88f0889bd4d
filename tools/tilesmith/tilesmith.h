// The HD pack builder: copies a graphics dump's text files, enlarges every
// PNG with the xBRZ rules (pixel repetition for finely detailed 8x8 blocks)
// and reports progress in progress.txt for the main program to poll. The
// optional AI pass runs an outside upscaler over the sheets afterwards.
//
// Exit statuses: 0 built, 1 usage, 3 the AI pass gave up (xBRZ pack kept),
// 4 the dump folder could not be listed, the pack folder not created, a
// text file not copied or an image not written.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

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

// Rewrites progress.txt in the pack folder whole.
void tilesmith_progress(const std::string& pack_dir, int done, int total, const char* phase);

// The AI upscaler pass over the dump's sheets: sheets merged (0 or more), or
// -1 when a batch merged nothing.
int ai_pass(const std::string& dump_dir, const std::string& pack_dir, const std::string& upscaler,
            const std::string& model_dir, const std::string& model_name);
