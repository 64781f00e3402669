// The name-length analysis pass and the ranking passes over USER.DAT.
#ifndef VOSTREL_RANKING_RANKING_H_
#define VOSTREL_RANKING_RANKING_H_

#include <cstdint>
#include <string>

constexpr int LEADER_COUNT = 10;

struct RankEntry {
  std::string name;        // padded to longest_name_length, at most 26 characters
  std::string value_text;  // the counter as stored, with the category's spaces
};

struct LeaderList {
  RankEntry entries[LEADER_COUNT];  // entry 0 is rank 1
};

struct RankingState {
  uint16_t longest_name_length = 0;
  LeaderList leaders;
};

extern RankingState ranking;

void reset_ranking_state();

// Scans the user file once: progress, skipped users, longest_name_length.
void analyze_users();

// Fills place run.pass_number of the leader list for run.category and prints
// the end-of-pass line.
void ranking_pass();

#endif  // VOSTREL_RANKING_RANKING_H_
