#include "tools/recomp/discover.h"

#include <algorithm>
#include <cstdio>

namespace recomp {

namespace {

std::string hex6(uint32_t a) {
    char b[16];
    std::snprintf(b, sizeof b, "%06X", a & 0xFFFFFF);
    return b;
}

// What is known of an address register: nothing, a constant (LEA of a
// table), or "somewhere in the table at T" (after (An)+ or ADDA).
struct AVal {
    uint8_t kind = 0;  // 0 unknown, 1 constant, 2 derived from base
    uint32_t v = 0;
    bool operator==(const AVal&) const = default;
};
struct ARegs {
    AVal a[8];
    bool operator==(const ARegs&) const = default;
};

AVal meet(const AVal& x, const AVal& y) {
    if (x == y) return x;
    if (x.kind && y.kind && x.v == y.v) return AVal{2, x.v};
    return AVal{};
}

// The state after one instruction.
ARegs transfer(const Insn& in, ARegs s) {
    auto kill = [&](unsigned r) { s.a[r & 7] = AVal{}; };
    auto drift = [&](unsigned r) { if (s.a[r].kind) s.a[r] = AVal{2, s.a[r].v}; };
    for (const Ea* e : {&in.src, &in.dst})
        if (e->mode == EA_POST || e->mode == EA_PRE) drift(e->reg);
    switch (in.op) {
    case Op::Lea:
        if (in.src.mode == EA_ABSW || in.src.mode == EA_ABSL || in.src.mode == EA_PCD16)
            s.a[in.dst.reg] = AVal{1, in.src.addr & 0xFFFFFF};
        else kill(in.dst.reg);
        break;
    case Op::Movea:
        if (in.src.mode == EA_IMM) s.a[in.dst.reg] = AVal{1, (in.sz == 2 ? (uint32_t)(int32_t)(int16_t)in.src.imm : in.src.imm) & 0xFFFFFF};
        else kill(in.dst.reg);
        break;
    case Op::Adda: case Op::Suba: drift(in.dst.reg); break;
    case Op::Addq: case Op::Subq: if (in.dst.mode == EA_A) drift(in.dst.reg); break;
    case Op::Exg: if (in.mem_to_reg != 0x28) { kill(in.ry); if (in.mem_to_reg == 0x29) kill(in.rx); } break;
    case Op::Movem: if (in.mem_to_reg) for (int r = 8; r < 16; ++r) if (in.mask >> r & 1) kill((unsigned)r); break;
    case Op::Link: case Op::Unlk: kill(in.rx); break;
    case Op::MoveUsp: if (in.mem_to_reg) kill(in.rx); break;
    case Op::Bsr: case Op::Jsr:
        // Calls may change the scratch registers; A2-A6 are taken as kept,
        // as compilers and most hand-written code do.
        kill(0); kill(1); kill(7);
        break;
    default: break;
    }
    return s;
}

struct Walker {
    Program& p;
    const Hints& h;
    const Patches& pt;
    std::vector<uint32_t> work;
    std::set<uint32_t> resolved_sites;
    std::set<uint32_t> scanned;     // addresses already tried as pointer runs
    std::set<uint32_t> table_bases; // tables already read at their jumps
    std::map<uint32_t, ARegs> state;  // address registers before each instruction

    // Forward propagation of known address registers over local edges;
    // routine entries know nothing.
    void flow_registers() {
        state.clear();
        std::vector<uint32_t> q;
        for (uint32_t e : p.entries)
            if (p.insns.count(e)) { state[e] = ARegs{}; q.push_back(e); }
        for (uint32_t c : h.code)
            if (p.insns.count(c) && !state.count(c)) { state[c] = ARegs{}; q.push_back(c); }
        while (!q.empty()) {
            uint32_t a = q.back();
            q.pop_back();
            auto it = p.insns.find(a);
            if (it == p.insns.end() || it->second.op == Op::Invalid) continue;
            ARegs out = transfer(it->second, state[a]);
            auto le = p.local.find(a);
            if (le == p.local.end()) continue;
            for (uint32_t t : le->second) {
                if (p.entries.count(t) || !p.insns.count(t)) continue;
                auto st = state.find(t);
                if (st == state.end()) { state[t] = out; q.push_back(t); continue; }
                ARegs m;
                for (int r = 0; r < 8; ++r) m.a[r] = meet(st->second.a[r], out.a[r]);
                if (!(m == st->second)) { st->second = m; q.push_back(t); }
            }
        }
    }

    AVal areg_at(uint32_t at, unsigned r) const {
        auto it = state.find(at);
        return it == state.end() ? AVal{} : it->second.a[r & 7];
    }

    bool codeable(uint32_t a) const {
        return !(a & 1) && is_rom_address(p, a) && !h.is_data(a);
    }

    void push(uint32_t a, uint32_t from) {
        a &= 0xFFFFFF;
        if (a >= 0xFF0000) return;  // work RAM: the dispatcher runs it
        if (!codeable(a)) {
            p.notes.push_back("target " + hex6(a) + " from " + hex6(from) + " is not code; left to the dispatcher");
            return;
        }
        if (!p.insns.count(a)) work.push_back(a);
    }

    void edge(uint32_t from, uint32_t to) {
        to &= 0xFFFFFF;
        if (to < 0xFF0000 && codeable(to)) p.local[from].push_back(to);
        push(to, from);
    }

    void call(uint32_t from, uint32_t to) {
        to &= 0xFFFFFF;
        if (to < 0xFF0000 && codeable(to)) p.entries.insert(to);
        push(to, from);
    }

    void visit(uint32_t a) {
        if (p.insns.count(a)) return;
        Insn in = decode(p.img, a);
        if (in.op == Op::Invalid) {
            char b[96];
            std::snprintf(b, sizeof b, "%s at %06X (opcode %04X)", in.error.c_str(), a, in.opcode);
            p.errors.push_back(b);
            p.insns[a] = in;
            return;
        }
        if (in.flow == Flow::Refused) {
            p.errors.push_back(std::string(op_name(in.op)) + " at " + hex6(a) +
                               " cannot be translated (it needs exception processing)");
            p.insns[a] = in;
            return;
        }
        p.insns[a] = in;
        uint32_t next = (a + in.len) & 0xFFFFFF;
        switch (in.flow) {
        case Flow::Next: edge(a, next); break;
        case Flow::Branch: edge(a, in.target); break;
        case Flow::CondBranch: edge(a, in.target); edge(a, next); break;
        case Flow::Call: call(a, in.target); edge(a, next); break;
        case Flow::CallComputed: edge(a, next); break;
        case Flow::Jump: case Flow::Return: case Flow::Refused: break;
        }
        auto pr = pt.rows.find(a);
        if (pr != pt.rows.end())
            for (uint32_t g : pr->second.gotos) edge(a, g);
    }

    void drain() {
        while (!work.empty()) {
            uint32_t a = work.back();
            work.pop_back();
            visit(a);
        }
    }

    // The instruction that falls through into a, when known.
    const Insn* prev(uint32_t a) const {
        auto it = p.insns.lower_bound(a);
        if (it == p.insns.begin()) return nullptr;
        --it;
        const Insn& in = it->second;
        if (in.op == Op::Invalid || ((in.addr + in.len) & 0xFFFFFF) != a) return nullptr;
        if (in.flow != Flow::Next) return nullptr;
        return &in;
    }

    // A candidate jump-table target is believable when a few instructions
    // from it decode cleanly.
    bool plausible(uint32_t t) const {
        if (!codeable(t)) return false;
        uint32_t a = t;
        for (int i = 0; i < 6; ++i) {
            Insn in = decode(p.img, a);
            if (in.op == Op::Invalid || in.flow == Flow::Refused || !p.img.holds(a, in.len)) return false;
            if (in.flow == Flow::Branch || in.flow == Flow::Jump || in.flow == Flow::Return) return true;
            a += in.len;
        }
        return true;
    }

    // Where a register's value came from in the instructions just before
    // the site: an address known at translation time (LEA abs / LEA d16(PC)).
    bool known_areg(uint32_t site, unsigned areg, uint32_t& base) const {
        AVal v = areg_at(site, areg);
        if (!v.kind) return false;
        base = v.v;
        return true;
    }

    uint32_t limit_for(uint32_t site, uint32_t dflt) const {
        auto it = h.table_counts.find(site);
        return it == h.table_counts.end() ? dflt : it->second;
    }

    // Word-offset table: MOVE.W tbl(PC,Dn),Dn ; JMP base(PC,Dn.W).
    bool word_table(const Insn& j, std::vector<uint32_t>& out) {
        if (j.src.xreg >= 8) return false;
        const Insn* in = prev(j.addr);
        for (int k = 0; in && k < 3; ++k, in = prev(in->addr)) {
            if (in->dst.mode == EA_D && in->dst.reg == j.src.xreg) {
                if (!(in->op == Op::Move && in->sz == 2)) return false;
                uint32_t tbl;
                if (in->src.mode == EA_PCIDX || in->src.mode == EA_PCD16) tbl = in->src.addr & 0xFFFFFF;
                else if (in->src.mode == EA_IDX && known_areg(in->addr, in->src.reg, tbl)) tbl = (tbl + (uint32_t)in->src.disp) & 0xFFFFFF;
                else return false;
                table_bases.insert(tbl);
                uint32_t count = limit_for(j.addr, 1024);
                bool counted = h.table_counts.count(j.addr) != 0;
                uint32_t lowest = 0xFFFFFFFF;
                for (uint32_t i = 0; i < count; ++i) {
                    uint32_t at = tbl + 2 * i;
                    if (!counted && at >= lowest) break;
                    if (!p.img.holds(at, 2)) break;
                    uint32_t t = (jump_base(j) + (uint32_t)(int32_t)(int16_t)p.img.word(at)) & 0xFFFFFF;
                    if (!counted && !plausible(t)) break;
                    out.push_back(t);
                    if (t > tbl) lowest = std::min(lowest, t);
                }
                return !out.empty();
            }
        }
        return false;
    }

    uint32_t jump_base(const Insn& j) const {
        if (j.src.mode == EA_PCIDX) return j.src.addr & 0xFFFFFF;
        uint32_t b = 0;
        known_areg(j.addr, j.src.reg, b);
        return (b + (uint32_t)j.src.disp) & 0xFFFFFF;
    }

    // BRA table: JMP base(PC,Dn) into a row of BRA (or JMP abs) instructions.
    bool bra_table(const Insn& j, std::vector<uint32_t>& out) {
        uint32_t a = jump_base(j);
        uint32_t count = limit_for(j.addr, 1024);
        for (uint32_t i = 0; i < count && codeable(a); ++i) {
            Insn in = decode(p.img, a);
            if (!(in.op == Op::Bra || (in.op == Op::Jmp && in.flow == Flow::Branch))) break;
            out.push_back(a);
            a += in.len;
        }
        return !out.empty();
    }

    // Long pointer table: MOVEA.L tbl(PC,Dn),An or MOVEA.L d(Am,Dn),An after
    // LEA tbl,Am ; JMP (An) / JSR (An).
    bool long_table(const Insn& j, std::vector<uint32_t>& out) {
        unsigned an = j.src.reg;
        const Insn* in = prev(j.addr);
        for (int k = 0; in && k < 4; ++k, in = prev(in->addr)) {
            if (in->dst.mode == EA_A && in->dst.reg == an) {
                if (!(in->op == Op::Movea && in->sz == 4)) return false;
                uint32_t tbl;
                if (in->src.mode == EA_PCIDX || in->src.mode == EA_ABSL || in->src.mode == EA_ABSW) tbl = in->src.addr & 0xFFFFFF;
                else if ((in->src.mode == EA_IDX || in->src.mode == EA_D16) && known_areg(in->addr, in->src.reg, tbl)) tbl = (tbl + (uint32_t)in->src.disp) & 0xFFFFFF;
                else if ((in->src.mode == EA_IND || in->src.mode == EA_POST) && known_areg(in->addr, in->src.reg, tbl)) {}
                else return false;
                table_bases.insert(tbl);
                uint32_t count = limit_for(j.addr, 256);
                bool counted = h.table_counts.count(j.addr) != 0;
                for (uint32_t i = 0; i < count; ++i) {
                    uint32_t at = tbl + 4 * i;
                    if (!p.img.holds(at, 4)) break;
                    if (!counted && p.insns.count(at)) break;
                    uint32_t t = p.img.lng(at) & 0xFFFFFF;
                    if (!counted && !plausible(t)) break;
                    out.push_back(t);
                }
                return !out.empty();
            }
        }
        return false;
    }

    // Stricter than plausible(): all code reachable from t by branches,
    // calls and fall-through (up to a bound, stopping at known code)
    // decodes cleanly, never starts inside a known instruction and holds no
    // all-zero word (ORI.B #0,D0: padding). Anything else, or more code than
    // the bound, is doubt.
    bool clean_code(uint32_t t) const {
        std::set<uint32_t> seen;
        std::vector<uint32_t> todo{t};
        while (!todo.empty()) {
            uint32_t a = todo.back() & 0xFFFFFF;
            todo.pop_back();
            if (a >= 0xFF0000 || p.insns.count(a) || seen.count(a)) continue;
            if (!codeable(a) || inside_known(a) || seen.size() >= 2000) return false;
            seen.insert(a);
            Insn in = decode(p.img, a);
            if (in.op == Op::Invalid || in.flow == Flow::Refused || !p.img.holds(a, in.len)) return false;
            if (in.opcode == 0x0000) return false;
            for (uint32_t b = a + 2; b < a + in.len; b += 2)
                if (p.insns.count(b) || h.is_data(b)) return false;
            uint32_t next = a + in.len;
            switch (in.flow) {
            case Flow::Next: case Flow::CallComputed: todo.push_back(next); break;
            case Flow::Branch: todo.push_back(in.target); break;
            case Flow::CondBranch: case Flow::Call: todo.push_back(in.target); todo.push_back(next); break;
            default: break;
            }
        }
        return true;
    }

    // True when a lies inside a decoded instruction without starting it.
    bool inside_known(uint32_t a) const {
        auto it = p.insns.lower_bound(a);
        if (it != p.insns.end() && it->first == a) return false;
        if (it == p.insns.begin()) return false;
        --it;
        return a < it->first + it->second.len;
    }

    // Addresses the code takes: LEA and PEA of an absolute or PC-relative
    // address, MOVEA.L of an immediate, absolute and PC-relative operands.
    std::set<uint32_t> taken_addresses() const {
        std::set<uint32_t> out;
        for (const auto& [a, in] : p.insns) {
            if (in.op == Op::Invalid) continue;
            // Word and byte operands name tables of another kind.
            if (in.sz == 1 || in.sz == 2) continue;
            for (const Ea* e : {&in.src, &in.dst})
                if (e->mode == EA_ABSW || e->mode == EA_ABSL || e->mode == EA_PCD16 || e->mode == EA_PCIDX)
                    out.insert(e->addr & 0xFFFFFF);
            if (in.op == Op::Movea && in.sz == 4 && in.src.mode == EA_IMM) out.insert(in.src.imm & 0xFFFFFF);
        }
        return out;
    }

    // The referenced runs of code pointers; true when new code was found.
    bool scan_pointer_runs() {
        bool more = false;
        const std::set<uint32_t> taken = taken_addresses();
        for (uint32_t t : taken) {
            // The vector table and the cartridge header are not the program's.
            if (t < 0x200) continue;
            if ((t & 1) || !is_rom_address(p, t) || h.is_data(t) || scanned.count(t) || table_bases.count(t)) continue;
            scanned.insert(t);
            std::vector<uint32_t> run;
            for (uint32_t at = t; p.img.holds(at, 4); at += 4) {
                if (p.insns.count(at) || inside_known(at) || p.insns.count(at + 2)) break;
                // Another address the code takes starts another table.
                if (at != t && (taken.count(at) || table_bases.count(at))) break;
                uint32_t v = p.img.lng(at);
                if (v < 0x200 || (v & 1) || !is_rom_address(p, v)) break;
                if (!p.insns.count(v) && !clean_code(v)) break;
                run.push_back(v);
            }
            if (run.size() < 2) continue;
            p.notes.push_back("code pointers at " + hex6(t) + ": " + std::to_string(run.size()) + ", taken as routine entries");
            ++p.referenced_runs.tables;
            p.referenced_runs.targets += (uint32_t)run.size();
            for (uint32_t v : run) {
                if (!p.insns.count(v)) more = true;
                call(t, v);
            }
        }
        return more;
    }

    void resolve(const Insn& j) {
        std::vector<uint32_t> t;
        auto hint = h.jumps.find(j.addr);
        if (hint != h.jumps.end()) t.assign(hint->second.begin(), hint->second.end());
        std::vector<uint32_t> found;
        Program::TableCount* kind = nullptr;
        if (j.src.mode == EA_PCIDX || (j.src.mode == EA_IDX && [&] { uint32_t b; return known_areg(j.addr, j.src.reg, b); }())) {
            if (word_table(j, found)) kind = &p.word_tables;
            else {
                found.clear();
                if (bra_table(j, found)) kind = &p.branch_tables;
            }
        } else if (j.src.mode == EA_IND) {
            AVal v = areg_at(j.addr, j.src.reg);
            if (v.kind == 1 && plausible(v.v)) found.push_back(v.v);
            else if (long_table(j, found)) kind = &p.loaded_tables;
        }
        if (kind) {
            ++kind->tables;
            kind->targets += (uint32_t)found.size();
        }
        t.insert(t.end(), found.begin(), found.end());
        std::sort(t.begin(), t.end());
        t.erase(std::unique(t.begin(), t.end()), t.end());
        if (t.empty())
            p.notes.push_back(std::string("computed ") + op_name(j.op) + " at " + hex6(j.addr) +
                              " not resolved; left to the dispatcher");
        std::vector<uint32_t>& keep = p.computed[j.addr];
        for (uint32_t x : t) {
            if (x >= 0xFF0000 || !codeable(x)) continue;
            keep.push_back(x);
            if (j.op == Op::Jsr) call(j.addr, x);
            else edge(j.addr, x);
        }
    }
};

}  // namespace

bool discover(Program& p, const Hints& hints, const Patches& patches, bool use_vectors) {
    Walker w{p, hints, patches, {}, {}, {}, {}, {}};
    if (use_vectors) {
        for (uint32_t v : {4u, 0x78u}) {
            if (!p.img.holds(v, 4)) continue;
            uint32_t a = p.img.lng(v) & 0xFFFFFF;
            if (w.codeable(a)) { p.entries.insert(a); w.push(a, v); }
            else p.notes.push_back("vector at " + hex6(v) + " points to " + hex6(a) + ", not code");
        }
    }
    for (uint32_t e : hints.entries) { p.entries.insert(e); w.push(e, e); }
    for (uint32_t c : hints.code) w.push(c, c);
    for (;;) {
        w.drain();
        bool more = false;
        std::vector<uint32_t> sites;
        for (auto& [a, in] : p.insns)
            if ((in.flow == Flow::Jump || in.flow == Flow::CallComputed) && !w.resolved_sites.count(a))
                sites.push_back(a);
        if (!sites.empty()) w.flow_registers();
        for (uint32_t s : sites) {
            w.resolved_sites.insert(s);
            w.resolve(p.insns[s]);
            more = true;
        }
        if (!more && w.work.empty() && !w.scan_pointer_runs()) break;
    }
    // Code addresses from hints that no routine reaches become entries.
    for (uint32_t c : hints.code) {
        bool reached = false;
        for (auto& [from, tos] : p.local)
            if (std::find(tos.begin(), tos.end(), c) != tos.end()) { reached = true; break; }
        if (!reached && p.insns.count(c)) p.entries.insert(c);
    }
    // Overlapping decodes: an instruction starting inside another one.
    uint32_t end = 0, owner = 0;
    for (auto& [a, in] : p.insns) {
        if (a < end)
            p.notes.push_back("overlap: instruction at " + hex6(a) + " lies inside the instruction at " + hex6(owner));
        if (a + in.len > end) { end = a + in.len; owner = a; }
    }
    for (auto& [a, v] : p.local) {
        std::sort(v.begin(), v.end());
        v.erase(std::unique(v.begin(), v.end()), v.end());
    }
    return p.errors.empty();
}

std::string table_report(const Program& p) {
    char b[320];
    std::snprintf(b, sizeof b,
                  "code-pointer tables: %u word-offset (%u targets), %u branch rows (%u targets), "
                  "%u long loaded and indexed (%u targets), %u long by reference (%u targets)\n",
                  p.word_tables.tables, p.word_tables.targets, p.branch_tables.tables, p.branch_tables.targets,
                  p.loaded_tables.tables, p.loaded_tables.targets, p.referenced_runs.tables,
                  p.referenced_runs.targets);
    return b;
}

}  // namespace recomp
