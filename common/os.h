// The few things Linux and Windows do differently for code that must not
// depend on SDL (the file helpers, the tools): one function per difference,
// with a POSIX side (os_posix.cpp) and a Win32 side (os_win32.cpp), the build
// compiling exactly one. Every path is UTF-8 on both; the Win32 side turns
// it into UTF-16 for the wide API, so names outside the ANSI code page work.
//
// Code that has SDL uses SDL's own functions (path info, directory listing,
// processes, dates) instead; this is only what SDL does not offer or what
// must work without it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// 1 when both paths name the same existing file (a link, another spelling of
// the name); 0 when they differ or either cannot be looked at.
int os_same_file(const char* a, const char* b);

// 1 when path is a regular file this user may start as a program.
int os_runnable(const char* path);

// A console program run in the background for a job (the HD pack builder):
// no stream of ours is handed to it (standard input and output lead
// nowhere; the POSIX side leaves the error stream to the log, the Win32 side
// gives it none, as a program started from Explorer has none to give), and
// no console window opens. It ends when the program ends, however that
// happens (a crash, a kill): on the POSIX side by a signal at the program's
// death (what it starts in turn it must tie to itself), on the Win32 side
// in a job, with whatever it starts, that ends when the program's handle
// to it closes. Call from the main thread. args ends with a null; args[0] is the program. A handle, or
// 0 with the reason in why (size bytes) when it cannot start.
intptr_t os_child_start(const char* const* args, char* why, int size);
// 1 when the child has ended (then *status is its exit status, minus the
// signal's number when a signal ended it, and the handle is gone); 0 while
// it runs.
int os_child_poll(intptr_t child, int* status);
// Ends the child outright, waits for it and lets the handle go.
void os_child_kill(intptr_t child);
// 1 when a program of this name can be found in the PATH's folders (and
// only there), as a shell or the command interpreter would look for it: on
// Windows with the PATHEXT extensions, on POSIX as an executable file.
int os_on_path(const char* name);

// This process's id, to tell its temporary names from another running
// copy's.
unsigned long os_process_id(void);

// A console tool's arguments as UTF-8. POSIX hands them over as they are;
// on Windows main's argv is in the ANSI code page, so they are read again
// from the wide command line. argv stays valid until the program ends.
void os_utf8_args(int* argc, char*** argv);

// A folder path (ending in a separator) that no file or folder can ever be
// made in, by anyone, on any drive: for a program that has nowhere to keep
// its files, so that every save fails and says so rather than landing in
// the current folder or in one the program does not own.
const char* os_nowhere(void);

// The platform side of the file helpers (common/files.h); nothing else
// calls these. Failures give errno values (the Win32 side maps its errors).

// Opens path for reading when it is a regular file of min..max bytes,
// without ever waiting on it (a FIFO, a device). FILE_OK with *f (binary)
// and *size set, or the FileStatus saying why not.
int os_open_regular(const char* path, uint64_t min, uint64_t max, FILE** f, uint64_t* size);

// Creates tmp as a new regular file for writing. Whatever was left at that
// name (a stale file, a link, a FIFO) is removed first and the create is
// exclusive and never follows a link, so nothing planted there is written
// through or waited on. A folder cannot be removed and refuses the save.
FILE* os_temp_create(const char* tmp, int* err);

// Puts the bytes written so far (flushed from f) on the disk.
int os_sync(FILE* f, int* err);

// Replaces to by from in one step; on Windows also refused when to names a
// device.
int os_rename_over(const char* from, const char* to, int* err);

// Removes the file at path: 1 when no file is left at that name (also when
// there was none), 0 with *err when it stays. The Win32 side tries again
// while another program holds the file for a moment, as the rename does.
int os_remove(const char* path, int* err);

// An append: opens path for adding at its end (created when missing, never
// through a link, never waiting on a FIFO, regular files only); a handle,
// or -1 with *err set. Then its size, its last byte, writes at the end
// (all bytes or 0 with *err), cutting it back to a size, and the close.
intptr_t os_append_open(const char* path, int* err);
int os_append_size(intptr_t h, uint64_t* size);
int os_append_last_byte(intptr_t h, uint64_t size, char* c);
int os_append_write(intptr_t h, const void* data, size_t n, int* err);
int os_append_cut(intptr_t h, uint64_t size);
void os_append_close(intptr_t h);

// Windows: 1 when the path names a device instead of a file: a last part
// CON, PRN, AUX, NUL, COM1-9 or LPT1-9 (any case, with any extension or
// trailing spaces), or a path in the device namespace (every \\.\ path;
// a \\?\ one unless a drive or UNC path follows). POSIX: always 0; a FIFO
// or device file there is told apart on the open file instead.
int os_device_name(const char* path);
