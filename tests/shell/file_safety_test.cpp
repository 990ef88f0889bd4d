// The files the program rewrites keep their old bytes when writes fail (as
// on a full disk), and the files it reads at start-up (settings, controls,
// statistics, an input script) give the defaults when they are FIFOs,
// links to a device or folders, without ever blocking.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

#include "machine/bus.h"
#include "shell/input.h"
#include "shell/roms.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "shell/stats.h"
#include "tests/support/testdata.h"

namespace {

using vt::slurp;
using vt::spit;

}  // namespace

TEST(FileSafety, EveryRewrittenFileKeepsItsOldBytesWhenWritesFail) {
    vt::TempDir dir;
    spit(dir / "src.bin", std::string(4096, '\x5A'));
    struct Case {
        const char* name;
        std::function<int(const std::string&)> write;  // 1 when it reports success
    } cases[] = {
        {"settings.ini", [](const std::string& p) { return settings_save(p.c_str()); }},
        {"controls.ini", [](const std::string& p) { return input_save(p.c_str()); }},
        {"stats.ini", [](const std::string& p) {
             stats_for("sarnel")->missions = 3;
             return stats_save(p.c_str());
         }},
        {"rom.bin", [&](const std::string& p) { return copy_file_safely((dir / "src.bin").c_str(), p.c_str()); }},
        {"README.txt", [&](const std::string& p) {
             write_music_readme((dir.path + "/").c_str());
             return slurp(p) == music_readme_text ? 1 : 0;
         }},
    };
    settings_defaults(&g_set);
    input_defaults(&g_bind);
    for (const Case& c : cases) {
        const std::string p = dir / c.name;
        const std::string old = std::string("old ") + c.name + " the user had\n";
        spit(p, old);
        EXPECT_EQ(vt::in_child([&] { return c.write(p); }, 20, true), 0) << c.name;
        EXPECT_EQ(slurp(p), old) << c.name;
        EXPECT_NE(access((p + ".tmp").c_str(), F_OK), 0) << c.name << ": temporary file left";
        // With room to write, the same call replaces the file.
        EXPECT_EQ(c.write(p), 1) << c.name;
        EXPECT_NE(slurp(p), old) << c.name;
    }
}

TEST(FileSafety, SpecialFilesGiveTheDefaultsWithoutBlocking) {
    vt::TempDir dir;
    struct Kind {
        const char* what;
        std::function<bool(const std::string&)> make;
    } kinds[] = {
        {"FIFO", [](const std::string& p) { return mkfifo(p.c_str(), 0600) == 0; }},
        {"link to /dev/zero", [](const std::string& p) { return symlink("/dev/zero", p.c_str()) == 0; }},
        {"folder", [](const std::string& p) { return mkdir(p.c_str(), 0700) == 0; }},
    };
    struct Reader {
        const char* name;
        std::function<int(const std::string&)> read;  // 0 when it reads nothing and keeps the defaults
    } readers[] = {
        {"settings.ini", [](const std::string& p) {
             g_set.volume = 7;
             const int r = settings_load(p.c_str());
             return r != 0 || g_set.volume != 80;
         }},
        {"controls.ini", [](const std::string& p) {
             g_bind.stick_deadzone = -5;
             const int r = input_load(p.c_str());
             Bindings d;
             input_defaults(&d);
             return r != 0 || std::memcmp(&d, &g_bind, sizeof d) != 0;
         }},
        {"stats.ini", [](const std::string& p) { return stats_load(p.c_str()); }},
        {"inputs.txt", [](const std::string& p) { return gen_load_inputs(p.c_str()); }},
    };
    int n = 0;
    for (const Kind& k : kinds)
        for (const Reader& r : readers) {
            const std::string p = dir / (std::to_string(n++) + r.name);
            ASSERT_TRUE(k.make(p)) << k.what;
            EXPECT_EQ(vt::in_child([&] { return r.read(p); }, 10), 0) << r.name << " as a " << k.what;
        }
}
