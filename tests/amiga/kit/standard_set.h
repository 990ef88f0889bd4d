// Test kit: the standard set, our own disks carrying every asset a built-in
// table of the program names: the default effect samples, the modules the
// music defaults name, the scene-swap animations and the twelve movie
// programs (the two sunset programs at 38728 and 39512 bytes). Names are
// content hashes, so each named asset ends in 16 filler bytes chosen by
// forge_name.py to make its hash come out as the name; the fillers are
// committed in fillers.inc and a test re-checks every hash.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/amiga/kit/iff_write.h"

namespace kit {

struct NamedAsset {
    const char* name;     // the ContentName it must get
    char kind;            // 's' sample, 'a' animation, 'p' movie program's picture
};
// Every named asset, in a fixed order.
const std::vector<NamedAsset>& standard_names();
// The asset's bytes with its 16 filler bytes (zeros when none is known).
Bytes named_asset(size_t index);
// Where the filler goes: the asset's bytes before its last 16.
uint64_t forge_prefix_state(size_t index);

// The disk images of the standard set; `movie_code` is the code hunk of
// every movie program (our movie program).
std::vector<Bytes> standard_set(const Bytes& movie_code);

// The movies list's program names and required sizes, in list order.
struct MovieRow {
    const char* name;
    uint64_t size;
};
extern const MovieRow standard_movies[12];
extern const char* const standard_modules[9];

}  // namespace kit
