// Many nodes of one board at the same moment, each a real process: node
// messages converging on one node, locked read-modify-writes of one NODE.DAB
// record racing the program's own, a bulletin run while another node holds
// one of its files, and /S runs racing on SEQUENCE.NUM. Every loop is bounded
// in count and time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"

namespace {

using e2e::caret;
using e2e::PtyRun;

constexpr int kSenders = 16;  // nodes 2 to 17, all sending to node 1
constexpr int kMessages = 4;  // messages each
constexpr int kTarget = 1;
constexpr size_t kRecord = 15;
constexpr uint16_t kMessageWaiting = 0x0800;

std::string typed_line(int from, int number) {
  char text[100];
  std::snprintf(text, sizeof text, "Message %d from node %d, long enough to take a while", number,
                from);
  return text;
}

std::string message_text(int from, int number) {
  return caret("\a^A_^Aw^AhNode " + std::string(from < 10 ? " " : "") + std::to_string(from) +
               ": ^AgCaller " + std::to_string(from) + "^An^Ag sent you a message:\r\n" +
               "^Aw^Ah^A4" + typed_line(from, number) + "^An\r\n");
}

uint16_t flags_of(const std::string& nodes, int n) {
  return static_cast<uint16_t>(static_cast<uint8_t>(nodes[(n - 1) * kRecord + 7]) |
                               static_cast<uint8_t>(nodes[(n - 1) * kRecord + 8]) << 8);
}

// Splits a message file into the whole messages it holds; fails on any byte
// that does not begin one. Each sender's messages must come in its order.
void expect_whole_messages(const std::string& file, int messages_each) {
  std::map<int, int> next;  // sender -> number expected next
  size_t at = 0;
  int whole = 0;
  while (at < file.size()) {
    bool matched = false;
    for (int from = 2; from <= kSenders + 1 && !matched; ++from) {
      std::string expected = message_text(from, next[from]);
      if (file.compare(at, expected.size(), expected) == 0) {
        at += expected.size();
        ++next[from];
        ++whole;
        matched = true;
      }
    }
    ASSERT_TRUE(matched) << "no whole message at byte " << at << " of " << file.size();
  }
  EXPECT_EQ(whole, kSenders * messages_each);
  for (int from = 2; from <= kSenders + 1; ++from) EXPECT_EQ(next[from], messages_each) << from;
}

// A locked read-modify-write as another node does it: the record lock on the
// 15 bytes, read, change, write, unlock. Counts in the record's spare bytes
// (the program carries them unchanged) and clears the message flag, as the
// BBS does when it has shown the messages. Each change holds the lock for a
// moment, so that a writer that does not take it would overwrite a count;
// runs until `stop` exists and writes its number of counts to `report`.
void count_in_record(const std::string& path, int node, const std::string& stop, int report) {
  int fd = ::open(path.c_str(), O_RDWR);
  if (fd < 0) _exit(2);
  off_t offset = static_cast<off_t>(node - 1) * kRecord;
  uint32_t done = 0;
  // At least a few counts each, however loaded the machine.
  while (done < 20 || ::access(stop.c_str(), F_OK) != 0) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = offset;
    lock.l_len = kRecord;
    if (::fcntl(fd, F_OFD_SETLKW, &lock) != 0) _exit(3);
    unsigned char r[kRecord];
    if (::pread(fd, r, kRecord, offset) != static_cast<ssize_t>(kRecord)) _exit(4);
    uint32_t count = r[11] | r[12] << 8 | r[13] << 16 | static_cast<uint32_t>(r[14]) << 24;
    ++count;
    for (int b = 0; b < 4; ++b) r[11 + b] = static_cast<unsigned char>(count >> (8 * b));
    r[8] = static_cast<unsigned char>(r[8] & ~(kMessageWaiting >> 8));
    std::this_thread::sleep_for(std::chrono::microseconds(50));
    if (::pwrite(fd, r, kRecord, offset) != static_cast<ssize_t>(kRecord)) _exit(5);
    lock.l_type = F_UNLCK;
    ::fcntl(fd, F_OFD_SETLK, &lock);
    ++done;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ::close(fd);
  if (::write(report, &done, sizeof done) != sizeof done) _exit(6);
  _exit(0);
}

// Reads the record without a lock, as a display read does; the fields that
// nobody changes must always be there.
void read_record(const std::string& path, int node, int times) {
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) _exit(2);
  for (int i = 0; i < times; ++i) {
    unsigned char r[kRecord];
    if (::pread(fd, r, kRecord, static_cast<off_t>(node - 1) * kRecord) !=
        static_cast<ssize_t>(kRecord))
      _exit(4);
    if (r[0] != 3 || r[3] != node || r[4] != 0) _exit(6);
  }
  ::close(fd);
  _exit(0);
}

// Sends message `number` from each of `senders` (sender i is node first + i)
// to the target node, all at once, answering each step of the dialog as its
// caller would once the step's prompt is there. With twelve rows the list of
// sixteen other nodes fills the screen and pauses inside the dialog, before
// any message is sent: only the pause prompt put back after the typed line
// says that the message has been delivered.
void send_messages(const std::vector<PtyRun*>& senders, int first, int number) {
  auto step = [&](const std::string& prompt, const std::function<std::string(int)>& keys) {
    for (size_t i = 0; i < senders.size(); ++i) {
      ASSERT_TRUE(senders[i]->wait_for(prompt, 30000)) << senders[i]->output();
      senders[i]->clear_output();
      senders[i]->send(keys(static_cast<int>(i)));
    }
  };
  for (PtyRun* run : senders) run->send("\x10");
  step("[Hit a key] ", [](int) { return std::string(" "); });  // inside the node list
  if (::testing::Test::HasFatalFailure()) return;
  step("Quit [" + std::to_string(kTarget) + "]: ",
       [](int) { return std::to_string(kTarget) + "\r"; });
  if (::testing::Test::HasFatalFailure()) return;
  step("Message: ", [&](int i) { return typed_line(first + i, number) + "\r"; });
  if (::testing::Test::HasFatalFailure()) return;
  for (size_t i = 0; i < senders.size(); ++i) {
    ASSERT_TRUE(senders[i]->wait_for("[Hit a key] ", 30000)) << senders[i]->output();
    const std::string& out = senders[i]->output();
    EXPECT_LT(out.find(typed_line(first + static_cast<int>(i), number) + "\r"),
              out.find("[Hit a key] "))
        << out;
    senders[i]->clear_output();
  }
}

int wait_child(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// Sixteen nodes each send kMessages messages to node 1 at once, while sixteen
// other processes count in node 1's record under the record lock and clear
// its flag, and four read it without a lock. The program's own read-modify-
// write of the flag must never undo a count (no lost update), every message
// must arrive whole and once, and the flag must be set after the last one.
TEST(MultinodeStress, SixteenNodesMessageOneNodeWhileOthersUpdateItsRecord) {
  const int nodes = kSenders + 1;
  e2e::BoardOptions o = e2e::many_nodes(nodes, "12");
  e2e::TempBoard board(o);
  const std::string node_file = board.ctrl_dir + "NODE.DAB";
  std::string before = e2e::read_file(node_file);

  std::vector<std::unique_ptr<e2e::PtyRun>> runs;
  for (int n = 2; n <= nodes; ++n) runs.push_back(e2e::start_node(board, o, n));
  for (auto& run : runs) ASSERT_TRUE(run->wait_for("[Hit a key] ", 20000)) << run->output();

  constexpr int kCounters = 16, kReaders = 4;
  const std::string stop = board.root + "/stop";
  int reports[2];
  ASSERT_EQ(::pipe(reports), 0);
  std::vector<pid_t> counters, readers;
  for (int i = 0; i < kCounters; ++i) {
    pid_t pid = ::fork();
    if (pid == 0) count_in_record(node_file, kTarget, stop, reports[1]);
    counters.push_back(pid);
  }
  for (int i = 0; i < kReaders; ++i) {
    pid_t pid = ::fork();
    if (pid == 0) read_record(node_file, kTarget, 200000);
    readers.push_back(pid);
  }

  auto start = std::chrono::steady_clock::now();
  std::vector<PtyRun*> senders;
  for (auto& run : runs) senders.push_back(run.get());
  for (int m = 0; m < kMessages && !HasFatalFailure(); ++m) send_messages(senders, 2, m);
  // The counters stop and are reaped even when a dialog failed.
  e2e::write_file(stop, "");
  for (pid_t pid : counters) EXPECT_EQ(wait_child(pid), 0);
  uint32_t counted = 0;
  for (int i = 0; i < kCounters; ++i) {
    uint32_t n = 0;
    ASSERT_EQ(::read(reports[0], &n, sizeof n), static_cast<ssize_t>(sizeof n));
    counted += n;
  }
  ::close(reports[0]);
  ::close(reports[1]);
  for (pid_t pid : readers) EXPECT_EQ(wait_child(pid), 0);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (HasFatalFailure()) return;

  // One more message after the counting has stopped: the flag it sets stays.
  send_messages({runs[0].get()}, 2, kMessages);
  if (HasFatalFailure()) return;
  for (auto& run : runs) {
    run->send(" ");
    EXPECT_GE(run->wait_exit(20000), 0);
  }
  std::printf(
      "[ info ] %d senders x %d messages to one node, %d lockers with %u counts, %d readers: "
      "%.2f s\n",
      kSenders, kMessages, kCounters, counted, kReaders, seconds);

  std::string after = e2e::read_file(node_file);
  ASSERT_EQ(after.size(), before.size());
  const unsigned char* r = reinterpret_cast<const unsigned char*>(after.data());
  uint32_t count = r[11] | r[12] << 8 | r[13] << 16 | static_cast<uint32_t>(r[14]) << 24;
  EXPECT_EQ(count, counted) << "lost updates";
  EXPECT_EQ(flags_of(after, kTarget), kMessageWaiting);
  EXPECT_EQ(after.substr(0, 7), before.substr(0, 7));
  EXPECT_EQ(after.substr(9, 2), before.substr(9, 2));
  EXPECT_EQ(after.substr(kRecord), before.substr(kRecord)) << "other nodes' records changed";

  std::string file = e2e::read_file(board.data_dir + "MSGS/N001.MSG");
  std::string last = message_text(2, kMessages);
  ASSERT_GE(file.size(), last.size());
  EXPECT_EQ(file.substr(file.size() - last.size()), last);
  expect_whole_messages(file.substr(0, file.size() - last.size()), kMessages);
  for (int n = 2; n <= nodes; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "MSGS/N%03d.MSG", n);
    EXPECT_FALSE(e2e::file_exists(board.data_dir + name)) << name;
  }
}

// --- a bulletin run while another node holds one of its files -------------

const std::string kTitles =
    "Top Posters\r\nTop Downloaders\r\nTop Uploaders\r\nTop Callers\r\nTop Credits\r\n"
    "Top Minutes\r\n" +
    caret("^Ah^Ac\r\n^Ay\r\n^Aw\r\n");

// Holds `path` under the whole-file lock another node's open takes (exclusive:
// a writer) for `ms` milliseconds, in a child process; reports on `ready`
// once it holds it.
pid_t hold_file(const std::string& path, int ms, int ready, int lock = LOCK_EX) {
  pid_t pid = ::fork();
  if (pid == 0) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
    if (fd < 0 || ::flock(fd, lock) != 0) _exit(2);
    char c = 'x';
    if (::write(ready, &c, 1) != 1) _exit(3);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    _exit(0);
  }
  return pid;
}

struct Held {
  const char* what;
  const char* file;  // below the work directory
};

// The collision count printed must lie between 26 and 50.
bool collision_line(const std::string& out, const std::string& file, int& count) {
  std::string head = "\r\nNOPEN COLLISION - File: " + file + " Count: ";
  size_t at = out.find(head);
  if (at == std::string::npos) return false;
  count = std::atoi(out.c_str() + at + head.size());
  return out.compare(at + head.size() + std::to_string(count).size(), 2, "\r\n") == 0;
}

TEST(MultinodeStress, BulletinRunWhileAnotherNodeHoldsAFile) {
  for (const Held& held : {Held{"the user file", "USER.DAT"}, Held{"the title file", "TITLES.TXT"},
                           Held{"the bulletin", "BULL.ASC"}}) {
    for (bool lets_go : {true, false}) {
      SCOPED_TRACE(std::string(held.what) + (lets_go ? ", let go after 1.2 s" : ", held"));
      e2e::BoardOptions o;
      o.xtrn.set("term", "N");
      e2e::TempBoard board(o);
      board.write_users(
          {board::make_user("Alice", "10", "30"), board::make_user("Bob", "20", "5")});
      board.write("work/TITLES.TXT", kTitles);
      board.write("work/BULL.ASC", "the previous bulletin\r");
      std::string users = board.read("work/USER.DAT");

      int pipe_fds[2];
      ASSERT_EQ(::pipe(pipe_fds), 0);
      pid_t holder = hold_file(board.work_dir + held.file, lets_go ? 1200 : 6000, pipe_fds[1]);
      char c;
      ASSERT_EQ(::read(pipe_fds[0], &c, 1), 1);
      ::close(pipe_fds[0]);
      ::close(pipe_fds[1]);
      e2e::RunResult r = e2e::run_vostrel(board, {"/p", "USER.DAT", "BULL", "89"});
      ::kill(holder, SIGKILL);
      wait_child(holder);

      EXPECT_EQ(board.read("work/USER.DAT"), users);
      int count = 0;
      if (lets_go) {
        EXPECT_TRUE(collision_line(r.out, held.file, count)) << r.out;
        EXPECT_GE(count, 26);
        EXPECT_LE(count, 50);
        EXPECT_EQ(r.out.find("ACCESS DENIED"), std::string::npos);
        EXPECT_EQ(r.exit_code, 0) << r.out;
        EXPECT_NE(board.read("work/BULL.ASC").find("Alice"), std::string::npos);
        continue;
      }
      EXPECT_FALSE(collision_line(r.out, held.file, count)) << r.out;
      const std::string denied = "\a\r\nNOPEN: ACCESS DENIED\r\n\a";
      EXPECT_NE(r.out.find(denied), std::string::npos) << r.out;
      EXPECT_EQ(board.read("work/BULL.ASC"), "the previous bulletin\r");
      std::string file = held.file;
      if (file == "USER.DAT") {
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.out.find(denied + "\nError opening USER.DAT\n"), std::string::npos) << r.out;
      } else if (file == "TITLES.TXT") {
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(
            r.out.find(denied + "Error opening TITLES.TXT\r\n"
                                "1hMake sure the file TITLES.TXT exist in the VOSTREL Directory."),
            std::string::npos)
            << r.out;
      } else {
        EXPECT_EQ(r.exit_code, 1);  // the run goes on to its end, without the bulletin
        EXPECT_NE(r.out.find(denied + "\nError opening BULL.ASC\n\rShould be ok now."
                                      "Error Converting BULL.ASC to stream\r\n"),
                  std::string::npos)
            << r.out;
        EXPECT_FALSE(e2e::file_exists(board.work_dir + "BULL.ANS"));
      }
    }
  }
}

// A /S run while another node reads SEQUENCE.NUM (the shared lock a reader
// holds): reading it is no conflict, rewriting it is. When the reader lets
// go, the collision line and then the file advanced; when it never does,
// ACCESS DENIED, the open message with the name the file is opened by, exit
// code 1, and the file as it was.
TEST(MultinodeStress, SequentialRunWhileAnotherNodeReadsTheSequenceFile) {
  for (bool lets_go : {true, false}) {
    SCOPED_TRACE(lets_go ? "let go after 1.2 s" : "held");
    e2e::BoardOptions o;
    o.xtrn.set("term", "N");
    e2e::TempBoard board(o);
    board.write_users({board::make_user("Alice", "10", "30")});
    board.write("work/TITLES.TXT", kTitles);
    board.write("work/SEQUENCE.NUM", "3");
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    pid_t holder =
        hold_file(board.work_dir + "SEQUENCE.NUM", lets_go ? 1200 : 6000, pipe_fds[1], LOCK_SH);
    char c;
    ASSERT_EQ(::read(pipe_fds[0], &c, 1), 1);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    e2e::RunResult r = e2e::run_vostrel(board, {"/s", "USER.DAT", "BULL", "89"});
    ::kill(holder, SIGKILL);
    wait_child(holder);
    int count = 0;
    if (lets_go) {
      EXPECT_TRUE(collision_line(r.out, "sequence.num", count)) << r.out;
      EXPECT_GE(count, 26);
      EXPECT_LE(count, 50);
      EXPECT_EQ(r.exit_code, 0) << r.out;
      EXPECT_EQ(board.read("work/SEQUENCE.NUM"), "4");
      EXPECT_NE(r.out.find("\nGenerating Vostrel Uploaders"), std::string::npos) << r.out;
      EXPECT_NE(board.read("work/BULL.ASC").find("Alice"), std::string::npos);
      continue;
    }
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find("\nConverting TITLES.TXT\a\r\nNOPEN: ACCESS DENIED\r\n\a"
                         "\nError opening sequence.num\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(board.read("work/SEQUENCE.NUM"), "3");
    EXPECT_FALSE(e2e::file_exists(board.work_dir + "BULL.ASC"));
  }
}

// Two /S runs started together, round after round: whatever order their
// reads and rewrites take, SEQUENCE.NUM always ends up holding one digit, the
// one after what one of them read.
TEST(MultinodeStress, TwoSequentialRunsRaceOnTheSequenceFile) {
  e2e::BoardOptions o;
  o.xtrn.set("term", "N");
  e2e::TempBoard board(o);
  board.write_users({board::make_user("Alice", "10", "30")});
  board.write("work/TITLES.TXT", kTitles);
  constexpr int kRounds = 40;
  int both_read_the_same = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    char start = static_cast<char>('1' + round % 6);
    board.write("work/SEQUENCE.NUM", std::string(1, start));
    e2e::RunResult results[2];
    std::thread other([&] {
      results[1] = e2e::run_vostrel(board, {"/s", "USER.DAT", "SECOND", "89"});
    });
    results[0] = e2e::run_vostrel(board, {"/s", "USER.DAT", "FIRST", "89"});
    other.join();
    for (const e2e::RunResult& r : results) EXPECT_EQ(r.exit_code, 0) << r.out;
    std::string now = board.read("work/SEQUENCE.NUM");
    ASSERT_EQ(now.size(), 1u) << "SEQUENCE.NUM holds \"" << now << "\"";
    auto after = [](char c) { return c == '6' ? '1' : static_cast<char>(c + 1); };
    EXPECT_TRUE(now[0] == after(start) || now[0] == after(after(start))) << now;
    if (now[0] == after(start)) ++both_read_the_same;
  }
  std::printf("[ info ] %d rounds of two /S runs, %d in which both read the same digit\n", kRounds,
              both_read_the_same);
}

}  // namespace
