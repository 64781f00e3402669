#include "ranking/ranking.h"

RankingState ranking;

void reset_ranking_state() { ranking = RankingState{}; }
