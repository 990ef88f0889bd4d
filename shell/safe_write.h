// The one way the program rewrites a file: the new contents go to
// "<path>.tmp", every write is checked, and only a complete file is renamed
// over the old one, so a crash, a full disk or a failed write leaves the
// previous file intact. It reports failure by its result and shows nothing.
#pragma once
#include <cstddef>
#include <cstdio>

// fill writes the contents to f and returns 0 when something failed.
// Returns 1 when path now holds the new contents, 0 when it is unchanged.
int write_replace(const char* path, int (*fill)(FILE* f, void* ctx), void* ctx);
// The same for a block already in memory.
int write_replace_bytes(const char* path, const void* data, size_t n);
