// The built program on files and arguments that other programs, a sysop's
// editor or a broken disk may leave: every row names what is wrong, what the
// run must print and with which exit code it must end, and which files it may
// change. Every other file of the board (the user file, NODE.DAB, the name
// index, the previous bulletin) must be byte for byte as before, and no file
// may appear that the row does not name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

using e2e::caret;
using e2e::TempBoard;

constexpr char CTRL_P = '\x10';
constexpr char CTRL_U = '\x15';

const std::string kTitles =
    "Top Posters\r\nTop Downloaders\r\nTop Uploaders\r\nTop Callers\r\nTop Credits\r\n"
    "Top Minutes\r\n" +
    caret("^Ah^Ac\r\n^Ay\r\n^Aw\r\n");
const std::string kOldBulletin = "the previous bulletin\r";
const std::string kOldRendition = "the previous rendition\r";

const std::string kBanner =
    "\n                      The Vostrel V 2.00 SDK Version 2.24"
    "\r\n      The Just About Everything Bulletin Generator For Synchronet(R) SysOps";
const std::string kClosing = "\n\r\r\nVOSTREL /? for command line help";

std::string progress(unsigned number) {
  std::string n = std::to_string(number);
  return std::string(n.size() < 4 ? 4 - n.size() : 0, ' ') + n + "\b\b\b\b";
}

std::string skipped(unsigned number, const std::string& name, const std::string& level) {
  return "\nUser #" + std::to_string(number) + " " + name + " \nSkipped with Security Level " +
         level + " \n\nContinuing #";
}

// The ten end-of-pass lines of the posters ranking.
std::string poster_passes() {
  std::string s;
  for (int k = 1; k <= 10; ++k) s += "\nBest Poster #" + std::to_string(k) + " Found";
  return s;
}

const std::string kAnalysisDone = "\nAnalysis Pass Done\nSorting Users";
const std::string kWriting =
    "\nWriting Bulletin to: BULL.ASC\nConverting BULL.asc to\n           BULL.ans";

// The start of the output of a posters run with level 89.
const std::string kPostersStart =
    kBanner + "\nConverting TITLES.TXT\nPassed Level = 89\nAnalyzing User #";

// Alice (posts 30), Bob (20), and Carol at level 95, whom level 89 skips.
std::vector<board::User> three_users() {
  return {board::make_user("Alice", "10", "30"), board::make_user("Bob", "20", "20"),
          board::make_user("Carol", "95", "10")};
}

// The whole output of a posters run over three_users().
const std::string kThreeUsersRun = kPostersStart + progress(1) + progress(2) + progress(3) +
                                   skipped(3, "Carol", "95") + kAnalysisDone + poster_passes() +
                                   kWriting + kClosing;

board::Node in_use(uint16_t user) {
  board::Node n;
  n.state = 3;
  n.user_number = user;
  return n;
}

// A board with a plain terminal, node 1 (ours) in use by user 1, node 2 by
// user 2, the three users, the titles and a previous bulletin.
e2e::BoardOptions standard_board() {
  e2e::BoardOptions o;
  o.xtrn.set("term", "N");
  o.xtrn.set("caller_level", "99");
  o.nodes = {in_use(1), in_use(2), board::Node(), board::Node()};
  o.names = {"Sysop", "Bob Jones"};
  return o;
}

using e2e::Snapshot;
using e2e::snapshot;

// One row of a table: designated initializers name the fields a row needs;
// every other field keeps its default. Each row states its exit code.
struct Row {
  std::string name{};
  std::optional<int> exit_code{};
  // Changes the standard board (files written before the run).
  std::function<void(TempBoard&)> prepare = [](TempBoard&) {};
  std::vector<std::string> args = {"/p", "USER.DAT", "BULL", "89"};
  std::string keys{};      // standard input; "" is /dev/null
  std::string sbbsnode{};  // "" is the board's node directory
  std::string out{};       // the whole standard output ...
  // ... or the whole output, given the board (for messages naming its paths)
  std::function<std::string(const TempBoard&)> out_for{};
  std::string out_ends{};              // ... or, when out is "", how it ends
  std::vector<std::string> out_has{};  // texts that must appear in it, in this order
  std::function<std::vector<std::string>(const TempBoard&)>
      out_has_for{};                   // the same, given the board
  std::string err{};                   // the whole standard error
  std::set<std::string> may_change{};  // paths below the board's root
  // What a changed file must hold afterwards.
  std::map<std::string, std::string> after{};
  std::string bulletin = "work/BULL.ASC";
  std::vector<std::string> bulletin_has{};  // texts that the bulletin must hold
  std::vector<std::string> gone{};          // paths that must not exist afterwards
};

const std::set<std::string> kBulletinFiles = {"work/BULL.ASC", "work/BULL.ANS"};

std::set<std::string> plus(std::set<std::string> a, const std::set<std::string>& b) {
  a.insert(b.begin(), b.end());
  return a;
}

void run_row(const Row& row) {
  SCOPED_TRACE(row.name);
  ASSERT_TRUE(row.exit_code.has_value()) << "the row states no exit code";
  TempBoard board(standard_board());
  board.write_users(three_users());
  board.write("work/TITLES.TXT", kTitles);
  board.write("work/BULL.ASC", kOldBulletin);
  board.write("work/BULL.ANS", kOldRendition);
  row.prepare(board);
  Snapshot before = snapshot(board.root);

  e2e::RunOptions o = e2e::vostrel_options(board, row.args);
  if (!row.sbbsnode.empty()) o.env = {{"SBBSNODE", row.sbbsnode}};
  if (!row.keys.empty()) o.stdin_bytes = row.keys;
  o.timeout_ms = 60000;
  e2e::RunResult r = e2e::run_program(o);

  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, *row.exit_code);
  EXPECT_EQ(r.err, row.err);
  if (!row.out.empty()) {
    EXPECT_EQ(r.out, row.out);
  }
  if (row.out_for) {
    EXPECT_EQ(r.out, row.out_for(board));
  }
  if (!row.out_ends.empty()) {
    EXPECT_TRUE(
        r.out.size() >= row.out_ends.size() &&
        r.out.compare(r.out.size() - row.out_ends.size(), row.out_ends.size(), row.out_ends) == 0)
        << "ends with: " << r.out.substr(r.out.size() > 400 ? r.out.size() - 400 : 0);
  }
  size_t at = 0;
  std::vector<std::string> has = row.out_has;
  if (row.out_has_for) has = row.out_has_for(board);
  for (const std::string& text : has) {
    size_t found = r.out.find(text, at);
    EXPECT_NE(found, std::string::npos) << "missing: " << text << "\nin: " << r.out.substr(0, 3000);
    if (found != std::string::npos) at = found + text.size();
  }

  Snapshot now = snapshot(board.root);
  for (const auto& [path, bytes] : before) {
    if (row.may_change.count(path)) continue;
    auto it = now.find(path);
    EXPECT_TRUE(it != now.end() && it->second == bytes) << path << " changed or went";
  }
  for (const auto& [path, bytes] : now) {
    if (!before.count(path)) {
      EXPECT_TRUE(row.may_change.count(path)) << path << " appeared";
    }
  }
  for (const auto& [path, bytes] : row.after) EXPECT_EQ(board.read(path), bytes) << path;
  for (const std::string& path : row.gone)
    EXPECT_FALSE(std::filesystem::exists(board.path(path))) << path << " still there";
  std::string bulletin = board.read(row.bulletin);
  for (const std::string& text : row.bulletin_has)
    EXPECT_NE(bulletin.find(text), std::string::npos)
        << "bulletin lacks: " << ::testing::PrintToString(text)
        << "\nbulletin: " << ::testing::PrintToString(bulletin);
}

// A rank line of the bulletin: the name (padded to the longest name + 1) and
// the value with its padding, as the writer lays it out.
std::string entry(const std::string& padded_name, const std::string& value) {
  return caret(" ^Ah^Ac " + padded_name + " ^Ay " + value + "\t^Aw Posts\r");
}

// --- the user file ---------------------------------------------------------

TEST(BadInputE2e, UserFiles) {
  const Row rows[] = {
      {
          .name = "a short last record is ignored",
          .exit_code = 0,
          .prepare =
              [](TempBoard& b) {
                std::string file = board::user_file(three_users());
                b.write("work/USER.DAT", file + file.substr(0, 833));
              },
          .out = kThreeUsersRun,
          .may_change = kBulletinFiles,
          .bulletin_has = {entry("Alice ", "30 "), entry("Bob  ", "20 ")},
      },
      {
          .name = "a file shorter than one record holds no user",
          .exit_code = 0,
          .prepare = [](TempBoard& b) { b.write("work/USER.DAT", std::string(500, 'A')); },
          .out = kPostersStart + kAnalysisDone + poster_passes() + kWriting + kClosing,
          .may_change = kBulletinFiles,
      },
      {
          .name = "binary garbage: read, never refused, and the run completes",
          .exit_code = 0,
          .prepare =
              [](TempBoard& b) {
                std::string garbage(834 * 40 + 17, '\0');
                uint32_t x = 12345;
                for (char& c : garbage) {
                  x = x * 1103515245u + 12345u;
                  c = static_cast<char>(x >> 23);
                }
                b.write("work/USER.DAT", garbage);
              },
          .out_ends = kClosing,
          .out_has = {kPostersStart + progress(1), progress(40), kAnalysisDone, poster_passes(),
                      kWriting},
          .may_change = kBulletinFiles,
      },
      {
          .name = "counters with no ETX run into the next field and are cut at the flag text",
          .exit_code = 0,
          .prepare =
              [](TempBoard& b) {
                board::User full = board::make_user("Digits", "10");
                // posts fills its 27 bytes, and every byte up to the flags is a digit.
                full.raw.push_back({418, std::string(538 - 418, '7')});
                board::User other = board::make_user("Small", "10", "5");
                b.write_users({full, other});
              },
          .out = kPostersStart + progress(1) + progress(2) + kAnalysisDone + poster_passes() +
                 kWriting + kClosing,
          .may_change = kBulletinFiles,
          // The value text is the 120 digits, cut to 12 in the line; its value
          // wraps to that of the low 32 bits and still places the user (ties
          // and order are the ranking's own affair).
          .bulletin_has = {caret(" ^Ah^Ac Digits  ^Ay 777777777777^Aw Posts\r"),
                           caret(" ^Ah^Ac Small  ^Ay 5 \t^Aw Posts\r")},
      },
      {
          .name = "flag texts of odd characters are decoded, never refused",
          .exit_code = 0,
          .prepare =
              [](TempBoard& b) {
                auto user = [](const char* name, const std::string& flags) {
                  board::User u = board::make_user(name, "10", "1");
                  u.set("flags", flags);
                  return u;
                };
                b.write_users({
                    user("Gee", "0000004G"),       // 4 * 16 + 16 = 50h: inactive, passed over
                    user("Queue", "0000000Q"),     // Q weighs 10: 0Ah, counted
                    user("Blank", " 0000041"),     // a leading space ends the text: 0, counted
                    user("High", "0000000\x81"),   // 81h weighs 1: deleted, passed over
                    user("Shade", "0000000\xC1"),  // C1h weighs 10: counted
                    user("Ctrl", "\x01\x02\x7f"),  // 01h, 02h, 7Fh weigh 1, 2, 24: 138h, counted
                    user("Empty", ""),             // nothing: 0, counted
                });
              },
          .out = kPostersStart + progress(1) + progress(2) + progress(3) + progress(4) +
                 progress(5) + progress(6) + progress(7) + kAnalysisDone + poster_passes() +
                 kWriting + kClosing,
          .may_change = kBulletinFiles,
          .bulletin_has = {caret("^Ah^Ac Empty  ^Ay 1 \t"), caret("^Ah^Ac Ctrl  ^Ay 1 \t"),
                           caret("^Ah^Ac Shade  ^Ay 1 \t"), caret("^Ah^Ac Blank  ^Ay 1 \t"),
                           caret("^Ah^Ac Queue  ^Ay 1 \t")},
      },
  };
  for (const Row& r : rows) run_row(r);
}

// --- the user file in the user.tab format -------------------------------------

// The three users in user.tab records, each changed by `change` first.
std::string tab_users(const std::function<void(std::vector<board::User>&)>& change =
                          [](std::vector<board::User>&) {}) {
  std::vector<board::User> users = three_users();
  change(users);
  return board::user_tab_file(users);
}

// The output of a posters run over `count` users, none skipped.
std::string posters_run(unsigned count) {
  std::string out = kPostersStart;
  for (unsigned n = 1; n <= count; ++n) out += progress(n);
  return out + kAnalysisDone + poster_passes() + kWriting + kClosing;
}

// Writes `file` as work/user.tab before the run.
std::function<void(TempBoard&)> user_tab_is(const std::string& file) {
  return [file](TempBoard& b) { b.write("work/user.tab", file); };
}

const std::vector<std::string> kUserTabArgs = {"/p", "user.tab", "BULL", "89"};

// Record 2 holds no TAB, record 3 another number, record 4 no LF at its end.
std::string damaged_user_tab() {
  std::string file = tab_users([](auto& u) {
    u[2].set("level", "10");
    u[2].numbered.push_back({0, "7"});
    u.push_back(board::make_user("Dora", "10", "99"));
    u.back().raw.push_back({999, "\t"});
    u.push_back(board::make_user("Eric", "10", "5"));
  });
  file.replace(1000, 999, std::string(999, 'x'));
  return file;
}

// Without LF at offset 999 a file is read as USER.DAT.
std::string user_tab_without_first_line_end() {
  std::string file = tab_users();
  file[999] = '\t';
  return file;
}

TEST(BadInputE2e, UserTabFiles) {
  const Row rows[] = {
      {
          .name = "user.tab: the same run as USER.DAT; a short last record is ignored",
          .exit_code = 0,
          .prepare = user_tab_is(tab_users() + tab_users().substr(0, 999)),
          .args = kUserTabArgs,
          .out = kThreeUsersRun,
          .may_change = kBulletinFiles,
          .bulletin_has = {entry("Alice ", "30 "), entry("Bob  ", "20 ")},
      },
      {
          // Carol's record ends after the posts: her level reads as 0 and she
          // is ranked; Bob's ends before them: his posts read as empty, value 0.
          .name = "user.tab: fields missing at the end read as empty",
          .exit_code = 0,
          .prepare = user_tab_is(tab_users([](auto& u) {
            u[1].field_count = 20;
            u[2].field_count = 38;
          })),
          .args = kUserTabArgs,
          .out = posters_run(3),
          .may_change = kBulletinFiles,
          .bulletin_has = {entry("Alice ", "30 "), entry("Carol ", "10 "), entry("Bob  ", " ")},
      },
      {
          .name = "user.tab: overlong and non-numeric numbers read as decimal text, in 64 bits",
          .exit_code = 0,
          .prepare = user_tab_is(tab_users([](auto& u) {
            u[0].set("posts", "99999999999999999999999");  // saturates
            u[1].set("posts", "12abc");
            u[2].set("posts", "abc").set("level", "1000");  // skipped at 1000
          })),
          .args = kUserTabArgs,
          .out = kPostersStart + progress(1) + progress(2) + progress(3) +
                 skipped(3, "Carol", "1000") + kAnalysisDone + poster_passes() + kWriting +
                 kClosing,
          .may_change = kBulletinFiles,
          .bulletin_has = {caret(" ^Ah^Ac Alice  ^Ay 999999999999^Aw Posts\r"),
                           entry("Bob  ", "12abc")},
      },
      {
          .name = "user.tab: bytes above 7Fh in names are kept as they are",
          .exit_code = 0,
          .prepare = user_tab_is(tab_users([](auto& u) {
            u[0].set("name", "J\x81rg\xE9n");
            u[2].set("level", "10");
          })),
          .args = kUserTabArgs,
          .out = posters_run(3),
          .may_change = kBulletinFiles,
          .bulletin_has = {entry("J\x81rg\xE9n ", "30 "), entry("Bob   ", "20 ")},
      },
      {
          // Each damaged record is shown by number and never ranked, like a
          // deleted user.
          .name = "user.tab: damaged records are counted, never ranked",
          .exit_code = 0,
          .prepare = user_tab_is(damaged_user_tab()),
          .args = kUserTabArgs,
          .out = posters_run(5),
          .may_change = kBulletinFiles,
          .bulletin_has = {entry("Alice ", "30 "), entry("Eric ", "5 ")},
      },
      {
          .name = "user.tab: deleted and inactive users by the misc bits",
          .exit_code = 0,
          .prepare = user_tab_is(tab_users([](auto& u) {
            u[0].set("flags", "1");
            u[1].set("flags", "c0");
            u[2].set("level", "10").set("flags", "80");
          })),
          .args = kUserTabArgs,
          .out = posters_run(3),
          .may_change = kBulletinFiles,
          .bulletin_has = {entry("Carol ", "10 ")},
      },
      {
          .name = "a file of one byte is too short to tell and holds no user",
          .exit_code = 0,
          .prepare = user_tab_is("1"),
          .args = kUserTabArgs,
          .out = posters_run(0),
          .may_change = kBulletinFiles,
      },
      {
          // 834-byte records: three of them here, whatever their texts give.
          .name = "a user.tab without its first line end reads as USER.DAT",
          .exit_code = 0,
          .prepare = user_tab_is(user_tab_without_first_line_end()),
          .args = kUserTabArgs,
          .out_ends = kClosing,
          .out_has = {kPostersStart + progress(1) + progress(2) + progress(3) + kAnalysisDone},
          .may_change = kBulletinFiles,
      },
  };
  for (const Row& r : rows) run_row(r);
}

// Record numbers of five and seven digits: the progress numbers widen, the
// skip message names the whole number. The file is sparse: its records
// before the last ones are NUL bytes (counted users with empty names).
TEST(BadInputE2e, FiveAndSevenDigitUserNumbers) {
  for (unsigned last : {10001u, 1000001u}) {
    std::vector<std::string> has = {kPostersStart + progress(1), progress(9999) + progress(10000)};
    if (last > 10001) has.push_back(progress(999999) + progress(1000000));
    has.push_back(progress(last) + skipped(last, "Last User", "95") + kAnalysisDone +
                  poster_passes() + kWriting + kClosing);
    run_row({
        .name = std::to_string(last) + " records",
        .exit_code = 0,
        .prepare =
            [last](TempBoard& b) {
              std::string tail = board::user_file({board::make_user("Last User", "95", "5")});
              std::string path = b.path("work/USER.DAT");
              int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
              ASSERT_GE(fd, 0);
              off_t offset = static_cast<off_t>(last - 1) * 834;
              ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), offset),
                        static_cast<ssize_t>(tail.size()));
              ::close(fd);
            },
        .out_ends = kClosing,
        .out_has = has,
        .may_change = kBulletinFiles,
    });
  }
}

// --- the session file XTRN.DAT -------------------------------------------

// The standard drop file cut after its first n lines.
std::string xtrn_lines(size_t n) {
  board::Xtrn x = standard_board().xtrn;
  x.line_limit = n;
  return n == 0 ? "" : x.text();
}

// Writes node1/XTRN.DAT from `xtrn` before the run.
std::function<void(TempBoard&)> xtrn_is(const board::Xtrn& xtrn) {
  const std::string text = xtrn.text();
  return [text](TempBoard& b) { b.write("node1/XTRN.DAT", text); };
}

// The standard drop file with one value changed.
board::Xtrn standard_xtrn_with(const std::string& key, const std::string& value) {
  board::Xtrn x = standard_board().xtrn;
  x.set(key, value);
  return x;
}

TEST(BadInputE2e, XtrnDatCutAfterAnyLine) {
  const size_t all_lines = 44;  // no program names
  for (size_t n = 0; n <= all_lines; ++n) {
    const std::string text = xtrn_lines(n);
    Row r{
        .name = "XTRN.DAT of " + std::to_string(n) + " lines",
        .exit_code = 0,
        .prepare = [text](TempBoard& b) { b.write("node1/XTRN.DAT", text); },
        // Missing values are empty or 0; the run itself needs none of them.
        .out = kThreeUsersRun,
        .may_change = kBulletinFiles,
    };
    if (n < 6) {
      // No control directory (line 5) or data directory (line 6): the file is
      // looked for in the current directory.
      r.exit_code = 1;
      r.out = n < 5 ? "\r\n\aError opening NODE.DAB\r\n" : "\r\n\aError opening USER/NAME.DAT\r\n";
      r.may_change = {};
    }
    run_row(r);
  }
}

// A drop file with three program names, cut after the count (line 32), among
// the names or in the lines after them: the names and values it lacks are
// empty or 0, and the run needs none of them.
TEST(BadInputE2e, XtrnDatCutAmongProgramNames) {
  const size_t all_lines = 44 + 3;
  for (size_t n = 32; n < all_lines; ++n) {
    board::Xtrn x = standard_board().xtrn;
    x.programs = {"Game One", "Game Two", "Game Three"};
    x.line_limit = n;
    run_row({
        .name = "XTRN.DAT with three programs, cut after " + std::to_string(n) + " lines",
        .exit_code = 0,
        .prepare = xtrn_is(x),
        .out = kThreeUsersRun,
        .may_change = kBulletinFiles,
    });
  }
}

// The message for a directory line (5 or 6) that fills the whole line.
std::function<std::string(const TempBoard&)> directory_refused(int line) {
  return [line](const TempBoard& b) {
    return "Directory on line " + std::to_string(line) + " of " + b.node_dir +
           "XTRN.DAT longer than 79 characters\n";
  };
}

// An absolute data directory of `length` characters that names the board's
// data directory (padded with "./" parts).
std::string long_data_dir(const TempBoard& b, size_t length) {
  std::string dir = b.data_dir;
  while (dir.size() + 2 <= length) dir += "./";
  return dir;
}

TEST(BadInputE2e, XtrnDatOddLines) {
  board::Xtrn non_numeric = standard_board().xtrn;
  for (const char* key :
       {"node_count", "this_node", "seconds_left", "caller_credits", "caller_level",
        "caller_number", "comm_port", "status_word_addr", "idle_flags"})
    non_numeric.set(key, "many");
  non_numeric.set("screen_rows", "-1");  // 255 rows
  non_numeric.set("hex21", "zz");
  non_numeric.set("hex32", "\xff\xfe");
  board::Xtrn many_programs = standard_board().xtrn;
  many_programs.programs = {"Game One", "Game Two"};
  many_programs.set("program_count", "65535");
  // 79 characters with the closing separator: with CR LF the whole read.
  const std::string ctrl79 = "../ctrl/" + std::string(70, '/') + "/";

  const Row rows[] = {
      {
          .name = "an overlong caller name moves every later line down by one",
          .exit_code = 1,
          .prepare = xtrn_is(standard_xtrn_with("caller_name", std::string(100, 'x'))),
          // Line 5 (the control directory) now holds line 4, the guru's name.
          .out = "\r\n\aError opening The GuruNODE.DAB\r\n",
      },
      {
          .name = "an overlong last line is cut and changes nothing",
          .exit_code = 0,
          .prepare = xtrn_is(standard_xtrn_with("text25", std::string(5000, 'y'))),
          .out = kThreeUsersRun,
          .may_change = kBulletinFiles,
      },
      {
          .name = "a control directory of 79 characters is taken whole",
          .exit_code = 0,
          .prepare = xtrn_is(standard_xtrn_with("control_dir", ctrl79)),
          .out = kThreeUsersRun,
          .may_change = kBulletinFiles,
      },
      {
          // Cut at 40, as the drop file's other texts are, it would name another
          // directory.
          .name = "an absolute data directory of more than 40 characters is taken whole",
          .exit_code = 0,
          .prepare =
              [](TempBoard& b) {
                const std::string dir = long_data_dir(b, 79);
                ASSERT_GT(dir.size(), 40u);
                b.write("node1/XTRN.DAT", standard_xtrn_with("data_dir", dir).text());
              },
          .out = kThreeUsersRun,
          .may_change = kBulletinFiles,
      },
      {
          // A line is read as at most 80 characters; this one has more, so
          // its directory cannot be known.
          .name = "a control directory line that fills the whole line is refused",
          .exit_code = 1,
          .prepare = xtrn_is(standard_xtrn_with("control_dir", "../ctrl/" + std::string(200, 'z'))),
          .out_for = directory_refused(5),
      },
      {
          .name = "a control directory of 80 characters is refused, never cut",
          .exit_code = 1,
          .prepare = xtrn_is(standard_xtrn_with("control_dir", ctrl79 + "/")),
          .out_for = directory_refused(5),
      },
      {
          .name = "a data directory line that fills the whole line is refused",
          .exit_code = 1,
          .prepare =
              [](TempBoard& b) {
                const std::string dir = long_data_dir(b, 100);
                b.write("node1/XTRN.DAT", standard_xtrn_with("data_dir", dir).text());
              },
          .out_for = directory_refused(6),
      },
      {
          .name = "non-numeric numbers give 0, and a negative screen size no pause",
          .exit_code = 0,
          .prepare = xtrn_is(non_numeric),
          .out = kThreeUsersRun,
          .may_change = kBulletinFiles,
      },
      {
          .name = "a program count of 65535 with two names takes the rest of the file as names",
          .exit_code = 0,
          .prepare = xtrn_is(many_programs),
          .out = kThreeUsersRun,
          .may_change = kBulletinFiles,
      },
      {
          .name = "XTRN.DAT is a directory",
          .exit_code = 1,
          .prepare =
              [](TempBoard& b) {
                std::filesystem::remove(b.path("node1/XTRN.DAT"));
                e2e::make_dir(b.path("node1/XTRN.DAT"));
              },
          .out_for = [](const TempBoard& b) { return "Can't open " + b.node_dir + "XTRN.DAT\n"; },
      },
      {
          .name = "INTRSBBS.DAT is a directory: not the file, so not read and not deleted",
          .exit_code = 0,
          .prepare = [](TempBoard& b) { e2e::make_dir(b.path("node1/INTRSBBS.DAT")); },
          .out = kThreeUsersRun,
          .may_change = kBulletinFiles,
      },
      {
          .name = "an INTRSBBS.DAT of binary bytes is read and consumed",
          .exit_code = 0,
          .prepare =
              [](TempBoard& b) {
                b.write("node1/INTRSBBS.DAT", std::string("\xff\x00\x1b[2J\x01"
                                                          "7",
                                                          8));
              },
          .out = kThreeUsersRun,
          .may_change = plus(kBulletinFiles, {"node1/INTRSBBS.DAT"}),
          .gone = {"node1/INTRSBBS.DAT"},
      },
  };
  for (const Row& r : rows) run_row(r);
}

// --- the title and sequence files -----------------------------------------

// Writes work/TITLES.TXT before the run.
std::function<void(TempBoard&)> titles_are(const std::string& text) {
  return [text](TempBoard& b) { b.write("work/TITLES.TXT", text); };
}

TEST(BadInputE2e, TitleAndSequenceFiles) {
  const std::string long_line(10000, 'T');
  std::vector<Row> rows = {
      {
          .name = "an empty TITLES.TXT gives empty titles and codes",
          .exit_code = 0,
          .prepare = titles_are(""),
          .out = kThreeUsersRun,
          .may_change = kBulletinFiles,
          .bulletin_has = {"\n" + std::string(31, ' ') + "The Vostrel V 2.00 \x01r\r\n\n\r\n",
                           "Alice   30 \t Posts\r"},
      },
      {
          .name = "a TITLES.TXT of one line gives the first title only",
          .exit_code = 0,
          .prepare = titles_are("Only One Line"),
          .out = kThreeUsersRun,
          .may_change = kBulletinFiles,
          .bulletin_has = {"\n" + std::string(34, ' ') + "Only One Line\r\n"},
      },
      {
          .name = "lines of 10,000 characters are read 199 at a time",
          .exit_code = 0,
          .prepare = titles_are(long_line + "\r\n" + long_line + "\r\n"),
          .out = kThreeUsersRun,
          .may_change = kBulletinFiles,
          // The title is 199 characters, one space in front; the codes are cut to 39.
          .bulletin_has = {"\n " + std::string(199, 'T') + "\r\n",
                           " " + std::string(39, 'T') + " Alice  "},
      },
      {
          .name = "TITLES.TXT is a directory",
          .exit_code = 1,
          .prepare =
              [](TempBoard& b) {
                std::filesystem::remove(b.path("work/TITLES.TXT"));
                e2e::make_dir(b.path("work/TITLES.TXT"));
              },
          .out = kBanner + "\nConverting TITLES.TXT"
                           "Error opening TITLES.TXT\r\n"
                           "1hMake sure the file TITLES.TXT exist in the VOSTREL Directory.",
      },
      {
          .name = "SEQUENCE.NUM is a directory",
          .exit_code = 1,
          .prepare = [](TempBoard& b) { e2e::make_dir(b.path("work/SEQUENCE.NUM")); },
          .args = {"/s", "USER.DAT", "BULL", "89"},
          .out = kBanner + "\nConverting TITLES.TXT\r\nError opening SEQUENCE.NUM\r\n",
      },
  };

  // SEQUENCE.NUM of odd bytes: only a first digit 1 to 6 chooses a category
  // (here 5, the credits); anything else makes a run with no pass and no
  // bulletin. Either way the file holds the next digit afterwards.
  const std::string analysis = "\nPassed Level = 89\nAnalyzing User #" + progress(1) + progress(2) +
                               progress(3) + skipped(3, "Carol", "95") + kAnalysisDone;
  std::string credits_run =
      kBanner + "\nConverting TITLES.TXT\nGenerating Vostrel Credit Mongers" + analysis;
  for (int k = 1; k <= 10; ++k)
    credits_run += "\nBest Credit Monger #" + std::to_string(k) + " Found";
  credits_run += kWriting + kClosing;
  const std::string no_category_run = kBanner + "\nConverting TITLES.TXT" + analysis + kClosing;
  const struct {
    const char* what;
    std::string bytes;
    std::string next;
  } sequences[] = {
      {"empty", "", "1"},
      {"binary", std::string("\x00\x01\xff\xfe", 4), "1"},
      {"binary after a digit", std::string("5\x00\xff\x1b", 4), "6"},
      {"a digit after a NUL",
       std::string("\x00"
                   "3",
                   2),
       "1"},
  };
  for (const auto& sequence : sequences) {
    const bool ranked = sequence.next == "6";
    const std::string bytes = sequence.bytes;
    rows.push_back({
        .name = std::string("SEQUENCE.NUM ") + sequence.what,
        .exit_code = 0,
        .prepare = [bytes](TempBoard& b) { b.write("work/SEQUENCE.NUM", bytes); },
        .args = {"/s", "USER.DAT", "BULL", "89"},
        .out = ranked ? credits_run : no_category_run,
        .may_change = ranked ? plus({"work/SEQUENCE.NUM"}, kBulletinFiles)
                             : std::set<std::string>{"work/SEQUENCE.NUM"},
        .after = {{"work/SEQUENCE.NUM", sequence.next}},
    });
  }
  for (const Row& r : rows) run_row(r);
}

// --- NODE.DAB and the name index, as the node services read them ----------

// A screen of twelve rows, so that the usage text of /? stops at the pause,
// where the keys are read, and the node list that follows fits.
// A screen of twelve rows, so that the usage text of /? stops at the pause,
// where the keys are read, and the node list that follows fits.
void small_screen(TempBoard& b) {
  board::Xtrn x = standard_board().xtrn;
  x.set("screen_rows", "12");
  x.set("node_count", "4");
  b.write("node1/XTRN.DAT", x.text());
}

TEST(BadInputE2e, ShortNodeFileAndNameIndex) {
  const std::string error = "\aError unlocking and reading NODE.DAB\r\n";
  const Row rows[] = {
      {
          .name = "NODE.DAB of one and a half records for four nodes: Ctrl-U",
          .exit_code = 0,
          .prepare =
              [](TempBoard& b) {
                small_screen(b);
                b.write("ctrl/NODE.DAB", board::node_file({in_use(1), in_use(2)}).substr(0, 22));
              },
          .args = {"/?"},
          .keys = std::string(1, CTRL_U),
          .out_has = {"[Hit a key] ", "\n\nNode  1: Sysop at main menu locally\n", error, error,
                      error, "No other active nodes.\r\n"},
      },
      {
          // A sysop may send to a node in any state; node 4 has no record.
          .name = "NODE.DAB shorter than node_count: a message to a node beyond it",
          .exit_code = 0,
          .prepare =
              [](TempBoard& b) {
                small_screen(b);
                b.write("ctrl/NODE.DAB", board::node_file({in_use(1), in_use(2)}));
              },
          .args = {"/?"},
          .keys = std::string(1, CTRL_P) + "4" + "Hello four\r",
          .out_has = {"Node  2: Bob Jones at main menu locally\n",
                      "\r\nNumber of node to send message to, All, or Quit [2]: ", error,
                      "Message: "},
          .may_change = {"data/MSGS/N004.MSG"},
          .after = {{"data/MSGS/N004.MSG",
                     caret("\a^A_^Aw^AhNode  1: ^AgTest Caller^An^Ag sent you a message:\r\n"
                           "^Aw^Ah^A4Hello four^An\r\n")}},
      },
      {
          .name = "NAME.DAT shorter than a user number",
          .exit_code = 0,
          .prepare =
              [](TempBoard& b) {
                small_screen(b);
                b.write("ctrl/NODE.DAB", board::node_file({in_use(1), in_use(7), in_use(2)}));
                // Record 2 is cut after five bytes of its name.
                b.write("data/USER/NAME.DAT",
                        board::name_index({"Sysop", "Bobby Jones"}, 25).substr(0, 32));
              },
          .args = {"/?"},
          .keys = std::string(1, CTRL_U),
          .out_has = {"\n\nNode  1: Sysop at main menu locally\n",
                      "Node  2: UNKNOWN USER at main menu locally\n",
                      "Node  3: Bobby at main menu locally\n"},
      },
      {
          .name = "a node's message file is a directory: reported, and its flag left alone",
          .exit_code = 0,
          .prepare =
              [](TempBoard& b) {
                small_screen(b);
                e2e::make_dir(b.path("data/MSGS/N002.MSG"));
              },
          .args = {"/?"},
          .keys = std::string(1, CTRL_P) + "2" + "Hello two\r",
          .out_has_for =
              [](const TempBoard& b) {
                return std::vector<std::string>{
                    "\r\nNumber of node to send message to, All, or Quit [2]: ", "Message: ",
                    "Couldn't open " + b.node_dir + "../data/MSGS/N002.MSG for append\r\n"};
              },
      },
      {
          .name = "NODE.DAB is a directory",
          .exit_code = 1,
          .prepare =
              [](TempBoard& b) {
                std::filesystem::remove(b.path("ctrl/NODE.DAB"));
                e2e::make_dir(b.path("ctrl/NODE.DAB"));
              },
          .out_for =
              [](const TempBoard& b) {
                return "\r\n\aError opening " + b.node_dir + "../ctrl/NODE.DAB\r\n";
              },
      },
      {
          .name = "USER/NAME.DAT is a directory",
          .exit_code = 1,
          .prepare =
              [](TempBoard& b) {
                std::filesystem::remove(b.path("data/USER/NAME.DAT"));
                e2e::make_dir(b.path("data/USER/NAME.DAT"));
              },
          .out_for =
              [](const TempBoard& b) {
                return "\r\n\aError opening " + b.node_dir + "../data/USER/NAME.DAT\r\n";
              },
      },
  };
  for (const Row& r : rows) run_row(r);
}

// --- arguments and output names ------------------------------------------

TEST(BadInputE2e, ArgumentsAndOutputNames) {
  const std::string passes_done = kPostersStart + progress(1) + progress(2) + progress(3) +
                                  skipped(3, "Carol", "95") + kAnalysisDone + poster_passes();
  const std::string path127 = "x" + std::string(126, 'p');
  const std::string out127(127, 'b');
  const std::string too_long =
      kBanner + "\nConverting TITLES.TXT\nPath longer than 127 characters\n";
  const Row rows[] = {
      {
          .name = "USER.DAT is a directory",
          .exit_code = 1,
          .prepare =
              [](TempBoard& b) {
                std::filesystem::remove(b.path("work/USER.DAT"));
                e2e::make_dir(b.path("work/USER.DAT"));
              },
          .out = kPostersStart.substr(
                     0, kPostersStart.size() - std::string("\nAnalyzing User #").size()) +
                 "\nError opening USER.DAT\n",
      },
      {
          // The run shows its usual end; the exit code tells that no bulletin
          // was written.
          .name = "the bulletin's name is a directory",
          .exit_code = 1,
          .prepare =
              [](TempBoard& b) {
                std::filesystem::remove(b.path("work/BULL.ASC"));
                e2e::make_dir(b.path("work/BULL.ASC"));
              },
          .out = passes_done +
                 "\nWriting Bulletin to: BULL.ASC\nError opening BULL.ASC\n\rShould be ok now."
                 "Error Converting BULL.ASC to stream\r\n" +
                 kClosing,
      },
      {
          .name = "the rendition's name is a directory: the converter says so, the run goes on",
          .exit_code = 1,
          .prepare =
              [](TempBoard& b) {
                std::filesystem::remove(b.path("work/BULL.ANS"));
                e2e::make_dir(b.path("work/BULL.ANS"));
              },
          .out = kThreeUsersRun,
          .err = "msg2ans: cannot write BULL.ANS: Is a directory\n",
          .may_change = {"work/BULL.ASC"},
          .bulletin_has = {entry("Alice ", "30 ")},
      },
      {
          .name = "the output name's directory does not exist",
          .exit_code = 1,
          .args = {"/p", "USER.DAT", "nowhere/BULL", "89"},
          .out = passes_done +
                 "\nWriting Bulletin to: nowhere/BULL.ASC\nError opening nowhere/BULL.ASC\n"
                 "\rShould be ok now.Error Converting nowhere/BULL.ASC to stream\r\n" +
                 kClosing,
      },
      {
          .name = "a path of 127 characters is taken",
          .exit_code = 1,
          .args = {"/p", path127, "BULL", "89"},
          .out = kBanner + "\nConverting TITLES.TXT\nPassed Level = 89\nError opening " + path127 +
                 "\n",
      },
      {
          .name = "a path of 128 characters is refused",
          .exit_code = 1,
          .args = {"/p", path127 + "p", "BULL", "89"},
          .out = too_long,
      },
      {
          .name = "an output name of 128 characters is refused",
          .exit_code = 1,
          .args = {"/p", "USER.DAT", std::string(128, 'b'), "89"},
          .out = too_long,
      },
      {
          .name = "an output name of 127 characters is taken",
          .exit_code = 0,
          .args = {"/p", "USER.DAT", out127, "89"},
          .out = passes_done + "\nWriting Bulletin to: " + out127 + ".ASC\nConverting " + out127 +
                 ".asc to\n           " + out127 + ".ans" + kClosing,
          .may_change = {"work/" + out127 + ".ASC", "work/" + out127 + ".ANS"},
          .bulletin = "work/" + out127 + ".ASC",
          .bulletin_has = {entry("Alice ", "30 "), entry("Bob  ", "20 ")},
      },
  };
  for (const Row& r : rows) run_row(r);
}

// The node directory holds at most 44 characters, its closing separator
// included (one is added when the value has none). Names that do not exist:
// at the limit the program gets as far as looking for XTRN.DAT; over it, it
// stops before, with the driver's own message.
TEST(BadInputE2e, NodeDirectoryAtAndOverItsLimit) {
  const std::string too_long =
      "\nSBBSNODE too long (at most 44 characters with the closing separator)\n";
  auto dir = [](size_t length, bool closing) {
    return "/" + std::string(length - (closing ? 2 : 1), 'n') + (closing ? "/" : "");
  };
  struct Case {
    std::string value;
    std::string out;
  };
  const Case cases[] = {
      {dir(44, true), "Can't open " + dir(44, true) + "XTRN.DAT\n"},
      {dir(43, false), "Can't open " + dir(43, false) + "/XTRN.DAT\n"},
      {dir(44, false), too_long},
      {dir(45, true), too_long},
      {dir(5000, true), too_long},
  };
  for (const Case& c : cases) {
    run_row({
        .name = "SBBSNODE of " + std::to_string(c.value.size()) + " characters" +
                (c.value.back() == '/' ? "" : " without a closing separator"),
        .exit_code = 1,
        .sbbsnode = c.value,
        .out = c.out,
    });
  }
}

}  // namespace
