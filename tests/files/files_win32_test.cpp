// The Windows side of the file helpers (run under Wine): device names are
// refused as FIFOs are on Linux, a rewrite replaces the old file in one
// step, a replace Windows refuses (the old file held open) keeps the old
// file and leaves no temporary one, appends land whole on regular files
// only, and UTF-8 names reach the wide API.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "common/files.h"
#include "common/os.h"
#include "common/utf8_path.h"

namespace fs = std::filesystem;

namespace {

std::string utf8(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

fs::path upath(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void spit(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

struct TempDir {
    fs::path path;
    TempDir() {
        path = fs::temp_directory_path() / ("vantor_files_" + std::to_string(GetCurrentProcessId()) + "_" +
                                            std::to_string(GetTickCount64()));
        fs::create_directories(path);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string operator/(const std::string& name) const { return utf8(path / upath(name)); }
};

int read_status(const std::string& path, uint64_t min, uint64_t max) {
    uint8_t* data = nullptr;
    uint64_t size = 0;
    const int st = file_read_all(path.c_str(), min, max, &data, &size);
    std::free(data);
    return st;
}

}  // namespace

TEST(FilesWin32, DeviceNamesAnywhereInAnySpelling) {
    struct Case {
        const char* path;
        int device;
    } cases[] = {
        {"CON", 1},
        {"con", 1},
        {"nul.txt", 1},                 // an extension does not make it a file
        {"NUL .ini", 1},                // nor do trailing spaces
        {"C:\\saves\\aux", 1},          // in any folder
        {"saves/prn.settings.ini", 1},
        {"COM1", 1},
        {"com9.log", 1},
        {"LPT1", 1},
        {"lpt9", 1},
        {"COM0", 0},                    // just outside the numbered ranges
        {"COM10", 0},
        {"LPT", 0},
        {"CONSOLE", 0},                 // longer names are files
        {"con_settings.ini", 0},
        {"aux\\settings.ini", 0},       // only the last part counts
        {"settings.ini", 0},
        {"\\\\.\\C:", 1},               // the device namespace
        {"\\\\.\\pipe\\vantor", 1},
        {"//./nul", 1},
        {"\\\\?\\GLOBALROOT\\Device\\Null", 1},
        {"\\\\?\\C:\\saves\\settings.ini", 0},  // a long path is a file
        {"\\\\?\\UNC\\server\\share\\settings.ini", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(os_device_name(c.path), c.device) << c.path;
}

TEST(FilesWin32, DevicesAreRefusedNeverOpened) {
    TempDir dir;
    // Each would read for ever, wait for a console or talk to a port if it
    // were opened; all must come back at once as not regular.
    const std::string devices[] = {"NUL", "CON", "COM1", "\\\\.\\NUL", dir / "nul.txt", dir / "CON"};
    for (const std::string& d : devices) {
        EXPECT_EQ(read_status(d, 0, 1 << 20), FILE_NOT_REGULAR) << d;
        EXPECT_EQ(file_probe(d.c_str(), 1 << 20), FILE_NOT_REGULAR) << d;
        int st = -1;
        EXPECT_EQ(file_open_read(d.c_str(), 1 << 20, &st), nullptr) << d;
        EXPECT_EQ(st, FILE_NOT_REGULAR) << d;
    }
    for (const char* name : {"NUL", "con.ini", "LPT1"}) {
        const std::string p = dir / name;
        EXPECT_EQ(file_replace_bytes(p.c_str(), "x", 1), 0) << name;
    }
    EXPECT_EQ(file_replace_bytes("\\\\.\\NUL", "x", 1), 0);
    EXPECT_TRUE(fs::is_empty(dir.path)) << "a save to a device left a file";

    // Folders and sizes as on Linux, both sides of the limit.
    spit(upath(dir / "ten"), "0123456789");
    EXPECT_EQ(read_status(dir / "ten", 10, 10), FILE_OK);
    EXPECT_EQ(read_status(dir / "ten", 11, 100), FILE_BAD_SIZE);
    EXPECT_EQ(read_status(dir / "ten", 0, 9), FILE_BAD_SIZE);
    EXPECT_EQ(read_status(utf8(dir.path), 0, 10), FILE_NOT_REGULAR);
    EXPECT_EQ(read_status(dir / "missing", 0, 10), FILE_MISSING);
}

TEST(FilesWin32, ReplaceIsOneStepOverTheOldFile) {
    TempDir dir;
    const std::string p = dir / "settings.ini";
    const fs::path tmp = upath(p + ".tmp");

    ASSERT_EQ(file_replace_bytes(p.c_str(), "first\n", 6), 1);
    EXPECT_EQ(slurp(upath(p)), "first\n");

    ASSERT_EQ(file_replace_bytes(p.c_str(), "second\n", 7), 1);
    EXPECT_EQ(slurp(upath(p)), "second\n");
    EXPECT_FALSE(fs::exists(tmp));

    // A holder of the old file without delete sharing (a scanner, an
    // editor): a short hold is waited out, a long one refuses the save with
    // the old file whole and no temporary file left behind.
    const std::wstring w = upath(p).wstring();
    struct Case {
        const char* what;
        DWORD hold_ms;
        int want;
    } cases[] = {
        {"held for a moment", 30, 1},
        {"held throughout", 2000, 0},
    };
    for (const Case& c : cases) {
        spit(upath(p), "second\n");
        HANDLE h = CreateFileW(w.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                               nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << c.what;
        std::thread release([&] {
            Sleep(c.hold_ms);
            CloseHandle(h);
        });
        EXPECT_EQ(file_replace_bytes(p.c_str(), "third\n", 6), c.want) << c.what;
        release.join();
        EXPECT_EQ(slurp(upath(p)), c.want ? "third\n" : "second\n") << c.what;
        EXPECT_FALSE(fs::exists(tmp)) << c.what << ": the temporary file is left";
    }

    // A stale temporary file is replaced; a folder there refuses the save.
    spit(tmp, "stale and longer than the new file");
    EXPECT_EQ(file_replace_bytes(p.c_str(), "fourth\n", 7), 1);
    EXPECT_EQ(slurp(upath(p)), "fourth\n");
    fs::create_directory(tmp);
    EXPECT_EQ(file_replace_bytes(p.c_str(), "fifth\n", 6), 0);
    EXPECT_EQ(slurp(upath(p)), "fourth\n");
    fs::remove(tmp);

    EXPECT_EQ(file_replace_bytes((dir / "no\\such\\x.ini").c_str(), "z", 1), 0);
}

TEST(FilesWin32, Utf8NamesReachTheWideApi) {
    TempDir dir;
    // Outside any ANSI code page: only the UTF-16 calls can name it.
    const std::string name = "Str\xC3\xB6m \xE5\x90\x8D\xE5\x89\x8D \xF0\x9F\x9A\x81.ini";
    const std::string p = dir / name;
    ASSERT_EQ(file_replace_bytes(p.c_str(), "rotor\n", 6), 1);
    EXPECT_TRUE(fs::exists(dir.path / fs::path(std::u8string(name.begin(), name.end()))));
    EXPECT_EQ(slurp(upath(p)), "rotor\n");
    uint8_t* data = nullptr;
    uint64_t size = 0;
    ASSERT_EQ(file_read_all(p.c_str(), 0, 100, &data, &size), FILE_OK);
    EXPECT_EQ(std::string((const char*)data, (size_t)size), "rotor\n");
    std::free(data);
    EXPECT_EQ(read_status(dir / "Str\xC3\xB6m", 0, 100), FILE_MISSING);
    EXPECT_EQ(read_status("bad \xC3(", 0, 100), FILE_MISSING);  // not UTF-8
}

// The C library's narrow-string calls (fopen and friends, used by a few
// of the program's own sites) name the same files as the helpers' UTF-16
// calls: the programs carry a UTF-8 code page manifest.
TEST(FilesWin32, NarrowCallsTakeUtf8Names) {
    EXPECT_EQ(GetACP(), 65001u) << "the UTF-8 code page manifest is missing";
    TempDir dir;
    const std::string name = "Sp\xC3\xA9l \xE5\x90\x8D\xE5\x89\x8D.state";
    const std::string p = dir / name;
    FILE* f = std::fopen(p.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite("rotor", 1, 5, f), 5u);
    std::fclose(f);
    EXPECT_TRUE(fs::exists(dir.path / fs::path(std::u8string(name.begin(), name.end()))));
    // std::filesystem is the exception: MinGW's library reads its narrow
    // strings in the ANSI code page, so the program's paths reach it only
    // through utf8_path and come back through path_utf8.
    EXPECT_TRUE(fs::exists(utf8_path(p)));
    EXPECT_EQ(path_utf8(utf8_path(p).filename()), name);
    uint8_t* data = nullptr;
    uint64_t size = 0;
    ASSERT_EQ(file_read_all(p.c_str(), 0, 100, &data, &size), FILE_OK);
    EXPECT_EQ(std::string((const char*)data, (size_t)size), "rotor");
    std::free(data);
}

TEST(FilesWin32, SameFileAndRunnable) {
    TempDir dir;
    spit(upath(dir / "a.adf"), "a");
    spit(upath(dir / "b.adf"), "b");
    std::string other_spelling = dir / "A.ADF";
    for (char& ch : other_spelling)
        if (ch == '\\') ch = '/';
    EXPECT_EQ(os_same_file((dir / "a.adf").c_str(), other_spelling.c_str()), 1);
    // Windows reports no inode numbers through stat: two files on one
    // volume must still differ.
    EXPECT_EQ(os_same_file((dir / "a.adf").c_str(), (dir / "b.adf").c_str()), 0);
    EXPECT_EQ(os_same_file((dir / "a.adf").c_str(), (dir / "missing").c_str()), 0);

    EXPECT_EQ(os_runnable((dir / "a.adf").c_str()), 1);
    EXPECT_EQ(os_runnable(utf8(dir.path).c_str()), 0);
    EXPECT_EQ(os_runnable((dir / "missing.exe").c_str()), 0);
    EXPECT_EQ(os_runnable("NUL"), 0);
}

TEST(FilesWin32, AppendsLandWholeOnRegularFilesOnly) {
    TempDir dir;
    const std::string p = dir / "hints.txt";
    ASSERT_EQ(file_append_line(p.c_str(), "one\n", 4), 1);  // created when missing
    ASSERT_EQ(file_append_line(p.c_str(), "two\n", 4), 1);
    EXPECT_EQ(slurp(upath(p)), "one\ntwo\n");
    // A line cut short by a kill is ended before the next one.
    spit(upath(p), "one\ntw");
    ASSERT_EQ(file_append_line(p.c_str(), "three\n", 6), 1);
    EXPECT_EQ(slurp(upath(p)), "one\ntw\nthree\n");

    fs::create_directory(upath(dir / "folder"));
    for (const std::string& bad : {dir / "folder", dir / "NUL", dir / "com1.txt", std::string("\\\\.\\NUL")})
        EXPECT_EQ(file_append_line(bad.c_str(), "x\n", 2), 0) << bad;
    EXPECT_FALSE(fs::exists(upath(dir / "com1.txt")));
}

// The folder a program with nowhere to keep its files names: no folder or
// file can be made in it, and it is not C:\dev\null\ on the current drive
// (what "/dev/null/" means to Windows).
TEST(FilesWin32, NowhereTakesNoFiles) {
    TempDir dir;
    const fs::path here = fs::current_path();
    fs::current_path(dir.path);
    const std::string nowhere = std::string(os_nowhere()) + "SarnelVantorHD\\";
    int err = 0;
    EXPECT_EQ(file_dir_writable(utf8(dir.path).c_str(), &err), 1);
    EXPECT_EQ(file_dir_writable(os_nowhere(), &err), 0);
    EXPECT_EQ(file_dir_writable(nowhere.c_str(), &err), 0);
    EXPECT_EQ(file_replace_bytes((nowhere + "settings.ini").c_str(), "x", 1), 0);
    std::error_code ec;
    fs::create_directories(upath(nowhere + "states"), ec);
    EXPECT_TRUE(ec);
    EXPECT_FALSE(fs::exists(upath("\\dev\\null"), ec));
    fs::current_path(here);
    EXPECT_TRUE(fs::is_empty(dir.path));
}

// A program counts as on the PATH only when a folder of the PATH holds it
// under an extension the command interpreter tries, as the interpreter
// finds what a launcher names: never because it lies beside the program
// asking or in the current folder, where the Win32 search also looks.
TEST(FilesWin32, OnPathLooksInThePathsFoldersOnly) {
    TempDir dir;
    wchar_t self[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    ASSERT_GT(n, 0u);
    ASSERT_LT(n, (DWORD)MAX_PATH);
    const std::string stem = "vantor_probe_" + std::to_string(GetCurrentProcessId());
    const fs::path beside = fs::path(self).parent_path() / (stem + "_beside.exe");
    spit(beside, "MZ");
    const fs::path bin = dir.path / "bin", spaced = dir.path / "b in", here_dir = dir.path / "here";
    fs::create_directories(bin);
    fs::create_directories(spaced);
    fs::create_directories(here_dir);
    spit(bin / (stem + "_exe.exe"), "MZ");
    spit(spaced / (stem + "_cmd.cmd"), "@exit /b 0\r\n");
    spit(here_dir / (stem + "_here.exe"), "MZ");
    fs::create_directories(bin / (stem + "_folder.exe"));

    wchar_t saved[32768];
    const DWORD had = GetEnvironmentVariableW(L"PATH", saved, 32768);
    const fs::path cwd = fs::current_path();
    fs::current_path(here_dir);
    const std::wstring plain = bin.wstring(), quoted = L"\"" + spaced.wstring() + L"\";" + bin.wstring() + L"\\";
    struct Case {
        const char* what;
        const wchar_t* path;  // null: no PATH at all
        std::string name;
        int found;
    } cases[] = {
        {"an .exe in a PATH folder", plain.c_str(), stem + "_exe", 1},
        {"a .cmd in a quoted PATH folder with a space", quoted.c_str(), stem + "_cmd", 1},
        {"only beside the program asking", plain.c_str(), stem + "_beside", 0},
        {"only in the current folder", plain.c_str(), stem + "_here", 0},
        {"a folder of that name", plain.c_str(), stem + "_folder", 0},
        {"no PATH", nullptr, stem + "_exe", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetEnvironmentVariableW(L"PATH", c.path);
        EXPECT_EQ(os_on_path(c.name.c_str()), c.found);
    }
    SetEnvironmentVariableW(L"PATH", had > 0 && had < 32768 ? saved : nullptr);
    fs::current_path(cwd);
    std::error_code ec;
    fs::remove(beside, ec);
}
