#include "common/os.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <cstring>

#include "common/os_win32.h"

int os_wide(const char* utf8, wchar_t* out, int size) {
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, out, size);
    return n > 0 ? 1 : 0;
}

namespace {

// The file's identity (volume and index) without following the caller's
// wish to read it; folders are opened too, as the POSIX side stats them.
int identity(const char* path, BY_HANDLE_FILE_INFORMATION* info) {
    wchar_t w[OS_WIDE_MAX];
    if (!os_wide(path, w, OS_WIDE_MAX)) return 0;
    HANDLE h = CreateFileW(w, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 0;
    const BOOL ok = GetFileInformationByHandle(h, info);
    CloseHandle(h);
    return ok ? 1 : 0;
}

}  // namespace

int os_same_file(const char* a, const char* b) {
    BY_HANDLE_FILE_INFORMATION ia, ib;
    if (!identity(a, &ia) || !identity(b, &ib)) return 0;
    return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
           ia.nFileIndexLow == ib.nFileIndexLow;
}

int os_runnable(const char* path) {
    // Windows has no execute bit: a regular file (not a folder, not a
    // device) is all that can be checked before starting it.
    wchar_t w[OS_WIDE_MAX];
    if (!os_wide(path, w, OS_WIDE_MAX)) return 0;
    const DWORD attr = GetFileAttributesW(w);
    return attr != INVALID_FILE_ATTRIBUTES && !(attr & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

void os_utf8_args(int* argc, char*** argv) {
    int n = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &n);
    if (!wide) return;
    // One block for the pointers and the texts; kept for the whole run.
    size_t bytes = sizeof(char*) * (size_t)(n + 1);
    for (int i = 0; i < n; i++) {
        const int len = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        bytes += (size_t)(len > 0 ? len : 1);
    }
    char** out = static_cast<char**>(std::malloc(bytes));
    if (!out) {
        LocalFree(wide);
        return;
    }
    char* text = reinterpret_cast<char*>(out + n + 1);
    char* end = reinterpret_cast<char*>(out) + bytes;
    for (int i = 0; i < n; i++) {
        out[i] = text;
        const int len = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text, (int)(end - text), nullptr, nullptr);
        if (len <= 0) *text = 0;
        text += len > 0 ? len : 1;
    }
    out[n] = nullptr;
    LocalFree(wide);
    *argc = n;
    *argv = out;
}
