// Where the program keeps its files, chosen at start-up on hostile file
// systems: the per-user folder's name taken by something that is not a
// folder, read-only folders, paths too long to hold what goes inside, no
// folder at all. The program (copied into a folder of its own) is started
// with the stand-in cartridge named on the command line and makes a quick
// save; each case checks where the files land, what start-up said, and that
// "Quick saved" is only said when the file is there.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "common/os.h"
#include "shell/shell.h"
#include "shell/startup.h"
#include "tests/shell_run/standin_fixture.h"

using namespace standin_run;

namespace {

struct SettingsFolder : Standin {
    fs::path own, cwd;
    void SetUp() override {
        Standin::SetUp();
        if (IsSkipped()) return;
        fs::create_directories(root / "bin");
        cwd = root / "cwd";
        fs::create_directories(cwd);
        own = root / "bin" / "vantorium";
        fs::copy_file(exe, own);
        vt::spit((cwd / "settings.ini").string(), theirs);
    }
    void TearDown() override {
        // Read-only folders made by a case must not stop the clean-up.
        std::error_code ec;
        if (!root.empty())
            for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
                 it.increment(ec))
                if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0700);
        Standin::TearDown();
    }
    const std::string theirs = "[settings]\nvolume = 7\n";
    // The program from the test's own current folder, with its folder-ness
    // looked at through this user's rights: root would write into a
    // read-only folder, so root runs it without the capability to. wrap,
    // when given, is the command that starts it (with its arguments).
    vt::RunResult start(const std::string& data, std::vector<std::string> args, std::vector<std::string> wrap = {}) {
        std::vector<std::string> argv = wrap;
        if (::geteuid() == 0) argv.insert(argv.end(), {"/usr/bin/setpriv", "--bounding-set=-dac_override,-dac_read_search", "--"});
        argv.push_back(own.string());
        argv.insert(argv.end(), args.begin(), args.end());
        const fs::path here = fs::current_path();
        fs::current_path(cwd);
        vt::RunResult r = vt::run(argv, {"XDG_DATA_HOME=" + data, "HOME=" + data, "SDL_AUDIO_DRIVER=dummy"});
        fs::current_path(here);
        return r;
    }
    void cwd_untouched() {
        EXPECT_EQ(vt::slurp((cwd / "settings.ini").string()), theirs);
        int entries = 0;
        for (const auto& e : fs::directory_iterator(cwd)) entries += e.exists() ? 1 : 0;
        EXPECT_EQ(entries, 1) << "the current folder was written";
    }
};

// Every regular file under folder (links are not followed).
std::vector<std::string> files_under(const fs::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file(ec) && !it->is_symlink(ec)) out.push_back(it->path().string());
    return out;
}

// A folder path of exactly n bytes under base: components of at most 200
// bytes, so that each name is one the file system takes.
std::string path_of_length(const std::string& base, size_t n) {
    std::string p = base;
    while (p.size() + 1 < n) {
        const size_t rem = n - p.size() - 1;
        size_t part = rem > 200 ? 200 : rem;
        if (rem - part == 1) part--;  // never leave one byte: "/" alone is no name
        p += '/';
        p.append(part, 'd');
    }
    return p;
}

}  // namespace

TEST_F(SettingsFolder, OnlyAFolderThatTakesFilesIsAnnounced) {
    const std::string data = (root / "data").string(), user = data + "/SarnelVantorHD";
    const fs::path beside = root / "bin" / "SarnelVantorHD";
    const std::string home_warning = "No settings folder in your home: settings and saves go to " +
                                     beside.string() + "/";
    const std::string none_warning =
        "No settings folder could be made (not even " + beside.string() + "/): nothing will be saved";
    // The settings folder holds "SarnelVantorHD/" (16 bytes) under the data
    // folder and its separator: the longest one taken is 767 bytes.
    const size_t fits = (size_t)PREF_PATH_MAX - 1 - 16;
    enum Where { USER, BESIDE, NOWHERE };
    struct Case {
        const char* what;
        std::string data;                 // XDG_DATA_HOME and HOME
        std::function<void()> before;
        Where where;
        std::string user_folder;          // the per-user folder it would be
    } cases[] = {
        {"a usable per-user folder", data, [] {}, USER, user},
        {"the user's data folder is a file", (root / "home").string(),
         [&] { vt::spit((root / "home").string(), "a file"); }, BESIDE, ""},
        {"the folder's name is a file", data, [&] {
             fs::create_directories(data);
             vt::spit(user, "");
         }, BESIDE, ""},
        {"the folder's name is a FIFO", data, [&] {
             fs::create_directories(data);
             ASSERT_EQ(mkfifo(user.c_str(), 0600), 0);
         }, BESIDE, ""},
        {"the folder's name is a dangling link", data, [&] {
             fs::create_directories(data);
             fs::create_symlink(root / "gone", user);
         }, BESIDE, ""},
        {"a read-only per-user folder", data, [&] {
             fs::create_directories(user);
             ::chmod(user.c_str(), 0555);
         }, BESIDE, ""},
        {"no home and a read-only folder beside the program", (root / "home").string(), [&] {
             vt::spit((root / "home").string(), "a file");
             fs::create_directories(beside);
             ::chmod(beside.c_str(), 0555);
         }, NOWHERE, ""},
        {"no home and a file at the name beside the program", (root / "home").string(), [&] {
             vt::spit((root / "home").string(), "a file");
             vt::spit(beside.string(), "");
         }, NOWHERE, ""},
        {"the longest per-user folder that fits", path_of_length(data, fits), [] {}, USER,
         path_of_length(data, fits) + "/SarnelVantorHD"},
        {"one byte longer", path_of_length(data, fits + 1), [] {}, BESIDE, ""},
        {"a 1010-byte data folder", path_of_length(data, 1010), [] {}, BESIDE, ""},
        {"a 4000-byte data folder", path_of_length(data, 4000), [] {}, BESIDE, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        for (const fs::path& p : {fs::path(data), root / "home", beside}) {
            ::chmod(p.c_str(), 0700);
            fs::remove_all(p, ec);
        }
        c.before();
        vt::RunResult r = start(c.data, {"--frames", "60", "--key", "30:F5", rom});
        ASSERT_EQ(r.status, 0) << r.err;
        cwd_untouched();
        const bool saved = r.err.find("Quick saved") != std::string::npos;
        switch (c.where) {
        case USER:
            EXPECT_NE(r.err.find("Settings folder: " + c.user_folder + "/"), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("could not be made"), std::string::npos) << r.err;
            EXPECT_TRUE(fs::is_regular_file(c.user_folder + "/settings.ini"));
            EXPECT_TRUE(saved) << r.err;
            EXPECT_TRUE(fs::is_regular_file(c.user_folder + "/states/sarnel_quick.state"));
            EXPECT_FALSE(fs::exists(beside));
            break;
        case BESIDE:
            EXPECT_NE(r.err.find("The per-user settings folder could not be made: "), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(home_warning), std::string::npos) << r.err;
            EXPECT_TRUE(fs::is_regular_file(beside / "settings.ini"));
            EXPECT_TRUE(fs::is_directory(beside / "music" / "sarnel"));
            EXPECT_TRUE(saved) << r.err;
            EXPECT_TRUE(fs::is_regular_file(beside / "states" / "sarnel_quick.state"));
            break;
        case NOWHERE:
            EXPECT_NE(r.err.find(none_warning), std::string::npos) << r.err;
            EXPECT_FALSE(saved) << r.err;
            EXPECT_NE(r.err.find("Could not save state"), std::string::npos) << r.err;
            break;
        }
        // Only the chosen folder holds files the program wrote (and the
        // test's own: the program, the user's file in the current folder,
        // what a case put in the way).
        for (const std::string& f : files_under(root)) {
            const bool ours = f == own.string() || f == (cwd / "settings.ini").string() ||
                              f == (root / "home").string() || f == user || f == beside.string();
            const bool in_chosen = (c.where == USER && f.rfind(c.user_folder + "/", 0) == 0) ||
                                   (c.where == BESIDE && f.rfind(beside.string() + "/", 0) == 0);
            EXPECT_TRUE(ours || in_chosen) << f;
        }
    }
}

// How a folder comes to take no new file, made before the program starts
// (in a private mount namespace where a mount is needed, so that nothing
// shows outside the run): "full", a file system with no free inode; "ro", a
// file system mounted read-only; "folder", a folder and its subfolders made
// read-only. The user's files are copied in from seed first (none when it is
// empty). The folder's files and their checksums are listed before and after
// the program, into out. Exit 77: this machine cannot make it.
const char* const refuse_script = R"(mode=$1 data=$2 seed=$3 out=$4
shift 4
if [ "$mode" = full ]; then mount -t tmpfs -o size=64m,nr_inodes=256 none "$data" || exit 77; fi
mkdir -p "$data/SarnelVantorHD" || exit 78
if [ -n "$seed" ]; then cp -a "$seed/." "$data/SarnelVantorHD/" || exit 78; fi
case $mode in
full) mkdir "$data/filler" || exit 78
      i=0; while touch "$data/filler/$i" 2>/dev/null; do i=$((i+1)); done ;;
ro) { mount --bind "$data" "$data" && mount -o remount,bind,ro "$data"; } || exit 77 ;;
folder) chmod -R a-w "$data/SarnelVantorHD" || exit 78 ;;
esac
list() { (cd "$data/SarnelVantorHD" && { find . -type f -exec cksum {} +; find . -type d; } | sort); }
list > "$out/before.txt"
"$@"
rc=$?
list > "$out/after.txt"
exit $rc
)";

// A per-user folder that already holds the user's settings and saves stays
// their settings folder when it takes no new file: their settings are in
// effect (a window size of their own), their quick save loads, start-up says
// on screen that saves there fail and why, F5 fails with that cause, and
// nothing is written anywhere else, neither beside the program nor in the
// current folder. An empty folder that takes no file is still passed over.
TEST_F(SettingsFolder, AFolderHoldingTheUsersFilesIsKeptWhenItTakesNoFile) {
    const fs::path seed = root / "seed", data = root / "data", folder = data / "SarnelVantorHD";
    const fs::path beside = root / "bin" / "SarnelVantorHD", out = root / "shots";
    const std::string home_warning = "No settings folder in your home: settings and saves go to " +
                                     beside.string() + "/";
    // The user's folder as an earlier run left it: their window size and a
    // quick save. That run's picture at frame 10 is the one without the
    // warning.
    fs::create_directories(seed / "SarnelVantorHD");
    vt::spit((seed / "SarnelVantorHD" / "settings.ini").string(), "[settings]\nwindow_w = 800\nwindow_h = 600\n");
    const fs::path plain = out / "plain.bmp", warned = out / "warned.bmp";
    vt::RunResult r =
        start(seed.string(), {"--frames", "60", "--screen-shot", "10:" + plain.string(), "--key", "30:F5", rom});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(fs::is_regular_file(seed / "SarnelVantorHD" / "states" / "sarnel_quick.state")) << r.err;

    // The mounts need a private mount namespace (a user namespace too when
    // not root).
    std::vector<std::string> ns = {"/usr/bin/unshare", "--mount", "--propagation", "private", "--"};
    if (::geteuid() != 0) ns.insert(ns.begin() + 1, {"--user", "--map-root-user"});
    std::vector<std::string> probe = ns;
    probe.insert(probe.end(), {"/bin/sh", "-c", "exit 0"});
    const bool have_ns = fs::exists(ns[0]) && vt::run(probe).status == 0;

    struct Row {
        const char* what;
        const char* mode;
        bool holds;         // the folder holds the user's files
        const char* cause;
    } rows[] = {
        {"a full file system", "full", true, "No space left on device"},
        {"a read-only file system", "ro", true, "Read-only file system"},
        {"a read-only folder", "folder", true, "Permission denied"},
        {"an empty folder on a full file system", "full", false, "No space left on device"},
    };
    std::string skipped;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(data, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (it->is_directory(ec)) ::chmod(it->path().c_str(), 0700);
        fs::remove_all(data, ec);
        fs::remove_all(beside, ec);
        fs::remove(warned, ec);
        fs::create_directories(data);
        const bool mounts = std::strcmp(row.mode, "folder") != 0;
        if (mounts && !have_ns) {
            skipped += std::string(skipped.empty() ? "" : ", ") + row.what;
            continue;
        }
        std::vector<std::string> wrap = mounts ? ns : std::vector<std::string>{};
        wrap.insert(wrap.end(), {"/bin/sh", "-c", refuse_script, "sh", row.mode, data.string(),
                                 row.holds ? (seed / "SarnelVantorHD").string() : "", out.string()});
        r = start(data.string(),
                  {"--frames", "60", "--screen-shot", "10:" + warned.string(), "--key", "20:F7", "--key", "40:F5", rom},
                  wrap);
        if (r.status == 77) {
            skipped += std::string(skipped.empty() ? "" : ", ") + row.what;
            continue;
        }
        ASSERT_EQ(r.status, 0) << r.err;
        cwd_untouched();
        const std::string why = std::string("(") + row.cause + ")";
        if (row.holds) {
            EXPECT_NE(r.err.find("Settings folder: " + folder.string() + "/"), std::string::npos) << r.err;
            const std::string warning =
                "Your settings folder " + folder.string() + "/ cannot be written " + why + ": saves will fail";
            const size_t at = r.err.find(warning);
            EXPECT_NE(at, std::string::npos) << r.err;
            EXPECT_EQ(r.err.find(warning, at + 1), std::string::npos) << "said twice";
            EXPECT_EQ(r.err.find("could not be made"), std::string::npos) << r.err;
            // The user's quick save is found and loaded.
            EXPECT_NE(r.err.find("Quick state loaded"), std::string::npos) << r.err;
            // F5 fails, and says why.
            EXPECT_EQ(r.err.find("Quick saved"), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("Could not save state"), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("Could not save " + folder.string() + "/states/sarnel_quick.state " + why),
                      std::string::npos)
                << r.err;
            // Nothing in the folder changed, and nothing was made beside the
            // program.
            const std::string before = vt::slurp((out / "before.txt").string());
            EXPECT_NE(before.find("./states/sarnel_quick.state"), std::string::npos) << before;
            EXPECT_EQ(vt::slurp((out / "after.txt").string()), before);
            EXPECT_FALSE(fs::exists(beside));
            // Their window size is in effect, and the warning is on screen:
            // the same frame as the earlier run's differs by a long message
            // at the top left only (that run said the shorter Amiga disks
            // reminder there).
            SDL_Surface* a = SDL_ConvertSurface(SDL_LoadBMP(warned.string().c_str()), SDL_PIXELFORMAT_XRGB8888);
            SDL_Surface* b = SDL_ConvertSurface(SDL_LoadBMP(plain.string().c_str()), SDL_PIXELFORMAT_XRGB8888);
            const bool alike = a && b && a->w == b->w && a->h == b->h;
            EXPECT_TRUE(alike) << "the pictures differ in size: the user's window size was not read";
            if (a) {
                EXPECT_EQ(a->w, 800);
                EXPECT_EQ(a->h, 600);
            }
            int differ = 0, low = 0, right = 0;
            for (int y = 0; alike && y < a->h; y++)
                for (int x = 0; x < a->w; x++) {
                    const uint32_t pa = ((const uint32_t*)((const uint8_t*)a->pixels + y * a->pitch))[x] & 0xFFFFFF;
                    const uint32_t pb = ((const uint32_t*)((const uint8_t*)b->pixels + y * b->pitch))[x] & 0xFFFFFF;
                    if (pa == pb) continue;
                    differ++;
                    if (y > a->h / 4) low++;
                    if (x > right) right = x;
                }
            EXPECT_GT(differ, 2000);
            EXPECT_EQ(low, 0);
            EXPECT_GT(right, alike ? a->w / 2 : 0);
            SDL_DestroySurface(a);
            SDL_DestroySurface(b);
        } else {
            EXPECT_NE(r.err.find("The per-user settings folder could not be made: " + folder.string() +
                                 "/ cannot be written " + why),
                      std::string::npos)
                << r.err;
            EXPECT_NE(r.err.find(home_warning), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("Your settings folder"), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("Quick saved"), std::string::npos) << r.err;
            EXPECT_TRUE(fs::is_regular_file(beside / "states" / "sarnel_quick.state"));
        }
        // Only the folder in use holds files the program wrote (besides the
        // test's own: the program, the user's file in the current folder,
        // the earlier run's folder, the pictures and listings).
        for (const std::string& f : files_under(root)) {
            const bool ours = f == own.string() || f == (cwd / "settings.ini").string() ||
                              f.rfind(seed.string() + "/", 0) == 0 || f.rfind(out.string() + "/", 0) == 0;
            const bool in_chosen = row.holds ? f.rfind(folder.string() + "/", 0) == 0
                                             : f.rfind(beside.string() + "/", 0) == 0;
            EXPECT_TRUE(ours || in_chosen) << f;
        }
    }
    if (!skipped.empty()) GTEST_SKIP() << "no private mount namespace here: " << skipped << " skipped";
}

// Start-up never falls back on the current folder, not even when neither
// the platform's per-user folder nor the program's own folder is known: the
// folder then named is one nothing can be written in.
TEST(SettingsFolderPick, NoHomeAndNoProgramFolderIsNoFolder) {
    vt::TempDir dir;
    const fs::path here = fs::current_path();
    fs::current_path(dir.path);
    static PrefChoice c;
    startup_pick_pref(nullptr, "no home", nullptr, &c);
    EXPECT_EQ(c.kind, PREF_NONE);
    EXPECT_EQ(std::strncmp(c.folder, os_nowhere(), std::strlen(os_nowhere())), 0) << c.folder;
    EXPECT_STREQ(c.why, "no home");
    shell_set_pref(c.folder);
    std::error_code ec;
    fs::create_directories(pref + std::string("states"), ec);
    EXPECT_TRUE(ec) << "a folder was made in " << pref;
    fs::current_path(here);
    EXPECT_TRUE(fs::is_empty(dir.path));
    // An empty name for the program's folder is no folder either.
    startup_pick_pref("", "", "", &c);
    EXPECT_EQ(c.kind, PREF_NONE);
    EXPECT_TRUE(fs::is_empty(dir.path));
}

// The warning that nothing will be saved reaches the screen when a game is
// named on the command line: said when its play begins, after everything
// the way there says (the Amiga disks reminder among them), and still there
// a moment into play.
TEST_F(SettingsFolder, NoFolderWarningShowsInPlayOfANamedGame) {
    vt::spit((root / "home").string(), "a file");
    vt::spit((root / "bin" / "SarnelVantorHD").string(), "");
    const fs::path shot = root / "shots" / "warned.bmp", plain = root / "shots" / "plain.bmp";
    vt::RunResult r = start((root / "home").string(), {"--frames", "40", "--screen-shot", "30:" + shot.string(), rom});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string warning = "No settings folder could be made (not even " +
                                (root / "bin" / "SarnelVantorHD").string() + "/): nothing will be saved";
    const size_t at = r.err.find(warning);
    ASSERT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(warning, at + 1), std::string::npos) << "said twice";
    // The reminder, said on the way into play, does not replace it.
    EXPECT_EQ(r.err.find("Amiga sounds, music and intro need your Amiga disks", at), std::string::npos) << r.err;

    // The same frame with a usable folder shows at most the reminder, which
    // is shorter: the long message box at the top left is the only
    // difference.
    fs::remove(root / "home");
    r = start((root / "data").string(), {"--frames", "40", "--screen-shot", "30:" + plain.string(), rom});
    ASSERT_EQ(r.status, 0) << r.err;
    SDL_Surface* a = SDL_ConvertSurface(SDL_LoadBMP(shot.string().c_str()), SDL_PIXELFORMAT_XRGB8888);
    SDL_Surface* b = SDL_ConvertSurface(SDL_LoadBMP(plain.string().c_str()), SDL_PIXELFORMAT_XRGB8888);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->w, b->w);
    ASSERT_EQ(a->h, b->h);
    int differ = 0, low = 0, right = 0;
    for (int y = 0; y < a->h; y++)
        for (int x = 0; x < a->w; x++) {
            const uint32_t pa = ((const uint32_t*)((const uint8_t*)a->pixels + y * a->pitch))[x] & 0xFFFFFF;
            const uint32_t pb = ((const uint32_t*)((const uint8_t*)b->pixels + y * b->pitch))[x] & 0xFFFFFF;
            if (pa == pb) continue;
            differ++;
            if (y > a->h / 4) low++;
            if (x > right) right = x;
        }
    EXPECT_GT(differ, 2000);
    EXPECT_EQ(low, 0);
    // A line that long: over half the window's width.
    EXPECT_GT(right, a->w / 2);
    SDL_DestroySurface(a);
    SDL_DestroySurface(b);
}

// The difficulty picker promises the choice is kept with the saves only
// when there is a folder to keep it in: without one its line under the
// title says so, and nothing else on the screen changes.
TEST_F(SettingsFolder, ThePickerSaysTheDifficultyIsNotKeptWithoutAFolder) {
    vt::spit((root / "home").string(), "a file");
    vt::spit((root / "bin" / "SarnelVantorHD").string(), "");
    const fs::path none = root / "shots" / "picker_none.bmp", kept = root / "shots" / "picker_kept.bmp";
    const auto picker = [&](const std::string& data, const fs::path& shot) {
        std::vector<std::string> argv;
        if (::geteuid() == 0) argv = {"/usr/bin/setpriv", "--bounding-set=-dac_override,-dac_read_search", "--"};
        argv.insert(argv.end(), {own.string(), "--frames", "12", "--screen-shot", "8:" + shot.string(), rom});
        return vt::run(argv, {"XDG_DATA_HOME=" + data, "HOME=" + data, "SDL_AUDIO_DRIVER=dummy", "SA_PROMPT=1"});
    };
    vt::RunResult r = picker((root / "home").string(), none);
    ASSERT_EQ(r.status, 0) << r.err;
    fs::remove(root / "home");
    r = picker((root / "data").string(), kept);
    ASSERT_EQ(r.status, 0) << r.err;
    SDL_Surface* a = SDL_ConvertSurface(SDL_LoadBMP(none.string().c_str()), SDL_PIXELFORMAT_XRGB8888);
    SDL_Surface* b = SDL_ConvertSurface(SDL_LoadBMP(kept.string().c_str()), SDL_PIXELFORMAT_XRGB8888);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->w, b->w);
    ASSERT_EQ(a->h, b->h);
    // The line sits at 130 of the 1280 x 720 canvas, fitted into the
    // window and centred.
    const float k = std::min((float)a->w / 1280.0f, (float)a->h / 720.0f), top = ((float)a->h - 720.0f * k) / 2;
    int inside = 0, outside = 0;
    for (int y = 0; y < a->h; y++)
        for (int x = 0; x < a->w; x++) {
            const uint32_t pa = ((const uint32_t*)((const uint8_t*)a->pixels + y * a->pitch))[x] & 0xFFFFFF;
            const uint32_t pb = ((const uint32_t*)((const uint8_t*)b->pixels + y * b->pitch))[x] & 0xFFFFFF;
            if (pa == pb) continue;
            const bool on_line = (float)y >= top + 120 * k && (float)y <= top + 165 * k;
            (on_line ? inside : outside)++;
        }
    EXPECT_GT(inside, 200);
    EXPECT_EQ(outside, 0);
    SDL_DestroySurface(a);
    SDL_DestroySurface(b);
}
