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

using Snapshot = std::map<std::string, std::string>;  // path below root -> bytes ("/" = a dir)

Snapshot snapshot(const std::string& root) {
  Snapshot s;
  namespace fs = std::filesystem;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    std::string relative = fs::relative(e.path(), root).string();
    s[relative] = e.is_directory() ? "/" : e2e::read_file(e.path().string());
  }
  return s;
}

struct Row {
  std::string name;
  // Changes the standard board (files written before the run).
  std::function<void(TempBoard&)> prepare = [](TempBoard&) {};
  std::vector<std::string> args = {"/p", "USER.DAT", "BULL", "89"};
  std::string keys;      // standard input; "" is /dev/null
  std::string sbbsnode;  // "" is the board's node directory
  std::string out;       // the whole standard output ...
  // ... or the whole output, given the board (for messages naming its paths)
  std::function<std::string(const TempBoard&)> out_for;
  std::string out_ends;              // ... or, when out is "", how it ends
  std::vector<std::string> out_has;  // texts that must appear in it, in this order
  std::function<std::vector<std::string>(const TempBoard&)>
      out_has_for;  // the same, given the board
  std::string err;  // the whole standard error
  int exit_code = 0;
  std::set<std::string> may_change;  // paths below the board's root
  // What a changed file must hold afterwards.
  std::map<std::string, std::string> after;
  std::string bulletin = "work/BULL.ASC";
  std::vector<std::string> bulletin_has;  // texts that the bulletin must hold
  std::vector<std::string> gone;          // paths that must not exist afterwards
};

const std::set<std::string> kBulletinFiles = {"work/BULL.ASC", "work/BULL.ANS"};

std::set<std::string> plus(std::set<std::string> a, const std::set<std::string>& b) {
  a.insert(b.begin(), b.end());
  return a;
}

void run_row(const Row& row) {
  SCOPED_TRACE(row.name);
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
  EXPECT_EQ(r.exit_code, row.exit_code);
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
  std::vector<Row> rows;
  {
    Row r;
    r.name = "a short last record is ignored";
    r.prepare = [](TempBoard& b) {
      std::string file = board::user_file(three_users());
      b.write("work/USER.DAT", file + file.substr(0, 833));
    };
    r.out = kThreeUsersRun;
    r.may_change = kBulletinFiles;
    r.bulletin_has = {entry("Alice ", "30 "), entry("Bob  ", "20 ")};
    rows.push_back(r);
  }
  {
    Row r;
    r.name = "a file shorter than one record holds no user";
    r.prepare = [](TempBoard& b) { b.write("work/USER.DAT", std::string(500, 'A')); };
    r.out = kPostersStart + kAnalysisDone + poster_passes() + kWriting + kClosing;
    r.may_change = kBulletinFiles;
    rows.push_back(r);
  }
  {
    Row r;
    r.name = "binary garbage: read, never refused, and the run completes";
    r.prepare = [](TempBoard& b) {
      std::string garbage(834 * 40 + 17, '\0');
      uint32_t x = 12345;
      for (char& c : garbage) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 23);
      }
      b.write("work/USER.DAT", garbage);
    };
    r.out_has = {kPostersStart + progress(1), progress(40), kAnalysisDone, poster_passes(),
                 kWriting};
    r.out_ends = kClosing;
    r.may_change = kBulletinFiles;
    rows.push_back(r);
  }
  {
    Row r;
    r.name = "counters with no ETX run into the next field and are cut at the flag text";
    r.prepare = [](TempBoard& b) {
      board::User full = board::make_user("Digits", "10");
      // posts fills its 27 bytes, and every byte up to the flags is a digit.
      full.raw.push_back({418, std::string(538 - 418, '7')});
      board::User other = board::make_user("Small", "10", "5");
      b.write_users({full, other});
    };
    r.out = kPostersStart + progress(1) + progress(2) + kAnalysisDone + poster_passes() + kWriting +
            kClosing;
    r.may_change = kBulletinFiles;
    // The value text is the 120 digits, cut to 12 in the line; its value wraps
    // to that of the low 32 bits and still places the user (ties and order
    // are the ranking's own affair).
    r.bulletin_has = {caret(" ^Ah^Ac Digits  ^Ay 777777777777^Aw Posts\r"),
                      caret(" ^Ah^Ac Small  ^Ay 5 \t^Aw Posts\r")};
    rows.push_back(r);
  }
  {
    Row r;
    r.name = "flag texts of odd characters are decoded, never refused";
    r.prepare = [](TempBoard& b) {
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
    };
    r.out = kPostersStart + progress(1) + progress(2) + progress(3) + progress(4) + progress(5) +
            progress(6) + progress(7) + kAnalysisDone + poster_passes() + kWriting + kClosing;
    r.may_change = kBulletinFiles;
    r.bulletin_has = {caret("^Ah^Ac Empty  ^Ay 1 \t"), caret("^Ah^Ac Ctrl  ^Ay 1 \t"),
                      caret("^Ah^Ac Shade  ^Ay 1 \t"), caret("^Ah^Ac Blank  ^Ay 1 \t"),
                      caret("^Ah^Ac Queue  ^Ay 1 \t")};
    rows.push_back(r);
  }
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

TEST(BadInputE2e, UserTabFiles) {
  const std::vector<std::string> args = {"/p", "user.tab", "BULL", "89"};
  const std::set<std::string> changes = kBulletinFiles;
  std::vector<Row> rows;
  auto row = [&](const std::string& name, const std::string& file) {
    Row r;
    r.name = name;
    r.prepare = [file](TempBoard& b) { b.write("work/user.tab", file); };
    r.args = args;
    r.may_change = changes;
    return r;
  };
  {
    Row r = row("user.tab: the same run as USER.DAT; a short last record is ignored",
                tab_users() + tab_users().substr(0, 999));
    r.out = kThreeUsersRun;
    r.bulletin_has = {entry("Alice ", "30 "), entry("Bob  ", "20 ")};
    rows.push_back(r);
  }
  {
    // Carol's record ends after the posts: her level reads as 0 and she is
    // ranked; Bob's ends before them: his posts read as empty, value 0.
    Row r = row("user.tab: fields missing at the end read as empty", tab_users([](auto& u) {
                  u[1].field_count = 20;
                  u[2].field_count = 38;
                }));
    r.out = posters_run(3);
    r.bulletin_has = {entry("Alice ", "30 "), entry("Carol ", "10 "), entry("Bob  ", " ")};
    rows.push_back(r);
  }
  {
    Row r = row("user.tab: overlong and non-numeric numbers read as decimal text, in 64 bits",
                tab_users([](auto& u) {
                  u[0].set("posts", "99999999999999999999999");  // saturates
                  u[1].set("posts", "12abc");
                  u[2].set("posts", "abc").set("level", "1000");  // skipped at 1000
                }));
    r.out = kPostersStart + progress(1) + progress(2) + progress(3) + skipped(3, "Carol", "1000") +
            kAnalysisDone + poster_passes() + kWriting + kClosing;
    r.bulletin_has = {caret(" ^Ah^Ac Alice  ^Ay 999999999999^Aw Posts\r"), entry("Bob  ", "12abc")};
    rows.push_back(r);
  }
  {
    Row r = row("user.tab: bytes above 7Fh in names are kept as they are", tab_users([](auto& u) {
                  u[0].set("name", "J\x81rg\xE9n");
                  u[2].set("level", "10");
                }));
    r.out = posters_run(3);
    r.bulletin_has = {entry("J\x81rg\xE9n ", "30 "), entry("Bob   ", "20 ")};
    rows.push_back(r);
  }
  {
    // Record 2 holds no TAB, record 3 another number, record 4 no LF at its
    // end: each is shown by number and never ranked, like a deleted user.
    std::string file = tab_users([](auto& u) {
      u[2].set("level", "10");
      u[2].numbered.push_back({0, "7"});
      u.push_back(board::make_user("Dora", "10", "99"));
      u.back().raw.push_back({999, "\t"});
      u.push_back(board::make_user("Eric", "10", "5"));
    });
    file.replace(1000, 999, std::string(999, 'x'));
    Row r = row("user.tab: damaged records are counted, never ranked", file);
    r.out = posters_run(5);
    r.bulletin_has = {entry("Alice ", "30 "), entry("Eric ", "5 ")};
    rows.push_back(r);
  }
  {
    Row r = row("user.tab: deleted and inactive users by the misc bits", tab_users([](auto& u) {
                  u[0].set("flags", "1");
                  u[1].set("flags", "c0");
                  u[2].set("level", "10").set("flags", "80");
                }));
    r.out = posters_run(3);
    r.bulletin_has = {entry("Carol ", "10 ")};
    rows.push_back(r);
  }
  {
    Row r = row("a file of one byte is too short to tell and holds no user", "1");
    r.out = posters_run(0);
    rows.push_back(r);
  }
  {
    // Without LF at offset 999 the file is read as USER.DAT, 834-byte
    // records: three of them here, whatever their texts give.
    std::string file = tab_users();
    file[999] = '\t';
    Row r = row("a user.tab without its first line end reads as USER.DAT", file);
    r.out_has = {kPostersStart + progress(1) + progress(2) + progress(3) + kAnalysisDone};
    r.out_ends = kClosing;
    rows.push_back(r);
  }
  for (const Row& r : rows) run_row(r);
}

// Record numbers of five and seven digits: the progress numbers widen, the
// skip message names the whole number. The file is sparse: its records
// before the last ones are NUL bytes (counted users with empty names).
TEST(BadInputE2e, FiveAndSevenDigitUserNumbers) {
  for (unsigned last : {10001u, 1000001u}) {
    Row r;
    r.name = std::to_string(last) + " records";
    r.prepare = [last](TempBoard& b) {
      std::string tail = board::user_file({board::make_user("Last User", "95", "5")});
      std::string path = b.path("work/USER.DAT");
      int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ASSERT_GE(fd, 0);
      off_t offset = static_cast<off_t>(last - 1) * 834;
      ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), offset), static_cast<ssize_t>(tail.size()));
      ::close(fd);
    };
    r.out_has = {kPostersStart + progress(1), progress(9999) + progress(10000)};
    if (last > 10001) r.out_has.push_back(progress(999999) + progress(1000000));
    r.out_has.push_back(progress(last) + skipped(last, "Last User", "95") + kAnalysisDone +
                        poster_passes() + kWriting + kClosing);
    r.out_ends = kClosing;
    r.may_change = kBulletinFiles;
    run_row(r);
  }
}

// --- the session file XTRN.DAT -------------------------------------------

// The standard drop file cut after its first n lines.
std::string xtrn_lines(size_t n) {
  board::Xtrn x = standard_board().xtrn;
  x.line_limit = n;
  return n == 0 ? "" : x.text();
}

TEST(BadInputE2e, XtrnDatCutAfterAnyLine) {
  const size_t all_lines = 44;  // no program names
  for (size_t n = 0; n <= all_lines; ++n) {
    Row r;
    r.name = "XTRN.DAT of " + std::to_string(n) + " lines";
    r.prepare = [n](TempBoard& b) { b.write("node1/XTRN.DAT", xtrn_lines(n)); };
    if (n < 5) {
      // No control directory: NODE.DAB is looked for in the current directory.
      r.out = "\r\n\aError opening NODE.DAB\r\n";
      r.exit_code = 1;
    } else if (n < 6) {
      r.prepare = [n](TempBoard& b) { b.write("node1/XTRN.DAT", xtrn_lines(n)); };
      r.out = "\r\n\aError opening USER/NAME.DAT\r\n";
      r.exit_code = 1;
    } else {
      // Missing values are empty or 0; the run itself needs none of them.
      r.out = kThreeUsersRun;
      r.may_change = kBulletinFiles;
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
    Row r;
    r.name = "XTRN.DAT with three programs, cut after " + std::to_string(n) + " lines";
    r.prepare = [n](TempBoard& b) {
      board::Xtrn x = standard_board().xtrn;
      x.programs = {"Game One", "Game Two", "Game Three"};
      x.line_limit = n;
      b.write("node1/XTRN.DAT", x.text());
    };
    r.out = kThreeUsersRun;
    r.may_change = kBulletinFiles;
    run_row(r);
  }
}

TEST(BadInputE2e, XtrnDatOddLines) {
  std::vector<Row> rows;
  {
    Row r;
    r.name = "an overlong caller name moves every later line down by one";
    r.prepare = [](TempBoard& b) {
      board::Xtrn x = standard_board().xtrn;
      x.set("caller_name", std::string(100, 'x'));
      b.write("node1/XTRN.DAT", x.text());
    };
    // Line 5 (the control directory) now holds line 4, the guru's name.
    r.out = "\r\n\aError opening The GuruNODE.DAB\r\n";
    r.exit_code = 1;
    rows.push_back(r);
  }
  {
    Row r;
    r.name = "an overlong last line is cut and changes nothing";
    r.prepare = [](TempBoard& b) {
      board::Xtrn x = standard_board().xtrn;
      x.set("text25", std::string(5000, 'y'));
      b.write("node1/XTRN.DAT", x.text());
    };
    r.out = kThreeUsersRun;
    r.may_change = kBulletinFiles;
    rows.push_back(r);
  }
  {
    Row r;
    r.name = "an overlong directory line is the node directory and the whole read line";
    r.prepare = [](TempBoard& b) {
      board::Xtrn x = standard_board().xtrn;
      x.set("control_dir", "../ctrl/" + std::string(200, 'z'));
      b.write("node1/XTRN.DAT", x.text());
    };
    // A line is read as at most 80 characters; the rest is the next line.
    r.out_for = [](const TempBoard& b) {
      return "\r\n\aError opening " + b.node_dir + "../ctrl/" + std::string(72, 'z') +
             "NODE.DAB\r\n";
    };
    r.exit_code = 1;
    rows.push_back(r);
  }
  {
    Row r;
    r.name = "non-numeric numbers give 0, and a negative screen size no pause";
    r.prepare = [](TempBoard& b) {
      board::Xtrn x = standard_board().xtrn;
      for (const char* key :
           {"node_count", "this_node", "seconds_left", "caller_credits", "caller_level",
            "caller_number", "comm_port", "status_word_addr", "idle_flags"})
        x.set(key, "many");
      x.set("screen_rows", "-1");  // 255 rows
      x.set("hex21", "zz");
      x.set("hex32", "\xff\xfe");
      b.write("node1/XTRN.DAT", x.text());
    };
    r.out = kThreeUsersRun;
    r.may_change = kBulletinFiles;
    rows.push_back(r);
  }
  {
    Row r;
    r.name = "a program count of 65535 with two names takes the rest of the file as names";
    r.prepare = [](TempBoard& b) {
      board::Xtrn x = standard_board().xtrn;
      x.programs = {"Game One", "Game Two"};
      x.set("program_count", "65535");
      b.write("node1/XTRN.DAT", x.text());
    };
    r.out = kThreeUsersRun;
    r.may_change = kBulletinFiles;
    rows.push_back(r);
  }
  {
    Row r;
    r.name = "XTRN.DAT is a directory";
    r.prepare = [](TempBoard& b) {
      std::filesystem::remove(b.path("node1/XTRN.DAT"));
      e2e::make_dir(b.path("node1/XTRN.DAT"));
    };
    r.out_for = [](const TempBoard& b) { return "Can't open " + b.node_dir + "XTRN.DAT\n"; };
    r.exit_code = 1;
    rows.push_back(r);
  }
  {
    Row r;
    r.name = "INTRSBBS.DAT is a directory: not the file, so not read and not deleted";
    r.prepare = [](TempBoard& b) { e2e::make_dir(b.path("node1/INTRSBBS.DAT")); };
    r.out = kThreeUsersRun;
    r.may_change = kBulletinFiles;
    rows.push_back(r);
  }
  {
    Row r;
    r.name = "an INTRSBBS.DAT of binary bytes is read and consumed";
    r.prepare = [](TempBoard& b) {
      b.write("node1/INTRSBBS.DAT", std::string("\xff\x00\x1b[2J\x01"
                                                "7",
                                                8));
    };
    r.out = kThreeUsersRun;
    r.may_change = plus(kBulletinFiles, {"node1/INTRSBBS.DAT"});
    r.gone = {"node1/INTRSBBS.DAT"};
    rows.push_back(r);
  }
  for (const Row& r : rows) run_row(r);
}

// --- the title and sequence files -----------------------------------------

TEST(BadInputE2e, TitleAndSequenceFiles) {
  std::vector<Row> rows;
  {
    Row r;
    r.name = "an empty TITLES.TXT gives empty titles and codes";
    r.prepare = [](TempBoard& b) { b.write("work/TITLES.TXT", ""); };
    r.out = kThreeUsersRun;
    r.may_change = kBulletinFiles;
    r.bulletin_has = {"\n" + std::string(31, ' ') + "The Vostrel V 2.00 \x01r\r\n\n\r\n",
                      "Alice   30 \t Posts\r"};
    rows.push_back(r);
  }
  {
    Row r;
    r.name = "a TITLES.TXT of one line gives the first title only";
    r.prepare = [](TempBoard& b) { b.write("work/TITLES.TXT", "Only One Line"); };
    r.out = kThreeUsersRun;
    r.may_change = kBulletinFiles;
    r.bulletin_has = {"\n" + std::string(34, ' ') + "Only One Line\r\n"};
    rows.push_back(r);
  }
  {
    Row r;
    r.name = "lines of 10,000 characters are read 199 at a time";
    r.prepare = [](TempBoard& b) {
      std::string line(10000, 'T');
      b.write("work/TITLES.TXT", line + "\r\n" + line + "\r\n");
    };
    r.out = kThreeUsersRun;
    r.may_change = kBulletinFiles;
    // The title is 199 characters, one space in front; the codes are cut to 39.
    r.bulletin_has = {"\n " + std::string(199, 'T') + "\r\n",
                      " " + std::string(39, 'T') + " Alice  "};
    rows.push_back(r);
  }
  {
    Row r;
    r.name = "TITLES.TXT is a directory";
    r.prepare = [](TempBoard& b) {
      std::filesystem::remove(b.path("work/TITLES.TXT"));
      e2e::make_dir(b.path("work/TITLES.TXT"));
    };
    r.out = kBanner +
            "\nConverting TITLES.TXT"
            "Error opening TITLES.TXT\r\n"
            "1hMake sure the file TITLES.TXT exist in the VOSTREL Directory.";
    r.exit_code = 1;
    rows.push_back(r);
  }
  const std::string sequence_start = kBanner + "\nConverting TITLES.TXT\nPassed Level = 89" +
                                     "\nAnalyzing User #" + progress(1) + progress(2) +
                                     progress(3) + skipped(3, "Carol", "95") + kAnalysisDone;
  for (const auto& [what, bytes, next] :
       std::vector<std::tuple<std::string, std::string, std::string>>{
           {"empty", "", "1"},
           {"binary", std::string("\x00\x01\xff\xfe", 4), "1"},
           {"binary after a digit", std::string("5\x00\xff\x1b", 4), "6"},
           {"a digit after a NUL",
            std::string("\x00"
                        "3",
                        2),
            "1"}}) {
    Row r;
    r.name = "SEQUENCE.NUM " + what;
    std::string content = bytes;
    r.prepare = [content](TempBoard& b) { b.write("work/SEQUENCE.NUM", content); };
    r.args = {"/s", "USER.DAT", "BULL", "89"};
    r.may_change = {"work/SEQUENCE.NUM"};
    r.after = {{"work/SEQUENCE.NUM", next}};
    if (next == "6") {
      r.out = kBanner + "\nConverting TITLES.TXT\nGenerating Vostrel Credit Mongers" +
              "\nPassed Level = 89\nAnalyzing User #" + progress(1) + progress(2) + progress(3) +
              skipped(3, "Carol", "95") + kAnalysisDone;
      for (int k = 1; k <= 10; ++k)
        r.out += "\nBest Credit Monger #" + std::to_string(k) + " Found";
      r.out += kWriting + kClosing;
      r.may_change = plus(r.may_change, kBulletinFiles);
    } else {
      r.out = sequence_start + kClosing;  // category 0: no pass, no bulletin
    }
    rows.push_back(r);
  }
  {
    Row r;
    r.name = "SEQUENCE.NUM is a directory";
    r.prepare = [](TempBoard& b) { e2e::make_dir(b.path("work/SEQUENCE.NUM")); };
    r.args = {"/s", "USER.DAT", "BULL", "89"};
    r.out = kBanner + "\nConverting TITLES.TXT\r\nError opening SEQUENCE.NUM\r\n";
    r.exit_code = 1;
    rows.push_back(r);
  }
  for (const Row& r : rows) run_row(r);
}

// --- NODE.DAB and the name index, as the node services read them ----------

// A screen of twelve rows, so that the usage text of /? stops at the pause,
// where the keys are read, and the node list that follows fits.
TEST(BadInputE2e, ShortNodeFileAndNameIndex) {
  auto small_screen = [](TempBoard& b, const std::string& node_count) {
    board::Xtrn x = standard_board().xtrn;
    x.set("screen_rows", "12");
    x.set("node_count", node_count);
    b.write("node1/XTRN.DAT", x.text());
  };
  std::vector<Row> rows;
  {
    Row r;
    r.name = "NODE.DAB of one and a half records for four nodes: Ctrl-U";
    r.prepare = [small_screen](TempBoard& b) {
      small_screen(b, "4");
      b.write("ctrl/NODE.DAB", board::node_file({in_use(1), in_use(2)}).substr(0, 22));
    };
    r.args = {"/?"};
    r.keys = std::string(1, CTRL_U);
    r.out_has = {"[Hit a key] ",
                 "\n\nNode  1: Sysop at main menu locally\n",
                 "\aError unlocking and reading NODE.DAB\r\n",
                 "\aError unlocking and reading NODE.DAB\r\n",
                 "\aError unlocking and reading NODE.DAB\r\n",
                 "No other active nodes.\r\n"};
    rows.push_back(r);
  }
  {
    Row r;
    r.name = "NODE.DAB shorter than node_count: a message to a node beyond it";
    r.prepare = [small_screen](TempBoard& b) {
      small_screen(b, "4");
      b.write("ctrl/NODE.DAB", board::node_file({in_use(1), in_use(2)}));
    };
    r.args = {"/?"};
    // A sysop may send to a node in any state; node 4 has no record.
    r.keys = std::string(1, CTRL_P) + "4" + "Hello four\r";
    r.out_has = {"Node  2: Bob Jones at main menu locally\n",
                 "\r\nNumber of node to send message to, All, or Quit [2]: ",
                 "\aError unlocking and reading NODE.DAB\r\n", "Message: "};
    r.may_change = {"data/MSGS/N004.MSG"};
    r.after = {{"data/MSGS/N004.MSG",
                caret("\a^A_^Aw^AhNode  1: ^AgTest Caller^An^Ag sent you a message:\r\n"
                      "^Aw^Ah^A4Hello four^An\r\n")}};
    rows.push_back(r);
  }
  {
    Row r;
    r.name = "NAME.DAT shorter than a user number";
    r.prepare = [small_screen](TempBoard& b) {
      small_screen(b, "4");
      b.write("ctrl/NODE.DAB", board::node_file({in_use(1), in_use(7), in_use(2)}));
      // Record 2 is cut after five bytes of its name.
      b.write("data/USER/NAME.DAT", board::name_index({"Sysop", "Bobby Jones"}, 25).substr(0, 32));
    };
    r.args = {"/?"};
    r.keys = std::string(1, CTRL_U);
    r.out_has = {"\n\nNode  1: Sysop at main menu locally\n",
                 "Node  2: UNKNOWN USER at main menu locally\n",
                 "Node  3: Bobby at main menu locally\n"};
    rows.push_back(r);
  }
  {
    Row r;
    r.name = "a node's message file is a directory: reported, and its flag left alone";
    r.prepare = [small_screen](TempBoard& b) {
      small_screen(b, "4");
      e2e::make_dir(b.path("data/MSGS/N002.MSG"));
    };
    r.args = {"/?"};
    r.keys = std::string(1, CTRL_P) + "2" + "Hello two\r";
    r.out_has_for = [](const TempBoard& b) {
      return std::vector<std::string>{
          "\r\nNumber of node to send message to, All, or Quit [2]: ", "Message: ",
          "Couldn't open " + b.node_dir + "../data/MSGS/N002.MSG for append\r\n"};
    };
    rows.push_back(r);
  }
  {
    Row r;
    r.name = "NODE.DAB is a directory";
    r.prepare = [](TempBoard& b) {
      std::filesystem::remove(b.path("ctrl/NODE.DAB"));
      e2e::make_dir(b.path("ctrl/NODE.DAB"));
    };
    r.out_for = [](const TempBoard& b) {
      return "\r\n\aError opening " + b.node_dir + "../ctrl/NODE.DAB\r\n";
    };
    r.exit_code = 1;
    rows.push_back(r);
  }
  {
    Row r;
    r.name = "USER/NAME.DAT is a directory";
    r.prepare = [](TempBoard& b) {
      std::filesystem::remove(b.path("data/USER/NAME.DAT"));
      e2e::make_dir(b.path("data/USER/NAME.DAT"));
    };
    r.out_for = [](const TempBoard& b) {
      return "\r\n\aError opening " + b.node_dir + "../data/USER/NAME.DAT\r\n";
    };
    r.exit_code = 1;
    rows.push_back(r);
  }
  for (const Row& r : rows) run_row(r);
}

// --- arguments and output names ------------------------------------------

TEST(BadInputE2e, ArgumentsAndOutputNames) {
  std::vector<Row> rows;
  {
    Row r;
    r.name = "USER.DAT is a directory";
    r.prepare = [](TempBoard& b) {
      std::filesystem::remove(b.path("work/USER.DAT"));
      e2e::make_dir(b.path("work/USER.DAT"));
    };
    r.out =
        kPostersStart.substr(0, kPostersStart.size() - std::string("\nAnalyzing User #").size()) +
        "\nError opening USER.DAT\n";
    r.exit_code = 1;
    rows.push_back(r);
  }
  {
    Row r;
    r.name = "the bulletin's name is a directory";
    r.prepare = [](TempBoard& b) {
      std::filesystem::remove(b.path("work/BULL.ASC"));
      e2e::make_dir(b.path("work/BULL.ASC"));
    };
    r.out = kPostersStart + progress(1) + progress(2) + progress(3) + skipped(3, "Carol", "95") +
            kAnalysisDone + poster_passes() +
            "\nWriting Bulletin to: BULL.ASC\nError opening BULL.ASC\n\rShould be ok now."
            "Error Converting BULL.ASC to stream\r\n" +
            kClosing;
    rows.push_back(r);
  }
  {
    Row r;
    r.name = "the rendition's name is a directory: the converter says so, the run goes on";
    r.prepare = [](TempBoard& b) {
      std::filesystem::remove(b.path("work/BULL.ANS"));
      e2e::make_dir(b.path("work/BULL.ANS"));
    };
    r.out = kThreeUsersRun;
    r.err = "msg2ans: cannot write BULL.ANS: Is a directory\n";
    r.may_change = {"work/BULL.ASC"};
    r.bulletin_has = {entry("Alice ", "30 ")};
    rows.push_back(r);
  }
  {
    Row r;
    r.name = "the output name's directory does not exist";
    r.args = {"/p", "USER.DAT", "nowhere/BULL", "89"};
    r.out = kPostersStart + progress(1) + progress(2) + progress(3) + skipped(3, "Carol", "95") +
            kAnalysisDone + poster_passes() +
            "\nWriting Bulletin to: nowhere/BULL.ASC\nError opening nowhere/BULL.ASC\n"
            "\rShould be ok now.Error Converting nowhere/BULL.ASC to stream\r\n" +
            kClosing;
    rows.push_back(r);
  }
  {
    const std::string path127 = "x" + std::string(126, 'p');
    Row at;
    at.name = "a path of 127 characters is taken";
    at.args = {"/p", path127, "BULL", "89"};
    at.out =
        kBanner + "\nConverting TITLES.TXT\nPassed Level = 89\nError opening " + path127 + "\n";
    at.exit_code = 1;
    rows.push_back(at);
    Row over = at;
    over.name = "a path of 128 characters is refused";
    over.args = {"/p", path127 + "p", "BULL", "89"};
    over.out = kBanner + "\nConverting TITLES.TXT\nPath longer than 127 characters\n";
    rows.push_back(over);
    Row out_over = over;
    out_over.name = "an output name of 128 characters is refused";
    out_over.args = {"/p", "USER.DAT", std::string(128, 'b'), "89"};
    rows.push_back(out_over);
    Row out_at;
    out_at.name = "an output name of 127 characters is taken";
    const std::string out127(127, 'b');
    out_at.args = {"/p", "USER.DAT", out127, "89"};
    out_at.out = kPostersStart + progress(1) + progress(2) + progress(3) +
                 skipped(3, "Carol", "95") + kAnalysisDone + poster_passes() +
                 "\nWriting Bulletin to: " + out127 + ".ASC\nConverting " + out127 +
                 ".asc to\n           " + out127 + ".ans" + kClosing;
    out_at.exit_code = 0;
    out_at.may_change = {"work/" + out127 + ".ASC", "work/" + out127 + ".ANS"};
    out_at.bulletin = "work/" + out127 + ".ASC";
    out_at.bulletin_has = {entry("Alice ", "30 "), entry("Bob  ", "20 ")};
    rows.push_back(out_at);
  }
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
    Row r;
    r.name = "SBBSNODE of " + std::to_string(c.value.size()) + " characters" +
             (c.value.back() == '/' ? "" : " without a closing separator");
    r.sbbsnode = c.value;
    r.out = c.out;
    r.exit_code = 1;
    run_row(r);
  }
}

}  // namespace
