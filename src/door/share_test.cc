#include "door/share.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <deque>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "door/console.h"
#include "host/clock.h"
#include "host/terminal.h"
#include "support/fakes.h"
#include "support/program_state.h"

namespace {

// A clock that moves only when slept on (so a wait that spins never ends);
// a queued jump replaces the next sleep's advance. Every sleep is of 1 to 55
// ms.
class SteppedClock : public support::FakeClock {
 public:
  SteppedClock() {
    calendar = 0;
    calendar_moves = false;
    ms = 1000 * 55 + 30;  // in the middle of a tick
    spin_limit = 100000;
  }
  ~SteppedClock() override {
    if (sleeps == 0) return;
    EXPECT_GT(shortest_sleep, 0);
    EXPECT_LE(longest_sleep, 55);
  }
};

// Another process that holds a flock on a file until told to let go.
class LockHolder {
 public:
  LockHolder(const std::string& path, int operation) {
    EXPECT_EQ(::pipe(command_), 0);
    EXPECT_EQ(::pipe(reply_), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(command_[1]);
      ::close(reply_[0]);
      int fd = ::open(path.c_str(), O_RDONLY);
      char c = (fd >= 0 && ::flock(fd, operation | LOCK_NB) == 0) ? 'L' : 'E';
      (void)!::write(reply_[1], &c, 1);
      (void)!::read(command_[0], &c, 1);  // a byte, or end of file when the parent is done
      ::flock(fd, LOCK_UN);
      c = 'U';
      (void)!::write(reply_[1], &c, 1);
      ::_exit(0);
    }
    ::close(command_[0]);
    ::close(reply_[1]);
    char c = 0;
    EXPECT_EQ(::read(reply_[0], &c, 1), 1);
    EXPECT_EQ(c, 'L');
  }
  void release() {
    if (released_) return;
    released_ = true;
    char c = 'r';
    EXPECT_EQ(::write(command_[1], &c, 1), 1);
    EXPECT_EQ(::read(reply_[0], &c, 1), 1);
    EXPECT_EQ(c, 'U');
  }
  ~LockHolder() {
    release();
    ::close(command_[1]);
    ::close(reply_[0]);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }

 private:
  pid_t pid_ = -1;
  int command_[2] = {-1, -1};
  int reply_[2] = {-1, -1};
  bool released_ = false;
};

// Whether another process can take the lock `operation` on the file now.
bool other_process_can_lock(const std::string& path, int operation) {
  pid_t pid = ::fork();
  if (pid == 0) {
    int fd = ::open(path.c_str(), O_RDONLY);
    ::_exit(fd >= 0 && ::flock(fd, operation | LOCK_NB) == 0 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ShareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_program_state();
    console.sink = &sink;
    char pattern[] = "/tmp/shareXXXXXX";
    dir = ::mkdtemp(pattern);
    path = dir + "/USER.DAT";
    std::ofstream(path, std::ios::binary) << "contents";
  }
  void TearDown() override {
    host::set_clock(nullptr);
    reset_program_state();
    std::string command = "rm -rf '" + dir + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }

  host::StringSink sink;
  SteppedClock clock;
  std::string dir, path;
};

TEST_F(ShareTest, RetriesUntilTheOtherProcessLetsGo) {
  const struct {
    int waits_before_release;
    const char* count;  // in the collision line, or nullptr for none
  } cases[] = {{1, nullptr}, {15, nullptr}, {16, "26"}, {17, "27"}, {40, "50"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.waits_before_release);
    sink.text.clear();
    SteppedClock stepped;
    host::set_clock(&stepped);
    LockHolder holder(path, LOCK_EX);
    stepped.on_sleep = [&](int sleeps) {
      if (sleeps == c.waits_before_release) holder.release();
    };
    host::File fd = nopen(path, NOPEN_READ);
    EXPECT_TRUE(fd.is_open());
    fd.close();
    EXPECT_EQ(stepped.sleeps, c.waits_before_release);
    std::string expected =
        c.count ? "\r\nNOPEN COLLISION - File: " + path + " Count: " + c.count + "\r\n" : "";
    EXPECT_EQ(sink.text, expected);
    host::set_clock(nullptr);
  }
}

TEST_F(ShareTest, FiftyOneDenialsFailWithAccessDenied) {
  host::set_clock(&clock);
  LockHolder holder(path, LOCK_EX);
  EXPECT_FALSE(nopen(path, NOPEN_READ).is_open());
  EXPECT_EQ(clock.sleeps, 40);
  EXPECT_EQ(sink.text, "\a\r\nNOPEN: ACCESS DENIED\r\n\a");
}

TEST_F(ShareTest, ReadersShareWritersDoNot) {
  host::set_clock(&clock);
  {
    LockHolder reader(path, LOCK_SH);
    host::File fd = nopen(path, NOPEN_READ);
    EXPECT_TRUE(fd.is_open());
    fd.close();
    EXPECT_EQ(clock.sleeps, 0);
    EXPECT_EQ(sink.text, "");
    // Every access but plain reading wants the file to itself, and a
    // truncating open leaves a file it could not lock alone.
    for (const host::OpenFlags& access :
         {NOPEN_REWRITE, NOPEN_CREATE, NOPEN_APPEND, host::OpenFlags{host::Access::kReadWrite}}) {
      sink.text.clear();
      EXPECT_FALSE(nopen(path, access).is_open());
      EXPECT_EQ(sink.text, "\a\r\nNOPEN: ACCESS DENIED\r\n\a");
      EXPECT_EQ(read_file(path), "contents");
    }
  }
  // What our own open lets other processes do.
  const struct {
    host::OpenFlags access;
    bool others_read;
  } cases[] = {
      {NOPEN_READ, true},
      {NOPEN_REWRITE, false},
      {NOPEN_CREATE, false},
      {NOPEN_APPEND, false},
      {host::OpenFlags{host::Access::kReadOnly, true, false, false}, false},
  };
  for (const auto& c : cases) {
    host::File fd = nopen(path, c.access);
    ASSERT_TRUE(fd.is_open());
    EXPECT_EQ(other_process_can_lock(path, LOCK_SH), c.others_read);
    EXPECT_FALSE(other_process_can_lock(path, LOCK_EX));
    fd.close();
    EXPECT_TRUE(other_process_can_lock(path, LOCK_EX));
  }
}

TEST_F(ShareTest, TruncatesOnlyOnceItHoldsTheLock) {
  host::set_clock(&clock);
  std::ofstream(path, std::ios::binary) << "contents";
  {
    LockHolder holder(path, LOCK_EX);
    clock.on_sleep = [&](int sleeps) {
      EXPECT_EQ(read_file(path), "contents");
      if (sleeps == 5) holder.release();
    };
    host::File fd = nopen(path, NOPEN_REWRITE);
    ASSERT_TRUE(fd.is_open());
    EXPECT_EQ(read_file(path), "");
    fd.close();
  }
  clock.on_sleep = nullptr;
  std::string created = dir + "/NEW.ASC";
  host::File fd = nopen(created, NOPEN_CREATE);
  ASSERT_TRUE(fd.is_open());
  fd.close();
  struct stat st {};
  ASSERT_EQ(::stat(created.c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IWUSR);
}

TEST_F(ShareTest, OtherFailuresAreNotRetried) {
  host::set_clock(&clock);
  errno = 0;
  EXPECT_FALSE(nopen(dir + "/MISSING.DAT", NOPEN_READ).is_open());
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(nopen(dir + "/NO/SUCH.DAT", NOPEN_APPEND).is_open());
  EXPECT_EQ(clock.sleeps, 0);
  EXPECT_EQ(sink.text, "");
}

TEST_F(ShareTest, RealProcessAndRealClock) {
  // The holder lets go after 1.5 s by itself: ten denials without a wait,
  // then about 27 waits of one 55 ms tick, so the count lands well inside
  // the reported range even when the waits run long.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    int fd = ::open(path.c_str(), O_RDONLY);
    ::flock(fd, LOCK_EX);
    char c = 'L';
    (void)!::write(ready[1], &c, 1);
    ::usleep(1500 * 1000);
    ::_exit(0);
  }
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  auto start = std::chrono::steady_clock::now();
  host::File fd = nopen(path, NOPEN_READ);
  auto took = std::chrono::steady_clock::now() - start;
  ::waitpid(pid, nullptr, 0);
  EXPECT_TRUE(fd.is_open());
  fd.close();
  EXPECT_GE(took, std::chrono::milliseconds(1300));
  const std::string head = "\r\nNOPEN COLLISION - File: " + path + " Count: ";
  ASSERT_GT(sink.text.size(), head.size() + 2) << sink.text;
  ASSERT_EQ(sink.text.substr(0, head.size()), head) << sink.text;
  ASSERT_EQ(sink.text.substr(sink.text.size() - 2), "\r\n") << sink.text;
  const std::string digits = sink.text.substr(head.size(), sink.text.size() - head.size() - 2);
  ASSERT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << sink.text;
  int count = std::stoi(digits);
  ::testing::Test::RecordProperty("collision_count", count);
  EXPECT_GE(count, 26);
  EXPECT_LE(count, 50);
  ::close(ready[0]);
  ::close(ready[1]);

  // Held for good: 40 waits of at most a tick each, then the open gives up.
  LockHolder holder(path, LOCK_EX);
  sink.text.clear();
  start = std::chrono::steady_clock::now();
  EXPECT_FALSE(nopen(path, NOPEN_READ).is_open());
  took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(sink.text, "\a\r\nNOPEN: ACCESS DENIED\r\n\a");
  EXPECT_GE(took, std::chrono::milliseconds(39 * 55));
  EXPECT_LT(took, std::chrono::milliseconds(41 * 55 + 1500));
  ::testing::Test::RecordProperty(
      "access_denied_ms",
      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
}

TEST(WaitTickLimit, Values) {
  const struct {
    uint16_t ms;
    uint32_t limit;
  } cases[] = {{0, 0},   {10, 0},  {11, 0},    {50, 0},      {64, 0},      {65, 1},
               {119, 1}, {120, 2}, {1000, 18}, {30000, 545}, {30001, 545}, {65535, 545}};
  for (const auto& c : cases) EXPECT_EQ(wait_tick_limit(c.ms), c.limit) << c.ms;
}

class WaitTest : public ::testing::Test {
 protected:
  void SetUp() override { host::set_clock(&clock); }
  void TearDown() override { host::set_clock(nullptr); }
  int64_t ticks_passed(int64_t from) const { return clock.ms / 55 - from / 55; }
  SteppedClock clock;
};

TEST_F(WaitTest, EndsAfterLimitPlusOneTickChanges) {
  for (uint16_t ms : {0, 10, 50, 65, 120, 1000, 30000, 65535}) {
    int64_t start = clock.ms;
    wait_ms(ms);
    EXPECT_EQ(ticks_passed(start), wait_tick_limit(ms) + 1) << ms;
    clock.ms += 20;  // start the next one somewhere else in a tick
  }
}

TEST_F(WaitTest, AJumpOf127TicksEndsTheWait) {
  clock.jumps = {127 * 55};
  wait_ms(65535);
  EXPECT_EQ(clock.sleeps, 1);
  // 126 ticks are counted as they are.
  clock.sleeps = 0;
  clock.jumps = {126 * 55};
  int64_t start = clock.ms;
  wait_ms(65535);
  EXPECT_EQ(ticks_passed(start), 546);
  EXPECT_EQ(clock.sleeps, 1 + 546 - 126);
}

TEST_F(WaitTest, ACounterThatGoesBackIsNotCounted) {
  int64_t start = clock.ms;
  clock.jumps = {55, -20 * 55};
  wait_ms(120);  // three tick changes
  // One change counted, the step back not counted, then the two changes
  // still missing.
  EXPECT_EQ(ticks_passed(start), 1 - 20 + 2);
}

TEST_F(WaitTest, ABreakEndsTheWait) {
  host::install_signal_handlers(&console.abort_flag);
  clock.on_sleep = [](int sleeps) {
    if (sleeps == 3) std::raise(SIGINT);
  };
  wait_ms(65535);
  EXPECT_EQ(clock.sleeps, 3);
  EXPECT_EQ(console.abort_flag, 1);
  console.abort_flag = 0;
}

}  // namespace
