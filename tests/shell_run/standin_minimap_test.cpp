// The corner minimap in the program on the first stand-in: once it flies,
// the minimap update captures the pause map's terrain in hidden frames
// (logged with its size and time), caches it in the minimap folder and
// draws it; a second run finds the cached picture and captures nothing.
// The game itself goes on as if nothing happened: its picture at a later
// frame equals a run without the minimap.
#include "standin_fixture.h"

using standin_run::Standin;
using standin_run::slurp;

namespace {

int count(const std::string& s, const std::string& what) {
    int n = 0;
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) n++;
    return n;
}

}  // namespace

TEST_F(Standin, MinimapCapturesCachesAndDrawsTheTerrain) {
    const fs::path pref = root / "data" / "SarnelVantorHD";
    fs::create_directories(pref);
    const fs::path script = root / "inputs.txt";
    { std::ofstream(script) << "5 S\n8 -\n40 R\n60 -\n"; }
    auto play = [&](int minimap, const char* shot) {
        { std::ofstream(pref / "settings.ini") << "[settings]\nwindow_w = 1280\nwindow_h = 720\nminimap = "
                                              << minimap << "\n"; }
        return run({"--frames", "120", "--inputs", script.string(), "--shot-every", "120",
                    (root / "shots").string(), "--screen-shot", "110:" + (root / "shots" / shot).string(), rom});
    };
    vt::RunResult r = play(1, "minimap.bmp");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(count(r.err, "minimap: sarnel level "), 1) << r.err;
    EXPECT_EQ(count(r.err, " terrain captured ("), 1) << r.err;
    std::vector<fs::path> cached;
    if (fs::exists(pref / "minimap"))
        for (const auto& e : fs::directory_iterator(pref / "minimap")) cached.push_back(e.path());
    ASSERT_EQ(cached.size(), 1u);
    EXPECT_EQ(cached[0].extension(), ".png");
    const std::string with = slurp(root / "shots" / "frame_000120.bmp");

    r = play(1, "minimap_cached.bmp");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(count(r.err, "minimap: sarnel level "), 0) << "the cached picture is used";
    EXPECT_TRUE(fs::exists(root / "shots" / "minimap_cached.bmp"));

    r = play(0, "no_minimap.bmp");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp(root / "shots" / "frame_000120.bmp"), with) << "the capture left the game as it was";
    if (const char* keep = std::getenv("VANTOR_KEEP_SHOTS"))
        for (const char* n : {"minimap.bmp", "minimap_cached.bmp"})
            fs::copy_file(root / "shots" / n, fs::path(keep) / n, fs::copy_options::overwrite_existing);
}
