// What the Win32 sides of the seams share (only compiled for Windows).
#pragma once
#include <string>

// path as UTF-16 into out; 0 when it is not valid UTF-8.
int os_wide(const char* utf8, std::wstring* out);
