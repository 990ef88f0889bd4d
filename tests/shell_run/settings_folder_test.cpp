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
#include "shell/ui.h"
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
    vt::RunResult start(const std::string& data, std::vector<std::string> args, std::vector<std::string> env = {},
                        std::vector<std::string> wrap = {}) {
        std::vector<std::string> argv = wrap;
        if (::geteuid() == 0) argv.insert(argv.end(), {"/usr/bin/setpriv", "--bounding-set=-dac_override,-dac_read_search", "--"});
        argv.push_back(own.string());
        argv.insert(argv.end(), args.begin(), args.end());
        const fs::path here = fs::current_path();
        fs::current_path(cwd);
        env.insert(env.end(), {"XDG_DATA_HOME=" + data, "HOME=" + data, "SDL_AUDIO_DRIVER=dummy"});
        vt::RunResult r = vt::run(argv, env);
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

// How two pictures of one size differ: the pixels that differ, those of
// them below the top quarter, and the rightmost one's column.
void picture_diff(const SDL_Surface* a, const SDL_Surface* b, int* differ, int* low, int* right) {
    for (int y = 0; y < a->h; y++)
        for (int x = 0; x < a->w; x++) {
            const uint32_t pa = ((const uint32_t*)((const uint8_t*)a->pixels + y * a->pitch))[x] & 0xFFFFFF;
            const uint32_t pb = ((const uint32_t*)((const uint8_t*)b->pixels + y * b->pitch))[x] & 0xFFFFFF;
            if (pa == pb) continue;
            ++*differ;
            if (y > a->h / 4) ++*low;
            if (x > *right) *right = x;
        }
}

// Every regular file under folder (links are not followed).
std::vector<std::string> files_under(const fs::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file(ec) && !it->is_symlink(ec)) out.push_back(it->path().string());
    return out;
}


// A screenshot read as XRGB, looked at in the units of the 1280 x 720 canvas
// the screens draw on (fitted into the window and centred).
struct Picture {
    SDL_Surface* s = nullptr;
    float k = 1, ox = 0, oy = 0;
    explicit Picture(const fs::path& p) {
        if (SDL_Surface* raw = SDL_LoadBMP(p.string().c_str())) {
            s = SDL_ConvertSurface(raw, SDL_PIXELFORMAT_XRGB8888);
            SDL_DestroySurface(raw);
        }
        if (!s) return;
        k = std::min((float)s->w / UI_CANVAS_W, (float)s->h / UI_CANVAS_H);
        ox = ((float)s->w - UI_CANVAS_W * k) / 2;
        oy = ((float)s->h - UI_CANVAS_H * k) / 2;
    }
    ~Picture() { SDL_DestroySurface(s); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    uint32_t at(int x, int y) const { return ((const uint32_t*)((const uint8_t*)s->pixels + y * s->pitch))[x] & 0xFFFFFF; }
    // The canvas position of a window pixel.
    float cx(int x) const { return ((float)x - ox) / k; }
    float cy(int y) const { return ((float)y - oy) / k; }
};

// The message colour (the on-screen message's and the refusal's text), as
// the text's antialiased core draws it.
bool amber(uint32_t p) {
    const int r = (int)(p >> 16 & 255), g = (int)(p >> 8 & 255), b = (int)(p & 255);
    return std::abs(r - 242) < 24 && std::abs(g - 178) < 24 && std::abs(b - 58) < 24;
}

// Text on a dark panel or screen, its antialiased edges included: small
// text in a small window has few pixels of its full colour.
bool lit(uint32_t p) { return (int)(p >> 16 & 255) + (int)(p >> 8 & 255) + (int)(p & 255) > 200; }

// The horizontal extent, in canvas units, of the text of one colour in a
// band of the canvas (between left and right); {1e9, -1e9} when there is
// none.
std::pair<float, float> span_of(bool (*colour)(uint32_t), const Picture& p, float top, float bottom, float left = 0,
                                float right = UI_CANVAS_W) {
    float lo = 1e9f, hi = -1e9f;
    for (int y = 0; y < p.s->h; y++) {
        if (p.cy(y) < top || p.cy(y) > bottom) continue;
        for (int x = 0; x < p.s->w; x++)
            if (p.cx(x) >= left && p.cx(x) <= right && colour(p.at(x, y))) {
                lo = std::min(lo, p.cx(x));
                hi = std::max(hi, p.cx(x));
            }
    }
    return {lo, hi};
}
std::pair<float, float> amber_span(const Picture& p, float top, float bottom) { return span_of(amber, p, top, bottom); }

// The screens' text measures as the program takes them in a window of the
// picture's size (the fonts are made for the size they are drawn at).
template <class F>
auto measured(const Picture& in, F f) {
    SDL_Surface* surface = SDL_CreateSurface(64, 64, SDL_PIXELFORMAT_RGBA32);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(surface);
    ui_init(r);
    ui_begin(in.s->w, in.s->h);
    const auto got = f();
    ui_shutdown();
    SDL_DestroyRenderer(r);
    SDL_DestroySurface(surface);
    return got;
}

// The width a text takes in a font of the screens, in canvas units.
float text_width(int font, const char* text, const Picture& in) {
    return measured(in, [&] { return ui_text_w(font, text); });
}

// A text broken into lines of at most w canvas units, as the screens break
// it, and the font's line height.
std::pair<std::vector<std::string>, float> wrapped(int font, const std::string& text, float w, const Picture& in) {
    return measured(in, [&] {
        char lines[4][UI_LINE_CHARS];
        const int n = ui_wrap(font, text.c_str(), w, lines, 4);
        return std::make_pair(std::vector<std::string>(lines, lines + n), ui_line_h(font));
    });
}

const char* const no_pack = "There is no settings folder to hold an HD pack or its graphics: nothing was built";

// The keys of a person: each held for two passes, then let go.
struct Keys {
    std::vector<std::string> args;
    void tap(int t, const char* key) {
        args.insert(args.end(), {"--key", std::to_string(t) + ":+" + key, "--key", std::to_string(t + 2) + ":-" + key});
    }
    void shot(int t, const fs::path& p) { args.insert(args.end(), {"--screen-shot", std::to_string(t) + ":" + p.string()}); }
};

// A run of frames with keys tapped at their passes and a picture taken at
// one, on the game in rom.
std::vector<std::string> tapped(int frames, std::initializer_list<std::pair<int, const char*>> taps, int at,
                                const fs::path& picture, const std::string& rom) {
    Keys k;
    k.args = {"--frames", std::to_string(frames)};
    for (const auto& t : taps) k.tap(t.first, t.second);
    k.shot(at, picture);
    k.args.push_back(rom);
    return k.args;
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
// current folder. Nothing claims to keep what cannot be written: the Quit
// dialog and the difficulty picker say it is not kept and why, and
// --make-hd-pack is refused at once. An empty folder that takes no file is
// still passed over.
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
        const bool mounts = std::strcmp(row.mode, "folder") != 0;
        if (mounts && !have_ns) {
            skipped += std::string(skipped.empty() ? "" : ", ") + row.what;
            continue;
        }
        // Each run starts from the folder as the earlier run left it, made
        // to refuse files anew.
        const auto in_folder = [&](std::vector<std::string> args, std::vector<std::string> env = {}) {
            std::error_code ec;
            for (auto it = fs::recursive_directory_iterator(data, ec);
                 !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
                if (it->is_directory(ec)) ::chmod(it->path().c_str(), 0700);
            fs::remove_all(data, ec);
            fs::remove_all(beside, ec);
            for (const char* made : {"before.txt", "after.txt", "warned.bmp", "dialog.bmp", "picker.bmp"})
                fs::remove(out / made, ec);
            fs::create_directories(data);
            std::vector<std::string> wrap = mounts ? ns : std::vector<std::string>{};
            wrap.insert(wrap.end(), {"/bin/sh", "-c", refuse_script, "sh", row.mode, data.string(),
                                     row.holds ? (seed / "SarnelVantorHD").string() : "", out.string()});
            return start(data.string(), args, env, wrap);
        };
        r = in_folder(
            {"--frames", "60", "--screen-shot", "10:" + warned.string(), "--key", "20:F7", "--key", "40:F5", rom});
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
            EXPECT_NE(r.err.find("Could not save state " + why), std::string::npos) << r.err;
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
            if (alike) picture_diff(a, b, &differ, &low, &right);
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
        if (!row.holds) continue;

        // What would be written there fails, so nothing promises it is kept
        // and the HD job is refused at once, as with no folder at all; the
        // folder is still left as it was.
        const std::string cannot = "Your settings folder cannot be written " + why;
        const auto untouched = [&](const vt::RunResult& run) {
            const std::string before = vt::slurp((out / "before.txt").string());
            EXPECT_NE(before.find("./states/sarnel_quick.state"), std::string::npos) << before;
            EXPECT_EQ(vt::slurp((out / "after.txt").string()), before) << run.err;
            EXPECT_FALSE(fs::exists(beside));
            cwd_untouched();
        };
        // Quit from the pause menu: the dialog's line says where the player
        // is is not kept, and why, in as many lines as the panel needs.
        {
            r = in_folder(tapped(40, {{10, "Escape"}, {16, "Up"}, {22, "Return"}}, 32, out / "dialog.bmp", rom));
            ASSERT_EQ(r.status, 0) << r.err;
            untouched(r);
            const Picture p(out / "dialog.bmp");
            ASSERT_TRUE(p.s) << r.err;
            const auto lines = wrapped(0, cannot + ": where you are is not kept.", 520, p);
            const float lh = lines.second, n = (float)lines.first.size();
            ASSERT_GE(n, 1.0f);
            for (size_t i = 0; i < lines.first.size(); i++) {
                const float top = 331 - (n - 1) * lh / 2 + (float)i * lh;
                const auto span = span_of(lit, p, top + 1, top + lh - 1, 370, 910);  // inside the panel
                EXPECT_NEAR((span.first + span.second) / 2, 640, 6) << lines.first[i];
                EXPECT_NEAR(span.second - span.first, text_width(0, lines.first[i].c_str(), p), 10) << lines.first[i];
            }
        }
        // --make-hd-pack: refused before any extraction, with the status a
        // script can see.
        r = in_folder({"--frames", "60", "--make-hd-pack", rom}, {"SA_EXTRACT_FRAMES=30"});
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_NE(r.err.find(cannot + ": nothing was built"), std::string::npos) << r.err;
        for (const char* never : {"extract ", "hd_dump", "HD pack build", "HD pack built"})
            EXPECT_EQ(r.err.find(never), std::string::npos) << never << "\n" << r.err;
        untouched(r);
        // A new game's difficulty picker (after the prompt's New Game): its
        // line says the choice is not kept, and why.
        {
            r = in_folder(tapped(30, {{4, "Down"}, {8, "Down"}, {12, "Return"}}, 24, out / "picker.bmp", rom),
                          {"SA_PROMPT=1"});
            ASSERT_EQ(r.status, 0) << r.err;
            untouched(r);
            const Picture p(out / "picker.bmp");
            ASSERT_TRUE(p.s) << r.err;
            const std::string line =
                "Choose your difficulty. " + cannot + ": it is not kept; change it any time in Settings > System.";
            const int font = text_width(1, line.c_str(), p) <= 1240 ? 1 : 0;
            const auto span = span_of(lit, p, 120, 165);
            EXPECT_NEAR((span.first + span.second) / 2, 640, 6);
            EXPECT_NEAR(span.second - span.first, text_width(font, line.c_str(), p), 10);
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
    picture_diff(a, b, &differ, &low, &right);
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


// With no settings folder, Build HD Pack in the pause menu is refused at
// once: the reason shows over the menu, which stays open on a game that
// was neither run through its tour nor restarted, and nothing is dumped.
// The item's help, before it is chosen, says there is no folder for a pack
// (the same screen with a folder differs only in that help).
TEST_F(SettingsFolder, BuildHdPackWithoutAFolderIsRefusedAtOnce) {
    const fs::path shots = root / "shots";
    const auto run_menu = [&](const std::string& data, const std::string& tag, bool choose) {
        Keys k;
        k.args = {"--frames", "96"};
        k.tap(30, "Escape");  // a tap opens the menu
        for (int t : {40, 44, 48}) k.tap(t, "Down");  // Settings
        k.tap(52, "Q");                               // the System tab
        k.tap(56, "Right");
        for (int t : {60, 64}) k.tap(t, "Up");        // Build HD Pack, second from the end
        k.shot(72, shots / (tag + "_help.bmp"));
        if (choose) k.tap(76, "Return");
        k.shot(84, shots / (tag + "_chosen.bmp"));
        k.args.push_back(rom);
        // A job that did run would be short, so that a wrong outcome shows
        // here rather than as a test's timeout.
        return start(data, k.args, {"SA_EXTRACT_FRAMES=30"});
    };
    vt::spit((root / "home").string(), "a file");
    vt::spit((root / "bin" / "SarnelVantorHD").string(), "");
    vt::RunResult r = run_menu((root / "home").string(), "none", true);
    ASSERT_EQ(r.status, 0) << r.err;
    const size_t at = r.err.find(no_pack);
    EXPECT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(no_pack, at + 1), std::string::npos) << "said twice";
    for (const char* never : {"extract ", "hd_dump", "HD pack build", "HD pack built", "Upscaling"})
        EXPECT_EQ(r.err.find(never), std::string::npos) << never << "\n" << r.err;
    cwd_untouched();

    const Picture help(shots / "none_help.bmp"), chosen(shots / "none_chosen.bmp");
    ASSERT_TRUE(help.s && chosen.s) << r.err;
    ASSERT_EQ(help.s->w, chosen.s->w);
    // The menu and the paused game under it are as they were; only the
    // message band under the menu's footer changed.
    int moved = 0;
    for (int y = 0; y < help.s->h; y++)
        for (int x = 0; x < help.s->w; x++)
            moved += help.cy(y) < 640 && help.at(x, y) != chosen.at(x, y);
    EXPECT_EQ(moved, 0) << "the menu closed or the game moved: the job ran";
    // The reason, whole, in the message's font, from its left margin.
    const auto span = amber_span(chosen, 640, 720);
    const float want = text_width(1, no_pack, chosen);
    EXPECT_NEAR(span.first, 38, 6);
    EXPECT_NEAR(span.second - span.first, want, 10) << "an amber line of another length";

    // The same screen with a usable folder, the item not chosen: the help
    // lines are the only difference above the message band.
    fs::remove(root / "home");
    r = run_menu((root / "data").string(), "kept", false);
    ASSERT_EQ(r.status, 0) << r.err;
    const Picture kept(shots / "kept_help.bmp");
    ASSERT_TRUE(kept.s);
    ASSERT_EQ(kept.s->w, help.s->w);
    int in_help = 0, elsewhere = 0;
    for (int y = 0; y < help.s->h; y++)
        for (int x = 0; x < help.s->w; x++) {
            if (help.cy(y) >= 640 || help.at(x, y) == kept.at(x, y)) continue;
            const bool help_box = help.cx(x) >= 505 && help.cx(x) <= 1205 && help.cy(y) >= 555 && help.cy(y) <= 625;
            (help_box ? in_help : elsewhere)++;
        }
    EXPECT_GT(in_help, 200);
    EXPECT_EQ(elsewhere, 0);
}

// With no settings folder, Add Amiga Disks says there is none, at once and
// on screen; it neither shows a dialog nor names a folder in the place
// nothing can be written to, whether or not a dialog could be shown.
TEST_F(SettingsFolder, AddAmigaDisksWithoutAFolderSaysThereIsNone) {
    const std::string words = "There is no settings folder to copy Amiga disks into: none can be added";
    vt::spit((root / "home").string(), "a file");
    vt::spit((root / "bin" / "SarnelVantorHD").string(), "");
    // No dialog program at all: a dialog cannot be shown.
    fs::create_directories(root / "nopath");
    const fs::path shot = root / "shots" / "amiga.bmp";
    Keys k;
    k.args = {"--frames", "90"};
    k.tap(30, "Escape");
    for (int t : {40, 44, 48}) k.tap(t, "Down");
    for (int t : {52, 56}) k.tap(t, "Q");  // the Audio tab
    k.tap(60, "Right");
    for (int t : {64, 68}) k.tap(t, "Up");  // Add Amiga Disks, second from the end
    k.tap(72, "Return");
    k.shot(80, shot);
    k.args.push_back(rom);
    vt::RunResult r = start((root / "home").string(), k.args,
                            {"PATH=" + (root / "nopath").string(), "SDL_FILE_DIALOG_DRIVER=zenity"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(words), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(os_nowhere() + std::string("SarnelVantorHD/amiga")), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("No file dialog"), std::string::npos) << r.err;
    const Picture p(shot);
    ASSERT_TRUE(p.s) << r.err;
    const auto span = amber_span(p, 640, 720);
    EXPECT_NEAR(span.first, 38, 6);
    EXPECT_NEAR(span.second - span.first, text_width(1, words.c_str(), p), 10);
    cwd_untouched();
}

// --extract and --make-hd-pack with no settings folder end at once with a
// status other than 0: the reason is in the log and on a screen of its own
// that stays until a key (held, then let go) or a few seconds; no game's
// graphics are extracted and no file is written.
TEST_F(SettingsFolder, HdJobOptionsWithoutAFolderExitWithTheReason) {
    vt::spit((root / "home").string(), "a file");
    vt::spit((root / "bin" / "SarnelVantorHD").string(), "");
    struct Case {
        const char* option;
        bool key;  // dismissed with a key before the --frames limit
    } cases[] = {{"--extract", false}, {"--make-hd-pack", false}, {"--make-hd-pack", true}, {"--extract", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + (c.key ? ", a key" : ""));
        const fs::path shot = root / "shots" / "refused.bmp", late = root / "shots" / "late.bmp";
        fs::remove(shot);
        fs::remove(late);
        Keys k;
        k.args = {"--frames", "60", c.option};
        k.shot(10, shot);
        if (c.key) k.tap(20, "Return");
        k.shot(40, late);
        k.args.push_back(rom);
        vt::RunResult r = start((root / "home").string(), k.args, {"SA_EXTRACT_FRAMES=30"});
        // Not 0, and not a crash's: the status the program gives this end.
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_NE(r.err.find(no_pack), std::string::npos) << r.err;
        for (const char* never : {"extract ", "hd_dump", "HD pack build", "HD pack built"})
            EXPECT_EQ(r.err.find(never), std::string::npos) << never << "\n" << r.err;
        EXPECT_EQ(fs::exists(late), !c.key) << "the screen stays until a key, and only until then";
        const Picture p(shot);
        ASSERT_TRUE(p.s) << r.err;
        // The reason, centred on the panel's text line.
        const auto span = amber_span(p, 316, 356);
        EXPECT_NEAR((span.first + span.second) / 2, 640, 6);
        EXPECT_NEAR(span.second - span.first, text_width(1, no_pack, p), 10);
        cwd_untouched();
        for (const std::string& f : files_under(root)) {
            const bool ours = f == own.string() || f == (cwd / "settings.ini").string() ||
                              f == (root / "home").string() || f == (root / "bin" / "SarnelVantorHD").string() ||
                              f.rfind((root / "shots").string() + "/", 0) == 0;
            EXPECT_TRUE(ours) << f;
        }
    }
}

// With no settings folder, Dump Graphics turned on in the pause menu says
// once, on screen, that there is no folder for the graphics, and tries no
// write: the log gets no line per graphic.
TEST_F(SettingsFolder, DumpGraphicsWithoutAFolderSaysSoOnceAndWritesNothing) {
    const std::string words = "HD dump: there is no settings folder to write graphics to";
    vt::spit((root / "home").string(), "a file");
    vt::spit((root / "bin" / "SarnelVantorHD").string(), "");
    const fs::path shot = root / "shots" / "dump.bmp";
    Keys k;
    k.args = {"--frames", "200"};
    k.tap(30, "Escape");
    for (int t : {40, 44, 48}) k.tap(t, "Down");
    k.tap(52, "Q");  // the System tab
    k.tap(56, "Right");
    for (int t : {60, 64, 68, 72}) k.tap(t, "Up");  // Dump Graphics, fifth from the end
    k.tap(76, "Right");                             // On
    for (int t : {80, 84}) k.tap(t, "Escape");      // out of the page, out of the menu
    k.shot(110, shot);
    k.args.push_back(rom);
    vt::RunResult r = start((root / "home").string(), k.args);
    ASSERT_EQ(r.status, 0) << r.err;
    const size_t at = r.err.find(words);
    ASSERT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(words, at + 1), std::string::npos) << "said again";
    EXPECT_EQ(r.err.find("hd_dump"), std::string::npos) << r.err;
    const Picture p(shot);
    ASSERT_TRUE(p.s) << r.err;
    const auto span = amber_span(p, 22, 62);
    EXPECT_NEAR(span.second - span.first, text_width(1, words.c_str(), p), 10);
    cwd_untouched();
}
