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

// 1 when both paths name the same existing file (a link, another spelling of
// the name); 0 when they differ or either cannot be looked at.
int os_same_file(const char* a, const char* b);

// 1 when path is a regular file this user may start as a program.
int os_runnable(const char* path);

// A console tool's arguments as UTF-8. POSIX hands them over as they are;
// on Windows main's argv is in the ANSI code page, so they are read again
// from the wide command line. argv stays valid until the program ends.
void os_utf8_args(int* argc, char*** argv);
