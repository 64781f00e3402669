// The built program from start-up to its closing line: node directory,
// session files, banner, command line, limits and a whole posters run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "e2e_support.h"

namespace {

using e2e::caret;
using e2e::RunResult;
using e2e::TempBoard;

const std::string TITLES = caret(
    "Top Posters\r\nTop Downloaders\r\nTop Uploaders\r\nTop Callers\r\nTop Credits\r\n"
    "Top Minutes\r\n^Ah^Ac\r\n^Ay\r\n^Aw\r\n");

// The two banner lines as a caller without ANSI sees them.
const std::string BANNER_PLAIN =
    "\n                      The Vostrel V 2.00 SDK Version 2.24"
    "\r\n      The Just About Everything Bulletin Generator For Synchronet(R) SysOps";

// The same with ANSI and colour, after the session has set attribute 7.
const std::string BANNER_ANSI =
    "\x1b[0m"
    "\n\x1b[1m                      The Vostrel \x1b[34mV \x1b[33m2.00 \x1b[37mSDK Version "
    "\x1b[31m2.24"
    "\r\n\x1b[33m      The Just About Everything Bulletin Generator For Synchronet(R) SysOps";

const std::string USAGE_PLAIN =
    "\nUsage:\n"
    "Vostrel [/options] <path>USER.DAT <outfile> SL\n"
    "Options:\n"
    "/P = Vostrel Posters\n"
    "/D = Vostrel Downloaders\n"
    "/U = Vostrel Uploaders\n"
    "/C = Vostrel Users By Logons\n"
    "/$ = Vostrel Users with the Most Credits\n"
    "/M = Vostrel Users by Amount of Minutes Online\n"
    "/R = Random Generation of Bulletins\n"
    "/S = Sequential Generation of Bulletins\n"
    "SL = Security Level to Skip\n"
    "Example:\n"
    "VOSTREL /p c:\\sbbs\\data\\user\\user.dat c:\\sbbs\\text\\bullet1 89\n"
    "\n"
    "NOTE: the ANS & ASC Extenstions are added Automatically\n";

// The usage text from a bright attribute (the banner leaves 0Ch or 0Eh).
std::string usage_ansi(const std::string& first_colour) {
  return "\n" + first_colour +
         "Usage:\n"
         "Vostrel [/options] <path>USER.DAT <outfile> SL\n"
         "\x1b[34mOptions:\n"
         "\x1b[37m/P = Vostrel Posters\n"
         "/D = Vostrel Downloaders\n"
         "/U = Vostrel Uploaders\n"
         "/C = Vostrel Users By Logons\n"
         "/$ = Vostrel Users with the Most Credits\n"
         "/M = Vostrel Users by Amount of Minutes Online\n"
         "/R = Random Generation of Bulletins\n"
         "/S = Sequential Generation of Bulletins\n"
         "SL = Security Level to Skip\n"
         "\x1b[34mExample:\n"
         "\x1b[37mVOSTREL /p c:\\sbbs\\data\\user\\user.dat c:\\sbbs\\text\\bullet1 89\n"
         "\n"
         "\x1b[33mNOTE: \x1b[37mthe ANS & ASC Extenstions are added Automatically\n"
         "\x1b[0m";
}

e2e::BoardOptions plain_board() {
  e2e::BoardOptions o;
  o.xtrn.set("term", "N");
  return o;
}

// /p alone: banner, title file, level 0, and the analysis pass stops at the
// missing file name.
TEST(DriverE2e, BannerAndMissingFileNameWithoutAnsi) {
  TempBoard board(plain_board());
  board.write("work/TITLES.TXT", TITLES);
  RunResult r = e2e::run_vostrel(board, {"/p"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, BANNER_PLAIN + "\nConverting TITLES.TXT\nPassed Level = 0" +
                       "\nFilename not specified\n" + USAGE_PLAIN);
}

TEST(DriverE2e, BannerAndMissingFileNameWithAnsi) {
  TempBoard board;
  board.write("work/TITLES.TXT", TITLES);
  RunResult r = e2e::run_vostrel(board, {"/p"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, BANNER_ANSI + "\nConverting TITLES.TXT\n\x1b[37mPassed Level = \x1b[31m0" +
                       "\nFilename not specified\x1b[0m\n" + usage_ansi("\x1b[1m"));
}

TEST(DriverE2e, MonochromeAnsiBanner) {
  e2e::BoardOptions o;
  o.xtrn.set("term", "M");
  TempBoard board(o);
  RunResult r = e2e::run_vostrel(board, {"/?"});
  EXPECT_EQ(r.exit_code, 1);
  // Every colour shows as light grey: only the intensity changes.
  EXPECT_EQ(r.out, "\x1b[0m\n\x1b[1m" + BANNER_PLAIN.substr(1) + USAGE_PLAIN + "\x1b[0m");
}

TEST(DriverE2e, UsageAndUnknownOptions) {
  struct Case {
    std::vector<std::string> args;
    bool titles;
    std::string after_banner;
  };
  const std::string unknown = "\n\x1b[5m\x1b[31mUnknown option\n\x1b[0m" + usage_ansi("\x1b[1m");
  const Case cases[] = {
      {{"/?"}, false, usage_ansi("\x1b[37m")},
      {{"/?", "/p"}, false, usage_ansi("\x1b[37m")},
      {{"/x"}, false, unknown},
      {{"user.dat", "/X", "out", "5"}, false, unknown},
      // The letters before the bad one act first: the posters title is read.
      {{"/px"}, true, "\nConverting TITLES.TXT" + unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    TempBoard board;
    if (c.titles) board.write("work/TITLES.TXT", TITLES);
    RunResult r = e2e::run_vostrel(board, c.args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, BANNER_ANSI + c.after_banner);
  }
}

TEST(DriverE2e, PxWithoutTitleFileEndsInTheTitleFile) {
  TempBoard board(plain_board());
  RunResult r = e2e::run_vostrel(board, {"/px"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, BANNER_PLAIN +
                       "\nConverting TITLES.TXTError opening TITLES.TXT\r\n"
                       "1hMake sure the file TITLES.TXT exist in the VOSTREL Directory.");
}

TEST(DriverE2e, WithoutNodeDirectoryOnlyUsageAndExitOne) {
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    TempBoard board;
    e2e::RunOptions o = e2e::vostrel_options(board, {"/p", "USER.DAT", "bull", "89"});
    o.env.clear();
    if (value) o.env = {{"SBBSNODE", value}};
    for (std::optional<std::string> input :
         {std::optional<std::string>(), std::optional<std::string>("k")}) {
      o.stdin_bytes = input;
      RunResult r = e2e::run_program(o);
      EXPECT_EQ(r.exit_code, 1);
      // No session: no ANSI, so the codes show nothing.
      EXPECT_EQ(r.out, USAGE_PLAIN);
    }
  }
}

// On a terminal the program waits for the key, reads it raw, and gives the
// terminal back as it found it.
TEST(DriverE2e, WithoutNodeDirectoryWaitsForOneKeyOnATerminal) {
  e2e::PtyRun::Options o;
  o.run.args = {"/p"};
  e2e::PtyRun pty(o);
  ASSERT_TRUE(pty.started());
  ASSERT_TRUE(pty.wait_for("added Automatically\n"));
  ::usleep(300 * 1000);
  EXPECT_FALSE(pty.wait_for("never", 10));
  pty.send("q");  // no Enter: the terminal is in raw mode
  EXPECT_EQ(pty.wait_exit(), 1);
  EXPECT_EQ(pty.output(), USAGE_PLAIN);
  EXPECT_EQ(pty.settings_after().c_lflag, pty.settings_before().c_lflag);
  EXPECT_EQ(pty.settings_after().c_iflag, pty.settings_before().c_iflag);
}

// --help and --version alone answer at once, in plain text, with exit code
// 0: no SBBSNODE, no drop file, no key (standard input is a terminal that
// no one types on). Any other command line is read as before.
TEST(DriverE2e, HelpAndVersionAloneAnswerAtOnce) {
  const struct {
    std::string arg;
    std::string out;
  } cases[] = {
      {"--help", USAGE_PLAIN.substr(1)},  // without the empty line that opens it
      {"--version", "vostrel " VOSTREL_VERSION " (bulletin format V 2.00)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg);
    e2e::PtyRun::Options o;
    o.run.args = {c.arg};
    e2e::PtyRun pty(o);
    ASSERT_TRUE(pty.started());
    EXPECT_EQ(pty.wait_exit(2000), 0);
    EXPECT_EQ(pty.output(), c.out);
  }
  // Not alone: the usage text of a run without SBBSNODE, a key, exit code 1.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help", "--version"}, std::vector<std::string>{"/p", "--help"},
        std::vector<std::string>{"--HELP"}, std::vector<std::string>{"-help"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    e2e::RunOptions o;
    o.args = args;
    RunResult r = e2e::run_program(o);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, USAGE_PLAIN);
  }
  // With a session, --help among other arguments is a positional argument.
  TempBoard board(plain_board());
  RunResult r = e2e::run_vostrel(board, {"--version", "bull", "50"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, BANNER_PLAIN + "\nPassed Level = 50\nError opening --version\n");
}

// The node directory shows in the message for a missing XTRN.DAT: one
// separator, whichever way SBBSNODE ends.
TEST(DriverE2e, NodeDirectoryEndsInExactlyOneSeparator) {
  TempBoard board;
  const std::string dir = board.root + "/nodeX";
  const struct {
    std::string value;
    std::string shown;
  } cases[] = {
      {dir, dir + "/XTRN.DAT"},
      {dir + "/", dir + "/XTRN.DAT"},
      {dir + "\\", dir + "\\XTRN.DAT"},
  };
  for (const auto& c : cases) {
    e2e::RunOptions o = e2e::vostrel_options(board, {"/p"});
    o.env = {{"SBBSNODE", c.value}};
    RunResult r = e2e::run_program(o);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "Can't open " + c.shown + "\n");
  }
  // And the board itself, named with and without the separator, or with a
  // backslash, runs the same.
  std::string node = board.node_dir.substr(0, board.node_dir.size() - 1);
  for (const std::string& value : {node, node + "/", node + "\\"}) {
    e2e::RunOptions o = e2e::vostrel_options(board, {"/?"});
    o.env = {{"SBBSNODE", value}};
    RunResult r = e2e::run_program(o);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, BANNER_ANSI + usage_ansi("\x1b[37m"));
  }
}

// Each session file the door layer opens at start, missing: its message
// (XTRN.DAT's straight to standard output, the others after the session has
// set attribute 7) and exit code 1, before the banner.
TEST(DriverE2e, MissingSessionFiles) {
  const struct {
    const char* file;
    bool e2e::BoardOptions::*written;
    // The whole output: these around the node directory's path.
    std::string before_node_dir, after_node_dir;
  } cases[] = {
      {"XTRN.DAT", &e2e::BoardOptions::write_xtrn, "Can't open ", "XTRN.DAT\n"},
      {"NODE.DAB", &e2e::BoardOptions::write_node_file, "\x1b[0m\r\n\aError opening ",
       "../ctrl/NODE.DAB\r\n"},
      {"USER/NAME.DAT", &e2e::BoardOptions::write_name_index, "\x1b[0m\r\n\aError opening ",
       "../data/USER/NAME.DAT\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    e2e::BoardOptions o;
    o.*c.written = false;
    TempBoard board(o);
    RunResult r = e2e::run_vostrel(board, {"/p"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, c.before_node_dir + board.node_dir + c.after_node_dir);
  }
}

TEST(DriverE2e, LimitsOfNodeDirectoryAndPaths) {
  TempBoard board(plain_board());
  board.write("work/TITLES.TXT", TITLES);
  // 44 characters with the separator pass the limit (and then find no XTRN.DAT).
  const std::string dir44 = "/" + std::string(42, 'n') + "/";
  for (const std::string& value : {dir44, dir44.substr(0, 43)}) {
    e2e::RunOptions o = e2e::vostrel_options(board, {"/p"});
    o.env = {{"SBBSNODE", value}};
    RunResult r = e2e::run_program(o);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "Can't open " + dir44 + "XTRN.DAT\n");
  }
  for (const std::string& value :
       {dir44 + "x", "/" + std::string(43, 'n'), std::string(5000, 'n')}) {
    e2e::RunOptions o = e2e::vostrel_options(board, {"/p"});
    o.env = {{"SBBSNODE", value}};
    RunResult r = e2e::run_program(o);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "\nSBBSNODE too long (at most 44 characters with the closing separator)\n");
  }
  const std::string path127 = "x" + std::string(126, 'p');
  const std::string path128 = path127 + "p";
  RunResult ok = e2e::run_vostrel(board, {"/p", path127, "bull", "89"});
  EXPECT_EQ(ok.exit_code, 1);
  EXPECT_EQ(ok.out, BANNER_PLAIN + "\nConverting TITLES.TXT\nPassed Level = 89\nError opening " +
                        path127 + "\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"/p", path128, "bull", "89"},
        std::vector<std::string>{"/p", "USER.DAT", std::string(128, 'b'), "89"}}) {
    RunResult r = e2e::run_vostrel(board, args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, BANNER_PLAIN + "\nConverting TITLES.TXT\nPath longer than 127 characters\n");
  }
}

// A whole posters run on three users, the second of them at the skip level,
// with absolute paths as a Linux sysop types them; once on a board with upper
// case names and once on one whose files are all in lower case.
TEST(DriverE2e, WholePostersRun) {
  for (bool lower : {false, true}) {
    SCOPED_TRACE(lower ? "lower case board" : "upper case board");
    e2e::BoardOptions o = plain_board();
    o.lower_case = lower;
    TempBoard board(o);
    board.write(lower ? "work/titles.txt" : "work/TITLES.TXT", TITLES);
    board.write_users({board::make_user("Alice", "10", "12"), board::make_user("Bob", "95", "500"),
                       board::make_user("Carol Jones", "20", "7")},
                      lower ? "work/user.dat" : "work/USER.DAT");
    const std::string out = board.work_dir + "bull";
    RunResult r = e2e::run_vostrel(board, {"/p", board.work_dir + "USER.DAT", out, "89"});
    EXPECT_EQ(r.exit_code, 0);
    std::string passes;
    for (int k = 1; k <= 10; ++k) passes += "\nBest Poster #" + std::to_string(k) + " Found";
    EXPECT_EQ(r.out, BANNER_PLAIN + "\nConverting TITLES.TXT\nPassed Level = 89" +
                         "\nAnalyzing User #   1\b\b\b\b   2\b\b\b\b"
                         "\nUser #2 Bob \nSkipped with Security Level 95 \n\nContinuing #"
                         "   3\b\b\b\b\nAnalysis Pass Done\nSorting Users" +
                         passes + "\nWriting Bulletin to: " + out + ".ASC" + "\nConverting " + out +
                         ".asc to\n           " + out + ".ans" +
                         "\n\r\r\nVOSTREL /? for command line help");
    const std::string indent(16, ' ');
    std::string expected =
        caret("\n^Ah" + std::string(31, ' ') + "The Vostrel ^AyV ^Ah2.00 ^Ar\r\n") + "\n" +
        std::string(35, ' ') + "Top Posters" +
        caret("\r\n" + indent + " ^Ah^Ac Alice       ^Ay 12 \t^Aw Posts\r") +
        caret("\n" + indent + " ^Ah^Ac Carol Jones  ^Ay 7 \t^Aw Posts\r");
    for (int k = 3; k <= 10; ++k) expected += caret("\n" + indent + " ^Ah^Ac  ^Ay \t^Aw Posts\r");
    EXPECT_EQ(e2e::read_file(out + ".ASC"), expected);
    EXPECT_TRUE(e2e::file_exists(out + ".ANS"));
  }
}

// A positional path but no category: the analysis pass, the closing line,
// code 0, no bulletin.
TEST(DriverE2e, NoCategoryRunsTheAnalysisOnly) {
  TempBoard board(plain_board());
  board.write_users({board::make_user("Alice", "10", "12")});
  RunResult r = e2e::run_vostrel(board, {"USER.DAT", "bull", "50"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, BANNER_PLAIN +
                       "\nPassed Level = 50\nAnalyzing User #   1\b\b\b\b\nAnalysis Pass Done"
                       "\nSorting Users\n\r\r\nVOSTREL /? for command line help");
  EXPECT_FALSE(e2e::file_exists(board.work_dir + "bull.ASC"));
}

// The console text of a run on the one user Alice with a plain terminal and
// the level 50, from the level line on: the analysis pass alone, or with the
// ten pass lines of a category, the bulletin and its rendition named `out`.
const std::string ANALYSIS_OF_ALICE =
    "\nPassed Level = 50\nAnalyzing User #   1\b\b\b\b\nAnalysis Pass Done\nSorting Users";
const std::string CLOSING = "\n\r\r\nVOSTREL /? for command line help";

struct CategoryText {
  const char* generating;  // after "Generating Vostrel "
  const char* best;        // the pass line before the place number
  const char* title;       // its TITLES.TXT line
  const char* unit;
};

const CategoryText CATEGORY_TEXTS[6] = {
    {"Posters", "Best Poster #", "Top Posters", "Posts"},
    {"Downloaders", "Best Downloader #", "Top Downloaders", "Bytes"},
    {"Uploaders", "Best Uploader #", "Top Uploaders", "Bytes"},
    {"Callers", "Best Caller #", "Top Callers", "Calls"},
    {"Credit Mongers", "Best Credit Monger #", "Top Credits", "Credits"},
    {"Minute Meisters", "Best Minute Meister #", "Top Minutes", "Minutes"},
};

std::string ranked_run(int category, const std::string& out) {
  std::string text = ANALYSIS_OF_ALICE;
  for (int k = 1; k <= 10; ++k)
    text += "\n" + std::string(CATEGORY_TEXTS[category - 1].best) + std::to_string(k) + " Found";
  return text + "\nWriting Bulletin to: " + out + ".ASC\nConverting " + out + ".asc to\n" +
         std::string(11, ' ') + out + ".ans" + CLOSING;
}

// What /R and /S print before the level line for a category they chose.
std::string chosen(int category) {
  return "\nConverting TITLES.TXT\nGenerating Vostrel " +
         std::string(CATEGORY_TEXTS[category - 1].generating);
}

class ChoiceE2e : public ::testing::Test {
 protected:
  ChoiceE2e() : board(plain_board()) {
    board.write("work/TITLES.TXT", TITLES);
    board.write_users({board::make_user("Alice", "10", "12")});
  }
  RunResult run_with(const std::string& options) {
    ::unlink(board.path("work/bull.ASC").c_str());
    ::unlink(board.path("work/bull.ANS").c_str());
    return e2e::run_vostrel(board, {options, "USER.DAT", "bull", "50"});
  }
  // The bulletin of the last run shows the category's title and unit word.
  void expect_bulletin_of(int category) {
    const std::string text = board.read("work/bull.ASC");
    EXPECT_NE(text.find(CATEGORY_TEXTS[category - 1].title), std::string::npos) << text;
    EXPECT_NE(text.find(caret("^Aw ") + CATEGORY_TEXTS[category - 1].unit + "\r"),
              std::string::npos)
        << text;
  }
  TempBoard board;
};

// /S six times from 1: each run announces and ranks its category, and the
// file comes round to 1 again.
TEST_F(ChoiceE2e, SequenceRotatesThroughAllSix) {
  board.write("work/SEQUENCE.NUM", "1");
  for (int c = 1; c <= 6; ++c) {
    SCOPED_TRACE(c);
    RunResult r = run_with("/s");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, BANNER_PLAIN + chosen(c) + ranked_run(c, "bull"));
    EXPECT_EQ(board.read("work/SEQUENCE.NUM"), std::to_string(c == 6 ? 1 : c + 1));
    expect_bulletin_of(c);
  }
}

// Only the first character counts, after the tab cut; one that is not a
// digit 1 to 6 makes a run without a bulletin that ends normally.
TEST_F(ChoiceE2e, SequenceOddFirstCharacters) {
  const struct {
    std::string content;
    int category;
    const char* rewritten;
  } cases[] = {
      {" 3", 0, "1"},
      {"a", 0, "1"},
      {"0", 0, "1"},
      {"7", 0, "1"},
      {"9", 0, "1"},
      {"\t5", 0, "1"},
      {"", 0, "1"},
      {std::string("\0"
                   "4",
                   2),
       0, "1"},
      {"12", 1, "2"},
      {"5x\r\n", 5, "6"},
      {"6\r\n3\r\n", 6, "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.content));
    board.write("work/SEQUENCE.NUM", c.content);
    RunResult r = run_with("/s");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(board.read("work/SEQUENCE.NUM"), c.rewritten);
    if (c.category == 0) {
      EXPECT_EQ(r.out, BANNER_PLAIN + "\nConverting TITLES.TXT" + ANALYSIS_OF_ALICE + CLOSING);
      EXPECT_FALSE(e2e::file_exists(board.path("work/bull.ASC")));
    } else {
      EXPECT_EQ(r.out, BANNER_PLAIN + chosen(c.category) + ranked_run(c.category, "bull"));
      expect_bulletin_of(c.category);
    }
  }
}

// /ss advances twice and ranks the second; /s/p advances once and the
// letter decides; /p/s lets the sequence decide.
TEST_F(ChoiceE2e, SeveralLettersInOneCommandLine) {
  board.write("work/SEQUENCE.NUM", "2");
  RunResult r = run_with("/ss");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, BANNER_PLAIN + chosen(2) + chosen(3) + ranked_run(3, "bull"));
  EXPECT_EQ(board.read("work/SEQUENCE.NUM"), "4");
  expect_bulletin_of(3);

  r = e2e::run_vostrel(board, {"/s", "USER.DAT", "/p", "bull", "50"});
  EXPECT_EQ(r.exit_code, 0);
  // An option group between the paths changes none of them.
  EXPECT_EQ(r.out, BANNER_PLAIN + chosen(4) + "\nConverting TITLES.TXT" + ranked_run(1, "bull"));
  EXPECT_EQ(board.read("work/SEQUENCE.NUM"), "5");

  r = run_with("/ps");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, BANNER_PLAIN + "\nConverting TITLES.TXT" + chosen(5) + ranked_run(5, "bull"));
  EXPECT_EQ(board.read("work/SEQUENCE.NUM"), "6");
}

TEST_F(ChoiceE2e, MissingSequenceFileEndsTheRunAndIsNotCreated) {
  RunResult r = run_with("/s");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, BANNER_PLAIN + "\nConverting TITLES.TXT\r\nError opening SEQUENCE.NUM\r\n");
  EXPECT_FALSE(e2e::file_exists(board.path("work/SEQUENCE.NUM")));
  EXPECT_FALSE(e2e::file_exists(board.path("work/sequence.num")));
}

// Without TITLES.TXT every category letter ends the run in the title file,
// before any pass and before SEQUENCE.NUM is read or rewritten.
TEST_F(ChoiceE2e, MissingTitleFileEndsTheRunFirst) {
  ::unlink(board.path("work/TITLES.TXT").c_str());
  board.write("work/SEQUENCE.NUM", "4");
  for (const char* option : {"/s", "/r", "/p", "/$"}) {
    SCOPED_TRACE(option);
    RunResult r = run_with(option);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, BANNER_PLAIN +
                         "\nConverting TITLES.TXTError opening TITLES.TXT\r\n"
                         "1hMake sure the file TITLES.TXT exist in the VOSTREL Directory.");
    EXPECT_EQ(board.read("work/SEQUENCE.NUM"), "4");
    EXPECT_FALSE(e2e::file_exists(board.path("work/bull.ASC")));
  }
}

// /R announces and ranks one of the six, and leaves SEQUENCE.NUM alone.
TEST_F(ChoiceE2e, RandomChoiceRanksOneCategory) {
  board.write("work/SEQUENCE.NUM", "3");
  RunResult r = run_with("/r");
  EXPECT_EQ(r.exit_code, 0);
  int matches = 0;
  for (int c = 1; c <= 6; ++c) {
    if (r.out != BANNER_PLAIN + chosen(c) + ranked_run(c, "bull")) continue;
    ++matches;
    expect_bulletin_of(c);
  }
  EXPECT_EQ(matches, 1) << r.out;
  EXPECT_EQ(board.read("work/SEQUENCE.NUM"), "3");
}

// On this host an absolute path begins with "/" as an option group does:
// an argument with a second "/" or a "." is a path, and DOS separators work
// as well. A slash argument that is none of these stays an option group.
TEST_F(ChoiceE2e, SlashArgumentsThatArePaths) {
  const std::string work = board.work_dir;
  RunResult r = e2e::run_vostrel(board, {"/p", work + "USER.DAT", work + "bull", "50"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, BANNER_PLAIN + "\nConverting TITLES.TXT" + ranked_run(1, work + "bull"));
  expect_bulletin_of(1);

  ::unlink(board.path("work/bull.ASC").c_str());
  r = e2e::run_vostrel(board, {"/c", "..\\work\\USER.DAT", "..\\work\\bull", "50"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, BANNER_PLAIN + "\nConverting TITLES.TXT" + ranked_run(4, "..\\work\\bull"));
  expect_bulletin_of(4);
  EXPECT_TRUE(e2e::file_exists(board.path("work/bull.ANS")));

  // A dot makes a path of it, which then does not exist.
  r = e2e::run_vostrel(board, {"/p", "/vostrel-missing.dat", "bull", "50"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, BANNER_PLAIN +
                       "\nConverting TITLES.TXT\nPassed Level = 50"
                       "\nError opening /vostrel-missing.dat\n");

  // Neither a second slash, nor a dot, nor an existing name: option letters.
  r = e2e::run_vostrel(board, {"/p", "/zq", "bull", "50"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, BANNER_PLAIN + "\nConverting TITLES.TXT\nUnknown option\n" + USAGE_PLAIN);
}

}  // namespace
