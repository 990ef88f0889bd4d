// Partition of discovered code into routines: every instruction in exactly
// one routine, each routine named by its entry. A routine owns what its entry
// reaches through local control flow without passing another entry; when two
// routines would share an instruction, that instruction becomes an entry of
// its own, so every jump between routines lands on a routine entry.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "tools/recomp/discover.h"

namespace recomp {

struct Routine {
    uint32_t entry = 0;
    std::vector<uint32_t> insns;  // ascending addresses
};

struct Partition {
    std::vector<Routine> routines;           // ascending by entry
    std::map<uint32_t, uint32_t> owner;      // instruction address -> routine entry
};

// A routine holds at most this many instructions: longer ones are cut into
// pieces, each entered like any routine, so that no single function costs
// the compiler minutes.
constexpr size_t k_routine_max = 512;

// May add entries to p (the splitting points); max_insns 0: no limit.
Partition partition(Program& p, size_t max_insns = k_routine_max);

}  // namespace recomp
