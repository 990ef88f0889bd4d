// The minimap data search on a hand-built console: where the objective
// table is, objective states and the three phase gates, both object-list
// layouts of each search mode (positions, strides, filters, the first
// game's cross-reference list), one unit per 512-pixel square, the limits,
// names, the player, the marker, the bounds, campaign and scale. Unit
// positions encode which object they came from.
#include <cstring>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "games/units.h"
#include "games/world.h"
#include "tests/support/synth_console.h"

namespace {

struct Objective {
    int match;         // the signed byte the long +0 points to
    std::string name;  // may start with a control byte
    int phase, status, flags;
};

// Objective table in ROM; for a game with campaign tables, it is
// campaign c's table. Returns the table address.
uint32_t objectives(vt::SynthConsole& c, const MinimapConfig& cfg, const std::vector<Objective>& list, int campaign = 0,
                    int count = -1) {
    const uint32_t t = c.rom_alloc((uint32_t)(2 + 12 * list.size()));
    c.w16(t, (uint16_t)(count >= 0 ? count : (int)list.size()));
    for (size_t j = 0; j < list.size(); j++) {
        const uint32_t e = t + 2 + 12 * (uint32_t)j;
        const uint32_t mv = c.rom_alloc(2), nm = c.rom_alloc((uint32_t)list[j].name.size() + 1);
        c.w8(mv, (uint8_t)list[j].match);
        for (size_t k = 0; k < list[j].name.size(); k++) c.w8(nm + (uint32_t)k, (uint8_t)list[j].name[k]);
        c.w32(e, mv);
        c.w32(e + 4, nm);
        c.w8(e + 8, (uint8_t)list[j].phase);
        c.w8(e + 9, (uint8_t)list[j].status);
        c.w8(e + 10, (uint8_t)list[j].flags);
    }
    if (cfg.campaign_tables) {
        c.w16(cfg.campaign, (uint16_t)campaign);
        c.w32(cfg.campaign_tables + 4 * (uint32_t)campaign, t);
    } else {
        c.w32(cfg.objective_ptr, t);
    }
    return t;
}

uint32_t level(vt::SynthConsole& c, const MinimapConfig& cfg, int xmin = 0, int ymin = 0, int xmax = 2000, int ymax = 1500) {
    const uint32_t l = c.rom_alloc(64);
    c.w32(cfg.level_ptr, l);
    c.w16(cfg.cam_obj + 48, (uint16_t)ymin);
    c.w16(cfg.cam_obj + 50, (uint16_t)xmin);
    c.w16(cfg.cam_obj + 52, (uint16_t)ymax);
    c.w16(cfg.cam_obj + 54, (uint16_t)xmax);
    return l;
}

// Second and third game, first list: 30-byte entries.
struct Mode1 {
    vt::SynthConsole& c;
    const MinimapConfig& cfg;
    int n1 = 0, n2 = 0;
    uint32_t next2;
    Mode1(vt::SynthConsole& con, const MinimapConfig& cf) : c(con), cfg(cf), next2(cf.objects2) {}

    void first(int group, int match, int x, int y, int flags = 0x48) {
        const uint32_t e = cfg.objects + 30 * (uint32_t)n1++;
        const uint32_t d = c.ram_alloc(32), r = c.ram_alloc(20);
        c.w8(e + 25, (uint8_t)flags);
        c.w32(e + 12, d);
        c.w8(d + 24, (uint8_t)group);
        c.w32(d + 26, r);
        c.w16(r + 16, (uint16_t)match);
        c.w16(d + 18, (uint16_t)x);
        c.w16(d + 16, (uint16_t)y);
        c.w16(cfg.object_count, (uint16_t)n1);
    }
    // kind 0: b9 >= 0 (14-byte step, position in D); 1: b9 < 0 with an
    // object Q (42-byte step, its position record); 2: b9 < 0 without.
    void second(int kind, int group, int match, int x, int y, int b8 = 0x48) {
        const uint32_t e = next2;
        const uint32_t d = c.ram_alloc(32), r = c.ram_alloc(16);
        c.w8(e + 8, (uint8_t)b8);
        c.w8(e + 9, kind == 0 ? 0x05 : 0xF0);
        c.w32(e, d);
        c.w32(d, r);
        c.w16(r + 10, (uint16_t)match);
        c.w8(d + 23, (uint8_t)group);
        if (kind == 0) {
            c.w16(d + 14, (uint16_t)x);
            c.w16(d + 12, (uint16_t)y);
        } else if (kind == 1) {
            const uint32_t q = c.ram_alloc(40), pos = c.ram_alloc(8);
            c.w32(e + 4, q);
            c.w32(q + 34, pos);
            c.w16(pos, (uint16_t)x);
            c.w16(pos + 4, (uint16_t)y);
        } else {
            c.w32(e + 4, 0);
            c.w16(e + 14, (uint16_t)x);
            c.w16(e + 18, (uint16_t)y);
        }
        next2 = e - (kind == 0 ? 14 : 42);
        c.w16(cfg.object2_count, (uint16_t)++n2);
    }
};

struct Unit {
    int x, y, objective, grouped, active;
    bool operator==(const Unit&) const = default;
};

std::vector<Unit> units(const MinimapInfo& m) {
    std::vector<Unit> u;
    for (int i = 0; i < m.nunits; i++)
        u.push_back({m.units[i].x, m.units[i].y, m.units[i].objective, m.units[i].grouped, m.units[i].active});
    return u;
}

std::ostream& operator<<(std::ostream& o, const Unit& u) {
    return o << "{" << u.x << "," << u.y << " obj " << u.objective << " g " << u.grouped << " a " << u.active << "}";
}

MinimapInfo info;

}  // namespace

TEST(Minimap, WhereTheObjectiveTableIs) {
    const MinimapConfig& cfg = mo_mcfg;
    struct Case {
        int campaign, count;
        bool ptr_low;
        int want;
    };
    const Case cases[] = {{0, 2, false, 1}, {15, 2, false, 1}, {16, 2, false, 0},
                          {3, 0, false, 0},  {3, 33, false, 0}, {3, 32, false, 1}, {3, 2, true, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "campaign " << k.campaign << " count " << k.count);
        vt::SynthConsole c;
        level(c, cfg);
        std::vector<Objective> list(2, Objective{1, "A", 0, 0, 0});
        objectives(c, cfg, list, k.campaign > 15 ? 0 : k.campaign, k.count);
        if (k.campaign > 15) c.w16(cfg.campaign, (uint16_t)k.campaign);
        if (k.ptr_low) c.w32(cfg.campaign_tables + 4 * (uint32_t)k.campaign, 0x1FE);
        EXPECT_EQ(vantor_minimap(&cfg, &info), k.want);
        if (k.want) {
            EXPECT_EQ(info.count, k.count);
            EXPECT_EQ(info.campaign, k.campaign + 1);
        }
    }
    // Without campaign tables the table comes through one pointer.
    MinimapConfig one = sa_mcfg;
    one.campaign_tables = 0;
    vt::SynthConsole c;
    level(c, one);
    objectives(c, one, std::vector<Objective>(4, Objective{1, "A", 0, 0, 0}));
    c.w16(one.selected, 5);
    ASSERT_EQ(vantor_minimap(&one, &info), 1);
    EXPECT_EQ(info.count, 4);
    EXPECT_EQ(info.selected, 0);  // out of range
    c.w16(one.selected, 3);
    ASSERT_EQ(vantor_minimap(&one, &info), 1);
    EXPECT_EQ(info.selected, 3);
    c.w32(one.level_ptr, 0);
    EXPECT_EQ(vantor_minimap(&one, &info), 0);
}

TEST(Minimap, LaterGamesListsAndPositions) {
    for (const MinimapConfig* cfg : {&mo_mcfg, &ru_mcfg}) {
        vt::SynthConsole c;
        level(c, *cfg);
        // 0: grouped (phase 1), 1: selected, matched by value 7, flags bit 1
        // (only objects whose flags hold 0x48).
        objectives(c, *cfg, {{5, "GROUP", 1, 0, 0}, {7, "MATCH", 0, 0, 2}});
        c.w16(cfg->selected, 1);
        Mode1 m(c, *cfg);
        m.first(-1, 0, 1000, 1100);          // group 1 (|-1|)
        m.first(1, 0, 2000, 1100, 0x68);     // 0x20: skipped
        m.first(0, 7, 3000, 1100);           // matched by value
        m.first(0, 7, 4000, 1100, 0x40);     // flags bit 1 wants 0x48
        m.second(0, 1, 0, 1000, 2100);       // b9 >= 0: position in D
        m.second(1, -1, 0, 1600, 2100);      // b9 < 0 with Q: Q's record, active
        m.second(2, 0, 7, 2200, 2100);       // b9 < 0 without Q: its own words
        m.second(0, 0, 7, 2800, 2100, 0x28); // 0x20: skipped
        m.second(2, 0, 0, 3400, 2100);       // v = 0 never matches a group
        ASSERT_EQ(vantor_minimap(cfg, &info), 1);
        const std::vector<Unit> want = {{1000, 1100, 0, 1, 1}, {1000, 2100, 0, 1, 0}, {1600, 2100, 0, 1, 1},
                                        {3000, 1100, 1, 0, 1}, {2200, 2100, 1, 0, 0}};
        EXPECT_EQ(units(info), want);
        // The units of one objective: every match, not grouped.
        EXPECT_EQ(vantor_minimap_units(cfg, 1, &info), 2);
        EXPECT_EQ(units(info), (std::vector<Unit>{{3000, 1100, 1, 0, 1}, {2200, 2100, 1, 0, 0}}));
        EXPECT_EQ(vantor_minimap_units(cfg, 2, &info), 0);
        EXPECT_EQ(vantor_minimap_units(cfg, -1, &info), 0);
    }
}

TEST(Minimap, OneUnitPerSquareAndTheLimits) {
    const MinimapConfig& cfg = mo_mcfg;
    vt::SynthConsole c;
    level(c, cfg);
    objectives(c, cfg, {{7, "A", 0, 0, 0}});
    Mode1 m(c, cfg);
    m.first(0, 7, 1030, 1030);
    m.first(0, 7, 1130, 1030);  // same 512-pixel square
    m.first(0, 7, 1030, 1536);  // the square below
    ASSERT_EQ(vantor_minimap(&cfg, &info), 1);
    EXPECT_EQ(info.nunits, 2);
    EXPECT_EQ(vantor_minimap_units(&cfg, 0, &info), 3);

    // Only 64 matches are looked at per map search: the 65th adds nothing
    // even in a new square.
    vt::SynthConsole d;
    level(d, cfg);
    objectives(d, cfg, {{7, "A", 0, 0, 0}});
    Mode1 many(d, cfg);
    for (int i = 0; i < 64; i++) many.first(0, 7, 100, 100);
    many.first(0, 7, 5000, 5000);
    ASSERT_EQ(vantor_minimap(&cfg, &info), 1);
    EXPECT_EQ(info.nunits, 1);
    // A units search keeps up to 256 and drops the rest silently.
    vt::SynthConsole e;
    level(e, cfg);
    objectives(e, cfg, {{7, "A", 0, 0, 0}});
    Mode1 lots(e, cfg);
    for (int i = 0; i < 300; i++) lots.first(0, 7, i, i);
    EXPECT_EQ(vantor_minimap_units(&cfg, 0, &info), 256);
    EXPECT_EQ(info.units[255].x, 255);
}

TEST(Minimap, PhaseGates) {
    // Status words W0 >= 0, W1 < 0, W2 >= 0, W3 < 0: under the status rule
    // phases 1-3 are open (2 as the first negative), 4 and 9 locked.
    const std::vector<Objective> list = {{1, "P1", 1, 0, 0}, {1, "P2", 2, 0, 0}, {1, "P3", 3, 0, 0},
                                         {1, "4P", 4, 0, 0}, {1, "P9", 9, 0, 0}, {1, "NONE", 0, 0, 0}};
    auto states = [&](const MinimapConfig& cfg) {
        std::vector<int> s;
        char buf[64];
        for (int j = 0; j < (int)list.size(); j++) s.push_back(vantor_minimap_name(&cfg, j, buf, sizeof buf));
        return s;
    };
    auto words = [](vt::SynthConsole& c, const MinimapConfig& cfg) {
        const int16_t w[8] = {0, -1, 5, -3, 0, 0, 0, 0};
        for (int k = 0; k < 8; k++) c.w16(cfg.status_words + 2 * (uint32_t)k, (uint16_t)w[k]);
    };
    const std::vector<int> all_open = {0, 0, 0, 0, 0, 0}, status_rule = {0, 0, 0, 1, 1, 0};
    {
        // Mode 0 (none of the three games): the phase mask's bits.
        MinimapConfig cfg = sa_mcfg;
        cfg.state_mode = 0;
        vt::SynthConsole c;
        level(c, cfg);
        objectives(c, cfg, list);
        c.w32(cfg.phase_mask, 0x105);  // phases 1, 3, 9
        EXPECT_EQ(states(cfg), (std::vector<int>{0, 1, 0, 1, 0, 0}));
    }
    {
        // Mode 1: bit 1 of the level header's byte 34 turns the status rule on.
        const MinimapConfig& cfg = mo_mcfg;
        vt::SynthConsole c;
        const uint32_t l = level(c, cfg);
        objectives(c, cfg, list);
        words(c, cfg);
        EXPECT_EQ(states(cfg), all_open);
        c.w8(l + 34, 0x02);
        EXPECT_EQ(states(cfg), status_rule);
    }
    {
        // Mode 2 (first game): campaign 3 uses the status rule.
        const MinimapConfig& cfg = sa_mcfg;
        vt::SynthConsole c;
        level(c, cfg);
        const uint32_t t = objectives(c, cfg, list, 3);
        c.w32(cfg.campaign_tables + 8, t);  // campaign 2 has the same table
        words(c, cfg);
        c.w16(cfg.campaign, 2);
        EXPECT_EQ(states(cfg), all_open);
        c.w16(cfg.campaign, 3);
        EXPECT_EQ(states(cfg), status_rule);
        // A locked objective adds no units even when selected.
        const uint32_t e = cfg.objects;
        const uint32_t d = c.ram_alloc(40), r = c.ram_alloc(20);
        c.w32(e + 16, d);
        c.w32(d + 34, r);
        c.w16(r + 16, 1);
        c.w16(e + 26, 1);
        c.w16(cfg.object_count, 1);
        c.w16(cfg.selected, 3);
        ASSERT_EQ(vantor_minimap(&cfg, &info), 1);
        EXPECT_EQ(info.nunits, 0);
        c.w16(cfg.selected, 2);
        ASSERT_EQ(vantor_minimap(&cfg, &info), 1);
        EXPECT_EQ(info.nunits, 1);
    }
}

TEST(Minimap, Names) {
    const MinimapConfig& cfg = ru_mcfg;
    vt::SynthConsole c;
    const uint32_t l = level(c, cfg);
    c.w8(l + 34, 0x02);  // status rule
    const std::string fifty(50, 'N');
    objectives(c, cfg,
               {{1, "\x05" "2. DESTROY", 2, 0, 0}, {1, "LOCKED", 3, 0, 0}, {1, "\x01" "RESCUE\x03" "ME", 0, 0, 0},
                {1, fifty, 0, 0, 0}, {1, "FUEL DEPOT", 0, 2, 0}, {1, "AB\xC1" "CD", 0, 0, 0}});
    const int16_t w[8] = {-1, -1, -1, 0, 0, 0, 0, 0};
    for (int k = 0; k < 8; k++) c.w16(cfg.status_words + 2 * (uint32_t)k, (uint16_t)w[k]);
    char buf[64];
    EXPECT_EQ(vantor_minimap_name(&cfg, 0, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "2. ?");
    EXPECT_EQ(vantor_minimap_name(&cfg, 1, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "?. ?");
    EXPECT_EQ(vantor_minimap_name(&cfg, 2, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "RESCUEME");
    EXPECT_EQ(vantor_minimap_name(&cfg, 3, buf, sizeof buf), 0);
    EXPECT_EQ(std::string(buf), fifty.substr(0, 40));
    EXPECT_EQ(vantor_minimap_name(&cfg, 3, buf, 10), 0);
    EXPECT_STREQ(buf, "NNNNNNNNN");
    EXPECT_EQ(vantor_minimap_name(&cfg, 4, buf, sizeof buf), 2);  // its status word 2 is negative
    EXPECT_STREQ(buf, "FUEL DEPOT");
    EXPECT_EQ(vantor_minimap_name(&cfg, 5, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "AB");
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(vantor_minimap_name(&cfg, 6, buf, sizeof buf), -1);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(vantor_minimap_name(&cfg, 2, buf, 8), 0);
    EXPECT_STREQ(buf, "RESCUEM");
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(vantor_minimap_name(&cfg, 2, buf, 7), -1);
    EXPECT_EQ(buf[0], 0);
}

namespace {

// First game, first list: 40-byte entries.
void sa_first(vt::SynthConsole& c, int i, int group, int active_byte, int match, int x, int y, int life = 1, int skip = 0) {
    const MinimapConfig& cfg = sa_mcfg;
    const uint32_t e = cfg.objects + 40 * (uint32_t)i;
    const uint32_t d = c.ram_alloc(40), r = c.ram_alloc(20);
    c.w8(e + 25, (uint8_t)(skip ? 2 : 0));
    c.w32(e + 16, d);
    c.w16(e + 26, (uint16_t)life);
    c.w8(d + 22, (uint8_t)group);
    c.w8(d + 23, (uint8_t)active_byte);
    c.w32(d + 34, r);
    c.w16(r + 16, (uint16_t)match);
    c.w16(d + 18, (uint16_t)x);
    c.w16(d + 16, (uint16_t)y);
    c.w16(cfg.object_count, (uint16_t)(i + 1));
}

// First game, second list: 40-byte steps downward. Returns the entry.
uint32_t sa_second(vt::SynthConsole& c, int i, int group, int match, int x, int y, int w12, bool obj) {
    const MinimapConfig& cfg = sa_mcfg;
    const uint32_t e = cfg.objects2 - 40 * (uint32_t)i;
    const uint32_t d = c.ram_alloc(40), r = c.ram_alloc(20);
    c.w32(e, d);
    c.w32(e + 4, obj ? 0x00FF0010u : 0);
    c.w16(e + 12, (uint16_t)w12);
    c.w16(e + 14, (uint16_t)(x + 1));
    c.w16(e + 18, (uint16_t)(y + 1));
    c.w32(d, r);
    c.w16(r + 10, (uint16_t)match);
    c.w8(d + 22, (uint8_t)group);
    c.w8(d + 23, 1);
    c.w16(d + 16, (uint16_t)x);
    c.w16(d + 14, (uint16_t)y);
    c.w16(cfg.object2_count, (uint16_t)(i + 1));
    return e;
}

}  // namespace

TEST(Minimap, FirstGameListsCrossReferencesAndMarker) {
    const MinimapConfig& cfg = sa_mcfg;
    vt::SynthConsole c;
    level(c, cfg, 100, 200, 3000, 2000);
    // 0: grouped, phase 1 -> group 2 (the game doubles it); 1: selected,
    // value 9, flags bit 0 and bit 1.
    objectives(c, cfg, {{3, "A", 1, 0, 0}, {9, "B", 0, 0, 3}}, 2);
    c.w16(cfg.selected, 1);
    sa_first(c, 0, -2, 1, 0, 1000, 1000);
    sa_first(c, 1, 2, 0, 0, 2000, 1000);      // D+23 < 1
    sa_first(c, 2, 2, 1, 0, 3000, 1000, 0);   // word e+26 < 1
    sa_first(c, 3, 2, 1, 0, 4000, 1000, 1, 1);  // e+25 bit 1
    sa_first(c, 4, 0, 0, 9, 5000, 1000);      // matched by value
    sa_second(c, 0, 2, 0, 1000, 3000, 0, true);       // grouped: flags of objective 0 (none)
    const uint32_t keep = sa_second(c, 1, 0, 9, 2000, 3000, 1, false);
    const uint32_t drop = sa_second(c, 2, 0, 9, 3000, 3000, 1, true);
    sa_second(c, 3, 0, 9, 4000, 3000, 0, true);       // flags bit 0 wants e+12 >= 1
    sa_second(c, 4, 0, 9, 5000, 3000, 1, true);       // not in the cross-reference list: kept
    // Cross-reference nodes: keep (bit 0 set) and drop.
    const uint32_t n1 = c.ram_alloc(16), n2 = c.ram_alloc(16), r1 = c.ram_alloc(12), r2 = c.ram_alloc(12);
    c.w32(cfg.link_list, n1);
    c.w32(n1, n2);
    c.w32(n1 + 8, r1);
    c.w32(r1 + 8, keep);
    c.w8(n1 + 12, 1);
    c.w32(n2, 0);
    c.w32(n2 + 8, r2);
    c.w32(r2 + 8, drop);
    c.w8(n2 + 12, 0);
    // Player and marker.
    const uint32_t p = c.ram_alloc(64), pos = c.ram_alloc(12), mk = c.ram_alloc(8);
    c.w32(cfg.player_ptr, p);
    c.w32(p + cfg.pos_off, pos);
    c.w16(pos, 1234);
    c.w16(pos + 4, 567);
    c.w32(cfg.marker_obj, mk);
    c.w16(mk, 80);   // y first
    c.w16(mk + 4, 90);

    ASSERT_EQ(vantor_minimap(&cfg, &info), 1);
    const std::vector<Unit> want = {{1000, 1000, 0, 1, 1}, {1000, 3000, 0, 1, 1}, {5000, 1000, 1, 0, 1},
                                    {2000, 3000, 1, 0, 0}, {5000, 3000, 1, 0, 1}};
    EXPECT_EQ(units(info), want);
    EXPECT_EQ(info.units[1].x2, 1001);  // second position from the entry
    EXPECT_EQ(info.units[1].y2, 3001);
    EXPECT_EQ(info.player_shown, 1);
    EXPECT_EQ(info.player_x, 1234);
    EXPECT_EQ(info.player_y, 567);
    EXPECT_EQ(info.marker_shown, 0);
    c.w16(cfg.marker_show2, 1);
    ASSERT_EQ(vantor_minimap(&cfg, &info), 1);
    EXPECT_EQ(info.marker_shown, 1);
    EXPECT_EQ(info.marker_x, 90);
    EXPECT_EQ(info.marker_y, 80);
    EXPECT_EQ(info.campaign, 3);
    EXPECT_EQ(info.shift, 5);
    EXPECT_EQ(info.min_x, 100);
    EXPECT_EQ(info.min_y, 200);
    EXPECT_EQ(info.max_x, 3320);
    EXPECT_EQ(info.max_y, 2224);

    // Bounds the wrong way round: no answer, but the search was made.
    c.w16(cfg.cam_obj + 52, 100);
    info.shift = 77;
    EXPECT_EQ(vantor_minimap(&cfg, &info), 0);
    EXPECT_EQ(info.count, 2);
    EXPECT_EQ(info.nunits, 5);
    EXPECT_EQ(info.shift, 77);
}

TEST(Minimap, ScaleTableAndSelection) {
    const MinimapConfig& cfg = ru_mcfg;
    for (int v : {1, 2, 8, 9}) {
        vt::SynthConsole c;
        level(c, cfg);
        objectives(c, cfg, {{1, "A", 0, 0, 0}, {1, "B", 0, 0, 0}}, 4);
        c.w16(cfg.scale_table + 8, (uint16_t)v);
        ASSERT_EQ(vantor_minimap(&cfg, &info), 1);
        EXPECT_EQ(info.shift, v >= 2 && v <= 8 ? v : 5) << v;
        EXPECT_EQ(info.campaign, 5);
        vantor_minimap_select(&cfg, 1);
        EXPECT_EQ(c.r16(cfg.selected), 1);
        vantor_minimap_select(&cfg, 2);
        vantor_minimap_select(&cfg, -1);
        EXPECT_EQ(c.r16(cfg.selected), 1);
    }
}
