// Whole-file reads that refuse special files and sizes out of range without
// ever blocking, and rewrites that leave the old file whole when anything
// fails (writes refused as on a full disk, a missing folder, a filler that
// gives up, a link planted at the temporary name).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "common/files.h"
#include "common/os.h"
#include "tests/support/testdata.h"

namespace {

using vt::slurp;
using vt::spit;

int read_status(const std::string& path, uint64_t min, uint64_t max) {
    uint8_t* data = nullptr;
    uint64_t size = 0;
    const int st = file_read_all(path.c_str(), min, max, &data, &size);
    std::free(data);
    return st;
}

}  // namespace

TEST(FileRead, RegularFilesInRangeOnly) {
    vt::TempDir dir;
    spit(dir / "ten", "0123456789");
    spit(dir / "empty", "");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", (dir / "zero").c_str()), 0);
    ASSERT_EQ(symlink((dir / "ten").c_str(), (dir / "link").c_str()), 0);
    struct Case {
        std::string name;
        uint64_t min, max;
        int want;
    } cases[] = {
        {"ten", 10, 10, FILE_OK},            // exactly at both ends
        {"ten", 11, 100, FILE_BAD_SIZE},     // one short
        {"ten", 0, 9, FILE_BAD_SIZE},        // one long
        {"empty", 0, 10, FILE_OK},
        {"empty", 1, 10, FILE_BAD_SIZE},
        {"link", 0, 10, FILE_OK},            // a link to a regular file is that file
        {"fifo", 0, 1u << 20, FILE_NOT_REGULAR},
        {"zero", 0, 1u << 20, FILE_NOT_REGULAR},
        {"", 0, 1u << 20, FILE_NOT_REGULAR},  // the folder itself
        {"missing", 0, 10, FILE_MISSING},
    };
    for (const Case& c : cases) {
        const std::string p = dir / c.name;
        // A FIFO with no writer would block an ordinary open for ever.
        const int got = vt::in_child([&] { return read_status(p, c.min, c.max); }, 10);
        EXPECT_EQ(got, c.want) << c.name << " " << c.min << ".." << c.max;
        EXPECT_EQ(vt::in_child([&] { return file_probe(p.c_str(), c.max); }, 10),
                  c.want == FILE_BAD_SIZE && c.min > 0 ? FILE_OK : c.want)
            << "probe " << c.name;
    }

    uint8_t* data = nullptr;
    uint64_t size = 0;
    ASSERT_EQ(file_read_all((dir / "ten").c_str(), 0, 10, &data, &size), FILE_OK);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(std::string((const char*)data), "0123456789");  // zero byte after the data
    std::free(data);

    int st = -1;
    FILE* f = file_open_read((dir / "ten").c_str(), 10, &st);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(st, FILE_OK);
    char line[32] = "";
    EXPECT_NE(std::fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "0123456789");
    std::fclose(f);
    EXPECT_EQ(file_open_read((dir / "ten").c_str(), 9, &st), nullptr);
    EXPECT_EQ(st, FILE_BAD_SIZE);
}

TEST(FileReplace, WritesWholeOrKeepsTheOldFile) {
    vt::TempDir dir;
    const std::string p = dir / "settings.ini";
    const std::string text = "new contents\n";

    ASSERT_EQ(file_replace_bytes(p.c_str(), text.data(), text.size()), 1);
    EXPECT_EQ(slurp(p), text);
    EXPECT_NE(access((p + ".tmp").c_str(), F_OK), 0);

    struct Case {
        const char* what;
        std::function<int()> write;
        bool fail_writes;
    } cases[] = {
        {"writes refused (full disk)", [&] { return file_replace_bytes(p.c_str(), "x\n", 2); }, true},
        {"a large write refused", [&] {
             std::string big(1 << 20, 'y');
             return file_replace_bytes(p.c_str(), big.data(), big.size());
         }, true},
        {"the filler gives up", [&] { return file_replace(p.c_str(), [](FILE* f, void*) {
                                          std::fputs("half", f);
                                          return 0;
                                      }, nullptr); }, false},
    };
    for (const Case& c : cases) {
        spit(p, "old bytes\n");
        EXPECT_EQ(vt::in_child(c.write, 20, c.fail_writes), 0) << c.what;
        EXPECT_EQ(slurp(p), "old bytes\n") << c.what;
        EXPECT_NE(access((p + ".tmp").c_str(), F_OK), 0) << c.what << ": the temporary file is left";
    }

    // Whatever is left at the temporary name is replaced, never written
    // through nor waited on; a folder there refuses the save.
    spit(dir / "victim", "keep me");
    struct Planted {
        const char* what;
        std::function<int(const std::string&)> plant;
        int want;
    } planted[] = {
        {"a link to a file", [&](const std::string& t) { return symlink((dir / "victim").c_str(), t.c_str()); }, 1},
        {"a dangling link", [&](const std::string& t) { return symlink((dir / "nowhere").c_str(), t.c_str()); }, 1},
        {"a FIFO", [](const std::string& t) { return mkfifo(t.c_str(), 0600); }, 1},
        {"a stale file", [](const std::string& t) { return spit(t, "stale and longer than new"), 0; }, 1},
        {"a folder", [](const std::string& t) { return mkdir(t.c_str(), 0700); }, 0},
    };
    for (const Planted& c : planted) {
        spit(p, "old bytes\n");
        ASSERT_EQ(c.plant(p + ".tmp"), 0) << c.what;
        EXPECT_EQ(vt::in_child([&] { return file_replace_bytes(p.c_str(), "z", 1); }, 10), c.want) << c.what;
        EXPECT_EQ(slurp(p), c.want ? "z" : "old bytes\n") << c.what;
        EXPECT_EQ(slurp(dir / "victim"), "keep me") << c.what;
        EXPECT_FALSE(std::filesystem::exists(dir / "nowhere")) << c.what;
        std::error_code ec;
        std::filesystem::remove_all(p + ".tmp", ec);
    }

    // No folder to write in.
    EXPECT_EQ(file_replace_bytes((dir / "no/such/x.ini").c_str(), "z", 1), 0);
}

// A save refused by a full disk or by the file size limit names that cause,
// not a generic error: the disk full when the stream flushes a small file
// at the end, and in the middle of writing a large one. The full disk is a
// small tmpfs mounted in a private mount namespace of the child; where no
// such namespace can be made the full-disk rows are not tried, the others
// are, and the test says it was skipped.
TEST(FileReplace, AFailedSaveNamesItsCause) {
    vt::TempDir dir;
    const std::string disk = dir / "disk", p = disk + "/settings.ini";
    std::filesystem::create_directories(disk);
    enum { SAVED_WRONGLY = 1, NO_DISK = 77 };
    struct Case {
        const char* what;
        size_t size;
        bool full_disk;  // else the file size limit
        const char* cause;
    } cases[] = {
        {"a full disk, at the flush", 2000, true, "No space left on device"},
        {"a full disk, mid-write", 1u << 20, true, "No space left on device"},
        {"the file size limit, at the flush", 2000, false, "File too large"},
        {"the file size limit, mid-write", 1u << 20, false, "File too large"},
    };
    std::string not_tried;
    for (const Case& c : cases) {
        const std::string log = dir / "stderr.txt";
        std::filesystem::remove(log);
        const int got = vt::in_child([&] {
            if (c.full_disk) {
                if (unshare(CLONE_NEWNS) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return (int)NO_DISK;
                // Private first, so the mount never shows outside the child.
                if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return (int)NO_DISK;
                if (mount("none", disk.c_str(), "tmpfs", 0, "size=64k") != 0) return (int)NO_DISK;
                spit(p, "old bytes\n");
                // Fill what is left of the disk.
                const int fd = ::open((disk + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
                static char block[4096];
                while (::write(fd, block, sizeof block) > 0) {}
                ::close(fd);
            } else {
                spit(p, "old bytes\n");
                std::signal(SIGXFSZ, SIG_IGN);
                // Room for the log line, not for the new file.
                const rlimit lim{1000, 1000};
                setrlimit(RLIMIT_FSIZE, &lim);
            }
            const int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(err, 2);
            const std::string big(c.size, 'n');
            if (file_replace_bytes(p.c_str(), big.data(), big.size()) != 0) return (int)SAVED_WRONGLY;
            // The old file is whole and no temporary file is left.
            return slurp(p) == "old bytes\n" && access((p + ".tmp").c_str(), F_OK) != 0 ? 0 : 2;
        }, 20);
        if (got == NO_DISK) {
            not_tried += std::string(not_tried.empty() ? "" : "; ") + c.what;
            continue;
        }
        EXPECT_EQ(got, 0) << c.what;
        const std::string said = slurp(log);
        EXPECT_NE(said.find(std::string("(") + c.cause + "); the previous file is kept"), std::string::npos)
            << c.what << ": " << said;
    }
    if (!not_tried.empty()) GTEST_SKIP() << "no private mount namespace here, not tried: " << not_tried;
}

// The ready step runs only once the new file is whole and on the disk, and
// refusing there keeps the old file.
TEST(FileReplace, ReadyStepSeesTheWholeNewFile) {
    vt::TempDir dir;
    struct Seen {
        std::string tmp, at_ready;
        int calls = 0, answer = 1;
    } seen;
    seen.tmp = dir / "state.tmp";
    const std::string p = dir / "state";
    auto ready = [](void* ctx) {
        Seen* s = static_cast<Seen*>(ctx);
        s->calls++;
        s->at_ready = slurp(s->tmp);
        return s->answer;
    };
    auto fill = [](FILE* f, void*) { return std::fputs("complete\n", f) >= 0 ? 1 : 0; };
    auto give_up = [](FILE*, void*) { return 0; };

    spit(p, "old\n");
    EXPECT_EQ(file_replace_then(p.c_str(), give_up, nullptr, ready, &seen), 0);
    EXPECT_EQ(seen.calls, 0) << "ready ran after a failed write";
    seen.answer = 0;
    EXPECT_EQ(file_replace_then(p.c_str(), fill, nullptr, ready, &seen), 0);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(slurp(p), "old\n");
    EXPECT_FALSE(std::filesystem::exists(seen.tmp));
    seen.answer = 1;
    EXPECT_EQ(file_replace_then(p.c_str(), fill, nullptr, ready, &seen), 1);
    EXPECT_EQ(seen.at_ready, "complete\n");
    EXPECT_EQ(slurp(p), "complete\n");
}

// Appends land whole or not at all: a write cut by the file size limit is
// cut back off, a line left cut by a kill is ended first, and a FIFO or a
// link at the name is refused without blocking or writing through.
TEST(FileAppend, WholeLinesOrNothing) {
    vt::TempDir dir;
    const std::string p = dir / "palettes.txt";
    const std::string line = "0123456789ABCDEF 000001 000002\n";
    spit(dir / "victim", "keep me");
    struct Case {
        const char* what;
        std::function<void()> before;  // builds what is at p
        long room;                     // bytes the file may grow to; -1 no limit
        int want;
        std::string after;             // p's contents afterwards
    } cases[] = {
        {"a new file", [] {}, -1, 1, line},
        {"after whole lines", [&] { spit(p, "a\nb\n"); }, -1, 1, "a\nb\n" + line},
        {"after a cut line", [&] { spit(p, "a\nb cu"); }, -1, 1, "a\nb cu\n" + line},
        {"the line cut by the size limit", [&] { spit(p, "a\n"); }, 10, 0, "a\n"},
        {"the line fits to the byte", [&] { spit(p, "a\n"); }, 2 + (long)line.size(), 1, "a\n" + line},
        {"one byte short", [&] { spit(p, "a\n"); }, 1 + (long)line.size(), 0, "a\n"},
        {"no room at all", [&] { spit(p, "a\n"); }, 0, 0, "a\n"},
        {"a link", [&] { ASSERT_EQ(symlink((dir / "victim").c_str(), p.c_str()), 0); }, -1, 0, "keep me"},
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, -1, 0, ""},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(p);
        c.before();
        const int got = vt::in_child([&] {
            if (c.room >= 0) {
                std::signal(SIGXFSZ, SIG_IGN);
                const rlimit lim{(rlim_t)c.room, (rlim_t)c.room};
                setrlimit(RLIMIT_FSIZE, &lim);
            }
            return file_append_line(p.c_str(), line.data(), line.size());
        }, 10);
        EXPECT_EQ(got, c.want) << c.what;
        if (std::string(c.what) != "a FIFO") {
            EXPECT_EQ(slurp(p), c.after) << c.what;
        }
    }
    EXPECT_EQ(slurp(dir / "victim"), "keep me");
}

// A folder takes files only when one can be made in it; the folder a program
// with nowhere to keep its files names takes none, and a save there fails.
TEST(FileDir, WritableOnlyWhereAFileCanBeMade) {
    vt::TempDir dir;
    spit(dir / "file", "");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink((dir / "gone").c_str(), (dir / "dangling").c_str()), 0);
    std::filesystem::create_directories(dir / "folder");
    const std::string nowhere = std::string(os_nowhere()) + "SarnelVantorHD/";
    struct Case {
        std::string dir;
        int want;
    } cases[] = {
        {dir / "folder", 1},  {dir / "folder/", 1}, {dir / "file", 0},   {dir / "fifo", 0},
        {dir / "dangling", 0}, {dir / "missing", 0}, {os_nowhere(), 0}, {nowhere, 0}, {"", 0},
    };
    for (const Case& c : cases) {
        int err = 0;
        EXPECT_EQ(file_dir_writable(c.dir.c_str(), &err), c.want) << c.dir;
        if (!c.want) {
            EXPECT_NE(err, 0) << c.dir;
        }
    }
    // The test file is gone again.
    EXPECT_TRUE(std::filesystem::is_empty(dir / "folder"));
    EXPECT_EQ(file_replace_bytes((nowhere + "settings.ini").c_str(), "x", 1), 0);
}

// Copies of the program starting at the same moment test the same folder:
// none of them finds it refusing files because of another's test file, and
// no test file is left behind.
TEST(FileDir, ProbesAtTheSameMomentDoNotFailEachOther) {
    vt::TempDir dir;
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    constexpr int COPIES = 4, PROBES = 3000;
    pid_t kids[COPIES];
    for (pid_t& kid : kids) {
        kid = fork();
        ASSERT_GE(kid, 0);
        if (kid == 0) {
            ::close(go[1]);
            char c;
            (void)!::read(go[0], &c, 1);  // all start together, once the pipe closes
            int refused = 0;
            for (int i = 0; i < PROBES; i++) {
                int err = 0;
                if (!file_dir_writable(dir.path.c_str(), &err)) refused++;
            }
            _exit(refused ? 1 : 0);
        }
    }
    ::close(go[0]);
    ::close(go[1]);
    for (const pid_t kid : kids) {
        int st = 0;
        ASSERT_EQ(waitpid(kid, &st, 0), kid);
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "a copy found the folder refusing files";
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}
