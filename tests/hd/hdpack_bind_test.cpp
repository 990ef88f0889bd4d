// The per-frame binding: changed tiles are looked up again, unchanged ones
// keep their art without a lookup, and a load or unload rebinds every tile.
#include <cstring>
#include <gtest/gtest.h>

#include "hd/hdpack.h"
#include "machine/bus.h"
#include "tests/hd/hd_fixture.h"
#include "tests/support/testdata.h"

namespace {

HdTileBinding bind;

void fill_tile(int t, uint8_t v) { std::memset(g_vram + t * 32, v, 32); }

TEST(HdPackBind, OnlyChangedTilesAreLookedUpAndGetTheirArtThatFrame) {
    std::memset(g_vram, 0, sizeof g_vram);
    hdpack_unload();
    // No table: every tile is none, the scale 1.
    bind.scale = 0;
    bind.art[5] = reinterpret_cast<const HdTileArt*>(&bind);
    const uint64_t l0 = hdpack_lookups();
    hdpack_update(&bind);
    EXPECT_EQ(bind.scale, 1);
    EXPECT_EQ(bind.art[5], nullptr);
    EXPECT_EQ(hdpack_lookups(), l0);

    fill_tile(1, 0x11);
    fill_tile(2, 0x22);
    const uint64_t key1 = hdpack_tile_key(1), key2 = hdpack_tile_key(2);
    vt::TempDir tmp;
    hdt::write_png(tmp / (hdt::hex(key1) + ".png"), hdt::pattern(16, 1), 16, 16);
    hdt::write_png(tmp / (hdt::hex(key2) + ".png"), hdt::pattern(16, 2), 16, 16);
    ASSERT_EQ(hdpack_load((tmp.path + "/").c_str()), 2);
    const HdTileArt* a1 = hdpack_find(key1);
    const HdTileArt* a2 = hdpack_find(key2);

    // A load rebinds every tile.
    uint64_t before = hdpack_lookups();
    hdpack_update(&bind);
    EXPECT_EQ(hdpack_lookups() - before, (uint64_t)VDP_TILES);
    EXPECT_EQ(bind.scale, 2);
    EXPECT_EQ(bind.art[1], a1);
    EXPECT_EQ(bind.art[2], a2);
    EXPECT_EQ(bind.art[3], nullptr);

    // Same bytes rewritten: no lookup, art kept.
    before = hdpack_lookups();
    fill_tile(1, 0x11);
    hdpack_update(&bind);
    EXPECT_EQ(hdpack_lookups(), before);
    EXPECT_EQ(bind.art[1], a1);

    // Tile 3 takes tile 2's content, tile 1 a content without art.
    fill_tile(3, 0x22);
    fill_tile(1, 0x12);
    hdpack_update(&bind);
    EXPECT_EQ(hdpack_lookups() - before, 2u);
    EXPECT_EQ(bind.art[3], a2);
    EXPECT_EQ(bind.art[1], nullptr);

    // Back to unloaded: everything is looked at again and nothing has art.
    hdpack_unload();
    hdpack_update(&bind);
    EXPECT_EQ(bind.art[3], nullptr);
    EXPECT_EQ(bind.scale, 1);

    // A load in the middle of a run binds the new art at the next update.
    ASSERT_EQ(hdpack_load((tmp.path + "/").c_str()), 2);
    before = hdpack_lookups();
    hdpack_update(&bind);
    EXPECT_EQ(hdpack_lookups() - before, (uint64_t)VDP_TILES);
    EXPECT_EQ(bind.art[3], hdpack_find(key2));
    hdpack_unload();
}

TEST(HdPackBind, TableGrowthRebindsMovedArt) {
    std::memset(g_vram, 0, sizeof g_vram);
    fill_tile(7, 0x77);
    vt::TempDir tmp;
    hdt::write_png(tmp / (hdt::hex(hdpack_tile_key(7)) + ".png"), hdt::pattern(8, 7), 8, 8);
    hdpack_unload();
    ASSERT_EQ(hdpack_load((tmp.path + "/").c_str()), 1);
    hdpack_update(&bind);
    // Enough keys to move every entry.
    for (uint64_t i = 1; i <= 3000; i++) ASSERT_NE(insert(i * 0x9E3779B97F4A7C15ull), nullptr);
    hdpack_update(&bind);
    EXPECT_EQ(bind.art[7], hdpack_find(hdpack_tile_key(7)));
    EXPECT_EQ(bind.art[7]->pixels[9], 0xFF070101u);
    hdpack_unload();
}

}  // namespace
