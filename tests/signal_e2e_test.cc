// Signals while the program is busy (the passes over a large user file, the
// bulletin, the converter), on a pseudo-terminal: a break only silences the
// output and the run goes on to a whole bulletin; a terminate or hang-up
// request at any moment leaves the caller's terminal settings as they were
// and no temporary file behind, and the bulletin either the old one or the
// whole new one. (The same signals at a key wait are the keyboard tests'.)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"

namespace {

using e2e::caret;

const std::string kTitles =
    "Top Posters\r\nTop Downloaders\r\nTop Uploaders\r\nTop Callers\r\nTop Credits\r\n"
    "Top Minutes\r\n" +
    caret("^Ah^Ac\r\n^Ay\r\n^Aw\r\n");
const std::string kOldBulletin = "the previous bulletin\r";
const std::string kClosing = "VOSTREL /? for command line help";

bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

// A user file of `records` records, sparse but for two users at its end, so
// that every pass takes a while.
void write_long_user_file(const e2e::TempBoard& board, unsigned records) {
  std::string tail = board::user_file(
      {board::make_user("Alice", "10", "30"), board::make_user("Bob", "20", "20")});
  std::string path = board.path("work/USER.DAT");
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  off_t at = static_cast<off_t>(records - 2) * 834;
  ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), at), static_cast<ssize_t>(tail.size()));
  ::close(fd);
}

std::unique_ptr<e2e::TempBoard> make_board(unsigned records) {
  e2e::BoardOptions o;
  o.xtrn.set("term", "N");
  auto board = std::make_unique<e2e::TempBoard>(o);
  write_long_user_file(*board, records);
  board->write("work/TITLES.TXT", kTitles);
  board->write("work/BULL.ASC", kOldBulletin);
  return board;
}

std::set<std::string> names_in(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.insert(e.path().filename().string());
  return names;
}

e2e::PtyRun::Options pty_options(const e2e::TempBoard& board) {
  e2e::PtyRun::Options o;
  o.run = e2e::vostrel_options(board, {"/p", "USER.DAT", "BULL", "89"});
  o.run.timeout_ms = 120000;
  return o;
}

// The whole new bulletin holds both users; it ends with the CR of rank 10.
bool whole_new_bulletin(const std::string& bulletin) {
  return bulletin.find(caret("^Ac Alice  ^Ay 30 \t^Aw Posts\r")) != std::string::npos &&
         bulletin.find(caret("^Ac Bob   ^Ay 20 \t^Aw Posts\r")) != std::string::npos &&
         !bulletin.empty() && bulletin.back() == '\r';
}

TEST(SignalE2e, BreakDuringTheOutputOnlySilencesIt) {
  auto board = make_board(400000);
  e2e::PtyRun run(pty_options(*board));
  ASSERT_TRUE(run.wait_for("Analyzing User #", 20000)) << run.output();
  ::kill(run.pid(), SIGINT);
  EXPECT_EQ(run.wait_exit(120000), 0);
  // No key wait follows, so nothing more is shown; the work goes on.
  EXPECT_EQ(run.output().find(kClosing), std::string::npos);
  EXPECT_EQ(run.output().find("Writing Bulletin"), std::string::npos);
  EXPECT_TRUE(whole_new_bulletin(board->read("work/BULL.ASC"))) << board->read("work/BULL.ASC");
  EXPECT_TRUE(e2e::file_exists(board->work_dir + "BULL.ANS"));
  EXPECT_TRUE(same_settings(run.settings_before(), run.settings_after()));
  EXPECT_EQ(names_in(board->work_dir),
            (std::set<std::string>{"BULL.ANS", "BULL.ASC", "TITLES.TXT", "USER.DAT"}));
}

// A terminate request or a hang-up at a moment from the start of the run to
// its end; with `twice`, a second one 5 ms later (a second terminate request
// ends the program at once). Whatever the moment: the terminal as before, an
// exit code of 0, no file but the old or the whole new bulletin and its
// rendition, once any converter still running has finished.
struct SignalCase {
  const char* name;
  int signal;
  bool twice;
  bool remote;  // a hang-up counts only on a remote session
};

TEST(SignalE2e, TerminateOrHangUpAtAnyMomentLeavesNothingBehind) {
  const SignalCase cases[] = {
      {"terminate", SIGTERM, false, false},
      {"terminate twice", SIGTERM, true, false},
      {"hang-up, remote session", SIGHUP, false, true},
  };
  // The moments, in ms from the start, spread over a run of about a second.
  const int moments[] = {0, 5, 20, 60, 150, 300, 500, 800, 1200};
  int runs = 0, cut_short = 0;
  for (const SignalCase& c : cases) {
    for (int ms : moments) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(ms) + " ms");
      auto board = make_board(20000);
      if (c.remote) {
        board::Xtrn x = e2e::test_xtrn();
        x.set("term", "N");
        x.set("comm_port", "1");
        board->write("node1/XTRN.DAT", x.text());
      }
      e2e::PtyRun run(pty_options(*board));
      ASSERT_TRUE(run.started());
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      ::kill(run.pid(), c.signal);
      if (c.twice) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ::kill(run.pid(), c.signal);
      }
      int code = run.wait_exit(120000);
      // A signal that comes before the program has started (printed
      // nothing, touched nothing) ends it as it ends any process.
      if (code != 0) {
        EXPECT_EQ(run.output(), "");
      }
      ++runs;
      if (run.output().find(kClosing) == std::string::npos) ++cut_short;
      EXPECT_TRUE(same_settings(run.settings_before(), run.settings_after()));

      // A converter that the program started may still be finishing.
      std::set<std::string> names;
      const std::set<std::string> with_ans{"BULL.ANS", "BULL.ASC", "TITLES.TXT", "USER.DAT"};
      const std::set<std::string> without{"BULL.ASC", "TITLES.TXT", "USER.DAT"};
      for (int i = 0; i < 40; ++i) {
        names = names_in(board->work_dir);
        if (names == with_ans || names == without) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      EXPECT_TRUE(names == with_ans || names == without)
          << ::testing::PrintToString(names);
      std::string bulletin = board->read("work/BULL.ASC");
      EXPECT_TRUE(bulletin == kOldBulletin || whole_new_bulletin(bulletin))
          << ::testing::PrintToString(bulletin);
      if (names == with_ans) {
        EXPECT_TRUE(whole_new_bulletin(bulletin));
      }
    }
  }
  std::printf("[ info ] %d signalled runs, %d of them ended before the closing line\n", runs,
              cut_short);
}

}  // namespace
