// Code discovery: which addresses of a cartridge image are 68000 code.
// Starts from the reset vector and the level-6 autovector (plus hint entries),
// follows branches, calls and fall-through, and resolves the usual
// computed-jump idioms (word-offset tables, BRA tables, long pointer tables).
// It does not guess beyond those idioms: what it cannot see must come from
// a hints file, and an unresolved jump is left to the run-time dispatcher.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/recomp/datafile.h"
#include "tools/recomp/decode.h"

namespace recomp {

struct Program {
    Image img;
    std::map<uint32_t, Insn> insns;
    std::set<uint32_t> entries;                          // routine entries
    std::map<uint32_t, std::vector<uint32_t>> local;     // control edges that stay in a routine
    std::map<uint32_t, std::vector<uint32_t>> computed;  // computed JMP/JSR site -> resolved targets
    // Code-pointer tables found statically, by idiom: tables resolved and
    // targets taken (the translator's report gives the counts).
    struct TableCount { uint32_t tables = 0, targets = 0; };
    TableCount word_tables;      // word offsets: MOVE.W tbl(PC,Dn),Dn ; JMP/JSR base(PC,Dn)
    TableCount branch_tables;    // JMP/JSR base(PC,Dn) into a row of BRA / JMP abs
    TableCount loaded_tables;    // MOVEA.L tbl(...),An ; JMP/JSR (An): tables loaded and indexed
    TableCount referenced_runs;  // runs of code pointers at an address the code takes
    std::vector<std::string> errors;                     // fatal: translation fails
    std::vector<std::string> notes;                      // overlaps, unresolved jumps, odd targets
};

// Code lives in the cartridge area only; work RAM code is the dispatcher's.
inline bool is_rom_address(const Program& p, uint32_t a) { return a < p.img.size && a < 0x400000; }

std::string table_report(const Program& p);

// Discovers code from the image's vectors (reset at 4, level 6 at 0x78) and
// the hints' entries and code addresses. When nothing else is left, runs of
// aligned longwords at an address some instruction takes (LEA, MOVEA.L #,
// an absolute or PC-relative operand) whose every value is an even ROM
// address starting clean code become routine entries, two or more at a
// time; anything doubtful ends a run (a table missed is left to the
// run-time fallback, data translated as code would be worse). Returns false when errors is not
// empty (a refused or undecodable instruction was reached).
bool discover(Program& p, const Hints& hints, const Patches& patches, bool use_vectors = true);

}  // namespace recomp
