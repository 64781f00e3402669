#include "host/signal_hold.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>

namespace {

// A signal that comes while it is held back takes effect only when the
// holder goes, and then as it would have (here: the default, an end by it;
// SIGQUIT is left out, its default would leave a core file).
TEST(SignalsHeldBack, ASignalWaitsUntilTheHolderGoes) {
  for (int s : {SIGHUP, SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(s));
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::signal(s, SIG_DFL);
      {
        host::SignalsHeldBack hold;
        ::raise(s);
        (void)!::write(p[1], "held", 4);
      }
      (void)!::write(p[1], "past", 4);
      ::_exit(0);
    }
    ::close(p[1]);
    std::string got;
    char buffer[16];
    ssize_t n;
    while ((n = ::read(p[0], buffer, sizeof buffer)) > 0)
      got.append(buffer, static_cast<size_t>(n));
    ::close(p[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(got, "held");
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == s) << status;
  }
}

}  // namespace
