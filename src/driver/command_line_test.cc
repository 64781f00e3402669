/*
 * Drives the command-line code from whole argument lists down to single conversions, and checks
 * the resulting run settings, the captured text and the sequence file. Every test starts with a
 * nine-line title file in its own directory, since category letters end the run without one. The
 * walk adds to whatever run already holds, so tests that walk more than once reset it in between
 * when they need a clean start. Runs that end early are observed through the exit code carried by
 * ProgramExit.
 */
#include "driver/command_line.h"

#include <vector>

#include "driver/driver_test_support.h"

namespace {

using driver_test::DriverTest;

// One argument list, without the program name, and the state expected after the walk; title_loads
// counts how often the title file is read.
struct WalkCase {
  std::vector<std::string> args;
  const char* infile;
  const char* outfile;
  int skip_level;
  int category;
  const char* title;
  const char* unit_word;
  int title_loads;
};

class CommandLineTest : public DriverTest {
 protected:
  // The base SetUp must run first, because it creates the directory that write() puts the file in.
  void SetUp() override {
    DriverTest::SetUp();
    write("TITLES.TXT", driver_test::NINE_LINES);
  }
  // Takes the list by value so that the program name can be put in front. The pointers are
  // collected only after that insertion, which may move the strings, and they stay valid because
  // args outlives the call.
  void walk(std::vector<std::string> args) {
    args.insert(args.begin(), "vostrel");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    walk_command_line(static_cast<int>(argv.size()), argv.data());
  }
};

TEST_F(CommandLineTest, WalkTable) {
  // 127 characters is the longest path accepted; one more is refused in a later test.
  const std::string long_path(127, 'x');
  const WalkCase cases[] = {
      {{}, "", "", 0, 0, "", "", 0},
      {{"/pd"}, "", "", 0, 2, "T2", "Bytes", 2},
      {{"/dp"}, "", "", 0, 1, "T1", "Posts", 2},
      {{"/p", "user.dat", "bull", "89"}, "user.dat", "bull", 89, 1, "T1", "Posts", 1},
      // Two positionals: outfile is the one before the last, and the level 0.
      {{"/p", "user.dat", "bull"}, "user.dat", "user.dat", 0, 1, "T1", "Posts", 1},
      {{"/p", "user.dat", "bull", "89", "/c"}, "user.dat", "bull", 0, 4, "T4", "Calls", 2},
      {{"-p", "user.dat", "b", "5"}, "-p", "b", 5, 0, "", "", 0},
      {{"a", "b", "c", "d"}, "a", "c", 0, 0, "", "", 0},
      {{"/U", "u", "/$", "o", "7"}, "u", "o", 7, 5, "T5", "Credits", 2},
      // Every later positional takes the argument before it, option or not.
      {{"u", "/m", "o"}, "u", "/m", 0, 6, "T6", "Minutes", 1},
      {{"/p", "/sbbs/data/user/user.dat", "/sbbs/text/bullet1", "89"},
       "/sbbs/data/user/user.dat",
       "/sbbs/text/bullet1",
       89,
       1,
       "T1",
       "Posts",
       1},
      {{"/P", "/user.dat", "/bull.x", "70000"}, "/user.dat", "/bull.x", 4464, 1, "T1", "Posts", 1},
      // An existing directory at the root is a path, not the letters U S R.
      {{"/usr", "out", "-3"}, "/usr", "out", -3, 0, "", "", 0},
      {{long_path, "o", "1"}, long_path.c_str(), "o", 1, 0, "", "", 0},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    // Without the reset, infile would still be filled from the previous case and the first path
    // would go to outfile instead.
    reset_run_state();
    sink.text.clear();
    walk(c.args);
    EXPECT_EQ(run.infile, c.infile);
    EXPECT_EQ(run.outfile, c.outfile);
    EXPECT_EQ(run.skip_level, c.skip_level);
    EXPECT_EQ(run.category, c.category);
    EXPECT_EQ(run.bulletin_title, c.title);
    EXPECT_EQ(run.unit_word, c.unit_word);
    EXPECT_EQ(count("\nConverting TITLES.TXT"), static_cast<size_t>(c.title_loads));
    // Letters that name a category directly stay silent; the progress message belongs to /R and
    // /S.
    EXPECT_EQ(count("Generating"), 0u);
  }
}

// The text from the tab on is dropped, then the blanks before it, while the colour code at the end
// of the title is kept.
TEST_F(CommandLineTest, TitleIsTrimmedWhenTaken) {
  write("TITLES.TXT", "Top Posters \x01r  \t remark\r\nT2\r\n");
  walk({"/p"});
  EXPECT_EQ(run.bulletin_title, "Top Posters \x01r");
}

TEST_F(CommandLineTest, OptionGroupOrPath) {
  const struct {
    const char* arg;
    bool group;
  } cases[] = {
      {"/p", true},          {"/PD", true},     {"/$", true},  {"/?", true}, {"/xyz", true},
      {"/sbbs/data", false}, {"/p.dat", false}, {"-p", false}, {"p", false}, {"", false},
      {"/tmp", false},       {"/TMP", false},  // names an existing directory, also as DOS spells it
      {"/", false},          {"/zq", true},    // the root directory; a name that does not exist
  };
  for (const auto& c : cases) EXPECT_EQ(is_option_group(c.arg), c.group) << c.arg;
}

// Covers white space, signs, trailing text and the 16-bit cut: 32768 turns into -32768, and "0x10"
// stops at the x and gives 0. "- 5" is 0 because a digit must follow the sign directly.
TEST_F(CommandLineTest, LevelValueAsTheStandardConversion) {
  const struct {
    const char* text;
    int value;
  } cases[] = {
      {"89", 89},      {"  89", 89},      {"\t\n\v\f\r 7", 7}, {"+12", 12},
      {"-12", -12},    {"89abc", 89},     {"abc", 0},          {"", 0},
      {"- 5", 0},      {"/c", 0},         {"65535", -1},       {"32768", -32768},
      {"70000", 4464}, {"4294967297", 1}, {"0x10", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(level_value(c.text), c.value) << c.text;
}

// Letters are not checked ahead of time: in "/px" the p has already set category and title when
// the x ends the run.
TEST_F(CommandLineTest, UnknownOptionAfterEarlierLettersTookEffect) {
  EXPECT_EQ(exit_code_of([&] { walk({"/px"}); }), 1);
  EXPECT_EQ(run.category, 1);
  EXPECT_EQ(run.bulletin_title, "T1");
  // Without ANSI the codes show nothing: the message, then the usage text.
  EXPECT_NE(sink.text.find("\nConverting TITLES.TXT\nUnknown option\n\nUsage:\n"),
            std::string::npos);
  EXPECT_NE(sink.text.find("Vostrel [/options] <path>USER.DAT <outfile> SL\n"), std::string::npos);

  sink.text.clear();
  reset_run_state();
  EXPECT_EQ(exit_code_of([&] { walk({"/x", "/p"}); }), 1);
  EXPECT_EQ(run.category, 0);
  // With "/x" first the run ends before "/p" is reached, so the title file is not even opened.
  EXPECT_EQ(count("Converting"), 0u);
}

TEST_F(CommandLineTest, QuestionMarkShowsUsageOnly) {
  EXPECT_EQ(exit_code_of([&] { walk({"/?"}); }), 1);
  EXPECT_EQ(sink.text.substr(0, 8), "\nUsage:\n");
  EXPECT_EQ(count("Unknown option"), 0u);
}

TEST_F(CommandLineTest, PathLongerThan127IsRefused) {
  const std::string too_long(128, 'u');
  EXPECT_EQ(exit_code_of([&] { walk({"/p", too_long, "b", "5"}); }), 1);
  EXPECT_NE(sink.text.find("Path longer than 127 characters"), std::string::npos);
  // The refused path must not be stored, not even in part.
  EXPECT_TRUE(run.infile.empty());

  // As the argument that outfile takes, too.
  sink.text.clear();
  reset_run_state();
  EXPECT_EQ(exit_code_of([&] { walk({"u", too_long, "5"}); }), 1);
  // "u" was stored when the long path was the current argument. Only at "5" does the long path
  // become the one to copy, and its refusal leaves "u" in place.
  EXPECT_EQ(run.outfile, "u");
}

TEST_F(CommandLineTest, SequenceLettersSettleTheCategoryAndShowProgress) {
  write("SEQUENCE.NUM", "3");
  walk({"/s"});
  EXPECT_EQ(run.category, 3);
  EXPECT_EQ(run.bulletin_title, "T3");
  EXPECT_EQ(run.unit_word, "Bytes");
  // The exact text also fixes the order: titles are loaded before the progress line appears.
  EXPECT_EQ(sink.text, "\nConverting TITLES.TXT\nGenerating Vostrel Uploaders");
  EXPECT_EQ(read("SEQUENCE.NUM"), "4");

  // /ss advances twice and uses the second read; /s then /p: the letter decides.
  reset_run_state();
  // The first s reads 1 and writes 2, the second reads 2 and writes 3, so category 2 is the one
  // that remains.
  write("SEQUENCE.NUM", "1");
  walk({"/ss"});
  EXPECT_EQ(run.category, 2);
  EXPECT_EQ(read("SEQUENCE.NUM"), "3");
  reset_run_state();
  // The file still holds 3 from the run above, so /s writes 4 before /p replaces the category; the
  // advance is not undone.
  walk({"/s", "/p"});
  EXPECT_EQ(run.category, 1);
  EXPECT_EQ(run.unit_word, "Posts");
  EXPECT_EQ(read("SEQUENCE.NUM"), "4");
}

// A digit from 7 to 9 is stored as the category but has no table row, so the title and unit word
// set by /m remain. The file still restarts at 1.
TEST_F(CommandLineTest, SequenceOutsideOneToSixLeavesTitleAndUnitAlone) {
  write("SEQUENCE.NUM", "7");
  walk({"/m", "/s"});
  EXPECT_EQ(run.category, 7);
  EXPECT_EQ(run.bulletin_title, "T6");
  EXPECT_EQ(run.unit_word, "Minutes");
  EXPECT_EQ(count("Generating"), 0u);
  EXPECT_EQ(read("SEQUENCE.NUM"), "1");
}

TEST_F(CommandLineTest, WithoutTitleFileTheSequenceIsNotTouched) {
  std::filesystem::remove(dir + "/TITLES.TXT");
  write("SEQUENCE.NUM", "2");
  EXPECT_EQ(exit_code_of([&] { walk({"/s"}); }), 1);
  // The unchanged digit shows that the titles are loaded before the sequence advances; the other
  // order would use up a turn on a failed run.
  EXPECT_EQ(read("SEQUENCE.NUM"), "2");
}

TEST_F(CommandLineTest, RandomLetterShowsItsCategoryMessage) {
  const char* const messages[] = {"Posters", "Downloaders",    "Uploaders",
                                  "Callers", "Credit Mongers", "Minute Meisters"};
  const char* const units[] = {"Posts", "Bytes", "Bytes", "Calls", "Credits", "Minutes"};
  // Each clock value seeds the generator differently. The test does not predict the category, but
  // requires message, unit word and title to agree with whichever one was drawn.
  for (int64_t t : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}) {
    reset_run_state();
    sink.text.clear();
    clock.calendar = t;
    walk({"/r"});
    ASSERT_GE(run.category, 1);
    ASSERT_LE(run.category, 6);
    EXPECT_EQ(sink.text, std::string("\nConverting TITLES.TXT\nGenerating Vostrel ") +
                             messages[run.category - 1]);
    EXPECT_EQ(run.unit_word, units[run.category - 1]);
    EXPECT_EQ(run.bulletin_title, "T" + std::to_string(run.category));
  }
}

}  // namespace
