// Line reading for the shell's small text files (settings.ini, controls.ini,
// stats.ini): a line longer than the buffer is dropped whole, so its tail is
// never taken for a line of its own.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// A settings, controls or statistics file larger than this is refused whole
// (the defaults take over): none of them comes near it.
constexpr uint64_t INI_FILE_MAX = 1u << 20;

// Reads the next line that fits in buf (newline kept when present); false
// at the end of the file.
bool read_text_line(FILE* f, char* buf, size_t size);
