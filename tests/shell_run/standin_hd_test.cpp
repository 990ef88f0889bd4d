// HD packs through the whole program on the first stand-in: "Build HD
// Pack" from the command line extracts the graphics into hd_dump/<id>/ and,
// with no builder beside the program, makes the starter pack, which the
// game then loads; a pack tilesmith built at 2x from the same dump loads at
// 2x, and a screenshot differs from the 1x one only where art was found.
#include "standin_fixture.h"

using standin_run::Standin;
using standin_run::slurp;

namespace {

int count_ext(const fs::path& dir, const std::string& ext) {
    int n = 0;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ext) n++;
    return n;
}

}  // namespace

TEST_F(Standin, BuildHdPackExtractsThenLoadsTheStarterOrATilesmithPack) {
    const fs::path home = root / "data" / "SarnelVantorHD";
    const fs::path dump = home / "hd_dump" / "sarnel", pack = home / "packs" / "sarnel";
    vt::RunResult r = run({"--make-hd-pack", "--frames", "30", rom}, {"SA_EXTRACT_FRAMES=300"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string log = r.out + r.err;
    EXPECT_NE(log.find(": intro and menus"), std::string::npos) << log;
    const int dumped = count_ext(dump, ".png");
    ASSERT_GT(dumped, 0) << log;
    EXPECT_NE(log.find("HD pack built"), std::string::npos) << log;
    // The starter pack scales every dumped graphic but the sheets wider than
    // it takes (the widescreen context sheets).
    const int packed = count_ext(pack, ".png");
    EXPECT_GT(packed, 0);
    EXPECT_LE(packed, dumped);
    EXPECT_NE(log.find("at 4x"), std::string::npos) << log;

    // Tilesmith at 2x over the same dump, then every other graphic removed.
    fs::remove_all(pack);
    vt::RunResult t = vt::run({vt::binary_dir() + "/tools/tilesmith/tilesmith", dump.string() + "/",
                               pack.string() + "/", "-s", "2"});
    ASSERT_EQ(t.status, 0) << t.err;
    std::vector<fs::path> art;
    for (const auto& e : fs::directory_iterator(pack))
        if (e.path().extension() == ".png") art.push_back(e.path());
    std::sort(art.begin(), art.end());
    int kept = 0;
    for (size_t i = 0; i < art.size(); i++) {
        if (i % 2) fs::remove(art[i]);
        else kept++;
    }
    ASSERT_GT(kept, 0);
    const fs::path hd_shot = root / "shots" / "hd.bmp", plain_shot = root / "shots" / "plain.bmp";
    r = run({"--frames", "120", "--screen-shot", "110:" + hd_shot.string(), rom});
    ASSERT_EQ(r.status, 0) << r.err;
    char want[64];
    std::snprintf(want, sizeof want, "HD pack: %d graphics at 2x", kept);
    EXPECT_NE((r.out + r.err).find(want), std::string::npos) << r.out + r.err;

    // The same frame without packs: the pictures differ (the art is drawn).
    fs::remove_all(home / "packs");
    r = run({"--frames", "120", "--screen-shot", "110:" + plain_shot.string(), rom});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ((r.out + r.err).find("HD pack:"), std::string::npos);
    const std::string a = slurp(hd_shot), b = slurp(plain_shot);
    ASSERT_FALSE(a.empty());
    ASSERT_EQ(a.size(), b.size());
    EXPECT_NE(a, b);
}
