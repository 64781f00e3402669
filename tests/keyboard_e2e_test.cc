// The key waits of the built program on a pseudo-terminal: the screen pause,
// the time limit, the lost connection, and the terminal left as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "e2e_support.h"

namespace {

const std::string kPrompt = "[Hit a key] ";
const std::string kErase =
    "\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b";  // twelve times

// A board whose caller has a plain terminal (no ANSI) of three rows, so the
// program's first lines already fill a screen.
e2e::BoardOptions small_screen(const std::string& seconds_left = "3600",
                               const std::string& comm_port = "0") {
  e2e::BoardOptions o;
  o.xtrn.set("term", "N");
  o.xtrn.set("screen_rows", "3");
  o.xtrn.set("seconds_left", seconds_left);
  o.xtrn.set("comm_port", comm_port);
  return o;
}

// The program shows its help text ("/?"), which fills several screens and
// ends with exit code 1.
const int kHelpExit = 1;

e2e::PtyRun::Options on_pty(const e2e::TempBoard& board) {
  e2e::PtyRun::Options o;
  o.run = e2e::vostrel_options(board, {"/?"});
  return o;
}

bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Processor time (user + system) a running process has used, in seconds.
double cpu_seconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t paren = all.rfind(')');
  if (paren == std::string::npos) return -1;
  std::istringstream fields(all.substr(paren + 2));
  std::string field;
  // After the name: state is field 3; utime and stime are fields 14 and 15.
  for (int i = 3; i < 14; ++i) fields >> field;
  long utime = 0, stime = 0;
  fields >> utime >> stime;
  return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The same from the scheduler's count (nanoseconds, where the kernel keeps
// it); -1 when it does not.
double scheduled_seconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  long long ns = -1;
  if (!(in >> ns)) return -1;
  return static_cast<double>(ns) / 1e9;
}

TEST(KeyboardE2e, PausePromptWaitsInRawModeAndIsErasedByOneKey) {
  e2e::TempBoard board(small_screen());
  e2e::PtyRun run(on_pty(board));
  ASSERT_TRUE(run.wait_for(kPrompt)) << testing::PrintToString(run.output());
  // No screen pause before the third line: two line feeds, then the prompt.
  std::string shown = run.output();
  size_t at = shown.find(kPrompt);
  EXPECT_EQ(std::count(shown.begin(), shown.begin() + static_cast<long>(at), '\n'), 2);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(run.output().size(), at + kPrompt.size()) << "the pause did not wait";
  // A carriage return is a key (not a line feed, which would be ignored); it
  // arrives alone (no line buffering) and is not echoed.
  run.clear_output();
  run.send("\r");
  ASSERT_TRUE(run.wait_for(kErase)) << testing::PrintToString(run.output());
  EXPECT_EQ(run.output().rfind(kErase, 0), 0u) << testing::PrintToString(run.output());
  // Keys that a cooked terminal turns into signals (Ctrl-\, Ctrl-Z) or holds
  // (Ctrl-S, Ctrl-V) are plain keys at the next pauses.
  for (const char* key : {"\x1c", "\x13", "\x16", "\x1a"}) {
    if (!run.wait_for(kPrompt, 3000)) break;  // the run ended: fewer pauses
    run.clear_output();
    run.send(key);
    ASSERT_TRUE(run.wait_for(kErase)) << testing::PrintToString(run.output());
    EXPECT_EQ(run.output().rfind(kErase, 0), 0u);
  }
  // Let the run go on to its end.
  while (run.wait_for(kPrompt, 3000)) {
    run.clear_output();
    run.send(" ");
  }
  EXPECT_EQ(run.wait_exit(), kHelpExit);
  EXPECT_TRUE(same_settings(run.settings_before(), run.settings_after()));
}

// The terminal's keys as the program reads them: at the message dialog's node
// number prompt the Backspace key (the terminal's erase character) takes a
// digit back, while the Delete key's sequence and a lone ESC are no keys
// there, and the Down arrow's sequence is Enter; back at the pause, the Up
// arrow's sequence is a key that ends it (no dialog, which Ctrl-^ opens).
TEST(KeyboardE2e, TerminalKeysAtThePauseAndTheNodeNumberPrompt) {
  e2e::BoardOptions o = small_screen();
  o.xtrn.set("screen_rows", "12");
  o.xtrn.set("node_count", "12");
  o.xtrn.set("this_node", "1");
  o.nodes = std::vector<board::Node>(12);
  o.nodes[0].state = 3;
  o.nodes[0].user_number = 1;
  o.nodes[1].state = 3;
  o.nodes[1].user_number = 2;
  o.names = {"Test Caller", "Bob"};
  e2e::TempBoard board(o);
  e2e::PtyRun run(on_pty(board));
  ASSERT_EQ(run.settings_before().c_cc[VERASE], 0x7F);
  ASSERT_TRUE(run.wait_for(kPrompt)) << testing::PrintToString(run.output());
  run.clear_output();
  run.send("\x10");  // Ctrl-P
  const std::string prompt = "Number of node to send message to, All, or Quit [2]: ";
  ASSERT_TRUE(run.wait_for(prompt)) << testing::PrintToString(run.output());
  EXPECT_EQ(run.output(), "\n\nNode  2: Bob at main menu locally\n\r\n" + prompt);
  run.clear_output();
  // One piece at a time, so that no two keys arrive together.
  for (const char* keys : {"1", "\x7f", "1", "\x1b[3~", "\x1b"}) {
    run.send(keys);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  run.send("[B");  // too late for the ESC before it: two plain keys
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  run.send("\x1b[B");
  ASSERT_TRUE(run.wait_for(kPrompt)) << testing::PrintToString(run.output());
  EXPECT_EQ(run.output(),
            "1\b \b1\n\r\nThere's no need to send a message to yourself.\r\n\n" + kPrompt);
  // Back at the pause, which the Up arrow ends.
  run.clear_output();
  run.send("\x1b[A");
  ASSERT_TRUE(run.wait_for(kErase)) << testing::PrintToString(run.output());
  EXPECT_EQ(run.output().rfind(kErase, 0), 0u) << testing::PrintToString(run.output());
  while (run.wait_for(kPrompt, 3000)) {
    run.clear_output();
    run.send(" ");
  }
  EXPECT_EQ(run.wait_exit(), kHelpExit);
  EXPECT_TRUE(same_settings(run.settings_before(), run.settings_after()));
}

TEST(KeyboardE2e, WaitingAtThePauseUsesAlmostNoProcessor) {
  e2e::TempBoard board(small_screen());
  e2e::PtyRun run(on_pty(board));
  ASSERT_TRUE(run.wait_for(kPrompt));
  double before = cpu_seconds(run.pid());
  double scheduled_before = scheduled_seconds(run.pid());
  std::this_thread::sleep_for(std::chrono::seconds(10));
  double used = cpu_seconds(run.pid());
  double scheduled = scheduled_seconds(run.pid());
  std::printf("processor time (user + system): %.3f s at the prompt, %.3f s after 10 s there\n",
              before, used);
  if (scheduled >= 0)
    std::printf("scheduler's count: %.6f s spent in the 10 s wait\n", scheduled - scheduled_before);
  EXPECT_GE(before, 0);
  EXPECT_LT(used, 0.1);  // the whole run, start-up included
  EXPECT_EQ(run.output().size(), run.output().find(kPrompt) + kPrompt.size());
  run.send(std::string(40, ' '));  // every pause of the usage text, then the end of /?
  EXPECT_EQ(run.wait_exit(), 1);
}

TEST(KeyboardE2e, TimeUsedUpEndsTheRunAtThePause) {
  e2e::TempBoard board(small_screen("1"));
  e2e::PtyRun run(on_pty(board));
  ASSERT_TRUE(run.wait_for(kPrompt));
  run.clear_output();
  ASSERT_TRUE(run.wait_for("\nTime's up.\n", 4000)) << testing::PrintToString(run.output());
  EXPECT_EQ(run.wait_exit(), 0);
  EXPECT_EQ(run.output(), "\nTime's up.\n");  // and no pause for its own line feeds
  EXPECT_TRUE(same_settings(run.settings_before(), run.settings_after()));
}

TEST(KeyboardE2e, EndOfInputEndsTheRunSilently) {
  e2e::TempBoard board(small_screen());
  e2e::RunResult r = e2e::run_vostrel(board, {"/?"}, std::string());
  EXPECT_EQ(r.exit_code, 0);
  ASSERT_GE(r.out.size(), kPrompt.size());
  EXPECT_EQ(r.out.substr(r.out.size() - kPrompt.size()), kPrompt);
}

TEST(KeyboardE2e, SignalsOfALostConnectionEndTheRunSilently) {
  struct Case {
    const char* name;
    const char* comm_port;
    int signal;
  } cases[] = {
      {"hang-up on a remote session", "1", SIGHUP},
      {"terminate, local session", "0", SIGTERM},
      {"terminate, remote session", "1", SIGTERM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::TempBoard board(small_screen("3600", c.comm_port));
    e2e::PtyRun run(on_pty(board));
    ASSERT_TRUE(run.wait_for(kPrompt));
    run.clear_output();
    ::kill(run.pid(), c.signal);
    EXPECT_EQ(run.wait_exit(2000), 0);
    EXPECT_EQ(run.output(), "");
    EXPECT_TRUE(same_settings(run.settings_before(), run.settings_after()));
  }
}

TEST(KeyboardE2e, BreakAtThePauseSilencesTheRestOfTheRun) {
  struct Case {
    const char* name;
    const char* key;  // typed at the prompt
    int signal;       // or sent to the program
  } cases[] = {
      {"Ctrl-C typed", "\x03", 0},
      {"break signal", "", SIGINT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::TempBoard board(small_screen());
    e2e::PtyRun run(on_pty(board));
    ASSERT_TRUE(run.wait_for(kPrompt));
    run.clear_output();
    if (c.signal) ::kill(run.pid(), c.signal);
    run.send(c.key);
    // The prompt stays (its erasing is silenced) and so does the rest of the
    // help text, which therefore makes no further pause.
    EXPECT_EQ(run.wait_exit(3000), kHelpExit);
    EXPECT_EQ(run.output(), "");
    EXPECT_TRUE(same_settings(run.settings_before(), run.settings_after()));
  }
}

// Without a node directory the program shows its usage text and waits for
// one key; a lost connection counts as that key, and the terminal comes back.
TEST(KeyboardE2e, UsageWaitWithoutANodeDirectoryEndsOnEveryWayOut) {
  struct Case {
    const char* name;
    const char* key;
    int signal;
  } cases[] = {
      {"a key", "x", 0},
      {"hang-up", "", SIGHUP},
      {"terminate", "", SIGTERM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::TempBoard board;
    e2e::PtyRun::Options o = on_pty(board);
    o.run.env.clear();
    e2e::PtyRun run(o);
    ASSERT_TRUE(run.wait_for("Automatically\n")) << testing::PrintToString(run.output());
    if (c.signal) ::kill(run.pid(), c.signal);
    run.send(c.key);
    EXPECT_EQ(run.wait_exit(3000), 1);
    EXPECT_TRUE(same_settings(run.settings_before(), run.settings_after()));
  }
}

TEST(KeyboardE2e, HangUpOnALocalSessionKeepsWaiting) {
  e2e::TempBoard board(small_screen());
  e2e::PtyRun run(on_pty(board));
  ASSERT_TRUE(run.wait_for(kPrompt));
  run.clear_output();
  ::kill(run.pid(), SIGHUP);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(run.output(), "");
  run.send("k");
  EXPECT_TRUE(run.wait_for(kErase));
  while (run.wait_for(kPrompt, 3000)) {
    run.clear_output();
    run.send(" ");
  }
  EXPECT_EQ(run.wait_exit(), kHelpExit);
  EXPECT_TRUE(same_settings(run.settings_before(), run.settings_after()));
}

}  // namespace
