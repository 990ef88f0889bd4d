#include "tools/tilesmith/tilesmith.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "common/files.h"
#include "platform/xbrz/xbrz.h"

#include <stb_image.h>
#include <stb_image_write.h>

// Part of stb_image_write's implementation, not of its header.
extern "C" unsigned char* stbi_write_png_to_mem(const unsigned char* pixels, int stride_bytes, int x, int y, int n,
                                                 int* out_len);

namespace fs = std::filesystem;

namespace {

const char* const PHASE_XBRZ = "Upscaling with xBRZ";

// Every file the tool writes goes through the program's one rewrite helper:
// a link or FIFO left at the temporary name is never written through or
// waited on, and a failed write leaves the old file and no temporary one.
// Paths arrive as UTF-8 text or as fs::path, and a UTF-8 string must never
// become an fs::path on its own: Windows would read it in the ANSI code
// page and write under a mangled name, or nowhere. Hence one overload per
// kind and none that converts.
bool write_whole(const std::string& utf8, const void* data, size_t size) {
    return file_replace_bytes(utf8.c_str(), data, size) != 0;
}
bool write_whole(const fs::path& path, const void* data, size_t size) {
    return write_whole(path_utf8(path), data, size);
}
bool write_whole(const char* utf8, const void* data, size_t size) = delete;

std::string lower(std::string s) {
    for (auto& ch : s) ch = (char)std::tolower((unsigned char)ch);
    return s;
}

// Sorted top-level entries, so one dump gives one pack on every filesystem.
bool list_dir(const fs::path& dir, std::vector<fs::directory_entry>& out) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return false;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return false;
        out.push_back(*it);
    }
    std::sort(out.begin(), out.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path().filename() < b.path().filename(); });
    return true;
}

uint32_t be32(const uint8_t* p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }

// Reads a regular file of at most max bytes: first its opening bytes (up to
// peek), and only when accept() likes them the rest.
template <class Accept>
bool read_checked(const std::string& path, size_t max, size_t peek, Accept accept, std::vector<uint8_t>& out) {
    out.clear();
    FILE* f = file_open_read(path.c_str(), max, nullptr);
    if (!f) return false;
    uint8_t head[64];
    const size_t got = std::fread(head, 1, std::min(peek, sizeof head), f);
    bool ok = !std::ferror(f) && accept(head, got);
    if (ok) {
        out.assign(head, head + got);
        // The size was checked when the file was opened; one that grew since
        // is refused rather than read past the cap.
        uint8_t chunk[65536];
        size_t n;
        while (ok && (n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
            if (out.size() + n > max) ok = false;
            else out.insert(out.end(), chunk, chunk + n);
        }
        ok = ok && !std::ferror(f);
    }
    std::fclose(f);
    if (!ok) out.clear();
    return ok;
}

// An empty text file copies as an empty file.
bool copy_text(const fs::path& from, const fs::path& to) {
    uint8_t* data = nullptr;
    uint64_t size = 0;
    if (file_read_all(path_utf8(from).c_str(), 0, TILESMITH_TEXT_MAX_BYTES, &data, &size) != FILE_OK) return false;
    const bool ok = write_whole(to, data, (size_t)size);
    std::free(data);
    return ok;
}

}  // namespace


bool tilesmith_png_size(const uint8_t* data, size_t size, int& w, int& h) {
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (size < 24 || std::memcmp(data, sig, 8) != 0 || be32(data + 8) != 13 || std::memcmp(data + 12, "IHDR", 4) != 0)
        return false;
    uint32_t uw = be32(data + 16), uh = be32(data + 20);
    if (uw == 0 || uh == 0 || uw > 0x7FFFFFFF || uh > 0x7FFFFFFF) return false;
    w = (int)uw;
    h = (int)uh;
    return true;
}

bool tilesmith_output_fits(int w, int h, int factor) {
    const long long ow = (long long)w * factor, oh = (long long)h * factor;
    return ow <= TILESMITH_PNG_MAX_SIDE && oh <= TILESMITH_PNG_MAX_SIDE && ow * oh <= TILESMITH_PNG_MAX_PIXELS;
}

namespace {

// Reads a PNG file whole after its header said it is within the cap and,
// when want_w is positive, exactly want_w x want_h. The header decides
// before the file is read whole: a picture of the wrong size or over the cap
// costs no more than its first bytes.
bool read_png_capped(const std::string& path, int want_w, int want_h, std::vector<uint8_t>& file, int& w, int& h) {
    auto header_ok = [&](const uint8_t* head, size_t n) {
        if (!tilesmith_png_size(head, n, w, h) || !tilesmith_output_fits(w, h, 1)) return false;
        return want_w <= 0 || (w == want_w && h == want_h);
    };
    return read_checked(path, TILESMITH_PNG_MAX_BYTES, 24, header_ok, file);
}

// Decodes the bytes of a PNG whose header said w x h (stb's buffer, freed
// with stbi_image_free); null when it does not decode to that size.
stbi_uc* decode_png(const std::vector<uint8_t>& file, int channels, int w, int h) {
    int dw = 0, dh = 0, comp = 0;
    stbi_uc* data = stbi_load_from_memory(file.data(), (int)file.size(), &dw, &dh, &comp, channels);
    if (data && (dw != w || dh != h)) {
        stbi_image_free(data);
        data = nullptr;
    }
    return data;
}

}  // namespace

bool tilesmith_load_png(const std::string& path, int channels, int want_w, int want_h, std::vector<uint8_t>& px,
                        int& w, int& h) {
    px.clear();
    std::vector<uint8_t> file;
    if (!read_png_capped(path, want_w, want_h, file, w, h)) return false;
    stbi_uc* data = decode_png(file, channels, w, h);
    if (!data) return false;
    px.assign(data, data + (size_t)w * h * channels);
    stbi_image_free(data);
    return true;
}

bool tilesmith_save_png(const std::string& path, const uint8_t* px, int w, int h, int channels) {
    int len = 0;
    unsigned char* png = stbi_write_png_to_mem(px, w * channels, w, h, channels, &len);
    if (!png) return false;
    bool ok = write_whole(path, png, (size_t)len);
    std::free(png);
    return ok;
}

std::vector<uint8_t> tilesmith_scale_image(const uint8_t* rgba, int w, int h, int factor, double detail) {
    const size_t count = (size_t)w * h;
    std::vector<uint32_t> src(count);
    for (size_t i = 0; i < count; i++) {
        const uint8_t* p = rgba + i * 4;
        // Bytes red, green, blue, alpha read as one little-endian word: the
        // scaler sees red and blue swapped against its own layout, which
        // only moves its luminance weights between those two channels.
        src[i] = p[3] == 0 ? 0 : (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
    }
    const int ow = w * factor, oh = h * factor;
    std::vector<uint32_t> dst((size_t)ow * oh, 0);
    xbrz::ScalerCfg cfg;
    cfg.luminance_weight = 1.0;
    cfg.equal_color_tolerance = 30.0;
    cfg.center_direction_bias = 4.0;
    cfg.dominant_direction_threshold = 3.6;
    cfg.steep_direction_threshold = 2.2;
    cfg.new_test_attribute = 0.0;
    xbrz_scale((size_t)factor, src.data(), dst.data(), w, h, xbrz::ColorFormat::ARGB_UNBUFFERED, cfg, 0, 0x7FFFFFFF);

    // Finely detailed blocks (dithering, small text) are enlarged by plain
    // repetition instead: the scaler would smear them.
    if (w >= 8 && h >= 8) {
        for (int by = 0; by + 8 <= h; by += 8)
            for (int bx = 0; bx + 8 <= w; bx += 8) {
                int unequal = 0;
                for (int y = 0; y < 8; y++)
                    for (int x = 0; x < 7; x++) {
                        unequal += src[(size_t)(by + y) * w + bx + x] != src[(size_t)(by + y) * w + bx + x + 1];
                        unequal += src[(size_t)(by + x) * w + bx + y] != src[(size_t)(by + x + 1) * w + bx + y];
                    }
                if (unequal / 112.0 < detail) continue;
                for (int y = 0; y < 8 * factor; y++)
                    for (int x = 0; x < 8 * factor; x++)
                        dst[(size_t)(by * factor + y) * ow + bx * factor + x] =
                            src[(size_t)(by + y / factor) * w + bx + x / factor];
            }
    }
    std::vector<uint8_t> out((size_t)ow * oh * 4);
    for (size_t i = 0; i < dst.size(); i++) {
        out[i * 4 + 0] = (uint8_t)dst[i];
        out[i * 4 + 1] = (uint8_t)(dst[i] >> 8);
        out[i * 4 + 2] = (uint8_t)(dst[i] >> 16);
        out[i * 4 + 3] = (uint8_t)(dst[i] >> 24);
    }
    return out;
}

void tilesmith_progress(const std::string& pack_dir, int done, int total, const char* phase) {
    char line[256];
    int n = std::snprintf(line, sizeof line, "%d %d %s\n", done, total, phase);
    if (n > 0) write_whole(utf8_path(pack_dir) / "progress.txt", line, (size_t)std::min(n, (int)sizeof line - 1));
}

namespace {

const char* const USAGE = "usage: %s <dump dir> <pack dir> [-s N]\n";

const char* const HELP =
    "usage: %s <dump dir> <pack dir> [options]\n"
    "Builds an HD pack from a graphics dump: copies its text files and enlarges\n"
    "its PNG files with xBRZ (finely detailed 8x8 blocks by pixel repetition).\n"
    "The pack folder must lie apart from the dump folder (not the same, not\n"
    "inside it, not around it).\n"
    "\n"
    "  -s N          scale factor, a whole number from 2 to 6 (default 4)\n"
    "  -n X          detail threshold of the block test (default 0.5)\n"
    "  --ai PATH     then redo the sheets' colours with this AI upscaler\n"
    "                (realesrgan-ncnn-vulkan; only at scale 4)\n"
    "  -m DIR        the AI upscaler's model folder (default: models beside it)\n"
    "  --model NAME  the AI upscaler's model (default realesrgan-x4plus-anime)\n"
    "  -h, --help    this help\n"
    "\n"
    "Exit status: 0 built; 1 wrong arguments; 3 built, but the AI pass failed\n"
    "(the xBRZ pack is kept); 4 a folder could not be read or created, the\n"
    "folders overlap, or a file could not be copied, scaled or written.\n";

// A scale factor as the command line gives it: one digit from 2 to 6.
bool parse_factor(const char* v, int& factor) {
    if (v[0] < '2' || v[0] > '6' || v[1] != '\0') return false;
    factor = v[0] - '0';
    return true;
}

// True when inner is outer or lies inside it. Both are compared as the
// folders they are (device and file number), so links, "..", a second
// spelling of the same folder or a case-insensitive filesystem cannot hide
// one inside the other; inner need not exist yet.
bool folder_within(const fs::path& inner, const fs::path& outer) {
    std::error_code ec;
    const fs::path resolved_outer = fs::canonical(outer, ec);
    if (ec) return false;
    fs::path p = fs::weakly_canonical(fs::absolute(inner, ec), ec);
    if (ec) return false;
    for (;;) {
        if (fs::equivalent(p, resolved_outer, ec)) return true;
        const fs::path up = p.parent_path();
        if (up.empty() || up == p) return false;
        p = up;
    }
}

}  // namespace

int tilesmith_main(int argc, char** argv) {
    const char* const prog = argc > 0 ? argv[0] : "tilesmith";
    for (int i = 1; i < argc; i++)
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
            std::printf(HELP, prog);
            return TILESMITH_OK;
        }
    if (argc < 3) {
        std::fprintf(stderr, USAGE, prog);
        return TILESMITH_USAGE;
    }
    const std::string dump_dir = argv[1], pack_dir = argv[2];
    int factor = 4;
    double detail = 0.5;
    std::string ai_path, model_dir, model_name = "realesrgan-x4plus-anime";
    bool have_model_dir = false;
    // Every argument but the last is examined, and an option takes the one
    // after it as its value (so a value spelled like an option acts as one).
    for (int i = 3; i + 1 < argc; i++) {
        const char* a = argv[i];
        const char* v = argv[i + 1];
        if (std::strcmp(a, "-s") == 0) {
            if (!parse_factor(v, factor)) {
                std::fprintf(stderr, "tilesmith: -s needs a scale factor from 2 to 6, not \"%s\"\n", v);
                std::fprintf(stderr, USAGE, prog);
                return TILESMITH_USAGE;
            }
        } else if (std::strcmp(a, "-n") == 0) {
            detail = std::strtod(v, nullptr);
        } else if (std::strcmp(a, "--ai") == 0) {
            ai_path = v;
        } else if (std::strcmp(a, "-m") == 0) {
            model_dir = v;
            have_model_dir = true;
        } else if (std::strcmp(a, "--model") == 0) {
            model_name = v;
        }
    }
    if (argc > 3 && std::strcmp(argv[argc - 1], "-s") == 0) {
        std::fprintf(stderr, "tilesmith: -s needs a scale factor from 2 to 6\n");
        std::fprintf(stderr, USAGE, prog);
        return TILESMITH_USAGE;
    }

    // The dump is read and the folders compared before anything is created:
    // a mistyped dump folder leaves no empty pack behind, and a pack written
    // into its own dump would be scaled again by the next run.
    std::vector<fs::directory_entry> entries;
    if (!list_dir(utf8_path(dump_dir), entries)) {
        std::fprintf(stderr, "tilesmith: cannot read %s\n", dump_dir.c_str());
        return TILESMITH_IO_FAILED;
    }
    const bool pack_in_dump = folder_within(utf8_path(pack_dir), utf8_path(dump_dir));
    if (pack_in_dump || folder_within(utf8_path(dump_dir), utf8_path(pack_dir))) {
        if (pack_in_dump && folder_within(utf8_path(dump_dir), utf8_path(pack_dir)))
            std::fprintf(stderr, "tilesmith: the pack folder %s is the dump folder %s; give another pack folder\n",
                         pack_dir.c_str(), dump_dir.c_str());
        else if (pack_in_dump)
            std::fprintf(stderr, "tilesmith: the pack folder %s is inside the dump folder %s; give one outside it\n",
                         pack_dir.c_str(), dump_dir.c_str());
        else
            std::fprintf(stderr, "tilesmith: the dump folder %s is inside the pack folder %s; give a pack folder outside it\n",
                         dump_dir.c_str(), pack_dir.c_str());
        return TILESMITH_IO_FAILED;
    }
    std::error_code ec;
    fs::create_directories(utf8_path(pack_dir), ec);
    if (!fs::is_directory(utf8_path(pack_dir), ec)) {
        std::fprintf(stderr, "tilesmith: cannot create %s\n", pack_dir.c_str());
        return TILESMITH_IO_FAILED;
    }
    int png_total = 0;
    for (const auto& e : entries)
        if (e.path().extension() == ".png") png_total++;
    tilesmith_progress(pack_dir, 0, png_total, PHASE_XBRZ);

    int images = 0, texts = 0;
    bool failed = false;    // a text file not copied or an image refused
    std::string unwritten;  // the first image that could not be written
    std::vector<uint8_t> file;
    for (const auto& e : entries) {
        if (!e.is_regular_file(ec)) continue;
        const std::string ext = lower(path_utf8(e.path().extension()));
        const fs::path target = utf8_path(pack_dir) / e.path().filename();
        if (ext == ".txt") {
            if (copy_text(e.path(), target)) texts++;
            else {
                std::fprintf(stderr, "tilesmith: cannot copy %s\n", path_utf8(e.path()).c_str());
                failed = true;
            }
        } else if (ext == ".png") {
            // A picture whose result would be too large is refused from its
            // header, before it is read whole or decoded: the encoder's
            // sizes are ints, and the pack loader would skip the result.
            int w = 0, h = 0;
            bool too_large = false;
            auto header_ok = [&](const uint8_t* head, size_t n) {
                if (!tilesmith_png_size(head, n, w, h)) return false;
                too_large = !tilesmith_output_fits(w, h, factor);
                return !too_large;
            };
            if (!read_checked(path_utf8(e.path()), TILESMITH_PNG_MAX_BYTES, 24, header_ok, file) && !too_large)
                continue;
            if (too_large) {
                std::fprintf(stderr,
                             "tilesmith: cannot scale %s: %dx%d at %dx would be %lldx%lld, larger than a pack "
                             "image may be (%d pixels a side, %lld pixels)\n",
                             path_utf8(e.path()).c_str(), w, h, factor, (long long)w * factor, (long long)h * factor,
                             TILESMITH_PNG_MAX_SIDE, TILESMITH_PNG_MAX_PIXELS);
                failed = true;
                continue;
            }
            stbi_uc* px = decode_png(file, 4, w, h);
            if (!px) continue;
            std::vector<uint8_t> out = tilesmith_scale_image(px, w, h, factor, detail);
            stbi_image_free(px);
            if (!tilesmith_save_png(path_utf8(target), out.data(), w * factor, h * factor, 4)) {
                // The pass goes on (one odd file should not cost the rest),
                // but a pack with images missing is not a built pack.
                if (unwritten.empty()) unwritten = path_utf8(target);
                continue;
            }
            images++;
            if (images % 500 == 0) {
                std::printf("%d images...\n", images);
                std::fflush(stdout);
                tilesmith_progress(pack_dir, images, png_total, PHASE_XBRZ);
            }
        }
    }
    std::printf("%d images scaled %dx, %d text files copied into %s\n", images, factor, texts, pack_dir.c_str());
    std::fflush(stdout);
    if (!unwritten.empty()) std::fprintf(stderr, "tilesmith: cannot write %s\n", unwritten.c_str());
    if (failed || !unwritten.empty()) return TILESMITH_IO_FAILED;

    if (!ai_path.empty() && factor == 4) {
        if (!have_model_dir) model_dir = path_utf8(utf8_path(ai_path).parent_path() / "models");
        int merged = ai_pass(dump_dir, pack_dir, ai_path, model_dir, model_name);
        if (merged < 0) return TILESMITH_AI_FAILED;
        std::printf("%d sheets redone with %s\n", merged, model_name.c_str());
    }
    tilesmith_progress(pack_dir, 1, 1, "done");
    return TILESMITH_OK;
}
