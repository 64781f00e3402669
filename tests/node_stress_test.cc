// Eight nodes of one board, each running the program at once, send messages
// to all the others in the same moment, round after round. Every node's
// message file must end up holding every message sent to it, each whole and
// in its sender's order, and every node's message flag must be set.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

constexpr int kNodes = 8;
constexpr int kRounds = 5;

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
  e2e::BoardOptions o;
  o.nodes.clear();
  o.names.clear();
  for (int n = 1; n <= kNodes; ++n) {
    board::Node node;
    node.state = 3;
    node.user_number = static_cast<uint16_t>(n);
    o.nodes.push_back(node);
    o.names.push_back("Caller " + std::to_string(n));
  }
  o.xtrn.set("term", "N");
  o.xtrn.set("node_count", std::to_string(kNodes));
  o.xtrn.set("screen_rows", "16");
  o.write_xtrn = false;
  e2e::TempBoard board(o);

  std::vector<std::unique_ptr<e2e::PtyRun>> runs;
  for (int n = 1; n <= kNodes; ++n) {
    board::Xtrn xtrn = o.xtrn;
    xtrn.set("this_node", std::to_string(n));
    xtrn.set("caller_name", "Caller " + std::to_string(n));
    std::string node_dir = board.root + "/node" + std::to_string(n) + "/";
    e2e::write_file(node_dir + "XTRN.DAT", xtrn.text());
    e2e::PtyRun::Options options;
    options.run = e2e::vostrel_options(board, {"/?"});
    options.run.env = {{"SBBSNODE", node_dir}};
    runs.push_back(std::make_unique<e2e::PtyRun>(options));
  }
  for (auto& run : runs) ASSERT_TRUE(run->wait_for("[Hit a key] ")) << run->output();

  auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < kRounds; ++round) {
    for (int n = 1; n <= kNodes; ++n) {
      runs[n - 1]->clear_output();
      runs[n - 1]->send(
          "\x10"
          "a" +
          typed_line(n, round) + "\r");
    }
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
    EXPECT_EQ(static_cast<uint8_t>(nodes[(to - 1) * 15 + 8]) & 0x08, 0x08);
    char name[16];
    std::snprintf(name, sizeof name, "MSGS/N%03d.MSG", to);
    std::string file = e2e::read_file(board.data_dir + name);
    std::map<int, int> next_round;  // sender -> the round expected next
    size_t at = 0;
    int whole = 0;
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
    EXPECT_EQ(whole, (kNodes - 1) * kRounds);
  }
}

}  // namespace
