// The key table and the pack loader: which art a folder tree yields, at
// which scale, in which orientation, with which palette, and what is skipped.
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <zlib.h>

#include "hd/hdpack.h"
#include "tests/hd/hd_fixture.h"
#include "tests/support/testdata.h"

using hdt::hex;
using hdt::pattern;
using hdt::write_png;
using hdt::write_text;

namespace {

// The tests need these keys to be distinct and non-zero, because key 0 is refused. K3 contains the
// letters A to F, so writing it in lower case really changes the file name, which it would not do
// for K2.
constexpr uint64_t K1 = 0x0123456789ABCDEFull, K2 = 0x1111222233334444ull, K3 = 0xFEDCBA9876543210ull;

// Reads one pixel of a key's art at the pack's current scale, where a tile is scale * 8 pixels
// wide and (x, y) must lie inside it. A missing key or missing pixels give 0xDEAD, which cannot
// pass for a pattern pixel because those have FF in the top byte.
uint32_t art_px(uint64_t key, int x, int y) {
    const HdTileArt* a = hdpack_find(key);
    if (!a || !a->pixels) return 0xDEADu;
    return a->pixels[y * hdpack_scale() * 8 + x];
}

// A sheet whose cell i is pattern(side, seed0 + i), with the given text.
void write_sheet(const std::string& stem, int cols, int rows, int side, uint32_t seed0, const std::string& text) {
    std::vector<uint32_t> img((size_t)cols * side * rows * side);
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++) {
            // Cells are numbered row by row, as the keys in the text are: with 3 columns, row 1
            // column 2 is cell 5 and gets seed0 + 5. The seed shows up in a pixel's third byte, so
            // an expected value tells which cell it came from.
            auto cell = pattern(side, seed0 + (uint32_t)(r * cols + c));
            for (int y = 0; y < side; y++)
                for (int x = 0; x < side; x++)
                    img[(size_t)(r * side + y) * cols * side + c * side + x] = cell[(size_t)y * side + x];
        }
    // Picture and text share the stem, which is how the loader pairs them; a sheet picture without
    // its text is skipped.
    write_png(stem + ".png", img, cols * side, rows * side);
    write_text(stem + ".txt", text);
}

// Gives sixteen colours counting up from base, so entry i of a loaded palette must read 0xFF000000
// + base + i. Each is written as a space and six digits, 7 characters in all, and the damaged-line
// case cuts its text by that width.
std::string pal_text(uint32_t base) {
    std::string s;
    char b[16];
    for (int i = 0; i < 16; i++) {
        std::snprintf(b, sizeof b, " %06X", (unsigned)(base + (uint32_t)i));
        s += b;
    }
    return s;
}

// One folder tree and what loading it must give. build fills an empty folder before the load, and
// check runs while the pack is still loaded.
struct LoadCase {
    const char* name;
    std::function<void(const std::string& dir)> build;  // dir ends in '/'
    int added;                                          // keys the load adds
    std::function<void()> check;
};

const LoadCase load_cases[] = {
    {"sheet cell beats single tile of the same key",
     [](const std::string& d) {
         // Both files carry K1, so one key is added. The seeds tell them apart: 0x10 would be the
         // single tile, 0x20 the sheet cell.
         write_png(d + hex(K1) + ".png", pattern(8, 0x10), 8, 8);
         write_sheet(d + "spr_a", 1, 1, 8, 0x20, "1 1\n" + hex(K1) + "\npal" + pal_text(0x100) + "\n");
     },
     1, [] { EXPECT_EQ(art_px(K1, 3, 2), 0xFF200203u); }},
    {"first 8x8 art gives scale 1; a later 32x32 tile is reduced",
     [](const std::string& d) {
         // The subfolders a and b fix the walk order, and with it which art is first and sets the
         // scale.
         write_png(d + "a/" + hex(K1) + ".png", pattern(8, 1), 8, 8);
         write_png(d + "b/" + hex(K2) + ".png", pattern(32, 2), 32, 32);
     },
     2,
     [] {
         EXPECT_EQ(hdpack_scale(), 1);
         // Reducing 32 to 8 takes every fourth pixel without blending: (1, 7) reads source (4,
         // 28), and 28 is 1C in the pattern's y byte.
         EXPECT_EQ(art_px(K2, 1, 7), 0xFF021C04u);  // source (4, 28)
         const HdTileArt* a = hdpack_find(K2);
         // A single tile brings no palette of its own, and with no palettes.txt here the key stays
         // marked as lacking one.
         EXPECT_EQ(a->has_pal, 0);
         EXPECT_EQ(a->pal_missing, 1);
     }},
    {"first 32x32 art gives scale 4; an 8x8 tile is enlarged",
     [](const std::string& d) {
         write_png(d + "a/" + hex(K2) + ".png", pattern(32, 2), 32, 32);
         write_png(d + "b/" + hex(K1) + ".png", pattern(8, 1), 8, 8);
     },
     2, [] {
         EXPECT_EQ(hdpack_scale(), 4);
         // Enlarging repeats each source pixel 4 times each way, so (31, 5) reads source (31 / 4,
         // 5 / 4) = (7, 1).
         EXPECT_EQ(art_px(K1, 31, 5), 0xFF010107u);
     }},
    {"tiles that are not square multiples of 8 are ignored",
     [](const std::string& d) {
         // 12 x 12 is square but no multiple of 8, and 16 x 8 is a multiple but not square. Only
         // the 16 x 16 tile counts, and the scale of 2 is 16 / 8.
         write_png(d + hex(K1) + ".png", pattern(12, 1), 12, 12);
         std::vector<uint32_t> wide(16 * 8, 0xFF00FF00u);
         write_png(d + hex(K2) + ".png", wide, 16, 8);
         write_png(d + hex(K3) + ".png", pattern(16, 3), 16, 16);
     },
     1, [] {
         EXPECT_EQ(hdpack_find(K1), nullptr);
         EXPECT_EQ(hdpack_scale(), 2);
     }},
    {"a 128-column sheet loads",
     [](const std::string& d) {
         std::string t = "128 1\n";
         // The last cell has seed 127, or 7F, so checking key 0x1000 + 127 proves that the far end
         // of the widest allowed row is cut correctly.
         for (int i = 0; i < 128; i++) t += hex(0x1000 + (uint64_t)i) + " ";
         write_sheet(d + "ctx_wide", 128, 1, 8, 0, t + "\n");
     },
     128, [] { EXPECT_EQ(art_px(0x1000 + 127, 0, 0), 0xFF7F0000u); }},
    {"129 columns or 65 rows ignore the sheet whole",
     [](const std::string& d) {
         // Both sheets are well formed apart from being one cell over the limit. An expected count
         // of 0 means that the cells within the limit are not kept either.
         std::string t = "129 1\n";
         for (int i = 0; i < 129; i++) t += hex(0x1000 + (uint64_t)i) + " ";
         write_sheet(d + "ctx_wide", 129, 1, 8, 0, t + "\n");
         std::string u = "1 65\n";
         for (int i = 0; i < 65; i++) u += hex(0x2000 + (uint64_t)i) + "\n";
         write_sheet(d + "spr_tall", 1, 65, 8, 0, u);
     },
     0, [] {}},
    {"flips in the text are undone: :h:v turns the cell by 180 degrees",
     [](const std::string& d) {
         write_sheet(d + "ctx_f", 4, 1, 8, 0x40,
                     "4 1\n" + hex(K1) + ":h:v:p1 " + hex(K2) + ":v " + hex(K3) + ":h - \n");
     },
     3,
     [] {
         // The expected values come from mapping (x, y) back to the cell: :h reads column 7 - x,
         // :v reads row 7 - y. For (6, 1), K1 reads (1, 6), K2 reads (6, 6) and K3 reads (1, 1).
         // The fourth cell, marked -, adds no key.
         EXPECT_EQ(art_px(K1, 0, 0), 0xFF400707u);  // cell (7, 7)
         EXPECT_EQ(art_px(K1, 6, 1), 0xFF400601u);
         EXPECT_EQ(art_px(K2, 6, 1), 0xFF410606u);
         EXPECT_EQ(art_px(K3, 6, 1), 0xFF420101u);
     }},
    {"palette slots: :p picks a line, no suffix the default, a missing line leaves palettes.txt to it",
     [](const std::string& d) {
         // The pal3 line has three colours instead of sixteen and so counts as missing, which
         // leaves K3 without a palette from the sheet.
         write_sheet(d + "spr_p", 3, 1, 8, 0,
                     "3 1\n" + hex(K1) + ":p2 " + hex(K2) + " " + hex(K3) + ":p3\n" + "pal2" + pal_text(0x200) +
                         "\npal" + pal_text(0x400) + "\npal3 1 2 3\n");
         // The upper-case file name must be accepted too. K1 has a line here that must not replace
         // its sheet palette, K3 has two lines of which the first is used, and the 17-digit key
         // and the short line must do no harm to the others.
         write_text(d + "PALETTES.TXT", hex(K1) + pal_text(0x900) + "\n" + hex(K3) + pal_text(0x500) + "\n" +
                                           hex(K3) + pal_text(0x600) + "\n" + "00000000000000000" +
                                           pal_text(0x700) + "\nshort\n");
     },
     3,
     [] {
         EXPECT_EQ(hdpack_find(K1)->pal[5], 0xFF000205u);  // the sheet's palette stays
         EXPECT_EQ(hdpack_find(K2)->pal[15], 0xFF00040Fu);
         EXPECT_EQ(hdpack_find(K3)->has_pal, 1);           // first palettes.txt line wins
         EXPECT_EQ(hdpack_find(K3)->pal_missing, 0);
         EXPECT_EQ(hdpack_find(K3)->pal[1], 0xFF000501u);
     }},
    {"damaged palettes.txt lines are skipped: a colour cut short, a cut line merged with the next, junk after",
     [](const std::string& d) {
         // Single tiles carry no palette, so whatever these keys end up with came from
         // palettes.txt.
         write_png(d + hex(K1) + ".png", pattern(8, 1), 8, 8);
         write_png(d + hex(K2) + ".png", pattern(8, 2), 8, 8);
         write_png(d + hex(K3) + ".png", pattern(8, 3), 8, 8);
         const std::string k1 = hex(K1) + pal_text(0x100);
         const std::string k2 = hex(K2) + pal_text(0x200);
         // K1 and K2 each get a bad line first and a good one later, so a skipped line must not
         // use up the key's chance. The cut K2 line keeps 16 + 8 * 7 characters, the key and eight
         // colours, and runs straight into K3's line. K3 has no other line but the one with 17
         // colours, so it gets none.
         write_text(d + "palettes.txt", k1.substr(0, k1.size() - 1) + "\n" +              // last colour 5 digits
                                            k2.substr(0, 16 + 8 * 7) + hex(K3) + pal_text(0x300) + "\n" +
                                            hex(K3) + pal_text(0x500) + " 0\n" +       // a 17th colour
                                            hex(K1) + pal_text(0x400) + "\r\n" +
                                            hex(K2) + "\t" + pal_text(0x600).substr(1) + " "); // last line, no newline
     },
     3,
     [] {
         // Comes from the 0x400 line, which ends in a carriage return; the 0x100 line was dropped
         // whole.
         EXPECT_EQ(hdpack_find(K1)->pal[15], 0xFF00040Fu);
         // Comes from the last line, with a tab after the key, a space at the end and no newline.
         EXPECT_EQ(hdpack_find(K2)->pal[0], 0xFF000600u);
         EXPECT_EQ(hdpack_find(K3)->has_pal, 0);
         EXPECT_EQ(hdpack_find(K3)->pal_missing, 1);
     }},
    {"spr_ with twelve hex digits is a sheet, not a tile",
     [](const std::string& d) {
         // The prefix and twelve digits make 16 characters, the same length as a tile's key, so
         // length alone cannot tell the two apart.
         write_sheet(d + "spr_0123456789AB", 1, 1, 8, 0x33, "1 1\n" + hex(K2) + "\n");
     },
     1, [] { EXPECT_EQ(art_px(K2, 0, 0), 0xFF330000u); }},
    {"key 0, other names and a sheet without text are skipped",
     [](const std::string& d) {
         write_png(d + "0000000000000000.png", pattern(8, 1), 8, 8);
         write_png(d + "tile.png", pattern(8, 1), 8, 8);
         write_png(d + "spr_notext.png", pattern(8, 1), 8, 8);
         // The one file here that loads: the extension is matched without regard to case.
         write_png(d + hex(K1) + ".PNG", pattern(8, 9), 8, 8);
         write_png(d + hex(K2).substr(0, 15) + "g.png", pattern(8, 1), 8, 8);
     },
     1, [] { EXPECT_EQ(art_px(K1, 0, 0), 0xFF090000u); }},
    {"folders four levels down are read, five are not",
     [](const std::string& d) {
         // The palettes.txt beside the deepest tile must be read as well, so the depth limit is
         // the same for tiles and palettes.
         write_png(d + "1/2/3/4/" + hex(K1) + ".png", pattern(8, 4), 8, 8);
         write_png(d + "1/2/3/4/5/" + hex(K2) + ".png", pattern(8, 5), 8, 8);
         write_text(d + "1/2/3/4/palettes.txt", hex(K1) + pal_text(0x10) + "\n");
     },
     1, [] {
         EXPECT_EQ(hdpack_find(K2), nullptr);
         EXPECT_EQ(hdpack_find(K1)->pal[0], 0xFF000010u);
     }},
    {"the first of two tiles with one key in walk order wins, whatever the case of the digits",
     [](const std::string& d) {
         // b is written before a, so the win of a cannot come from the order of creation.
         write_png(d + "b/" + hex(K3) + ".png", pattern(8, 0xB), 8, 8);
         std::string lower = hex(K3);
         for (char& c : lower) c = (char)std::tolower((unsigned char)c);
         write_png(d + "a/" + lower + ".png", pattern(8, 0xA), 8, 8);
     },
     1, [] { EXPECT_EQ(art_px(K3, 0, 0), 0xFF0A0000u); }},
};

TEST(HdPackLoad, FolderCases) {
    for (const LoadCase& c : load_cases) {
        SCOPED_TRACE(c.name);
        vt::TempDir tmp;
        // The cases and the loader append names directly to this path, so it has to end in a
        // slash.
        const std::string dir = tmp.path + "/";
        c.build(dir);
        // The key table is shared by all tests and survives a load, so it is emptied first.
        // Without that, keys of the previous case would be found again and not counted as added.
        hdpack_unload();
        EXPECT_EQ(hdpack_load(dir.c_str()), c.added);
        EXPECT_EQ(hdpack_count(), c.added);
        c.check();
    }
    // Unloading also resets the scale to 0, which lets the next pack's first art choose it anew.
    hdpack_unload();
    EXPECT_EQ(hdpack_scale(), 0);
    EXPECT_EQ(hdpack_count(), 0);
}

// Loads without an unload between them pile up in one table. K1 exists in both folders with
// different seeds, so its pixel shows whose art was kept. The return value counts new keys, hence
// 1 for the second folder, 0 when it is loaded again and 0 for a folder that does not exist.
TEST(HdPackLoad, FirstFolderLoadedWinsAndReloadsAddOnlyNewKeys) {
    vt::TempDir a, b;
    write_png(a.path + "/" + hex(K1) + ".png", pattern(16, 0xA), 16, 16);
    write_png(b.path + "/" + hex(K1) + ".png", pattern(16, 0xB), 16, 16);
    write_png(b.path + "/" + hex(K2) + ".png", pattern(16, 0xB), 16, 16);
    hdpack_unload();
    EXPECT_EQ(hdpack_load((a.path + "/").c_str()), 1);
    EXPECT_EQ(hdpack_load((b.path + "/").c_str()), 1);
    EXPECT_EQ(art_px(K1, 0, 0), 0xFF0A0000u);
    EXPECT_EQ(hdpack_load((b.path + "/").c_str()), 0);
    EXPECT_EQ(hdpack_load((a.path + "/missing/").c_str()), 0);
    hdpack_unload();
}

// Puts one good tile among files that each fail in a different way, and expects exactly that tile
// to be added. Each bad file has a valid key of its own, so wrongly accepting one would raise the
// count.
TEST(HdPackLoad, HostileFilesAreSkippedAndTheRestLoads) {
    vt::TempDir tmp;
    const std::string d = tmp.path + "/";
    write_png(d + hex(K1) + ".png", pattern(8, 1), 8, 8);
    std::vector<uint8_t> good;
    // The bytes of the good tile are the raw material for the truncated file and the oversized
    // header below.
    ASSERT_TRUE(vt::read_file(d + hex(K1) + ".png", good));
    // Truncated, garbage, and a text file named .png.
    write_text(d + hex(K2) + ".png", std::string((const char*)good.data(), good.size() / 2));
    std::string junk(300, '\0');
    for (size_t i = 0; i < junk.size(); i++) junk[i] = (char)(i * 37 + 11);
    write_text(d + hex(K3) + ".png", junk);
    write_text(d + "AAAAAAAAAAAAAAAA.png", "not a picture\n");
    // A header claiming 30000 x 30000, nothing after it.
    std::string huge((const char*)good.data(), 33);
    const uint32_t side = 30000;
    // Width and height are big-endian words at offsets 16 and 20, right after the 8-byte
    // signature, chunk length and chunk type. 30000 is 0x7530, so the four bytes become 00 00 75
    // 30. At four bytes a pixel the picture would need 3.6 GB.
    for (int i = 0; i < 4; i++) huge[16 + i] = huge[20 + i] = (char)(side >> (24 - 8 * i));
    write_text(d + "BBBBBBBBBBBBBBBB.png", huge);
    // A folder with a tile's name.
    std::filesystem::create_directories(d + "CCCCCCCCCCCCCCCC.png");
    // An unreadable sheet text.
    write_sheet(d + "spr_locked", 1, 1, 8, 0, "1 1\nDDDDDDDDDDDDDDDD\n");
    ASSERT_EQ(::chmod((d + "spr_locked.txt").c_str(), 0), 0);
    hdpack_unload();
    // Root reads a file of mode 0 anyway: the load runs in a child that gives
    // up the capabilities that let it, so the text is as unreadable to it as
    // to any other user.
    enum { READABLE_ANYWAY = 200, NO_K1 = 201 };
    const std::string locked = d + "spr_locked.txt";
    // The lambda's result is all the parent learns, so the two special codes lie far above any
    // count this folder could give.
    const int added = vt::in_child([&] {
        if (::geteuid() == 0) {
            // This header selects the capability layout of two 32-bit halves, hence two data
            // elements; pid 0 means the calling process. The current sets are fetched first
            // because capset replaces them whole.
            __user_cap_header_struct hdr{_LINUX_CAPABILITY_VERSION_3, 0};
            __user_cap_data_struct caps[2];
            // Both capabilities have numbers below 32, so their bits are in caps[0].
            const uint32_t dac = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
            if (::syscall(SYS_capget, &hdr, caps) == 0) {
                caps[0].effective &= ~dac;
                // Clearing the effective set is what makes opening the file fail, but access()
                // judges a root caller by the permitted set, so that has to lose the bits too.
                caps[0].permitted &= ~dac;
                ::syscall(SYS_capset, &hdr, caps);
            }
        }
        // Asks the system for the outcome instead of relying on the calls above. If the text can
        // still be read, the expected count would not hold and the test is skipped.
        if (::access(locked.c_str(), R_OK) == 0) return (int)READABLE_ANYWAY;
        const int n = hdpack_load(d.c_str());
        // A count of 1 proves little if it came from a bad file, so K1 itself must be there.
        return hdpack_find(K1) ? n : (int)NO_K1;
    }, 20);
    if (added == READABLE_ANYWAY) GTEST_SKIP() << "a sheet text of mode 0 is readable here: not tried";
    EXPECT_EQ(added, 1);
}

// A valid black 1-bit greyscale PNG of any size, made quickly: the decoder
// would expand it to four bytes a pixel.
void write_grey_png(const std::string& path, uint32_t w, uint32_t h) {
    // Each row is a zero filter byte and its pixels packed eight to a byte, all zero for black.
    // For 8192 x 4096 that is 1025 * 4096 = 4,198,400 bytes, against 128 MiB once decoded.
    std::vector<uint8_t> raw((size_t)h * (1 + (w + 7) / 8), 0);
    // zn goes in as the buffer's capacity and comes back as the compressed length, so z is shrunk
    // to it afterwards.
    uLongf zn = compressBound((uLong)raw.size());
    std::vector<uint8_t> z(zn);
    ASSERT_EQ(compress2(z.data(), &zn, raw.data(), (uLong)raw.size(), 1), Z_OK);
    z.resize(zn);
    std::string out("\x89PNG\r\n\x1a\n", 8);
    auto be32 = [](std::string& s, uint32_t v) {
        for (int i = 3; i >= 0; i--) s += (char)(v >> (8 * i));
    };
    // The length field counts the data alone, while the checksum covers the type and the data.
    auto chunk = [&](const char* type, const std::string& data) {
        be32(out, (uint32_t)data.size());
        const std::string body = std::string(type, 4) + data;
        out += body;
        be32(out, (uint32_t)crc32(0, (const Bytef*)body.data(), (uInt)body.size()));
    };
    std::string ihdr;
    be32(ihdr, w);
    be32(ihdr, h);
    // Bit depth 1 and four zero bytes, the first of which is the greyscale colour type. The
    // explicit length 5 is needed because the literal contains zero bytes.
    ihdr += std::string("\x01\x00\x00\x00\x00", 5);
    chunk("IHDR", ihdr);
    chunk("IDAT", std::string((const char*)z.data(), z.size()));
    chunk("IEND", "");
    write_text(path, out);
}

TEST(HdPackLoad, PngLimitsAreCheckedBeforeDecoding) {
    vt::TempDir tmp;
    int w = 0, h = 0;
    struct Case {
        uint32_t w, h;
        bool loads;
    };
    // Each limit is tried at its edge and one step over. 8193 x 8 is refused for its side although
    // it has few pixels; 8192 x 4097 has both sides in range but 33,562,624 pixels, over the
    // 33,554,432 allowed.
    const Case cases[] = {
        {8192, 8, true}, {8193, 8, false}, {8, 8192, true}, {8, 8193, false},
        {8192, 4096, true},   // exactly 32 M pixels
        {8192, 4097, false},  // one row more
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const std::string path = tmp / "grey.png";
        write_grey_png(path, c.w, c.h);
        const std::vector<uint32_t> px = hdt::read_png(path, &w, &h);
        EXPECT_EQ(px.size(), c.loads ? (size_t)c.w * c.h : 0u);
        if (c.loads) {
            // The last pixel is opaque black only if the decoder got through the whole picture.
            EXPECT_EQ(px[px.size() - 1], 0xFF000000u);
        }
    }
    // Files: a byte over 64 MiB is not read at all.
    write_png(tmp / "pad.png", pattern(8, 1), 8, 8);
    // Reading the file once before it grows shows that its size alone causes the refusal; truncate
    // then extends it with zeros, leaving the picture data untouched.
    EXPECT_EQ(hdt::read_png(tmp / "pad.png", &w, &h).size(), 64u);
    ASSERT_EQ(::truncate((tmp / "pad.png").c_str(), (off_t)HDPACK_PNG_MAX_BYTES + 1), 0);
    EXPECT_TRUE(hdt::read_png(tmp / "pad.png", &w, &h).empty());
}

// These are the 64-bit FNV-1a results, which xor each byte in before multiplying. An empty input
// returns the basis unchanged, with a null pointer allowed.
TEST(HdPackKeys, FnvOfKnownInputs) {
    EXPECT_EQ(hdpack_fnv(HDPACK_FNV_BASIS, nullptr, 0), 0xCBF29CE484222325ull);
    EXPECT_EQ(hdpack_fnv(HDPACK_FNV_BASIS, (const uint8_t*)"a", 1), 0xAF63DC4C8601EC8Cull);
    EXPECT_EQ(hdpack_fnv(HDPACK_FNV_BASIS, (const uint8_t*)"foobar", 6), 0x85944171F73967E8ull);
}

TEST(HdPackKeys, TenThousandKeysAreFoundAfterGrowth) {
    hdpack_unload();
    for (uint64_t i = 1; i <= 10000; i++) {
        // Multiplying by an odd constant modulo 2^64 maps different i to different keys, and none
        // of these is 0. Each entry is filled before the next insert, so the test does not rely on
        // the pointer surviving growth.
        HdKeyEntry* e = insert(i * 0x9E3779B97F4A7C15ull);
        ASSERT_NE(e, nullptr);
        e->art.pal[0] = (uint32_t)i;
    }
    EXPECT_EQ(hdpack_count(), 10000);
    for (uint64_t i = 1; i <= 10000; i++) {
        const HdTileArt* a = hdpack_find(i * 0x9E3779B97F4A7C15ull);
        ASSERT_NE(a, nullptr);
        // The number stored at insertion must still belong to the same key after the table has
        // grown.
        ASSERT_EQ(a->pal[0], (uint32_t)i);
    }
    EXPECT_EQ(hdpack_find(12345), nullptr);
    // Key 0 is refused with null and leaves the count alone.
    EXPECT_EQ(insert(0), nullptr);
    EXPECT_EQ(hdpack_count(), 10000);
    hdpack_unload();
}

TEST(HdPackKeys, PaletteTextNeedsSixteenColours) {
    uint32_t pal[16];
    // Short colours and tabs are fine: 2 is read as 000002, and each colour gets FF as its top
    // byte.
    EXPECT_EQ(parse_pal(" 000001 2 FFFFFF\t3 4 5 6 7 8 9 A B C D E F", pal), 1);
    EXPECT_EQ(pal[0], 0xFF000001u);
    EXPECT_EQ(pal[2], 0xFFFFFFFFu);
    EXPECT_EQ(pal[15], 0xFF00000Fu);
    // Fifteen colours fail, and so do fifteen followed by something that is not hexadecimal.
    EXPECT_EQ(parse_pal(" 1 2 3 4 5 6 7 8 9 A B C D E F", pal), 0);
    EXPECT_EQ(parse_pal(" 1 2 3 4 5 6 7 8 9 A B C D E F zz", pal), 0);
    // Seven digits run into the next colour, as a six-digit field reads them.
    EXPECT_EQ(parse_pal(" 1234567 2 3 4 5 6 7 8 9 A B C D E F", pal), 1);
    // 1234567 is split into 123456 and 7, which makes sixteen colours out of fifteen words.
    EXPECT_EQ(pal[0], 0xFF123456u);
    EXPECT_EQ(pal[1], 0xFF000007u);
}

}  // namespace

// Links to folders are never followed: two dozen links back to the pack
// itself would otherwise make every start list 24^5 folders.
TEST(HdPackLoad, LinksToFoldersAreNotFollowed) {
    vt::TempDir tmp, elsewhere;
    const std::string d = tmp.path + "/";
    write_png(d + hex(K1) + ".png", pattern(8, 1), 8, 8);
    write_png(elsewhere.path + "/" + hex(K2) + ".png", pattern(8, 2), 8, 8);
    write_png(elsewhere.path + "/single.png", pattern(8, 3), 8, 8);
    for (int i = 0; i < 24; i++)
        ASSERT_EQ(::symlink(".", (d + "loop" + std::to_string(i)).c_str()), 0);
    // K2 can be reached through this link alone, so finding it would mean that a folder link was
    // followed.
    ASSERT_EQ(::symlink(elsewhere.path.c_str(), (d + "away").c_str()), 0);
    // A link to a single file is that file.
    ASSERT_EQ(::symlink((elsewhere.path + "/single.png").c_str(), (d + hex(K3) + ".png").c_str()), 0);
    const int added = vt::in_child([&] {
        hdpack_unload();
        const int n = hdpack_load(d.c_str());
        const int found = (hdpack_find(K1) != nullptr) + 2 * (hdpack_find(K2) != nullptr) +
                          4 * (hdpack_find(K3) != nullptr);
        // Packs everything into one number: the count from bit 4 up, the cut flag in bit 3 and the
        // found keys in bits 0 to 2. The expected 37 is two keys added, K1 and K3 found, K2 absent
        // and the walk not cut short.
        return n * 16 + found + 8 * hdpack_load_cut();
    }, 20);
    EXPECT_EQ(added, 2 * 16 + 1 + 4);  // K1 and the linked file; nothing through a folder link
}

// Each walk looks at a bounded number of entries, files and folders alike.
TEST(HdPackLoad, WalkEntriesAreBounded) {
    vt::TempDir tmp;
    const std::string d = tmp.path + "/";
    // Seven entries: four tiles and a folder at the top, two tiles in it.
    for (uint64_t k = 1; k <= 4; k++) write_png(d + hex(k) + ".png", pattern(8, (uint32_t)k), 8, 8);
    write_png(d + "sub/" + hex(5) + ".png", pattern(8, 5), 8, 8);
    write_png(d + "sub/" + hex(6) + ".png", pattern(8, 6), 8, 8);
    // The folder itself uses up one entry, so bound 6 adds 5 tiles and bound 5 adds 4. Bound 4
    // also adds 4, which means the top tiles come before sub. The cut flag is set whenever entries
    // were left over, and 7 is just enough.
    struct Case {
        int bound, added, cut;
    } cases[] = {{7, 6, 0}, {6, 5, 1}, {5, 4, 1}, {4, 4, 1}, {0, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bound);
        hdpack_unload();
        EXPECT_EQ(hdpack_load_bounded(d.c_str(), c.bound), c.added);
        EXPECT_EQ(hdpack_load_cut(), c.cut);
    }
    hdpack_unload();
    // The last case left the flag at 1, so this shows that unloading clears it.
    EXPECT_EQ(hdpack_load_cut(), 0);
    EXPECT_EQ(hdpack_load(d.c_str()), 6);
    EXPECT_EQ(hdpack_load_cut(), 0);
    hdpack_unload();
}
