#include "shell/stats.h"
#include "shell/textline.h"

#include <cstdio>
#include <cstring>

#include "common/files.h"

namespace {

char ids[8][16];
int nids;
CareerStats st[8];

struct Key {
    const char* name;
    int CareerStats::*field;  // null: play_seconds
};
// File order.
const Key keys[11] = {
    {"play_seconds", nullptr},
    {"shots_guns", &CareerStats::shots_guns},
    {"shots_hydras", &CareerStats::shots_hydras},
    {"shots_hellfires", &CareerStats::shots_hellfires},
    {"missions", &CareerStats::missions},
    {"best_campaign", &CareerStats::best_campaign},
    {"objectives", &CareerStats::objectives},
    {"damage", &CareerStats::damage},
    {"lives_lost", &CareerStats::lives_lost},
    {"picked_up", &CareerStats::picked_up},
    {"delivered", &CareerStats::delivered},
};

}  // namespace

CareerStats* stats_for(const char* id) {
    for (int i = 0; i < nids; i++)
        if (std::strcmp(ids[i], id) == 0) return &st[i];
    if (nids == 8) return &st[7];
    size_t n = 0;
    for (; id[n] && n < sizeof ids[nids] - 1; n++) ids[nids][n] = id[n];
    ids[nids][n] = 0;
    st[nids] = CareerStats{};
    return &st[nids++];
}

const CareerStats* stats_find(const char* id) {
    for (int i = 0; i < nids; i++)
        if (std::strcmp(ids[i], id) == 0) return &st[i];
    return nullptr;
}

int stats_load(const char* path) {
    FILE* f = file_open_read(path, INI_FILE_MAX, nullptr);
    if (!f) return 0;
    char line[256];
    CareerStats* cur = nullptr;
    while (read_text_line(f, line, sizeof line)) {
        char name[32], key[64];
        double v;
        if (std::sscanf(line, " [%31[^]]]", name) == 1) {
            cur = stats_for(name);
            continue;
        }
        if (!cur || std::sscanf(line, " %63[a-z_0-9] = %lf", key, &v) != 2) continue;
        for (const Key& k : keys)
            if (std::strcmp(k.name, key) == 0) {
                // Truncated toward zero; out-of-range values are held at the ends.
                if (k.field) cur->*k.field = v >= 2147483647.0 ? 2147483647 : v <= -2147483648.0 ? (-2147483647 - 1) : v == v ? (int)v : 0;
                else cur->play_seconds = v;
            }
    }
    std::fclose(f);
    return 1;
}

namespace {

int write_stats(FILE* f, void*) {
    std::fputs("# Vantor Collection HD career statistics\n", f);
    for (int i = 0; i < nids; i++) {
        std::fprintf(f, "\n[%s]\n", ids[i]);
        for (const Key& k : keys) {
            if (k.field) std::fprintf(f, "%s = %d\n", k.name, st[i].*k.field);
            else std::fprintf(f, "%s = %.0f\n", k.name, st[i].play_seconds);
        }
    }
    return !std::ferror(f);
}

}  // namespace

int stats_save(const char* path) { return file_replace(path, write_stats, nullptr); }
