// The places found in the analysis pass's one scan against ten scans of the
// user file, on many generated files.
#include "ranking/leader_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "door/door.h"
#include "host/sink.h"
#include "ranking/ranking.h"
#include "ranking/user_file_test_util.h"
#include "settings/run_settings.h"
#include "support/program_state.h"
#include "support/ranking_pass_by_scan.h"

namespace {

using user_file_test::RecordBytes;
using user_file_test::ScratchDir;

struct Outcome {
  int exit_code = -1;
  std::string output;
  uint16_t longest_name_length = 0;
  std::vector<std::string> entries;  // name and value text of each place
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  os << "exit " << o.exit_code << " longest " << o.longest_name_length << "\n";
  for (const std::string& e : o.entries) os << "  [" << e << "]\n";
  return os;
}

// The driver's order: analysis, then passes 1 to 10 with the line count
// cleared around them.
Outcome run_passes(bool one_scan) {
  host::StringSink sink;
  // The caller chose the run settings; everything else starts afresh.
  RunSettings kept_run = run;
  TitleValues kept_titles = titles;
  reset_program_state();
  run = kept_run;
  titles = kept_titles;
  session.term_flags = TERM_ANSI | TERM_COLOR;
  console.current_attr = 7;
  console.sink = &sink;
  Outcome outcome;
  try {
    analyze_users();
    // The one scan must be the analysis pass's own: with the file gone, any
    // further read would end the run with its open error.
    if (one_scan) std::filesystem::remove(run.infile);
    console.line_count = 0;
    for (run.pass_number = 1; run.pass_number <= 10; ++run.pass_number) {
      if (one_scan) {
        ranking_pass();
      } else {
        ranking_pass_by_scan();
      }
      console.line_count = 0;
    }
  } catch (const ProgramExit& e) {
    outcome.exit_code = e.code;
  }
  console.sink = nullptr;
  outcome.output = sink.text;
  outcome.longest_name_length = ranking.longest_name_length;
  for (const RankEntry& e : ranking.leaders.entries) {
    outcome.entries.push_back(e.name + "|" + e.value_text);
  }
  return outcome;
}

class FileMaker {
 public:
  explicit FileMaker(uint32_t seed) : random_(seed) {}

  std::string user_file(uint8_t category, size_t counter_offset) {
    static const char* const NAMES[] = {"Al",
                                        "Bob",
                                        "Al  ",
                                        "Al\tSecond",
                                        "al",
                                        "",
                                        " ",
                                        "Carol Ann",
                                        "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
                                        "Dee",
                                        "Eve",
                                        "Fay",
                                        "Gus",
                                        "Hal",
                                        "Ivy",
                                        "Jo",
                                        "Kim",
                                        "Lu",
                                        "Mo",
                                        "Ned",
                                        "O\x01hP",
                                        "Quentin Tarrant",
                                        "Ray",
                                        "Sue",
                                        "Tom",
                                        "Una",
                                        "Vic",
                                        "Wes",
                                        "Xia",
                                        "Yul",
                                        "Zoe",
                                        "\tHidden",
                                        "Al\x02 ",
                                        "Al "};
    static const char* const ODD_VALUES[] = {
        "-1", "-2147483648", "2147483648", "4294967295", "4294967296", "00012", " 7", "+3", "abc",
        "", "99999999999", "1215752191", "2147483647", "12 34", "0", "-0", "\x01h5", "7\t9",
        // White space and TABs before the digits: a TAB ends the cleaned text.
        " \t5", "\t7", "\n\r3", "-\t5", "8\x01", " +6 ",
        // Digits that fill the field and run on into the next ones.
        "123456789012345678901234567890", "000000000000000000000000000042"};
    static const char* const FLAGS[] = {"00000001", "00000040", "00000041", "00000002",
                                        "FFFFFFBE", "",         "41",       "80"};
    static const char* const LEVELS[] = {"19", "20", "21", " 5", "", "-1", "9", "1\x03", "99"};
    (void)category;
    size_t count = pick(8) == 0 ? 200 + pick(300) : pick(40);
    size_t name_pool = 1 + pick(sizeof NAMES / sizeof *NAMES);
    // Many more names than places, each coming back often, so that names
    // leave the kept ten and return.
    size_t numbered_names = pick(3) == 0 ? 11 + pick(70) : 0;
    int spread = 1 + static_cast<int>(pick(pick(2) ? 5 : 1000));  // small spreads give many ties
    std::string file;
    for (size_t i = 0; i < count; ++i) {
      RecordBytes record;
      if (numbered_names != 0 && pick(4) != 0) {
        record.name("User " + std::to_string(pick(numbered_names)));
      } else {
        record.name(NAMES[pick(name_pool)]);
      }
      record.level(pick(3) ? "10" : LEVELS[pick(std::size(LEVELS))]);
      record.flags(pick(6) ? "00000000" : FLAGS[pick(std::size(FLAGS))]);
      std::string value =
          pick(5) ? std::to_string(pick(spread)) : ODD_VALUES[pick(std::size(ODD_VALUES))];
      record.put(counter_offset, value);
      // A counter of another category, which must not count.
      record.put(counter_offset == USER_POSTS_OFFSET ? USER_CREDITS_OFFSET : USER_POSTS_OFFSET,
                 std::to_string(pick(100000)));
      file += record.bytes();
    }
    if (pick(4) == 0) file += std::string(pick(834), '\x03');  // a short last piece
    return file;
  }

  size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }

 private:
  std::mt19937 random_;
};

TEST(OneScanPlaces, GiveWhatTenScansGiveOnGeneratedFiles) {
  static const size_t OFFSETS[] = {USER_POSTS_OFFSET,        USER_DOWNLOAD_BYTES_OFFSET,
                                   USER_UPLOAD_BYTES_OFFSET, USER_LOGONS_OFFSET,
                                   USER_CREDITS_OFFSET,      USER_MINUTES_OFFSET};
  static const int16_t SKIP_LEVELS[] = {20, 20, 20, 0, 10, 100};
  ScratchDir dir;
  int placed_ten = 0;
  int placed_some = 0;
  for (uint32_t seed = 1; seed <= 1500; ++seed) {
    FileMaker maker(seed);
    reset_run_state();
    run.category = static_cast<uint8_t>(1 + maker.pick(6));
    run.skip_level = SKIP_LEVELS[maker.pick(std::size(SKIP_LEVELS))];
    run.outfile = maker.pick(40) ? "bull" : "";
    run.infile = dir.write("USER.DAT", maker.user_file(run.category, OFFSETS[run.category - 1]));
    if (maker.pick(60) == 0) run.infile = dir.file("MISSING.DAT");

    Outcome ten_scans = run_passes(false);
    Outcome one_scan = run_passes(true);
    ASSERT_EQ(one_scan, ten_scans) << "seed " << seed << " category " << int{run.category};
    ASSERT_EQ(one_scan.output, ten_scans.output) << "seed " << seed;
    if (ten_scans.entries[9] != "|") ++placed_ten;
    if (ten_scans.entries[0] != "|" && ten_scans.entries[9] == "|") ++placed_some;
  }
  // The files must exercise both full and partly empty lists.
  EXPECT_GT(placed_ten, 100);
  EXPECT_GT(placed_some, 100);
}

// The selection rule itself, written out as ten scans over a list of
// eligible users, against LeaderScan fed the same users once.
struct Candidate {
  std::string name;
  std::string counter;
  int32_t value;
};

// Index of the user placed at each rank, or -1 for an empty place.
std::vector<int> ranks_by_ten_scans(const std::vector<Candidate>& users) {
  std::vector<int> placed;
  for (int k = 1; k <= LEADER_COUNT; ++k) {
    int entry = -1;
    int32_t entry_value = 0;  // an empty entry counts 0
    for (int i = 0; i < static_cast<int>(users.size()); ++i) {
      if (users[i].value < entry_value) continue;
      bool excluded = false;
      for (int p : placed) excluded = excluded || (p >= 0 && users[p].name == users[i].name);
      if (excluded) continue;
      entry = i;
      entry_value = users[i].value;
    }
    placed.push_back(entry);
  }
  return placed;
}

TEST(OneScanPlaces, FollowTheTenScanRuleOnRandomUsers) {
  std::mt19937 random(7);
  auto pick = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  int full = 0, evictions_possible = 0;
  for (int round = 0; round < 6000; ++round) {
    int names = 1 + pick(pick(2) ? 15 : 60);
    int spread = 1 + pick(pick(3) ? 4 : 200);  // small spreads: ties everywhere
    int count = pick(pick(5) ? 60 : 400);
    std::vector<Candidate> users;
    for (int i = 0; i < count; ++i) {
      int32_t value = pick(10) == 0 ? -1 - pick(3) : pick(spread);
      if (pick(50) == 0) value = pick(2) ? INT32_MAX : INT32_MIN;
      users.push_back({"n" + std::to_string(pick(names)), "c" + std::to_string(i), value});
    }
    LeaderScan scan;
    for (size_t i = 0; i < users.size(); ++i) {
      scan.consider(users[i].name, users[i].counter, users[i].value, static_cast<uint32_t>(i + 1));
    }
    std::vector<int> expected = ranks_by_ten_scans(users);
    SCOPED_TRACE(testing::Message() << "round " << round);
    for (int k = 1; k <= LEADER_COUNT; ++k) {
      int want = expected[k - 1];
      if (want < 0) {
        ASSERT_LT(scan.count(), k);
        continue;
      }
      ASSERT_GE(scan.count(), k);
      const LeaderCandidate& got = scan.place(k);
      ASSERT_EQ(got.user_number, static_cast<uint32_t>(want + 1)) << "rank " << k;
      EXPECT_EQ(got.name_text(), users[want].name);
      EXPECT_EQ(got.counter_text(), users[want].counter);
      EXPECT_EQ(got.value, users[want].value);
    }
    if (expected[LEADER_COUNT - 1] >= 0) ++full;
    if (names > LEADER_COUNT && count > 100) ++evictions_possible;
  }
  EXPECT_GT(full, 1000);
  EXPECT_GT(evictions_possible, 500);
}

TEST(OneScanPlaces, KeepTheBestClaimOfEachNameOnly) {
  // Ten names fill the list; a weak name arriving later cannot push in, but
  // its later record with a value equal to the weakest kept one does, as
  // the latest record wins a tie.
  LeaderScan scan;
  uint32_t n = 0;
  for (int i = 0; i < 10; ++i) scan.consider("N" + std::to_string(i), "x", 10 + i, ++n);
  scan.consider("Late", "", 9, ++n);
  EXPECT_EQ(scan.place(10).name_text(), "N0");
  scan.consider("Late", "", 10, ++n);
  EXPECT_EQ(scan.place(10).name_text(), "Late");
  EXPECT_EQ(scan.place(10).user_number, 12u);
  // N0 has been evicted; its own earlier 10 was below everything kept.
  scan.consider("N9", "", 30, ++n);
  EXPECT_EQ(scan.place(1).name_text(), "N9");
  EXPECT_EQ(scan.count(), 10);
  scan.consider("Neg", "", -1, ++n);
  for (int k = 1; k <= 10; ++k) EXPECT_NE(scan.place(k).name_text(), "Neg");
}

}  // namespace
