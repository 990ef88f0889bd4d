#include "tools/tilesmith/tilesmith.h"

#include <algorithm>
#include <cerrno>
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
bool write_whole(const fs::path& path, const void* data, size_t size) {
    return file_replace_bytes(tilesmith_utf8(path).c_str(), data, size) != 0;
}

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
    if (file_read_all(tilesmith_utf8(from).c_str(), 0, TILESMITH_TEXT_MAX_BYTES, &data, &size) != FILE_OK) return false;
    const bool ok = write_whole(to, data, (size_t)size);
    std::free(data);
    return ok;
}

}  // namespace

std::filesystem::path tilesmith_path(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string tilesmith_utf8(const std::filesystem::path& path) {
    const std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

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

namespace {

// Decodes a PNG file (stb's buffer, freed with stbi_image_free) after its
// header said it is within the cap and, when want_w is positive, exactly
// want_w x want_h. The header decides before the file is read whole: a
// picture of the wrong size or over the cap costs no more than its first
// bytes.
stbi_uc* decode_capped(const std::string& path, int channels, int want_w, int want_h, int& w, int& h) {
    auto header_ok = [&](const uint8_t* head, size_t n) {
        if (!tilesmith_png_size(head, n, w, h)) return false;
        if (w > TILESMITH_PNG_MAX_SIDE || h > TILESMITH_PNG_MAX_SIDE || (long long)w * h > TILESMITH_PNG_MAX_PIXELS)
            return false;
        return want_w <= 0 || (w == want_w && h == want_h);
    };
    std::vector<uint8_t> file;
    if (!read_checked(path, TILESMITH_PNG_MAX_BYTES, 24, header_ok, file)) return nullptr;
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
    stbi_uc* data = decode_capped(path, channels, want_w, want_h, w, h);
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
    if (n > 0) write_whole(tilesmith_path(pack_dir) / "progress.txt", line, (size_t)std::min(n, (int)sizeof line - 1));
}

int tilesmith_main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <dump dir> <pack dir> [-s N]\n", argc > 0 ? argv[0] : "tilesmith");
        return TILESMITH_USAGE;
    }
    const std::string dump_dir = argv[1], pack_dir = argv[2];
    int factor = 4;
    double detail = 0.5;
    std::string ai_path, model_dir, model_name = "realesrgan-x4plus-anime";
    bool have_model_dir = false;
    if (argc >= 5)
        for (int i = 3; i + 1 < argc; i++) {
            const char* a = argv[i];
            const char* v = argv[i + 1];
            if (std::strcmp(a, "-s") == 0) {
                char* end = nullptr;
                errno = 0;
                long s = std::strtol(v, &end, 10);
                factor = (errno == 0 && end != v && s >= 2 && s <= 6) ? (int)s : 4;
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

    std::error_code ec;
    fs::create_directories(tilesmith_path(pack_dir), ec);
    if (!fs::is_directory(tilesmith_path(pack_dir), ec)) {
        std::fprintf(stderr, "tilesmith: cannot create %s\n", pack_dir.c_str());
        return TILESMITH_IO_FAILED;
    }
    std::vector<fs::directory_entry> entries;
    if (!list_dir(tilesmith_path(dump_dir), entries)) {
        std::fprintf(stderr, "tilesmith: cannot read %s\n", dump_dir.c_str());
        return TILESMITH_IO_FAILED;
    }
    int png_total = 0;
    for (const auto& e : entries)
        if (e.path().extension() == ".png") png_total++;
    tilesmith_progress(pack_dir, 0, png_total, PHASE_XBRZ);

    int images = 0, texts = 0;
    bool text_failed = false;
    std::string unwritten;  // the first image that could not be written
    for (const auto& e : entries) {
        if (!e.is_regular_file(ec)) continue;
        const std::string ext = lower(tilesmith_utf8(e.path().extension()));
        const fs::path target = tilesmith_path(pack_dir) / e.path().filename();
        if (ext == ".txt") {
            if (copy_text(e.path(), target)) texts++;
            else {
                std::fprintf(stderr, "tilesmith: cannot copy %s\n", tilesmith_utf8(e.path()).c_str());
                text_failed = true;
            }
        } else if (ext == ".png") {
            int w = 0, h = 0;
            stbi_uc* px = decode_capped(tilesmith_utf8(e.path()), 4, 0, 0, w, h);
            if (!px) continue;
            std::vector<uint8_t> out = tilesmith_scale_image(px, w, h, factor, detail);
            stbi_image_free(px);
            int len = 0;
            unsigned char* png = stbi_write_png_to_mem(out.data(), w * factor * 4, w * factor, h * factor, 4, &len);
            bool written = png && write_whole(target, png, (size_t)len);
            std::free(png);
            if (!written) {
                // The pass goes on (one odd file should not cost the rest),
                // but a pack with images missing is not a built pack.
                if (unwritten.empty()) unwritten = tilesmith_utf8(target);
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
    if (text_failed || !unwritten.empty()) return TILESMITH_IO_FAILED;

    if (!ai_path.empty() && factor == 4) {
        if (!have_model_dir) model_dir = tilesmith_utf8(tilesmith_path(ai_path).parent_path() / "models");
        int merged = ai_pass(dump_dir, pack_dir, ai_path, model_dir, model_name);
        if (merged < 0) return TILESMITH_AI_FAILED;
        std::printf("%d sheets redone with %s\n", merged, model_name.c_str());
    }
    tilesmith_progress(pack_dir, 1, 1, "done");
    return TILESMITH_OK;
}
