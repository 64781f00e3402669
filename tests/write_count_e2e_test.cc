// A large run writes its console output in big pieces: the write calls of
// the program and of the converter it starts, as strace counts them, stay
// within one per 4 KiB of standard output plus a few dozen.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

constexpr int kRandomUsers = 100000;
// The writes that are no console output: the bulletin, its rendition, and
// the few messages that come before the buffer is first flushed.
constexpr size_t kFewDozen = 36;

// strace on PATH, or "".
std::string find_strace() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    std::string candidate = (dir.empty() ? "." : dir) + "/strace";
    struct stat st;
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111)) {
      return candidate;
    }
  }
  return "";
}

// The write calls in an strace log of `-f -e trace=write`: a line per call,
// after the process number that -f puts first ("<... write resumed>" lines
// continue a call already counted).
size_t count_write_calls(const std::string& log) {
  std::istringstream lines(log);
  std::string line;
  size_t calls = 0;
  while (std::getline(lines, line)) {
    size_t at = line.find_first_not_of("0123456789");
    if (at != 0 && at != std::string::npos) at = line.find_first_not_of(' ', at);
    if (at != std::string::npos && line.compare(at, 6, "write(") == 0) ++calls;
  }
  return calls;
}

TEST(WriteCountE2e, ALargeRunWritesOncePerFourKibibytesAndAFewDozenMore) {
  const std::string strace = find_strace();
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  {
    e2e::RunOptions probe;
    probe.program = strace;
    probe.args = {"-qq", "-e", "trace=write", "-o", "/dev/null", "/bin/true"};
    e2e::RunResult r = e2e::run_program(probe);
    if (r.exit_code != 0) GTEST_SKIP() << "strace cannot trace here: " << r.err;
  }

  e2e::BoardOptions options;
  options.xtrn.set("term", "N");  // no ANSI: the console shows the text without its codes
  e2e::TempBoard board(options);
  board.write("work/TITLES.TXT", "Top Posters\r\nb\r\nc\r\nd\r\ne\r\nf\r\n\r\n\r\n\r\n");
  e2e::RunOptions make;
  make.program = MKBOARD_PATH;
  make.args = {"--random-users", std::to_string(kRandomUsers), "--seed", "3",
               board.path("work/USER.DAT")};
  ASSERT_EQ(e2e::run_program(make).exit_code, 0);
  // A last user of our own, so that the file's end gives a known display.
  board.write_users({board::make_user("Last One", "10", "5")}, "work/LAST.DAT");
  {
    std::ofstream users(board.path("work/USER.DAT"), std::ios::binary | std::ios::app);
    users << board.read("work/LAST.DAT");
  }

  const std::string log = board.path("strace.log");
  e2e::RunOptions run = e2e::vostrel_options(board, {"/p", "USER.DAT", "bull", "89"});
  run.args.insert(run.args.begin(), {"-f", "-qq", "-e", "trace=write", "-o", log, run.program});
  run.program = strace;
  // A build with the address sanitizer: its leak check cannot run under
  // ptrace, and would end the run with its own error.
  run.env.push_back({"ASAN_OPTIONS", "detect_leaks=0"});
  e2e::RunResult r = e2e::run_program(run);
  ASSERT_EQ(r.exit_code, 0) << r.err;

  // The run is the usual one: the last user's number, the passes and the
  // closing lines end the output.
  std::string tail =
      std::to_string(kRandomUsers + 1) + "\b\b\b\b\nAnalysis Pass Done\nSorting Users";
  for (int k = 1; k <= 10; ++k) tail += "\nBest Poster #" + std::to_string(k) + " Found";
  tail +=
      "\nWriting Bulletin to: bull.ASC\nConverting bull.asc to\n           bull.ans"
      "\n\r\r\nVOSTREL /? for command line help";
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
  EXPECT_TRUE(e2e::file_exists(board.path("work/bull.ANS")));
  // Every user shows its number: a megabyte and more of console text.
  ASSERT_GT(r.out.size(), 1000000u);

  size_t calls = count_write_calls(board.read("strace.log"));
  EXPECT_GT(calls, 0u) << "the trace shows no write at all";
  EXPECT_LE(calls, r.out.size() / 4096 + kFewDozen)
      << "for " << r.out.size() << " bytes of standard output";
}

}  // namespace
