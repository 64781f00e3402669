/*
 * Runs analyze_users over user files built record by record in a scratch directory, and checks the
 * exact bytes it writes, its exit code and the longest name length it leaves in ranking. The
 * fixture points the global console at its own string sink, so the output of several runs within
 * one test piles up until the test clears it. An ending of the program arrives as a ProgramExit
 * exception, which lets the test look at the state left behind. The pass only raises the longest
 * name length, so tests that measure again reset the ranking state first.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "door/door.h"
#include "host/sink.h"
#include "ranking/ranking.h"
#include "ranking/user_file_test_util.h"
#include "settings/program_texts.h"
#include "settings/run_settings.h"
#include "support/failing_reader.h"
#include "support/program_state.h"

namespace {

using user_file_test::RecordBytes;
using user_file_test::ScratchDir;

class AnalysisPass : public ::testing::Test {
 protected:
  // Attribute 7 is the fixed starting point from which the expected escape sequences follow, as
  // the console writes only the changes from the attribute in force. The text in the sink is not
  // cleared here, which matters to a test that calls this a second time.
  void SetUp() override {
    reset_program_state();
    console.sink = &sink;
    console.current_attr = 7;
  }
  // The sink is a member of the fixture, so the global console must let go of it before the
  // fixture is destroyed.
  void TearDown() override { console.sink = nullptr; }

  // Runs the pass; returns its exit code, or -1 when it returned.
  int analyze(const std::string& bytes, int16_t skip_level) {
    run.infile = dir.write("USER.DAT", bytes);
    run.skip_level = skip_level;
    try {
      analyze_users();
    } catch (const ProgramExit& e) {
      return e.code;
    }
    // The pass ends the program with code 1, so -1 cannot be mistaken for one of its exits.
    return -1;
  }

  static std::string user(const std::string& name, const std::string& level,
                          const std::string& flags = "00000000") {
    return RecordBytes().name(name).level(level).flags(flags).bytes();
  }

  // usage_text as a terminal without ANSI shows it.
  static std::string plain_usage() {
    std::string text;
    for (const char* p = usage_text; *p; ++p) {
      if (*p == '\x01') {
        // A code is \x01 and the character after it, and both are dropped. A \x01 right before the
        // NUL ends the loop here, or ++p would step past the end of the text.
        if (*++p == '\0') break;
      } else {
        text += *p;
      }
    }
    return text;
  }

  host::StringSink sink;
  ScratchDir dir;
};

TEST_F(AnalysisPass, EmptyFileGivesTheOpeningAndClosingLinesOnly) {
  EXPECT_EQ(analyze("", 20), -1);
  EXPECT_EQ(sink.text, "\nAnalyzing User #\nAnalysis Pass Done\nSorting Users");
  EXPECT_EQ(ranking.longest_name_length, 0);
}

TEST_F(AnalysisPass, ShowsEveryNumberReportsSkippedUsersMeasuresTheRest) {
  // With a skip level of 20, Alice at 20 is reported and Carolyn at 19 is measured, up to the tab:
  // 7 characters. The flagged users Zed (15 characters) and Inactive (20) would raise the result
  // if they were measured.
  std::string file = user("Bob", "10") + user("Zed Zed Zed Zed", "5", "00000001") +
                     user("Alice Longername  ", "20") + user("Carolyn\tTabbed After", "19") +
                     user("Inactive Person Name", "1", "00000040") + user("", "-1");
  // A short last piece is no record.
  file += std::string(100, 'x');
  EXPECT_EQ(analyze(file, 20), -1);
  EXPECT_EQ(sink.text,
            "\nAnalyzing User #"
            "   1\b\b\b\b   2\b\b\b\b   3\b\b\b\b"
            "\nUser #3 Alice Longername \nSkipped with Security Level 20 \n\nContinuing #"
            "   4\b\b\b\b   5\b\b\b\b   6\b\b\b\b"
            "\nAnalysis Pass Done\nSorting Users");
  EXPECT_EQ(ranking.longest_name_length, 7);  // "Carolyn"; the skipped and deleted do not count
}

TEST_F(AnalysisPass, WritesItsCodesAsAColourTerminalShowsThem) {
  session.term_flags = TERM_ANSI | TERM_COLOR;
  EXPECT_EQ(analyze(user("Bob", "20") + user("Al", "1"), 20), -1);
  // The blue code 34 stands before number 1 only: the skip message ends in blue, so the colour is
  // already in force when number 2 is written.
  EXPECT_EQ(sink.text,
            "\n\x1b[1m\x1b[33mAnalyzing User #"
            "\x1b[34m   1\b\b\b\b"
            "\n\x1b[37mUser #\x1b[34m1 \x1b[31mBob \x1b[37m\nSkipped with Security Level"
            "\x1b[33m 20 \x1b[37m\n\nContinuing #\x1b[34m"
            "   2\b\b\b\b"
            "\n\x1b[33mAnalysis Pass Done\nSorting Users");
}

TEST_F(AnalysisPass, NameLengthIsCutAt25AndOnlyRaised) {
  EXPECT_EQ(analyze(user("ABCDEFGHIJKLMNOPQRSTUVWXYZ", "1") + user("Short", "1"), 20), -1);
  EXPECT_EQ(ranking.longest_name_length, 25);

  reset_ranking_state();
  // A length already above that of every name in the file must survive the pass: 3 for Bob does
  // not replace 12.
  ranking.longest_name_length = 12;
  EXPECT_EQ(analyze(user("Bob", "1"), 20), -1);
  EXPECT_EQ(ranking.longest_name_length, 12);
}

TEST_F(AnalysisPass, LongestNameIsTheLongestCleanedNameOfTheCountedUsers) {
  struct Case {
    std::vector<std::string> names;
    uint16_t longest;
  } cases[] = {
      {{"A", "AB", "ABC", "ABCD"}, 4},  // each one longer than the last
      {{"ABCD", "ABC", "AB"}, 4},
      {{"Al   "}, 2},
      {{"Bobby", "Al\tLonger Second"}, 5},
      {{"Al\tLonger Second", "Bobby"}, 5},
      {{"\tHidden"}, 0},
      {{"Ann", "Ann\x01\x02 ", "Anne"}, 4},
      {{"", " "}, 0},
  };
  for (const Case& c : cases) {
    // Without this the 4 of the first case would still stand in the third, which expects 2.
    reset_ranking_state();
    std::string file;
    for (const std::string& name : c.names) file += user(name, "1");
    EXPECT_EQ(analyze(file, 20), -1);
    EXPECT_EQ(ranking.longest_name_length, c.longest) << testing::PrintToString(c.names);
  }
}

TEST_F(AnalysisPass, LineCountIsClearedAtEveryUserItLooksAt) {
  // The opening line feed makes this 6, the user's record sets it to 0, and the closing texts add
  // 2.
  console.line_count = 5;
  EXPECT_EQ(analyze(user("A", "1"), 20), -1);
  EXPECT_EQ(console.line_count, 2);  // the two closing lines only

  console.line_count = 5;
  EXPECT_EQ(analyze(user("A", "1", "00000001"), 20), -1);
  EXPECT_EQ(console.line_count, 8);  // a deleted user leaves it alone: 5 + 3 line feeds
}

TEST_F(AnalysisPass, FiveDigitUserNumbersTakeFiveColumns) {
  std::string deleted = user("", "", "00000001");
  std::string file;
  file.reserve(10001 * deleted.size());
  // The number is written before the pass looks at the flags, so deleted users are enough to drive
  // the counter.
  for (int i = 0; i < 10001; ++i) file += deleted;
  EXPECT_EQ(analyze(file, 20), -1);
  const std::string tail =
      "9999\b\b\b\b10000\b\b\b\b10001\b\b\b\b\nAnalysis Pass Done\nSorting Users";
  // A shorter text would make the subtraction below wrap around, so the test has to stop here.
  ASSERT_GE(sink.text.size(), tail.size());
  EXPECT_EQ(sink.text.substr(sink.text.size() - tail.size()), tail);
}

TEST_F(AnalysisPass, EveryProgressNumberIsWrittenInFourColumnsAtLeast) {
  // Deleted, skipped and measured users in turn: the numbers go on across
  // the skip messages and the carries into a new column.
  std::string file;
  // Enough records to carry from 9 to 10, 99 to 100, 999 to 1000 and 9999 to 10000; the last has
  // no padding left to grow into, so the number is formatted anew.
  const int count = 10101;
  file.reserve(count * USER_RECORD_LENGTH);
  std::string expected = "\nAnalyzing User #";
  for (int n = 1; n <= count; ++n) {
    char number[32];
    // The expected number is formatted from scratch each time, as a check on the pass, which
    // counts its digits up in place.
    std::snprintf(number, sizeof number, "%4lu\b\b\b\b", static_cast<unsigned long>(n));
    expected += number;
    // Tested first, so a number that fits both conditions is a deleted user: 2001 is divisible by
    // 3 and gets no skip message, while 1001 does.
    if (n % 3 == 0) {
      file += user("", "", "00000001");
    } else if (n % 1000 == 1) {
      file += user("Hi", "30");
      expected += "\nUser #" + std::to_string(n) + " Hi \nSkipped with Security Level 30 " +
                  "\n\nContinuing #";
    } else {
      file += user("Lo", "5");
    }
  }
  EXPECT_EQ(analyze(file, 20), -1);
  expected += "\nAnalysis Pass Done\nSorting Users";
  ASSERT_EQ(sink.text.size(), expected.size());
  EXPECT_TRUE(sink.text == expected);  // the texts are too long to print
}

TEST_F(AnalysisPass, SkipMessagesShowTheNumberNameAndLevelAsStored) {
  // Each skip level is equal to or just below the user's level, so every case is reported. The
  // levels cover a negative number, one digit and two digits, which the message forms in different
  // ways; "-0" and " 7" show that the number read is printed, not the stored text.
  struct Case {
    std::string name, level;
    int16_t skip_level;
    std::string shown_name, shown_level;
  } cases[] = {
      {"", "-9", -10, "", "-9"},
      {"  ", "0", 0, "", "0"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "99", 99, "ABCDEFGHIJKLMNOPQRSTUVWXY", "99"},
      {"J\x8Frg\tSecond", " 7", 7, "J\x8Frg", "7"},
      {"Ann\x01", "-0", 0, "Ann", "0"},
  };
  for (const Case& c : cases) {
    reset_ranking_state();
    sink.text.clear();
    EXPECT_EQ(analyze(user(c.name, c.level), c.skip_level), -1);
    EXPECT_EQ(sink.text, "\nAnalyzing User #   1\b\b\b\b\nUser #1 " + c.shown_name +
                             " \nSkipped with Security Level " + c.shown_level +
                             " \n\nContinuing #\nAnalysis Pass Done\nSorting Users")
        << c.name;
    EXPECT_EQ(ranking.longest_name_length, 0) << "a skipped user is not measured";
  }
}

TEST_F(AnalysisPass, MissingFileNameShowsTheUsageAndEnds) {
  // The name is checked before the opening line is written, so the message and the usage text are
  // the whole output.
  run.infile.clear();
  try {
    analyze_users();
    FAIL() << "the pass went on";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_EQ(sink.text, "\nFilename not specified\n" + plain_usage());
}

TEST_F(AnalysisPass, MissingFileNameMessageEndsInNormalColour) {
  session.term_flags = TERM_ANSI | TERM_COLOR;
  run.infile.clear();
  EXPECT_THROW(analyze_users(), ProgramExit);
  // The reset comes before the line feed, so the usage text after it starts in normal colour; only
  // this head is compared.
  const std::string head = "\n\x1b[1m\x1b[31mFilename not specified\x1b[0m\n";
  EXPECT_EQ(sink.text.substr(0, head.size()), head);
}

TEST_F(AnalysisPass, UnreadableFileEndsTheRun) {
  run.infile = dir.file("NOPE.DAT");
  try {
    analyze_users();
    FAIL() << "the pass went on";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_EQ(sink.text, "\nError opening " + dir.file("NOPE.DAT") + "\n");
}

// A read that fails ends the run once the users read before it are shown:
// "Error reading" in the colours of "Error opening", exit code 1, and no
// places kept for the passes.
TEST_F(AnalysisPass, ReadErrorEndsTheRunAfterTheUsersReadBeforeIt) {
  std::string file;
  for (int n = 1; n <= 300; ++n) file += user("U" + std::to_string(n), "1");
  std::string numbers;
  // The first block holds 256 users, and their numbers have at most three digits, so the padding
  // count stays positive.
  for (int n = 1; n <= 256; ++n) {
    std::string text = std::to_string(n);
    numbers += std::string(4 - text.size(), ' ') + text + "\b\b\b\b";
  }
  support::ReadFaults faults;
  faults.failing_read = 1;  // the second block: users 257 to 300
  {
    // The fault object lives only for this block, around the one run it is meant for.
    support::ScanReadFaults failing(faults);
    EXPECT_EQ(analyze(file, 20), 1);
  }
  EXPECT_EQ(sink.text,
            "\nAnalyzing User #" + numbers + "\nError reading " + dir.file("USER.DAT") + "\n");
  // The pass ends on the error before it reaches keep_one_scan.
  EXPECT_FALSE(ranking.one_scan.complete);

  // In colour, from the same attribute as each message's own place.
  SetUp();
  // SetUp resets the program's state but leaves the first run's output in the sink.
  sink.text.clear();
  session.term_flags = TERM_ANSI | TERM_COLOR;
  // Reads are counted from 0, so now the first one fails, no user is shown, and the error follows
  // the opening line directly.
  faults.failing_read = 0;
  {
    support::ScanReadFaults failing(faults);
    EXPECT_EQ(analyze(file, 20), 1);
  }
  EXPECT_EQ(sink.text, "\n\x1b[1m\x1b[33mAnalyzing User #\n\x1b[31mError reading " +
                           dir.file("USER.DAT") + "\n");
  SetUp();
  sink.text.clear();
  session.term_flags = TERM_ANSI | TERM_COLOR;
  console.current_attr = 0x0E;  // bright yellow, as after "Analyzing User #"
  run.infile = dir.file("NOPE.DAT");
  EXPECT_THROW(analyze_users(), ProgramExit);
  // Bold is already in force, so only the red is written, the same codes as before "Error reading"
  // above.
  EXPECT_EQ(sink.text, "\n\x1b[31mError opening " + dir.file("NOPE.DAT") + "\n");
}

}  // namespace
