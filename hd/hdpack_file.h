// Folder access of the HD pack modules: making a folder and listing one
// sorted bytewise, so that which art wins never depends on the filesystem's
// order. Whole-file reads and rewrites go through common/files.
//
// Nothing here interprets contents; a folder that cannot be listed reads as
// empty and the callers skip it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Creates a folder (an existing one is fine); 1 when it exists afterwards.
int hdpack_make_folder(const char* path);

// One entry of a folder: its name and kind.
struct HdDirEntry {
    std::string name;
    int kind;  // 0 regular file, 1 folder, -1 anything else or unknown
};
// The entries of folder (a path ending in a separator), at most max of them,
// sorted bytewise by name; empty when it cannot be listed. A link counts as
// a regular file when it leads to one; a link to a folder is "anything
// else", so a walk never follows one (a link back up would loop).
std::vector<HdDirEntry> hdpack_list(const char* folder, size_t max = SIZE_MAX);
