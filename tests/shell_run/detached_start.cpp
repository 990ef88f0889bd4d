// Starts a program the way Explorer starts a window program on a
// double-click: no console and no standard handles at all (DETACHED_PROCESS,
// nothing inherited, the three handles given as NULL). Usage:
//   detached_start.exe <program> [arguments...]
// Waits for it and ends with its exit status (255 when it cannot start).
#include <windows.h>

#include <cstdlib>
#include <cwchar>

int main() {
    // Our own command line minus our own name: the rest is the child's,
    // quoted as it came.
    const wchar_t* p = GetCommandLineW();
    if (*p == L'"') {
        p = std::wcschr(p + 1, L'"');
        p = p ? p + 1 : L"";
    } else {
        while (*p && *p != L' ' && *p != L'\t') p++;
    }
    while (*p == L' ' || *p == L'\t') p++;
    if (!*p) return 255;
    wchar_t* cmd = _wcsdup(p);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = nullptr;
    si.hStdOutput = nullptr;
    si.hStdError = nullptr;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, cmd, nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &si, &pi)) {
        std::free(cmd);
        return 255;
    }
    std::free(cmd);
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 255;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return (int)code;
}
