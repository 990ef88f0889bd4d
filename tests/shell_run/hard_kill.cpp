// Ends a program outright while a child it started runs, as a crash or
// Task Manager's End task does (TerminateProcess: nothing of the program
// runs after it), and tells whether the child ended with it. Usage:
//   hard_kill.exe <child's file name> <program> [arguments...]
// The program is started as detached_start.exe starts it (no console, no
// standard handles). Ends with 0 when the child was gone within a second,
// 1 when it outlived the program (it is then ended here), 2 when no such
// child ran within three minutes while the program did, 255 when the
// program could not start.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace {

// The first running process of that file name whose parent is parent,
// opened to be waited on and ended; null when there is none.
HANDLE child_named(DWORD parent, const wchar_t* name) {
    const HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return nullptr;
    PROCESSENTRY32W e = {};
    e.dwSize = sizeof e;
    HANDLE found = nullptr;
    for (BOOL ok = Process32FirstW(snap, &e); ok && !found; ok = Process32NextW(snap, &e)) {
        if (e.th32ParentProcessID == parent && _wcsicmp(e.szExeFile, name) == 0)
            found = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, e.th32ProcessID);
    }
    CloseHandle(snap);
    return found;
}

}  // namespace

int main() {
    // Our own command line minus our own name; then the child's name, and
    // the rest is the program's, quoted as it came.
    const wchar_t* p = GetCommandLineW();
    if (*p == L'"') {
        p = std::wcschr(p + 1, L'"');
        p = p ? p + 1 : L"";
    } else {
        while (*p && *p != L' ' && *p != L'\t') p++;
    }
    while (*p == L' ' || *p == L'\t') p++;
    const wchar_t* name_end = p;
    while (*name_end && *name_end != L' ' && *name_end != L'\t') name_end++;
    wchar_t name[MAX_PATH] = {};
    if (name_end == p || name_end - p >= MAX_PATH) return 255;
    std::wmemcpy(name, p, (size_t)(name_end - p));
    p = name_end;
    while (*p == L' ' || *p == L'\t') p++;
    if (!*p) return 255;
    wchar_t* cmd = _wcsdup(p);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION pi = {};
    const BOOL started = CreateProcessW(nullptr, cmd, nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &si, &pi);
    std::free(cmd);
    if (!started) return 255;
    CloseHandle(pi.hThread);

    HANDLE child = nullptr;
    for (int waited = 0; !child && waited < 180000; waited += 50) {
        if (WaitForSingleObject(pi.hProcess, 50) == WAIT_OBJECT_0) break;
        child = child_named(pi.dwProcessId, name);
    }
    if (!child) {
        std::printf("hard_kill: no %ls ran while the program did\n", name);
        TerminateProcess(pi.hProcess, 1);
        CloseHandle(pi.hProcess);
        return 2;
    }
    TerminateProcess(pi.hProcess, 1);
    WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hProcess);
    const DWORD w = WaitForSingleObject(child, 1000);
    if (w != WAIT_OBJECT_0) {
        std::printf("hard_kill: %ls outlived the program by a second\n", name);
        TerminateProcess(child, 1);
        WaitForSingleObject(child, INFINITE);
        CloseHandle(child);
        return 1;
    }
    CloseHandle(child);
    std::printf("hard_kill: %ls ended with the program\n", name);
    return 0;
}
