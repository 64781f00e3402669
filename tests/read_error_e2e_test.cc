// A user file whose read fails part way (a failing disk, a network file
// system): both programs, built with scans that fail a chosen read, end with
// exit code 1 and say so, and no bulletin of the run is written; the old
// bulletins and their renditions stay as they were, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/records.h"
#include "e2e_support.h"

namespace {

using e2e::caret;

const std::string kTitles = caret(
    "^Ah^AyTop Posters\r\nTop Downloaders\r\nTop Uploaders\r\nTop Callers\r\n"
    "Top Credit Mongers\r\nTop Minute Meisters\r\n^Ah^Ac\r\n^Ay\r\n^Aw\r\n");

const std::string kBanner =
    "\n                      The Vostrel V 2.00 SDK Version 2.24"
    "\r\n      The Just About Everything Bulletin Generator For Synchronet(R) SysOps";

// The analysis pass's number of user `number`, as a terminal without ANSI
// shows it: four columns at least, then as many backspaces.
std::string progress(unsigned number) {
  std::string n = std::to_string(number);
  return std::string(n.size() < 4 ? 4 - n.size() : 0, ' ') + n + "\b\b\b\b";
}

// 300 users at level 10: the first read gives 256 of them, the second the
// other 44.
std::vector<board::User> three_hundred_users() {
  std::vector<board::User> users;
  for (int n = 1; n <= 300; ++n)
    users.push_back(board::make_user("User " + std::to_string(n), "10", std::to_string(n)));
  return users;
}

using e2e::Snapshot;
using e2e::snapshot;

class ReadErrorE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    e2e::BoardOptions o;
    o.xtrn.set("term", "N");
    o.xtrn.set("caller_level", "99");
    board_ = std::make_unique<e2e::TempBoard>(o);
    board().write("work/TITLES.TXT", kTitles);
    board().write("work/BULL.ASC", "the previous bulletin\r");
    board().write("work/BULL.ANS", "the previous rendition\r");
    e2e::make_dir(board().path("text"));
    for (const char* name : {"ev_p", "ev_c"}) {
      board().write(std::string("text/") + name + ".ASC", std::string("old ") + name + "\r");
      board().write(std::string("text/") + name + ".ANS", std::string("old ") + name + " ans\r");
    }
  }
  const e2e::TempBoard& board() const { return *board_; }

  e2e::RunOptions with_fault(e2e::RunOptions o, const char* variable, const char* value) const {
    o.env.emplace_back(variable, value);
    return o;
  }
  e2e::RunOptions door(const std::vector<std::string>& args) const {
    e2e::RunOptions o = e2e::vostrel_options(board(), args);
    o.program = VOSTREL_READ_FAULT_PATH;
    return o;
  }
  e2e::RunOptions event(const std::vector<std::string>& args) const {
    e2e::RunOptions o;
    o.program = VOSTREL_EVENT_READ_FAULT_PATH;
    o.args = args;
    o.cwd = board().work_dir;
    return o;
  }

  std::unique_ptr<e2e::TempBoard> board_;
};

const std::vector<std::string> kDoorArgs = {"/p", "USER.DAT", "BULL", "89"};
const std::vector<std::string> kEventArgs = {"USER.DAT", "89", "P=../text/ev_p", "C=../text/ev_c"};

TEST_F(ReadErrorE2e, DoorSaysErrorReadingEndsWithOneAndKeepsTheOldBulletin) {
  struct Case {
    const char* name;
    const char* variable;
    const char* value;
    std::string users;  // the analysis pass's numbers shown before the message
  } cases[] = {
      {"the first block", "VOSTREL_FAIL_READ", "0", ""},
      {"the second block", "VOSTREL_FAIL_READ", "1", ""},
      {"the look at the head", "VOSTREL_FAIL_READ_AT", "0", ""},
  };
  for (unsigned n = 1; n <= 256; ++n) cases[1].users += progress(n);
  // The file keeps its name in both formats: the program tells them apart by
  // the bytes.
  for (const std::string& format : {std::string("USER.DAT"), std::string("user.tab")}) {
    board().write("work/USER.DAT", format == "USER.DAT"
                                       ? board::user_file(three_hundred_users())
                                       : board::user_tab_file(three_hundred_users()));
    for (const Case& c : cases) {
      SCOPED_TRACE(format + " format, " + c.name);
      Snapshot before = snapshot(board().root);
      e2e::RunResult r = e2e::run_program(with_fault(door(kDoorArgs), c.variable, c.value));
      EXPECT_FALSE(r.timed_out);
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_EQ(r.out, kBanner + "\nConverting TITLES.TXT\nPassed Level = 89\nAnalyzing User #" +
                           c.users + "\nError reading USER.DAT\n");
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(snapshot(board().root), before);
      EXPECT_EQ(board().read("work/BULL.ASC"), "the previous bulletin\r");
      EXPECT_EQ(board().read("work/BULL.ANS"), "the previous rendition\r");
    }
  }
}

// The same program with no fault to make: the whole run, and a new bulletin,
// so that the cases above fail for the fault and nothing else.
TEST_F(ReadErrorE2e, WithoutAFaultTheSameProgramsWriteTheirBulletins) {
  board().write_users(three_hundred_users());
  e2e::RunResult r = e2e::run_program(door(kDoorArgs));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(board().read("work/BULL.ASC"), "the previous bulletin\r");
  EXPECT_NE(board().read("work/BULL.ASC").find("User 300"), std::string::npos);
  r = e2e::run_program(event(kEventArgs));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(board().read("text/ev_p.ASC"), "old ev_p\r");
}

TEST_F(ReadErrorE2e, EventNamesTheFileAndTheReasonEndsWithOneAndKeepsEveryBulletin) {
  const char* const reads[] = {"0", "1"};
  for (const std::string& format : {std::string("USER.DAT"), std::string("user.tab")}) {
    board().write("work/USER.DAT", format == "USER.DAT"
                                       ? board::user_file(three_hundred_users())
                                       : board::user_tab_file(three_hundred_users()));
    for (const char* read : reads) {
      SCOPED_TRACE(format + " format, block " + read);
      Snapshot before = snapshot(board().root);
      e2e::RunResult r = e2e::run_program(with_fault(event(kEventArgs), "VOSTREL_FAIL_READ", read));
      EXPECT_FALSE(r.timed_out);
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err,
                "vostrel-event: USER.DAT: cannot read: Input/output error; no bulletin written\n");
      EXPECT_EQ(snapshot(board().root), before);
      EXPECT_EQ(board().read("text/ev_p.ASC"), "old ev_p\r");
      EXPECT_EQ(board().read("text/ev_c.ANS"), "old ev_c ans\r");
    }
  }
}

}  // namespace
