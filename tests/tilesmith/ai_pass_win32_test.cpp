// The AI pass's Win32 start (run under Wine) with the stand-in upscaler as a
// .exe: the command line arrives as exactly the arguments the pass built,
// through paths with spaces and letters outside the ANSI code page, also
// through a .cmd launcher; the exit status comes back, -1 when nothing
// starts; and the upscaler dies with the tool.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <stb_image_write.h>

#include "common/files.h"
#include "tools/tilesmith/tilesmith.h"

namespace fs = std::filesystem;

namespace {

// The build names its outputs by their Linux paths; Wine shows the root
// as drive Z:.
std::string win_path(std::string p) {
    if (!p.empty() && p[0] == '/') p = "Z:" + p;
    for (char& c : p)
        if (c == '/') c = '\\';
    return p;
}

const std::string STANDIN = win_path(STANDIN_UPSCALER);
const std::string TOOL = win_path(TILESMITH_EXE);

std::string utf8(const fs::path& p) { return path_utf8(p); }

std::wstring wide(const std::string& s) { return utf8_path(s).wstring(); }

struct TempDir {
    fs::path path;
    TempDir() {
        path = fs::temp_directory_path() /
               ("vantor_ai_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(GetTickCount64()));
        fs::create_directories(path);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

void write_png(const fs::path& p, int w, int h, int channels) {
    std::vector<unsigned char> px((size_t)w * h * channels, 200), png;
    stbi_write_png_to_func(
        [](void* ctx, void* data, int size) {
            auto* out = static_cast<std::vector<unsigned char>*>(ctx);
            out->insert(out->end(), (unsigned char*)data, (unsigned char*)data + size);
        },
        &png, w, h, channels, px.data(), w * channels);
    ASSERT_EQ(file_replace_bytes(utf8(p).c_str(), png.data(), png.size()), 1);
}

// The stand-in's log: one block per run, its pid and arguments.
struct UpscalerRun {
    long pid = 0;
    std::vector<std::string> args;
};

std::vector<UpscalerRun> read_log(const fs::path& log) {
    std::vector<UpscalerRun> runs;
    std::ifstream f(log);
    std::string line;
    while (std::getline(f, line)) {
        if (line.rfind("run ", 0) == 0) {
            runs.emplace_back();
            runs.back().pid = std::stol(line.substr(4));
        } else if (line.rfind("arg ", 0) == 0 && !runs.empty()) {
            runs.back().args.push_back(line.substr(4));
        }
    }
    return runs;
}

void set_log(const fs::path& log) { SetEnvironmentVariableW(L"STANDIN_UPSCALER_LOG", log.wstring().c_str()); }

}  // namespace

TEST(AiPassWin32, CommandLineExitStatusAndLaunchers) {
    TempDir t;
    // Spaces and letters outside every ANSI code page in every folder.
    const fs::path base = t.path / utf8_path("pack \xC3\xA9t\xC3\xA9 \xE5\x90\x8D");
    const fs::path in = base / "in", out = base / "out", models = base / "my models", log = t.path / "log.txt";
    fs::create_directories(in);
    fs::create_directories(out);
    write_png(in / "spr_a.png", 3, 2, 3);
    set_log(log);

    // The CPU upscaler's launcher form: a script beside the program that
    // hands its arguments on and passes the status back.
    const fs::path launcher = t.path / "launch dir" / "realesrgan-ncnn-vulkan.cmd";
    fs::create_directories(launcher.parent_path());
    std::ofstream(launcher) << "@\"" << STANDIN << "\" %*\r\n@exit /b %errorlevel%\r\n";

    struct Case {
        std::string program, model;
        int want_status;
        bool want_output;
    } cases[] = {
        {STANDIN, "ok", 0, true},
        {STANDIN, "fail-files", 1, true},  // the status is only reported
        {STANDIN, "fail-empty", 1, false},
        {utf8(launcher), "ok", 0, true},
        {utf8(launcher), "fail-empty", 1, false},
        {utf8(t.path / "no such upscaler.exe"), "ok", -1, false},
    };
    for (const Case& c : cases) {
        fs::remove(log);
        fs::remove(out / "spr_a.png");
        const int status = ai_run_upscaler(c.program, utf8(in), utf8(out), utf8(models), c.model);
        EXPECT_EQ(status, c.want_status) << c.program << " " << c.model;
        EXPECT_EQ(fs::exists(out / "spr_a.png"), c.want_output) << c.program << " " << c.model;
        const std::vector<UpscalerRun> runs = read_log(log);
        if (c.want_status < 0) {
            EXPECT_TRUE(runs.empty());
            continue;
        }
        ASSERT_EQ(runs.size(), 1u) << c.program;
        const std::vector<std::string> want = {"-i", utf8(in),     "-o", utf8(out), "-m", utf8(models),
                                               "-n", c.model,      "-s", "4",       "-f", "png"};
        EXPECT_EQ(runs[0].args, want) << c.program << " " << c.model;
    }
    SetEnvironmentVariableW(L"STANDIN_UPSCALER_LOG", nullptr);
}

TEST(AiPassWin32, ToolMergesThroughTheExeAndTheUpscalerDiesWithIt) {
    TempDir t;
    const fs::path dump = t.path / "dump", pack = t.path / "pack", log = t.path / "log.txt";
    fs::create_directories(dump);
    write_png(dump / "spr_a.png", 8, 8, 4);
    set_log(log);

    auto start = [&](const std::string& model, PROCESS_INFORMATION* pi) {
        std::wstring cmd = L"\"" + wide(TOOL) + L"\" \"" + dump.wstring() + L"\" \"" + pack.wstring() + L"\" --ai \"" +
                           wide(STANDIN) + L"\" --model " + wide(model);
        STARTUPINFOW si = {};
        si.cb = sizeof si;
        return CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                              pi) != 0;
    };

    // A whole run: the sheet merged, the tool's status 0.
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(start("ok", &pi));
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(read_log(log).size(), 1u);
    EXPECT_FALSE(fs::exists(pack / "ai_tmp"));

    // An upscaler of the wrong factor merges nothing: status 3.
    fs::remove(log);
    ASSERT_TRUE(start("x2", &pi));
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    EXPECT_EQ(code, 3u);

    // The main program cancels a build by ending the tool outright; the
    // upscaler must not run on alone.
    fs::remove(log);
    ASSERT_TRUE(start("hang", &pi));
    long child = 0;
    for (int i = 0; i < 600 && child == 0; i++) {
        const std::vector<UpscalerRun> runs = read_log(log);
        if (!runs.empty() && !runs[0].args.empty()) child = runs[0].pid;
        else Sleep(50);
    }
    ASSERT_NE(child, 0) << "the upscaler never started";
    HANDLE up = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, (DWORD)child);
    ASSERT_NE(up, nullptr);
    TerminateProcess(pi.hProcess, 9);
    WaitForSingleObject(pi.hProcess, 10000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    const DWORD gone = WaitForSingleObject(up, 10000);
    if (gone != WAIT_OBJECT_0) TerminateProcess(up, 9);
    CloseHandle(up);
    EXPECT_EQ(gone, (DWORD)WAIT_OBJECT_0) << "the upscaler outlived the tool";
    SetEnvironmentVariableW(L"STANDIN_UPSCALER_LOG", nullptr);
}
