// The event's one scan for all six categories against the single run's
// ranking, done by the literal rule of ten full scans for one category at a
// time, on random boards of both user file formats.
#include "event/event_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/random_users.h"
#include "door/door.h"
#include "host/files.h"
#include "host/sink.h"
#include "ranking/ranking.h"
#include "ranking/user_file_test_util.h"
#include "settings/run_settings.h"
#include "support/program_state.h"
#include "support/ranking_pass_by_scan.h"

namespace {

struct Ranked {
  uint16_t longest_name_length = 0;
  std::vector<std::string> entries;  // "name|value" of each place
  bool operator==(const Ranked&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Ranked& r) {
  os << "longest " << r.longest_name_length << "\n";
  for (const std::string& e : r.entries) os << "  [" << e << "]\n";
  return os;
}

Ranked entries_of(uint16_t longest, const LeaderList& leaders) {
  Ranked r;
  r.longest_name_length = longest;
  for (const RankEntry& e : leaders.entries) r.entries.push_back(e.name + "|" + e.value_text);
  return r;
}

// A single run's analysis pass and its ten ranking passes, each a full scan.
Ranked single_run(const std::string& path, uint8_t category, int16_t skip_level) {
  host::StringSink sink;
  reset_program_state();
  console.sink = &sink;
  run.infile = path;
  run.outfile = "unused";
  run.category = category;
  run.skip_level = skip_level;
  analyze_users();
  for (run.pass_number = 1; run.pass_number <= 10; ++run.pass_number) ranking_pass_by_scan();
  Ranked r = entries_of(ranking.longest_name_length, ranking.leaders);
  console.sink = nullptr;
  reset_program_state();
  return r;
}

EventScan event_scan(const std::string& path, int16_t skip_level,
                     const std::vector<uint8_t>& categories) {
  host::File file = host::open_for_reading(path);
  EXPECT_TRUE(file.is_open()) << path;
  host::FileReader reader(file);
  EventScan scan = scan_user_file(reader, skip_level, categories);
  return scan;
}

const std::vector<uint8_t> ALL_SIX = {CATEGORY_POSTERS, CATEGORY_DOWNLOADERS, CATEGORY_UPLOADERS,
                                      CATEGORY_CALLERS, CATEGORY_CREDITS,     CATEGORY_MINUTES};

TEST(EventScan, AllSixFromOneScanMatchTheSingleRunOnRandomBoards) {
  user_file_test::ScratchDir dir;
  for (board::UserFormat format : {board::UserFormat::kUserDat, board::UserFormat::kUserTab}) {
    for (uint64_t seed = 1; seed <= 6; ++seed) {
      const std::string path = dir.file("users-" + std::to_string(seed));
      // Few users keep the longest name small; more give ties and repeats.
      ASSERT_TRUE(board::write_random_users(path, seed * 37, seed, format));
      for (int16_t skip_level : {int16_t{0}, int16_t{20}, int16_t{89}, int16_t{100}}) {
        EventScan scan = event_scan(path, skip_level, ALL_SIX);
        ASSERT_EQ(scan.places.size(), ALL_SIX.size());
        for (size_t i = 0; i < ALL_SIX.size(); ++i) {
          const uint8_t category = ALL_SIX[i];
          Ranked expected = single_run(path, category, skip_level);
          Ranked got = entries_of(scan.longest_name_length,
                                  leader_list(scan.places[i], category, scan.longest_name_length));
          EXPECT_EQ(got, expected)
              << "format " << static_cast<int>(format) << " seed " << seed << " level "
              << skip_level << " category " << static_cast<int>(category);
        }
      }
    }
  }
}

// The order and repetition of the categories asked for change nothing: each
// bulletin gets its own places, in the order asked for.
TEST(EventScan, EachBulletinGetsItsOwnPlacesInTheOrderAskedFor) {
  user_file_test::ScratchDir dir;
  const std::string path = dir.file("USER.DAT");
  ASSERT_TRUE(board::write_random_users(path, 500, 7));
  const std::vector<uint8_t> asked = {CATEGORY_MINUTES, CATEGORY_POSTERS, CATEGORY_MINUTES};
  EventScan mixed = event_scan(path, 89, asked);
  ASSERT_EQ(mixed.places.size(), 3u);
  for (size_t i = 0; i < asked.size(); ++i) {
    EventScan alone = event_scan(path, 89, {asked[i]});
    EXPECT_EQ(entries_of(mixed.longest_name_length,
                         leader_list(mixed.places[i], asked[i], mixed.longest_name_length)),
              entries_of(alone.longest_name_length,
                         leader_list(alone.places[0], asked[i], alone.longest_name_length)));
  }
  // Minutes and posters rank differently on this board, so a mix-up shows.
  EXPECT_NE(entries_of(0, leader_list(mixed.places[0], CATEGORY_MINUTES, 0)),
            entries_of(0, leader_list(mixed.places[1], CATEGORY_POSTERS, 0)));
}

// The longest name counts only users that are ranked at all: not the
// deleted, the inactive, or those at the skip level and above.
TEST(EventScan, LongestNameCountsOnlyTheUsersNotLeftOut) {
  using user_file_test::RecordBytes;
  user_file_test::ScratchDir dir;
  std::string file =
      RecordBytes().name("Al").level("10").flags("00000000").posts("5").bytes() +
      RecordBytes().name("Deleted Long Name").level("10").flags("00000001").bytes() +
      RecordBytes().name("Inactive Long Name").level("10").flags("00000040").bytes() +
      RecordBytes().name("The Sysop Himself").level("90").flags("00000000").bytes() +
      RecordBytes().name("Bea").level("20").flags("00000000").posts("7").bytes();
  const std::string path = dir.write("USER.DAT", file);
  EventScan scan = event_scan(path, 90, {CATEGORY_POSTERS});
  EXPECT_EQ(scan.longest_name_length, 3);
  ASSERT_EQ(scan.places[0].count(), 2);
  EXPECT_EQ(scan.places[0].place(1).name_text(), "Bea");
  EXPECT_EQ(scan.places[0].place(2).name_text(), "Al");
}

}  // namespace
