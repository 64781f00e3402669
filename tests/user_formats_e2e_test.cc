// The two user file formats, USER.DAT and user.tab: the same users give the
// same run and the same bulletin, byte for byte; counters of every category
// rank by their whole value in both.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

using e2e::caret;

const std::string kTitles = caret(
    "^Ah^AyTop Posters\r\nTop Downloaders\r\nTop Uploaders\r\nTop Callers\t(logons)\r\n"
    "Top Credit Mongers  \r\nTop Minute Meisters\r\n^Ah^Ac\r\n^Ay\r\n^Aw\r\n");

e2e::BoardOptions plain_board() {
  e2e::BoardOptions o;
  o.xtrn.set("term", "N");
  return o;
}

std::string progress(int number) {
  std::string n = std::to_string(number);
  return std::string(n.size() < 4 ? 4 - n.size() : 0, ' ') + n + "\b\b\b\b";
}

std::string run_output(const std::string& best, int users, const std::string& outfile) {
  std::string out = "\n" + std::string(22, ' ') + "The Vostrel V 2.00 SDK Version 2.24" +
                    "\r\n      The Just About Everything Bulletin Generator For Synchronet(R) "
                    "SysOps\nConverting TITLES.TXT\nPassed Level = 89\nAnalyzing User #";
  for (int n = 1; n <= users; ++n) out += progress(n);
  out += "\nAnalysis Pass Done\nSorting Users";
  for (int k = 1; k <= 10; ++k) out += "\n" + best + " #" + std::to_string(k) + " Found";
  return out + "\nWriting Bulletin to: " + outfile + ".ASC" + "\nConverting " + outfile +
         ".asc to\n           " + outfile + ".ans" + "\n\r\r\nVOSTREL /? for command line help";
}

struct Category {
  const char* option;
  const char* key;  // the board maker's field
  const char* best;
  std::string title_line;
  const char* unit;
  std::vector<std::string> shown;  // the five placed values as the bulletin shows them
  std::string empty_value;
};

// Users past 2^31 in every category: each format ranks the ten-digit value
// first and never places the negative ones, the most negative included.
TEST(UserFormatsE2e, CountersRankByTheirWholeValueInEveryCategory) {
  // Name and counter, all at level 10. In USER.DAT a text longer than its
  // field is cut to it (the logons hold 10 characters, the byte counts 15),
  // which leaves every negative value negative.
  const std::pair<const char*, const char*> users[] = {
      {"Ann", "2147483648"},           {"Ben", "100"},        {"Cat", "9999999999"},
      {"Dot", "-2147483648"},          {"Eli", "4294967296"}, {"Fox", "2147483647"},
      {"Gil", "-9223372036854775808"},
  };
  // The places: Cat, Eli, Ann, Fox, Ben. "Cat " and the unit word make the
  // model line: 18 spaces before every entry.
  const Category categories[] = {
      {"/p",
       "posts",
       "Best Poster",
       std::string(35, ' ') + "^Ah^AyTop Posters",
       "Posts",
       {"9999999999", "4294967296", "2147483648", "2147483647", "100\t"},
       "\t"},
      {"/d",
       "downloads",
       "Best Downloader",
       std::string(33, ' ') + "Top Downloaders",
       "Bytes",
       {"9999999999\t", "4294967296\t", "2147483648\t", "2147483647\t", "100\t\t\t"},
       "\t\t\t"},
      {"/u",
       "uploads",
       "Best Uploader",
       std::string(34, ' ') + "Top Uploaders",
       "Bytes",
       {"9999999999\t", "4294967296\t", "2147483648\t", "2147483647\t", "100 \t\t\t"},
       "\t\t\t"},
      {"/c",
       "logons",
       "Best Caller",
       std::string(35, ' ') + "Top Callers",
       "Calls",
       {"9999999999", "4294967296", "2147483648", "2147483647", "100  \t"},
       "\t"},
      {"/$",
       "credits",
       "Best Credit Monger",
       std::string(31, ' ') + "Top Credit Mongers",
       "Credits",
       {"9999999999 \t", "4294967296 \t", "2147483648 \t", "2147483647 \t", "100     \t\t"},
       "\t\t\t"},
      {"/m",
       "minutes",
       "Best Minute Meister",
       std::string(31, ' ') + "Top Minute Meisters",
       "Minutes",
       {"9999999999  ", "4294967296  ", "2147483648  ", "2147483647  ", "100\t"},
       "\t"},
  };
  const char* const placed[] = {"Cat ", "Eli ", "Ann ", "Fox ", "Ben "};
  e2e::TempBoard board(plain_board());
  board.write("work/TITLES.TXT", kTitles);
  for (const Category& c : categories) {
    std::vector<board::User> table;
    for (const auto& [name, value] : users) {
      board::User u = board::make_user(name, "10", "0");
      table.push_back(u.set(c.key, value));
    }
    board.write("work/USER.DAT", board::user_file(table));
    board.write("work/user.tab", board::user_tab_file(table));
    std::string expected =
        caret("\n^Ah" + std::string(31, ' ') + "The Vostrel ^AyV ^Ah2.00 ^Ar\r\n") + "\n" +
        caret(c.title_line);
    for (size_t i = 0; i < 10; ++i) {
      expected += (i == 0 ? "\r\n" : "\n") + std::string(18, ' ') + caret(" ^Ah^Ac ") +
                  (i < 5 ? placed[i] : "") + caret(" ^Ay ") + (i < 5 ? c.shown[i] : c.empty_value) +
                  caret("^Aw ") + c.unit + "\r";
    }
    for (const char* file : {"USER.DAT", "user.tab"}) {
      e2e::RunResult r = e2e::run_vostrel(board, {c.option, file, "bull", "89"});
      EXPECT_EQ(r.exit_code, 0) << c.option << " " << file;
      EXPECT_EQ(r.out, run_output(c.best, 7, "bull")) << c.option << " " << file;
      EXPECT_EQ(board.read("work/bull.ASC"), expected) << c.option << " " << file;
    }
  }
}

// A table of users with the cases that shape a bulletin, written in both
// formats by the board maker: every category's run, bulletin and rendition
// are the same from either file.
TEST(UserFormatsE2e, TheSameUsersGiveTheSameBulletinFromEitherFile) {
  struct Member {
    const char* name;
    const char* level;
    const char* flags;
    const char* counter;  // every counter of the user, so that each category ranks it
  };
  const Member members[] = {
      {"Sysop", "99", "00000000", "900"},  // skipped at 89
      {"Alice", "10", "00000000", "120"},
      {"Bob Brown", "20", "00000000", "7"},
      {"Deleted Dan", "10", "00000001", "5000"},  // never ranked
      {"Idle Ida", "10", "00000040", "4000"},     // never ranked
      {"Alice", "10", "00000000", "300"},         // a name used twice: its best counts
      {"Carol", "88", "00000000", "55"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXY", "10", "00000000", "12345678"},  // 25 characters
      {"Tie One", "10", "00000000", "55"},
      {"Tie Two", "10", "00000000", "55"},
      {"Zero", "10", "00000000", "0"},
      {"Empty", "10", "00000000", ""},
      {"Neg", "10", "00000000", "-5"},
      {"Odd Bit", "10", "00000080", "64"},
      {"Big", "10", "00000000", "99999"},
      {"Cut Name That Is Longer Than Fits", "10", "00000000", "12"},
  };
  std::vector<board::User> table;
  for (const Member& m : members) {
    board::User u = board::make_user(m.name, m.level, m.counter);
    u.set("flags", m.flags);
    for (const char* key : {"downloads", "uploads", "logons", "credits", "minutes"})
      u.set(key, m.counter);
    table.push_back(u);
  }
  // USER.DAT cuts the long name to its 25-character field; user.tab keeps it
  // whole and the bulletin cuts it the same way.
  e2e::TempBoard board(plain_board());
  board.write("work/TITLES.TXT", kTitles);
  board.write("work/USER.DAT", board::user_file(table));
  board.write("work/user.tab", board::user_tab_file(table));
  for (const char* option : {"/p", "/d", "/u", "/c", "/$", "/m"}) {
    e2e::RunResult dat = e2e::run_vostrel(board, {option, "USER.DAT", "bull", "89"});
    std::string asc = board.read("work/bull.ASC"), ans = board.read("work/bull.ANS");
    ::unlink(board.path("work/bull.ASC").c_str());
    ::unlink(board.path("work/bull.ANS").c_str());
    e2e::RunResult tab = e2e::run_vostrel(board, {option, "user.tab", "bull", "89"});
    EXPECT_EQ(dat.exit_code, 0) << option;
    EXPECT_EQ(tab.exit_code, 0) << option;
    EXPECT_EQ(tab.out, dat.out) << option;
    EXPECT_GT(asc.size(), 500u) << option;
    EXPECT_FALSE(ans.empty()) << option;
    EXPECT_EQ(board.read("work/bull.ASC"), asc) << option;
    EXPECT_EQ(board.read("work/bull.ANS"), ans) << option;
  }
}

// The sample board and its user.tab twin, as examples/run-sample makes them.
TEST(UserFormatsE2e, TheSampleBoardAndItsTwinGiveTheSameBulletins) {
  std::string dir = e2e::make_temp_dir();
  // Short board directories: the node directory has at most 44 characters.
  const char* const boards[] = {"dat", "tab"};
  for (const char* name : boards) {
    e2e::RunOptions o;
    o.program = MKBOARD_PATH;
    o.args = {std::string(EXAMPLES_DIR) +
                  (name == boards[0] ? "/sample-board.txt" : "/sample-board-tab.txt"),
              dir + "/" + name};
    ASSERT_EQ(e2e::run_program(o).exit_code, 0) << name;
  }
  ASSERT_EQ(e2e::read_file(dir + "/tab/data/user/user.tab").size() % 1000, 0u);
  for (const char* option : {"/p", "/d", "/u", "/c", "/$", "/m"}) {
    std::string bulletins[2];
    std::string outputs[2];
    int i = 0;
    for (const char* name : boards) {
      std::string root = dir + "/" + name;
      e2e::RunOptions o;
      o.args = {option,
                std::string(i == 0 ? "../../data/USER/USER.DAT" : "../../data/user/user.tab"),
                "../../text/bullet1", "89"};
      o.env = {{"SBBSNODE", root + "/node1/"}};
      o.cwd = root + "/xtrn/vostrel";
      e2e::RunResult r = e2e::run_program(o);
      EXPECT_EQ(r.exit_code, 0) << option << " " << name;
      outputs[i] = r.out;
      bulletins[i++] = e2e::read_file(root + "/text/bullet1.ASC");
    }
    EXPECT_GT(bulletins[0].size(), 500u) << option;
    EXPECT_EQ(bulletins[1], bulletins[0]) << option;
    EXPECT_EQ(outputs[1], outputs[0]) << option;
  }
  e2e::remove_tree(dir);
}

// strace on the usual places, or "".
std::string find_strace() {
  for (const char* path : {"/usr/bin/strace", "/bin/strace"}) {
    if (::access(path, X_OK) == 0) return path;
  }
  return "";
}

size_t count_lines_with(const std::string& log, const std::string& text) {
  size_t count = 0;
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
  return count;
}

// The one-read design holds for user.tab: the file is read in large blocks,
// its head once more to tell its format, and a record costs system calls
// of its own only when it fails its check.
TEST(UserFormatsE2e, AUserTabIsReadInLargeBlocksAndOnlyADamagedRecordAgain) {
  const std::string strace = find_strace();
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  e2e::TempBoard board(plain_board());
  board.write("work/TITLES.TXT", kTitles);
  e2e::RunOptions make;
  make.program = MKBOARD_PATH;
  make.args = {"--random-users", "10000", "--seed", "4", "--user-tab", board.path("work/user.tab")};
  ASSERT_EQ(e2e::run_program(make).exit_code, 0);
  for (bool damaged : {false, true}) {
    if (damaged) {  // user 5000 gets the number of another
      std::string file = board.read("work/user.tab");
      ASSERT_EQ(file.substr(4999 * 1000, 5), "5000\t");
      file.replace(4999 * 1000, 4, "5001");
      board.write("work/user.tab", file);
    }
    const std::string log = board.path("strace.log");
    e2e::RunOptions run = e2e::vostrel_options(board, {"/p", "user.tab", "bull", "89"});
    run.args.insert(run.args.begin(),
                    {"-qq", "-e", "trace=read,pread64,fcntl", "-o", log, run.program});
    run.program = strace;
    run.env.push_back({"ASAN_OPTIONS", "detect_leaks=0"});
    e2e::RunResult r = e2e::run_program(run);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string trace = e2e::read_file(log);
    if (trace.find("ptrace") != std::string::npos || trace.empty()) GTEST_SKIP() << "no trace";
    // 10,000,000 bytes in blocks of 256,000: 40 reads and the one at the end.
    EXPECT_EQ(count_lines_with(trace, ", 256000) = "), 40u) << damaged;
    // The head, and the damaged record again under its lock (the loader's
    // own reads of the program are of other sizes).
    EXPECT_EQ(count_lines_with(trace, "..., 1000, "), damaged ? 2u : 1u) << damaged;
    EXPECT_EQ(count_lines_with(trace, "F_RDLCK"), damaged ? 1u : 0u) << damaged;
    if (damaged) {
      EXPECT_NE(trace.find("l_start=4999000, l_len=1000"), std::string::npos) << trace;
      EXPECT_NE(trace.find(", 1000, 4999000) = 1000"), std::string::npos) << trace;
    }
  }
}

}  // namespace
