#include "tools/tilesmith/tilesmith.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

const int BATCH = 150;
const int BLEED_PASSES = 12;
const int BORDER = 8;

bool is_sheet(const std::string& name) {
    return (name.rfind("spr_", 0) == 0 || name.rfind("ctx_", 0) == 0) && name.size() >= 4 &&
           name.compare(name.size() - 4, 4, ".png") == 0;
}

// remove_all takes a link itself away, never what it points to, so a link
// planted in the working folder cannot make the pass empty another folder.
void remove_work(const fs::path& work) {
    std::error_code ec;
    fs::remove_all(work, ec);
}

}  // namespace

std::vector<uint8_t> ai_prepare_sheet(const uint8_t* rgba, int w, int h) {
    const size_t n = (size_t)w * h;
    std::vector<uint8_t> cur(rgba, rgba + n * 4), next;
    auto opaque = [](const std::vector<uint8_t>& px, size_t i) { return px[i * 4 + 3] >= 128; };
    for (int pass = 0; pass < BLEED_PASSES; pass++) {
        next = cur;
        bool changed = false;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                const size_t i = (size_t)y * w + x;
                if (opaque(cur, i)) continue;
                int sr = 0, sg = 0, sb = 0, count = 0;
                for (int dy = -1; dy <= 1; dy++)
                    for (int dx = -1; dx <= 1; dx++) {
                        const int nx = x + dx, ny = y + dy;
                        if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                        const size_t j = (size_t)ny * w + nx;
                        if (!opaque(cur, j)) continue;
                        sr += cur[j * 4];
                        sg += cur[j * 4 + 1];
                        sb += cur[j * 4 + 2];
                        count++;
                    }
                if (count == 0) continue;
                next[i * 4] = (uint8_t)(sr / count);
                next[i * 4 + 1] = (uint8_t)(sg / count);
                next[i * 4 + 2] = (uint8_t)(sb / count);
                next[i * 4 + 3] = 255;
                changed = true;
            }
        cur.swap(next);
        if (!changed) break;
    }
    const int ow = w + 2 * BORDER, oh = h + 2 * BORDER;
    std::vector<uint8_t> out((size_t)ow * oh * 3);
    for (int y = 0; y < oh; y++)
        for (int x = 0; x < ow; x++) {
            const size_t s = (size_t)std::clamp(y - BORDER, 0, h - 1) * w + std::clamp(x - BORDER, 0, w - 1);
            uint8_t* o = &out[((size_t)y * ow + x) * 3];
            if (opaque(cur, s)) {
                o[0] = cur[s * 4];
                o[1] = cur[s * 4 + 1];
                o[2] = cur[s * 4 + 2];
            } else {
                o[0] = o[1] = o[2] = 128;
            }
        }
    return out;
}

int ai_pass(const std::string& dump_dir, const std::string& pack_dir, const std::string& upscaler,
            const std::string& model_dir, const std::string& model_name) {
    const fs::path pack = utf8_path(pack_dir), work = pack / "ai_tmp", in = work / "in", out = work / "out";
    remove_work(work);

    std::vector<std::string> sheets;
    std::error_code ec;
    fs::directory_iterator it(utf8_path(dump_dir), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string name = path_utf8(it->path().filename());
        if (is_sheet(name)) sheets.push_back(name);
    }
    // Sorted, like the xBRZ pass, so batches do not depend on the filesystem.
    std::sort(sheets.begin(), sheets.end());
    if (sheets.empty()) {
        remove_work(work);
        return 0;
    }

    const int total = (int)sheets.size();
    int merged_total = 0;
    std::vector<uint8_t> px, up, xb;
    for (int first = 0; first < total; first += BATCH) {
        const int last = std::min(total, first + BATCH);
        remove_work(work);
        fs::create_directories(in, ec);
        fs::create_directories(out, ec);

        // Prepared sizes per sheet: 0 when the sheet was not sent.
        std::vector<int> sent_w(last - first, 0), sent_h(last - first, 0);
        for (int i = first; i < last; i++) {
            int w = 0, h = 0;
            if (!tilesmith_load_png(path_utf8(utf8_path(dump_dir) / utf8_path(sheets[i])), 4, 0, 0, px, w, h)) continue;
            std::vector<uint8_t> prep = ai_prepare_sheet(px.data(), w, h);
            if (!tilesmith_save_png(path_utf8(in / utf8_path(sheets[i])), prep.data(), w + 2 * BORDER, h + 2 * BORDER, 3))
                continue;
            sent_w[i - first] = w;
            sent_h[i - first] = h;
        }

        tilesmith_progress(pack_dir, first, total, "AI upscaling");
        int stopped_by = 0;
        const int status = ai_run_upscaler(upscaler, path_utf8(in), path_utf8(out), model_dir, model_name, &stopped_by);

        int merged = 0;
        for (int i = first; i < last; i++) {
            const int w = sent_w[i - first], h = sent_h[i - first];
            if (w == 0) continue;
            // Only an output of exactly four times the prepared size is
            // decoded: a wrong or huge one costs nothing.
            const int uw = (w + 2 * BORDER) * 4, uh = (h + 2 * BORDER) * 4;
            int gw = 0, gh = 0;
            if (!tilesmith_load_png(path_utf8(out / utf8_path(sheets[i])), 3, uw, uh, up, gw, gh)) continue;
            const std::string target = path_utf8(pack / utf8_path(sheets[i]));
            if (!tilesmith_load_png(target, 4, uw - 64, uh - 64, xb, gw, gh)) continue;
            const int xw = uw - 64, xh = uh - 64;
            for (int y = 0; y < xh; y++)
                for (int x = 0; x < xw; x++) {
                    const uint8_t* s = &up[((size_t)(y + 32) * uw + x + 32) * 3];
                    uint8_t* d = &xb[((size_t)y * xw + x) * 4];
                    d[0] = s[0];
                    d[1] = s[1];
                    d[2] = s[2];
                }
            if (!tilesmith_save_png(target, xb.data(), xw, xh, 4)) continue;
            merged++;
        }
        merged_total += merged;
        if (merged == 0) {
            // The status goes in the phase too: the main program has no
            // stream of ours to read, and it names the cause from it. An
            // upscaler stopped by a signal did start; it is told apart from
            // one that could not be started (-1).
            char phase[96];
            if (stopped_by) {
                std::fprintf(stderr, "AI upscaler stopped (signal %d); keeping xBRZ\n", stopped_by);
                std::snprintf(phase, sizeof phase, "AI upscaler stopped (signal %d); xBRZ used", stopped_by);
            } else {
                std::fprintf(stderr, "AI upscaler failed (exit %d); keeping xBRZ\n", status);
                std::snprintf(phase, sizeof phase, "AI upscaler could not run (exit %d); xBRZ used", status);
            }
            tilesmith_progress(pack_dir, total, total, phase);
            remove_work(work);
            return -1;
        }
    }
    remove_work(work);
    return merged_total;
}
