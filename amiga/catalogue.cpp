#include "amiga/catalogue.h"

#include <SDL3/SDL.h>
#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "amiga/anim.h"
#include "amiga/bobs.h"
#include "amiga/content_name.h"
#include "amiga/ilbm.h"
#include "amiga/rnc.h"
#include "common/files.h"

namespace {

struct RncBlock {
    uint8_t* data;
    uint64_t length;
    int32_t method;         // 0 stored, 1 or 2 RNC
    int32_t mismatch;
    int32_t named;          // 1 once `name` holds the block's sample name
    char name[20];
};

RncBlock* blocks = nullptr;
int32_t nblocks = 0, cap_blocks = 0;

AmigaSample samples[AMIGA_MAX_SAMPLES];
int32_t nsamples = 0;
AmigaModule modules[AMIGA_MAX_MODULES];
int32_t nmodules = 0;
AmigaPicture pictures[AMIGA_MAX_PICTURES];
int32_t npictures = 0;
AmigaAnim anims[AMIGA_MAX_ANIMS];
int32_t nanims = 0;
AmigaBob bobs[AMIGA_MAX_BOBS];
int32_t nbobs = 0;
AmigaProgram programs[AMIGA_MAX_PROGRAMS];
int32_t nprograms = 0;

AmigaLoadStats stats;
uint64_t anim_bytes = 0;

uint32_t be16(const uint8_t* p) { return amiga_be16(p); }
uint32_t be32(const uint8_t* p) { return amiga_be32(p); }
bool has(const uint8_t* p, const char* id, size_t n) { return std::memcmp(p, id, n) == 0; }

void push_block(uint8_t* data, uint64_t len, int32_t method, int32_t mismatch) {
    if (stats.block_bytes + len > AMIGA_BLOCK_BUDGET) {
        std::free(data);
        stats.blocks_dropped++;
        return;
    }
    if (nblocks == cap_blocks) {
        int32_t cap = cap_blocks ? cap_blocks * 2 : 64;
        void* grown = cap_blocks < (1 << 24) ? std::realloc(blocks, sizeof(RncBlock) * size_t(cap)) : nullptr;
        if (!grown) {
            std::free(data);
            stats.blocks_dropped++;
            return;
        }
        blocks = static_cast<RncBlock*>(grown);
        cap_blocks = cap;
    }
    RncBlock& b = blocks[nblocks++];
    std::memset(&b, 0, sizeof b);
    b.data = data;
    b.length = len;
    b.method = method;
    b.mismatch = mismatch;
    stats.block_bytes += len;
    stats.blocks++;
}

void scan_image(const uint8_t* img, uint64_t n) {
    if (n < 19) return;
    uint64_t work = 0;
    for (uint64_t o = 0; o + 19 <= n; o++) {
        if (img[o] != 'R' || img[o + 1] != 'N' || img[o + 2] != 'C') continue;
        const uint8_t method = img[o + 3];
        if (method == 0) {
            uint64_t size = be32(img + o + 4);
            if (size < 256 || size > 1048576 || size > n - o - 8 || img[o + 8] || img[o + 9]) continue;
            if (stats.block_bytes + size > AMIGA_BLOCK_BUDGET) {
                stats.blocks_dropped++;
                continue;
            }
            auto* copy = static_cast<uint8_t*>(std::malloc(size));
            if (!copy) continue;
            std::memcpy(copy, img + o + 8, size);
            push_block(copy, size, 0, 0);
            continue;
        }
        if (method != 1 && method != 2) continue;
        uint64_t unpacked = be32(img + o + 4), packed = be32(img + o + 8);
        // The unpacker refuses these itself before any work; only headers it
        // would work on are charged.
        if (unpacked == 0 || unpacked > RNC_MAX_UNPACKED || packed > n - o - RNC_HEADER_SIZE) continue;
        if (stats.block_bytes + unpacked > AMIGA_BLOCK_BUDGET) {
            stats.blocks_dropped++;
            continue;
        }
        if (work + packed + unpacked > AMIGA_UNPACK_BUDGET) {
            stats.headers_skipped++;
            continue;
        }
        work += packed + unpacked;
        stats.unpack_work += packed + unpacked;
        uint64_t size = 0;
        int32_t mismatch = 0;
        uint8_t* data = rnc_unpack_ex(img + o, n - o, &size, &mismatch);
        if (!data) continue;
        push_block(data, size, method, mismatch);
        o += RNC_HEADER_SIZE - 1;   // on inside the packed data just passed
    }
}

// A whole regular file of at most AMIGA_IMAGE_MAX_BYTES; null otherwise.
uint8_t* read_image(const char* path, uint64_t* size) {
    uint8_t* buf = nullptr;
    return file_read_all(path, 0, AMIGA_IMAGE_MAX_BYTES, &buf, size) == FILE_OK ? buf : nullptr;
}

const char* block_name(RncBlock& b) {
    if (!b.named) {
        amiga_content_name('a', b.data, b.length, b.name);
        b.named = 1;
    }
    return b.name;
}

AmigaSample* find_sample_named(const char* name) {
    for (int32_t i = 0; i < nsamples; i++)
        if (std::strcmp(samples[i].name, name) == 0) return &samples[i];
    return nullptr;
}

void copy_cut(char* dst, size_t cap, const char* src) {
    size_t n = std::strlen(src);
    if (n >= cap) n = cap - 1;
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

bool map_on() { return std::getenv("SA_AMIGA_MAP") != nullptr; }

void phase_effects() {
    for (int32_t bi = 0; bi < nblocks; bi++) {
        const RncBlock& b = blocks[bi];
        if (b.method != 1 || b.length < 64) continue;
        const uint8_t* d = b.data;
        if (be32(d) != 0x3F3 || be32(d + 8) != 1) continue;
        uint32_t type = be32(d + 24) & 0x3FFFFFFF;
        if (type != 0x3E9 && type != 0x3EA) continue;
        uint64_t h = 4ull * be32(d + 28);
        if (h > b.length - 32) continue;
        const uint8_t* hd = d + 32;
        if (h < 4) continue;
        uint64_t f = be32(hd);
        if (f < 20 || f > 649 || f >= h) continue;
        uint64_t entries = f / 10;
        bool ok = true;
        for (uint64_t e = 0; e < entries && ok; e++) {
            const uint8_t* p = hd + 10 * e;
            uint64_t off = be32(p), words = be16(p + 8);
            ok = words != 0 && off >= f && off <= h && 2 * words <= h - off;
        }
        if (!ok) continue;
        for (uint64_t e = 0; e < entries; e++) {
            const uint8_t* p = hd + 10 * e;
            uint32_t pa = be16(p + 4), pb = be16(p + 6);
            int32_t rate = 0;
            if (pa + pb) {
                double r = std::floor(7093790.0 / double(pa + pb) + 0.5);
                rate = r >= 28000.0 ? 28000 : int32_t(r);
            }
            char desc[24];
            std::snprintf(desc, sizeof desc, "fx %d", int(e + 1));
            AmigaSample* s = add_sample(hd + be32(p), int32_t(2 * be16(p + 8)), desc, rate);
            if (s) {
                s->period_a = int32_t(pa);
                s->period_b = int32_t(pb);
            }
        }
        return;
    }
}

void phase_raw_samples() {
    for (int32_t bi = 0; bi < nblocks; bi++) {
        const RncBlock& b = blocks[bi];
        if ((b.method != 0 && b.method != 2) || b.mismatch || b.length < 256) continue;
        if (has(b.data, "FORM", 4)) continue;
        if (b.length >= 1085 && has(b.data + 1080, "M.K.", 4)) continue;
        add_sample(b.data, int32_t(b.length), "", 0);
    }
}

bool module_named(const char* name) {
    for (int32_t i = 0; i < nmodules; i++)
        if (strcasecmp(modules[i].name, name) == 0) return true;
    return false;
}

// Tries the module whose "M.K." stands at o; its byte count from o onward
// when appended, 0 when refused, -1 when phase 3 must end.
int64_t try_module(int32_t bi, uint64_t o) {
    const RncBlock& b = blocks[bi];
    const uint8_t* m = b.data + (o - 1080);
    uint64_t mpos = o - 1080;
    uint32_t song_len = m[950];
    if (song_len < 1 || song_len > 128) return 0;
    uint32_t top = 0;
    for (int i = 0; i < 128; i++) top = m[952 + i] > top ? m[952 + i] : top;
    uint64_t p = uint64_t(top) + 1;
    if (p > 64) return 0;
    uint64_t s = 1084 + 1024 * p;
    if (b.length - mpos < s) return 0;
    uint64_t lens[31], t = 0;
    for (int i = 0; i < 31; i++) {
        lens[i] = 2ull * be16(m + 20 + 30 * i + 22);
        t += lens[i];
    }
    char name[24] = {};
    int nl = 0;
    for (int i = 0; i < 20 && m[i]; i++) {
        uint8_t c = m[i];
        if (c >= 'A' && c <= 'Z') c = uint8_t(c - 'A' + 'a');
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) name[nl++] = char(c);
    }
    if (nl == 0 || module_named(name)) return 0;
    auto* data = static_cast<uint8_t*>(std::malloc(s + t));
    if (!data) return -1;
    std::memcpy(data, m, s);
    int32_t complete = 1;
    if (b.length == mpos + s + t) {
        std::memcpy(data + s, m + s, t);
    } else {
        uint64_t at = s;
        for (int i = 0; i < 31; i++) {
            uint64_t li = lens[i];
            if (li == 0) continue;
            int32_t cand = -1;
            const uint64_t want[3] = {li, li - 2, li + 2};
            for (int k = 0; k < 3 && cand < 0; k++)
                for (int32_t c = 0; c < nblocks && cand < 0; c++)
                    if (blocks[c].method != 1 && blocks[c].length == want[k]) cand = c;
            if (cand >= 0) {
                uint64_t n = blocks[cand].length < li ? blocks[cand].length : li;
                std::memcpy(data + at, blocks[cand].data, n);
                std::memset(data + at + n, 0, li - n);
                AmigaSample* smp = find_sample_named(block_name(blocks[cand]));
                if (smp && smp->description[0] == 0) {
                    char inst[23] = {};
                    std::memcpy(inst, m + 20 + 30 * i, 22);
                    char desc[64];
                    std::snprintf(desc, sizeof desc, "%s:%s", name, inst);
                    copy_cut(smp->description, sizeof smp->description, desc);
                }
            } else {
                std::memset(data + at, 0, li);
                complete = 0;
            }
            at += li;
        }
    }
    AmigaModule& mod = modules[nmodules++];
    std::memset(&mod, 0, sizeof mod);
    std::memcpy(mod.name, name, sizeof name);
    mod.data = data;
    mod.size = int32_t(s + t);
    mod.complete = complete;
    if (map_on()) std::fprintf(stderr, "map block %d module %s\n", int(bi), name);
    return int64_t(1024 * p + 1084);
}

void phase_modules() {
    for (int32_t bi = 0; bi < nblocks && nmodules < AMIGA_MAX_MODULES; bi++) {
        const RncBlock& b = blocks[bi];
        if (b.method != 1 || b.length < 1084) continue;
        for (uint64_t o = 1080; o + 4 <= b.length && nmodules < AMIGA_MAX_MODULES;) {
            if (!has(b.data + o, "M.K.", 4)) {
                o++;
                continue;
            }
            int64_t r = try_module(bi, o);
            if (r < 0) return;
            o += r > 0 ? uint64_t(r) : 1;
        }
    }
}

// Charges FORM bytes against the load's budget; false once it is spent.
bool charge_form(uint64_t bytes) {
    if (stats.form_bytes + bytes > AMIGA_FORM_BUDGET) return false;
    stats.form_bytes += bytes;
    return true;
}

bool is_title_block(const RncBlock& b) {
    if (b.method != 1 || b.length < 1084) return false;
    for (uint64_t p = 1080; p + 4 <= b.length; p++)
        if (has(b.data + p, "M.K.", 4) && has(b.data + p - 1080, "datitle", 7)) return true;
    return false;
}

void phase_titles() {
    for (int32_t bi = 0; bi < nblocks; bi++) {
        const RncBlock& b = blocks[bi];
        if (!is_title_block(b)) continue;
        int32_t before = npictures;
        for (uint64_t f = 0; f + 12 <= b.length && npictures < AMIGA_MAX_PICTURES;) {
            if (!has(b.data + f, "FORM", 4) || !has(b.data + f + 8, "ILBM", 4)) {
                f++;
                continue;
            }
            uint64_t span = amiga_form_span(b.data, b.length, f);
            if (!charge_form(span)) return;
            AmigaPicture pic{};
            if (amiga_picture_decode(b.data + f, span, &pic)) {
                pictures[npictures++] = pic;
                f += 12;
            } else {
                f++;
            }
        }
        if (npictures > before || npictures >= AMIGA_MAX_PICTURES) return;
    }
}

bool anim_named(const char* name) {
    for (int32_t i = 0; i < nanims; i++)
        if (std::strcmp(anims[i].name, name) == 0) return true;
    return false;
}

void phase_anims() {
    for (int32_t bi = 0; bi < nblocks; bi++) {
        const RncBlock& b = blocks[bi];
        if (b.method != 1 || b.length < 12) continue;
        const uint8_t* d = b.data;
        for (uint64_t f = 0; f + 12 <= b.length;) {
            const uint64_t start = f;
            if (!has(d + f, "FORM", 4)) {
                f++;
                continue;
            }
            bool is_anim = has(d + f + 8, "ANIM", 4), is_ilbm = has(d + f + 8, "ILBM", 4);
            if (!is_anim && !is_ilbm) {
                f++;
                continue;
            }
            f = is_anim ? start + 12 : start + 8 + uint64_t(be32(d + start + 4));
            uint64_t bmhd = 0;
            for (uint64_t c = start + (is_anim ? 24 : 12); c <= start + 63 && c + 28 <= b.length; c++)
                if (has(d + c, "BMHD", 4)) {
                    bmhd = c;
                    break;
                }
            if (!bmhd) continue;
            int32_t w = int32_t(be16(d + bmhd + 8)), h = int32_t(be16(d + bmhd + 10));
            if (!((w >= 200 && h >= 60) || (w >= 600 && h >= 20))) continue;
            if (nanims >= AMIGA_MAX_ANIMS) return;
            uint64_t span = amiga_form_span(d, b.length, start);
            // Hashed here, hashed and decoded by the decoder.
            if (!charge_form(2 * span)) return;
            char name[20];
            amiga_content_name('c', d + start, span, name);
            if (anim_named(name)) continue;
            if (anim_bytes >= AMIGA_ANIM_FRAME_BUDGET) continue;
            AmigaAnim a;
            if (!amiga_anim_decode(d + start, span, &a)) continue;
            anim_bytes += uint64_t(a.frame_count) * uint64_t(a.width) * uint64_t(a.height);
            anims[nanims++] = a;
            if (map_on())
                std::fprintf(stderr, "map block %d anim %s %dx%d frames %d\n", int(bi), a.name, int(w), int(h),
                             int(a.frame_count));
        }
    }
}

void phase_dump() {
    const char* dir = std::getenv("SA_AMIGA_DUMP");
    if (!dir) return;
    for (int32_t bi = 0; bi < nblocks; bi++) {
        if (blocks[bi].method != 1) continue;
        char path[AMIGA_PATH_MAX + 64];
        int n = std::snprintf(path, sizeof path, "%s/block%03d.bin", dir, int(bi));
        if (n < 0 || size_t(n) >= sizeof path) continue;
        file_replace_bytes(path, blocks[bi].data, blocks[bi].length);
    }
}

void phase_bobs() {
    for (int32_t bi = 0; bi < nblocks && nbobs < AMIGA_MAX_BOBS; bi++) {
        const RncBlock& b = blocks[bi];
        if (b.method != 1 || b.length < 24 || be32(b.data) != 0x3F3) continue;
        nbobs += amiga_bob_set(b.data, b.length, &bobs[nbobs], AMIGA_MAX_BOBS - nbobs);
    }
}

void phase_programs() {
    for (int32_t bi = 0; bi < nblocks && nprograms < AMIGA_MAX_PROGRAMS; bi++) {
        const RncBlock& b = blocks[bi];
        if (b.method != 1 || b.length < 24 || b.length > 1500000 || be32(b.data) != 0x3F3) continue;
        for (uint64_t f = 0; f + 12 <= b.length; f++) {
            if (!has(b.data + f, "FORM", 4) || !has(b.data + f + 8, "ILBM", 4)) continue;
            uint64_t span = uint64_t(be32(b.data + f + 4)) + 8;
            if (span <= b.length - f) {
                auto* copy = static_cast<uint8_t*>(std::malloc(b.length));
                if (copy) {
                    AmigaProgram& p = programs[nprograms++];
                    std::memset(&p, 0, sizeof p);
                    amiga_content_name('c', b.data + f, span, p.name);
                    std::memcpy(copy, b.data, b.length);
                    p.data = copy;
                    p.size = b.length;
                }
            }
            break;
        }
    }
}

void free_blocks() {
    for (int32_t i = 0; i < nblocks; i++) std::free(blocks[i].data);
    std::free(blocks);
    blocks = nullptr;
    nblocks = cap_blocks = 0;
}

int32_t run_phases() {
    phase_effects();
    phase_raw_samples();
    phase_modules();
    phase_titles();
    phase_anims();
    phase_dump();
    phase_bobs();
    phase_programs();
    free_blocks();
    return nsamples;
}

}  // namespace

void amiga_catalogue_clear() {
    for (int32_t i = 0; i < nsamples; i++) std::free(samples[i].data);
    for (int32_t i = 0; i < nmodules; i++) std::free(modules[i].data);
    for (int32_t i = 0; i < npictures; i++) amiga_picture_free(&pictures[i]);
    for (int32_t i = 0; i < nanims; i++) amiga_anim_free(&anims[i]);
    for (int32_t i = 0; i < nbobs; i++) amiga_bob_free(&bobs[i]);
    for (int32_t i = 0; i < nprograms; i++) std::free(programs[i].data);
    std::memset(samples, 0, sizeof samples);
    std::memset(modules, 0, sizeof modules);
    std::memset(pictures, 0, sizeof pictures);
    std::memset(anims, 0, sizeof anims);
    std::memset(bobs, 0, sizeof bobs);
    std::memset(programs, 0, sizeof programs);
    nsamples = nmodules = npictures = nanims = nbobs = nprograms = 0;
    anim_bytes = 0;
}

int32_t amiga_load_images(const uint8_t* const* images, const uint64_t* sizes, int count) {
    amiga_catalogue_clear();
    free_blocks();
    std::memset(&stats, 0, sizeof stats);
    for (int i = 0; i < count; i++) {
        stats.files++;
        scan_image(images[i], sizes[i]);
    }
    return run_phases();
}

int scan_cb(const char* folder, const char* file) {
    size_t fl = std::strlen(file);
    if (fl < 4 || strcasecmp(file + fl - 4, ".adf") != 0) return 1;
    char path[AMIGA_PATH_MAX + 1];
    int n = std::snprintf(path, sizeof path, "%s%s", folder, file);
    stats.files++;
    if (n < 0 || n > AMIGA_PATH_MAX) {
        stats.files_skipped++;
        return 1;
    }
    uint64_t size = 0;
    uint8_t* img = read_image(path, &size);
    if (!img) {
        stats.files_skipped++;
        return 1;
    }
    scan_image(img, size);
    std::free(img);
    return 1;
}

int32_t amiga_load_dir(const char* folder) {
    amiga_catalogue_clear();
    free_blocks();
    std::memset(&stats, 0, sizeof stats);
    // SDL lists a folder by its UTF-8 name on every platform and hands each
    // entry over with the folder's name ending in its separator.
    SDL_EnumerateDirectory(
        folder,
        [](void*, const char* dir, const char* file) {
            scan_cb(dir, file);
            return SDL_ENUM_CONTINUE;
        },
        nullptr);
    return run_phases();
}

AmigaSample* add_sample(const uint8_t* bytes, int32_t length, const char* description, int32_t rate) {
    if (length < 0) return nullptr;
    char name[20];
    amiga_content_name('a', bytes, uint64_t(length), name);
    if (nsamples >= AMIGA_MAX_SAMPLES || find_sample_named(name)) return nullptr;
    auto* copy = static_cast<int8_t*>(std::malloc(length ? size_t(length) : 1));
    if (!copy) return nullptr;
    if (length) std::memcpy(copy, bytes, size_t(length));
    AmigaSample& s = samples[nsamples++];
    std::memset(&s, 0, sizeof s);
    std::memcpy(s.name, name, sizeof name);
    s.data = copy;
    s.length = length;
    copy_cut(s.description, sizeof s.description, description);
    s.rate = rate;
    return &s;
}

AmigaModule* add_module(const char* name, const uint8_t* bytes, int32_t size) {
    if (size <= 0 || !bytes || nmodules >= AMIGA_MAX_MODULES || amiga_module_find(name) >= 0) return nullptr;
    auto* copy = static_cast<uint8_t*>(std::malloc(size_t(size)));
    if (!copy) return nullptr;
    std::memcpy(copy, bytes, size_t(size));
    AmigaModule& m = modules[nmodules++];
    std::memset(&m, 0, sizeof m);
    copy_cut(m.name, sizeof m.name, name);
    m.data = copy;
    m.size = size;
    m.complete = 1;
    return &m;
}

int32_t amiga_sample_count() { return nsamples; }
const AmigaSample* amiga_sample_at(int32_t i) { return i >= 0 && i < nsamples ? &samples[i] : nullptr; }
int32_t amiga_sample_find(const char* name) {
    for (int32_t i = 0; i < nsamples; i++)
        if (std::strcmp(samples[i].name, name) == 0) return i;
    return -1;
}
int32_t amiga_module_count() { return nmodules; }
const AmigaModule* amiga_module_at(int32_t i) { return i >= 0 && i < nmodules ? &modules[i] : nullptr; }
int32_t amiga_module_find(const char* name) {
    for (int32_t i = 0; i < nmodules; i++)
        if (strcasecmp(modules[i].name, name) == 0) return i;
    return -1;
}
int32_t amiga_picture_count() { return npictures; }
const AmigaPicture* amiga_picture_at(int32_t i) { return i >= 0 && i < npictures ? &pictures[i] : nullptr; }
int32_t amiga_anim_count() { return nanims; }
const AmigaAnim* amiga_anim_at(int32_t i) { return i >= 0 && i < nanims ? &anims[i] : nullptr; }
int32_t amiga_anim_find(const char* name) {
    for (int32_t i = 0; i < nanims; i++)
        if (std::strcmp(anims[i].name, name) == 0) return i;
    return -1;
}
int32_t amiga_bob_count() { return nbobs; }
const AmigaBob* amiga_bob_at(int32_t i) { return i >= 0 && i < nbobs ? &bobs[i] : nullptr; }
int32_t amiga_program_count() { return nprograms; }
const AmigaProgram* amiga_program_at(int32_t i) { return i >= 0 && i < nprograms ? &programs[i] : nullptr; }
const AmigaProgram* amiga_program_find(const char* name) {
    for (int32_t i = 0; i < nprograms; i++)
        if (std::strcmp(programs[i].name, name) == 0) return &programs[i];
    return nullptr;
}

const AmigaLoadStats* amiga_load_stats() { return &stats; }
