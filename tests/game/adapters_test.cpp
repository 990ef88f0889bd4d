// The game adapters on a hand-built console: HUD values, hit class, camera,
// weapon index, flight-view detection, the extraction tour and the cheats,
// reached through the game table. The addresses below are written down from
// the games' RAM maps here, apart from the game units, so a slip in either
// copy shows.
#include <cstring>
#include <vector>
#include <gtest/gtest.h>

#include "games/mem.h"
#include "games/records.h"
#include "machine/bus.h"
#include "machine/cpu.h"
#include "machine/game.h"
#include "machine/hostvars.h"
#include "tests/support/synth_console.h"

namespace {

struct Map {
    uint32_t player_ptr, armor_off, armor_max, fuel, fuel_max, load, capacity, lives, wblock_off, pos_off, cam;
    int scroll_plane;
    uint32_t sig;
};

const Map maps[3] = {
    {0xFF251C, 50, 0xFF1040, 0xFF10AA, 0xFF10BC, 0xFF10B2, 0, 0xFF10B6, 58, 40, 0xFF1AA8, 1, 0x00FF25DA},
    {0xFF29E8, 44, 0xFF1054, 0xFF10C6, 0xFF10D4, 0xFF10CA, 0xFF122B, 0xFF10CE, 52, 34, 0xFF133C, 0, 0x00FF2F44},
    {0xFF49B4, 44, 0xFF1060, 0xFF10D6, 0xFF10E8, 0xFF10DA, 0xFF1245, 0xFF10DE, 52, 34, 0xFF1382, 0, 0x00FF4F20},
};

constexpr uint32_t sa_rows = 0x95F86;

// A player with a weapon block of three 64-byte records and a position
// record; returns P.
uint32_t place_player(vt::SynthConsole& c, const Map& m, uint32_t p = 0) {
    if (!p) p = c.ram_alloc(64);
    c.w32(m.player_ptr, p);
    const uint32_t w = c.ram_alloc(192), pos = c.ram_alloc(32);
    c.w32(p + m.wblock_off, w);
    if (m.wblock_off == 52) {  // the later games' three weapon pointers
        c.w32(p + 56, w + 64);
        c.w32(p + 60, w + 128);
    }
    c.w32(p + m.pos_off, pos);
    return p;
}

uint32_t wblock(const vt::SynthConsole& c, const Map& m) {
    return 0xFF0000 | (c.r32((0xFF0000 | (c.r32(m.player_ptr) & 0xFFFF)) + m.wblock_off) & 0xFFFF);
}

}  // namespace

TEST(GameAdapters, HudReadsTheGamesValues) {
    for (int gi = 0; gi < 3; gi++) {
        const GameInfo* g = g_games[gi];
        const Map& m = maps[gi];
        SCOPED_TRACE(g->id);
        vt::SynthConsole c;
        HudStatus h;
        std::memset(&h, 0x5A, sizeof h);
        EXPECT_EQ(g->hud(&h), 0);  // no level yet: nothing written
        for (size_t i = 0; i < sizeof h; i++) ASSERT_EQ(((uint8_t*)&h)[i], 0x5A);

        const uint32_t p = place_player(c, m);
        c.w16(p + m.armor_off, 0xFFF0);
        c.w16(m.armor_max, 0x8000);
        c.w16(m.fuel, 0x0123);
        c.w16(m.fuel_max, 0x0400);
        c.w16(m.load, 0xFFFE);
        if (m.capacity) c.w8(m.capacity, 0xC8);
        c.w16(m.lives, 0xFFFF);
        const uint32_t w = wblock(c, m);
        c.w16(w + 18, 50);
        c.w16(w + 18 + 64, 8);
        c.w16(w + 18 + 128, 0xFFFE);
        ASSERT_EQ(g->hud(&h), 1);
        EXPECT_EQ(h.armor, 0);  // -16 clamps
        EXPECT_EQ(h.armor_max, 32768);
        EXPECT_EQ(h.fuel, 0x123);
        EXPECT_EQ(h.fuel_max, 0x400);
        EXPECT_EQ(h.load, -2);  // load is not clamped
        EXPECT_EQ(h.load_max, m.capacity ? 200 : 6);
        EXPECT_EQ(h.lives, 0);
        EXPECT_EQ(h.gun, 50);
        EXPECT_EQ(h.hydra, 8);
        EXPECT_EQ(h.hellfire, -2);

        // A weapon block outside RAM: no counts, still an answer.
        c.w32(p + m.wblock_off, 0x00012345);
        ASSERT_EQ(g->hud(&h), 1);
        EXPECT_EQ(h.gun, -1);
        EXPECT_EQ(h.hydra, -1);
        EXPECT_EQ(h.hellfire, -1);

        // A zero maximum: the values are written, the answer is no.
        for (uint32_t zero : {m.armor_max, m.fuel_max}) {
            vt::SynthConsole z;
            const uint32_t zp = place_player(z, m);
            z.w16(m.armor_max, 100);
            z.w16(m.fuel_max, 100);
            z.w16(zero, 0);
            z.w16(zp + m.armor_off, 0xFFF0);
            std::memset(&h, 0x5A, sizeof h);
            EXPECT_EQ(g->hud(&h), 0);
            EXPECT_EQ(h.armor, -16);  // not clamped on the way out
        }
    }
}

TEST(GameAdapters, PlayerOffsetsWrapInsideWorkRam) {
    // P = 0xFFFFF0: the armour at P + offset is RAM offset (0xFFF0 + offset)
    // & 0xFFFF, never the ROM byte at 0x000022 the plain sum would name.
    for (int gi = 0; gi < 3; gi++) {
        const GameInfo* g = g_games[gi];
        const Map& m = maps[gi];
        SCOPED_TRACE(g->id);
        vt::SynthConsole c;
        c.w32(m.player_ptr, 0x00FFFFF0);
        c.w16(m.armor_max, 100);
        c.w16(m.fuel_max, 100);
        const uint32_t a = 0xFF0000 | ((0xFFF0 + m.armor_off) & 0xFFFF);
        c.w16(a, 77);
        c.w16(0x000000 + ((0xFFF0 + m.armor_off) & 0xFFFF), 0x1111);  // the ROM twin
        HudStatus h;
        ASSERT_EQ(g->hud(&h), 1);
        EXPECT_EQ(h.armor, 77);
    }
}

TEST(GameAdapters, ReaderWrapsRamAndStopsAtTheImageEnd) {
    vt::SynthConsole c(0x1001);
    c.w8(0xFFFFFF, 0x12);
    c.w8(0xFF0000, 0x34);
    c.w8(0xFF0001, 0x56);
    c.w8(0xFF0002, 0x78);
    EXPECT_EQ(game_rd16(0xFFFFFF), 0x1234);  // second byte from RAM offset 0
    EXPECT_EQ(game_rd32(0xFFFFFF), 0x12345678u);
    EXPECT_EQ(game_rd16(0x12FF0000), 0x3456);  // bits above 23 do not count
    c.w8(0x0FFF, 0xAB);
    c.w8(0x1000, 0xCD);
    EXPECT_EQ(game_rd16(0x0FFF), 0xABCD);
    EXPECT_EQ(game_rd16(0x1000), 0xCD00);  // the missing byte reads 0
    EXPECT_EQ(game_rd32(0x0FFF), 0xABCD0000u);
    EXPECT_EQ(game_rd8(0x1001), 0);
    EXPECT_EQ(game_rd8(0xA10001), 0);  // ports are never touched
    game_wr16(0xFFFFFF, 0xBEEF);
    EXPECT_EQ(c.r8(0xFFFFFF), 0xBE);
    EXPECT_EQ(c.r8(0xFF0000), 0xEF);

    // The same rule through an adapter: a bullet source within 3 bytes of
    // the image end is a missile without a read past the image.
    const GameInfo* g = g_games[1];
    const uint32_t p = place_player(c, maps[1]);
    c.w8(0x0FFE, 0x00);
    c.w8(0x0FFF, 0xFF);
    c.w8(0x1000, 0x2F);
    EXPECT_EQ(g->hit_class(p, 0x0FFE), 1);
    EXPECT_EQ(g->hit_class(p, 0x1000), 1);
    int x = 0, y = 0;
    c.w16(maps[1].cam + 74, 0x0102);
    c.w16(maps[1].cam + 72, 0xFFFE);
    ASSERT_EQ(g->camera(&x, &y), 1);
    EXPECT_EQ(x, 0x102);
    EXPECT_EQ(y, -2);
}

TEST(GameAdapters, HitClassTellsBulletsFromMissiles) {
    for (int gi = 0; gi < 3; gi++) {
        const GameInfo* g = g_games[gi];
        const Map& m = maps[gi];
        SCOPED_TRACE(g->id);
        vt::SynthConsole c;
        EXPECT_EQ(g->hit_class(0xFF6000, 0x1000), -1);  // no player
        const uint32_t p = place_player(c, m);
        const uint32_t ram_src = c.ram_alloc(32);
        // ROM bullet record for the later games; table rows for the first.
        const uint32_t bullet = gi == 0 ? sa_rows + 30 * 4 : c.rom_alloc(16);
        c.w32(bullet, m.sig);
        struct Case {
            uint32_t target, source;
            int want;
        };
        std::vector<Case> cases = {
            {p, bullet, 0},
            {p | 0x12000000u, bullet, 0},              // only 24 bits name the player
            {p + 2, bullet, -1},                       // someone else
            {p, bullet | 0x7F000000u, gi == 0 ? 1 : 0},  // the first game's row test takes 32 bits
            {p, ram_src, 1},                           // a missile object in RAM
            {p, bullet + 30, 1},                       // no signature
            {p, g_rom_size - 3, 1},                    // too near the end to hold a long
        };
        if (gi == 0) {
            c.w32(sa_rows + 30 * 4 + 31, m.sig);
            c.w32(sa_rows, m.sig);
            c.w32(sa_rows + 30 * 17, m.sig);
            c.w32(sa_rows + 30 * 18, m.sig);
            c.w32(sa_rows - 30, m.sig);
            cases.push_back({p, sa_rows + 30 * 4 + 31, 1});  // signature, not a row start
            cases.push_back({p, sa_rows, 0});
            cases.push_back({p, sa_rows + 30 * 17, 0});  // the last row
            cases.push_back({p, sa_rows + 30 * 18, 1});  // one past the table
            cases.push_back({p, sa_rows - 30, 1});       // one before
            const uint32_t elsewhere = c.rom_alloc(8);
            c.w32(elsewhere, m.sig);
            cases.push_back({p, elsewhere, 1});  // the signature outside the table
        }
        for (const Case& k : cases)
            EXPECT_EQ(g->hit_class(k.target, k.source), k.want) << std::hex << k.target << " " << k.source;
    }
}

TEST(GameAdapters, WeaponIndexNamesTheFiringWeapon) {
    EXPECT_EQ(g_games[0]->weapon_index, nullptr);
    for (int gi = 1; gi < 3; gi++) {
        const GameInfo* g = g_games[gi];
        const Map& m = maps[gi];
        SCOPED_TRACE(g->id);
        vt::SynthConsole c;
        EXPECT_EQ(g->weapon_index(0xFF6000, 0xFF6100), -1);
        const uint32_t p = place_player(c, m);
        const uint32_t w = wblock(c, m);
        c.w32(p + 60, 0xAB000000u | w);  // a high byte on the stored pointer too
        EXPECT_EQ(g->weapon_index(p, w), 0);
        EXPECT_EQ(g->weapon_index(p, w + 64), 1);
        EXPECT_EQ(g->weapon_index(p, w), 0);
        EXPECT_EQ(g->weapon_index(p | 0x55000000u, 0xCD000000u | w), 0);  // high bytes ignored
        EXPECT_EQ(g->weapon_index(p, 0x12000000u | w), 0);
        EXPECT_EQ(g->weapon_index(p + 4, w), -1);  // not the player's shot
        EXPECT_EQ(g->weapon_index(p, w + 2), -1);
        c.w32(p + 56, w);  // the same record twice: the first wins
        EXPECT_EQ(g->weapon_index(p, w), 0);
        c.w32(p + 52, 0);
        EXPECT_EQ(g->weapon_index(p, w), 1);
        EXPECT_EQ(g->weapon_index(p, 0xAB000000u | w), 1);
        c.w32(p + 56, 0);
        EXPECT_EQ(g->weapon_index(p, w), 2);
    }
}

namespace {

// Sets the scroll of the compared plane and the camera position.
void scroll(const Map& m, int hs, int vs, int camx, int camy) {
    const uint32_t ha = 0xFC00 + 2 * m.scroll_plane;
    g_vram[ha] = (uint8_t)(hs >> 8);
    g_vram[ha + 1] = (uint8_t)hs;
    g_vsram[m.scroll_plane] = (uint16_t)vs;
    // the other plane holds nonsense that must not count
    const uint32_t other = 0xFC00 + 2 * (1 - m.scroll_plane);
    g_vram[other] = 0x01;
    g_vram[other + 1] = 0x55;
    g_vsram[1 - m.scroll_plane] = 0x155;
    g_ram[(m.cam + 74) & 0xFFFF] = (uint8_t)(camx >> 8);
    g_ram[(m.cam + 75) & 0xFFFF] = (uint8_t)camx;
    g_ram[(m.cam + 72) & 0xFFFF] = (uint8_t)(camy >> 8);
    g_ram[(m.cam + 73) & 0xFFFF] = (uint8_t)camy;
}

}  // namespace

TEST(GameAdapters, WsActiveFollowsTheScrollAndTheFlightLoop) {
    for (int gi = 0; gi < 3; gi++) {
        const GameInfo* g = g_games[gi];
        const Map& m = maps[gi];
        SCOPED_TRACE(g->id);
        vt::SynthConsole c;
        g_vreg[13] = 0x3F;
        g_vreg[1] = 0x74;
        // Flight frame 0 (just booted) never latches, whatever the scroll.
        scroll(m, 0x3F0, 0x10, 0x18, 0x10);
        g_frame = 5;
        EXPECT_EQ(g->ws_active(), 0);

        g_ws_flight_frame = 100;
        struct Step {
            uint64_t frame;
            int hs, vs, camx, camy;
            int want;
        };
        const Step steps[] = {
            {102, 0x3F0, 0x10, 0x18, 0x10, 1},     // hs + camx = 8 on the circle
            {103, 0x3F0, 0x10, 0x18, 0x10, 1},     // latched, the loop did not run
            {104, 0, 0x10, 25, 0x10, 0},           // 25 apart: clears the latch
            {105, 0x3F0, 0x10, 0x18, 0x10, 0},     // matching again, flight frame too old
            {106, 0x3E8, 0x10, 0x18 + 24, 0x10, 0},  // 24 apart in x: matches, not latched
            {50, 0x3E8, 0x10, 0x18 + 24, 0x10, 1},   // the counter went back below the flight frame
            {51, 0x000, 0x3F0 + 0x18, 0, 0x3F0, 1},  // vs - camy = 0x18 on the circle
            {52, 0x000, 0x3F0 + 0x19, 0, 0x3F0, 0},  // 25
            {53, 0x000, 0x010, 0, 0x3F0 + 0x20, 1},  // -0x18 folds to 24, flight frame still near
            {54, 0x000, 0x3F0, 0, 0x3F0 + 0x200, 0}, // 512 apart
        };
        for (const Step& s : steps) {
            g_frame = s.frame;
            scroll(m, s.hs, s.vs, s.camx, s.camy);
            EXPECT_EQ(g->ws_active(), s.want) << "frame " << s.frame;
            EXPECT_EQ(g->ws_active(), s.want) << "second call, frame " << s.frame;
        }
        // A state loaded from later frames: the frame counter went back, the
        // latch goes even though the flight frame is now far ahead.
        g_ws_flight_frame = 200;
        g_frame = 201;
        scroll(m, 0, 0, 0, 0);
        EXPECT_EQ(g->ws_active(), 1);
        g_frame = 205;
        EXPECT_EQ(g->ws_active(), 1);
        g_frame = 204;
        g_ws_flight_frame = 1;
        EXPECT_EQ(g->ws_active(), 0);
        // Display off: never the flight view.
        g_ws_flight_frame = 300;
        g_frame = 300;
        g_vreg[1] = 0x34;
        EXPECT_EQ(g->ws_active(), 0);
        g_vreg[1] = 0x74;
        EXPECT_EQ(g->ws_active(), 1);
        // A register 13 with its top bits set still names the table at 0xFC00.
        g_vreg[13] = 0xFF;
        EXPECT_EQ(g->ws_active(), 1);
    }
}

namespace {

struct Pos {
    int x, y;
};

void limits(const Map& m, int ymin, int xmin, int ymax, int xmax) {
    const int v[4] = {ymin, xmin, ymax, xmax};
    for (int i = 0; i < 4; i++) {
        g_ram[(m.cam + 48 + 2 * i) & 0xFFFF] = (uint8_t)(v[i] >> 8);
        g_ram[(m.cam + 49 + 2 * i) & 0xFFFF] = (uint8_t)v[i];
    }
}

}  // namespace

TEST(GameAdapters, TourSweepsTheLevelRowByRow) {
    for (int gi = 0; gi < 3; gi++) {
        const GameInfo* g = g_games[gi];
        const Map& m = maps[gi];
        SCOPED_TRACE(g->id);
        vt::SynthConsole c;
        ASSERT_EQ(g->tour(1, 0), 0);
        EXPECT_EQ(g->tour(0, 1), 0);  // no player
        const uint32_t p = place_player(c, m);
        const uint32_t pos = 0xFF0000 | (c.r32(p + m.pos_off) & 0xFFFF);
        c.w16(pos + 8, 0xFFF8);  // height -8
        c.w16(m.armor_max, 90);
        c.w16(m.fuel_max, 700);
        limits(m, 0, 0, 300, 100);
        EXPECT_EQ(g->tour(0, 0), 0);  // not started, nothing moves
        EXPECT_EQ(c.r16(pos), 0);

        // The expected sweep: 6 pixels a call, 150 down at each edge, the
        // last row on y max (once at 300 itself, once clamped from 450).
        std::vector<Pos> want;
        int y = 0;
        for (int row = 0; row < 4; row++) {
            const bool right = row % 2 == 0;
            if (row > 0) want.push_back({right ? 0 : 100, std::min(y, 300)});
            for (int k = 1; k <= 16; k++) want.push_back({right ? 6 * k : 100 - 6 * k, std::min(y, 300)});
            y += 150;
        }
        for (size_t i = 0; i < want.size(); i++) {
            c.w16(m.lives, 1);
            ASSERT_EQ(g->tour(0, 1), 1) << i;
            EXPECT_EQ((int)(int16_t)c.r16(pos), want[i].x + 160) << i;
            EXPECT_EQ((int)(int16_t)c.r16(pos + 4), want[i].y - 8 + 112) << i;
            EXPECT_EQ(c.r16(p + m.armor_off), 90);
            EXPECT_EQ(c.r16(m.fuel), 700);
            EXPECT_EQ(c.r16(m.lives), 3);
        }
        c.w16(pos, 0x4444);
        EXPECT_EQ(g->tour(0, 1), 2);  // right after the clamped row
        EXPECT_EQ(c.r16(pos), 0x4444);
        EXPECT_EQ(g->tour(0, 0), 1);  // still begun
        EXPECT_EQ(g->tour(1, 1), 0);
        EXPECT_EQ(g->tour(0, 0), 0);
        ASSERT_EQ(g->tour(0, 1), 1);  // a fresh sweep
        EXPECT_EQ((int16_t)c.r16(pos), 6 + 160);

        // No room to sweep: touring, never done, nothing moves.
        limits(m, 40, 0, 40, 100);
        g->tour(1, 0);
        c.w16(pos, 0x4444);
        for (int i = 0; i < 5; i++) EXPECT_EQ(g->tour(0, 1), 1);
        EXPECT_EQ(c.r16(pos), 0x4444);

        // A position record outside RAM: idle.
        limits(m, 0, 0, 300, 100);
        c.w32(p + m.pos_off, 0x00004000);
        EXPECT_EQ(g->tour(0, 1), 0);
    }
}

TEST(GameAdapters, CheatsHoldTheValues) {
    for (int gi = 0; gi < 3; gi++) {
        const GameInfo* g = g_games[gi];
        const Map& m = maps[gi];
        SCOPED_TRACE(g->id);
        vt::SynthConsole c;
        g_frame = 10;
        g->cheats(1, 1, 1, 1);  // no player: nothing happens, no crash
        const uint32_t p = place_player(c, m);
        const uint32_t w = wblock(c, m);
        c.w16(m.armor_max, 0x8064);
        c.w16(m.fuel_max, 500);
        c.w16(p + m.armor_off, 3);
        c.w16(m.fuel, 7);
        c.w16(w + 18, 25);
        c.w16(w + 18 + 64, 12000);
        c.w16(w + 18 + 128, 4);
        c.w16(m.lives, 2);
        g_frame = 11;
        g->cheats(1, 0, 0, 1);
        EXPECT_EQ(c.r16(p + m.armor_off), 0x8064);  // the maximum as stored
        EXPECT_EQ(c.r16(m.fuel), 7);
        g->cheats(0, 1, 0, 1);
        EXPECT_EQ(c.r16(m.fuel), 500);

        // Maxima are tracked with ammo off, then held once it is on.
        c.w16(w + 18, 24);
        c.w16(w + 18 + 128, 3);
        g->cheats(0, 0, 0, 1);
        EXPECT_EQ(c.r16(w + 18), 24);
        g->cheats(0, 0, 1, 1);
        EXPECT_EQ(c.r16(w + 18), 25);
        EXPECT_EQ(c.r16(w + 18 + 64), 12000);  // never taken as the maximum
        EXPECT_EQ(c.r16(w + 18 + 128), 4);
        c.w16(w + 18 + 64, 10);
        g->cheats(0, 0, 1, 1);
        EXPECT_EQ(c.r16(w + 18 + 64), 10);  // its maximum is 10 now
        c.w16(w + 18 + 64, 9);
        g->cheats(0, 0, 1, 1);
        EXPECT_EQ(c.r16(w + 18 + 64), 10);

        // Lives: held at 2, a bonus life raises the hold.
        c.w16(m.lives, 1);
        g->cheats(0, 0, 0, 1);
        EXPECT_EQ(c.r16(m.lives), 2);
        c.w16(m.lives, 3);
        g->cheats(0, 0, 0, 1);
        c.w16(m.lives, 2);
        g->cheats(0, 0, 0, 1);
        EXPECT_EQ(c.r16(m.lives), 3);
        // Switched off, then on again: the hold starts afresh.
        g->cheats(0, 0, 0, 0);
        c.w16(m.lives, 1);
        g->cheats(0, 0, 0, 1);
        EXPECT_EQ(c.r16(m.lives), 1);
        // A frame counter going back (a state load) drops the hold too.
        c.w16(m.lives, 2);
        g->cheats(0, 0, 0, 1);
        g_frame = 5;
        c.w16(m.lives, 1);
        g->cheats(0, 0, 0, 1);
        EXPECT_EQ(c.r16(m.lives), 1);

        // A new weapon block starts its maxima from nothing.
        const uint32_t w2 = c.ram_alloc(192);
        c.w32(p + m.wblock_off, w2);
        c.w16(w2 + 18, 5);
        g->cheats(0, 0, 1, 0);
        EXPECT_EQ(c.r16(w2 + 18), 5);
        c.w16(w2 + 18, 4);
        g->cheats(0, 0, 1, 0);
        EXPECT_EQ(c.r16(w2 + 18), 5);
    }
}

TEST(GameAdapters, EntriesCarryTheirRecords) {
    // The pause-map placement per game, and the adapters each entry has.
    struct View {
        int x0, y0;
        uint32_t screen, preset;
    };
    const View views[3] = {{80, 40, 0xFF0286, 0xFF103C}, {56, 48, 0xFF048A, 0xFF104E}, {72, 32, 0xFF049A, 0xFF105A}};
    for (int gi = 0; gi < 3; gi++) {
        const GameInfo* g = g_games[gi];
        SCOPED_TRACE(g->id);
        ASSERT_NE(g->mview, nullptr);
        EXPECT_EQ(g->mview->x0, views[gi].x0);
        EXPECT_EQ(g->mview->y0, views[gi].y0);
        EXPECT_EQ(g->mview->shift, 5);
        EXPECT_EQ(g->mview->screen_addr, views[gi].screen);
        EXPECT_EQ(g->mview->screen_value, 8u);
        EXPECT_EQ(g->mview->preset_addr, views[gi].preset);
        EXPECT_EQ(g->mview->preset_value, 2u);
        EXPECT_NE(g->ws_active, nullptr);
        EXPECT_NE(g->hud, nullptr);
        EXPECT_NE(g->tour, nullptr);
        EXPECT_NE(g->cheats, nullptr);
        EXPECT_NE(g->hit_class, nullptr);
        EXPECT_NE(g->camera, nullptr);
    }
}
