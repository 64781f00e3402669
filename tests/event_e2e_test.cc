// vostrel-event as the board's timed event runs it: its command line, its
// bulletins, its output and exit codes, failed bulletins among good ones, a
// user file held by a node, and the web and monochrome renditions.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "board/records.h"
#include "e2e_support.h"

namespace {

using e2e::caret;

// Nine lines, read by position: the six titles, then the three codes that bulletin() expects
// before a name, a value and a unit word. The titles differ in their codes, trailing blanks and a
// tab so that the handling of each is tested: kCallers expects no "\t(logons)" in the finished
// bulletin.
const std::string kTitles = caret(
    "^Ah^AyTop Posters\r\nTop Downloaders\r\nTop Uploaders\r\nTop Callers\t(logons)\r\n"
    "Top Credit Mongers  \r\nTop Minute Meisters\r\n^Ah^Ac\r\n^Ay\r\n^Aw\r\n");

// Counters past 32 bits and below 0, as posts and as logons. The places:
// Cat, Eli, Ann, Fox, Ben; "Cat " and the unit word make the model line.
std::vector<board::User> wide_users() {
  // The values show whether 64 bits are kept. Cut to 32 bits, 4294967296 would become 0,
  // 2147483648 would turn negative and 9999999999 would become 1410065407, so Fox would lead
  // instead of Cat. Dot and Gil are negative and get no place, which leaves five of the ten places
  // empty.
  const std::pair<const char*, const char*> users[] = {
      {"Ann", "2147483648"},           {"Ben", "100"},        {"Cat", "9999999999"},
      {"Dot", "-2147483648"},          {"Eli", "4294967296"}, {"Fox", "2147483647"},
      {"Gil", "-9223372036854775808"},
  };
  std::vector<board::User> table;
  for (const auto& [name, value] : users) {
    // Level 10 is below the SKIP_LEVEL of 89 that the tests pass, so no user drops out because of
    // the level.
    board::User u = board::make_user(name, "10", value);
    // Posts and logons are equal, so one fixed order of names in bulletin() serves both
    // categories.
    u.set("logons", value);
    table.push_back(u);
  }
  return table;
}

// Builds the expected bytes of a whole .ASC for a board of wide_users(). The caller gives the
// title line with its indent, and the values with their padding, because both depend on the
// category. The vector shown must hold at least five strings, one for each placed user;
// empty_value fills places six to ten.
std::string bulletin(const std::string& title_line, const std::string& unit,
                     const std::vector<std::string>& shown, const std::string& empty_value) {
  const char* const placed[] = {"Cat ", "Eli ", "Ann ", "Fox ", "Ben "};
  std::string text = caret("\n^Ah" + std::string(31, ' ') + "The Vostrel ^AyV ^Ah2.00 ^Ar\r\n") +
                     "\n" + caret(title_line);
  for (size_t i = 0; i < 10; ++i) {
    // A row ends in a bare carriage return and the next one begins with the line feed, so the text
    // ends in "\r" with no "\n" after it. The first row begins with "\r\n" instead because the
    // title line has no ending of its own.
    text += (i == 0 ? "\r\n" : "\n") + std::string(18, ' ') + caret(" ^Ah^Ac ") +
            (i < 5 ? placed[i] : "") + caret(" ^Ay ") + (i < 5 ? shown[i] : empty_value) +
            caret("^Aw ") + unit + "\r";
  }
  return text;
}

// The indent is 40 less half the visible title, rounded down: "Top Posters" has 11 letters, so 40
// - 5 = 35, and the colour codes do not count. The four ten-digit values need no padding, while
// 100 is followed by a tab.
const std::string kPosters =
    bulletin(std::string(35, ' ') + "^Ah^AyTop Posters", "Posts",
             {"9999999999", "4294967296", "2147483648", "2147483647", "100\t"}, "\t");
// The title has no colour codes in TITLES.TXT, so none are expected here. The padding differs from
// kPosters: 100 gets two spaces before its tab.
const std::string kCallers =
    bulletin(std::string(35, ' ') + "Top Callers", "Calls",
             {"9999999999", "4294967296", "2147483648", "2147483647", "100  \t"}, "\t");

// A board directory of the event's own: the program's directory work/ with
// TITLES.TXT and USER.DAT, and text/ for the bulletins.
class EventE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    // The names are written in upper case; some tests then ask for them in another case. The
    // directory text/ has to be made here because the program does not create a missing output
    // directory.
    board.write("work/TITLES.TXT", kTitles);
    board.write("work/USER.DAT", board::user_file(wide_users()));
    e2e::make_dir(board.path("text"));
  }

  // The program runs in work/, so an argument such as ../text/top_p is the file that the test
  // reads as text/top_p.
  e2e::RunOptions options(const std::vector<std::string>& args) const {
    e2e::RunOptions o;
    o.program = VOSTREL_EVENT_PATH;
    o.args = args;
    o.cwd = board.work_dir;
    return o;
  }
  e2e::RunResult run(const std::vector<std::string>& args) const {
    return e2e::run_program(options(args));
  }
  // Returns bare names, sorted because a directory iterator promises no order. Comparing the full
  // list also catches temporary or stray files left by a run.
  std::vector<std::string> listing(const std::string& relative) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(board.path(relative)))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // What msg2ans makes of a file, run on its own.
  std::string rendition(const std::vector<std::string>& option, const std::string& asc) const {
    // No working directory is set here, so callers pass a full name from board.path(). The scratch
    // file lies outside text/ and work/, where listing() would count it, and is removed so that a
    // later call cannot read an earlier result.
    e2e::RunOptions o;
    o.program = MSG2ANS_PATH;
    o.args = option;
    o.args.push_back(asc);
    o.args.push_back(board.path("again"));
    // EXPECT rather than ASSERT: a fatal assertion returns without a value, which a function that
    // returns a string does not allow.
    EXPECT_EQ(e2e::run_program(o).exit_code, 0);
    std::string text = e2e::read_file(board.path("again"));
    ::unlink(board.path("again").c_str());
    return text;
  }

  // GoogleTest builds a new fixture for each test, so no test sees files or locks from another
  // one's board.
  e2e::TempBoard board;
};

// Counts line feeds, so a last line without one is not counted.
size_t lines_of(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST_F(EventE2e, WritesEachBulletinAsItsFormatSpellsItWithoutNodeOrConsole) {
  // The node's files are there but must not matter: no SBBSNODE is given,
  // and the drop file is removed.
  ::unlink(board.path("node1/XTRN.DAT").c_str());
  board.write("work/SEQUENCE.NUM", "3\r\n");
  // Taken before the run, to show afterwards that the node file was left byte for byte as it was.
  const std::string node_file = board.read("ctrl/NODE.DAB");
  e2e::RunResult r = run({"USER.DAT", "89", "P=../text/top_p", "callers=../text/top_c"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The category may be given as a letter or a word; the output spells it as the full word, and
  // repeats the OUTBASE as it was typed.
  EXPECT_EQ(r.out,
            "posters: ../text/top_p.ASC ../text/top_p.ANS\n"
            "callers: ../text/top_c.ASC ../text/top_c.ANS\n");
  EXPECT_EQ(board.read("text/top_p.ASC"), kPosters);
  EXPECT_EQ(board.read("text/top_c.ASC"), kCallers);
  EXPECT_EQ(board.read("text/top_p.ANS"), rendition({}, board.path("text/top_p.ASC")));
  EXPECT_EQ(board.read("text/top_c.ANS"), rendition({}, board.path("text/top_c.ASC")));
  EXPECT_EQ(listing("text"),
            (std::vector<std::string>{"top_c.ANS", "top_c.ASC", "top_p.ANS", "top_p.ASC"}));
  EXPECT_EQ(board.read("work/SEQUENCE.NUM"), "3\r\n");
  EXPECT_EQ(board.read("ctrl/NODE.DAB"), node_file);
  // The drop file was removed above, so an empty directory shows that the run neither needed it
  // nor put anything in its place.
  EXPECT_EQ(listing("node1"), std::vector<std::string>{});
  EXPECT_EQ(listing("work"), (std::vector<std::string>{"SEQUENCE.NUM", "TITLES.TXT", "USER.DAT"}));
}

TEST_F(EventE2e, TheTitleFileIsFoundAsTheSingleRunFindsItOrNamed) {
  // Matched without regard to case in the current directory.
  ASSERT_EQ(::rename(board.path("work/TITLES.TXT").c_str(), board.path("work/titles.txt").c_str()),
            0);
  // The user file is asked for in lower case too, though it is USER.DAT on disk.
  e2e::RunResult r = run({"--quiet", "user.dat", "89", "p=../text/a"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(board.read("text/a.ASC"), kPosters);
  // Named: a file of other titles elsewhere.
  board.write("other/t.txt",
              caret("Night Posters\r\n\r\n\r\n\r\n\r\n\r\n^Ah^Ac\r\n^Ay\r\n^Aw\r\n"));
  // The name is relative to work/. Unused titles may be empty, but their lines must stay so that
  // the three codes remain lines seven to nine.
  r = run({"--titles", "../other/t.txt", "--quiet", "USER.DAT", "89", "p=../text/b"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // "Night Posters" has 13 letters: 40 - 6 = 34 spaces.
  EXPECT_EQ(board.read("text/b.ASC"),
            bulletin(std::string(34, ' ') + "Night Posters", "Posts",
                     {"9999999999", "4294967296", "2147483648", "2147483647", "100\t"}, "\t"));
}

TEST_F(EventE2e, QuietWritesTheBulletinsAndNothingOnStandardOutput) {
  e2e::RunResult r = run({"--quiet", "USER.DAT", "89", "p=../text/top_p", "C=../text/top_c"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(board.read("text/top_p.ASC"), kPosters);
  EXPECT_EQ(board.read("text/top_c.ASC"), kCallers);
}

TEST_F(EventE2e, HtmlAndMonoWriteThePageAndTheMonoFileBesideEachBulletin) {
  e2e::RunResult r =
      run({"--html", "--mono", "USER.DAT", "89", "p=../text/top_p", "c=../text/top_c"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "posters: ../text/top_p.ASC ../text/top_p.ANS ../text/top_p.HTM ../text/top_p.MON\n"
            "callers: ../text/top_c.ASC ../text/top_c.ANS ../text/top_c.HTM ../text/top_c.MON\n");
  for (const char* base : {"text/top_p", "text/top_c"}) {
    const std::string asc = board.path(std::string(base) + ".ASC");
    const std::string page = board.read(std::string(base) + ".HTM");
    // Comparing the page with rendition() alone would also pass if both were empty; this makes
    // sure there is a page.
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u) << base;  // the whole page
    EXPECT_EQ(page, rendition({"--html"}, asc)) << base;
    EXPECT_EQ(board.read(std::string(base) + ".MON"), rendition({"--mono"}, asc)) << base;
  }
  // Only --html: no .MON.
  r = run({"--html", "--quiet", "USER.DAT", "89", "p=../text/only"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(e2e::file_exists(board.path("text/only.HTM")));
  EXPECT_FALSE(e2e::file_exists(board.path("text/only.MON")));
}

// Six bulletins with every rendition are eighteen converter runs, more than
// run at once: each is made from its own bulletin, and the lines come in the
// order the bulletins were asked for.
TEST_F(EventE2e, EveryRenditionOfEveryBulletinIsMadeFromItsOwnBulletin) {
  const char* const bases[] = {"b1", "b2", "b3", "b4", "b5", "b6"};
  // Letters and words are mixed, and the categories come in an unusual order, so output sorted by
  // category would fail the test.
  e2e::RunResult r =
      run({"--html", "--mono", "USER.DAT", "89", "minutes=../text/b1", "P=../text/b2",
           "D=../text/b3", "U=../text/b4", "C=../text/b5", "credits=../text/b6"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "minutes: ../text/b1.ASC ../text/b1.ANS ../text/b1.HTM ../text/b1.MON\n"
            "posters: ../text/b2.ASC ../text/b2.ANS ../text/b2.HTM ../text/b2.MON\n"
            "downloaders: ../text/b3.ASC ../text/b3.ANS ../text/b3.HTM ../text/b3.MON\n"
            "uploaders: ../text/b4.ASC ../text/b4.ANS ../text/b4.HTM ../text/b4.MON\n"
            "callers: ../text/b5.ASC ../text/b5.ANS ../text/b5.HTM ../text/b5.MON\n"
            "credits: ../text/b6.ASC ../text/b6.ANS ../text/b6.HTM ../text/b6.MON\n");
  EXPECT_EQ(board.read("text/b2.ASC"), kPosters);
  EXPECT_EQ(board.read("text/b5.ASC"), kCallers);
  // The six titles differ, so a rendition made from another bulletin's .ASC would not match.
  for (const char* base : bases) {
    const std::string asc = board.path(std::string("text/") + base + ".ASC");
    EXPECT_EQ(board.read(std::string("text/") + base + ".ANS"), rendition({}, asc)) << base;
    EXPECT_EQ(board.read(std::string("text/") + base + ".HTM"), rendition({"--html"}, asc)) << base;
    EXPECT_EQ(board.read(std::string("text/") + base + ".MON"), rendition({"--mono"}, asc)) << base;
  }
}

// The converter reads an argument that begins with two dashes as an
// option: such an OUTBASE still gets every rendition.
TEST_F(EventE2e, AnOutbaseThatLooksLikeAnOptionGetsItsRenditions) {
  e2e::RunResult r = run({"--html", "--mono", "USER.DAT", "89", "P=--html"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "posters: --html.ASC --html.ANS --html.HTM --html.MON\n");
  // The full path does not begin with dashes, so the converter run by rendition() takes it as a
  // file name.
  const std::string asc = board.path("work/--html.ASC");
  EXPECT_EQ(board.read("work/--html.ASC"), kPosters);
  EXPECT_EQ(board.read("work/--html.ANS"), rendition({}, asc));
  EXPECT_EQ(board.read("work/--html.HTM"), rendition({"--html"}, asc));
  EXPECT_EQ(board.read("work/--html.MON"), rendition({"--mono"}, asc));
}

TEST_F(EventE2e, HelpAndVersionExitWithZero) {
  e2e::RunResult help = run({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.out.rfind("Usage: vostrel-event [--titles FILE]", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("CATEGORY=OUTBASE"), std::string::npos);
  EXPECT_EQ(help.err, "");
  e2e::RunResult version = run({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  // VOSTREL_VERSION is joined to its neighbours by the compiler and so must be a string literal.
  EXPECT_EQ(version.out, "vostrel-event " VOSTREL_VERSION "\n");
}

TEST_F(EventE2e, UsageErrorsExitWithTwoAndWriteNothing) {
  struct Case {
    std::vector<std::string> args;
    const char* named;  // in the one line on standard error
  };
  // Output names are compared without regard to case, so ../text/x and ../TEXT/X count as one
  // bulletin asked for twice.
  const Case cases[] = {
      {{}, "no USERFILE"},
      {{"USER.DAT"}, "no SKIP_LEVEL"},
      {{"USER.DAT", "89"}, "no bulletin asked for"},
      {{"--colour", "USER.DAT", "89", "p=../text/x"}, "'--colour'"},
      {{"USER.DAT", "8 9", "p=../text/x"}, "SKIP_LEVEL '8 9'"},
      {{"USER.DAT", "89", "../text/x"}, "'../text/x' is not CATEGORY=OUTBASE"},
      {{"USER.DAT", "89", "p=../text/x", "random=../text/y"}, "unknown category 'random'"},
      {{"USER.DAT", "89", "p=../text/x", "d=../TEXT/X"}, "asked for twice"},
      {{"USER.DAT", "89", "p="}, "no OUTBASE"},
  };
  for (const Case& c : cases) {
    e2e::RunResult r = run(c.args);
    EXPECT_EQ(r.exit_code, 2) << c.named;
    EXPECT_EQ(r.out, "") << c.named;
    EXPECT_EQ(r.err.rfind("vostrel-event: ", 0), 0u) << r.err;
    EXPECT_EQ(lines_of(r.err), 1u) << r.err;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
  }
  // Some cases hold a good p=../text/x before the bad argument; the empty directory shows that the
  // whole command line is checked before anything is written.
  EXPECT_EQ(listing("text"), std::vector<std::string>{});
}

TEST_F(EventE2e, AMissingTitleOrUserFileEndsWithOneAndNoBulletin) {
  // Files that cannot be opened give exit code 1, unlike the 2 of a faulty command line.
  e2e::RunResult r = run({"NOUSERS.DAT", "89", "p=../text/x"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err,
            "vostrel-event: NOUSERS.DAT: cannot open: No such file or directory; no bulletin "
            "written\n");
  r = run({"--titles", "NONE.TXT", "USER.DAT", "89", "p=../text/x"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err,
            "vostrel-event: NONE.TXT: cannot open: No such file or directory; no bulletin "
            "written\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(listing("text"), std::vector<std::string>{});
}

// A caller on a node is reading one old bulletin (its share held all run
// long) and another bulletin's directory is missing: those two fail, with
// one line each, the old file stays, and the others are still written.
TEST_F(EventE2e, AFailedBulletinKeepsItsOldFileAndTheOthersAreWritten) {
  board.write("text/held.ASC", "old posters\r\n");
  board.write("text/held.ANS", "old rendition\r\n");
  // The lock belongs to this open file, so the descriptor has to stay open until the run has
  // ended.
  int held = ::open(board.path("text/held.ASC").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_SH), 0);
  // The two failing bulletins stand between two good ones, so the last shows that work goes on
  // after a failure. A category may be asked for twice if the output names differ.
  e2e::RunResult r = run({"USER.DAT", "89", "c=../text/first", "p=../text/held",
                          "d=../missing/dir/down", "callers=../text/last"});
  ::close(held);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out,
            "callers: ../text/first.ASC ../text/first.ANS\n"
            "callers: ../text/last.ASC ../text/last.ANS\n");
  EXPECT_EQ(lines_of(r.err), 2u) << r.err;
  EXPECT_NE(r.err.find("vostrel-event: ../text/held.ASC: held by another program"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("vostrel-event: ../missing/dir/down.ASC: cannot open: No such file or "
                       "directory; any old bulletin is kept\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(board.read("text/held.ASC"), "old posters\r\n");
  // The old rendition stays with its old bulletin: no conversion follows a failed .ASC.
  EXPECT_EQ(board.read("text/held.ANS"), "old rendition\r\n");
  EXPECT_EQ(board.read("text/first.ASC"), kCallers);
  EXPECT_EQ(board.read("text/last.ASC"), kCallers);
  EXPECT_FALSE(e2e::file_exists(board.path("missing")));
}

// A node holds the user file (deny-all): the event waits for it, about two
// seconds, then gives up with one line and writes no bulletin.
TEST_F(EventE2e, AHeldUserFileIsWaitedForThenRefused) {
  int held = ::open(board.path("work/USER.DAT").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  auto start = std::chrono::steady_clock::now();
  e2e::RunResult r = run({"USER.DAT", "89", "p=../text/top_p"});
  auto waited = std::chrono::steady_clock::now() - start;
  ::close(held);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "vostrel-event: USER.DAT: held by another program; not opened after waiting for it; "
            "no bulletin written\n");
  // The bound is below the two seconds to leave room for timing; there is no upper bound, since a
  // busy machine may take longer.
  EXPECT_GE(waited, std::chrono::milliseconds(1500));
  EXPECT_EQ(listing("text"), std::vector<std::string>{});
}

TEST_F(EventE2e, AUserFileHeldForAMomentIsWaitedFor) {
  // O_CLOEXEC matters here: a flock lasts until every copy of the descriptor is closed, so a copy
  // inherited by the program would keep the file locked after the thread closes this one.
  int held = ::open(board.path("work/USER.DAT").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  // 600 ms is well inside the program's wait of about two seconds, so the file comes free before
  // it gives up.
  std::thread release([held] {
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    ::close(held);
  });
  e2e::RunResult r = run({"USER.DAT", "89", "p=../text/top_p"});
  // A std::thread that is still joinable when destroyed ends the whole test process.
  release.join();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(board.read("text/top_p.ASC"), kPosters);
}

// Without a converter the .ASC is written but the .ANS is not: exit 1 and
// one line naming the .ANS.
TEST_F(EventE2e, AMissingConverterIsReportedForEachRendition) {
  // The program alone in a directory, with no msg2ans beside it, and a PATH
  // that names no directory (an installed msg2ans must not be found).
  const std::string alone = board.path("alone/vostrel-event");
  e2e::write_file(alone, e2e::read_file(VOSTREL_EVENT_PATH));
  ASSERT_EQ(::chmod(alone.c_str(), 0755), 0);
  e2e::RunOptions o = options({"USER.DAT", "89", "p=../text/top_p"});
  o.program = alone;
  o.msg2ans_on_path = false;
  o.path_tail = "";
  e2e::RunResult r = e2e::run_program(o);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "vostrel-event: ../text/top_p.ANS: not made: msg2ans found neither on PATH nor beside "
            "vostrel-event\n");
  EXPECT_EQ(board.read("text/top_p.ASC"), kPosters);
  EXPECT_FALSE(e2e::file_exists(board.path("text/top_p.ANS")));
}

TEST_F(EventE2e, AUserTabGivesTheSameBulletins) {
  // USER.DAT is still there as well; the argument decides which format is read. The same expected
  // texts show that the values past 32 bits survive this format too.
  board.write("work/user.tab", board::user_tab_file(wide_users()));
  e2e::RunResult r = run({"--quiet", "user.tab", "89", "P=../text/top_p", "c=../text/top_c"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(board.read("text/top_p.ASC"), kPosters);
  EXPECT_EQ(board.read("text/top_c.ASC"), kCallers);
}

// A USER.DAT named while a user.tab lies beside it (a board of 3.20 or later
// keeps the old file after its upgrade): one warning line naming both, and
// the run goes on with the file named. Beside a user.tab read as such, or a
// USER.DAT alone, nothing is said.
TEST_F(EventE2e, AStaleUserDatBesideAUserTabIsNamed) {
  board.write("data/user/USER.DAT", board::user_file(wide_users()));
  board.write("data/user/User.Tab", board::user_tab_file({board::make_user("Newer", "10", "1")}));
  const struct {
    const char* user_file;
    std::string err;
  } cases[] = {
      {"../data/user/USER.DAT",
       "vostrel-event: warning: ../data/user/USER.DAT is read as a USER.DAT, but "
       "../data/user/User.Tab lies beside it; a board of version 3.20 or later keeps its users "
       "there\n"},
      {"../data/user/user.tab", ""},
      {"USER.DAT", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user_file);
    e2e::RunResult r = run({"--quiet", c.user_file, "89", "P=../text/top_p"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  // The named file's users, not the user.tab's.
  e2e::RunResult r = run({"--quiet", "../data/user/user.dat", "89", "P=../text/top_p"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(board.read("text/top_p.ASC"), kPosters);
  // A failure still gives its own code, the warning beside it.
  r = run({"--quiet", "../data/user/USER.DAT", "89", "P=../nowhere/top_p"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), cases[0].err);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2);
}

}  // namespace
