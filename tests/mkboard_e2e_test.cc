// The board maker's command line, as the examples and benchmarks use it.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "e2e_support.h"

namespace {

// Runs the board maker as a child process and checks its exit code, its error text and the exact
// bytes of the files it writes to a temporary directory. The checks rest on two fixed layouts, 834
// bytes a user in USER.DAT and 1000 in the tab form, so user n is found by multiplication. Exit
// code 1 stands for a description that is missing or wrong, 2 for a command line that is refused.
e2e::RunResult mkboard(const std::vector<std::string>& args) {
  e2e::RunOptions o;
  o.program = MKBOARD_PATH;
  o.args = args;
  return e2e::run_program(o);
}

TEST(MkboardE2e, WritesTheDescribedFiles) {
  const std::string dir = e2e::make_temp_dir();
  // The user line feeds both files named above it: Ann lands in USER.DAT and in NAME.DAT.
  e2e::write_file(dir + "/desc.txt",
                  "userfile data/USER/USER.DAT\n"
                  "namefile data/USER/NAME.DAT 25\n"
                  "user\n  name Ann\n  posts 12\n"
                  "dir data/MSGS\n"
                  "textfile work/SEQUENCE.NUM\n  bytes 3\n");
  e2e::RunResult r = mkboard({dir + "/desc.txt", dir + "/out"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::string users = e2e::read_file(dir + "/out/data/USER/USER.DAT");
  // Fatal, because substr below throws when its offset lies past the end.
  ASSERT_EQ(users.size(), 834u);
  EXPECT_EQ(users.substr(0, 4), "Ann\x03");
  EXPECT_EQ(users.substr(418, 3), "12\x03");
  // The name is padded to the 25 bytes asked for, 3 + 22, and the line end comes on top.
  EXPECT_EQ(e2e::read_file(dir + "/out/data/USER/NAME.DAT"),
            "Ann" + std::string(22, '\x03') + "\r\n");
  EXPECT_TRUE(e2e::file_exists(dir + "/out/data/MSGS"));
  EXPECT_EQ(e2e::read_file(dir + "/out/work/SEQUENCE.NUM"), "3");
  e2e::remove_tree(dir);
}

TEST(MkboardE2e, RandomUsersAndErrors) {
  const std::string dir = e2e::make_temp_dir();
  e2e::RunResult r = mkboard({"--random-users", "1000", "--seed", "5", dir + "/USER.DAT"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(e2e::read_file(dir + "/USER.DAT").size(), 834000u);
  r = mkboard({"--random-users", "1000", "--seed", "5", "--user-tab", dir + "/user.tab"});
  EXPECT_EQ(r.exit_code, 0);
  std::string tab = e2e::read_file(dir + "/user.tab");
  ASSERT_EQ(tab.size(), 1000000u);
  EXPECT_EQ(tab.substr(0, 2), "1\t");
  // Record 1000 starts at 999 * 1000.
  EXPECT_EQ(tab.substr(999000, 4), "1000");
  for (size_t end = 999; end < tab.size(); end += 1000) ASSERT_EQ(tab[end], '\n') << end;
  EXPECT_EQ(mkboard({"--random-users", "1", "--seed", "5", "--tab", dir + "/x"}).exit_code, 2);

  e2e::write_file(dir + "/bad.txt", "user\n");
  r = mkboard({dir + "/bad.txt", dir + "/out"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "mkboard: " + dir + "/bad.txt: line 1: user outside a user file\n");
  EXPECT_EQ(mkboard({dir + "/missing.txt", dir + "/out"}).exit_code, 1);
  EXPECT_EQ(mkboard({"--random-users", "x", "--seed", "1", dir + "/U"}).exit_code, 2);
  EXPECT_EQ(mkboard({}).exit_code, 2);
  e2e::remove_tree(dir);
}

// With --levels every user's level is one of those listed, each of them
// drawn, in both formats; a list that is empty, not numbers or over 255 is
// refused.
TEST(MkboardE2e, RandomUsersAtTheListedLevels) {
  const std::string dir = e2e::make_temp_dir();
  ASSERT_EQ(
      mkboard({"--random-users", "600", "--seed", "3", "--levels", "10,90,99", dir + "/USER.DAT"})
          .exit_code,
      0);
  ASSERT_EQ(mkboard({"--random-users", "600", "--seed", "3", "--user-tab", "--levels", "10,90,99",
                     dir + "/user.tab"})
                .exit_code,
            0);
  const std::string dat = e2e::read_file(dir + "/USER.DAT");
  const std::string tab = e2e::read_file(dir + "/user.tab");
  ASSERT_EQ(dat.size(), 600u * 834u);
  ASSERT_EQ(tab.size(), 600u * 1000u);
  std::map<std::string, int> seen;
  for (size_t n = 0; n < 600; ++n) {
    // The level sits at byte 497 of a record, so user 1's is at 834 + 497 = 1331.
    std::string level = dat.substr(n * 834 + 497, 2);
    // The same user at the same level in the other format: field 49.
    std::string record = tab.substr(n * 1000, 1000);
    size_t at = 0;
    // Stepping past 49 tabs leaves `at` on the field numbered 49 when counting from 0.
    for (int field = 0; field < 49; ++field) at = record.find('\t', at) + 1;
    EXPECT_EQ(record.substr(at, record.find('\t', at) - at), level) << n;
    ++seen[level];
  }
  // Must precede the lookups below, since operator[] adds a missing level to the map.
  EXPECT_EQ(seen.size(), 3u);
  // An even draw gives about 200 each; 100 leaves room for chance.
  EXPECT_GT(seen["10"], 100);
  EXPECT_GT(seen["90"], 100);
  EXPECT_GT(seen["99"], 100);
  for (const char* bad : {"", "10,", "x", "256", "10,,20"}) {
    EXPECT_EQ(
        mkboard({"--random-users", "1", "--seed", "5", "--levels", bad, dir + "/x"}).exit_code, 2)
        << bad;
  }
  // With no list given, the path stands where the list belongs.
  EXPECT_EQ(mkboard({"--random-users", "1", "--seed", "5", "--levels", dir + "/x"}).exit_code, 2);
  e2e::remove_tree(dir);
}

}  // namespace
