// Career statistics per game id and stats.ini. Only the records and the
// file live here; the play watch adds to the counters and the menu and
// launcher show them.
#pragma once

struct CareerStats {
    double play_seconds;
    int missions, best_campaign, objectives, shots_guns, shots_hydras, shots_hellfires, damage, lives_lost,
        picked_up, delivered;
};

CareerStats* stats_for(const char* id);
// The record of id when there is one (a look that adds nothing), else null.
const CareerStats* stats_find(const char* id);
int stats_load(const char* path);
int stats_save(const char* path);
