// The disk catalogue: one disk of our own blocks sorted into every kind with
// the values each phase promises (names by an independent hash), the edge
// cases of the phases as a table, the folder scan, the debug switches, and
// hostile images held to their budgets.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "amiga/catalogue.h"
#include "amiga/content_name.h"
#include "tests/amiga/kit/adf_write.h"
#include "tests/amiga/kit/assets.h"
#include "tests/amiga/kit/mod_write.h"
#include "tests/amiga/kit/rnc_pack.h"
#include "tests/amiga/kit/sample_disk.h"
#include "tests/support/testdata.h"

namespace {

using kit::Bytes;

// FNV-1a from the fixed start value, by Python, for every byte string at once.
std::vector<std::string> python_names(char prefix, const std::vector<Bytes>& items) {
    // Each item goes to a file of its own and the script gets only a list of their paths, so one
    // interpreter start covers the whole batch. The script splits the list on whitespace, so the
    // temporary folder's path must hold none.
    vt::TempDir tmp;
    std::string list;
    for (size_t i = 0; i < items.size(); i++) {
        std::string path = tmp / ("item" + std::to_string(i));
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(items[i].data()),
                                                    std::streamsize(items[i].size()));
        list += path + "\n";
    }
    vt::spit(tmp / "list", list);
    const char* script =
        "import sys\n"
        "for p in open(sys.argv[2]).read().split():\n"
        "    h = 0x14650FB0739D0383\n"
        "    for x in open(p, 'rb').read():\n"
        "        h = ((h ^ x) * 0x100000001B3) % (1 << 64)\n"
        "    print('%s%016X' % (sys.argv[1], h))\n";
    // With -c, sys.argv[0] is "-c" itself, so the prefix arrives as argv[1] and the list as
    // argv[2].
    vt::RunResult r = vt::run({"/usr/bin/env", "python3", "-c", script, std::string(1, prefix), tmp / "list"});
    std::vector<std::string> out;
    size_t at = 0;
    // A failed run leaves the result empty, which callers have to tell apart from a mismatch. On
    // success the names keep the order of the items, one per line.
    while (r.status == 0 && at < r.out.size()) {
        size_t nl = r.out.find('\n', at);
        if (nl == std::string::npos) break;
        out.push_back(r.out.substr(at, nl - at));
        at = nl + 1;
    }
    return out;
}

// In these tests method 1 wraps what the catalogue parses (songs, executables, pictures) and
// method 2 wraps raw samples, so the choice of packer decides which phase sees the bytes.
Bytes p1(const Bytes& b) { return kit::rnc_pack(b, 1); }
Bytes p2(const Bytes& b) { return kit::rnc_pack(b, 2); }

// Turns the images into the parallel pointer and length arrays of the C interface. The pointers go
// into the caller's vectors, so these have to live until the call returns. The result is the
// number of samples, and an empty list is a valid load of nothing.
int32_t load(const std::vector<Bytes>& images) {
    std::vector<const uint8_t*> p;
    std::vector<uint64_t> n;
    for (const Bytes& b : images) {
        p.push_back(b.data());
        n.push_back(b.size());
    }
    return amiga_load_images(p.data(), n.data(), int(images.size()));
}

using kit::song;
using kit::zero_led;
using StdDisk = kit::SampleDisk;

// Built on the first call and shared by the tests from then on, so the disk is packed only once.
// It is handed out as const because a change by one test would reach the others.
const StdDisk& std_disk() {
    static StdDisk d;
    return d;
}

// Checks the kinds one after another against the parts the disk was built from. The sample indices
// follow the phases: effects 0 to 2, raw samples 3 and 4, instruments 5 to 7.
TEST(Catalogue, EveryPhaseOnOneDisk) {
    const StdDisk& d = std_disk();
    ASSERT_EQ(load({d.image}), 8);
    std::vector<std::string> want =
        python_names('a', {d.fx_pcm[0], d.fx_pcm[1], d.fx_pcm[2], d.raw[0], d.raw[1], d.inst[0], d.inst[1], d.inst[2]});
    // Only the names depend on Python, but they are compared in the same loop as the other fields,
    // so without it the test ends here, after the load count has been checked.
    if (want.empty()) GTEST_SKIP() << "python3 is not available";
    struct S {
        const char* desc;
        int rate, pa, pb;
        // The rates follow from the two periods: 100 + 100 would give 35469 and is held to 28000,
        // 300 + 400 gives 10134, and no periods give 0.
        size_t len;
    } rows[] = {{"fx 1", 28000, 100, 100, 64}, {"fx 2", 0, 0, 0, 100},         {"fx 3", 10134, 300, 400, 30},
                {"", 0, 0, 0, 300},             {"", 0, 0, 0, 400},             {"kittune:inst 1", 0, 0, 0, 600},
                {"kittune:inst 2", 0, 0, 0, 798}, {"kittune:inst 3", 0, 0, 0, 1002}};
    ASSERT_EQ(amiga_sample_count(), 8);
    for (int i = 0; i < 8; i++) {
        const AmigaSample* s = amiga_sample_at(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(std::string(s->name), want[size_t(i)]);
        EXPECT_STREQ(s->description, rows[i].desc);
        EXPECT_EQ(s->rate, rows[i].rate);
        EXPECT_EQ(s->period_a, rows[i].pa);
        EXPECT_EQ(s->period_b, rows[i].pb);
        ASSERT_EQ(size_t(s->length), rows[i].len);
        EXPECT_EQ(amiga_sample_find(s->name), i);
    }
    EXPECT_EQ(0, std::memcmp(amiga_sample_at(0)->data, d.fx_pcm[0].data(), 64));
    // One below and one past the valid range 0 to 7: both ends must give null instead of reading
    // outside the list.
    EXPECT_EQ(amiga_sample_at(-1), nullptr);
    EXPECT_EQ(amiga_sample_at(8), nullptr);

    ASSERT_EQ(amiga_module_count(), 3);   // the title block's song counts too
    const AmigaModule* m = amiga_module_at(0);
    EXPECT_STREQ(m->name, "kittune");
    EXPECT_EQ(m->complete, 1);
    // The song is followed by its instruments at the lengths the song states, not those of the
    // blocks found: 600 + 800 + 1000 = 2400, while the blocks hold 600, 798 and 1002 bytes.
    ASSERT_EQ(size_t(m->size), d.song_bytes.size() + 2400);
    EXPECT_EQ(0, std::memcmp(m->data, d.song_bytes.data(), d.song_bytes.size()));
    const uint8_t* ins = m->data + d.song_bytes.size();
    EXPECT_EQ(0, std::memcmp(ins, d.inst[0].data(), 600));
    EXPECT_EQ(0, std::memcmp(ins + 600, d.inst[1].data(), 798));
    // The second instrument is two bytes short of its 800, so offsets 1398 and 1399 are filled
    // with zeros. Without them the third instrument would start too early.
    EXPECT_EQ(ins[1398], 0);
    EXPECT_EQ(ins[1399], 0);
    // The third block has 1002 bytes but the song asks for 1000, so the module takes the first
    // 1000, while the sample list above keeps all 1002.
    EXPECT_EQ(0, std::memcmp(ins + 1400, d.inst[2].data(), 1000));
    // The stored name is lower case, so this hit shows that the search ignores case.
    EXPECT_EQ(amiga_module_find("KITTUNE"), 0);
    EXPECT_STREQ(amiga_module_at(1)->name, "half");
    EXPECT_EQ(amiga_module_at(1)->complete, 0);
    EXPECT_STREQ(amiga_module_at(2)->name, "datitle");

    ASSERT_EQ(amiga_picture_count(), 2);
    EXPECT_EQ(amiga_picture_at(0)->width, 320);
    EXPECT_EQ(amiga_picture_at(1)->height, 240);

    // Block order: the two title pictures, the animation and its first
    // frame on its own, the movie's picture; the small picture is too small.
    std::vector<std::string> cn =
        python_names('c', {d.title_pics[0], d.title_pics[1], d.anim, d.movie_pic, d.bob_pic});
    // This is a second Python run, which can fail on its own; the check keeps the indexing of cn
    // below within bounds.
    ASSERT_EQ(cn.size(), 5u);
    ASSERT_EQ(amiga_anim_count(), 5);
    const int frames[5] = {1, 1, 4, 1, 1};
    for (int i = 0; i < 5; i++) EXPECT_EQ(amiga_anim_at(i)->frame_count, frames[i]) << i;
    EXPECT_EQ(amiga_anim_find(cn[0].c_str()), 0);
    EXPECT_EQ(amiga_anim_find(cn[1].c_str()), 1);
    EXPECT_EQ(amiga_anim_find(cn[2].c_str()), 2);
    // cn has no entry for the animation's first frame, which takes index 3, so the movie's picture
    // is cn[3] but animation 4.
    EXPECT_EQ(amiga_anim_find(cn[3].c_str()), 4);
    EXPECT_EQ(amiga_anim_at(2)->width, 320);
    EXPECT_EQ(amiga_anim_at(2)->height, 200);

    ASSERT_EQ(amiga_bob_count(), 3);
    // A bob set is named by the hash of the picture in its executable, with the same 'c' prefix as
    // the animations.
    EXPECT_EQ(std::string(amiga_bob_at(2)->name), cn[4]);
    EXPECT_EQ(amiga_bob_at(2)->width, 32);

    // The bob set's executable holds a picture too, so it counts as a program.
    ASSERT_EQ(amiga_program_count(), 2);
    EXPECT_EQ(std::string(amiga_program_at(0)->name), cn[4]);
    EXPECT_EQ(std::string(amiga_program_at(1)->name), cn[3]);
    // The program is named by its picture, but its data is the whole executable, byte for byte.
    EXPECT_EQ(amiga_program_at(1)->size, d.movie.size());
    EXPECT_EQ(0, std::memcmp(amiga_program_at(1)->data, d.movie.data(), d.movie.size()));
    // Unlike the other find calls used here, this one returns the entry itself, so a miss is a
    // null pointer and not an index.
    EXPECT_EQ(amiga_program_find(cn[3].c_str()), amiga_program_at(1));
    EXPECT_EQ(amiga_program_find("c0000000000000000"), nullptr);
}

// Everything the catalogue holds, as one text.
std::string summary() {
    // Walks each list in index order, so a changed order shows up as well as a changed entry.
    // Sample and picture names stand in for the bytes they hash; pictures from the picture list
    // add only their width.
    std::string s;
    for (int i = 0; i < amiga_sample_count(); i++)
        s += std::string(amiga_sample_at(i)->name) + amiga_sample_at(i)->description + "\n";
    for (int i = 0; i < amiga_module_count(); i++)
        s += std::string(amiga_module_at(i)->name) + std::to_string(amiga_module_at(i)->size) + "\n";
    for (int i = 0; i < amiga_picture_count(); i++) s += std::to_string(amiga_picture_at(i)->width) + "p\n";
    for (int i = 0; i < amiga_anim_count(); i++) s += std::string(amiga_anim_at(i)->name) + "\n";
    for (int i = 0; i < amiga_bob_count(); i++) s += std::string(amiga_bob_at(i)->name) + "b\n";
    for (int i = 0; i < amiga_program_count(); i++) s += std::string(amiga_program_at(i)->name) + "\n";
    return s;
}

TEST(Catalogue, SameBlocksAsFastFilesystemFiles) {
    // Our blocks as the files of a filesystem image: the boot, root and file
    // header blocks around them change nothing.
    const StdDisk& d = std_disk();
    ASSERT_EQ(load({d.image}), 8);
    // The text is a copy, which matters because the next load replaces the catalogue it was read
    // from.
    std::string raw = summary();
    ASSERT_EQ(load({kit::adf_ffs(d.blocks)}), 8);
    EXPECT_EQ(summary(), raw);
}

// Puts the blocks back to back from offset 1024 on an otherwise zero image, so nothing but the
// given blocks can be found.
Bytes one_disk(const std::vector<Bytes>& blocks) { return kit::adf_image(kit::packed_run(blocks)); }

TEST(Catalogue, PhaseEdgeCases) {
    const Bytes inst400 = zero_led(400, 70), fx256 = zero_led(256, 71);
    kit::ModSong too_many = song("wide", {});
    too_many.order = {0, 64};   // pattern 64: 65 patterns
    Bytes behind = kit::mod_write(song("behind", {300}));
    Bytes behind_exact = behind;
    // The song states a 300-byte instrument but was written without it; these bytes supply exactly
    // that length.
    for (int i = 0; i < 300; i++) behind_exact.push_back(uint8_t(i));
    Bytes behind_more = behind_exact;
    // Four bytes too many and the tail no longer matches the stated total. No other block on that
    // disk holds the instrument, so the module is expected to be incomplete.
    behind_more.insert(behind_more.end(), {1, 2, 3, 4});
    Bytes mismatch = p2(kit::pcm(500, 72));
    // Four bytes of magic and method and two 4-byte sizes come first, so offset 12 is the first
    // CRC byte. Flipping all its bits makes sure the value differs.
    mismatch[12] ^= 0xFF;   // the stated CRC of the unpacked bytes
    struct Case {
        const char* what;
        std::vector<Bytes> blocks;
        const char* want;   // samples "desc|..." then modules "name:complete|..."
    } cases[] = {
        {"pattern 64 in the order table is refused", {p1(kit::mod_write(too_many))}, "/"},
        {"pattern 63 is taken", {p1(kit::mod_write(song("wide", {})))}, "/wide:1|"},
        {"instruments exactly behind the song are its own", {p1(behind_exact)}, "/behind:1|"},
        {"bytes after them: assembled from other blocks", {p1(behind_more)}, "/behind:0|"},
        {"a shared sample keeps the first module's name",
         {kit::stored_block(inst400), p1(kit::mod_write(song("one", {400}))), p1(kit::mod_write(song("two", {400})))},
         "one:inst 1|/one:1|two:1|"},
        {"an effect sample keeps its description",
         {p1(kit::effect_exe({{fx256, 0, 0}, {kit::pcm(32, 75), 0, 0}})), kit::stored_block(fx256),
          p1(kit::mod_write(song("three", {256})))},
         "fx 1|fx 2|/three:1|"},
        {"a CRC mismatch keeps a block out of the raw samples", {mismatch}, "/"},
        {"the same CRC intact is a sample", {p2(kit::pcm(500, 72))}, "|/"},
        {"a stored block of 255 bytes is none", {kit::stored_block(zero_led(255, 73))}, "/"},
        {"a stored block of 256 bytes is one", {kit::stored_block(zero_led(256, 73))}, "|/"},
        {"a stored block not starting with two zeros is none", {kit::stored_block(kit::pcm(300, 74))}, "/"},
        {"module names clash whatever their case",
         {p1(kit::mod_write(song("Same", {}))), p1(kit::mod_write(song("sAME", {})))}, "/same:1|"},
        {"a song name of no letters or digits is refused", {p1(kit::mod_write(song("!!", {})))}, "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The returned count is not checked here, since the text built below shows the number of
        // samples anyway. Each load starts from an empty catalogue, so the cases do not affect one
        // another.
        load({one_disk(c.blocks)});
        std::string got;
        for (int i = 0; i < amiga_sample_count(); i++) got += std::string(amiga_sample_at(i)->description) + "|";
        // The slash is written even when there are no samples, which keeps the halves apart: "|/"
        // is one sample without a description and no module, "/" is nothing at all.
        got += "/";
        for (int i = 0; i < amiga_module_count(); i++)
            got += std::string(amiga_module_at(i)->name) + ":" + std::to_string(amiga_module_at(i)->complete) + "|";
        EXPECT_EQ(got, c.want);
    }
}

// The rows sit on both sides of the limit: 127 + 126 = 253 gives 28038.7 and is capped, 127 + 127
// = 254 gives 27928.3 and is not. Two periods of 0xFFFF add up to 131070, more than 16 bits hold,
// and give 54. A single zero period still yields a rate.
TEST(Catalogue, EffectRatesAcrossThePeriods) {
    // rate = 7093790 / (a + b) rounded, 28000 at most, 0 for no period.
    struct Case {
        uint16_t a, b;
        int rate;
    } cases[] = {{0, 0, 0}, {100, 100, 28000}, {127, 126, 28000}, {127, 127, 27928},
                 {300, 400, 10134}, {0xFFFF, 0xFFFF, 54}, {1, 0, 28000}};
    std::vector<kit::Effect> fx;
    // A seed of its own for each effect keeps the hashes apart. Equal samples would be listed
    // once, and the index would no longer match the row.
    for (size_t i = 0; i < std::size(cases); i++) fx.push_back({kit::pcm(32, uint32_t(80 + i)), cases[i].a, cases[i].b});
    load({one_disk({p1(kit::effect_exe(fx))})});
    ASSERT_EQ(amiga_sample_count(), int(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); i++) EXPECT_EQ(amiga_sample_at(int(i))->rate, cases[i].rate) << i;
}

TEST(Catalogue, FolderScan) {
    vt::TempDir dir;
    // A folder that does not exist and one that is empty both count as zero samples, not as an
    // error code.
    EXPECT_EQ(amiga_load_dir((dir.path + "/missing").c_str()), 0);
    EXPECT_EQ(amiga_load_dir(dir.path.c_str()), 0);
    const StdDisk& d = std_disk();
    auto put = [&](const std::string& name, const Bytes& b) {
        std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    };
    // The same disk under two names: samples, modules and animations once,
    // bob sets and programs once per copy.
    put("one.adf", d.image);
    // The upper-case extension must be taken too, otherwise the doubled bob and program counts and
    // the two files below would not come out.
    put("TWO.ADF", d.image);
    EXPECT_EQ(amiga_load_dir(dir.path.c_str()), 8);
    EXPECT_EQ(amiga_module_count(), 3);
    EXPECT_EQ(amiga_anim_count(), 5);
    EXPECT_EQ(amiga_bob_count(), 6);
    EXPECT_EQ(amiga_program_count(), 4);
    EXPECT_EQ(amiga_load_stats()->files, 2);

    // Files the scan must not take, and the whole name ".adf" it takes.
    vt::TempDir d2;
    auto put2 = [&](const std::string& name, const Bytes& b) {
        std::ofstream(d2 / name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    };
    Bytes fx = one_disk({p1(kit::effect_exe({{kit::pcm(32, 90), 0, 0}, {kit::pcm(32, 89), 0, 0}}))});
    put2("x.adfx", d.image);
    put2("adf", d.image);
    put2("z.txt", d.image);
    ASSERT_EQ(mkdir((d2 / "dir.adf").c_str(), 0700), 0);
    // Opening a pipe for reading normally waits for a writer, so a scan that opened this entry
    // would hang the test.
    ASSERT_EQ(mkfifo((d2 / "pipe.adf").c_str(), 0600), 0);
    Bytes big = fx;
    // The image starts with two valid effects, so its size, one byte over the limit, is the only
    // reason left to refuse it.
    big.resize(AMIGA_IMAGE_MAX_BYTES + 1);
    put2("big.adf", big);
    EXPECT_EQ(amiga_load_dir(d2.path.c_str()), 0);
    EXPECT_EQ(amiga_load_stats()->files, 3);
    EXPECT_EQ(amiga_load_stats()->files_skipped, 3);
    // Exactly at the limit the same image has to be read; writing it again replaces the larger
    // file.
    big.resize(AMIGA_IMAGE_MAX_BYTES);
    put2("big.adf", big);
    put2(".adf", kit::adf_image(kit::packed_run({p2(kit::pcm(300, 91))})));
    // Two effects from big.adf and one raw sample from .adf make 3.
    EXPECT_EQ(amiga_load_dir(d2.path.c_str()), 3);
}

TEST(Catalogue, PathLengthLimitFromBothSides) {
    vt::TempDir dir;
    Bytes img = one_disk({p2(kit::pcm(300, 92))});
    // A folder deep enough that "<folder>/<name>" is 1199 characters, then 1200.
    std::string folder = dir.path;
    // Grows the path in steps of at most 200 characters because a single name is usually limited
    // to 255. The loop ends at 1100 or 1101 characters, depending on the length of the temporary
    // path.
    while (folder.size() < 1100) {
        size_t n = std::min<size_t>(200, 1100 - folder.size());
        folder.push_back('/');
        folder.append(n, 'd');
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    }
    folder += "/";
    for (int extra : {0, 1}) {
        // The 4 is the length of ".adf". With a folder of 1102 characters including its slash, the
        // first pass uses 93 letters: 1102 + 93 + 4 = 1199. The second pass adds one letter.
        std::string name(size_t(1199 - int(folder.size()) + extra - 4), 'n');
        name += ".adf";
        std::string path = folder + name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(img.data()), std::streamsize(img.size()));
        // The callback is called directly, without a folder load around it, so the state is
        // emptied first. The block count then belongs to this one file and not to the pass before.
        amiga_catalogue_clear();
        ASSERT_EQ(load({}), 0);
        scan_cb(folder.c_str(), name.c_str());
        EXPECT_EQ(amiga_load_stats()->blocks, extra ? 0 : 1) << path.size();
        unlink(path.c_str());
    }
}

TEST(Catalogue, HostileImagesStayInBudget) {
    // "RNC\2" every 18 bytes, each claiming the rest of the image and 4 MiB.
    Bytes rnc(kit::ADF_BYTES, 0x55);
    // 901120 / 18 leaves room for 50062 headers, which is why more than 40000 skipped ones are
    // expected once the budget is spent.
    for (size_t o = 0; o + 18 <= rnc.size(); o += 18) {
        Bytes h = {'R', 'N', 'C', 2};
        kit::put_be32(h, 0x400000);
        // The packed size ends exactly at the end of the image, so no header can be turned down
        // for reaching past it.
        kit::put_be32(h, uint32_t(rnc.size() - o - 18));
        for (size_t i = 0; i < h.size(); i++) rnc[o + i] = h[i];
    }
    load({rnc});
    const AmigaLoadStats* st = amiga_load_stats();
    EXPECT_LE(st->unpack_work, AMIGA_UNPACK_BUDGET);
    EXPECT_GT(st->headers_skipped, 40000);
    EXPECT_EQ(amiga_sample_count(), 0);

    // A stored header every 16 bytes, each copying up to 1 MiB of what follows.
    Bytes stored(kit::ADF_BYTES, 0);
    // Only the first 8 of the 16 bytes are header. The other 8 stay zero, which gives every block
    // the two leading zeros a stored block needs.
    for (size_t o = 0; o + 16 <= stored.size(); o += 16) {
        Bytes h = {'R', 'N', 'C', 0};
        // The image is smaller than 1 MiB, so the rest of the image is what always applies: 901112
        // bytes for the first header, 16 fewer for each one after it. Copying them all would take
        // about 25 GB per image.
        kit::put_be32(h, uint32_t(std::min<size_t>(1048576, stored.size() - o - 8)));
        for (size_t i = 0; i < h.size(); i++) stored[o + i] = h[i];
    }
    load({stored, stored});
    st = amiga_load_stats();
    EXPECT_LE(st->block_bytes, AMIGA_BLOCK_BUDGET);
    // Two images hold 2 * 56320 = 112640 headers, so nearly all have to be dropped. The check
    // after it rules out passing by taking none.
    EXPECT_GT(st->blocks_dropped, 100000);
    EXPECT_GT(st->blocks, 0);
}

TEST(Catalogue, MapAndDumpSwitches) {
    const StdDisk& d = std_disk();
    vt::TempDir out;
    // The switches are read from the environment of the whole process, so they are set just before
    // the load and removed right after it, before any check can end the test and leave them on for
    // others.
    setenv("SA_AMIGA_MAP", "1", 1);
    setenv("SA_AMIGA_DUMP", out.path.c_str(), 1);
    testing::internal::CaptureStderr();
    load({d.image});
    std::string err = testing::internal::GetCapturedStderr();
    unsetenv("SA_AMIGA_MAP");
    unsetenv("SA_AMIGA_DUMP");
    EXPECT_NE(err.find("map block 4 module kittune\n"), std::string::npos) << err;
    EXPECT_NE(err.find("map block 5 module half\n"), std::string::npos);
    EXPECT_NE(err.find("map block 10 anim " + std::string(amiga_anim_at(2)->name) + " 320x200 frames 4\n"),
              std::string::npos);
    // Every method-1 block whole under its index; no other block.
    const int method1[] = {0, 4, 5, 9, 10, 11, 12};
    // Trying every index shows both missing and surplus files: block 4 must be there as
    // block004.bin, block 6 must not.
    for (int i = 0; i < 13; i++) {
        char name[32];
        std::snprintf(name, sizeof name, "/block%03d.bin", i);
        std::vector<uint8_t> got;
        bool want = std::find(std::begin(method1), std::end(method1), i) != std::end(method1);
        EXPECT_EQ(vt::read_file(out.path + name, got), want) << i;
    }
    std::vector<uint8_t> got;
    ASSERT_TRUE(vt::read_file(out.path + "/block004.bin", got));
    // The dump holds the unpacked bytes, the same ones the module's data starts with.
    EXPECT_EQ(got, d.song_bytes);
}

TEST(Catalogue, ReloadFreesEverything) {
    // Run with LeakSanitizer by its own CTest entry: two loads and a clear
    // leave nothing behind.
    const StdDisk& d = std_disk();
    load({d.image});
    load({d.image, d.image});
    // Two copies with two programs each. A load that added to the previous one would give 6.
    EXPECT_EQ(amiga_program_count(), 4);
    amiga_catalogue_clear();
    EXPECT_EQ(amiga_sample_count(), 0);
    EXPECT_EQ(amiga_program_count(), 0);
}

}  // namespace
