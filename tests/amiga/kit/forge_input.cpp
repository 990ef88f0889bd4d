// Prints, for every named asset of the standard set, its name, the hash
// state before its 16 filler bytes and the number its hash must reach, as
// input for forge_name.py:
//   amiga_forge_input | python3 tests/amiga/kit/forge_name.py > tests/amiga/kit/fillers.inc
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "tests/amiga/kit/standard_set.h"

int main() {
    const auto& names = kit::standard_names();
    for (size_t i = 0; i < names.size(); i++)
        std::printf("%s %016" PRIX64 " %s\n", names[i].name, kit::forge_prefix_state(i), names[i].name + 1);
    return 0;
}
