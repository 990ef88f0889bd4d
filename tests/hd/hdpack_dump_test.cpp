// The graphics dump on synthetic frames: exactly the expected files with
// golden text, decoded pixels, context windows, graphics written once to
// each folder for the life of the process (and whole to every folder), and
// a dump that loads back into the 1x picture.
//
// Each folder's set of written graphics lives for the whole process; every
// test salts its tiles with its own value all the same, so no test leans on
// another's folders being apart.
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

#include "hd/hdpack.h"
#include "tests/hd/hd_fixture.h"
#include "tests/support/testdata.h"
#include "tests/vdp/vdp_scene.h"

using namespace vdpt;
using hdt::hex;

namespace {

std::vector<uint32_t> fb(VDP_MAX_WIDTH* VDP_LINES);

const char* const LINE0 =
    " 000000 000090 009000 009090 900000 900090 905700 ACACAC 575757 5757FF 57FF57 57FFFF FF5757 FF57FF FFFF57 FFFFFF";
const char* const LINE1 =
    " 000000 009000 900000 909000 000090 009090 570090 ACACAC 575757 57FF57 FF5757 FFFF57 5757FF 57FFFF FF57FF FFFFFF";
const char* const LINE2 =
    " 000000 900000 000090 900090 009000 909000 009057 ACACAC 575757 FF5757 5757FF FF57FF 57FF57 FFFF57 57FFFF FFFFFF";

// The standard scene with every non-blank tile made unique to this test.
void reset_salted(uint8_t salt) {
    reset();
    for (int t = 1; t < VDP_TILES; t++) {
        uint8_t* b = g_vram + t * 32;
        bool blank = true;
        for (int i = 0; i < 32; i++) blank = blank && !b[i];
        if (!blank && b[30] == b[31]) b[30] ^= salt;  // pixel (4, 7) of solid tiles and frames
    }
}

void render(const RenderOpts& o) { vdp_render(fb.data(), VDP_MAX_WIDTH, &o); }

void plane_b_all(uint16_t word) {
    for (int cy = 0; cy < 32; cy++)
        for (int cx = 0; cx < 64; cx++) put_cell(PLANE_B, 64, cx, cy, word);
}

uint64_t sprite_key(int first, int w, int h) {
    const uint8_t size[8] = {(uint8_t)w, 0, 0, 0, (uint8_t)h, 0, 0, 0};
    uint64_t k = hdpack_fnv(HDPACK_FNV_BASIS, size, 8);
    for (int i = 0; i < w * h; i++) k = hdpack_fnv(k, g_vram + ((first + i) & 0x7FF) * 32, 32);
    return k;
}

TEST(HdPackDump, SyntheticFrameGivesExactlyTheExpectedFiles) {
    reset_salted(0x10);
    plane_b_all(name(T_SOLID + 2, 0));
    put_cell(PLANE_B, 64, 2, 1, name(T_GLYPH, 1));
    put_cell(PLANE_B, 64, 3, 1, name(T_GLYPH, 3));
    put_sprite(0, 128 + 100, 128 + 50, 2, 3, name(T_SPRITE, 2, false, true), 1);
    put_sprite(1, 128 + 10, 128 + 10, 1, 1, name(T_SPRITE + 6, 0), 2);  // single tile: no sheet
    put_sprite(2, 128 + 400, 128 + 10, 2, 2, name(200, 0), 0);          // blank tiles: no sheet
    render(RenderOpts{});
    vt::TempDir tmp;
    const std::string dir = tmp.path + "/dump/";
    EXPECT_EQ(hdpack_dump(dir.c_str(), 320), 2 + 7 + 1);

    const int tiles[] = {T_GLYPH, T_SOLID + 2, T_SPRITE, T_SPRITE + 1, T_SPRITE + 2,
                         T_SPRITE + 3, T_SPRITE + 4, T_SPRITE + 5, T_SPRITE + 6};
    const char* const lines[] = {LINE1, LINE0, LINE2, LINE2, LINE2, LINE2, LINE2, LINE2, LINE0};
    std::vector<std::string> expect_files = {"palettes.txt"};
    std::string pal_golden;
    for (size_t i = 0; i < std::size(tiles); i++) {
        expect_files.push_back(hex(hdpack_tile_key(tiles[i])) + ".png");
        pal_golden += hex(hdpack_tile_key(tiles[i])) + lines[i] + "\n";
    }
    const std::string spr = "spr_" + hex(sprite_key(T_SPRITE, 2, 3));
    expect_files.push_back(spr + ".png");
    expect_files.push_back(spr + ".txt");
    std::sort(expect_files.begin(), expect_files.end());
    EXPECT_EQ(hdt::files_of(dir), expect_files);
    EXPECT_EQ(vt::slurp(dir + "palettes.txt"), pal_golden);

    // 2 x 3: the tiles run down each column first; no flip suffixes.
    auto k = [](int i) { return hex(hdpack_tile_key(T_SPRITE + i)); };
    EXPECT_EQ(vt::slurp(dir + spr + ".txt"),
              "2 3\n" + k(0) + " " + k(3) + "\n" + k(1) + " " + k(4) + "\n" + k(2) + " " + k(5) + "\npal" + LINE2 + "\n");

    int w = 0, h = 0;
    auto glyph = hdt::read_png(dir + hex(hdpack_tile_key(T_GLYPH)) + ".png", &w, &h);
    ASSERT_EQ(w * h, 64);
    EXPECT_EQ(glyph[0], 0xFF009000u);        // colour 1 of line 1
    EXPECT_EQ(glyph[1 * 8 + 1], 0xFFFFFFFFu);  // colour 15
    auto cell = hdt::read_png(dir + hex(hdpack_tile_key(T_SPRITE)) + ".png", &w, &h);
    EXPECT_EQ(cell[63], 0x00000000u);        // index 0: entry 32's RGB, alpha 0
    EXPECT_EQ(cell[3 * 8 + 3], 0xFF000090u);  // colour 2 of line 2
    auto sheet = hdt::read_png(dir + spr + ".png", &w, &h);
    ASSERT_EQ(w, 16);
    ASSERT_EQ(h, 24);
    EXPECT_EQ(sheet[(16 + 3) * 16 + 8 + 3], 0xFFACACACu);  // row 2, column 1: tile 5 (colour 7), unflipped
    EXPECT_EQ(sheet[(8 + 7) * 16 + 8 + 7], 0x00000000u);   // tile 4's transparent corner

    // Nothing new: nothing written, also after the folder is deleted.
    const std::vector<std::string> files = hdt::files_of(dir);
    EXPECT_EQ(hdpack_dump(dir.c_str(), 320), 0);
    std::filesystem::remove_all(dir);
    EXPECT_EQ(hdpack_dump(dir.c_str(), 320), 0);
    EXPECT_TRUE(hdt::files_of(dir).empty());
    // Until a new extraction job restarts the folder's record: the same
    // frame is then dumped whole again, and once.
    hdpack_dump_restart(dir.c_str());
    EXPECT_EQ(hdpack_dump(dir.c_str(), 320), 2 + 7 + 1);
    EXPECT_EQ(hdpack_dump(dir.c_str(), 320), 0);
    EXPECT_EQ(hdt::files_of(dir), files);
}

TEST(HdPackDump, UsedColumnsStopAtTheWidthGiven) {
    reset_salted(0x20);
    plane_b_all(name(T_SOLID + 2, 0));
    put_cell(PLANE_B, 64, 39, 0, name(T_SOLID + 5, 0));  // x 312-319
    render(RenderOpts{});
    vt::TempDir tmp;
    EXPECT_EQ(hdpack_dump((tmp.path + "/").c_str(), 312), 1);
    EXPECT_EQ(hdpack_dump((tmp.path + "/").c_str(), 313), 1);
}

struct Plane {
    std::vector<uint16_t> cells;
    WsPlane p{};
    Plane(int w, int h) : cells((size_t)w * h, 0xFFFF) {
        p.w = w;
        p.h = h;
    }
    const WsPlane* get() {
        p.cells = cells.data();
        return &p;
    }
    uint16_t& at(int c, int r) { return cells[(size_t)r * p.w + c]; }
};

// A second game's dump folder gets every graphic its frames show, also
// those an earlier dump into another folder already wrote (games share
// fonts and HUD digits); each folder still gets each graphic once, and its
// context windows count their tiles new again.
TEST(HdPackDump, EveryFolderGetsTheWholeDumpOnce) {
    reset_salted(0x18);
    plane_b_all(name(T_SOLID + 2, 0));
    put_cell(PLANE_B, 64, 2, 1, name(T_GLYPH, 1));
    put_sprite(0, 128 + 100, 128 + 50, 2, 3, name(T_SPRITE, 2), 0);
    render(RenderOpts{});
    Plane wide(70, 2);
    for (int c = 0; c < 70; c++) wide.at(c, 0) = (uint16_t)(T_SOLID + 1 + c % 6);
    vt::TempDir tmp;
    const std::string first = tmp.path + "/sarnel/", second = tmp.path + "/morvai/";
    ASSERT_EQ(hdpack_dump(first.c_str(), 320), 2 + 6 + 1);
    const int sheets = hdpack_dump_plane(first.c_str(), wide.get());
    ASSERT_EQ(sheets, 1);
    const std::vector<std::string> files = hdt::files_of(first);

    EXPECT_EQ(hdpack_dump(second.c_str(), 320), 2 + 6 + 1);
    EXPECT_EQ(hdpack_dump_plane(second.c_str(), wide.get()), sheets);
    EXPECT_EQ(hdt::files_of(second), files);
    EXPECT_EQ(vt::slurp(second + "palettes.txt"), vt::slurp(first + "palettes.txt"));

    // Once per folder, however it is spelt and whichever folder went last.
    for (const std::string& dir : {first, second, tmp.path + "/sarnel", tmp.path + "/morvai//"}) {
        SCOPED_TRACE(dir);
        EXPECT_EQ(hdpack_dump(dir.c_str(), 320), 0);
        EXPECT_EQ(hdpack_dump_plane(dir.c_str(), wide.get()), 0);
    }
    EXPECT_EQ(hdt::files_of(first), files);
}

// Distinct content for tiles from..to-1.
void unique_tiles(int from, int to, uint8_t salt) {
    for (int t = from; t < to; t++) {
        uint8_t* b = g_vram + t * 32;
        for (int i = 0; i < 32; i++) b[i] = (uint8_t)(0x11 * (1 + (i + t) % 15));
        b[0] = (uint8_t)t;
        b[1] = (uint8_t)(t >> 8);
        b[2] = salt;
    }
}

TEST(HdPackDump, ContextWindowsOf64Columns) {
    reset();
    unique_tiles(200, 460, 0x30);
    Plane pl(130, 2);
    for (int r = 0; r < 2; r++)
        for (int c = 0; c < 130; c++) pl.at(c, r) = (uint16_t)(200 + r * 130 + c);
    pl.at(1, 0) = name(200 + 1, 2, false, true, true);
    pl.at(2, 0) = 0xFFFF;
    vt::TempDir tmp;
    const std::string dir = tmp.path + "/";
    EXPECT_EQ(hdpack_dump_plane(dir.c_str(), pl.get()), 3);
    std::vector<std::string> heads;
    std::string first;
    for (const std::string& f : hdt::files_of(dir)) {
        if (f.size() < 4 || f.substr(f.size() - 4) != ".txt") continue;
        const std::string t = vt::slurp(dir + f);
        heads.push_back(t.substr(0, t.find('\n')));
        if (t.find(":h:v") != std::string::npos) first = t;
    }
    std::sort(heads.begin(), heads.end());
    EXPECT_EQ(heads, (std::vector<std::string>{"2 2", "64 2", "64 2"}));
    ASSERT_FALSE(first.empty());
    const std::string row0 = hex(hdpack_tile_key(200)) + ":p0 " + hex(hdpack_tile_key(201)) + ":h:v:p2 - " +
                             hex(hdpack_tile_key(203)) + ":p0 ";
    EXPECT_EQ(first.substr(0, 5 + row0.size()), "64 2\n" + row0);
    EXPECT_NE(first.find(std::string("\npal0") + LINE0 + "\npal1" + LINE1 + "\npal2" + LINE2 + "\npal3"),
              std::string::npos);
    EXPECT_EQ(hdpack_dump_plane(dir.c_str(), pl.get()), 0);

    WsPlane none{};
    EXPECT_EQ(hdpack_dump_plane(dir.c_str(), nullptr), 0);
    EXPECT_EQ(hdpack_dump_plane(dir.c_str(), &none), 0);
}

TEST(HdPackDump, AWindowWithThreeNewCellsWritesNothingAndTheyStaySeen) {
    reset();
    unique_tiles(500, 520, 0x40);
    vt::TempDir tmp;
    const std::string dir = tmp.path + "/";
    Plane seed(1, 1);
    seed.at(0, 0) = 500;
    EXPECT_EQ(hdpack_dump_plane(dir.c_str(), seed.get()), 0);  // one new cell
    Plane three(4, 1);
    for (int c = 0; c < 4; c++) three.at(c, 0) = (uint16_t)(500 + c);  // 501-503 new
    EXPECT_EQ(hdpack_dump_plane(dir.c_str(), three.get()), 0);
    Plane later(6, 1);
    for (int c = 0; c < 6; c++) later.at(c, 0) = (uint16_t)(501 + c);  // only 504-506 new
    EXPECT_EQ(hdpack_dump_plane(dir.c_str(), later.get()), 0);
    Plane four(4, 1);
    for (int c = 0; c < 4; c++) four.at(c, 0) = (uint16_t)(510 + c);
    EXPECT_EQ(hdpack_dump_plane(dir.c_str(), four.get()), 1);
    EXPECT_EQ(hdt::files_of(dir).size(), 2u);
}

TEST(HdPackDump, ATileSeenInAContextIsStillDumpedAsATile) {
    reset_salted(0x50);
    unique_tiles(600, 605, 0x50);
    Plane pl(5, 1);
    for (int c = 0; c < 5; c++) pl.at(c, 0) = (uint16_t)(600 + c);
    vt::TempDir tmp;
    const std::string dir = tmp.path + "/";
    EXPECT_EQ(hdpack_dump_plane(dir.c_str(), pl.get()), 1);
    plane_b_all(name(600, 0));
    render(RenderOpts{});
    EXPECT_EQ(hdpack_dump(dir.c_str(), 320), 1);
}

// Writes refused as on a full disk (the file size limit at 0 bytes, or just
// past palettes.txt's end so that its new line is cut): nothing is counted,
// palettes.txt keeps only whole lines, and the graphics are written once the
// disk has room again.
TEST(HdPackDump, FailedWritesAreNotCountedAndAreTriedAgain) {
    reset_salted(0x80);
    plane_b_all(name(T_SOLID + 2, 0));
    put_cell(PLANE_B, 64, 2, 1, name(T_GLYPH, 1));
    render(RenderOpts{});
    unique_tiles(800, 805, 0x80);
    Plane pl(5, 1);
    for (int c = 0; c < 5; c++) pl.at(c, 0) = (uint16_t)(800 + c);
    vt::TempDir tmp;
    const std::string dir = tmp.path + "/";
    std::string before;
    for (uint64_t k = 1; k <= 10; k++) before += hex(0xF000 + k) + LINE0 + "\n";
    vt::spit(dir + "palettes.txt", before);
    const std::string after = before + hex(hdpack_tile_key(T_GLYPH)) + LINE1 + "\n" +
                              hex(hdpack_tile_key(T_SOLID + 2)) + LINE0 + "\n";

    // The number of the first check that failed, 0 when all held.
    const int step = vt::in_child([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim{};
        getrlimit(RLIMIT_FSIZE, &lim);
        const rlim_t room = lim.rlim_max;
        auto limit = [&](rlim_t bytes) {
            lim.rlim_cur = bytes;
            return setrlimit(RLIMIT_FSIZE, &lim) == 0;
        };
        if (!limit(0)) return 99;
        if (hdpack_dump(dir.c_str(), 320) != 0 || hdpack_dump_failures() != 2) return 1;
        if (hdpack_dump_plane(dir.c_str(), pl.get()) != 0 || hdpack_dump_failures() != 1) return 2;
        if (hdt::files_of(dir) != std::vector<std::string>{"palettes.txt"}) return 3;
        if (!limit(before.size() + 40)) return 99;
        if (hdpack_dump(dir.c_str(), 320) != 0 || hdpack_dump_failures() != 2) return 4;
        if (vt::slurp(dir + "palettes.txt") != before) return 5;
        if (!limit(room)) return 99;
        if (hdpack_dump(dir.c_str(), 320) != 2 || hdpack_dump_failures() != 0) return 6;
        if (hdpack_dump_plane(dir.c_str(), pl.get()) != 1) return 7;
        if (hdpack_dump(dir.c_str(), 320) != 0) return 8;
        return 0;
    }, 30);
    EXPECT_EQ(step, 0);
    EXPECT_EQ(vt::slurp(dir + "palettes.txt"), after);
    for (const std::string& f : hdt::files_of(dir)) EXPECT_EQ(f.find(".tmp"), std::string::npos) << f;
}

// Art loaded from a dump of the frame reproduces the frame at scale 1.
void expect_dump_reproduces(const RenderOpts& o, const std::string& dir, int width) {
    static HdTileBinding bind;
    static std::vector<uint32_t> hdfb(4096 * 896);
    hdpack_unload();
    ASSERT_GT(hdpack_load(dir.c_str()), 0);
    EXPECT_EQ(hdpack_scale(), 1);
    hdpack_update(&bind);
    bind.pixels = hdfb.data();
    bind.stride = 4096;
    RenderOpts h = o;
    h.hd_binding = &bind;
    render(h);
    int with_art = 0;
    for (int y = 0; y < VDP_LINES; y++)
        for (int x = 0; x < width; x++) {
            ASSERT_EQ(hdfb[(size_t)y * 4096 + x], fb[(size_t)y * VDP_MAX_WIDTH + x]) << x << "," << y;
            const uint32_t lp = vdp_layer_row(VDP_LAYER_B, y)[x];
            if ((lp & LP_VALID) && bind.art[lp & LP_TILE_MASK]) with_art++;
        }
    EXPECT_GT(with_art, width * VDP_LINES / 2);
    hdpack_unload();
}

TEST(HdPackDump, ContextSheetsLoadBackIntoTheFrame) {
    reset();
    unique_tiles(700, 740, 0x60);
    // Plane A's tiles are half transparent, so plane B shows through.
    for (int t = 720; t < 740; t++)
        for (int i = 0; i < 32; i += 2) g_vram[t * 32 + i] &= 0x0F;
    Plane b(48, 30), a(48, 30);
    for (int r = 0; r < 30; r++)
        for (int c = 0; c < 48; c++) {
            const int i = r * 48 + c;
            b.at(c, r) = name(700 + i % 20, i % 4, i % 5 == 0, i % 3 == 0, i % 7 < 3);
            if (i % 2) a.at(c, r) = name(720 + (i / 2) % 20, (i / 2) % 4, i % 9 == 0, i % 4 < 2, i % 3 == 0);
        }
    RenderOpts o{};
    o.plane_a = a.get();
    o.plane_b = b.get();
    render(o);
    vt::TempDir tmp;
    const std::string dir = tmp.path + "/";
    EXPECT_GT(hdpack_dump_plane(dir.c_str(), b.get()), 0);
    EXPECT_GT(hdpack_dump_plane(dir.c_str(), a.get()), 0);
    for (const std::string& f : hdt::files_of(dir)) EXPECT_EQ(f.substr(0, 4), "ctx_");
    expect_dump_reproduces(o, dir, 320);
}

TEST(HdPackDump, TileAndSpriteDumpLoadsBackIntoTheFrame) {
    reset_salted(0x70);
    fill_plane_a(64, 32);
    fill_plane_b(64, 32);
    for (int i = 0; i < 10; i++)
        put_sprite(i, 128 + 20 + i * 29, 128 + 12 + i * 19, 1 + i % 4, 1 + i % 3,
                   name(T_SPRITE + i * 5, i % 4, i % 2, i % 3 == 0, i % 4 == 1), i < 9 ? i + 1 : 0);
    RenderOpts o{};
    o.ext_left = 16;
    o.ext_right = 16;
    render(o);
    vt::TempDir tmp;
    const std::string dir = tmp.path + "/";
    EXPECT_GT(hdpack_dump(dir.c_str(), 352), 0);
    expect_dump_reproduces(o, dir, 352);
}

}  // namespace
