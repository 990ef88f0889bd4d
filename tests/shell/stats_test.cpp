// Career statistics slots, in a process of their own so the table starts
// empty: ids cut to 15 characters, the eighth record shared by every id
// beyond eight and never written under their names, saves that cannot be
// made.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "shell/stats.h"
#include "tests/support/testdata.h"

namespace {

std::string slurp(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

int sections(const std::string& text) {
    int n = 0;
    for (size_t i = 0; (i = text.find("\n[", i)) != std::string::npos; i++) n++;
    return n;
}

TEST(StatsSlots, LongIdsTheNinthIdAndFailedSaves) {
    vt::TempDir dir;
    const std::string in = dir / "in.ini", out = dir / "out.ini";
    { std::ofstream(in) << "[abcdefghijklmnopqrst]\nmissions = 4\n"; }
    ASSERT_EQ(stats_load(in.c_str()), 1);
    // The 20-character section landed under its first 15 characters; the
    // full id is another record.
    EXPECT_EQ(stats_for("abcdefghijklmno")->missions, 4);
    CareerStats* full = stats_for("abcdefghijklmnopqrst");
    EXPECT_EQ(full->missions, 0);
    EXPECT_NE(full, stats_for("abcdefghijklmno"));
    ASSERT_EQ(stats_save(out.c_str()), 1);
    std::string text = slurp(out);
    EXPECT_EQ(sections(text), 2);
    EXPECT_NE(text.find("\n[abcdefghijklmno]\n"), std::string::npos);
    EXPECT_EQ(text.find("abcdefghijklmnop"), std::string::npos);

    // Eight ids fill the table; a ninth shares the eighth's record.
    for (const char* id : {"g3", "g4", "g5", "g6", "g7", "g8"}) stats_for(id)->objectives = 1;
    CareerStats* ninth = stats_for("ninth");
    EXPECT_EQ(ninth, stats_for("g8"));
    ninth->delivered = 5;
    // A section beyond the eighth id writes into the eighth record too.
    { std::ofstream(in) << "[tenth]\npicked_up = 7\n"; }
    ASSERT_EQ(stats_load(in.c_str()), 1);
    EXPECT_EQ(stats_for("g8")->picked_up, 7);
    ASSERT_EQ(stats_save(out.c_str()), 1);
    text = slurp(out);
    EXPECT_EQ(sections(text), 8);
    EXPECT_EQ(text.find("ninth"), std::string::npos);
    EXPECT_EQ(text.find("tenth"), std::string::npos);
    EXPECT_NE(text.find("\n[g8]\nplay_seconds = 0\nshots_guns = 0\nshots_hydras = 0\nshots_hellfires = 0\n"
                        "missions = 0\nbest_campaign = 0\nobjectives = 1\ndamage = 0\nlives_lost = 0\npicked_up = 7\n"
                        "delivered = 5\n"),
              std::string::npos);

    // Nowhere to write: 0.
    EXPECT_EQ(stats_save((dir / "missing/stats.ini").c_str()), 0);
    EXPECT_EQ(stats_save(dir.path.c_str()), 0);
    EXPECT_EQ(stats_load((dir / "nothing.ini").c_str()), 0);
}

}  // namespace
