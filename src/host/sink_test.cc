#include "host/sink.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

std::string pattern(size_t length) {
  std::string s;
  for (size_t i = 0; i < length; ++i) s += static_cast<char>(i * 7 % 256);
  return s;
}

// A child writes through the buffered standard output into a pipe and ends
// with exit() without flushing; every byte must still arrive, in order and
// untranslated, and nothing may reach the pipe before the buffer fills.
TEST(StandardOutput, BuffersAndLosesNothingAtExit) {
  const std::string small("ab\r\n\0", 5);
  const std::string big = pattern(70000);  // larger than the buffer
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(p[1], STDOUT_FILENO);
    ::close(p[1]);
    for (int i = 0; i < 100; ++i) host::standard_output().write(small.data(), small.size());
    pollfd pending{p[0], POLLIN, 0};
    if (::poll(&pending, 1, 0) != 0) ::_exit(2);  // written one call at a time
    host::standard_output().write(big.data(), big.size());
    host::standard_output().write("tail", 4);
    std::exit(0);
  }
  ::close(p[1]);
  std::string got;
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(p[0], buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  ::close(p[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "bytes reached the pipe before a flush";
  std::string expected;
  for (int i = 0; i < 100; ++i) expected += small;
  expected += big + "tail";
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected);
}

TEST(StandardOutput, FlushPushesWhatIsHeld) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(p[1], STDOUT_FILENO);
    ::close(p[1]);
    host::standard_output().write("held\n", 5);
    host::flush_standard_output();
    pollfd pending{p[0], POLLIN, 0};
    char back[8] = {};
    bool arrived = ::poll(&pending, 1, 0) == 1 && ::read(p[0], back, sizeof back) == 5 &&
                   std::string(back, 5) == "held\n";
    ::_exit(arrived ? 0 : 1);  // _exit: no second flush
  }
  ::close(p[0]);
  ::close(p[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
