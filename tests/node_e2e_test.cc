// The node services as a caller reaches them: at the "[Hit a key]" pause of a
// run, Ctrl-U lists the nodes and Ctrl-P sends node messages, which land in
// the board's MSGS directory with the receiving node's flag set.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "e2e_support.h"

namespace {

using e2e::caret;

constexpr char CTRL_P = '\x10';
constexpr char CTRL_U = '\x15';
constexpr char CTRL_CARET = '\x1e';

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
// banner and the usage text of "/?" overflow. Node 2's record has something
// in every field, none of it shown to a caller who is not a sysop (an error
// count, the flags I and E), so a rewrite that loses a byte shows.
e2e::BoardOptions five_nodes() {
  e2e::BoardOptions o;
  o.xtrn.set("caller_name", "Test Caller");
  o.xtrn.set("node_count", "5");
  o.xtrn.set("this_node", "1");
  o.xtrn.set("term", "N");
  o.xtrn.set("screen_rows", "12");
  o.nodes = {node(3, 1), node(3, 2, 0x0104, 2400), node(0, 0), node(3, 3, 0x0010),
             node(3, 4, 0x0001)};
  o.nodes[1].error_count = 2;
  o.nodes[1].activity_arg = 0x1234;
  o.nodes[1].spare[0] = 0x5A;
  o.nodes[1].spare[1] = 0x6B;
  o.nodes[1].spare[2] = 0x7C;
  o.nodes[1].spare[3] = 0x8D;
  o.names = {"Test Caller", "Bob Jones", "Dee Dnd", "Anna Anon"};
  return o;
}

// The five nodes and two more: 6 in use but hidden, 7 in use, not to be
// disturbed, by an anonymous caller.
e2e::BoardOptions seven_nodes() {
  e2e::BoardOptions o = five_nodes();
  o.xtrn.set("node_count", "7");
  o.nodes.push_back(node(4, 5));
  o.nodes.push_back(node(3, 6, 0x0011));
  o.names.push_back("Hank Hidden");
  o.names.push_back("Pat Private");
  return o;
}

// NODE.DAB as it was, with the message-waiting flag (0800h) set for `nodes`.
std::string with_flags(std::string bytes, std::initializer_list<unsigned> nodes) {
  for (unsigned n : nodes)
    bytes[(n - 1) * 15 + 8] = static_cast<char>(bytes[(n - 1) * 15 + 8] | 0x08);
  return bytes;
}

class NodeE2e : public ::testing::Test {
 protected:
  explicit NodeE2e(e2e::BoardOptions options = seven_nodes()) : board_(options) {}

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
    EXPECT_EQ(code, 1) << run_->output();  // the end of /?
  }
  std::string message_file(unsigned node) {
    char name[16];
    std::snprintf(name, sizeof name, "MSGS/N%03u.MSG", node);
    return board_.data_dir + name;
  }
  std::string node_file() { return e2e::read_file(board_.ctrl_dir + "NODE.DAB"); }

  e2e::TempBoard board_;
  std::unique_ptr<e2e::PtyRun> run_;
};

const std::string NODE_2_LINE = "Node  2: Bob Jones at main menu at 2400bps\n";
const std::string NODE_4_LINE = "Node  4: Dee Dnd at main menu locally (P)\n";
const std::string NODE_5_LINE = "Node  5: UNKNOWN USER at main menu locally\n";
const std::string LISTING = NODE_2_LINE + NODE_4_LINE + NODE_5_LINE;
const std::string NODE_7_LINE = "Node  7: UNKNOWN USER at main menu locally (P)\n";
// What a caller who is not a sysop sees of the seven nodes.
const std::string LISTING_7 = LISTING + NODE_7_LINE;

TEST_F(NodeE2e, CtrlUListsTheNodesInUseAtThePause) {
  start();
  type(std::string(1, CTRL_U), "[Hit a key] ");
  EXPECT_EQ(run_->output(), std::string("\n\nNode  1: Test Caller at main menu locally\n") +
                                LISTING_7 + "\n[Hit a key] ");
  finish();
}

// The receiving node's file already holds a message, under a lower-case
// name: the new text goes after it, in the same file.
TEST_F(NodeE2e, MessageToOneNodeIsAppendedAndFlagged) {
  const std::string earlier = "\aAn earlier message\r\n";
  board_.write("data/MSGS/n002.msg", earlier);
  std::string before = node_file();
  start();
  type(std::string(1, CTRL_P), "[2]: ");
  EXPECT_EQ(run_->output(),
            "\n\n" + LISTING_7 + "\r\nNumber of node to send message to, All, or Quit [2]: ");
  run_->clear_output();
  type("2", "Message: ");
  EXPECT_EQ(run_->output(), "2\nMessage: ");
  type("Hello Bob\r", "[Hit a key] ");
  finish();
  EXPECT_EQ(board_.read("data/MSGS/n002.msg"),
            earlier + caret("\a^A_^Aw^AhNode  1: ^AgTest Caller^An^Ag sent you a message:\r\n"
                            "^Aw^Ah^A4Hello Bob^An\r\n"));
  std::string after = node_file();
  ASSERT_EQ(after.size(), 105u);
  // Node 2: state, errors, activity, user, rate, flags 0904h, argument, spare.
  EXPECT_EQ(after.substr(15, 15),
            std::string("\x03\x02\x00\x02\x00\x60\x09\x04\x09\x34\x12\x5a\x6b\x7c\x8d", 15));
  EXPECT_EQ(after.substr(0, 15), before.substr(0, 15));
  EXPECT_EQ(after.substr(30), before.substr(30));
  for (unsigned n = 1; n <= 7; ++n) EXPECT_FALSE(e2e::file_exists(message_file(n))) << n;
}

// Node 2's own BBS keeps its record locked for a second while the message
// to it goes out: the program waits, and sets the flag once it is let go.
TEST_F(NodeE2e, RecordHeldForASecondIsFlaggedOnceLetGo) {
  std::string before = node_file();
  int holder = ::open((board_.ctrl_dir + "NODE.DAB").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 15;
  lock.l_len = 15;
  ASSERT_EQ(::fcntl(holder, F_OFD_SETLK, &lock), 0);
  start();
  type(std::string(1, CTRL_P), "[2]: ");
  type("2", "Message: ");
  run_->clear_output();
  auto sent = std::chrono::steady_clock::now();
  run_->send("Held\r");
  // The message is in the file while the flag waits for the lock.
  auto deadline = sent + std::chrono::milliseconds(900);
  while (e2e::read_file(message_file(2)).empty() && std::chrono::steady_clock::now() < deadline)
    ::usleep(10 * 1000);
  EXPECT_FALSE(e2e::read_file(message_file(2)).empty());
  EXPECT_EQ(node_file(), before);
  std::this_thread::sleep_until(sent + std::chrono::seconds(1));
  lock.l_type = F_UNLCK;
  ASSERT_EQ(::fcntl(holder, F_OFD_SETLK, &lock), 0);
  ASSERT_TRUE(run_->wait_for("[Hit a key] "));
  EXPECT_EQ(run_->output(), "Held\r\n\n[Hit a key] ");
  finish();
  ::close(holder);
  EXPECT_EQ(e2e::read_file(message_file(2)),
            caret("\a^A_^Aw^AhNode  1: ^AgTest Caller^An^Ag sent you a message:\r\n"
                  "^Aw^Ah^A4Held^An\r\n"));
  EXPECT_EQ(node_file(), with_flags(before, {2}));
}

TEST_F(NodeE2e, MessageToAllNodesSkipsOwnIdleHiddenAndDoNotDisturb) {
  std::string before = node_file();
  start();
  type(std::string(1, CTRL_P), "[2]: ");
  type("a", "Message: ");
  EXPECT_EQ(run_->output().substr(run_->output().rfind("[2]: ")), "[2]: A\nMessage: ");
  type("Hi all\r", "[Hit a key] ");
  finish();
  const std::string text = caret(
      "\a^A_^Aw^AhNode  1: ^AgTest Caller^An^Ag sent all nodes a message:\r\n"
      "^Aw^Ah^A4Hi all^An\r\n");
  EXPECT_EQ(e2e::read_file(message_file(2)), text);
  EXPECT_EQ(e2e::read_file(message_file(5)), text);
  for (unsigned n : {1u, 3u, 4u, 6u, 7u}) EXPECT_FALSE(e2e::file_exists(message_file(n))) << n;
  EXPECT_EQ(node_file(), with_flags(before, {2, 5}));
}

// A sysop may send to a node in any state and past do-not-disturb; a node
// that is not in use gets the text but no flag. The sysop's listing shows
// the hidden node, the anonymous callers by name, and the sysop-only marks.
TEST(NodeE2eSysop, SysopReachesIdleHiddenAndDoNotDisturbNodes) {
  e2e::BoardOptions o = seven_nodes();
  o.xtrn.set("caller_level", "90");
  e2e::TempBoard board(o);
  const std::string before = e2e::read_file(board.ctrl_dir + "NODE.DAB");
  e2e::PtyRun::Options options;
  options.run = e2e::vostrel_options(board, {"/?"});
  e2e::PtyRun run(options);
  ASSERT_TRUE(run.wait_for("[Hit a key] ")) << run.output();
  auto step = [&run](const std::string& keys, const std::string& expected) {
    run.clear_output();
    run.send(keys);
    ASSERT_TRUE(run.wait_for(expected)) << run.output();
    EXPECT_EQ(run.output(), expected);
  };
  const std::string sysop_listing =
      "\n\nNode  2: Bob Jones at main menu at 2400bps [IE] 2 errors\n" + NODE_4_LINE +
      "Node  5: Anna Anon at main menu locally [A]\n"
      "Node  6: Hank Hidden at main menu locally [Q]\n"
      "Node  7: Pat Private at main menu locally (P) [A]\n"
      "\r\nNumber of node to send message to, All, or Quit ";

  step(std::string(1, CTRL_P), sysop_listing + "[2]: ");
  step("3", "3\nMessage: ");
  step("Anyone there\r", "Anyone there\r\n\n[Hit a key] ");
  // Node 3 is still idle: the default it left is dropped for the first listed.
  step(std::string(1, CTRL_P), sysop_listing + "[2]: ");
  step("a", "A\nMessage: ");
  step("Hi all\r", "Hi all\r\n\n[Hit a key] ");
  run.send(" ");
  EXPECT_EQ(run.wait_exit(10000), 1);  // the end of /?

  auto path = [&board](unsigned n) {
    return board.data_dir + "MSGS/N00" + std::to_string(n) + ".MSG";
  };
  EXPECT_EQ(e2e::read_file(path(3)),
            caret("\a^A_^Aw^AhNode  1: ^AgTest Caller^An^Ag sent you a message:\r\n"
                  "^Aw^Ah^A4Anyone there^An\r\n"));
  const std::string to_all = caret(
      "\a^A_^Aw^AhNode  1: ^AgTest Caller^An^Ag sent all nodes a message:\r\n"
      "^Aw^Ah^A4Hi all^An\r\n");
  for (unsigned n : {2u, 4u, 5u, 6u, 7u}) EXPECT_EQ(e2e::read_file(path(n)), to_all) << n;
  EXPECT_FALSE(e2e::file_exists(path(1)));
  EXPECT_EQ(e2e::read_file(board.ctrl_dir + "NODE.DAB"), with_flags(before, {2, 4, 5, 6, 7}));
}

// Each refusal keeps the number typed as the default offered next time,
// unless that node is no longer in use; a typed Ctrl-^ opens the dialog too.
TEST_F(NodeE2e, RefusalsAndAnEmptyMessageSendNothing) {
  std::string before = node_file();
  start();
  struct Refusal {
    char opener;
    const char* prompt;  // the end of the prompt with its default
    const char* keys;
    const char* message;
  };
  const Refusal refusals[] = {
      {CTRL_P, "[2]: ", "4", "4\n\r\nDon't bug Dee Dnd.\r\n"},
      {CTRL_P, "[4]: ", "7", "7\n\r\nDon't bug UNKNOWN USER.\r\n"},
      {CTRL_P, "[7]: ", "6", "6\n\r\nNode 6 is not in use.\r\n"},
      {CTRL_P, "[2]: ", "3", "3\n\r\nNode 3 is not in use.\r\n"},
      {CTRL_CARET, "[2]: ", "1", "1\n\r\nThere's no need to send a message to yourself.\r\n"},
      {CTRL_P, "[1]: ", "\r", "\n\r\nThere's no need to send a message to yourself.\r\n"},
      {CTRL_P, "[1]: ", "q", "Q\n"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.keys);
    run_->clear_output();
    type(std::string(1, r.opener), "]: ");
    EXPECT_EQ(
        run_->output(),
        "\n\n" + LISTING_7 + "\r\nNumber of node to send message to, All, or Quit " + r.prompt);
    run_->clear_output();
    type(r.keys, "[Hit a key] ");
    EXPECT_EQ(run_->output(), std::string(r.message) + "\n[Hit a key] ");
  }
  run_->clear_output();
  type(std::string(1, CTRL_P), "]: ");
  type("2", "Message: ");
  type("\r", "[Hit a key] ");
  EXPECT_EQ(run_->output().substr(run_->output().rfind("Message: ")),
            "Message: \r\n\n[Hit a key] ");
  finish();
  for (unsigned n = 1; n <= 7; ++n) EXPECT_FALSE(e2e::file_exists(message_file(n))) << n;
  EXPECT_EQ(node_file(), before);
}

const std::string kPause = "[Hit a key] ";
const std::string kErase =
    "\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b";  // twelve times

// A bulletin run of a caller with six screen rows: the fifth line feed since
// the start, right after "Passed Level", fills the screen. The node services
// at that pause page their own output too, and each ends by showing the
// interrupted pause prompt again.
TEST(NodeE2eBulletin, BulletinRunPauseServesTheListAndAMessage) {
  e2e::BoardOptions o = five_nodes();
  o.xtrn.set("screen_rows", "6");
  e2e::TempBoard board(o);
  board.write("work/TITLES.TXT",
              "Top Posters\r\nTop Downloaders\r\nTop Uploaders\r\nTop Callers\r\n"
              "Top Credits\r\nTop Minutes\r\n\r\n\r\n\r\n");
  const std::string node_dab_before = board.read("ctrl/NODE.DAB");
  board.write_users({board::make_user("Sysop", "99", "900"), board::make_user("Alice", "10", "12"),
                     board::make_user("Bob Jones", "20", "7")});
  e2e::PtyRun::Options options;
  options.run = e2e::vostrel_options(board, {"/p", "USER.DAT", "bull", "89"});
  e2e::PtyRun run(options);
  auto step = [&run](const std::string& keys, const std::string& expected) {
    run.clear_output();
    run.send(keys);
    ASSERT_TRUE(run.wait_for(expected)) << run.output();
    EXPECT_EQ(run.output(), expected);
  };

  ASSERT_TRUE(run.wait_for(kPause)) << run.output();
  EXPECT_EQ(run.output(), "\n" + std::string(22, ' ') + "The Vostrel V 2.00 SDK Version 2.24" +
                              "\r\n      The Just About Everything Bulletin Generator For "
                              "Synchronet(R) SysOps" +
                              "\nConverting TITLES.TXT\nPassed Level = 89\n" + kPause);

  // Ctrl-U: two line feeds and three status lines fill the screen again.
  step(std::string(1, CTRL_U),
       "\n\nNode  1: Test Caller at main menu locally\n" + NODE_2_LINE + NODE_4_LINE + kPause);
  step("x", kErase + NODE_5_LINE + "\n" + kPause);

  // Ctrl-P: the list pauses after the third node, then the prompt with the
  // first node listed as its default, which Enter takes.
  step(std::string(1, CTRL_P), "\n\n" + LISTING + kPause);
  step("x", kErase + "\r\nNumber of node to send message to, All, or Quit [2]: ");
  step("\r", "\nMessage: ");
  step("Hi Bob\r", "Hi Bob\r\n\n" + kPause);

  run.clear_output();
  run.send(" ");
  EXPECT_EQ(run.wait_exit(10000), 0) << run.output();
  EXPECT_EQ(run.output().substr(0, kErase.size() + 16), kErase + "Analyzing User #");
  EXPECT_NE(board.read("work/bull.ASC"), "");
  EXPECT_EQ(board.read("data/MSGS/N002.MSG"),
            caret("\a^A_^Aw^AhNode  1: ^AgTest Caller^An^Ag sent you a message:\r\n"
                  "^Aw^Ah^A4Hi Bob^An\r\n"));
  EXPECT_EQ(board.read("ctrl/NODE.DAB"), with_flags(node_dab_before, {2}));
}

// An ANSI caller types the message into the blue field with the editing
// keys; a Ctrl-U in the middle of it lists the nodes and draws the
// interrupted line again, typing goes on where it stopped, and the end of
// the line returns the terminal to the normal attribute.
TEST(NodeE2eAnsi, MessageFieldSurvivesANodeListing) {
  e2e::BoardOptions o = five_nodes();
  o.xtrn.set("term", "Y");
  e2e::TempBoard board(o);
  e2e::PtyRun::Options options;
  options.run = e2e::vostrel_options(board, {"/?"});
  e2e::PtyRun run(options);
  ASSERT_TRUE(run.wait_for("[Hit a key] ")) << run.output();
  // The usage text leaves bright white in force: only the red is written.
  const std::string pause_line = "\x1b[31m[Hit a key] ";
  ASSERT_EQ(run.output().substr(run.output().rfind('\n') + 1), pause_line);
  auto step = [&run](const std::string& keys, const std::string& until) {
    run.clear_output();
    run.send(keys);
    ASSERT_TRUE(run.wait_for(until)) << run.output();
  };

  step(std::string(1, CTRL_P), "[2]: \x1b[0m\x1b[1m");
  // The answer, back to normal, the prompt in bright yellow, the field in
  // bright white on blue; "Helo", Left, Insert (the marker blinks at column
  // 80 of the field, the field's attribute comes back), then "l" inserted.
  const std::string typed =
      "\x1b[33m\x1b[1mMessage: \x1b[37m\x1b[44m" + std::string(70, ' ') +
      "\x1b[70DHelo\x1b[D\x1b[s\x1b[77C\x1b[5m\xB0\x1b[0m\x1b[1m\x1b[44m\x1b[u"
      "oo\x1b[2Dl";
  step("2Helo\x1b[D\x1b[2~l", "\x1b[2Dl");
  EXPECT_EQ(run.output(), "2\x1b[0m\n" + typed);

  step(std::string(1, CTRL_U), "\x1b[2Dl");
  const std::string listed = run.output();
  EXPECT_EQ(listed.substr(0, 2), "\n\n");
  ASSERT_NE(listed.find("UNKNOWN USER"), std::string::npos);
  const std::string after_list = listed.substr(listed.find('\n', listed.find("UNKNOWN USER")));
  EXPECT_EQ(after_list, "\n\n\x1b[0m" + typed);

  // End, " Bob" appended in insert mode; Enter redraws the line without the
  // marker and sets the normal attribute before CR LF. The pause line comes
  // back in the bright white it began in, then its own red.
  step("\x1b[F Bob\r", "[Hit a key] ");
  EXPECT_EQ(run.output(), "\x1b[1C Bob" + std::string(9, '\b') +
                              "Hello Bob\x1b[s\x1b[K\x1b[u\x1b[0m\r\n\n\x1b[1m" + pause_line);
  run.send(" ");
  EXPECT_EQ(run.wait_exit(10000), 1);  // the end of /?
  EXPECT_EQ(board.read("data/MSGS/N002.MSG"),
            caret("\a^A_^Aw^AhNode  1: ^AgTest Caller^An^Ag sent you a message:\r\n"
                  "^Aw^Ah^A4Hello Bob^An\r\n"));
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
  EXPECT_EQ(run.wait_exit(10000), 1);  // the end of /?
}

}  // namespace
