// The first game's scene swaps in the program: the first stand-in, on the
// ground, passes its scene routine with a record whose picture the swap
// table knows, and with the standard set of our own disks in the amiga
// folder the Amiga animation is drawn over the console picture;
// with cutscenes off, or a record no row names, the console picture stays.
#include <SDL3/SDL.h>
#include <cstdlib>

#include "tests/amiga/kit/standard_set.h"
#include "tests/shell_run/standin_fixture.h"

namespace {

using standin_run::Standin;
using kit::Bytes;

// The stand-in's scene-record pick (tests/programs/standin/flight.h).
constexpr const char* PICK = "FF0196";

struct SceneSwapRun : Standin {
    fs::path pref() const { return root / "data" / "SarnelVantorHD"; }
    void disks() {
        Bytes code;
        ASSERT_TRUE(vt::read_file(std::string(AVM_BIN_DIR) + "/avm_movie.bin", code));
        const std::vector<Bytes> set = kit::standard_set(code);
        fs::create_directories(pref() / "amiga");
        for (size_t i = 0; i < set.size(); i++)
            std::ofstream(pref() / "amiga" / ("disk" + std::to_string(i + 1) + ".adf"), std::ios::binary)
                .write(reinterpret_cast<const char*>(set[i].data()), (std::streamsize)set[i].size());
    }
    vt::RunResult scene(int pick, int cutscenes, const std::string& shot) {
        std::ofstream(pref() / "settings.ini") << "[settings]\nwindow_w = 1280\nwindow_h = 720\namiga_intro = 0\n"
                                                  "amiga_cutscenes = "
                                               << cutscenes << "\n";
        return run({"--frames", "60", "--poke", std::string("5:") + PICK + ":" + std::to_string(pick),
                    "--screen-shot", "50:" + (root / "shots" / shot).string(), rom},
                   {"SA_SCENE_LOG=1"});
    }
};

int count(const std::string& s, const std::string& what) {
    int n = 0;
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) n++;
    return n;
}

TEST_F(SceneSwapRun, AnimationOverTheConsolePicture) {
    disks();
    vt::RunResult r = scene(1, 1, "swap.bmp");
    ASSERT_EQ(r.status, 0) << r.err;
    // The row's animation starts (its steps run on the wall clock, proven
    // with a clock moved by hand in shell_scene_swaps_test).
    // (The record's own address moves with the stand-in's code; its
    // picture is fixed.)
    EXPECT_GE(count(r.err, " pic 0DF748 pic2 000000"), 1) << r.err;
    const std::string swapped = standin_run::slurp(root / "shots" / "swap.bmp");
    ASSERT_FALSE(swapped.empty());

    r = scene(1, 0, "off.bmp");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(count(r.err, " anim "), 0);
    r = scene(7, 1, "unknown.bmp");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(count(r.err, " anim "), 0);
    const std::string off = standin_run::slurp(root / "shots" / "off.bmp");
    EXPECT_TRUE(swapped != off) << "the swap shows";
    EXPECT_TRUE(standin_run::slurp(root / "shots" / "unknown.bmp") == off) << "no row: the console's picture";
    if (const char* keep = std::getenv("VANTOR_KEEP_SHOTS"))
        for (const char* n : {"swap.bmp", "off.bmp"})
            fs::copy_file(root / "shots" / n, fs::path(keep) / n, fs::copy_options::overwrite_existing);
}

}  // namespace
