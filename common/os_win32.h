// What the Win32 sides of the seams share (only compiled for Windows).
#pragma once

// Longest path the wide calls take, in UTF-16 units with the ending zero.
constexpr int OS_WIDE_MAX = 32768;

// path as UTF-16 into out; 0 when it is not valid UTF-8 or too long.
int os_wide(const char* utf8, wchar_t* out, int size);
