// Runs a test program's hint-less translation on the stand-in console with
// the interpreter fallback on, and writes the hints rows the fallback
// reported (what the program records in its settings folder), so the
// build can translate the program again with them.
//
//   recomp_fallback_record rtjump|fnptr ROM OUT
#include <cstdio>
#include <set>
#include <string>

#include "platform/m68k/oracle/oracle.h"
#include "rcfp0_recomp.h"
#include "rcj0_recomp.h"
#include "tests/recomp/test_machine.h"
#include "tests/support/testdata.h"

namespace {

std::set<std::string> rows;

void note(uint32_t site, uint32_t target) {
    char b[64];
    oracle_hint_row(site, target, b, sizeof b);
    rows.insert(b);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: recomp_fallback_record rtjump|fnptr ROM OUT\n");
        return 1;
    }
    std::string which = argv[1];
    cpu_lookup_fn lookup = which == "rtjump" ? rcj0_recomp_lookup : which == "fnptr" ? rcfp0_recomp_lookup : nullptr;
    std::vector<uint8_t> rom;
    if (!lookup || !vt::read_file(argv[2], rom)) {
        std::fprintf(stderr, "recomp_fallback_record: no program %s or no file %s\n", argv[1], argv[2]);
        return 1;
    }
    rct::reset(rom);
    cpu_fallback = oracle_fallback;
    oracle_fallback_note = note;
    rct::RunEnd e = rct::run(lookup, 50'000'000);
    if (e.kind != rct::RunEnd::Exit) {
        std::fprintf(stderr, "recomp_fallback_record: %s did not finish (%s at %06X)\n", argv[1], e.message, e.addr);
        return 1;
    }
    oracle_fallback_flush();  // the program's exit ended the last stretch
    std::string text = "# Recorded by the fallback from " + which + "'s translation without hints.\n";
    for (const std::string& r : rows) text += r + "\n";
    std::string tmp = std::string(argv[3]) + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (f && std::fclose(f) != 0) ok = false;
    if (!ok || std::rename(tmp.c_str(), argv[3]) != 0) {
        std::remove(tmp.c_str());
        std::fprintf(stderr, "recomp_fallback_record: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
