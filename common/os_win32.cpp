#include "common/os.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/files.h"
#include "common/os_win32.h"

int os_wide(const char* utf8, std::wstring* out) {
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, nullptr, 0);
    if (n <= 0) return 0;
    out->assign((size_t)n, L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, &(*out)[0], n) != n) return 0;
    out->resize((size_t)n - 1);
    return 1;
}

namespace {

// The file's identity (volume serial and file index), opened for its
// attributes only; folders open too, as the POSIX side stats them.
int identity(const char* path, BY_HANDLE_FILE_INFORMATION* info) {
    std::wstring w;
    if (!os_wide(path, &w)) return 0;
    HANDLE h = CreateFileW(w.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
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
    std::wstring w;
    if (os_device_name(path) || !os_wide(path, &w)) return 0;
    const DWORD attr = GetFileAttributesW(w.c_str());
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

namespace {

// One argument as the C runtime's parser reads it back (backslashes count
// only before a quote).
void append_quoted(std::wstring* cmd, const std::wstring& a) {
    if (!cmd->empty()) cmd->push_back(L' ');
    if (!a.empty() && a.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        cmd->append(a);
        return;
    }
    cmd->push_back(L'"');
    size_t slashes = 0;
    for (const wchar_t c : a) {
        if (c == L'\\') {
            slashes++;
            continue;
        }
        cmd->append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
        slashes = 0;
        cmd->push_back(c);
    }
    cmd->append(slashes * 2, L'\\');
    cmd->push_back(L'"');
}

// The job every builder runs in. It ends whatever is in it when its last
// handle closes, and the only handle is this one, which Windows closes
// however the program ends (a crash, End task): the builder cannot go on
// writing into a pack nobody waits for. Made on first use (jobs are only
// started from the main thread) and kept for the life of the program.
HANDLE child_job = nullptr;
bool child_job_tried = false;

HANDLE child_job_get(void) {
    if (child_job_tried) return child_job;
    child_job_tried = true;
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job) return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info = {};
    info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &info, sizeof info)) {
        CloseHandle(job);
        return nullptr;
    }
    child_job = job;
    return child_job;
}

}  // namespace

intptr_t os_child_start(const char* const* args, char* why, int size) {
    std::wstring app, cmd, w;
    for (int i = 0; args[i]; i++) {
        if (!os_wide(args[i], &w)) {
            std::snprintf(why, (size_t)size, "an argument is not UTF-8 text");
            return 0;
        }
        if (i == 0) app = w;
        append_quoted(&cmd, w);
    }
    // No handle of ours is inherited: a program started from Explorer has
    // no standard streams, and asking to pass them on fails there. The
    // console program gets a console of its own that is never shown. It
    // starts suspended and runs only once it is in the job, so nothing it
    // starts can slip out of it.
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(app.c_str(), &cmd[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr,
                        nullptr, &si, &pi)) {
        std::snprintf(why, (size_t)size, "Windows error %lu", (unsigned long)GetLastError());
        return 0;
    }
    // Without a job (none could be made, or the program's own job admits
    // no other) the builder still runs, only not tied to the program: a
    // pack is worth more than the tie.
    const HANDLE job = child_job_get();
    if (job) AssignProcessToJobObject(job, pi.hProcess);
    if (ResumeThread(pi.hThread) == (DWORD)-1) {
        std::snprintf(why, (size_t)size, "Windows error %lu", (unsigned long)GetLastError());
        TerminateProcess(pi.hProcess, 1);
        WaitForSingleObject(pi.hProcess, INFINITE);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        return 0;
    }
    CloseHandle(pi.hThread);
    return (intptr_t)pi.hProcess;
}

int os_child_poll(intptr_t child, int* status) {
    const HANDLE h = (HANDLE)child;
    const DWORD w = WaitForSingleObject(h, 0);
    if (w == WAIT_TIMEOUT) return 0;
    DWORD code = 0;
    *status = w == WAIT_OBJECT_0 && GetExitCodeProcess(h, &code) ? (int)code : -1;
    CloseHandle(h);
    return 1;
}

void os_child_kill(intptr_t child) {
    const HANDLE h = (HANDLE)child;
    TerminateProcess(h, 1);
    WaitForSingleObject(h, INFINITE);
    CloseHandle(h);
}

namespace {

// An environment variable whole (empty when unset).
std::wstring env_wide(const wchar_t* name) {
    const DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
    if (n == 0) return std::wstring();
    std::wstring v((size_t)n, L'\0');
    const DWORD got = GetEnvironmentVariableW(name, &v[0], n);
    if (got == 0 || got >= n) return std::wstring();
    v.resize(got);
    return v;
}

// The parts of a list separated by semicolons, quotes around a part taken
// off (the command interpreter accepts "C:\Program Files\nodejs"), empty
// parts left out.
template <class F>
void each_part(const std::wstring& list, F f) {
    size_t at = 0;
    while (at <= list.size()) {
        size_t end = list.find(L';', at);
        if (end == std::wstring::npos) end = list.size();
        std::wstring part = list.substr(at, end - at);
        if (part.size() >= 2 && part.front() == L'"' && part.back() == L'"') part = part.substr(1, part.size() - 2);
        if (!part.empty() && f(part)) return;
        at = end + 1;
    }
}

}  // namespace

int os_on_path(const char* name) {
    // The PATH's folders alone, each with the extensions the command
    // interpreter tries, as it searches them when a launcher names a
    // program. SearchPathW would also look in the folder of the program
    // that asks, which is no folder the interpreter searches.
    std::wstring w;
    if (!os_wide(name, &w) || w.empty()) return 0;
    std::wstring exts = env_wide(L"PATHEXT");
    if (exts.empty()) exts = L".COM;.EXE;.BAT;.CMD";
    bool found = false;
    each_part(env_wide(L"PATH"), [&](const std::wstring& dir) {
        std::wstring base = dir;
        if (base.back() != L'\\' && base.back() != L'/') base += L'\\';
        base += w;
        each_part(exts, [&](const std::wstring& ext) {
            const DWORD attr = GetFileAttributesW((base + ext).c_str());
            found = attr != INVALID_FILE_ATTRIBUTES && !(attr & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
            return found;
        });
        return found;
    });
    return found ? 1 : 0;
}

unsigned long os_process_id(void) { return (unsigned long)GetCurrentProcessId(); }

namespace {

constexpr int RENAME_TRIES = 5;
constexpr DWORD RENAME_WAIT_MS = 20;

int errno_of(DWORD e) {
    switch (e) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME: return EINVAL;
    default: return EIO;
    }
}

// The refusals of a file another program has open for a moment.
bool held_for_now(DWORD e) {
    return e == ERROR_ACCESS_DENIED || e == ERROR_SHARING_VIOLATION || e == ERROR_LOCK_VIOLATION;
}

bool is_sep(char c) { return c == '\\' || c == '/'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }

// A stream over a handle (the handle then belongs to the stream).
FILE* stream_of(HANDLE h, int flags, const char* mode) {
    const int fd = _open_osfhandle((intptr_t)h, flags);
    if (fd < 0) {
        CloseHandle(h);
        return nullptr;
    }
    FILE* f = _fdopen(fd, mode);
    if (!f) _close(fd);
    return f;
}

}  // namespace

int os_device_name(const char* path) {
    if (is_sep(path[0]) && is_sep(path[1]) && (path[2] == '.' || path[2] == '?') && is_sep(path[3])) {
        if (path[2] == '.') return 1;
        const char* rest = path + 4;
        const bool drive = ((lower(rest[0]) >= 'a' && lower(rest[0]) <= 'z') && rest[1] == ':');
        const bool unc = lower(rest[0]) == 'u' && lower(rest[1]) == 'n' && lower(rest[2]) == 'c' && is_sep(rest[3]);
        if (!drive && !unc) return 1;
    }
    // The last part of the path, up to its first dot (or a stream colon),
    // without trailing spaces: the old DOS device names live in every folder.
    const char* name = path;
    for (const char* p = path; *p; p++)
        if (is_sep(*p) || (*p == ':' && p == path + 1)) name = p + 1;
    size_t n = 0;
    while (name[n] && name[n] != '.' && name[n] != ':') n++;
    while (n > 0 && name[n - 1] == ' ') n--;
    char base[5] = {0, 0, 0, 0, 0};
    if (n < 3 || n > 4) return 0;
    for (size_t i = 0; i < n; i++) base[i] = lower(name[i]);
    static const char* const three[] = {"con", "prn", "aux", "nul"};
    if (n == 3) {
        for (const char* d : three)
            if (std::strcmp(base, d) == 0) return 1;
        return 0;
    }
    return (std::strncmp(base, "com", 3) == 0 || std::strncmp(base, "lpt", 3) == 0) && base[3] >= '1' &&
           base[3] <= '9';
}

int os_open_regular(const char* path, uint64_t min, uint64_t max, FILE** f, uint64_t* size) {
    // A device is refused by its name before anything is opened: opening
    // one (a console, a serial port, a pipe) may wait or have effects.
    if (os_device_name(path)) return FILE_NOT_REGULAR;
    std::wstring w;
    if (!os_wide(path, &w)) return FILE_MISSING;
    const DWORD attr = GetFileAttributesW(w.c_str());
    if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY)) return FILE_NOT_REGULAR;
    HANDLE h = CreateFileW(w.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return FILE_MISSING;
    // Checked again on the open handle, which cannot be swapped any more.
    int status = FILE_OK;
    BY_HANDLE_FILE_INFORMATION info;
    LARGE_INTEGER n;
    if (GetFileType(h) != FILE_TYPE_DISK) status = FILE_NOT_REGULAR;
    else if (!GetFileInformationByHandle(h, &info) || !GetFileSizeEx(h, &n)) status = FILE_READ_FAILED;
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) status = FILE_NOT_REGULAR;
    else if (n.QuadPart < 0 || (uint64_t)n.QuadPart < min || (uint64_t)n.QuadPart > max) status = FILE_BAD_SIZE;
    if (status != FILE_OK) {
        CloseHandle(h);
        return status;
    }
    FILE* stream = stream_of(h, _O_RDONLY | _O_BINARY, "rb");
    if (!stream) return FILE_READ_FAILED;
    *f = stream;
    *size = (uint64_t)n.QuadPart;
    return FILE_OK;
}

FILE* os_temp_create(const char* tmp, int* err) {
    if (os_device_name(tmp)) {
        *err = EINVAL;
        return nullptr;
    }
    std::wstring w;
    if (!os_wide(tmp, &w)) {
        *err = EINVAL;
        return nullptr;
    }
    // A stale file or a link left at the name goes (a link itself, never
    // what it points to); a folder stays and makes the create fail.
    if (!DeleteFileW(w.c_str())) {
        const DWORD e = GetLastError();
        if (e != ERROR_FILE_NOT_FOUND && e != ERROR_PATH_NOT_FOUND && e != ERROR_ACCESS_DENIED) {
            *err = errno_of(e);
            return nullptr;
        }
    }
    // CREATE_NEW never opens what is there, a link included.
    HANDLE h = CreateFileW(w.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *err = errno_of(GetLastError());
        return nullptr;
    }
    if (GetFileType(h) != FILE_TYPE_DISK) {
        *err = EINVAL;
        CloseHandle(h);
        return nullptr;
    }
    FILE* f = stream_of(h, _O_WRONLY | _O_BINARY, "wb");
    if (!f) {
        *err = EIO;
        DeleteFileW(w.c_str());
    }
    return f;
}

int os_sync(FILE* f, int* err) {
    const HANDLE h = (HANDLE)_get_osfhandle(_fileno(f));
    if (h != INVALID_HANDLE_VALUE && FlushFileBuffers(h)) return 1;
    *err = errno_of(GetLastError());
    return 0;
}

int os_rename_over(const char* from, const char* to, int* err) {
    std::wstring wf, wt;
    if (os_device_name(to) || !os_wide(from, &wf) || !os_wide(to, &wt)) {
        *err = EINVAL;
        return 0;
    }
    // Atomic on one volume; write-through so the rename is on the disk when
    // this returns, as the data already is. A virus scanner or the search
    // indexer often holds a just-written file for a moment: a refusal is
    // tried again a few times before the save is given up.
    DWORD e = 0;
    for (int attempt = 0; attempt < RENAME_TRIES; attempt++) {
        if (attempt) Sleep(RENAME_WAIT_MS);
        if (MoveFileExW(wf.c_str(), wt.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 1;
        e = GetLastError();
        if (!held_for_now(e)) break;
    }
    *err = errno_of(e);
    return 0;
}

intptr_t os_append_open(const char* path, int* err) {
    std::wstring w;
    if (os_device_name(path) || !os_wide(path, &w)) {
        *err = EINVAL;
        return -1;
    }
    // The link itself is opened, never what it points to, and refused below.
    HANDLE h = CreateFileW(w.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *err = errno_of(GetLastError());
        return -1;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
        *err = EINVAL;
        CloseHandle(h);
        return -1;
    }
    return (intptr_t)h;
}

int os_append_size(intptr_t h, uint64_t* size) {
    LARGE_INTEGER n;
    if (!GetFileSizeEx((HANDLE)h, &n) || n.QuadPart < 0) return 0;
    *size = (uint64_t)n.QuadPart;
    return 1;
}

int os_append_last_byte(intptr_t h, uint64_t size, char* c) {
    if (size == 0) return 0;
    OVERLAPPED at = {};
    at.Offset = (DWORD)(size - 1);
    at.OffsetHigh = (DWORD)((size - 1) >> 32);
    DWORD got = 0;
    return ReadFile((HANDLE)h, c, 1, &got, &at) && got == 1;
}

int os_append_write(intptr_t h, const void* data, size_t n, int* err) {
    LARGE_INTEGER zero = {};
    if (!SetFilePointerEx((HANDLE)h, zero, nullptr, FILE_END)) {
        *err = errno_of(GetLastError());
        return 0;
    }
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const DWORD chunk = n > 0x40000000 ? 0x40000000 : (DWORD)n;
        DWORD put = 0;
        if (!WriteFile((HANDLE)h, p, chunk, &put, nullptr)) {
            *err = errno_of(GetLastError());
            return 0;
        }
        if (put == 0) {
            *err = EIO;
            return 0;
        }
        p += put;
        n -= put;
    }
    return 1;
}

int os_append_cut(intptr_t h, uint64_t size) {
    LARGE_INTEGER at;
    at.QuadPart = (LONGLONG)size;
    return SetFilePointerEx((HANDLE)h, at, nullptr, FILE_BEGIN) && SetEndOfFile((HANDLE)h);
}

void os_append_close(intptr_t h) { CloseHandle((HANDLE)h); }

int os_remove(const char* path, int* err) {
    std::wstring w;
    if (os_device_name(path) || !os_wide(path, &w)) {
        *err = EINVAL;
        return 0;
    }
    // A scanner or the indexer holding a just-written file without delete
    // sharing lets it go in a moment: a refusal is tried again, as for a
    // rename.
    DWORD e = 0;
    for (int attempt = 0; attempt < RENAME_TRIES; attempt++) {
        if (attempt) Sleep(RENAME_WAIT_MS);
        if (DeleteFileW(w.c_str())) return 1;
        e = GetLastError();
        if (e == ERROR_FILE_NOT_FOUND) return 1;
        if (!held_for_now(e)) break;
    }
    *err = errno_of(e);
    return 0;
}

// The null device in the device namespace: no folder can be made under it,
// and every file helper refuses such a path before opening anything. A
// plain "/dev/null/" would be C:\dev\null\ on the current drive.
const char* os_nowhere(void) { return "\\\\.\\NUL\\"; }
