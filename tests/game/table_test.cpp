// The game table: entries and their order, lookups by digest and id, and
// identification and boot of each stand-in cartridge translated into its
// slot.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "machine/bus.h"
#include "machine/cpu.h"
#include "machine/game.h"
#include "machine/hostvars.h"
#include "sa_recomp.h"
#include "mo_recomp.h"
#include "ru_recomp.h"
#include "tests/game/standin.h"
#include "tests/support/testdata.h"

TEST(GameTable, EntriesInLauncherOrder) {
    struct {
        const GameInfo* g;
        const char *id, *title;
        int year, campaigns;
        cpu_lookup_fn lookup;
        const char* sha1;
    } want[] = {
        {&game_sarnel, "sarnel", "Sarnel Vantor: Kestramar", 1992, 4, sa_recomp_lookup, sa_recomp_sha1},
        {&game_morvai, "morvai", "Morvai Vantor", 1993, 9, mo_recomp_lookup, mo_recomp_sha1},
        {&game_ruvol, "ruvol", "Ruvol Vantor", 1994, 10, ru_recomp_lookup, ru_recomp_sha1},
    };
    ASSERT_EQ(g_game_count, 3);
    for (int i = 0; i < 3; i++) {
        const GameInfo* g = g_games[i];
        EXPECT_EQ(g, want[i].g);
        EXPECT_STREQ(g->id, want[i].id);
        EXPECT_STREQ(g->title, want[i].title);
        EXPECT_EQ(g->year, want[i].year);
        EXPECT_EQ(g->campaigns, want[i].campaigns);
        EXPECT_EQ(g->ws_max, 272);
        EXPECT_EQ(g->recomp_lookup, want[i].lookup);
        EXPECT_EQ(g->sha1, want[i].sha1);
        // A digest is empty (no dump in the slot) or 40 lower-case hex digits.
        size_t n = std::strlen(g->sha1);
        EXPECT_TRUE(n == 0 || n == 40) << g->id;
        for (size_t k = 0; k < n; k++) {
            EXPECT_TRUE(std::isdigit((unsigned char)g->sha1[k]) || (g->sha1[k] >= 'a' && g->sha1[k] <= 'f'));
        }
        // Only the later two games report which weapon fired.
        EXPECT_EQ(g->weapon_index != nullptr, i > 0) << g->id;
    }
}

TEST(GameTable, FindById) {
    EXPECT_EQ(game_find_id("sarnel"), &game_sarnel);
    EXPECT_EQ(game_find_id("morvai"), &game_morvai);
    EXPECT_EQ(game_find_id("ruvol"), &game_ruvol);
    EXPECT_EQ(game_find_id("Ruvol"), nullptr);
    EXPECT_EQ(game_find_id(""), nullptr);
    EXPECT_EQ(game_find_id(nullptr), nullptr);
}

TEST(GameTable, FindByDigestIsExactAndIgnoresEmptySlots) {
    EXPECT_EQ(game_find_sha1(""), nullptr);
    EXPECT_EQ(game_find_sha1(nullptr), nullptr);
    EXPECT_EQ(game_find_sha1("da39a3ee5e6b4b0d3255bfef95601890afd80709"), nullptr);
    for (int i = 0; i < g_game_count; i++) {
        const GameInfo* g = g_games[i];
        if (!g->sha1[0]) continue;
        EXPECT_EQ(game_find_sha1(g->sha1), g);
        std::string upper = g->sha1;
        for (char& c : upper) c = (char)std::toupper((unsigned char)c);
        if (upper != g->sha1) { EXPECT_EQ(game_find_sha1(upper.c_str()), nullptr) << upper; }
        std::string shorter(g->sha1, 39);
        EXPECT_EQ(game_find_sha1(shorter.c_str()), nullptr);
    }
}

namespace {

cpu_lookup_fn booted_lookup;
uint32_t first_dispatch;
bool seen_dispatch;

cpu_routine recording_lookup(uint32_t addr) {
    if (!seen_dispatch) {
        seen_dispatch = true;
        first_dispatch = addr;
    }
    return booted_lookup(addr);
}

}  // namespace

TEST(GameTable, IdentifiesAndBootsEachStandIn) {
    for (int i = 0; i < g_game_count; i++) {
        const GameInfo* g = g_games[i];
        SCOPED_TRACE(g->id);
        if (!standin::slot_holds_standin(g)) GTEST_SKIP() << g->id << ": slot holds another dump";
        std::vector<uint8_t> img;
        ASSERT_TRUE(vt::read_file(standin::image_path(g->id), img));
        ASSERT_EQ(gen_set_rom(img.data(), (uint32_t)img.size()), 1);
        EXPECT_EQ(game_identify_rom(), g);

        // Leave traces of an earlier run: the boot must clear them.
        g_icount = 12345;
        g_frame = 77;
        g_ws_flight_frame = 76;
        gen_write16(0xFF0100, 0xBEEF);
        cpu_lookup = nullptr;
        game_boot(g);
        EXPECT_EQ(cpu_lookup, g->recomp_lookup);
        EXPECT_EQ(g_icount, 0u);
        EXPECT_EQ(g_frame, 0u);
        EXPECT_EQ(g_ws_flight_frame, 0u);
        EXPECT_EQ(gen_read16(0xFF0100), 0);
        uint32_t sp = (uint32_t)img[0] << 24 | img[1] << 16 | img[2] << 8 | img[3];
        uint32_t reset = ((uint32_t)img[4] << 24 | img[5] << 16 | img[6] << 8 | img[7]) & 0xFFFFFF;
        EXPECT_EQ(R.a[7], sp);
        EXPECT_EQ(R.pc, reset);
        EXPECT_EQ(cpu_get_sr(), 0x2700u);

        booted_lookup = cpu_lookup;
        cpu_lookup = recording_lookup;
        seen_dispatch = false;
        standin::frame();
        EXPECT_TRUE(seen_dispatch);
        EXPECT_EQ(first_dispatch, reset);
        EXPECT_EQ(g_frame, 1u);
        cpu_lookup = booted_lookup;
    }
}

TEST(GameTable, ADumpOfNoGameIsNotIdentified) {
    std::vector<uint8_t> img(128 * 1024, 0xFF);
    img[0x200] = 0x4E;
    ASSERT_EQ(gen_set_rom(img.data(), (uint32_t)img.size()), 1);
    EXPECT_EQ(game_identify_rom(), nullptr);
    // One byte more or less is another dump.
    for (int i = 0; i < g_game_count; i++) {
        if (!standin::slot_holds_standin(g_games[i])) continue;
        ASSERT_TRUE(vt::read_file(standin::image_path(g_games[i]->id), img));
        img.push_back(0xFF);
        ASSERT_EQ(gen_set_rom(img.data(), (uint32_t)img.size()), 1);
        EXPECT_EQ(game_identify_rom(), nullptr) << g_games[i]->id;
    }
}

// The routines around the patch sites carry the names the host code and the
// tools refer to, and hold their sites (the wait-loop counter is private to
// the first game's scene routine). Weak, so a build without the stand-ins
// in its slots still links.
__attribute__((weak)) uint64_t sa_f_005994(uint32_t);
__attribute__((weak)) uint64_t sa_f_00B394(uint32_t);
__attribute__((weak)) uint64_t sa_f_00BA0A(uint32_t);
__attribute__((weak)) uint64_t sa_f_00BADC(uint32_t);
__attribute__((weak)) uint64_t mo_f_04017E(uint32_t);
__attribute__((weak)) uint64_t mo_f_0407CA(uint32_t);
__attribute__((weak)) uint64_t mo_f_040608(uint32_t);
__attribute__((weak)) uint64_t ru_f_008F46(uint32_t);
__attribute__((weak)) uint64_t ru_f_009592(uint32_t);
__attribute__((weak)) uint64_t ru_f_0093D0(uint32_t);

TEST(GameTable, SiteRoutinesCarryTheirNames) {
    struct { const GameInfo* g; cpu_routine fn; std::vector<uint32_t> holds; } cases[] = {
        {&game_sarnel, sa_f_005994, {0x5994, 0x59C8, 0x5B9C, 0x5BA4, 0x5BAC, 0x5D0C}},
        {&game_sarnel, sa_f_00B394, {0xB394, 0xB3F4, 0xB3FA}},
        {&game_sarnel, sa_f_00BA0A, {0xBA0A, 0xBA22, 0xBA2E, 0xBA54, 0xBA6C}},
        {&game_sarnel, sa_f_00BADC, {0xBADC, 0xBB2C, 0xBB38, 0xBB48, 0xBB84, 0xBB90, 0xBBA6, 0xBBB2}},
        {&game_morvai, mo_f_04017E, {0x4017E, 0x401DE, 0x401E4}},
        {&game_morvai, mo_f_0407CA, {0x407CA, 0x407E8, 0x407F4, 0x4081E, 0x40836}},
        {&game_morvai, mo_f_040608, {0x40608, 0x40662, 0x4066E, 0x4067E, 0x406BA, 0x406C6, 0x406DC, 0x406E8}},
        {&game_ruvol, ru_f_008F46, {0x8F46, 0x8FA6, 0x8FAC}},
        {&game_ruvol, ru_f_009592, {0x9592, 0x95B0, 0x95BC, 0x95E6, 0x95FE}},
        {&game_ruvol, ru_f_0093D0, {0x93D0, 0x942A, 0x9436, 0x9446, 0x9482, 0x948E, 0x94A4, 0x94B0}},
    };
    for (const auto& c : cases) {
        if (!standin::slot_holds_standin(c.g)) GTEST_SKIP() << c.g->id << ": slot holds another dump";
        ASSERT_NE(c.fn, nullptr) << c.g->id << std::hex << " 0x" << c.holds[0];
        for (uint32_t a : c.holds) EXPECT_EQ(c.g->recomp_lookup(a), c.fn) << c.g->id << std::hex << " 0x" << a;
    }
}
