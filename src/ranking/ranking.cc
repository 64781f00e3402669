/*
 * Keeps a scan's places with the run settings that later decide their reuse.
 */
#include "ranking/ranking.h"

#include "settings/run_settings.h"

RankingState ranking;

void reset_ranking_state() { ranking = RankingState{}; }

void keep_one_scan(const LeaderScan& places, bool complete) {
  ranking.one_scan = {complete, run.category, run.skip_level, run.infile, places};
}
