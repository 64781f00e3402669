#include "host/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A pseudo-terminal whose slave becomes standard input of a child process;
// the test keeps the slave open to read its settings at any time.
class PtyChild : public testing::Test {
 protected:
  void SetUp() override {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    termios t{};
    ::tcgetattr(slave, &t);
    t.c_lflag |= ECHO | ICANON | ISIG | IEXTEN;
    t.c_iflag |= ICRNL | IXON;
    t.c_cc[VERASE] = 0x7F;
    ::tcsetattr(slave, TCSANOW, &t);
    ::tcgetattr(slave, &cooked);
    ASSERT_EQ(::pipe(report), 0);
  }
  void TearDown() override {
    if (master >= 0) ::close(master);
    ::close(slave);
    ::close(report[0]);
    ::close(report[1]);
  }
  // Runs `body` in a child whose standard input is the slave.
  template <typename Body>
  pid_t start(Body body) {
    pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(slave, STDIN_FILENO);
      ::close(report[0]);
      body();
      ::_exit(99);
    }
    return pid;
  }
  // One byte the child reported; -1 after a second without one.
  int reported() {
    pollfd p{report[0], POLLIN, 0};
    unsigned char c;
    if (::poll(&p, 1, 1000) <= 0 || ::read(report[0], &c, 1) != 1) return -1;
    return c;
  }
  bool settings_are_cooked() {
    termios now{};
    ::tcgetattr(slave, &now);
    return now.c_lflag == cooked.c_lflag && now.c_iflag == cooked.c_iflag &&
           now.c_oflag == cooked.c_oflag && std::memcmp(now.c_cc, cooked.c_cc, NCCS) == 0;
  }
  void tell(char c) { (void)!::write(report[1], &c, 1); }

  int master = -1, slave = -1;
  int report[2] = {-1, -1};
  termios cooked{};
};

TEST_F(PtyChild, RawInputForTheRunAndTheEraseKeyAsBackspace) {
  pid_t pid = start([this] {
    host::start_terminal();
    tell('R');
    for (int i = 0; i < 4; ++i) {
      int b = host::key_source().read_byte(2000);
      tell(static_cast<char>(b < 0 ? 0xEE : b));
    }
    host::restore_terminal();
    tell('D');
    ::_exit(0);
  });
  ASSERT_EQ(reported(), 'R');
  termios raw{};
  ::tcgetattr(slave, &raw);
  EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
  EXPECT_EQ(raw.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR), 0u);
  EXPECT_EQ(raw.c_oflag, cooked.c_oflag);  // output processing stays as it was
  (void)!::write(master, "\x7f\r\x03\x08", 4);
  EXPECT_EQ(reported(), 0x08);  // the erase character
  EXPECT_EQ(reported(), '\r');  // not turned into LF
  EXPECT_EQ(reported(), 0x03);  // a byte, not a signal
  EXPECT_EQ(reported(), 0x08);
  EXPECT_EQ(reported(), 'D');
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(settings_are_cooked());
}

TEST_F(PtyChild, EveryWayOutPutsTheSettingsBack) {
  struct Case {
    const char* name;
    void (*leave)();
    int signal;  // the child's end: a signal, or 0 for exit code 0
  } cases[] = {
      {"exit", [] { std::exit(0); }, 0},
      {"abort", [] { std::abort(); }, SIGABRT},
      {"segmentation fault", [] { ::raise(SIGSEGV); }, SIGSEGV},
      {"second terminate request",
       [] {
         host::install_signal_handlers(nullptr);
         ::raise(SIGTERM);
         if (!host::terminate_received()) ::_exit(3);
         ::raise(SIGTERM);
         ::_exit(4);
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pid_t pid = start([this, &c] {
      host::start_terminal();
      tell('R');
      host::key_source().read_byte(2000);  // until the test has looked
      c.leave();
    });
    ASSERT_EQ(reported(), 'R');
    EXPECT_FALSE(settings_are_cooked());
    (void)!::write(master, "g", 1);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (c.signal) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_TRUE(settings_are_cooked());
  }
}

// Before the session installs its handlers (the usage key wait of a run
// without a node directory), a hang-up or terminate request is noted for that
// wait, and a break ends the process; none leaves the terminal raw.
TEST_F(PtyChild, SignalsBeforeTheSessionsHandlersLeaveTheTerminalAsItWas) {
  pid_t pid = start([this] {
    for (int s : {SIGHUP, SIGTERM, SIGINT}) ::signal(s, SIG_DFL);
    host::set_hangup_received(false);
    host::set_terminate_received(false);
    host::start_terminal();
    ::raise(SIGHUP);
    ::raise(SIGTERM);
    tell(host::hangup_received() && host::terminate_received() ? 'N' : 'X');
    host::key_source().read_byte(2000);  // until the test has looked
    ::raise(SIGINT);
    ::_exit(5);
  });
  ASSERT_EQ(reported(), 'N');
  EXPECT_FALSE(settings_are_cooked());
  (void)!::write(master, "g", 1);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_TRUE(settings_are_cooked());
}

// The caller's line dropped: the terminal is hung up, which is the end of
// input, and stays so; bytes that arrived before it still come first.
TEST_F(PtyChild, HungUpTerminalIsTheEndOfInput) {
  pid_t pid = start([this] {
    ::close(master);  // only the test's copy may keep the line up
    host::start_terminal();
    tell('R');
    int first = host::key_source().read_byte(3000);
    int second = host::key_source().read_byte(3000);
    int third = host::key_source().read_byte(0);
    host::restore_terminal();
    ::_exit(first == 'x' && second == host::KeySource::kEndOfInput &&
                    third == host::KeySource::kEndOfInput
                ? 0
                : 1);
  });
  ASSERT_EQ(reported(), 'R');
  (void)!::write(master, "x", 1);
  ::usleep(100 * 1000);
  ::close(master);
  master = -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(StandardInput, PipeBytesPassUnchangedAndEndOfInputStays) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(p[0], STDIN_FILENO);
    ::close(p[1]);
    host::start_terminal();  // not a terminal: nothing happens
    int a = host::key_source().read_byte(1000);
    int b = host::key_source().read_byte(0);
    int end1 = host::key_source().read_byte(1000);
    int end2 = host::key_source().read_byte(0);
    ::_exit(a == 0x7F && b == '\r' && end1 == host::KeySource::kEndOfInput &&
                    end2 == host::KeySource::kEndOfInput
                ? 0
                : 1);
  }
  ::close(p[0]);
  (void)!::write(p[1], "\x7f\r", 2);
  ::close(p[1]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A wait tells that a byte came without taking it: the reads after it give
// every byte in order, and the end of input is told by the wait too.
TEST(StandardInput, WaitingTakesNoByte) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(p[0], STDIN_FILENO);
    ::close(p[1]);
    using Wait = host::KeySource::WaitResult;
    host::KeySource& keys = host::key_source();
    bool nothing_yet = keys.wait_for_byte(0) == Wait::kTimedOut;
    int ready = 0;
    while (ready < 2 && keys.wait_for_byte(1000) == Wait::kByteWaiting) {
      ++ready;  // waiting twice still takes nothing
    }
    int a = keys.read_byte(0);
    bool more = keys.wait_for_byte(0) == Wait::kByteWaiting;
    int b = keys.read_byte(0);
    bool end = keys.wait_for_byte(1000) == Wait::kEndOfInput;
    int after = keys.read_byte(0);
    ::_exit(nothing_yet && ready == 2 && a == 'a' && more && b == 'b' && end &&
                    after == host::KeySource::kEndOfInput
                ? 0
                : 1);
  }
  ::close(p[0]);
  ::usleep(100 * 1000);
  (void)!::write(p[1], "ab", 2);
  ::usleep(100 * 1000);
  ::close(p[1]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
