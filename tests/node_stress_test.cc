// Eight nodes of one board, each running the program at once, send messages
// to all the others in the same moment, round after round. Every node's
// message file must end up holding every message sent to it, each whole and
// in its sender's order, and every node's message flag must be set.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"

namespace {

// Used for the number of nodes on the board, the programs started and the loops that check the
// result, so they always agree. Each node receives (8 - 1) * 5 = 35 messages.
constexpr int kNodes = 8;
constexpr int kRounds = 5;

// Builds the exact bytes expected in a receiver's file for one message. Sender and round are both
// in the text, so no two messages are alike and a repeated or misplaced one can't match. The body
// must stay word for word what typed_line returns.
std::string message_text(int from, int round) {
  char text[200];
  std::snprintf(text, sizeof text,
                "\a^A_^Aw^AhNode %2d: ^AgCaller %d^An^Ag sent all nodes a message:\r\n"
                "^Aw^Ah^A4Round %d from node %d with some words to make it longer^An\r\n",
                from, from, round, from);
  return e2e::caret(text);
}

std::string typed_line(int from, int round) {
  char text[100];
  std::snprintf(text, sizeof text, "Round %d from node %d with some words to make it longer", round,
                from);
  return text;
}

TEST(NodeStress, EightNodesMessagingAllAtOnceLoseNothing) {
  e2e::BoardOptions o = e2e::many_nodes(kNodes, "16");
  e2e::TempBoard board(o);

  std::vector<std::unique_ptr<e2e::PtyRun>> runs;
  for (int n = 1; n <= kNodes; ++n) runs.push_back(e2e::start_node(board, o, n));
  for (auto& run : runs) ASSERT_TRUE(run->wait_for("[Hit a key] ")) << run->output();

  auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < kRounds; ++round) {
    for (int n = 1; n <= kNodes; ++n) {
      // Cleared before the keys go out, so that the wait below can't be satisfied by the pause
      // prompt of the round before.
      runs[n - 1]->clear_output();
      // The literal is split because a hex escape takes every hex digit that follows: "\x10a"
      // would be one character. Ctrl-P opens the dialog, and "a" picks all nodes without Enter.
      runs[n - 1]->send(
          "\x10"
          "a" +
          typed_line(n, round) + "\r");
    }
    // Waits only after all eight have been given their keys, so their sends overlap within a
    // round.
    for (auto& run : runs) ASSERT_TRUE(run->wait_for("[Hit a key] ", 20000)) << run->output();
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("[ info ] %d nodes x %d rounds of all-node messages in %.2f s\n", kNodes, kRounds,
              seconds);
  for (auto& run : runs) {
    run->send(" ");
    EXPECT_GE(run->wait_exit(10000), 0);
  }

  std::string nodes = e2e::read_file(board.ctrl_dir + "NODE.DAB");
  ASSERT_EQ(nodes.size(), static_cast<size_t>(kNodes) * 15);
  for (int to = 1; to <= kNodes; ++to) {
    SCOPED_TRACE("node " + std::to_string(to));
    // Records are 15 bytes, with the flags word low byte first at offset 7, so 0800h is bit 08h of
    // byte 8. For node 2 that is file byte 15 + 8 = 23.
    EXPECT_EQ(static_cast<uint8_t>(nodes[(to - 1) * 15 + 8]) & 0x08, 0x08);
    char name[16];
    std::snprintf(name, sizeof name, "MSGS/N%03d.MSG", to);
    std::string file = e2e::read_file(board.data_dir + name);
    std::map<int, int> next_round;  // sender -> the round expected next
    size_t at = 0;
    int whole = 0;
    // Senders may interleave in any order, so each position is tried against the next message due
    // from every other node. A torn, repeated or out-of-order message matches none, and the
    // assertion then ends a loop that could no longer advance.
    while (at < file.size()) {
      bool matched = false;
      for (int from = 1; from <= kNodes && !matched; ++from) {
        if (from == to) continue;
        std::string expected = message_text(from, next_round[from]);
        if (file.compare(at, expected.size(), expected) == 0) {
          at += expected.size();
          ++next_round[from];
          ++whole;
          matched = true;
        }
      }
      ASSERT_TRUE(matched) << "no whole message at byte " << at;
    }
    // Messages missing from the end would leave a file that still parses, so the total is checked
    // too.
    EXPECT_EQ(whole, (kNodes - 1) * kRounds);
  }
}

// The receiving node's own BBS keeps updating its record under the record
// lock (here: a counter in the spare bytes, and the message flag cleared as
// it shows the messages) while four nodes send it messages. A sender that
// wrote back a record it had read before the BBS's update would lose a
// count; every message must still land whole and in its sender's order.
TEST(NodeStress, ReceiverUpdatesUnderItsLockAreNeverLost) {
  constexpr int kSenders = 4;
  constexpr int kMessages = 15;
  e2e::BoardOptions o = e2e::many_nodes(kSenders + 1, "16");
  // A nonzero value in bytes 9 and 10 lets the final check notice if a record is written back
  // without it.
  for (board::Node& node : o.nodes) node.activity_arg = 0x1234;
  e2e::TempBoard board(o);

  auto one_node_text = [](int from, int m) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "\a^A_^Aw^AhNode %2d: ^AgCaller %d^An^Ag sent you a message:\r\n"
                  "^Aw^Ah^A4Message %02d from node %d^An\r\n",
                  from, from, m, from);
    return e2e::caret(text);
  };
  size_t total = 0;
  for (int from = 2; from <= kSenders + 1; ++from)
    for (int m = 0; m < kMessages; ++m) total += one_node_text(from, m).size();

  std::vector<std::unique_ptr<e2e::PtyRun>> runs;
  for (int n = 2; n <= kSenders + 1; ++n) runs.push_back(e2e::start_node(board, o, n));
  for (auto& run : runs) ASSERT_TRUE(run->wait_for("[Hit a key] ")) << run->output();

  const std::string node_path = board.ctrl_dir + "NODE.DAB";
  std::atomic<bool> stop{false};
  uint32_t updates = 0;
  // Plays node 1, for which no program is started. Until the join below, checks must not return
  // from the test: destroying a joinable std::thread terminates the process.
  std::thread receiver([&] {
    int fd = ::open(node_path.c_str(), O_RDWR);
    if (fd < 0) return;
    struct flock lock {};
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 15;
    while (!stop) {
      lock.l_type = F_WRLCK;
      // The lock covers bytes 0 to 14, node 1's record, and is held from the read to the write
      // back. If a later step breaks out, closing the descriptor releases it.
      if (::fcntl(fd, F_OFD_SETLKW, &lock) != 0) break;
      unsigned char record[15];
      if (::pread(fd, record, 15, 0) != 15) break;
      // The counter is low byte first: 2C 01 00 00 is 300. The top byte is widened before the
      // shift so it can't run into the sign bit of an int.
      uint32_t count = record[11] | record[12] << 8 | record[13] << 16 | uint32_t{record[14]} << 24;
      ++count;
      for (int k = 0; k < 4; ++k) record[11 + k] = static_cast<unsigned char>(count >> (8 * k));
      record[8] &= static_cast<unsigned char>(~0x08);  // the messages were shown
      if (::pwrite(fd, record, 15, 0) != 15) break;
      lock.l_type = F_UNLCK;
      ::fcntl(fd, F_OFD_SETLK, &lock);
      // Counted only after a complete write, so it equals the number of increments made in the
      // file.
      ++updates;
      ::usleep(200);
    }
    ::close(fd);
  });

  for (int n = 2; n <= kSenders + 1; ++n) {
    std::string keys;
    for (int m = 0; m < kMessages; ++m) {
      char line[64];
      std::snprintf(line, sizeof line,
                    "\x10"
                    "1Message %02d from node %d\r",
                    m, n);
      // All fifteen messages are typed ahead in one send, without waiting for prompts. The "1"
      // picks the node at once; Enter ends only the message.
      keys += line;
    }
    runs[n - 2]->send(keys);
  }
  const std::string message_path = board.data_dir + "MSGS/N001.MSG";
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The pause prompt returns after every message, so the file reaching its full size is the sign
  // that all have landed. On a timeout the test goes on and the size check below fails.
  while (e2e::read_file(message_path).size() < total && std::chrono::steady_clock::now() < deadline)
    ::usleep(10000);
  for (auto& run : runs) {
    run->send(" ");
    EXPECT_GE(run->wait_exit(10000), 0);
  }
  // Stopped only after the senders have exited, so their last flag updates still compete with it.
  // The join also makes the plain counter fit to read here.
  stop = true;
  receiver.join();

  std::string record = e2e::read_file(node_path).substr(0, 15);
  uint32_t count = static_cast<unsigned char>(record[11]) |
                   static_cast<unsigned char>(record[12]) << 8 |
                   static_cast<unsigned char>(record[13]) << 16 |
                   uint32_t{static_cast<unsigned char>(record[14])} << 24;
  // Without this, a thread that failed at its first step would pass the next check with 0 equal to
  // 0.
  EXPECT_GT(updates, 0u);
  // If a sender put back a record holding 41 after 42 was written, the next update would write 42
  // again and the count would end one short.
  EXPECT_EQ(count, updates) << "updates of the receiving node were written over";
  // Byte 8 is left out of both comparisons: senders set the message flag there and the receiver
  // clears it, so its last value depends on timing.
  EXPECT_EQ(record.substr(0, 8), std::string("\x03\x00\x00\x01\x00\x00\x00\x00", 8));
  EXPECT_EQ(record.substr(9, 2), "\x34\x12");

  std::string file = e2e::read_file(message_path);
  EXPECT_EQ(file.size(), total);
  std::map<int, int> next;
  size_t at = 0;
  while (at < file.size()) {
    bool matched = false;
    for (int from = 2; from <= kSenders + 1 && !matched; ++from) {
      std::string expected = one_node_text(from, next[from]);
      if (file.compare(at, expected.size(), expected) == 0) {
        at += expected.size();
        ++next[from];
        matched = true;
      }
    }
    ASSERT_TRUE(matched) << "no whole message at byte " << at;
  }
  for (int from = 2; from <= kSenders + 1; ++from) EXPECT_EQ(next[from], kMessages) << from;
}

}  // namespace
