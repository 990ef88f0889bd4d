// Starting the AI upscaler on Windows: one UTF-16 command line, no console
// window, and a job object that takes the upscaler (and whatever it starts)
// down with the tool however the tool ends.
#include <windows.h>

#include <string>

#include "tools/tilesmith/tilesmith.h"

namespace {

std::wstring widen(const std::string& s) {
    if (s.empty()) return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), (int)s.size(), nullptr, 0);
    std::wstring w((size_t)(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.c_str(), (int)s.size(), &w[0], n);
    return w;
}

bool ends_with_nocase(const std::string& s, const char* tail) {
    const size_t n = std::char_traits<char>::length(tail);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; i++) {
        char c = s[s.size() - n + i];
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
        if (c != tail[i]) return false;
    }
    return true;
}

}  // namespace

int ai_run_upscaler(const std::string& upscaler, const std::string& in_dir, const std::string& out_dir,
                    const std::string& model_dir, const std::string& model_name, int* stopped_by) {
    // Windows ends a process with an exit code, never a signal.
    if (stopped_by) *stopped_by = 0;
    std::string cmd = "\"" + upscaler + "\" -i \"" + in_dir + "\" -o \"" + out_dir + "\" -m \"" + model_dir +
                      "\" -n " + model_name + " -s 4 -f png";
    std::wstring app;
    // A launcher script (the CPU upscaler's) only runs inside the command
    // interpreter; /s keeps the quoted line exactly as built above.
    if (ends_with_nocase(upscaler, ".cmd") || ends_with_nocase(upscaler, ".bat")) {
        wchar_t comspec[MAX_PATH];
        const DWORD n = GetEnvironmentVariableW(L"ComSpec", comspec, MAX_PATH);
        if (n == 0 || n >= MAX_PATH) return -1;
        app = comspec;
        cmd = "cmd /d /s /c \"" + cmd + "\"";
    }
    std::wstring wcmd = widen(cmd);
    if (wcmd.empty()) return -1;
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION info = {};
        info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &info, sizeof info);
    }
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    // Suspended until it is in the job, so nothing it starts escapes it.
    if (!CreateProcessW(app.empty() ? nullptr : app.c_str(), &wcmd[0], nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr, nullptr, &si, &pi)) {
        if (job) CloseHandle(job);
        return -1;
    }
    if (job) AssignProcessToJobObject(job, pi.hProcess);
    ResumeThread(pi.hThread);
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = (DWORD)-1;
    const int status = GetExitCodeProcess(pi.hProcess, &code) ? (int)code : -1;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    if (job) CloseHandle(job);
    return status;
}
