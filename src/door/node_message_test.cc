/*
 * Checks the delivery of a message to a node, and the dialog that leads to it, by running the
 * functions on a temporary board and comparing the raw bytes of NODE.DAB and of the message files.
 * One fixture calls put_node_message directly; the other feeds scripted keys to send_node_message.
 * Console output lands in a string sink, while session, console and default_node are globals
 * shared with the code under test. Locks are contended through second descriptors, a thread and
 * child processes, and the children report back through their exit status.
 */
#include "door/node_message.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "door/console.h"
#include "door/node.h"
#include "door/node_test_support.h"
#include "door/program_exit.h"
#include "door/session.h"
#include "door/share.h"
#include "host/files.h"
#include "host/terminal.h"
#include "support/fakes.h"

namespace {

using node_test::read_file;
using node_test::TempBoard;

// The list tests count on the fields not set here being zero: activity 0 prints "at main menu" and
// connect rate 0 prints "locally".
board::Node node_in(uint8_t state, uint16_t user, uint16_t flags = 0) {
  board::Node n;
  n.state = state;
  n.user_number = user;
  n.node_flags = flags;
  return n;
}

// Used with age_file to detect a rewrite that stores the same bytes, which a comparison of
// contents would miss.
int64_t mtime_ns(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// Moves both file times far into the past, so that a later write shows as a changed time however
// soon it follows.
void age_file(const std::string& path) {
  const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), old, 0);
}

// --- put_node_message ---

class PutNodeMessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Flags 0x0012 include do-not-disturb, which put_node_message does not look at: respecting it
    // is left to the dialog. Every field gets a nonzero value, so a field lost or shifted when the
    // record is stored shows up in the bytes.
    board::Node target = node_in(NS_IN_USE, 2, 0x0012);
    target.error_count = 1;
    target.activity = 11;
    target.connect_rate = 2400;
    target.activity_arg = 750;
    target.spare[0] = 0xDE;
    target.spare[1] = 0xAD;
    target.spare[2] = 0xBE;
    target.spare[3] = 0xEF;
    nodes_ = {node_in(NS_IN_USE, 1), target, node_in(NS_WAITING_FOR_CALL, 0),
              node_in(NS_IN_USE_HIDDEN, 3), node_in(NS_IN_USE, 4, NF_MESSAGE_WAITING)};
    // Nodes 6 to 11 become default records; index 11 is node 12, the one with a two-digit number.
    nodes_.resize(12);
    nodes_[11] = node_in(NS_IN_USE, 5);
    board_.set_nodes(nodes_);
  }
  // NF_MESSAGE_WAITING is 0x0800 in a little-endian field at offset 7, so its bit is 0x08 of byte
  // 8 in the 15-byte record. For node 2 that is file byte 15 + 8 = 23.
  std::string with_flag(const std::string& bytes, unsigned node) {
    std::string out = bytes;
    out[(node - 1) * 15 + 8] = static_cast<char>(out[(node - 1) * 15 + 8] | 0x08);
    return out;
  }
  TempBoard board_;
  std::vector<board::Node> nodes_;
};

TEST_F(PutNodeMessageTest, AppendsTheTextThenSetsOnlyTheFlag) {
  std::string before = board_.node_bytes();
  put_node_message(2, "\aFirst\r\n");
  // The flag is already set by now, so this call appends its text and returns before it takes the
  // record lock.
  put_node_message(2, "\aSecond\r\n");
  EXPECT_EQ(read_file(board_.message_path(2)), "\aFirst\r\n\aSecond\r\n");
  std::string after = board_.node_bytes();
  EXPECT_EQ(after, with_flag(before, 2));
  // Reading the expected bytes in order: state 3, 1 error, activity 11, user 2, rate 0x0960 =
  // 2400, flags 0x0812 (0x0012 plus the new bit), argument 0x02EE = 750, then the four spare bytes
  // unchanged.
  EXPECT_EQ(after.substr(15, 15),
            std::string("\x03\x01\x0b\x02\x00\x60\x09\x12\x08\xee\x02\xde\xad\xbe\xef", 15));
  EXPECT_EQ(board_.sink.text, "");
}

// A hidden node takes messages like one in use. Node 12 checks the record offset 11 * 15 = 165 and
// a file number of two significant digits.
TEST_F(PutNodeMessageTest, HiddenNodeIsFlaggedAndNodeTwelveHasItsFile) {
  std::string before = board_.node_bytes();
  put_node_message(4, "\aFour\r\n");
  put_node_message(12, "\aTwelve\r\n");
  EXPECT_EQ(read_file(board_.message_path(4)), "\aFour\r\n");
  EXPECT_EQ(read_file(board_.message_path(12)), "\aTwelve\r\n");
  EXPECT_EQ(board_.node_bytes(), with_flag(with_flag(before, 4), 12));
}

// The text is appended whatever the node's state; just the record update is skipped, for node 5
// because its flag is set and for node 3 because nobody is on it.
TEST_F(PutNodeMessageTest, FlagAlreadySetOrNodeIdleLeavesTheRecordUnwritten) {
  std::string before = board_.node_bytes();
  age_file(board_.node_path());
  int64_t aged = mtime_ns(board_.node_path());
  put_node_message(5, "\aFive\r\n");
  put_node_message(3, "\aThree\r\n");
  EXPECT_EQ(read_file(board_.message_path(5)), "\aFive\r\n");
  EXPECT_EQ(read_file(board_.message_path(3)), "\aThree\r\n");
  EXPECT_EQ(board_.node_bytes(), before);
  EXPECT_EQ(mtime_ns(board_.node_path()), aged);
}

TEST_F(PutNodeMessageTest, BusyRecordIsNeverOverwritten) {
  std::string before = board_.node_bytes();
  host::File holder(::open(board_.node_path().c_str(), O_RDWR));
  // Offset 15, length 15 is node 2's record. The holder is in the same process as the sender, so
  // the test depends on locks excluding each other per open descriptor, not per process.
  ASSERT_TRUE(host::lock_record(holder, 15, 15));
  age_file(board_.node_path());
  int64_t aged = mtime_ns(board_.node_path());
  // The unlocked read succeeds, then the locked one is refused until read_node gives up: its
  // sleeps of 1, 2, 4 and so on to 128 ms add up to 255, and 14 more of 128 bring them to 2047,
  // past the limit of 2000. The text was appended before that and stays in the file without a
  // flag.
  put_node_message(2, "\aBusy\r\n");
  EXPECT_EQ(read_file(board_.message_path(2)), "\aBusy\r\n");
  EXPECT_EQ(board_.sink.text, "\aError unlocking and reading NODE.DAB\r\n");
  EXPECT_EQ(board_.node_bytes(), before);
  EXPECT_EQ(mtime_ns(board_.node_path()), aged);
  // Our lock is still ours: another descriptor cannot take it.
  host::File other(::open(board_.node_path().c_str(), O_RDWR));
  EXPECT_FALSE(host::lock_record(other, 15, 15));
  other.close();
  holder.close();
}

// The receiving node's BBS holds its record for a second while the message
// goes out: the flag is set once it lets go, and nothing else changes.
TEST_F(PutNodeMessageTest, RecordHeldForASecondIsFlaggedOnceLetGo) {
  std::string before = board_.node_bytes();
  host::File holder(::open(board_.node_path().c_str(), O_RDWR));
  ASSERT_TRUE(host::lock_record(holder, 15, 15));
  std::thread release([&holder] {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    host::unlock_record(holder, 15, 15);
  });
  auto start = std::chrono::steady_clock::now();
  put_node_message(2, "\aHeld\r\n");
  auto waited = std::chrono::steady_clock::now() - start;
  // The thread uses holder by reference, so it must be joined before the descriptor is closed.
  release.join();
  holder.close();
  // The thread's second may begin before the start time is taken, so the measured wait can fall a
  // little short of 1000 ms.
  EXPECT_GE(waited, std::chrono::milliseconds(950));
  EXPECT_EQ(read_file(board_.message_path(2)), "\aHeld\r\n");
  EXPECT_EQ(board_.sink.text, "");
  EXPECT_EQ(board_.node_bytes(), with_flag(before, 2));
}

TEST_F(PutNodeMessageTest, UnopenableFileIsReportedPlainlyAndNoFlagIsSet) {
  std::filesystem::remove_all(session.board_data_dir + "MSGS");
  // With colour on, an attribute change would put escape sequences into the sink; the exact
  // comparison below shows that the report holds none.
  session.term_flags = TERM_ANSI | TERM_COLOR;
  std::string before = board_.node_bytes();
  put_node_message(2, "\aLost\r\n");
  EXPECT_EQ(board_.sink.text,
            "Couldn't open " + session.board_data_dir + "MSGS/N002.MSG for append\r\n");
  EXPECT_EQ(board_.node_bytes(), before);
}

// A disk that takes only part of the text: the short write is reported
// plainly with the whole length, and no flag promises a message.
TEST_F(PutNodeMessageTest, ShortWriteIsReportedPlainlyAndNoFlagIsSet) {
  session.term_flags = TERM_ANSI | TERM_COLOR;
  const std::string before = board_.node_bytes();
  const std::string text = "\a\x01_\x01w\x01hNode  1: a message longer than the file may grow\r\n";
  // The size limit applies to a whole process, and a lowered hard limit cannot in general be
  // raised again, so it is set in a child. Exit status 2 means the setup failed, 1 that the report
  // was wrong.
  pid_t child = node_test::spawn([&] {
    host::StringSink out;
    console.sink = &out;
    // By default SIGXFSZ would kill the child at the limit; ignored, it lets the write come back
    // short or failed.
    std::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit small = {16, 16};
    if (::setrlimit(RLIMIT_FSIZE, &small) != 0) return 2;
    put_node_message(2, text);
    const std::string expected = "Error writing " + std::to_string(text.size()) + " bytes to " +
                                 session.board_data_dir + "MSGS/N002.MSG\r\n";
    return out.text == expected ? 0 : 1;
  });
  EXPECT_EQ(node_test::wait_exit(child), 0);
  EXPECT_EQ(board_.node_bytes(), before);
}

// While another process holds the message file, the sender waits and the
// receiver sees no flag and no text; once the sender is done, the flag is
// set and the file is free again (closed, its lock gone).
TEST_F(PutNodeMessageTest, FlagFollowsTheWholeTextInAClosedFile) {
  const std::string path = board_.message_path(2);
  const std::string node_path = board_.node_path();
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t holder = node_test::spawn([&] {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
    // LOCK_NB turns a lock that is already taken into a setup failure instead of a hang.
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) return 2;
    // The byte is sent once the lock is held, and the parent blocks on it, so the sender cannot
    // reach the file first.
    if (::write(ready[1], "x", 1) != 1) return 2;
    ::usleep(300 * 1000);  // the sender retries meanwhile
    const std::string nodes = read_file(node_path);
    const bool flagged = (static_cast<uint8_t>(nodes[15 + 8]) & 0x08) != 0;
    const bool empty = read_file(path).empty();
    return !flagged && empty ? 0 : 1;  // exiting drops the lock
  });
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  ::close(ready[1]);
  std::string before = board_.node_bytes();
  put_node_message(2, "\aWaited\r\n");
  EXPECT_EQ(node_test::wait_exit(holder), 0) << "flag or text seen while the file was held";
  EXPECT_EQ(read_file(path), "\aWaited\r\n");
  EXPECT_EQ(board_.node_bytes(), with_flag(before, 2));
  EXPECT_EQ(board_.sink.text, "");  // a short wait: no collision reported
  host::OpenResult again = host::open_shared(path, NOPEN_APPEND, host::Share::kDenyAll);
  EXPECT_EQ(again.error, host::OpenError::kNone);
  again.file.close();
}

TEST_F(PutNodeMessageTest, ConcurrentSendersNeitherInterleaveNorLose) {
  constexpr int kProcesses = 16;
  constexpr int kMessages = 40;
  // Each message is 10 + 300 + 2 = 312 bytes. The filler letter depends on the sender, so bytes
  // mixed in from another sender break the comparison.
  auto message = [](int p, int m) {
    char head[32];
    std::snprintf(head, sizeof head, "\aP%02d M%03d ", p, m);
    return std::string(head) + std::string(300, static_cast<char>('a' + p)) + "\r\n";
  };
  std::string node_path = board_.node_path();
  auto start = std::chrono::steady_clock::now();
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    children.push_back(node_test::spawn([&, p] {
      ::alarm(60);
      host::StringSink out;
      console.sink = &out;
      // A descriptor inherited from the parent shares its file position with the other children,
      // so one child's seek could redirect another's read or write. Opening the file anew gives
      // each child its own position.
      session.node_file = host::File(::open(node_path.c_str(), O_RDWR));
      for (int m = 0; m < kMessages; ++m) put_node_message(2, message(p, m));
      // Other output is tolerated: a record that stays busy costs a sender its turn at the flag
      // but no text, and one sender's success is enough to set the flag.
      return out.text.find("Couldn't open") == std::string::npos ? 0 : 1;
    }));
  }
  for (pid_t child : children) EXPECT_EQ(node_test::wait_exit(child), 0);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("[ info ] %d x %d appends in %.2f s\n", kProcesses, kMessages, seconds);

  std::string file = read_file(board_.message_path(2));
  std::map<int, int> next;  // per sender, the next message expected
  size_t at = 0;
  int whole = 0;
  while (at < file.size()) {
    // Nine bytes reach to the end of the message number: in "\aP03 M007 " the sender is at offset
    // 2 and the number at offset 6.
    ASSERT_GE(file.size() - at, 9u) << "cut at " << at;
    int p = std::stoi(file.substr(at + 2, 2));
    int m = std::stoi(file.substr(at + 6, 3));
    std::string expected = message(p, m);
    // Fatal, because after a mismatch there is no known place where the next message begins.
    ASSERT_EQ(file.compare(at, expected.size(), expected), 0) << "interleaved at " << at;
    // Senders may alternate freely, but each one's messages must appear in the order sent. A gap
    // or a repeat fails here; messages missing from a sender's end are caught by the total below.
    EXPECT_EQ(m, next[p]) << "sender " << p;
    next[p] = m + 1;
    at += expected.size();
    ++whole;
  }
  EXPECT_EQ(whole, kProcesses * kMessages);
  EXPECT_EQ(static_cast<uint8_t>(board_.node_bytes()[15 + 8]) & 0x08, 0x08);
}

// --- list_nodes and the dialog ---

class NodeDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Names go by user number, not node number: node 4 holds user 3 and so shows the third name.
    board_.set_names({"Carol Caller", "Bob Jones", "Hank Hidden", "Dee Dnd", "Anna Anon"});
    board_.set_nodes({node_in(NS_IN_USE, 1), node_in(NS_IN_USE, 2), node_in(NS_WAITING_FOR_CALL, 0),
                      node_in(NS_IN_USE_HIDDEN, 3), node_in(NS_IN_USE, 4, NF_DO_NOT_DISTURB),
                      node_in(NS_IN_USE, 5, NF_DO_NOT_DISTURB | NF_ANONYMOUS)});
    session.caller_level = 50;
    session.seconds_left = 3600;
    session.session_start = static_cast<int32_t>(std::time(nullptr));
    session.inactivity_warn_secs = 180;
    session.inactivity_limit_secs = 300;
  }
  // The key source is a local of dialog(). If an exception other than ProgramExit leaves that
  // function, this keeps the global from pointing to a dead object.
  void TearDown() override { host::set_key_source(nullptr); }

  // Runs the dialog with the keys; false when it asked for more keys.
  bool dialog(const std::string& keys) {
    support::ScriptedKeySource source;  // the end of the keys is the end of input
    source.script(keys);
    host::set_key_source(&source);
    bool ended = false;
    try {
      send_node_message();
    } catch (const ProgramExit&) {
      ended = true;
    }
    host::set_key_source(nullptr);
    // Returning normally is not enough: the source must also report that it has finished.
    return !ended && source.finished();
  }
  // Scans the whole table, so a flag set on a node that should have none fails the comparison too.
  std::set<unsigned> flagged() {
    std::string bytes = board_.node_bytes();
    std::set<unsigned> out;
    for (unsigned n = 1; n * 15 <= bytes.size(); ++n) {
      if (static_cast<uint8_t>(bytes[(n - 1) * 15 + 8]) & 0x08) out.insert(n);
    }
    return out;
  }
  std::set<unsigned> message_files() {
    std::set<unsigned> out;
    for (unsigned n = 1; n <= 6; ++n) {
      if (std::filesystem::exists(board_.message_path(n))) out.insert(n);
    }
    return out;
  }
  TempBoard board_;
};

TEST_F(NodeDialogTest, ListShowsOtherNodesInUseAndSetsTheDefault) {
  // Four lines are printed but 3 is returned, since the caller's own node is shown without being
  // counted. Hidden node 4 is left out.
  EXPECT_EQ(list_nodes(true), 3);
  EXPECT_EQ(board_.sink.text,
            "\nNode  1: Carol Caller at main menu locally\n"
            "Node  2: Bob Jones at main menu locally\n"
            "Node  5: Dee Dnd at main menu locally (P)\n"
            "Node  6: UNKNOWN USER at main menu locally (P)\n");
  EXPECT_EQ(default_node, 2);

  board_.sink.text.clear();
  session.caller_level = SYSOP_LEVEL;
  default_node = 5;
  // A sysop also sees the hidden node and the anonymous user's name. The default stays 5 because
  // the list fills it in only when it is 0.
  EXPECT_EQ(list_nodes(false), 4);
  EXPECT_EQ(board_.sink.text,
            "\nNode  2: Bob Jones at main menu locally\n"
            "Node  4: Hank Hidden at main menu locally [Q]\n"
            "Node  5: Dee Dnd at main menu locally (P)\n"
            "Node  6: Anna Anon at main menu locally (P) [A]\n");
  EXPECT_EQ(default_node, 5);
}

TEST_F(NodeDialogTest, NoOtherActiveNodeEndsBeforeThePrompt) {
  board_.set_nodes(
      {node_in(NS_IN_USE, 1), node_in(NS_WAITING_FOR_CALL, 2), node_in(NS_IN_USE_HIDDEN, 3)});
  EXPECT_EQ(list_nodes(true), 0);
  EXPECT_EQ(board_.sink.text,
            "\nNode  1: Carol Caller at main menu locally\nNo other active nodes.\r\n");
  board_.sink.text.clear();
  // With no keys scripted, any wait for a key would end the program, so success shows that the
  // dialog returned before its prompt.
  EXPECT_TRUE(dialog(""));
  EXPECT_EQ(board_.sink.text, "\nNo other active nodes.\r\n");
  EXPECT_EQ(default_node, 0);
}

// The prompt as a plain terminal gets it, without its colour codes, cut off before the default
// number, which varies by case.
const char* const PROMPT = "\r\nNumber of node to send message to, All, or Quit [";

// Spells out the stored form: colour codes go into the file untranslated. A change to the format
// in the dialog's code must be repeated here.
std::string one_node_text(const std::string& sender, const std::string& line) {
  return "\a\x01_\x01w\x01hNode  1: \x01g" + sender +
         "\x01n\x01g sent you a message:\r\n\x01w\x01h\x01"
         "4" +
         line + "\x01n\r\n";
}

std::string all_nodes_text(const std::string& sender, const std::string& line) {
  return "\a\x01_\x01w\x01hNode  1: \x01g" + sender +
         "\x01n\x01g sent all nodes a message:\r\n\x01w\x01h\x01"
         "4" +
         line + "\x01n\r\n";
}

struct DialogCase {
  const char* what;
  bool sysop;
  uint8_t preset_default;
  const char* keys;
  const char* shown;  // a part of the output, "" for none
  // Gives both the exact set of message files that may exist afterwards and the whole content of
  // each.
  std::map<unsigned, std::string> files;
  std::set<unsigned> flagged;
  uint8_t default_after;
};

TEST_F(NodeDialogTest, DialogCases) {
  const std::string hi_one = one_node_text("Carol Caller", "Hi Bob");
  const std::string hi_all = all_nodes_text("Carol Caller", "Hi all");
  // A single digit completes the node number here, so "3Hi Bob\r" is node 3 followed by the
  // message line. In the stale case, default 3 is idle and reset to 0, the list then picks 2, and
  // Enter sends there. A typed number becomes the default even when the message is refused.
  const DialogCase cases[] = {
      {"Enter takes the first listed node", false, 0, "\rHi Bob\r", "[2]: ", {{2, hi_one}}, {2}, 2},
      {"stale default is cleared", false, 3, "\rHi Bob\r", "[2]: ", {{2, hi_one}}, {2}, 2},
      {"typed node becomes the default", false, 2, "5", "\r\nDon't bug Dee Dnd.\r\n", {}, {}, 5},
      {"do not disturb, anonymous", false, 0, "6", "\r\nDon't bug UNKNOWN USER.\r\n", {}, {}, 6},
      {"idle node", false, 0, "3", "\r\nNode 3 is not in use.\r\n", {}, {}, 3},
      {"hidden node, non-sysop", false, 0, "4", "\r\nNode 4 is not in use.\r\n", {}, {}, 4},
      {"own node",
       false,
       0,
       "1",
       "\r\nThere's no need to send a message to yourself.\r\n",
       {},
       {},
       1},
      {"own node, sysop",
       true,
       0,
       "1",
       "\r\nThere's no need to send a message to yourself.\r\n",
       {},
       {},
       1},
      {"sysop to an idle node", true, 0, "3Hi Bob\r", "Message: ", {{3, hi_one}}, {}, 3},
      {"sysop past do not disturb", true, 0, "5Hi Bob\r", "", {{5, hi_one}}, {5}, 5},
      {"empty message", false, 0, "2\r", "Message: ", {}, {}, 2},
      {"quit", false, 0, "q", "", {}, {}, 2},
      {"all nodes", false, 0, "AHi all\r", "Message: ", {{2, hi_all}}, {2}, 2},
      {"all nodes, sysop",
       true,
       0,
       "aHi all\r",
       "",
       {{2, hi_all}, {4, hi_all}, {5, hi_all}, {6, hi_all}},
       {2, 4, 5, 6},
       2},
      {"all nodes, empty message", false, 0, "A\r", "", {}, {}, 2},
  };
  for (const DialogCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Rewrites the node records, clearing flags left by the case before; it also resets the
    // caller's level, so the level is chosen after it.
    SetUp();
    // Messages are appended, so a file left from an earlier case would precede the expected text.
    // The directory itself must exist again for the append to open.
    std::filesystem::remove_all(session.board_data_dir + "MSGS");
    std::filesystem::create_directories(session.board_data_dir + "MSGS");
    session.caller_level = c.sysop ? SYSOP_LEVEL : 50;
    default_node = c.preset_default;
    board_.sink.text.clear();
    EXPECT_TRUE(dialog(c.keys));
    EXPECT_NE(board_.sink.text.find(PROMPT), std::string::npos);
    // An empty string is found in any output, so cases with "" check nothing here.
    EXPECT_NE(board_.sink.text.find(c.shown), std::string::npos) << board_.sink.text;
    std::set<unsigned> files;
    for (const auto& [node, text] : c.files) {
      files.insert(node);
      EXPECT_EQ(read_file(board_.message_path(node)), text) << "node " << node;
    }
    EXPECT_EQ(message_files(), files);
    EXPECT_EQ(flagged(), c.flagged);
    EXPECT_EQ(default_node, c.default_after);
  }
}

TEST_F(NodeDialogTest, AnonymousSenderSignsAsUnknownUser) {
  // The caller's name is still in the session; the sender's name must be withheld on the strength
  // of the flag in node 1's record.
  board_.set_nodes({node_in(NS_IN_USE, 1, NF_ANONYMOUS), node_in(NS_IN_USE, 2)});
  EXPECT_TRUE(dialog("2Psst\r"));
  EXPECT_EQ(read_file(board_.message_path(2)), one_node_text("UNKNOWN USER", "Psst"));
}

}  // namespace
