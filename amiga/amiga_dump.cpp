#include "amiga/amiga_dump.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <stb_image_write.h>

#include "amiga/avm.h"
#include "amiga/catalogue.h"

namespace {

AmigaLogFn out;

void logf(const char* fmt, ...) {
    char line[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    out(line);
}

// The variable's value cut to 199 characters, or false when it is not set.
bool value_of(const char* var, char (&v)[200]) {
    const char* s = std::getenv(var);
    if (!s) return false;
    std::snprintf(v, sizeof v, "%s", s);
    return true;
}

void anim_dump(const char* value) {
    char v[200];
    std::snprintf(v, sizeof v, "%s", value);
    char* colon = std::strchr(v, ':');
    if (!colon) return;
    *colon = 0;
    const char* prefix = colon + 1;
    const AmigaAnim* a = amiga_anim_at(amiga_anim_find(v));
    if (!a) {
        logf("anim %s: %d frames", v, -1);
        return;
    }
    std::vector<uint8_t> rgb(size_t(a->width) * size_t(a->height) * 3);
    for (int32_t f = 0; f < a->frame_count; f++) {
        const uint8_t* idx = a->frames[f];
        for (size_t i = 0; i < size_t(a->width) * size_t(a->height); i++) {
            uint32_t c = a->palette[idx[i]];
            rgb[3 * i] = uint8_t(c >> 16);
            rgb[3 * i + 1] = uint8_t(c >> 8);
            rgb[3 * i + 2] = uint8_t(c);
        }
        char path[512];
        std::snprintf(path, sizeof path, "%s%03d.png", prefix, int(f));
        stbi_write_png(path, a->width, a->height, 3, rgb.data(), a->width * 3);
    }
    logf("anim %s: %d frames", v, int(a->frame_count));
}

void list_samples() {
    for (int32_t i = 0; i < amiga_sample_count(); i++) {
        const AmigaSample* s = amiga_sample_at(i);
        logf("sample %s|%s|%d|%d", s->name, s->description, int(s->rate), int(s->length));
    }
}

void avm_test(const char* value) {
    char v[200];
    std::snprintf(v, sizeof v, "%s", value);
    char* c1 = std::strchr(v, ':');
    char* c2 = c1 ? std::strchr(c1 + 1, ':') : nullptr;
    if (!c2) return;
    *c1 = 0;
    *c2 = 0;
    const int frames = std::atoi(c1 + 1);
    const char* prefix = c2 + 1;
    for (int32_t i = 0; i < amiga_program_count(); i++)
        logf("program %d %s %zu", int(i), amiga_program_at(i)->name, size_t(amiga_program_at(i)->size));
    const AmigaProgram* p = v[0] == 'c' ? amiga_program_find(v) : amiga_program_at(std::atoi(v));
    uint32_t args[8] = {};
    if (const char* d = std::getenv("SA_AVM_D")) {
        unsigned d4 = 0, d5 = 0;
        if (std::sscanf(d, "%u,%u", &d4, &d5) == 2) {
            args[4] = d4;
            args[5] = d5;
        }
    }
    avm_set_args(args);
    if (!p || !avm_start(p->data, p->size)) {
        logf("avm: no program / failed to start");
        return;
    }
    std::vector<uint8_t> rgb(size_t(AVM_SCREEN_W) * AVM_SCREEN_H * 3);
    for (int f = 1; f <= frames; f++) {
        if (!avm_running()) break;
        avm_frame();
        if (f != frames && f % 25 != 0) continue;
        int w = 0, h = 0;
        const uint32_t* px = avm_screen(&w, &h);
        if (w > 0 && h > 0) {
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++) {
                    uint32_t c = px[y * AVM_SCREEN_W + x];
                    uint8_t* o = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
                    o[0] = uint8_t(c >> 16);
                    o[1] = uint8_t(c >> 8);
                    o[2] = uint8_t(c);
                }
            char path[512];
            std::snprintf(path, sizeof path, "%s%04d.png", prefix, f);
            stbi_write_png(path, w, h, 3, rgb.data(), w * 3);
        }
        logf("avm frame %d %dx%d pc=%06X", f, w, h, unsigned(avm_debug_pc()));
    }
    avm_set_log(out);
    avm_debug_dump();
    avm_set_log(nullptr);
    logf("avm finished=%d", avm_finished());
}

}  // namespace

int amiga_dump_mode(AmigaLogFn log) {
    out = log;
    char v[200];
    if (value_of("SA_ANIM_DUMP", v)) {
        anim_dump(v);
        return 1;
    }
    if (std::getenv("SA_LIST_SAMPLES")) {
        list_samples();
        return 1;
    }
    if (value_of("SA_AVM_TEST", v)) {
        avm_test(v);
        avm_stop();
        return 1;
    }
    return 0;
}
