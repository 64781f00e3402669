// The name-length analysis pass and the ranking passes over the user file
// (USER.DAT or user.tab, user_source.h).
#ifndef VOSTREL_RANKING_RANKING_H_
#define VOSTREL_RANKING_RANKING_H_

#include <cstdint>
#include <span>
#include <string>

#include "ranking/leader_scan.h"

struct RankEntry {
  std::string name;        // padded to longest_name_length, at most 26 characters
  std::string value_text;  // the counter as stored, with the category's spaces
};

struct LeaderList {
  RankEntry entries[LEADER_COUNT];  // entry 0 is rank 1
};

// The places that the analysis pass found in its own scan, for the ranking
// passes to take instead of reading the file again.
struct OneScanPlaces {
  bool complete = false;  // the analysis scan ran to the end of the file
  uint8_t category = 0;
  int16_t skip_level = 0;
  std::string infile;
  LeaderScan places;
};

struct RankingState {
  uint16_t longest_name_length = 0;
  LeaderList leaders;
  OneScanPlaces one_scan;
};

extern RankingState ranking;

void reset_ranking_state();

// Keeps the places of a scan of run.infile for run.category at
// run.skip_level; `complete` when the scan ranked a category and read the
// file to its end.
void keep_one_scan(const LeaderScan& places, bool complete);

// Scans the user file once: progress, skipped users, longest_name_length.
void analyze_users();

// Fills place k (1 to LEADER_COUNT) of `leaders` for `category` from the
// places of one scan, names padded to `width`; places 1 to k-1 must be
// filled already.
void take_place(LeaderList& leaders, const LeaderScan& places, uint8_t category, uint16_t width,
                int k);
// The same for place k of `entries`, for `places` of k places or more.
void take_place(std::span<RankEntry> entries, const LeaderScan& places, uint8_t category,
                uint16_t width, int k);
// The whole leader list, as the ten ranking passes leave it.
LeaderList leader_list(const LeaderScan& places, uint8_t category, uint16_t width);

struct RankCategoryInfo;
// Ends the run with its message and the usage text when the user file or the
// output name is missing.
void check_ranking_file_names();
// The end-of-pass line of the category, with run.pass_number.
void print_pass_line(const RankCategoryInfo& category);

// Fills place run.pass_number of the leader list for run.category and prints
// the end-of-pass line. Takes the place from the places that the analysis
// pass's scan found; when that scan ranked another file, category or skip
// level (or none), scans the user file once for the places first.
void ranking_pass();

#endif  // VOSTREL_RANKING_RANKING_H_
