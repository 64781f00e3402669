// Running a piece of a test as a user who has no say over the test's files:
// a directory that user may not write to must refuse it, as it would refuse
// the board's own account. Root passes by every permission, so under root
// the piece runs as "nobody"; any other user already is such a user.
#ifndef VOSTREL_TESTS_SUPPORT_UNPRIVILEGED_RUN_H_
#define VOSTREL_TESTS_SUPPORT_UNPRIVILEGED_RUN_H_

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace support {

// False when the tests run as root and the system has no "nobody" to become.
inline bool can_run_unprivileged() { return ::geteuid() != 0 || ::getpwnam("nobody") != nullptr; }

// Runs `body` in a child process, as "nobody" when this process is root, and
// returns the body's result, or -1 when the child could not become that
// user or did not exit normally.
inline int run_unprivileged(const std::function<int()>& body) {
  const passwd* nobody = ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
  if (::geteuid() == 0 && nobody == nullptr) return -1;
  uid_t uid = nobody ? nobody->pw_uid : 0;
  gid_t gid = nobody ? nobody->pw_gid : 0;
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
      ::_exit(255);
    int code = 254;
    try {
      code = body();
    } catch (...) {
    }
    ::_exit(code);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
}

}  // namespace support

#endif  // VOSTREL_TESTS_SUPPORT_UNPRIVILEGED_RUN_H_
