// The play watch in a whole run of the program on the first stand-in: an
// input script flies the first level, fires, winches two aboard and lands
// them at the base while the turret's hits cost armour and a life; a poke
// takes the enemy group's last unit and another moves on to the next
// level. stats.ini then holds exactly what happened, the event sounds and
// autosaves show in the log and the states folder.
#include <cmath>
#include <cstdio>
#include <map>

#include "standin_fixture.h"

using standin_run::Standin;
using standin_run::slurp;

namespace {

std::map<std::string, double> section(const std::string& text, const std::string& id) {
    std::map<std::string, double> keys;
    size_t at = text.find("[" + id + "]\n");
    if (at == std::string::npos) return keys;
    std::istringstream in(text.substr(at + id.size() + 3));
    std::string line;
    while (std::getline(in, line) && !line.empty() && line[0] != '[') {
        const size_t eq = line.find(" = ");
        if (eq != std::string::npos) keys[line.substr(0, eq)] = std::stod(line.substr(eq + 3));
    }
    return keys;
}

}  // namespace

TEST_F(Standin, PlayWatchCountsAFlight) {
    const fs::path script = root / "inputs.txt";
    {
        std::ofstream f(script);
        f << "10 S\n12\n";                                                        // take off
        for (int k = 0; k < 5; k++) f << 30 + 4 * k << " A\n" << 32 + 4 * k << "\n";  // five gun rounds
        f << "50 B\n52\n54 B\n56\n58 C\n60\n";                                    // two Hydras, a Hellfire
        f << "62 L\n112 U\n117\n";  // over the pick-up point: two winched aboard
        f << "157 RD\n230 R\n287\n";  // to the base: both unloaded
        f << "340 D\n400\n";          // down past the rescue group
    }
    // The enemy group is taken at pass 450 (the stand-in's request word,
    // 1 + the objective's index), the next level comes at pass 520.
    vt::RunResult r = run({"--frames", "720", "--campaign", "1", "--inputs", script.string(), "--poke", "450:FF0176:2",
                           "--poke", "520:FF0172:1", rom},
                          {"SA_SFX_DEBUG=1", "SA_DMG_LOG=1", "SA_POS_LOG=1"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string log = r.out + r.err;
    const fs::path folder = root / "data" / "SarnelVantorHD";
    const auto s = section(slurp(folder / "stats.ini"), "sarnel");
    ASSERT_FALSE(s.empty()) << slurp(folder / "stats.ini");

    // The armour the game's own hits took, from the damage hook's log, but
    // for the hit that cost the life; and the passes the watch saw in play,
    // from the first pass that read the minimap (one after the snapshot
    // pass) to the last.
    std::vector<unsigned long long> lost, pos;
    std::vector<std::pair<unsigned long long, int>> hits;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        unsigned long long f = 0;
        int d = 0, left = 0, x = 0, y = 0;
        char kind[16];
        if (std::sscanf(line.c_str(), "life lost frame %llu", &f) == 1) lost.push_back(f);
        else if (std::sscanf(line.c_str(), "hit %d -> %d (%15[a-z], %*[^)]) frame %llu", &d, &left, kind, &f) == 4)
            hits.emplace_back(f, left);
        else if (std::sscanf(line.c_str(), "pos %d %d frame %llu", &x, &y, &f) == 3) pos.push_back(f);
    }
    ASSERT_EQ(lost.size(), 1u) << log;
    EXPECT_GT(hits.size(), 10u);
    int taken = 0;
    for (const auto& [frame, left] : hits)
        if (frame + 1 != lost[0]) taken += left;
    ASSERT_FALSE(pos.empty());
    EXPECT_EQ(pos.back() - pos.front() + 1, pos.size()) << "the run left play";
    const double seconds = (double)(pos.back() + 1 - pos.front()) / 60.0;

    const std::map<std::string, double> want = {
        {"shots_guns", 5},  {"shots_hydras", 2},      {"shots_hellfires", 1}, {"picked_up", 2},
        {"delivered", 2},   {"lives_lost", 1},        {"objectives", 1},      {"best_campaign", 2},
        {"damage", taken},
        // The first level counts once play starts, the second when it comes.
        {"missions", 2},
    };
    for (const auto& [key, value] : want) EXPECT_EQ(s.at(key), value) << key;
    EXPECT_NEAR(s.at("play_seconds"), seconds, 0.5);

    for (const char* line : {"event 1001 objective done +", "event 1002 mission start +", "event 1004 life lost +",
                             "Autosaved: mission start", "Autosaved: 2. ENEMY complete"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    EXPECT_TRUE(log.find("event 1005 rescue call far +") != std::string::npos ||
                log.find("event 1006 rescue call near +") != std::string::npos);
    // Three autosaves: two mission starts and the objective.
    for (const char* f : {"sarnel_auto1.state", "sarnel_auto2.state", "sarnel_auto3.state"})
        EXPECT_TRUE(fs::exists(folder / "states" / f)) << f;
}
