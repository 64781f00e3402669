// The node services as a caller reaches them: at the "[Hit a key]" pause of a
// run, Ctrl-U lists the nodes and Ctrl-P sends node messages, which land in
// the board's MSGS directory with the receiving node's flag set.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "e2e_support.h"

namespace {

using e2e::caret;

constexpr char CTRL_P = '\x10';
constexpr char CTRL_U = '\x15';

board::Node node(uint8_t state, uint16_t user, uint16_t flags = 0, uint16_t rate = 0) {
  board::Node n;
  n.state = state;
  n.user_number = user;
  n.node_flags = flags;
  n.connect_rate = rate;
  return n;
}

// Node 1 (ours) and 2 in use, 3 idle, 4 in use but not to be disturbed,
// 5 in use by an anonymous caller; a plain terminal of twelve rows, which the
// banner and the usage text of "/?" overflow.
e2e::BoardOptions five_nodes() {
  e2e::BoardOptions o;
  o.xtrn.set("caller_name", "Test Caller");
  o.xtrn.set("node_count", "5");
  o.xtrn.set("this_node", "1");
  o.xtrn.set("term", "N");
  o.xtrn.set("screen_rows", "12");
  o.nodes = {node(3, 1), node(3, 2, 0, 2400), node(0, 0), node(3, 3, 0x0010), node(3, 4, 0x0001)};
  o.nodes[1].spare[0] = 0x5A;
  o.names = {"Test Caller", "Bob Jones", "Dee Dnd", "Anna Anon"};
  return o;
}

class NodeE2e : public ::testing::Test {
 protected:
  explicit NodeE2e(e2e::BoardOptions options = five_nodes()) : board_(options) {}

  // Starts the program and waits for its first pause.
  void start() {
    e2e::PtyRun::Options o;
    o.run = e2e::vostrel_options(board_, {"/?"});
    run_ = std::make_unique<e2e::PtyRun>(o);
    ASSERT_TRUE(run_->started());
    ASSERT_TRUE(run_->wait_for("[Hit a key] ")) << run_->output();
    run_->clear_output();
  }
  // Types keys and waits for `expected` in what follows.
  void type(const std::string& keys, const std::string& expected) {
    run_->send(keys);
    ASSERT_TRUE(run_->wait_for(expected))
        << "waiting for: " << expected << "\noutput: " << run_->output();
  }
  void finish() {
    run_->send(" ");  // ends the pause; the run goes on to its end
    int code = run_->wait_exit(10000);
    EXPECT_GE(code, 0) << run_->output();
  }
  std::string message_file(unsigned node) {
    char name[16];
    std::snprintf(name, sizeof name, "MSGS/N%03u.MSG", node);
    return board_.data_dir + name;
  }
  uint8_t flags_high(unsigned node) {
    return static_cast<uint8_t>(e2e::read_file(board_.ctrl_dir + "NODE.DAB")[(node - 1) * 15 + 8]);
  }

  e2e::TempBoard board_;
  std::unique_ptr<e2e::PtyRun> run_;
};

const char* const LISTING =
    "Node  2: Bob Jones at main menu at 2400bps\n"
    "Node  4: Dee Dnd at main menu locally (P)\n"
    "Node  5: UNKNOWN USER at main menu locally\n";

TEST_F(NodeE2e, CtrlUListsTheNodesInUseAtThePause) {
  start();
  type(std::string(1, CTRL_U), "[Hit a key] ");
  EXPECT_EQ(run_->output(), std::string("\n\nNode  1: Test Caller at main menu locally\n") +
                                LISTING + "\n[Hit a key] ");
  finish();
}

TEST_F(NodeE2e, MessageToOneNodeIsAppendedAndFlagged) {
  std::string before = e2e::read_file(board_.ctrl_dir + "NODE.DAB");
  start();
  type(std::string(1, CTRL_P), "[2]: ");
  EXPECT_EQ(run_->output(), std::string("\n\n") + LISTING +
                                "\r\nNumber of node to send message to, All, or Quit [2]: ");
  run_->clear_output();
  type("2", "Message: ");
  EXPECT_EQ(run_->output().substr(0, 2), "2\n");
  type("Hello Bob\r", "[Hit a key] ");
  finish();
  EXPECT_EQ(e2e::read_file(message_file(2)),
            caret("\a^A_^Aw^AhNode  1: ^AgTest Caller^An^Ag sent you a message:\r\n"
                  "^Aw^Ah^A4Hello Bob^An\r\n"));
  std::string after = e2e::read_file(board_.ctrl_dir + "NODE.DAB");
  ASSERT_EQ(after.size(), 75u);
  EXPECT_EQ(after.substr(15, 15),
            std::string("\x03\x00\x00\x02\x00\x60\x09\x00\x08\x00\x00\x5a\x00\x00\x00", 15));
  EXPECT_EQ(after.substr(0, 15), before.substr(0, 15));
  EXPECT_EQ(after.substr(30), before.substr(30));
  for (unsigned n : {1u, 3u, 4u, 5u}) EXPECT_FALSE(e2e::file_exists(message_file(n))) << n;
}

TEST_F(NodeE2e, MessageToAllNodesSkipsOwnIdleAndDoNotDisturb) {
  start();
  type(std::string(1, CTRL_P), "[2]: ");
  type("a", "Message: ");
  type("Hi all\r", "[Hit a key] ");
  finish();
  const std::string text = caret(
      "\a^A_^Aw^AhNode  1: ^AgTest Caller^An^Ag sent all nodes a message:\r\n"
      "^Aw^Ah^A4Hi all^An\r\n");
  EXPECT_EQ(e2e::read_file(message_file(2)), text);
  EXPECT_EQ(e2e::read_file(message_file(5)), text);
  for (unsigned n : {1u, 3u, 4u}) EXPECT_FALSE(e2e::file_exists(message_file(n))) << n;
  EXPECT_EQ(flags_high(2), 0x08);
  EXPECT_EQ(flags_high(5), 0x08);
  EXPECT_EQ(flags_high(4), 0x00);
  EXPECT_EQ(flags_high(3), 0x00);
}

TEST_F(NodeE2e, RefusalsAndAnEmptyMessageSendNothing) {
  std::string before = e2e::read_file(board_.ctrl_dir + "NODE.DAB");
  start();
  struct Refusal {
    const char* keys;
    const char* message;
  };
  const Refusal refusals[] = {
      {"4", "4\n\r\nDon't bug Dee Dnd.\r\n"},
      {"3", "3\n\r\nNode 3 is not in use.\r\n"},
      {"1", "1\n\r\nThere's no need to send a message to yourself.\r\n"},
      {"q", "Q\n"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.keys);
    run_->clear_output();
    type(std::string(1, CTRL_P), "]: ");
    run_->clear_output();
    type(r.keys, "[Hit a key] ");
    EXPECT_EQ(run_->output(), std::string(r.message) + "\n[Hit a key] ");
  }
  run_->clear_output();
  type(std::string(1, CTRL_P), "]: ");
  type("2", "Message: ");
  type("\r", "[Hit a key] ");
  finish();
  for (unsigned n = 1; n <= 5; ++n) EXPECT_FALSE(e2e::file_exists(message_file(n))) << n;
  EXPECT_EQ(e2e::read_file(board_.ctrl_dir + "NODE.DAB"), before);
}

TEST(NodeE2eBoard, NoOtherActiveNodeShowsNoPrompt) {
  e2e::BoardOptions o = five_nodes();
  o.nodes = {node(3, 1), node(0, 0), node(4, 2), node(5, 0), node(1, 0)};
  e2e::TempBoard board(o);
  e2e::PtyRun::Options options;
  options.run = e2e::vostrel_options(board, {"/?"});
  e2e::PtyRun run(options);
  ASSERT_TRUE(run.wait_for("[Hit a key] "));
  run.clear_output();
  run.send(std::string(1, CTRL_P));
  ASSERT_TRUE(run.wait_for("[Hit a key] ")) << run.output();
  EXPECT_EQ(run.output(), "\n\nNo other active nodes.\r\n\n[Hit a key] ");
  run.send(" ");
  EXPECT_GE(run.wait_exit(10000), 0);
}

}  // namespace
