#include "tools/recomp/partition.h"

namespace recomp {

Partition partition(Program& p, size_t max_insns) {
    Partition out;
    // Instructions no entry reaches (a hint's code address that is only a
    // target of other hints) still need a home: they become entries too.
    for (;;) {
        out.owner.clear();
        bool split = false;
        std::vector<uint32_t> stack;
        for (uint32_t e : p.entries) {
            if (!p.insns.count(e) || p.insns[e].op == Op::Invalid) continue;
            if (out.owner.count(e)) continue;
            stack.assign(1, e);
            out.owner[e] = e;
            while (!stack.empty()) {
                uint32_t a = stack.back();
                stack.pop_back();
                auto it = p.local.find(a);
                if (it == p.local.end()) continue;
                for (uint32_t t : it->second) {
                    if (!p.insns.count(t)) continue;
                    if (p.entries.count(t)) continue;
                    auto o = out.owner.find(t);
                    if (o == out.owner.end()) { out.owner[t] = e; stack.push_back(t); }
                    else if (o->second != e) { p.entries.insert(t); split = true; }
                }
            }
        }
        for (auto& [a, in] : p.insns)
            if (in.op != Op::Invalid && !out.owner.count(a)) { p.entries.insert(a); split = true; break; }
        if (!split) {
            // The compiler's cost grows faster than a routine's length, so a
            // long one is cut into pieces: every max_insns-th instruction
            // (by address) that is not an entry yet becomes one, and the
            // flow between the pieces goes through their entries as between
            // any two routines.
            std::map<uint32_t, size_t> sizes;
            for (auto& [a, e] : out.owner) ++sizes[e];
            std::map<uint32_t, size_t> seen;
            for (auto& [a, e] : out.owner) {
                if (!max_insns || sizes[e] <= max_insns) continue;
                size_t k = seen[e]++;
                if (k >= max_insns && k % max_insns == 0 && !p.entries.count(a)) { p.entries.insert(a); split = true; }
            }
            // The cut fell on entries alone: take the first instruction past
            // the limit that is none.
            if (!split)
                for (auto& [e, n] : sizes) {
                    if (!max_insns || n <= max_insns) continue;
                    size_t k = 0;
                    for (auto& [a, o] : out.owner)
                        if (o == e && k++ >= max_insns && !p.entries.count(a)) { p.entries.insert(a); split = true; break; }
                    if (split) break;
                }
        }
        if (!split) break;
    }
    std::map<uint32_t, Routine> by_entry;
    for (auto& [a, e] : out.owner) {
        Routine& r = by_entry[e];
        r.entry = e;
        r.insns.push_back(a);
    }
    for (auto& [e, r] : by_entry) out.routines.push_back(std::move(r));
    return out;
}

}  // namespace recomp
