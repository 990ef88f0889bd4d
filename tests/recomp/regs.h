// Register-file comparison for the translator's tests. CpuRegs ends in
// padding that member-wise copies need not carry, so records are compared
// field by field, never as bytes.
#pragma once
#include "machine/cpu.h"

namespace rct {

inline bool same_regs(const CpuRegs& x, const CpuRegs& y) {
    for (int i = 0; i < 8; ++i)
        if (x.d[i] != y.d[i] || x.a[i] != y.a[i]) return false;
    return x.other_sp == y.other_sp && x.pc == y.pc && x.x == y.x && x.n == y.n && x.z == y.z && x.v == y.v &&
           x.c == y.c && x.sys == y.sys;
}

}  // namespace rct
