/*
 * Collects what a minimap shows from the game's memory: the units of open objectives, the player,
 * a marker and the map limits. Each entry point finds the objective table afresh and checks its
 * index against the count. entry_state then tells whether an objective is open, and run_search
 * walks two object lists in the layout match_mode selects, passing hits to offer. Search holds one
 * search's criteria and duplicate keys, while MinimapInfo gathers units over several searches, so
 * nunits must be cleared before the first.
 */
#include <cstring>

#include "games/mem.h"
#include "games/world.h"

namespace {

// These bounds keep a damaged count or a circular link list from running on without end.
constexpr int max_units = 256, max_positions = 64, max_scan = 1024, max_links = 256;

uint32_t ptr(uint32_t a) { return game_rd32(a) & 0xFFFFFFu; }
uint32_t at(uint32_t a, int32_t off) { return game_addr_add(a, (uint32_t)off); }
int sbyte(uint32_t a) { return (int8_t)game_rd8(a); }
int iabs(int v) { return v < 0 ? -v : v; }

// A nonzero group selects matching by group number; with group 0 the match value decides. nkeys
// cannot outgrow keys, because npos stops a search after 64 offers.
struct Search {
    const MinimapConfig* cfg;
    int group, match, flags;
    MinimapInfo* out;
    uint8_t objective, grouped;
    int units_mode;
    int npos;
    uint32_t keys[max_positions];
    int nkeys;
};

// The campaign's objective table and its entry count, or 0.
uint32_t table(const MinimapConfig* cfg, int* n) {
    uint32_t t;
    // The campaign byte picks one of 16 table pointers here; otherwise a single pointer leads to
    // the table.
    if (cfg->campaign_tables) {
        const uint32_t c = game_rd8(at(cfg->campaign, 1));
        if (c > 15) return 0;
        t = ptr(cfg->campaign_tables + 4 * c);
    } else {
        t = ptr(cfg->objective_ptr);
    }
    if (t == 0 || t < 512) return 0;  // t < 512 is a ROM address near the vectors
    const int count = game_rds16(t);
    if (count < 1 || count > 32) return 0;
    *n = count;
    return t;
}

// Entries of 12 bytes follow the count word, so entry 2 starts at t + 26.
uint32_t entry(uint32_t t, int j) { return at(t, 2 + 12 * j); }

// p counts from 1. In mode 0 it must not exceed 32, which entry_state checks before calling, or
// the shift would be out of range.
bool phase_open(const MinimapConfig* cfg, int p) {
    bool status_rule = false;
    switch (cfg->state_mode) {
    case 0:
        return (game_rd32(cfg->phase_mask) >> (p - 1)) & 1;
    case 1:
        status_rule = (game_rd8(at(ptr(cfg->level_ptr), 34)) & 2) != 0;
        break;
    case 2:
        status_rule = game_rd8(at(cfg->campaign, 1)) == 3;
        break;
    default:
        return true;
    }
    if (!status_rule) return true;
    if (p > 8) return false;
    // With status words 5, -1, -1, phases 1 and 2 are open and phase 3 is closed.
    if (game_rds16(at(cfg->status_words, 2 * (p - 1))) >= 0) return true;
    // The first negative word opens its own phase.
    for (int k = 0; k < 8; k++)
        if (game_rds16(at(cfg->status_words, 2 * k)) < 0) return k == p - 1;
    return false;
}

// 0 open, 1 locked, 2 open with its status word negative.
int entry_state(const MinimapConfig* cfg, uint32_t e) {
    const int p = game_rd8(at(e, 8));
    // A phase byte of 0 or above 32 names no phase, so it cannot lock the entry.
    if (p >= 1 && p <= 32 && !phase_open(cfg, p)) return 1;
    const int s = sbyte(at(e, 9));
    if (s > 0 && game_rds16(at(cfg->status_words, 2 * (s - 1))) < 0) return 2;
    return 0;
}

// Outside units mode a search adds one unit per 512 by 512 cell; in units mode every hit is added
// until the output is full.
void offer(Search* s, int x, int y, int active, int x2, int y2) {
    if (!s->units_mode) {
        // Duplicates use up this allowance too, since npos rises before the key check.
        if (s->npos > max_positions - 1) return;
        s->npos++;
        // x values 600 and 1000 both give cell 1, so at the same y cell the second is dropped.
        const uint32_t key = (uint32_t)((x >> 9) & 0xFFFF) | (uint32_t)(y >> 9) << 16;
        for (int k = 0; k < s->nkeys; k++)
            if (s->keys[k] == key) return;
        s->keys[s->nkeys++] = key;
    }
    MinimapInfo* o = s->out;
    if (o->nunits >= max_units) return;
    MinimapUnit& u = o->units[o->nunits++];
    u.x = (int16_t)x;
    u.y = (int16_t)y;
    u.objective = s->objective;
    u.grouped = s->grouped;
    u.active = (uint8_t)active;
    u.x2 = (int16_t)x2;
    u.y2 = (int16_t)y2;
}

// The cross-reference list of the first game: keep (true) or drop an entry
// of the second list.
bool linked_keep(const MinimapConfig* cfg, uint32_t e) {
    // A node refers to the entry through two pointers, its own at +8 and another at +8 of what
    // that names. Bit 0 of the first matching node decides; an entry with no node is kept.
    uint32_t node = ptr(cfg->link_list);
    for (int n = 0; node != 0 && n < max_links; n++, node = ptr(node))
        if (ptr(at(ptr(at(node, 8)), 8)) == e) return (game_rd8(at(node, 12)) & 1) != 0;
    return true;
}

// The first list has fixed 30-byte records; the second mixes two record sizes and has to be walked
// in order.
void search_mode1(Search* s, int n1, int n2) {
    const MinimapConfig* cfg = s->cfg;
    for (int i = 0; i < n1; i++) {
        const uint32_t e = at(cfg->objects, 30 * i);
        const int f = game_rd8(at(e, 25));
        if ((f & 0x20) || ((s->flags & 2) && (f & 0x48) != 0x48)) continue;
        const uint32_t d = ptr(at(e, 12));
        const bool hit = s->group ? iabs(sbyte(at(d, 24))) == s->group
                                  : game_rds16(at(ptr(at(d, 26)), 16)) == s->match;
        if (!hit) continue;
        const int x = game_rds16(at(d, 18)), y = game_rds16(at(d, 16));
        offer(s, x, y, 1, x, y);
    }
    uint32_t e = cfg->objects2;
    for (int i = 0; i < n2; i++) {
        const int b8 = game_rd8(at(e, 8)), b9 = sbyte(at(e, 9));
        // Records run downward, 42 bytes when byte 9 is negative and 14 otherwise. The step is
        // worked out before the filters so that skipped records are stepped over too.
        const uint32_t next = at(e, b9 < 0 ? -42 : -14);
        if (!((b8 & 0x20) || ((s->flags & 2) && (b8 & 0x48) != 0x48))) {
            const uint32_t d = ptr(e);
            bool hit;
            if (s->group) {
                const int v = sbyte(at(d, 23));
                hit = v != 0 && iabs(v) == s->group;
            } else {
                hit = game_rds16(at(ptr(d), 10)) == s->match;
            }
            if (hit) {
                int x, y, active = 0;
                const uint32_t q = game_rd32(at(e, 4));
                // A long record with a pointer gives the live position and counts as active;
                // without one its own stored position is used. Short records fall back to the
                // position in their definition.
                if (b9 < 0 && q) {
                    const uint32_t r = ptr(at(q & 0xFFFFFFu, 34));
                    x = game_rds16(r);
                    y = game_rds16(at(r, 4));
                    active = 1;
                } else if (b9 < 0) {
                    x = game_rds16(at(e, 14));
                    y = game_rds16(at(e, 18));
                } else {
                    x = game_rds16(at(d, 14));
                    y = game_rds16(at(d, 12));
                }
                offer(s, x, y, active, x, y);
            }
        }
        e = next;
    }
}

// Both lists use 40-byte records here, the second running downward from objects2. A group hit also
// needs a positive byte at +23 of the definition.
void search_mode0(Search* s, int n1, int n2) {
    const MinimapConfig* cfg = s->cfg;
    for (int i = 0; i < n1; i++) {
        const uint32_t e = at(cfg->objects, 40 * i);
        if (game_rd8(at(e, 25)) & 2) continue;
        const uint32_t d = ptr(at(e, 16));
        const bool hit = s->group ? iabs(sbyte(at(d, 22))) == s->group && sbyte(at(d, 23)) >= 1
                                  : game_rds16(at(ptr(at(d, 34)), 16)) == s->match;
        if (!hit || game_rds16(at(e, 26)) < 1) continue;
        const int x = game_rds16(at(d, 18)), y = game_rds16(at(d, 16));
        offer(s, x, y, 1, x, y);
    }
    for (int i = 0; i < n2; i++) {
        const uint32_t e = at(cfg->objects2, -40 * i);
        if ((s->flags & 1) && game_rds16(at(e, 12)) < 1) continue;
        const uint32_t d = ptr(e);
        const bool hit = s->group ? iabs(sbyte(at(d, 22))) == s->group && sbyte(at(d, 23)) >= 1
                                  : game_rds16(at(ptr(d), 10)) == s->match;
        if (!hit) continue;
        if ((s->flags & 2) && !linked_keep(cfg, e)) continue;
        // Two positions are passed on: the definition's as the main one and the entry's own words
        // as x2 and y2.
        offer(s, game_rds16(at(d, 16)), game_rds16(at(d, 14)), game_rd32(at(e, 4)) != 0, game_rds16(at(e, 14)),
              game_rds16(at(e, 18)));
    }
}

// Clears the duplicate keys but leaves nunits alone, so results add up. Negative counts become 0
// and large ones stop at 1024.
void run_search(Search* s) {
    s->npos = 0;
    s->nkeys = 0;
    int n1 = game_rds16(s->cfg->object_count), n2 = game_rds16(s->cfg->object2_count);
    n1 = n1 > 0 ? (n1 < max_scan ? n1 : max_scan) : 0;
    n2 = n2 > 0 ? (n2 < max_scan ? n2 : max_scan) : 0;
    if (s->cfg->match_mode == 1) search_mode1(s, n1, n2);
    else search_mode0(s, n1, n2);
}

}  // namespace

// Returns 0 without a level, a table or ordered camera limits; the last check comes after the
// units are filled in, so a 0 result can leave units behind.
int vantor_minimap(const MinimapConfig* cfg, MinimapInfo* out) {
    out->nunits = 0;
    out->player_shown = 0;
    out->marker_shown = 0;
    const uint32_t level = ptr(cfg->level_ptr);
    int n = 0;
    const uint32_t t = level ? table(cfg, &n) : 0;
    if (level == 0 || t == 0) return 0;
    out->level = level;
    out->count = n;
    const int sel = game_rds16(cfg->selected);
    out->selected = sel >= 0 && sel < n ? sel : 0;
    for (int j = 0; j < n; j++) {
        const uint32_t e = entry(t, j);
        // Both locked entries and those with a negative status word are left out.
        if (entry_state(cfg, e) != 0) continue;
        Search s{};
        s.cfg = cfg;
        s.out = out;
        s.objective = (uint8_t)j;
        s.flags = game_rd8(at(e, 10));
        s.grouped = game_rd8(at(e, 8)) != 0;
        if (s.grouped) {
            // Group numbers follow the table order: with a multiplier of 2, the third entry
            // searches for group 6.
            s.group = (j + 1) * (int)cfg->group_mul;
            run_search(&s);
        }
        // The selected objective is searched again by its match byte. That search starts with
        // empty keys, so a cell already found by group can be added once more.
        if (j == out->selected) {
            s.group = 0;
            s.match = sbyte(ptr(e));
            run_search(&s);
        }
    }
    const uint32_t pp = game_rd32(cfg->player_ptr);
    if (game_is_ram_ptr(pp)) {
        const uint32_t rp = game_rd32(at(game_ram_addr(pp), (int32_t)cfg->pos_off));
        if (game_is_ram_ptr(rp)) {
            const uint32_t r = game_ram_addr(rp);
            out->player_shown = 1;
            out->player_x = game_rds16(r);
            out->player_y = game_rds16(at(r, 4));
        }
    }
    if (cfg->marker_obj) {
        const bool show = game_rd16(cfg->marker_show) != 0 || (cfg->marker_show2 && game_rd16(cfg->marker_show2) != 0);
        const uint32_t mp = game_rd32(cfg->marker_obj);
        if (show && game_is_ram_ptr(mp)) {
            const uint32_t m = game_ram_addr(mp);
            out->marker_shown = 1;
            // The marker keeps y first and x at +4, the reverse of the player's position record.
            out->marker_x = game_rds16(at(m, 4));
            out->marker_y = game_rds16(m);
        }
    }
    const int ymin = game_rds16(at(cfg->cam_obj, 48)), xmin = game_rds16(at(cfg->cam_obj, 50));
    const int ymax = game_rds16(at(cfg->cam_obj, 52)), xmax = game_rds16(at(cfg->cam_obj, 54));
    if (xmax < xmin || ymax < ymin) return 0;
    out->shift = 5;
    const uint32_t c = cfg->campaign ? game_rd8(at(cfg->campaign, 1)) : 0;
    out->campaign = cfg->campaign ? (int8_t)c + 1 : 0;
    if (cfg->scale_table && c <= 15) {
        const int v = game_rds16(cfg->scale_table + 2 * c);
        // Only shifts from 2 to 8 are taken from the table; anything else leaves the default of 5.
        if (v >= 2 && v <= 8) out->shift = v;
    }
    out->min_x = xmin;
    out->min_y = ymin;
    // The camera limits describe the screen's top left corner, so one screen of 320 by 224 is
    // added to reach the map's far edge.
    out->max_x = xmax + 320;
    out->max_y = ymax + 224;
    return 1;
}

// Lists one open objective's units by match value, without merging neighbours; group stays 0 from
// the initializer. Returns the number found, or 0 for a bad index or an objective that is not
// open.
int vantor_minimap_units(const MinimapConfig* cfg, int index, MinimapInfo* out) {
    out->nunits = 0;
    int n = 0;
    const uint32_t t = table(cfg, &n);
    if (!t || index < 0 || index >= n) return 0;
    const uint32_t e = entry(t, index);
    if (entry_state(cfg, e) != 0) return 0;
    Search s{};
    s.cfg = cfg;
    s.out = out;
    s.objective = (uint8_t)index;
    s.flags = game_rd8(at(e, 10));
    s.match = sbyte(ptr(e));
    s.units_mode = 1;
    run_search(&s);
    return out->nunits;
}

// The choice is written into the game's own RAM, where vantor_minimap reads it back; an index
// outside the table changes nothing.
void vantor_minimap_select(const MinimapConfig* cfg, int index) {
    int n = 0;
    if (table(cfg, &n) && index >= 0 && index < n) game_wr16(cfg->selected, (uint16_t)index);
}

// Returns entry_state's value, or -1 with an empty string for a bad index or a buffer of 7 bytes
// or less.
int vantor_minimap_name(const MinimapConfig* cfg, int index, char* out, int len) {
    int n = 0;
    const uint32_t t = table(cfg, &n);
    if (!t || index < 0 || index >= n || len <= 7) {
        if (len > 0) out[0] = 0;
        return -1;
    }
    const uint32_t e = entry(t, index);
    uint32_t name = ptr(at(e, 4));
    // A first byte below 32 is not text, and skipping it lets the locked case find the leading
    // digit.
    if (name && game_rd8(name) < 32) name = at(name, 1);
    const int state = entry_state(cfg, e);
    if (state == 1) {
        const uint8_t c = name ? game_rd8(name) : 0;
        // A locked objective shows only its number: a name starting with 3 becomes "3. ?", and one
        // without a digit "?. ?".
        out[0] = c >= '0' && c <= '9' ? (char)c : '?';
        std::memcpy(out + 1, ". ?", 4);
        return 1;
    }
    int k = 0;
    // At most 40 bytes are read, so a bad pointer cannot run on; control bytes are dropped but
    // still count towards that limit.
    for (int i = 0; name && i < 40 && k < len - 1; i++) {
        const uint8_t c = game_rd8(at(name, i));
        if (c == 0 || c >= 0x80) break;
        if (c < 32) continue;
        out[k++] = (char)c;
    }
    out[k] = 0;
    return state;
}
