// Whole runs of the program on a board: the standard output and the bulletin
// file byte for byte, and the ANSI rendition made by the converter.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

using e2e::caret;

// Name, level, then the counters.
struct Member {
  std::string name, level, posts, downloads, uploads, logons, credits, minutes;
};

board::User user_of(const Member& m) {
  board::User u = board::make_user(m.name, m.level, m.posts);
  u.set("downloads", m.downloads).set("uploads", m.uploads).set("logons", m.logons);
  u.set("credits", m.credits).set("minutes", m.minutes);
  return u;
}

const std::vector<Member> kMembers = {
    {"Sysop", "99", "900", "900", "900", "900", "900", "900"},
    {"Alice", "10", "120", "5000000", "123", "45", "1000", "12345"},
    {"Bob Brown", "20", "7", "123456789", "1234567", "1234", "12345678", "123456"},
    {"Carol", "88", "55", "0", "42", "3", "0", "5"},
};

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
  return "\n" + std::string(22, ' ') + "The Vostrel V 2.00 SDK Version 2.24" +
         "\r\n      The Just About Everything Bulletin Generator For Synchronet(R) SysOps" +
         "\nConverting TITLES.TXT" + "\nPassed Level = " + level + "\nAnalyzing User #";
}

std::string progress(int number) {
  std::string n = std::to_string(number);
  return std::string(4 - n.size(), ' ') + n + "\b\b\b\b";
}

std::string skipped(int number, const std::string& name, const std::string& level) {
  return progress(number) + "\nUser #" + std::to_string(number) + " " + name +
         " \nSkipped with Security Level " + level + " \n\nContinuing #";
}

std::string passes(const std::string& best) {
  std::string out = "\nAnalysis Pass Done\nSorting Users";
  for (int k = 1; k <= 10; ++k) out += "\n" + best + " #" + std::to_string(k) + " Found";
  return out;
}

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
  std::string out = kHeading + "\n" + caret(title_line);
  for (size_t i = 0; i < 10; ++i) {
    std::string name = i < shown.size() ? shown[i].first : "";
    std::string value = i < shown.size() ? shown[i].second : empty_value;
    out += (i == 0 ? "\r\n" : "\n") + std::string(indent, ' ') + caret(" ^Ah^Ac ") + name +
           caret(" ^Ay ") + value + caret("^Aw ") + unit + "\r";
  }
  return out;
}

class BulletinE2e : public ::testing::Test {
 protected:
  BulletinE2e() : board(options()) {}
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
  std::string members_progress() {
    return skipped(1, "Sysop", "99") + progress(2) + progress(3) + progress(4);
  }
  e2e::TempBoard board;
};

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
  for (const CategoryCase& c : cases) {
    ::unlink(board.path("work/bull.ANS").c_str());
    e2e::RunResult r = e2e::run_vostrel(board, {c.option, "USER.DAT", "bull", "89"});
    EXPECT_EQ(r.exit_code, 0) << c.option;
    EXPECT_EQ(r.out, opening("89") + members_progress() + passes(c.best) + closing("bull"))
        << c.option;
    std::string asc = board.read("work/bull.ASC");
    EXPECT_EQ(asc, bulletin(c.title_line, c.indent, c.unit, c.shown, c.empty_value)) << c.option;
    EXPECT_TRUE(e2e::file_exists(board.path("work/bull.ANS"))) << c.option;
  }
}

TEST_F(BulletinE2e, RenditionIsMadeFromTheBulletin) {
  e2e::RunResult r = e2e::run_vostrel(board, {"/p", "USER.DAT", "bull", "89"});
  ASSERT_EQ(r.exit_code, 0);
  // The opening of the rendition: heading colours as a colour terminal gets them.
  std::string ans = board.read("work/bull.ANS");
  std::string head = "\n\x1b[1m" + std::string(31, ' ') + "The Vostrel \x1b[33mV 2.00 \x1b[31m\r\n";
  ASSERT_GE(ans.size(), head.size());
  EXPECT_EQ(ans.substr(0, head.size()), head);
  EXPECT_EQ(ans.substr(ans.size() - 16), "\x1b[37m Posts\r\x1b[0m");
}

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
  board.write("work/USER.DAT", "");
  e2e::RunResult r = e2e::run_vostrel(board, {"/p", "USER.DAT", "bull", "89"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, opening("89") + passes("Best Poster") + closing("bull"));
  EXPECT_EQ(board.read("work/bull.ASC"),
            bulletin(std::string(35, ' ') + "^Ah^AyTop Posters", 19, "Posts", {}, "\t"));
}

TEST_F(BulletinE2e, MissingConverterStillReportsTheConversion) {
  // A copy of the program with no converter beside it, and none on PATH.
  std::string alone = e2e::make_temp_dir();
  e2e::write_file(alone + "/vostrel", e2e::read_file(VOSTREL_PATH));
  ::chmod((alone + "/vostrel").c_str(), 0755);
  e2e::write_file(board.path("work/bull.ANS"), "old rendition");
  e2e::RunOptions o = e2e::vostrel_options(board, {"/p", "USER.DAT", "bull", "89"});
  o.program = alone + "/vostrel";
  o.msg2ans_on_path = false;
  e2e::RunResult r = e2e::run_program(o);
  e2e::remove_tree(alone);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, opening("89") + members_progress() + passes("Best Poster") + closing("bull"));
  EXPECT_EQ(
      board.read("work/bull.ASC"),
      bulletin(std::string(35, ' ') + "^Ah^AyTop Posters", 17, "Posts",
               {{"Alice    ", "120\t"}, {"Carol    ", "55 \t"}, {"Bob Brown ", "7 \t"}}, "\t"));
  EXPECT_EQ(board.read("work/bull.ANS"), "old rendition");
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
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, opening("89") + members_progress() + passes("Best Poster") + closing("bull"));
  EXPECT_EQ(args, "bull.ASC bull.ANS\n");
  EXPECT_FALSE(e2e::file_exists(board.path("work/bull.ANS")));
}

TEST_F(BulletinE2e, OutputNameCannotChangeWhatRuns) {
  std::string outfile = "b;touch x $(id)";
  e2e::RunResult r = e2e::run_vostrel(board, {"/p", "USER.DAT", outfile, "89"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, opening("89") + members_progress() + passes("Best Poster") + closing(outfile));
  EXPECT_TRUE(e2e::file_exists(board.path("work/" + outfile + ".ASC")));
  EXPECT_TRUE(e2e::file_exists(board.path("work/" + outfile + ".ANS")));
  EXPECT_FALSE(e2e::file_exists(board.path("work/x")));
}

TEST_F(BulletinE2e, MissingBulletinDirectoryIsReported) {
  e2e::RunResult r = e2e::run_vostrel(board, {"/p", "USER.DAT", "nodir/bull", "89"});
  EXPECT_EQ(r.exit_code, 0);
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
  EXPECT_EQ(r.exit_code, 0);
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
