// File access of the HD pack modules: whole-file reads of regular files with
// the size checked before reading, writes through a temporary file and a
// rename, and folder listings sorted bytewise so that which art wins never
// depends on the filesystem's order.
//
// Nothing here interprets contents; failures are reported by null or 0 and
// the callers skip the file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads a regular file of at most max bytes into a new malloc buffer (one
// spare zero byte after the data); null when it is not a regular file, is
// larger, or cannot be read whole. The caller frees it.
uint8_t* hdpack_read_file(const char* path, size_t max, size_t* size);

// Writes path whole through "<path>.tmp" and a rename, every write checked;
// 1 on success, else 0 with any earlier file left as it was.
int hdpack_write_file(const char* path, const void* data, size_t n);

// Creates a folder (an existing one is fine); 1 when it exists afterwards.
int hdpack_make_folder(const char* path);

// One entry of a folder: its name and kind.
struct HdDirEntry {
    std::string name;
    int kind;  // 0 regular file, 1 folder, -1 anything else or unknown
};
// The entries of folder (a path ending in a separator), sorted bytewise by
// name; empty when it cannot be listed.
std::vector<HdDirEntry> hdpack_list(const char* folder);
