// The converter program run as the bulletin writer runs it: msg2ans IN OUT.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "e2e_support.h"

namespace {

class Msg2ansE2e : public ::testing::Test {
 protected:
  void SetUp() override { dir = e2e::make_temp_dir(); }
  void TearDown() override { e2e::remove_tree(dir); }

  e2e::RunResult convert(const std::vector<std::string>& args) {
    e2e::RunOptions o;
    o.program = MSG2ANS_PATH;
    o.args = args;
    o.cwd = dir;
    return e2e::run_program(o);
  }

  // Names in the directory other than the ones the test made.
  bool only(const std::vector<std::string>& names) {
    e2e::RunOptions o;
    o.program = "/bin/ls";
    o.args = {"-A", dir};
    std::string expected;
    for (const std::string& n : names) expected += n + "\n";
    return e2e::run_program(o).out == expected;
  }

  std::string dir;
};

TEST_F(Msg2ansE2e, WritesTheAnsiRendition) {
  e2e::write_file(dir + "/BULL.ASC",
                  e2e::caret("\n^Ah^Ac   Top ^Ay10^AP\r\n^AlX^A\x81Y^An^Ar\tred"));
  e2e::write_file(dir + "/BULL.ANS", "an older and longer rendition of the bulletin");
  e2e::RunResult r = convert({"BULL.ASC", "BULL.ANS"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(e2e::read_file(dir + "/BULL.ANS"),
            "\n\x1b[1m\x1b[36m   Top \x1b[33m10\r\n\x1b[2JX\x1b[2CY\x1b[0m\x1b[31m\tred\x1b[0m");
  EXPECT_TRUE(only({"BULL.ANS", "BULL.ASC"}));
}

TEST_F(Msg2ansE2e, NamesMatchWithoutRegardToCase) {
  e2e::make_dir(dir + "/Text");
  e2e::write_file(dir + "/Text/BULL.ASC", e2e::caret("^Agok"));
  e2e::write_file(dir + "/Text/bull.ans", "old");
  e2e::RunResult r = convert({"text\\bull.asc", "TEXT/BULL.ANS"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(e2e::read_file(dir + "/Text/bull.ans"), "\x1b[32mok\x1b[0m");
  EXPECT_FALSE(e2e::file_exists(dir + "/Text/BULL.ANS"));
}

TEST_F(Msg2ansE2e, MissingInputIsReportedAndWritesNothing) {
  e2e::RunResult r = convert({"NONE.ASC", "NONE.ANS"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("NONE.ASC"), std::string::npos) << r.err;
  ASSERT_FALSE(r.err.empty());
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1);  // one line
  EXPECT_TRUE(only({}));
}

TEST_F(Msg2ansE2e, UnwritableOutputKeepsTheOldOneWhole) {
  e2e::write_file(dir + "/BULL.ASC", "text");
  e2e::RunResult r = convert({"BULL.ASC", "nowhere/BULL.ANS"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("nowhere/BULL.ANS"), std::string::npos) << r.err;
  EXPECT_TRUE(only({"BULL.ASC"}));

  if (::geteuid() == 0) return;  // root writes into a read-only directory
  e2e::make_dir(dir + "/locked");
  e2e::write_file(dir + "/locked/BULL.ANS", "old rendition");
  ::chmod((dir + "/locked").c_str(), 0555);
  r = convert({"BULL.ASC", "locked/BULL.ANS"});
  ::chmod((dir + "/locked").c_str(), 0755);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("locked/BULL.ANS"), std::string::npos) << r.err;
  EXPECT_EQ(e2e::read_file(dir + "/locked/BULL.ANS"), "old rendition");
}

TEST_F(Msg2ansE2e, FullDiskLeavesNoHalfWrittenOutput) {
  e2e::write_file(dir + "/BULL.ASC", std::string(4000, 'x'));
  e2e::write_file(dir + "/BULL.ANS", "old rendition");
  e2e::RunOptions o;
  o.program = "/bin/sh";
  o.args = {"-c", "trap '' XFSZ; ulimit -f 1; exec \"$0\" \"$@\"", MSG2ANS_PATH, "BULL.ASC",
            "BULL.ANS"};
  o.cwd = dir;
  e2e::RunResult r = e2e::run_program(o);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("BULL.ANS"), std::string::npos) << r.err;
  EXPECT_EQ(e2e::read_file(dir + "/BULL.ANS"), "old rendition");
  EXPECT_TRUE(only({"BULL.ANS", "BULL.ASC"}));
}

TEST_F(Msg2ansE2e, WrongArgumentCountIsAUsageError) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"IN"}, {"IN", "OUT", "MORE"}}) {
    e2e::RunResult r = convert(args);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_FALSE(r.err.empty());
  }
}

}  // namespace
