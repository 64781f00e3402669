// Whole runs of the program on a board: the standard output and the bulletin
// file byte for byte, and the ANSI rendition made by the converter.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

using e2e::caret;

// Name, level, then the counters.
struct Member {
  // The counters are kept as text, not numbers, because the user record holds digits in fixed
  // fields and some tests depend on how many there are.
  std::string name, level, posts, downloads, uploads, logons, credits, minutes;
};

// The name, level and posts go in through make_user, the other five counters through set() under
// their field names. A counter added to Member has to be set here too, or it stays at whatever
// make_user gives it.
board::User user_of(const Member& m) {
  board::User u = board::make_user(m.name, m.level, m.posts);
  u.set("downloads", m.downloads).set("uploads", m.uploads).set("logons", m.logons);
  u.set("credits", m.credits).set("minutes", m.minutes);
  return u;
}

// With the skip level 89 used by the tests, Sysop at 99 is left out although 900 posts would win,
// and Carol at 88 just stays in. The digit counts differ on purpose: posts of 120, 55 and 7 need
// different padding, and sorting them as text would put 7 first.
const std::vector<Member> kMembers = {
    {"Sysop", "99", "900", "900", "900", "900", "900", "900"},
    {"Alice", "10", "120", "5000000", "123", "45", "1000", "12345"},
    {"Bob Brown", "20", "7", "123456789", "1234567", "1234", "12345678", "123456"},
    {"Carol", "88", "55", "0", "42", "3", "0", "5"},
};

// Six title lines in category order, then the codes put before the name, the value and the unit
// word. Two titles carry a tail that must not reach the bulletin: the callers' line is cut at its
// tab, and the credit line loses its trailing spaces before it is centred.
const std::string kTitles = caret(
    "^Ah^AyTop Posters\r\nTop Downloaders\r\nTop Uploaders\r\nTop Callers\t(logons)\r\n"
    "Top Credit Mongers  \r\nTop Minute Meisters\r\n^Ah^Ac\r\n^Ay\r\n^Aw\r\n");

board::Xtrn plain_terminal() {
  board::Xtrn x;
  x.set("term", "N");  // no ANSI: the console shows the text without its codes
  return x;
}

// The console text of a run with the plain terminal, up to the passes.
std::string opening(const std::string& level) {
  // The text stops right after "User #" with no line end, because the first progress number or,
  // for an empty user file, the "Analysis Pass Done" line follows directly.
  return "\n" + std::string(22, ' ') + "The Vostrel V 2.00 SDK Version 2.24" +
         "\r\n      The Just About Everything Bulletin Generator For Synchronet(R) SysOps" +
         "\nConverting TITLES.TXT" + "\nPassed Level = " + level + "\nAnalyzing User #";
}

// The number is set right in four columns and followed by four backspaces, so that the next one
// overwrites it: 2 gives three spaces, "2" and "\b\b\b\b". The argument must have at most four
// digits, since the padding is an unsigned subtraction.
std::string progress(int number) {
  std::string n = std::to_string(number);
  return std::string(4 - n.size(), ' ') + n + "\b\b\b\b";
}

// A skipped user is counted first and reported afterwards, so the progress text comes before the
// message. The message ends in a new "#" label, at which the next user's number goes on.
std::string skipped(int number, const std::string& name, const std::string& level) {
  return progress(number) + "\nUser #" + std::to_string(number) + " " + name +
         " \nSkipped with Security Level " + level + " \n\nContinuing #";
}

// Ten lines are expected whatever the number of users: the passes run even for places that stay
// empty.
std::string passes(const std::string& best) {
  std::string out = "\nAnalysis Pass Done\nSorting Users";
  for (int k = 1; k <= 10; ++k) out += "\n" + best + " #" + std::to_string(k) + " Found";
  return out;
}

// The console spells the suffixes in two ways, .ASC when writing and .asc and .ans when
// converting, while the files on disk end in .ASC and .ANS. The eleven spaces put the second name
// under the first, after "Converting ".
std::string closing(const std::string& outfile) {
  return "\nWriting Bulletin to: " + outfile + ".ASC" + "\nConverting " + outfile +
         ".asc to\n           " + outfile + ".ans" + "\n\r\r\nVOSTREL /? for command line help";
}

const std::string kHeading =
    caret("\n^Ah" + std::string(31, ' ') + "The Vostrel ^AyV ^Ah2.00 ^Ar\r\n");

// The bulletin of the fixture's codes: heading, title line, ten entries.
std::string bulletin(const std::string& title_line, size_t indent, const std::string& unit,
                     const std::vector<std::pair<std::string, std::string>>& shown,
                     const std::string& empty_value) {
  // The title gets no line end of its own: the first entry supplies it. title_line is in caret
  // notation and already holds its centring spaces.
  std::string out = kHeading + "\n" + caret(title_line);
  // Places beyond `shown` are still printed, with an empty name and the category's empty value. A
  // test with three members therefore expects seven blank entries.
  for (size_t i = 0; i < 10; ++i) {
    std::string name = i < shown.size() ? shown[i].first : "";
    std::string value = i < shown.size() ? shown[i].second : empty_value;
    // Entry 1 opens with CR LF and the others with LF alone, while every entry closes with CR.
    // Between two entries this makes CR LF, and the bulletin ends in a bare CR without LF.
    out += (i == 0 ? "\r\n" : "\n") + std::string(indent, ' ') + caret(" ^Ah^Ac ") + name +
           caret(" ^Ay ") + value + caret("^Aw ") + unit + "\r";
  }
  return out;
}

// Googletest builds a new fixture for each test, so every test starts on a fresh board with the
// same titles and members and may overwrite either without touching its neighbours.
class BulletinE2e : public ::testing::Test {
 protected:
  BulletinE2e() : board(options()) {}
  // Static because the constructor calls it while initialising `board`, before the fixture has any
  // usable members.
  static e2e::BoardOptions options() {
    e2e::BoardOptions o;
    o.xtrn = plain_terminal();
    return o;
  }
  void SetUp() override {
    board.write("work/TITLES.TXT", kTitles);
    std::vector<board::User> users;
    for (const Member& m : kMembers) users.push_back(user_of(m));
    board.write_users(users);
  }
  // The progress part for kMembers at skip level 89: user 1 is reported as skipped, users 2 to 4
  // only show their numbers. It must change together with kMembers.
  std::string members_progress() {
    return skipped(1, "Sysop", "99") + progress(2) + progress(3) + progress(4);
  }
  // The member has the same name as the namespace. This works because a name before "::" is looked
  // up only among namespaces, types and templates, so board::User still finds the namespace inside
  // the fixture.
  e2e::TempBoard board;
};

// `best` is the pass line without its number, and `title_line` is the centred title in caret
// notation. `shown` holds the ranked names and values with their padding, and `empty_value` is the
// padding printed for a place nobody took.
struct CategoryCase {
  const char* option;
  const char* best;
  std::string title_line;
  size_t indent;
  const char* unit;
  std::vector<std::pair<std::string, std::string>> shown;
  std::string empty_value;
};

TEST_F(BulletinE2e, EachCategoryWritesItsBulletin) {
  // Titles are centred by their visible length: "Top Posters" has 11 columns, 40 - 5 = 35 spaces,
  // and its codes do not count. The entry indents fit the same sum halved and rounded up: "Bob
  // Brown " and "Posts" are 15 columns, 40 - 7 = 33, so 17. Names are padded to the longest, nine
  // here, and a name of that full length gets one more space. "/U" also shows that capitals are
  // accepted.
  const CategoryCase cases[] = {
      {"/p",
       "Best Poster",
       std::string(35, ' ') + "^Ah^AyTop Posters",
       17,
       "Posts",
       {{"Alice    ", "120\t"}, {"Carol    ", "55 \t"}, {"Bob Brown ", "7 \t"}},
       "\t"},
      {"/d",
       "Best Downloader",
       std::string(33, ' ') + "Top Downloaders",
       17,
       "Bytes",
       {{"Bob Brown ", "123456789\t"}, {"Alice    ", "5000000\t\t"}, {"Carol    ", "0\t\t\t"}},
       "\t\t\t"},
      {"/U",
       "Best Uploader",
       std::string(34, ' ') + "Top Uploaders",
       17,
       "Bytes",
       {{"Bob Brown ", "1234567\t\t"}, {"Alice    ", "123 \t\t\t"}, {"Carol    ", "42 \t\t\t"}},
       "\t\t\t"},
      {"/c",
       "Best Caller",
       std::string(35, ' ') + "Top Callers",
       17,
       "Calls",
       {{"Bob Brown ", "1234\t"}, {"Alice    ", "45  \t"}, {"Carol    ", "3  \t"}},
       "\t"},
      {"/$",
       "Best Credit Monger",
       std::string(31, ' ') + "Top Credit Mongers",
       16,
       "Credits",
       {{"Bob Brown ", "12345678 \t"},
        {"Alice    ", "1000    \t\t"},
        {"Carol    ", "0       \t\t"}},
       "\t\t\t"},
      {"/m",
       "Best Minute Meister",
       std::string(31, ' ') + "Top Minute Meisters",
       16,
       "Minutes",
       {{"Bob Brown ", "123456  "}, {"Alice    ", "12345\t  "}, {"Carol    ", "5\t"}},
       "\t"},
  };
  // All six runs share one board, so each bulletin replaces the one before it. The expected texts
  // differ, which means a bulletin left from the previous case would fail the comparison.
  for (const CategoryCase& c : cases) {
    ::unlink(board.path("work/bull.ANS").c_str());
    // The arguments are the option group, the user file, the output name without suffix and the
    // level to skip. The old rendition is unlinked before the run because only its existence is
    // checked below, and a leftover would satisfy that.
    e2e::RunResult r = e2e::run_vostrel(board, {c.option, "USER.DAT", "bull", "89"});
    EXPECT_EQ(r.exit_code, 0) << c.option;
    EXPECT_EQ(r.out, opening("89") + members_progress() + passes(c.best) + closing("bull"))
        << c.option;
    std::string asc = board.read("work/bull.ASC");
    EXPECT_EQ(asc, bulletin(c.title_line, c.indent, c.unit, c.shown, c.empty_value)) << c.option;
    EXPECT_TRUE(e2e::file_exists(board.path("work/bull.ANS"))) << c.option;
  }
}

// The posters' bulletin of the fixture's members, and its ANSI rendition.
std::string posters_bulletin() {
  return bulletin(std::string(35, ' ') + "^Ah^AyTop Posters", 17, "Posts",
                  {{"Alice    ", "120\t"}, {"Carol    ", "55 \t"}, {"Bob Brown ", "7 \t"}}, "\t");
}

std::string posters_rendition() {
  // From the normal attribute: ^Ah bold, ^Ay yellow, ^Ah again nothing, ^Ar
  // red; each entry's ^Ac cyan, ^Ay yellow and ^Aw white; normal at the end.
  std::string ans = "\n\x1b[1m" + std::string(31, ' ') + "The Vostrel \x1b[33mV 2.00 \x1b[31m\r\n" +
                    "\n" + std::string(35, ' ') + "\x1b[33mTop Posters";
  // Only three pairs are given; the other seven are value-initialised to empty strings, which is
  // the right name for an empty place. Their value is not empty but a tab, so the loop below
  // supplies it.
  const std::pair<std::string, std::string> shown[10] = {
      {"Alice    ", "120\t"}, {"Carol    ", "55 \t"}, {"Bob Brown ", "7 \t"}};
  for (int i = 0; i < 10; ++i) {
    // The ^Ah that opens each entry leaves no trace here, because bold has been on since the
    // heading and the converter writes only what changes.
    ans += (i == 0 ? "\r\n" : "\n") + std::string(17, ' ') + " \x1b[36m " + shown[i].first +
           " \x1b[33m " + (i < 3 ? shown[i].second : "\t") + "\x1b[37m Posts\r";
  }
  return ans + "\x1b[0m";
}

TEST_F(BulletinE2e, RenditionIsMadeFromTheBulletin) {
  e2e::RunResult r = e2e::run_vostrel(board, {"/p", "USER.DAT", "bull", "89"});
  // A failed run stops the test here, so that two long text differences do not hide the exit code.
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_EQ(board.read("work/bull.ASC"), posters_bulletin());
  EXPECT_EQ(board.read("work/bull.ANS"), posters_rendition());
}

struct stat status_of(const std::string& path) {
  // The structure is zeroed and the result of stat() is not looked at, so a missing file shows as
  // inode 0, owner 0 and mode 0 instead of leftover memory.
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st;
}

// Gives the stored target without following it. A missing path or a plain file gives an empty
// string, so a link that was replaced by a file shows up as a mismatch.
std::string link_text(const std::string& path) {
  char text[4096];
  // readlink() adds no terminating zero, so the string is built from the returned length. A target
  // longer than the buffer would be cut without an error.
  ssize_t n = ::readlink(path.c_str(), text, sizeof text);
  return n < 0 ? "" : std::string(text, static_cast<size_t>(n));
}

std::string listing(const std::string& directory) {
  e2e::RunOptions ls;
  ls.program = "/bin/ls";
  // -A includes names that begin with a dot, so a hidden temporary file left behind would be seen
  // too. The expected lists are in byte order, capitals before small letters.
  ls.args = {"-A", directory};
  return e2e::run_program(ls).out;
}

// The bulletin and its rendition that callers see are links to the files a
// tool makes elsewhere: the links stay, and the files they lead to get the
// new texts.
TEST_F(BulletinE2e, LinkedBulletinAndRenditionKeepTheirLinks) {
  e2e::make_dir(board.path("text"));
  board.write("text/top1.asc",
              "the previous bulletin, which was longer than this one is going to be");
  board.write("text/top1.ans", "the previous rendition");
  // One link is relative and the other absolute. The relative one counts from the directory that
  // holds the link, work/, so a program that resolved it from elsewhere would miss the file.
  ASSERT_EQ(::symlink("../text/top1.asc", board.path("work/bull.ASC").c_str()), 0);
  ASSERT_EQ(::symlink(board.path("text/top1.ans").c_str(), board.path("work/bull.ANS").c_str()), 0);
  e2e::RunResult r = e2e::run_vostrel(board, {"/p", "USER.DAT", "bull", "89"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, opening("89") + members_progress() + passes("Best Poster") + closing("bull"));
  EXPECT_EQ(board.read("text/top1.asc"), posters_bulletin());
  EXPECT_EQ(board.read("text/top1.ans"), posters_rendition());
  // An unchanged target text proves that the link itself survived. Reading the bulletin through
  // the link could not tell this from a plain file put in its place.
  EXPECT_EQ(link_text(board.path("work/bull.ASC")), "../text/top1.asc");
  EXPECT_EQ(link_text(board.path("work/bull.ANS")), board.path("text/top1.ans"));
  // Both directories are listed, because a temporary file could be left beside the link as well as
  // beside the file it leads to.
  EXPECT_EQ(listing(board.path("text")), "top1.ans\ntop1.asc\n");
  EXPECT_EQ(listing(board.work_dir), "TITLES.TXT\nUSER.DAT\nbull.ANS\nbull.ASC\n");
}

// The sysop lets the board's account write the bulletin and its rendition
// but not create files in their directory: both are written in place, the
// same files as before, and nothing else appears there.
TEST_F(BulletinE2e, LockedDirectoryGetsBothFilesWrittenInPlace) {
  // Root is not held back by directory permissions, so the program has to run as another user for
  // the closed directory to mean anything. The test fails rather than skips when there is no such
  // user.
  ASSERT_TRUE(e2e::can_run_unprivileged()) << "no unprivileged user to run the program as";
  e2e::RunOptions o = e2e::vostrel_options(board, {"/p", "USER.DAT", "../text/bull", "89"});
  e2e::use_programs_in(board.path("bin"), o);
  o.run_as = e2e::unprivileged_user();
  board.write("text/bull.ASC",
              "the previous bulletin, which was longer than this one is going to be");
  board.write("text/bull.ANS", "the previous rendition, longer than the new one will be, by a lot");
  e2e::open_tree_to_all(board.root);
  // The files are opened by mode, since the account that runs the program need not be the one that
  // wrote them.
  for (const char* f : {"ctrl/NODE.DAB", "text/bull.ASC", "text/bull.ANS"})
    ASSERT_EQ(::chmod(board.path(f).c_str(), 0666), 0);
  ino_t asc = status_of(board.path("text/bull.ASC")).st_ino;
  ino_t ans = status_of(board.path("text/bull.ANS")).st_ino;
  // The directory is closed last, after the old files are in place. Mode 0555 still lets the
  // program reach files in it but not create, rename or remove any, so writing through the
  // existing files is the only way left.
  ASSERT_EQ(::chmod(board.path("text").c_str(), 0555), 0);
  // The directory is opened again straight after the run, before any check, so that the board's
  // files can be removed whatever the outcome.
  e2e::RunResult r = e2e::run_program(o);
  ::chmod(board.path("text").c_str(), 0755);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            opening("89") + members_progress() + passes("Best Poster") + closing("../text/bull"));
  EXPECT_EQ(board.read("text/bull.ASC"), posters_bulletin());
  EXPECT_EQ(board.read("text/bull.ANS"), posters_rendition());
  // The same inode number means that the old file was rewritten. A new file renamed over it would
  // have another number.
  EXPECT_EQ(status_of(board.path("text/bull.ASC")).st_ino, asc);
  EXPECT_EQ(status_of(board.path("text/bull.ANS")).st_ino, ans);
  EXPECT_EQ(listing(board.path("text")), "bull.ANS\nbull.ASC\n");
}

// Run by root (a timed event, say), the program replaces files that belong
// to the board's account: the new ones belong to it too, with the group and
// permissions the sysop gave the old ones.
TEST_F(BulletinE2e, OwnerGroupAndPermissionsAreKeptUnderRoot) {
  // Giving a file to another user needs root, so elsewhere the test is skipped instead of failing.
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give the new files to another user";
  std::optional<e2e::RunAs> owner = e2e::unprivileged_user();
  ASSERT_TRUE(owner) << "no other user to own the files";
  // The two modes differ from each other and from the common 0644, so neither a default mode nor
  // one file's mode used for the other can pass.
  const struct {
    const char* name;
    mode_t mode;
    std::string text;
  } files[] = {{"work/bull.ASC", 0640, posters_bulletin()},
               {"work/bull.ANS", 0604, posters_rendition()}};
  std::vector<ino_t> before;
  for (const auto& f : files) {
    board.write(f.name, "old");
    ASSERT_EQ(::chown(board.path(f.name).c_str(), owner->uid, owner->gid), 0);
    ASSERT_EQ(::chmod(board.path(f.name).c_str(), f.mode), 0);
    before.push_back(status_of(board.path(f.name)).st_ino);
  }
  e2e::RunResult r = e2e::run_vostrel(board, {"/p", "USER.DAT", "bull", "89"});
  EXPECT_EQ(r.exit_code, 0);
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(files[i].name);
    struct stat st = status_of(board.path(files[i].name));
    EXPECT_NE(st.st_ino, before[i]);  // a new file, renamed into place
    EXPECT_EQ(st.st_uid, owner->uid);
    EXPECT_EQ(st.st_gid, owner->gid);
    // The mask drops the file type bits, which st_mode holds together with the permissions.
    EXPECT_EQ(st.st_mode & 07777, files[i].mode);
    EXPECT_EQ(board.read(files[i].name), files[i].text);
  }
}

// Dan appears twice and is placed once, with his higher count. Hal's 999 posts would lead, but a
// level equal to the skip level is skipped, while Ivy, one below at 88, is ranked.
TEST_F(BulletinE2e, TiesDuplicatesAndTheSkipLevel) {
  // Name, level, posts.
  const char* members[][3] = {
      {"Dan", "10", "50"}, {"Eve", "10", "50"},  {"Dan", "10", "60"}, {"Fay", "10", "10"},
      {"Gus", "10", "50"}, {"Hal", "89", "999"}, {"Ivy", "88", "1"},
  };
  std::vector<board::User> users;
  for (const auto& m : members) users.push_back(board::make_user(m[0], m[1], m[2]));
  board.write_users(users);
  e2e::RunResult r = e2e::run_vostrel(board, {"/p", "USER.DAT", "bull", "89"});
  EXPECT_EQ(r.exit_code, 0);
  // All seven records are counted in the progress, the repeated Dan included: duplicates matter
  // only when places are given.
  EXPECT_EQ(r.out, opening("89") + progress(1) + progress(2) + progress(3) + progress(4) +
                       progress(5) + skipped(6, "Hal", "89") + progress(7) + passes("Best Poster") +
                       closing("bull"));
  // Dan 60 first; the later of the equal 50s first; the other Dan never.
  EXPECT_EQ(board.read("work/bull.ASC"),
            bulletin(std::string(35, ' ') + "^Ah^AyTop Posters", 18, "Posts",
                     {{"Dan ", "60 \t"},
                      {"Gus ", "50 \t"},
                      {"Eve ", "50 \t"},
                      {"Fay ", "10 \t"},
                      {"Ivy ", "1 \t"}},
                     "\t"));
}

TEST_F(BulletinE2e, EmptyUserFileGivesEmptyEntries) {
  // This replaces the fixture's user file with one of no bytes, which is a valid file without
  // users and not an error.
  board.write("work/USER.DAT", "");
  e2e::RunResult r = e2e::run_vostrel(board, {"/p", "USER.DAT", "bull", "89"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, opening("89") + passes("Best Poster") + closing("bull"));
  // With no name the model line is the unit word alone: 5 columns, 40 - 2 = 38, half of it 19
  // spaces.
  EXPECT_EQ(board.read("work/bull.ASC"),
            bulletin(std::string(35, ' ') + "^Ah^AyTop Posters", 19, "Posts", {}, "\t"));
}

TEST_F(BulletinE2e, PassesOverDeletedAndInactiveAndPlacesTenOfMany) {
  // The three users to be passed over have the highest counts, so any of them would take first
  // place if its flags were ignored. "Both" covers the two bits set together.
  std::vector<board::User> users = {
      board::make_user("Del", "10", "999").set("flags", "00000001"),
      board::make_user("Ina", "10", "998").set("flags", "00000040"),
      board::make_user("Both", "10", "997").set("flags", "00000041"),
      board::make_user("Odd", "10", "500").set("flags", "00000080"),  // that bit means nothing
  };
  // Eleven users and Odd make twelve for ten places, so U02 and U01 drop out. The leading zero
  // keeps all these names three characters long, and the padding the same.
  for (int i = 1; i <= 11; ++i) {
    std::string n = (i < 10 ? "0" : "") + std::to_string(i);
    users.push_back(board::make_user("U" + n, "10", std::to_string(10 * i)));
  }
  board.write_users(users);
  e2e::RunResult r = e2e::run_vostrel(board, {"/p", "USER.DAT", "bull", "89"});
  EXPECT_EQ(r.exit_code, 0);
  std::string shown_progress;
  // Users passed over by their flags still show a number, but without the message that a skip by
  // level prints.
  for (int n = 1; n <= 15; ++n) shown_progress += progress(n);
  EXPECT_EQ(r.out, opening("89") + shown_progress + passes("Best Poster") + closing("bull"));
  // "Odd 30 Posts" is 12 columns: p = 34, 17 spaces.
  EXPECT_EQ(board.read("work/bull.ASC"),
            bulletin(std::string(35, ' ') + "^Ah^AyTop Posters", 17, "Posts",
                     {{"Odd ", "500\t"},
                      {"U11 ", "110\t"},
                      {"U10 ", "100\t"},
                      {"U09 ", "90 \t"},
                      {"U08 ", "80 \t"},
                      {"U07 ", "70 \t"},
                      {"U06 ", "60 \t"},
                      {"U05 ", "50 \t"},
                      {"U04 ", "40 \t"},
                      {"U03 ", "30 \t"}},
                     "\t"));
}

TEST_F(BulletinE2e, LongNamesAndValuesAreCutAndFullCountersRunOn) {
  // 25 letters are the widest name of the test, and such a name sets the indent for all ten
  // entries.
  board::User longest = board::make_user("ABCDEFGHIJKLMNOPQRSTUVWXY", "10");
  // The logons fill their field, so the minutes after them belong to the text.
  longest.set("logons", "0000000000").set("minutes", "00007");
  board::User bo = board::make_user("Bo", "10");
  bo.set("logons", "12");
  board::User cy = board::make_user("Cy", "10");
  // Ten digits fill the field as well, but here nothing is added after them. The value is printed
  // whole and without the usual tab, and still ranks as 9, below Bo's 12.
  cy.set("logons", "0000000009");
  board.write_users({longest, bo, cy});
  e2e::RunResult r = e2e::run_vostrel(board, {"/c", "USER.DAT", "bull", "89"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, opening("89") + progress(1) + progress(2) + progress(3) + passes("Best Caller") +
                       closing("bull"));
  // Names are padded to 25 and shown to 22; "000000000000007" is shown to 12.
  // The model line is 25 + 5 columns: p = 25, 13 spaces.
  EXPECT_EQ(board.read("work/bull.ASC"), bulletin(std::string(35, ' ') + "Top Callers", 13, "Calls",
                                                  {{"Bo                    ", "12  \t"},
                                                   {"Cy                    ", "0000000009"},
                                                   {"ABCDEFGHIJKLMNOPQRSTUV", "000000000000"}},
                                                  "\t"));
}

TEST_F(BulletinE2e, EveryUnitPadsItsValuesUnderAnEmptyTitle) {
  // Only the six titles are emptied; the three code lines stay, because the entries still need
  // them.
  board.write("work/TITLES.TXT", caret("\r\n\r\n\r\n\r\n\r\n\r\n^Ah^Ac\r\n^Ay\r\n^Aw\r\n"));
  // The digit counts are picked to reach different padding steps in each column: posts of 2, 5 and
  // 6 digits, for example, give a space and a tab, a tab, and nothing.
  const std::vector<Member> members = {
      {"Al", "10", "12345", "12345", "123456", "12345", "1", "1234"},
      {"Bo", "10", "123456", "12345678", "1234567", "1234", "123456789", "12345"},
      {"Cy", "10", "12", "1234567", "12345", "123", "12345678", "123456"},
  };
  std::vector<board::User> users;
  for (const Member& m : members) users.push_back(user_of(m));
  board.write_users(users);
  // Every model line is "Xx " and the unit word: 8 or 10 columns, 18 spaces.
  const CategoryCase cases[] = {
      {"/p",
       "Best Poster",
       "",
       18,
       "Posts",
       {{"Bo ", "123456"}, {"Al ", "12345\t"}, {"Cy ", "12 \t"}},
       "\t"},
      {"/c",
       "Best Caller",
       "",
       18,
       "Calls",
       {{"Al ", "12345\t"}, {"Bo ", "1234\t"}, {"Cy ", "123  \t"}},
       "\t"},
      {"/d",
       "Best Downloader",
       "",
       18,
       "Bytes",
       {{"Bo ", "12345678\t"}, {"Cy ", "1234567\t\t"}, {"Al ", "12345\t\t\t"}},
       "\t\t\t"},
      {"/u",
       "Best Uploader",
       "",
       18,
       "Bytes",
       {{"Bo ", "1234567\t\t"}, {"Al ", "123456 \t\t"}, {"Cy ", "12345 \t\t"}},
       "\t\t\t"},
      {"/$",
       "Best Credit Monger",
       "",
       18,
       "Credits",
       {{"Bo ", "123456789 \t"}, {"Cy ", "12345678 \t"}, {"Al ", "1       \t\t"}},
       "\t\t\t"},
      {"/m",
       "Best Minute Meister",
       "",
       18,
       "Minutes",
       {{"Cy ", "123456  "}, {"Bo ", "12345\t  "}, {"Al ", "1234\t"}},
       "\t"},
  };
  for (const CategoryCase& c : cases) {
    // All members are at level 10, so the progress has three plain numbers and no skip message.
    e2e::RunResult r = e2e::run_vostrel(board, {c.option, "USER.DAT", "bull", "89"});
    EXPECT_EQ(r.exit_code, 0) << c.option;
    EXPECT_EQ(r.out, opening("89") + progress(1) + progress(2) + progress(3) + passes(c.best) +
                         closing("bull"))
        << c.option;
    // The empty title leaves its LF directly before the CR LF of entry 1.
    EXPECT_EQ(board.read("work/bull.ASC"),
              bulletin(c.title_line, c.indent, c.unit, c.shown, c.empty_value))
        << c.option;
  }
}

TEST_F(BulletinE2e, MissingUserFileEndsTheRun) {
  e2e::RunResult r = e2e::run_vostrel(board, {"/p", "NOPE.DAT", "bull", "89"});
  EXPECT_EQ(r.exit_code, 1);
  std::string head = opening("89");
  // opening() ends with the analysis label, which is printed only once the user file is open.
  // Those 17 characters are cut off, and the error follows the level line directly.
  head.resize(head.size() - std::string("\nAnalyzing User #").size());
  EXPECT_EQ(r.out, head + "\nError opening NOPE.DAT\n");
  EXPECT_FALSE(e2e::file_exists(board.path("work/bull.ASC")));
  EXPECT_FALSE(e2e::file_exists(board.path("work/bull.ANS")));
}

// The console shows the run as it always does; the exit code tells that the
// rendition was not made.
TEST_F(BulletinE2e, MissingConverterStillReportsTheConversion) {
  // A copy of the program with no converter beside it, and a PATH that names
  // no directory at all (an installed msg2ans must not be found).
  std::string alone = e2e::make_temp_dir();
  e2e::write_file(alone + "/vostrel", e2e::read_file(VOSTREL_PATH));
  ::chmod((alone + "/vostrel").c_str(), 0755);
  e2e::write_file(board.path("work/bull.ANS"), "old rendition");
  e2e::RunOptions o = e2e::vostrel_options(board, {"/p", "USER.DAT", "bull", "89"});
  o.program = alone + "/vostrel";
  o.msg2ans_on_path = false;
  o.path_tail = "";
  e2e::RunResult r = e2e::run_program(o);
  e2e::remove_tree(alone);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, opening("89") + members_progress() + passes("Best Poster") + closing("bull"));
  EXPECT_EQ(
      board.read("work/bull.ASC"),
      bulletin(std::string(35, ' ') + "^Ah^AyTop Posters", 17, "Posts",
               {{"Alice    ", "120\t"}, {"Carol    ", "55 \t"}, {"Bob Brown ", "7 \t"}}, "\t"));
  EXPECT_EQ(board.read("work/bull.ANS"), "old rendition");
}

TEST_F(BulletinE2e, ConverterIsFoundBesideTheProgramNeverInTheCurrentDirectory) {
  // Decoys in the current directory, which PATH names as "", ".", "./", "./."
  // and "../work", and in a directory below it that a relative entry names:
  // every PATH entry that is not absolute depends on where the program runs.
  // No absolute entry, so that an installed msg2ans is not found either.
  for (const char* decoy : {"work/msg2ans", "work/sub/msg2ans"}) {
    e2e::write_file(board.path(decoy), "#!/bin/sh\necho decoy > decoy.ANS\n");
    ::chmod(board.path(decoy).c_str(), 0755);
  }
  std::string alone = e2e::make_temp_dir();
  e2e::write_file(alone + "/vostrel", e2e::read_file(VOSTREL_PATH));
  ::chmod((alone + "/vostrel").c_str(), 0755);
  e2e::RunOptions o = e2e::vostrel_options(board, {"/p", "USER.DAT", "bull", "89"});
  o.program = alone + "/vostrel";
  o.msg2ans_on_path = false;
  o.path_tail = ":.:./:./.:../work:sub";
  e2e::RunResult none = e2e::run_program(o);
  EXPECT_EQ(none.exit_code, 1);  // no rendition made
  EXPECT_EQ(none.out, opening("89") + members_progress() + passes("Best Poster") + closing("bull"));
  EXPECT_FALSE(e2e::file_exists(board.path("work/decoy.ANS")));
  EXPECT_FALSE(e2e::file_exists(board.path("work/bull.ANS")));

  // The converter beside the program is found without PATH.
  e2e::write_file(alone + "/msg2ans", e2e::read_file(MSG2ANS_PATH));
  ::chmod((alone + "/msg2ans").c_str(), 0755);
  e2e::RunResult beside = e2e::run_program(o);
  e2e::remove_tree(alone);
  EXPECT_EQ(beside.exit_code, 0);
  EXPECT_FALSE(e2e::file_exists(board.path("work/decoy.ANS")));
  std::string ans = board.read("work/bull.ANS");
  ASSERT_FALSE(ans.empty());
  EXPECT_EQ(ans.substr(ans.size() - 16), "\x1b[37m Posts\r\x1b[0m");
}

TEST_F(BulletinE2e, FailingConverterStillReportsTheConversion) {
  std::string bin = e2e::make_temp_dir();
  e2e::write_file(bin + "/msg2ans",
                  "#!/bin/sh\necho \"$1 $2\" > \"$(dirname \"$0\")/args\"\nexit 3\n");
  ::chmod((bin + "/msg2ans").c_str(), 0755);
  e2e::RunOptions o = e2e::vostrel_options(board, {"/p", "USER.DAT", "bull", "89"});
  o.msg2ans_on_path = false;
  o.path_tail = bin + ":/usr/bin:/bin";
  e2e::RunResult r = e2e::run_program(o);
  std::string args = e2e::read_file(bin + "/args");
  e2e::remove_tree(bin);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, opening("89") + members_progress() + passes("Best Poster") + closing("bull"));
  EXPECT_EQ(args, "bull.ASC bull.ANS\n");
  EXPECT_FALSE(e2e::file_exists(board.path("work/bull.ANS")));
}

// What msg2ans makes of `asc` with `option`, for comparing with a rendition
// that the run made: the converter's own bytes are its own tests' affair.
std::string converted(const std::string& option, const std::string& asc) {
  std::string dir = e2e::make_temp_dir();
  e2e::RunOptions o;
  o.program = MSG2ANS_PATH;
  o.args = {option, asc, dir + "/out"};
  EXPECT_EQ(e2e::run_program(o).exit_code, 0);
  std::string text = e2e::read_file(dir + "/out");
  e2e::remove_tree(dir);
  return text;
}

// A monochrome rendition and a web page that lie beside the bulletin are
// made again from each new bulletin, under their own names; none is made
// where the sysop has made none. The console shows the same text either way.
TEST_F(BulletinE2e, KeptRenditionsAreMadeAgainFromTheNewBulletin) {
  const std::vector<std::string> args = {"/p", "USER.DAT", "bull", "89"};
  e2e::RunResult r = e2e::run_vostrel(board, args);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(listing(board.work_dir), "TITLES.TXT\nUSER.DAT\nbull.ANS\nbull.ASC\n");

  // Asked for once, by making the files; their names' case is kept. A
  // directory of the name is no rendition and is left alone.
  e2e::write_file(board.path("work/Bull.mon"), "the posters of last month");
  e2e::write_file(board.path("work/BULL.htm"), "<p>last month</p>");
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    r = e2e::run_vostrel(board, args);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, opening("89") + members_progress() + passes("Best Poster") + closing("bull"));
    const std::string asc = board.path("work/bull.ASC");
    EXPECT_EQ(board.read("work/bull.ASC"), posters_bulletin());
    EXPECT_EQ(board.read("work/Bull.mon"), converted("--mono", asc));
    EXPECT_EQ(board.read("work/BULL.htm"), converted("--html", asc));
    EXPECT_EQ(listing(board.work_dir),
              "BULL.htm\nBull.mon\nTITLES.TXT\nUSER.DAT\nbull.ANS\nbull.ASC\n");
  }
  EXPECT_NE(board.read("work/Bull.mon"), board.read("work/bull.ANS"));  // no colours in it

  e2e::make_dir(board.path("text/top.MON"));
  r = e2e::run_vostrel(board, {"/p", "USER.DAT", "../text/top", "89"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(listing(board.path("text")), "top.ANS\ntop.ASC\ntop.MON\n");
  EXPECT_EQ(listing(board.path("text/top.MON")), "");
}

// A kept rendition that the converter does not make fails the run, whose
// console text stays the same; the others are still made.
TEST_F(BulletinE2e, KeptRenditionThatIsNotMadeEndsWithOne) {
  std::string bin = e2e::make_temp_dir();
  e2e::write_file(bin + "/msg2ans", std::string("#!/bin/sh\n[ \"$1\" = --mono ] && exit 4\nexec ") +
                                        MSG2ANS_PATH + " \"$@\"\n");
  ::chmod((bin + "/msg2ans").c_str(), 0755);
  e2e::write_file(board.path("work/bull.MON"), "old mono");
  e2e::write_file(board.path("work/bull.HTM"), "old page");
  e2e::RunOptions o = e2e::vostrel_options(board, {"/p", "USER.DAT", "bull", "89"});
  o.msg2ans_on_path = false;
  o.path_tail = bin;
  e2e::RunResult r = e2e::run_program(o);
  e2e::remove_tree(bin);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, opening("89") + members_progress() + passes("Best Poster") + closing("bull"));
  EXPECT_EQ(board.read("work/bull.ANS"), posters_rendition());
  EXPECT_EQ(board.read("work/bull.MON"), "old mono");
  EXPECT_EQ(board.read("work/bull.HTM"), converted("--html", board.path("work/bull.ASC")));
}

TEST_F(BulletinE2e, OutputNameCannotChangeWhatRuns) {
  // Passed through a shell, this name would end one command and start "touch x". The test expects
  // files with exactly this name, and no file x.
  std::string outfile = "b;touch x $(id)";
  e2e::RunResult r = e2e::run_vostrel(board, {"/p", "USER.DAT", outfile, "89"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, opening("89") + members_progress() + passes("Best Poster") + closing(outfile));
  EXPECT_TRUE(e2e::file_exists(board.path("work/" + outfile + ".ASC")));
  EXPECT_TRUE(e2e::file_exists(board.path("work/" + outfile + ".ANS")));
  EXPECT_FALSE(e2e::file_exists(board.path("work/x")));
}

// The converter reads an argument that begins with two dashes as an option:
// such an output name still gets its rendition, and the console still names
// the files as the run spelled them.
TEST_F(BulletinE2e, OutputNameThatLooksLikeAnOptionIsStillConverted) {
  // Two spellings are tried, a long option with two dashes and a short one with a single dash.
  for (std::string outfile : {"--html", "-x"}) {
    e2e::RunResult r = e2e::run_vostrel(board, {"/p", "USER.DAT", outfile, "89"});
    EXPECT_EQ(r.exit_code, 0) << outfile;
    EXPECT_EQ(r.out, opening("89") + members_progress() + passes("Best Poster") + closing(outfile));
    EXPECT_EQ(board.read("work/" + outfile + ".ASC"), posters_bulletin()) << outfile;
    EXPECT_EQ(board.read("work/" + outfile + ".ANS"), posters_rendition()) << outfile;
  }
}

TEST_F(BulletinE2e, MissingBulletinDirectoryIsReported) {
  e2e::RunResult r = e2e::run_vostrel(board, {"/p", "USER.DAT", "nodir/bull", "89"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, opening("89") + members_progress() + passes("Best Poster") +
                       "\nWriting Bulletin to: nodir/bull.ASC\nError opening nodir/bull.ASC\n"
                       "\rShould be ok now.Error Converting nodir/bull.ASC to stream\r\n"
                       "\n\r\r\nVOSTREL /? for command line help");
  EXPECT_FALSE(e2e::file_exists(board.path("work/nodir")));
}

TEST_F(BulletinE2e, FullDiskKeepsThePreviousBulletin) {
  e2e::write_file(board.path("work/bull.ASC"), "previous bulletin\r\n");
  e2e::write_file(board.path("work/bull.ANS"), "previous rendition");
  e2e::RunOptions o = e2e::vostrel_options(board, {"/p", "USER.DAT", "bull", "89"});
  std::vector<std::string> args = {"-c", "trap '' XFSZ; ulimit -f 0; exec \"$0\" \"$@\"",
                                   o.program};
  args.insert(args.end(), o.args.begin(), o.args.end());
  o.program = "/bin/sh";
  o.args = args;
  e2e::RunResult r = e2e::run_program(o);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, opening("89") + members_progress() + passes("Best Poster") +
                       "\nWriting Bulletin to: bull.ASC\nError writing bull.ASC\n"
                       "\n\r\r\nVOSTREL /? for command line help");
  EXPECT_EQ(board.read("work/bull.ASC"), "previous bulletin\r\n");
  EXPECT_EQ(board.read("work/bull.ANS"), "previous rendition");
  e2e::RunOptions ls;
  ls.program = "/bin/ls";
  ls.args = {"-A", board.work_dir};
  EXPECT_EQ(e2e::run_program(ls).out, "TITLES.TXT\nUSER.DAT\nbull.ANS\nbull.ASC\n");
}

}  // namespace
