// HD packs through the whole program on the first stand-in: "Build HD
// Pack" from the command line, run by the program as the build leaves it,
// extracts the graphics into hd_dump/<id>/ and runs the builder the build
// put beside the program, with the AI upscaler it put there, which runs
// the Node.js the build found even with none on the PATH: the pack is the
// builder's (xBRZ, the sheets redone by the AI), not the starter pack's
// (Scale2x). A pack tilesmith built at 2x from the same dump loads at 2x,
// and a screenshot differs from the 1x one only where art was found. A
// builder that cannot start gives the starter pack and says so, and a
// program killed during the job takes its builder with it. An AI upscaler
// whose Node.js is gone is neither named nor run, whatever the PATH holds.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>

#include "hd/hdpack.h"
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

// The process's status once it has ended, within ms milliseconds; -1 while
// it still runs.
int ended_within(pid_t pid, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        int st = 0;
        const pid_t got = ::waitpid(pid, &st, WNOHANG);
        if (got == pid) return st;
        if (got < 0 && errno != EINTR) return -1;
        if (std::chrono::steady_clock::now() >= until) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

TEST_F(Standin, BuildHdPackRunsTheBuilderBesideTheBuiltProgramThenLoadsItsOrATilesmithPack) {
    // The program straight from the build folder, as scripts/run.sh starts
    // it: its builder lies beside it.
    ASSERT_TRUE(fs::is_regular_file(fs::path(exe).parent_path() / "tilesmith"));
    const fs::path home = root / "data" / "SarnelVantorHD";
    const fs::path dump = home / "hd_dump" / "sarnel", pack = home / "packs" / "sarnel";
    // The settings a new user has (the AI style): the build puts the AI
    // upscaler beside the program too when it could make it.
    const bool ai = fs::exists(fs::path(exe).parent_path() / "ai" / "realesrgan-ncnn-vulkan");
    // A desktop's PATH without Node.js (nor anything else).
    fs::create_directories(root / "empty_bin");
    vt::RunResult r = run({"--make-hd-pack", "--frames", "30", rom},
                          {"SA_EXTRACT_FRAMES=300", "PATH=" + (root / "empty_bin").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string log = r.out + r.err;
    EXPECT_NE(log.find(": intro and menus"), std::string::npos) << log;
    // What the help and the panel name is what runs.
    EXPECT_NE(log.find(ai ? "pack, upscaled with the AI upscaler\n" : "pack, upscaled with xBRZ\n"), std::string::npos)
        << log;
    const int dumped = count_ext(dump, ".png");
    ASSERT_GT(dumped, 0) << log;
    EXPECT_NE(log.find("HD pack built\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Scale2x"), std::string::npos) << log;
    EXPECT_EQ(slurp(pack / "progress.txt"), "1 1 done\n");
    EXPECT_NE(log.find("at 4x"), std::string::npos) << log;

    // The same dump through the builder by hand, and through the starter
    // pack: the program's pack is the first, image for image.
    const fs::path xbrz = root / "xbrz", scale2x = root / "scale2x";
    const vt::RunResult by_hand = vt::run({(fs::path(exe).parent_path() / "tilesmith").string(),
                                           dump.string() + "/", xbrz.string() + "/"});
    ASSERT_EQ(by_hand.status, 0) << by_hand.err;
    ASSERT_GT(hdpack_make_starter((dump.string() + "/").c_str(), (scale2x.string() + "/").c_str()), 0);
    int packed = 0, unlike_scale2x = 0, sheets = 0;
    for (const auto& e : fs::directory_iterator(pack)) {
        if (e.path().extension() != ".png") continue;
        packed++;
        const std::string got = slurp(e.path()), name = e.path().filename().string();
        // The AI pass redoes the colours of the sheets; single tiles stay
        // as xBRZ made them.
        const bool sheet = name.rfind("spr_", 0) == 0 || name.rfind("ctx_", 0) == 0;
        sheets += sheet;
        // Compared as a whole: a failure names the file, not its bytes.
        if (ai && sheet) {
            EXPECT_TRUE(got != slurp(xbrz / e.path().filename())) << "not redone by the AI upscaler: " << name;
        } else {
            EXPECT_TRUE(got == slurp(xbrz / e.path().filename())) << "not xBRZ's: " << name;
        }
        const fs::path s2 = scale2x / e.path().filename();
        if (!fs::exists(s2) || slurp(s2) != got) unlike_scale2x++;
    }
    EXPECT_EQ(packed, dumped);
    if (ai) {
        EXPECT_GT(sheets, 0) << "no sheet to show the AI pass";
    }
    EXPECT_GT(unlike_scale2x, packed / 2) << "the pack looks like the starter pack's";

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

// A builder beside the program that cannot be started: the starter pack,
// and the message says why the pack is not the builder's.
TEST_F(Standin, BuildHdPackSaysWhenTheBuilderCouldNotBeStarted) {
    const fs::path prog = root / "prog";
    fs::create_directories(prog);
    fs::copy_file(exe, prog / "vantorium");
    std::ofstream(prog / "tilesmith") << "\x7f" "ELF, but not a program";
    fs::permissions(prog / "tilesmith", fs::perms::owner_all);
    exe = (prog / "vantorium").string();
    const vt::RunResult r = run({"--make-hd-pack", "--frames", "30", rom}, {"SA_EXTRACT_FRAMES=60"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string log = r.out + r.err;
    EXPECT_NE(log.find("HD pack built with Scale2x: the pack builder could not be started\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("could not be started: "), std::string::npos) << "the reason in the log: " << log;
    EXPECT_GT(count_ext(root / "data" / "SarnelVantorHD" / "packs" / "sarnel", ".png"), 0);
}

// The program killed outright while its builder runs (a crash, the
// out-of-memory killer): the builder goes with it within a second rather
// than writing on into the pack. The builder beside the program notes its
// process and then only waits, so it surely outlives the extraction.
TEST_F(Standin, BuildHdPackBuilderEndsWithTheKilledProgram) {
    // Orphans come to this test, not to init, so the builder's end is
    // seen here (and an outliving builder can be ended by the test).
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    struct Unreap {
        ~Unreap() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
    } unreap;
    const fs::path prog = root / "prog", marker = root / "builder_pid", log = root / "log.txt";
    fs::create_directories(prog);
    fs::copy_file(exe, prog / "vantorium");
    std::ofstream(prog / "tilesmith") << "#!/bin/sh\necho $$ >'" << marker.string() << ".new'\nmv '" << marker.string()
                                      << ".new' '" << marker.string() << "'\nexec sleep 120\n";
    fs::permissions(prog / "tilesmith", fs::perms::owner_all);

    const std::string program = (prog / "vantorium").string();
    const std::vector<std::string> env = {"XDG_DATA_HOME=" + (root / "data").string(), "SDL_AUDIO_DRIVER=dummy",
                                          "SA_EXTRACT_FRAMES=60"};
    const char* argv[] = {program.c_str(), "--make-hd-pack", "--frames", "30", rom.c_str(), nullptr};
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), in = ::open("/dev/null", O_RDONLY);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
        ::execv(argv[0], const_cast<char* const*>(argv));
        ::_exit(127);
    }

    // The builder runs once its process is noted; the program must still be
    // in the job then.
    pid_t builder = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    while (!builder && ended_within(pid, 0) < 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (fs::exists(marker)) builder = (pid_t)std::atoi(slurp(marker).c_str());
    }
    if (!builder) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        FAIL() << "the builder never ran while the program did: " << slurp(log);
    }
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    int st = 0;
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    ASSERT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL) << "the program ended on its own: " << slurp(log);
    const int builder_end = ended_within(builder, 1000);
    if (builder_end < 0) {
        ::kill(builder, SIGKILL);
        ::waitpid(builder, nullptr, 0);
    }
    EXPECT_GE(builder_end, 0) << "the builder outlived the program by a second";
}

// The AI upscaler's launcher runs the Node.js the build found, by its full
// path. In a copy of the program whose launcher names a Node.js that is
// gone, with another Node.js on the PATH, the job names xBRZ, does not pass
// the upscaler to the builder, makes xBRZ's pack (every image as tilesmith
// makes it alone) and ends saying why the pack is xBRZ's.
TEST_F(Standin, BuildHdPackNamesAndMakesXbrzWhenTheLaunchersNodeIsGone) {
    const fs::path built = fs::path(exe).parent_path(), prog = root / "prog";
    if (!fs::exists(built / "ai" / "realesrgan-ncnn-vulkan"))
        GTEST_SKIP() << "the build put no AI upscaler beside the program (no Node.js or models)";
    fs::create_directories(prog);
    fs::copy_file(exe, prog / "vantorium");
    fs::copy_file(built / "tilesmith", prog / "tilesmith");
    fs::copy(built / "ai", prog / "ai", fs::copy_options::recursive);
    const fs::path launcher = prog / "ai" / "realesrgan-ncnn-vulkan";
    std::string text = slurp(launcher), node;
    const size_t at = text.find("\nnode=\"");
    ASSERT_NE(at, std::string::npos) << text;
    const size_t from = at + 7, to = text.find('"', from);
    node = text.substr(from, to - from);
    text.replace(from, to - from, (root / "gone" / "node").string());
    std::ofstream(launcher, std::ios::trunc) << text;
    fs::permissions(launcher, fs::perms::owner_all);
    fs::create_directories(root / "bin");
    fs::create_symlink(node, root / "bin" / "node");
    exe = (prog / "vantorium").string();

    const vt::RunResult r = run({"--make-hd-pack", "--frames", "30", rom},
                                {"SA_EXTRACT_FRAMES=300", "PATH=" + (root / "bin").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string log = r.out + r.err;
    EXPECT_NE(log.find("pack, upscaled with xBRZ\n"), std::string::npos) << log;
    EXPECT_NE(log.find("The AI upscaler needs Node.js, which was not found: xBRZ is used instead\n"),
              std::string::npos)
        << log;
    // The end message, which stays in the log, gives the panel's reason.
    EXPECT_NE(log.find("HD pack built with xBRZ: the AI upscaler needs Node.js, which was not found\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("HD pack built\n"), std::string::npos) << log;
    const fs::path home = root / "data" / "SarnelVantorHD";
    const fs::path dump = home / "hd_dump" / "sarnel", pack = home / "packs" / "sarnel", xbrz = root / "xbrz";
    const vt::RunResult by_hand = vt::run({(prog / "tilesmith").string(), dump.string() + "/", xbrz.string() + "/"});
    ASSERT_EQ(by_hand.status, 0) << by_hand.err;
    int packed = 0, sheets = 0;
    for (const auto& e : fs::directory_iterator(pack)) {
        if (e.path().extension() != ".png") continue;
        packed++;
        const std::string name = e.path().filename().string();
        sheets += name.rfind("spr_", 0) == 0 || name.rfind("ctx_", 0) == 0;
        EXPECT_TRUE(slurp(e.path()) == slurp(xbrz / e.path().filename())) << "not xBRZ's: " << name;
    }
    EXPECT_EQ(packed, count_ext(dump, ".png"));
    EXPECT_GT(sheets, 0) << "no sheet the AI pass would have redone";
}
