/*
 * Writes small user files into a scratch directory, runs the ranking passes over them and compares
 * the leader entries, the printed text and the exit code. The parameterised tests run once with
 * ranking_pass() and once with ranking_pass_by_scan(), so one set of expectations holds both to
 * the same result. The later tests call the passes by hand, to reach states a plain run does not.
 * Settings, places and console are global, so the fixture resets them before each test. A normal
 * run calls analyze_users() first, which also measures the name width the passes pad to.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/door.h"
#include "host/sink.h"
#include "ranking/rank_category.h"
#include "ranking/ranking.h"
#include "ranking/user_file_test_util.h"
#include "settings/program_texts.h"
#include "settings/run_settings.h"
#include "support/failing_reader.h"
#include "support/program_state.h"
#include "support/ranking_pass_by_scan.h"

namespace {

using user_file_test::RecordBytes;
using user_file_test::ScratchDir;

// The defaults make a user who can be placed: level 10 is below the fixture's skip level of 20,
// and no status flag is set.
std::string poster(const std::string& name, const std::string& posts,
                   const std::string& level = "10", const std::string& flags = "00000000") {
  return user_file_test::user(name, level, USER_POSTS_OFFSET, posts, flags);
}

struct Entry {
  std::string name;
  std::string value_text;
  bool operator==(const Entry&) const = default;
};

// Used by gtest when a comparison fails; the quotes make the padding blanks at the end of a text
// visible.
std::ostream& operator<<(std::ostream& os, const Entry& e) {
  return os << '"' << e.name << "\" \"" << e.value_text << '"';
}

// A run of the passes as the driver makes it: the analysis pass, then the
// ten ranking passes, by the one scan or by ten scans of their own.
class RankingRun : public ::testing::TestWithParam<bool> {
 protected:
  // One test calls this again between its cases, so it has to set up everything a run needs. The
  // outfile must not be empty, or the first pass ends the run with code 1.
  void SetUp() override {
    reset_program_state();
    console.sink = &sink;
    console.current_attr = 7;
    run.outfile = "bull";
    run.skip_level = 20;
    run.category = CATEGORY_POSTERS;
  }
  // The console outlives the fixture that owns the sink, so the pointer must not stay behind.
  void TearDown() override { console.sink = nullptr; }

  bool one_scan() const { return GetParam(); }

  // Returns the exit code, or -1 after a complete run.
  int rank(const std::string& bytes) {
    run.infile = dir.write("USER.DAT", bytes);
    try {
      analyze_users();
      sink.text.clear();  // the analysis output has tests of its own
      // The loop counts in the global setting itself, because that is where a pass finds out which
      // place it has to fill.
      for (run.pass_number = 1; run.pass_number <= 10; ++run.pass_number) {
        if (one_scan()) {
          ranking_pass();
        } else {
          ranking_pass_by_scan();
        }
      }
    } catch (const ProgramExit& e) {
      // The exit arrives as an exception, so the passes after it do not run and the sink keeps
      // what was printed up to there.
      return e.code;
    }
    return -1;
  }

  static std::vector<Entry> entries() {
    std::vector<Entry> list;
    for (const RankEntry& e : ranking.leaders.entries) list.push_back({e.name, e.value_text});
    return list;
  }

  // The ten entries: those given, the rest empty.
  static std::vector<Entry> expect(std::vector<Entry> filled) {
    // The added entries have two empty strings, which is what a place that nobody took looks like.
    filled.resize(LEADER_COUNT);
    return filled;
  }

  host::StringSink sink;
  ScratchDir dir;
};

TEST_P(RankingRun, NoEligibleUserLeavesAllEmptyAndPrintsTenLines) {
  EXPECT_EQ(rank(poster("Deleted", "5", "10", "00000001") + poster("Boss", "9", "20")), -1);
  EXPECT_EQ(entries(), expect({}));
  EXPECT_EQ(sink.text,
            "\nBest Poster #1 Found\nBest Poster #2 Found\nBest Poster #3 Found"
            "\nBest Poster #4 Found\nBest Poster #5 Found\nBest Poster #6 Found"
            "\nBest Poster #7 Found\nBest Poster #8 Found\nBest Poster #9 Found"
            "\nBest Poster #10 Found");
}

// Bob's 12 leads. Amy and Charlie tie at 5, and Charlie's record comes later, so he goes first.
// Dee at level 19 is just under the skip level, and a value of 0 still earns a place; Eve's -4
// does not, nor does Gone, who has a status flag set. Names are padded to seven characters, so Bob
// gets four blanks, while Charlie, already that long, still gets one.
TEST_P(RankingRun, PlacesByValueTiesToTheLaterRecord) {
  // Longest counted name is "Charlie" (7); "Skipper" is at the skip level.
  std::string file = poster("Amy", "5") + poster("Bob", "12") + poster("Charlie", "5") +
                     poster("Dee", "0", "19") + poster("Skipper Longname", "99", "20") +
                     poster("Eve", "-4") + poster("Gone", "50", "1", "00000040");
  EXPECT_EQ(rank(file), -1);
  EXPECT_EQ(entries(),
            expect({{"Bob    ", "12 "}, {"Charlie ", "5 "}, {"Amy    ", "5 "}, {"Dee    ", "0 "}}));
}

// A name is cut at its first TAB and loses its trailing blanks, so four of the records are the
// same Ann. Her best value, 95, takes the first place; the second goes to Ben's 50, although 90,
// 80 and 70 are larger, because those records bear a name already placed.
TEST_P(RankingRun, ExclusionIsByNameSoADuplicateNeverPlacesTwice) {
  std::string file = poster("Ann", "90") + poster("Ben", "50") + poster("Ann", "80") +
                     poster("Ann\tOther", "70") + poster("Ann  ", "95");
  EXPECT_EQ(rank(file), -1);
  EXPECT_EQ(entries(), expect({{"Ann ", "95 "}, {"Ben ", "50 "}}));
}

// In 32 bits Wrap (2^32 + 5) would count as 5 and Big (2^31) as negative. An empty counter is
// worth 0 and is placed. The entry shows the stored text, not the capped value, so Huge keeps its
// twenty nines.
TEST_P(RankingRun, CountersRankByTheirWholeValueAndNegativesAreNeverPlaced) {
  // Past 2^31 and 2^32 nothing wraps; past 2^63 values saturate, so the
  // later of the two largest wins their tie.
  std::string file = poster("Neg", "-1") + poster("Big", "2147483648") +
                     poster("Wrap", "4294967301") + poster("Max", "2147483647") +
                     poster("Zero", "") + poster("Huge", "99999999999999999999") +
                     poster("Top", "9223372036854775807") + poster("Min", "-9223372036854775808") +
                     poster("Less", "-99999999999999999999");
  EXPECT_EQ(rank(file), -1);
  EXPECT_EQ(entries(), expect({{"Top ", "9223372036854775807"},
                               {"Huge ", "99999999999999999999"},
                               {"Wrap ", "4294967301"},
                               {"Big ", "2147483648"},
                               {"Max ", "2147483647"},
                               {"Zero ", " "}}));
}

TEST_P(RankingRun, PadsNamesToTheLongestAndKeepsA25CharacterNameWhole) {
  std::string file =
      poster("ABCDEFGHIJKLMNOPQRSTUVWXY", "3") + poster("Bob", "2") + poster("Tenletters", "1");
  EXPECT_EQ(rank(file), -1);
  EXPECT_EQ(entries(), expect({{"ABCDEFGHIJKLMNOPQRSTUVWXY ", "3 "},
                               {"Bob                      ", "2 "},
                               {"Tenletters               ", "1 "}}));
}

TEST_P(RankingRun, TenPlacesAtMostFromMany) {
  std::string file;
  for (int i = 1; i <= 12; ++i) file += poster("U" + std::to_string(i), std::to_string(i * 10));
  EXPECT_EQ(rank(file), -1);
  std::vector<Entry> want;
  // The values run from 10 to 120, so U1 and U2 are left over. The list has ten entries already
  // and needs no filling up.
  for (int i = 12; i >= 3; --i) {
    // Two-character counters get one space.
    want.push_back({"U" + std::to_string(i) + " ", std::to_string(i * 10) + (i < 10 ? " " : "")});
  }
  EXPECT_EQ(entries(), want);
}

TEST_P(RankingRun, EachCategoryReadsItsCounterAndAddsItsSpaces) {
  struct Case {
    uint8_t category;
    size_t offset;
    std::string line;  // end-of-pass line 1 on a colour terminal, after the analysis pass
    // The blanks depend on the visible width: \x01 and the byte after it do not count, so the
    // three bytes of "\x01h7" get a blank where "123" gets none. Callers get two blanks up to
    // three digits; credits are filled to eight characters, with at least one blank, so an empty
    // counter becomes eight blanks.
    std::vector<std::pair<std::string, std::string>> values;  // counter, value text
  } cases[] = {
      {CATEGORY_POSTERS,
       USER_POSTS_OFFSET,
       "\n\x1b[34mBest Poster \x1b[37m#1 \x1b[34mFound",
       {{"12", "12 "}, {"123", "123"}, {"\x01h7", "\x01h7 "}, {"\x01h\x01r999", "\x01h\x01r999"}}},
      {CATEGORY_DOWNLOADERS,
       USER_DOWNLOAD_BYTES_OFFSET,
       "\n\x1b[34mBest Downloader \x1b[37m#1 \x1b[34mFound",
       {{"1", "1"}, {"1234567", "1234567"}}},
      {CATEGORY_UPLOADERS,
       USER_UPLOAD_BYTES_OFFSET,
       "\n\x1b[34mBest Uploader \x1b[37m#1 \x1b[34mFound",
       {{"123456", "123456 "}, {"1234567", "1234567"}}},
      {CATEGORY_CALLERS,
       USER_LOGONS_OFFSET,
       "\n\x1b[37mBest Caller \x1b[34m#1 Found",
       {{"1", "1  "}, {"123", "123  "}, {"1234", "1234"}}},
      {CATEGORY_CREDITS,
       USER_CREDITS_OFFSET,
       "\n\x1b[34mBest Credit Monger \x1b[37m#1 \x1b[34mFound",
       {{"1234", "1234    "}, {"12345678", "12345678 "}, {"", "        "}}},
      {CATEGORY_MINUTES,
       USER_MINUTES_OFFSET,
       "\n\x1b[34mBest Minute Meister \x1b[37m#1 \x1b[34mFound",
       {{"5", "5"}}},
  };
  for (const Case& c : cases) {
    for (const auto& [counter, value_text] : c.values) {
      // The cases share one test, so the places of the case before must be cleared. The category
      // has to be set after this call, which puts it back to posters.
      SetUp();
      session.term_flags = TERM_ANSI | TERM_COLOR;
      run.category = c.category;
      // Another counter with a larger value must not count.
      std::string record = user_file_test::user("Al", "1", c.offset, counter);
      std::string other =
          RecordBytes()
              .name("Bo")
              .level("1")
              .flags("0")
              .put(c.offset == USER_POSTS_OFFSET ? USER_CREDITS_OFFSET : USER_POSTS_OFFSET, "99999")
              .bytes();
      // Al's record must come second: where his counter is empty or starts with \x01 it is worth
      // 0, as is Bo's in that field, and the later record wins the tie.
      EXPECT_EQ(rank(other + record), -1);
      // The category is a uint8_t, which a stream would print as a character; int{} makes it a
      // number.
      EXPECT_EQ(ranking.leaders.entries[0].name, "Al ") << int{c.category} << counter;
      EXPECT_EQ(ranking.leaders.entries[0].value_text, value_text) << int{c.category} << counter;
      EXPECT_EQ(sink.text.substr(0, c.line.size()), c.line) << int{c.category};
    }
  }
}

TEST_P(RankingRun, MissingOutfileIsReportedByTheFirstPass) {
  run.outfile.clear();
  EXPECT_EQ(rank(poster("Al", "1")), 1);
  std::string plain_usage;
  // The expected text drops each \x01 together with the byte after it, since no terminal flags are
  // set here and the colour codes print nothing.
  for (const char* p = usage_text; *p; ++p) {
    if (*p == '\x01') {
      ++p;
    } else {
      plain_usage += *p;
    }
  }
  EXPECT_EQ(sink.text, "\nFilename not specified\n" + plain_usage);
}

TEST_P(RankingRun, ItsFileNameMessageHasNoNormalCode) {
  session.term_flags = TERM_ANSI | TERM_COLOR;
  run.outfile.clear();
  EXPECT_EQ(rank(poster("Al", "1")), 1);
  // The analysis pass left bold yellow in force.
  const std::string head = "\n\x1b[31mFilename not specified\n\n\x1b[37mUsage:";
  EXPECT_EQ(sink.text.substr(0, head.size()), head);
}

INSTANTIATE_TEST_SUITE_P(ByOneScanAndByTenScans, RankingRun, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "OneScan" : "TenScans"; });

// These tests use TEST_F and have no parameter, so they must not call one_scan() or rank(), which
// rely on GetParam().
class RankingPass : public RankingRun {};

TEST_F(RankingPass, UnreadableFileEndsTheRunWhenItMustScan) {
  run.infile = dir.file("NOPE.DAT");
  try {
    ranking_pass();
    FAIL() << "the pass went on";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_EQ(sink.text, "\nError opening " + dir.file("NOPE.DAT") + "\n");
}

// A read error in a pass's own scan ends the run as one in the analysis
// pass does, and leaves no places behind for a bulletin.
TEST_F(RankingPass, ReadErrorInItsOwnScanEndsTheRun) {
  run.infile = dir.write("USER.DAT", poster("Al", "7") + poster("Bo", "9"));
  support::ReadFaults faults;
  faults.failing_read = 0;
  support::ScanReadFaults failing(faults);
  run.pass_number = 1;
  try {
    ranking_pass();
    FAIL() << "the pass went on";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_EQ(sink.text, "\nError reading " + run.infile + "\n");
  EXPECT_FALSE(ranking.one_scan.complete);
}

TEST_F(RankingPass, RunTakesItsPlacesFromTheAnalysisScanAlone) {
  run.infile = dir.write("USER.DAT", poster("Al", "7") + poster("Bo", "9"));
  analyze_users();
  // An ASSERT, because with the file still there the test could pass without showing that the
  // passes leave it alone.
  ASSERT_EQ(std::remove(run.infile.c_str()), 0);  // any further read would fail
  for (run.pass_number = 1; run.pass_number <= 10; ++run.pass_number) ranking_pass();
  EXPECT_EQ(ranking.leaders.entries[0].name, "Bo ");
  EXPECT_EQ(ranking.leaders.entries[1].name, "Al ");
}

// The analysis ran for posts, where Al leads with 1. Had its places been used for callers, Al
// would come first instead of Bo with 5 logons.
TEST_F(RankingPass, ScansAgainWhenTheAnalysisRankedSomethingElse) {
  std::string file = user_file_test::user("Al", "1", USER_POSTS_OFFSET, "1") +
                     user_file_test::user("Bo", "1", USER_LOGONS_OFFSET, "5");
  run.infile = dir.write("USER.DAT", file);
  analyze_users();
  run.category = CATEGORY_CALLERS;
  ranking_pass();
  EXPECT_EQ(ranking.leaders.entries[0].name, "Bo ");
  EXPECT_EQ(ranking.leaders.entries[0].value_text, "5  ");
}

TEST_F(RankingPass, PassNumberOutsideOneToTenPlacesNobody) {
  run.infile = dir.write("USER.DAT", poster("Al", "7"));
  for (bool one : {true, false}) {
    for (int16_t k : {0, 11, -1}) {
      reset_ranking_state();
      sink.text.clear();
      if (one) analyze_users();
      // Clears what the analysis printed, so that the pass's own line is compared alone.
      sink.text.clear();
      run.pass_number = k;
      if (one) {
        ranking_pass();
      } else {
        ranking_pass_by_scan();
      }
      EXPECT_EQ(sink.text, "\nBest Poster #" + std::to_string(k) + " Found");
      for (const RankEntry& e : ranking.leaders.entries) EXPECT_EQ(e.name, "");
    }
  }
}

// The places before a pass need not be the ones the scan found: whatever
// mix of one-scan and ten-scan passes filled them, with or without the
// analysis pass first, each pass gives what the ten-scan pass gives.
TEST_F(RankingPass, AnyMixOfPassesGivesWhatTenScansGive) {
  std::string file;
  const char* names[] = {"Amy", "Bob", "Cy", "Dee", "Ed", "Flo", "Gus"};
  // Sixteen records share seven names, which gives duplicates, ties and negatives: i = 3 makes Bob
  // 8, i = 14 makes Amy 8, and i = 0 makes Amy -2.
  for (int i = 0; i < 16; ++i) {
    file += poster(names[(i * 5) % 7], std::to_string((i * 7) % 11 - 2));
  }
  run.infile = dir.write("USER.DAT", file);
  analyze_users();
  const uint16_t width = ranking.longest_name_length;
  for (run.pass_number = 1; run.pass_number <= 10; ++run.pass_number) ranking_pass_by_scan();
  const std::vector<Entry> ten_scans = entries();
  ASSERT_NE(ten_scans[6], Entry{}) << "a file that fills seven places at least";
  // Bit k - 1 of the mix sends pass k to the ten-scan version: 37 is 100101 in binary, so passes
  // 1, 3 and 6 scan and the others call ranking_pass().
  for (unsigned mix = 0; mix < 1024; mix += 37) {
    for (bool analysis : {false, true}) {
      SCOPED_TRACE(testing::Message() << "mix " << mix << " analysis " << analysis);
      reset_ranking_state();
      if (analysis) analyze_users();
      // Put back by hand for the runs without an analysis, which would otherwise pad the names to
      // another width.
      ranking.longest_name_length = width;
      for (run.pass_number = 1; run.pass_number <= 10; ++run.pass_number) {
        if (mix & (1u << (run.pass_number - 1))) {
          ranking_pass_by_scan();
        } else {
          ranking_pass();
        }
      }
      EXPECT_EQ(entries(), ten_scans);
    }
  }
}

// A pass over an entry that holds a place already: it gives the place up to
// a value at least as large, as the ten-scan pass does.
TEST_F(RankingPass, AFilledEntryGivesWayOnlyToAValueAsLarge) {
  run.infile = dir.write("USER.DAT", poster("Al", "7") + poster("Bo", "40"));
  // The best candidate is Bo with 40: a held 39 or 7 loses, a held 40 gives way on the tie, and 41
  // stays.
  for (const char* held : {"39", "40", "41", "7"}) {
    std::vector<Entry> got[2];
    for (bool one : {true, false}) {
      SCOPED_TRACE(testing::Message() << held << (one ? " one scan" : " ten scans"));
      reset_ranking_state();
      analyze_users();
      ranking.leaders.entries[0] = {"Zed", held};
      run.pass_number = 1;
      if (one) {
        ranking_pass();
      } else {
        ranking_pass_by_scan();
      }
      // The bool serves as index: 0 holds the ten-scan result, 1 the one-scan result.
      got[one] = entries();
    }
    EXPECT_EQ(got[1], got[0]) << held;
    EXPECT_EQ(got[1][0].name, std::string(held) == "41" ? "Zed" : "Bo ") << held;
  }
}

}  // namespace
