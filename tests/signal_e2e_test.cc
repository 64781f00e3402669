// Signals while the program is busy (the passes over a large user file, the
// bulletin, the converter), on a pseudo-terminal: a break only silences the
// output and the run goes on to a whole bulletin; a terminate or hang-up
// request at any moment leaves the caller's terminal settings as they were
// and no temporary file behind, and the bulletin either the old one or the
// whole new one; also when the signal goes to the whole process group, the
// converter too, as a dropped line does. (The same signals at a key wait are
// the keyboard tests'.)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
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

// What a signalled run leaves in the work directory: the files it began with
// and the bulletin, either the old one or the whole new one, with or without
// its rendition (which comes only with a whole new bulletin); nothing else. A
// converter that the program started may still be finishing.
void expect_nothing_left_behind(const e2e::TempBoard& board) {
  std::set<std::string> names;
  const std::set<std::string> with_ans{"BULL.ANS", "BULL.ASC", "TITLES.TXT", "USER.DAT"};
  const std::set<std::string> without{"BULL.ASC", "TITLES.TXT", "USER.DAT"};
  for (int i = 0; i < 40; ++i) {
    names = names_in(board.work_dir);
    if (names == with_ans || names == without) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(names == with_ans || names == without) << ::testing::PrintToString(names);
  std::string bulletin = board.read("work/BULL.ASC");
  EXPECT_TRUE(bulletin == kOldBulletin || whole_new_bulletin(bulletin))
      << ::testing::PrintToString(bulletin);
  if (names == with_ans) {
    EXPECT_TRUE(whole_new_bulletin(bulletin));
  }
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
  bool group;   // to the whole process group, the converter too, as a dropped line does
};

void signal_at_any_moment(const std::vector<SignalCase>& cases) {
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
      // The program leads its own session on the terminal: its process
      // group has its number.
      pid_t target = c.group ? -run.pid() : run.pid();
      ::kill(target, c.signal);
      if (c.twice) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ::kill(target, c.signal);
      }
      int code = run.wait_exit(120000);
      // A signal that comes before the program has started (printed
      // nothing, touched nothing) ends it as it ends any process.
      if (code != 0) {
        EXPECT_EQ(run.output(), "");
      } else if (c.signal == SIGHUP && !c.remote) {
        // No line to lose: the run goes on to its end.
        EXPECT_NE(run.output().find(kClosing), std::string::npos) << run.output();
      }
      ++runs;
      if (run.output().find(kClosing) == std::string::npos) ++cut_short;
      EXPECT_TRUE(same_settings(run.settings_before(), run.settings_after()));

      expect_nothing_left_behind(*board);
    }
  }
  std::printf("[ info ] %d signalled runs, %d of them ended before the closing line\n", runs,
              cut_short);
}

TEST(SignalE2e, TerminateOrHangUpAtAnyMomentLeavesNothingBehind) {
  signal_at_any_moment({
      {"terminate", SIGTERM, false, false, false},
      {"terminate twice", SIGTERM, true, false, false},
      {"hang-up, remote session", SIGHUP, false, true, false},
  });
}

TEST(SignalE2e, HangUpOfTheWholeGroupOrALocalOneLeavesNothingBehind) {
  signal_at_any_moment({
      {"hang-up, local session", SIGHUP, false, false, false},
      {"hang-up of the group, remote session", SIGHUP, false, true, true},
      {"terminate the group twice", SIGTERM, true, false, true},
  });
}

// Starts the program as vostrel_options has it, its standard input and
// output /dev/null (no terminal to read from), and returns at once.
pid_t start_quietly(const e2e::RunOptions& o) {
  std::vector<std::string> texts{o.program};
  texts.insert(texts.end(), o.args.begin(), o.args.end());
  std::vector<std::string> env = e2e::environment_of(o);
  std::vector<char*> argv, envp;
  for (std::string& t : texts) argv.push_back(t.data());
  argv.push_back(nullptr);
  for (std::string& t : env) envp.push_back(t.data());
  envp.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd) ::dup2(null, fd);
    if (::chdir(o.cwd.c_str()) != 0) _exit(126);
    ::execve(o.program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  return pid;
}

// The names in the notifications of `watch` read so far, each with its
// mask, in order.
std::vector<std::pair<std::string, uint32_t>> read_notifications(int watch) {
  std::vector<std::pair<std::string, uint32_t>> seen;
  alignas(inotify_event) char events[8192];
  ssize_t n;
  while ((n = ::read(watch, events, sizeof events)) > 0) {
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(events + at);
      seen.emplace_back(e->len ? e->name : "", e->mask);
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
  return seen;
}

// A second terminate request ends the program at once, but not while the new
// bulletin is being written beside the old one and put in its place: the
// file beside must not stay behind. The first request comes when the title
// file is read (it is only noted: no key wait follows), the second the moment the directory's
// change notification tells that the file beside was created. The writer is
// often through before the request arrives, so a hundred runs. On a loaded
// machine the whole run may also be over before this test saw the title file
// opened; such a run never had its requests and is made again (a bounded
// number of times), not counted as a failure.
TEST(SignalE2e, SecondTerminateWhileTheBulletinIsReplacedLeavesNoFileBeside) {
  int unsignalled = 0;
  for (int runs = 0; runs < 100; ++runs) {
    SCOPED_TRACE("run " + std::to_string(runs));
    auto board = make_board(3000);
    int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, board->work_dir.c_str(), IN_CREATE | IN_OPEN), 0);
    pid_t pid = start_quietly(e2e::vostrel_options(*board, {"/p", "USER.DAT", "BULL", "89"}));
    ASSERT_GT(pid, 0);
    bool titles_read = false, created = false;
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!created && std::chrono::steady_clock::now() < deadline) {
      // Spins rather than sleeps, so that the request follows at once.
      bool ended = ::waitpid(pid, &status, WNOHANG) == pid;
      for (const auto& [name, mask] : read_notifications(watch)) {
        // The title file is read once the program's handlers are in place.
        if (!titles_read && (mask & IN_OPEN) && name == "TITLES.TXT" && !ended) {
          ::kill(pid, SIGTERM);
          titles_read = true;
        }
        if (titles_read && !created && (mask & IN_CREATE) && name.rfind(".BULL.ASC", 0) == 0) {
          if (!ended) ::kill(pid, SIGTERM);
          created = true;
        }
      }
      if (ended) {
        pid = -1;
        break;
      }
    }
    ::close(watch);
    if (pid > 0) {
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    if (!titles_read) {
      ASSERT_LT(++unsignalled, 200) << "the program always ended before its first request";
      expect_nothing_left_behind(*board);
      --runs;
      continue;
    }
    EXPECT_TRUE(created) << "the file beside the bulletin never showed";

    expect_nothing_left_behind(*board);
  }
}

// The converter signalled while its temporary file exists, as a hang-up of
// the caller's line signals the whole process group: the file must not stay
// behind, and the rendition is then either absent or whole. A plain text
// without codes is its own rendition. Large enough that writing and syncing
// it takes a while, so that the temporary file is seen.
TEST(SignalE2e, ConverterSignalledWhileWritingLeavesNoTemporaryFile) {
  std::string text;
  const std::string line = "A line of plain bulletin text, no codes in it\r\n";
  while (text.size() < (24u << 20)) text += line;
  for (int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(signal_number));
    std::string dir = e2e::make_temp_dir();
    e2e::write_file(dir + "/IN.ASC", text);
    bool seen = false;
    // A few tries, for a machine so fast that the temporary file is gone
    // before it is seen.
    for (int attempt = 0; attempt < 5 && !seen; ++attempt) {
      std::filesystem::remove(dir + "/OUT.ANS");
      pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) _exit(120);
        ::execl(MSG2ANS_PATH, "msg2ans", "IN.ASC", "OUT.ANS", static_cast<char*>(nullptr));
        _exit(121);
      }
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!seen && std::chrono::steady_clock::now() < deadline) {
        for (const std::string& name : names_in(dir))
          if (name.rfind(".OUT.ANS", 0) == 0) seen = true;
        if (seen) {
          ::kill(pid, signal_number);
          break;
        }
        int status;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
          pid = -1;
          break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      if (pid > 0) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // The signal takes effect once the file is in place (unless the
        // converter was through before it came).
        if (seen) {
          EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == signal_number) ||
                      (WIFEXITED(status) && WEXITSTATUS(status) == 0))
              << status;
        }
      }
    }
    EXPECT_TRUE(seen) << "the temporary file never showed";
    // The request came while the temporary file was there: it waited for the
    // rename, so the whole rendition is in place and nothing else.
    std::set<std::string> names = names_in(dir);
    EXPECT_EQ(names, (std::set<std::string>{"IN.ASC", "OUT.ANS"}))
        << ::testing::PrintToString(names);
    EXPECT_TRUE(e2e::read_file(dir + "/OUT.ANS") == text) << "not the whole rendition";
    e2e::remove_tree(dir);
  }
}

}  // namespace
