/*
 * Checks how node records are decoded, read, written, locked and printed, and how user names are
 * looked up, against files on a temporary board. The tests share the globals session and console:
 * the board or a child process supplies the node file, and a string sink catches the messages. A
 * locked read_node takes the record's lock and the matching write_node gives it back, so the two
 * calls belong together as one read, change and write. Tests of waiting, signals and contention
 * run the reader in a child process, whose exit code tells the parent which step failed. The
 * status tests turn a node into record bytes, decode them and compare the printed line.
 */
#include "door/node.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "door/console.h"
#include "door/node_test_support.h"
#include "door/program_exit.h"
#include "door/session.h"
#include "host/files.h"
#include "host/terminal.h"

namespace {

using node_test::TempBoard;

// One text covers a record past the end of the file, a record cut short and a lock that stayed
// busy, so a caller cannot tell these apart from the message.
const char* const READ_ERROR = "\aError unlocking and reading NODE.DAB\r\n";

TEST(NodeRecordTest, DecodesLittleEndianFieldsAndSpare) {
  // Multi-byte fields are stored low byte first. The activity argument sits at offsets 9 and 10,
  // where 0xEE, 0x02 gives 0x02EE, or 750; the four spare bytes start at offset 11.
  const uint8_t bytes[15] = {3,    2,    11,   0x34, 0x12, 0x80, 0x70, 0x08,
                             0x08, 0xEE, 0x02, 0xDE, 0xAD, 0xBE, 0xEF};
  NodeRecord r;
  decode_node_record(bytes, r);
  EXPECT_EQ(r.node_state, 3);
  EXPECT_EQ(r.error_count, 2);
  EXPECT_EQ(r.activity, 11);
  EXPECT_EQ(r.user_number, 0x1234);
  EXPECT_EQ(r.connect_rate, 0x7080);
  EXPECT_EQ(r.node_flags, 0x0808);
  EXPECT_EQ(r.activity_arg, 750);
  EXPECT_EQ(std::memcmp(r.spare, bytes + 11, 4), 0);
  // No input byte is zero, so a byte the encoder left out would still be zero here and fail the
  // comparison. The spare bytes must survive the round trip too.
  uint8_t back[15] = {};
  encode_node_record(r, back);
  EXPECT_EQ(std::memcmp(back, bytes, 15), 0);
}

// --- read_node / write_node on a real NODE.DAB ---

std::vector<board::Node> four_nodes() {
  // Every record gets its own values, so a read at the wrong offset shows up. Node n has state n -
  // 1, user number 99 + n and argument 0x1100 * n; the first and last spare bytes are marked to
  // catch a shift at the end of the record.
  std::vector<board::Node> nodes(4);
  for (int i = 0; i < 4; ++i) {
    nodes[i].state = static_cast<uint8_t>(i);
    nodes[i].user_number = static_cast<uint16_t>(100 + i);
    nodes[i].activity_arg = static_cast<uint16_t>(0x1100 * (i + 1));
    nodes[i].spare[0] = static_cast<uint8_t>(0xA0 + i);
    nodes[i].spare[3] = static_cast<uint8_t>(0x50 + i);
  }
  return nodes;
}

TEST(ReadNodeTest, ReadsEachRecordAtItsOffset) {
  TempBoard board;
  board.set_nodes(four_nodes());
  // Node numbers start at 1 and record n begins at byte (n - 1) * 15. Nodes 1 and 4 are the two
  // ends of the file, at bytes 0 and 45.
  for (uint8_t n : {1, 4}) {
    NodeRecord r;
    ASSERT_TRUE(read_node(n, r, false));
    EXPECT_EQ(r.node_state, n - 1);
    EXPECT_EQ(r.user_number, 99 + n);
    EXPECT_EQ(r.activity_arg, 0x1100 * n);
    EXPECT_EQ(r.spare[0], 0xA0 + n - 1);
    EXPECT_EQ(r.spare[3], 0x50 + n - 1);
  }
  EXPECT_EQ(board.sink.text, "");
}

// Four records fill bytes 0 to 59, so node 5 would begin exactly at the end of the file. The
// record is filled with other values first to prove that a failed read overwrites it rather than
// leaving stale data for the caller.
TEST(ReadNodeTest, RecordBeyondTheFileFailsWithTheMessageAndAnIdleRecord) {
  TempBoard board;
  board.set_nodes(four_nodes());
  NodeRecord r;
  r.node_state = NS_IN_USE;
  r.user_number = 7;
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(read_node(5, r, true));
  // No one holds a lock there: the attempts need not wait for anybody (a
  // wait for a holder lasts about 2 s; the bound leaves room for a loaded
  // machine's slow yields).
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_EQ(board.sink.text, READ_ERROR);
  EXPECT_EQ(r.node_state, NS_WAITING_FOR_CALL);
  EXPECT_EQ(r.user_number, 0);
  // The failed locked read left no lock behind on the range it tried.
  host::File other(::open(board.node_path().c_str(), O_RDWR));
  EXPECT_TRUE(host::lock_record(other, 60, 15));
  other.close();
}

TEST(ReadNodeTest, RecordCutShortIsNotRead) {
  TempBoard board;
  board.set_nodes(four_nodes());
  // Node 4 begins at byte 45, so its read starts inside the file but cannot get all 15 bytes. A
  // partial record counts as a failure, just like a missing one.
  ASSERT_EQ(::ftruncate(static_cast<int>(session.node_file.native()), 50),
            0);  // node 4 holds 5 bytes
  NodeRecord r;
  EXPECT_FALSE(read_node(4, r, false));
  EXPECT_EQ(board.sink.text, READ_ERROR);
}

TEST(WriteNodeTest, ChangesOnlyItsRecordAndReleasesTheLock) {
  TempBoard board;
  board.set_nodes(four_nodes());
  std::string before = board.node_bytes();
  NodeRecord r;
  // The read takes the lock that write_node releases below. Starting from the stored record also
  // keeps the fields that are not changed here.
  ASSERT_TRUE(read_node(2, r, true));
  r.node_flags = 0xBEEF;
  r.connect_rate = 2400;
  write_node(2, r);
  std::string expected = before;
  // Node 2 starts at byte 15 and its connect rate is at offset 5, followed by the flags. 2400 is
  // 0x0960, stored as 60 09, and 0xBEEF is stored as EF BE; all other bytes of the file must stay
  // as they were.
  expected.replace(15 + 5, 4, "\x60\x09\xEF\xBE", 4);
  EXPECT_EQ(board.node_bytes(), expected);
  EXPECT_EQ(board.sink.text, "");
  host::File other(::open(board.node_path().c_str(), O_RDWR));
  EXPECT_TRUE(host::lock_record(other, 15, 15));
  other.close();
}

TEST(WriteNodeTest, ShortWriteStillUnlocksThenReports) {
  TempBoard board;
  board.set_nodes({board::Node{}});  // one record: node 2 lies beyond the end
  std::string path = board.node_path();
  // The size limit and the ignored signal apply to a whole process, so they are set in a child and
  // leave the test program alone. Each return value names the step that failed, and 0 means
  // success.
  pid_t child = node_test::spawn([&path] {
    host::StringSink out;
    console.sink = &out;
    session.node_file = host::File(::open(path.c_str(), O_RDWR));
    // The file may grow to 20 bytes: node 2's write stops after 5.
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {
      20, 20
    };
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 1;
    // The lock is taken directly because a locked read of node 2 would fail on this one-record
    // file and leave no lock for write_node to release.
    if (!host::lock_record(session.node_file, 15, 15)) return 2;
    NodeRecord r;
    r.node_state = NS_IN_USE;
    write_node(2, r);
    if (out.text != "\aError writing NODE.DAB for node 2\r\n") return 3;
    host::File other(::open(path.c_str(), O_RDWR));
    if (!host::lock_record(other, 15, 15)) return 4;  // released after the short write
    return 0;
  });
  EXPECT_EQ(node_test::wait_exit(child), 0);
  // The five bytes that did fit stay in the file: 15 for node 1 plus 5 of node 2. A short write is
  // reported, not rolled back.
  EXPECT_EQ(board.node_bytes().size(), 20u);
}

// --- record locks between processes ---

TEST(NodeLockTest, LockedReadFailsWhileAnotherProcessHoldsTheRecord) {
  TempBoard board;
  board.set_nodes(four_nodes());
  host::File holder(::open(board.node_path().c_str(), O_RDWR));
  ASSERT_TRUE(host::lock_record(holder, 15, 15));  // node 2
  std::string path = board.node_path();
  // The child opens the file itself, because a lock belongs to an open of the file; a handle
  // shared with the holder would not be refused.
  pid_t child = node_test::spawn([&path] {
    host::StringSink out;
    console.sink = &out;
    session.node_file = host::File(::open(path.c_str(), O_RDWR));
    NodeRecord r;
    // A state other than 0 going in shows that a refused lock also resets the record.
    r.node_state = 9;
    auto start = std::chrono::steady_clock::now();
    if (read_node(2, r, true)) return 1;
    // The holder was waited for about 2 s before the read was given up.
    auto waited = std::chrono::steady_clock::now() - start;
    if (waited < std::chrono::milliseconds(1900) || waited > std::chrono::seconds(4)) return 6;
    if (out.text != READ_ERROR) return 2;
    if (r.node_state != 0) return 3;
    // An unlocked read and another record are not held up.
    if (!read_node(2, r, false) || r.user_number != 101) return 4;
    if (!read_node(3, r, true) || r.user_number != 102) return 5;
    write_node(3, r);
    return 0;
  });
  EXPECT_EQ(node_test::wait_exit(child), 0);
  // The refused child released nothing of ours.
  host::File third(::open(board.node_path().c_str(), O_RDWR));
  // This handle is in the same process as the holder and is still refused, so locks exclude
  // separate opens and not just separate processes. It would succeed if the child's failed read
  // had unlocked a range it did not own.
  EXPECT_FALSE(host::lock_record(third, 15, 15));
  EXPECT_TRUE(host::lock_record(third, 30, 15));
  third.close();
  holder.close();
}

// A node that holds the record for a while is waited for, and the read
// follows soon after it lets go: a few milliseconds (a busy machine put it
// aside mid-change) or a whole second (a node's BBS that keeps it).
TEST(NodeLockTest, LockedReadWaitsForAHolderThatLetsGo) {
  // Both upper bounds allow 500 ms after the release. The child's clock may start after the
  // parent's sleep has begun, so its measured wait can be shorter than the hold time: hence 0 for
  // the short hold and 950 for the one of 1000 ms.
  const struct {
    int hold_ms;
    int earliest_ms;  // the window in which the child's read ends, from its start
    int latest_ms;
  } cases[] = {
      {20, 0, 520},
      {1000, 950, 1500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("held for " + std::to_string(c.hold_ms) + " ms");
    TempBoard board;
    board.set_nodes(four_nodes());
    host::File holder(::open(board.node_path().c_str(), O_RDWR));
    ASSERT_TRUE(host::lock_record(holder, 15, 15));
    std::string path = board.node_path();
    pid_t child = node_test::spawn([&path, &c] {
      host::StringSink out;
      console.sink = &out;
      session.node_file = host::File(::open(path.c_str(), O_RDWR));
      auto start = std::chrono::steady_clock::now();
      NodeRecord r;
      if (!read_node(2, r, true)) return 1;
      auto waited = std::chrono::steady_clock::now() - start;
      // A read that succeeds after waiting prints nothing; the error text belongs to the final
      // failure, not to each refused attempt.
      if (r.user_number != 101 || !out.text.empty()) return 2;
      if (waited < std::chrono::milliseconds(c.earliest_ms) ||
          waited > std::chrono::milliseconds(c.latest_ms))
        return 3;
      write_node(2, r);
      return 0;
    });
    ::usleep(static_cast<useconds_t>(c.hold_ms) * 1000);
    host::unlock_record(holder, 15, 15);
    EXPECT_EQ(node_test::wait_exit(child), 0);
    holder.close();
  }
}

// While the lock is waited for, a request to terminate, or a hang-up of a
// caller on a line, ends the program at once; a hang-up signal on a local
// session does not, as at a key wait.
TEST(NodeLockTest, LostConnectionEndsTheWaitAtOnce) {
  // Port 0 stands for a local session. There SIGHUP is ignored and the wait runs to its normal
  // failure, while SIGTERM ends the program even without a line.
  const struct {
    int signal;
    uint8_t comm_port;
    bool ends;
  } cases[] = {
      {SIGHUP, 1, true},
      {SIGTERM, 0, true},
      {SIGHUP, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signal)) + " on port " + std::to_string(c.comm_port));
    TempBoard board;
    board.set_nodes(four_nodes());
    host::File holder(::open(board.node_path().c_str(), O_RDWR));
    ASSERT_TRUE(host::lock_record(holder, 15, 15));
    std::string path = board.node_path();
    // The child writes a byte to this pipe once its signal handlers are installed. Without that,
    // the parent's signal could arrive early and kill the child by its default action, before the
    // behaviour under test is reached.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const uint8_t port = c.comm_port;
    // Exit code 10 means the program ended in time with code 0 and no output, and 20 means the
    // read gave up with its usual message. The other codes mark a late exit, a wrong result or a
    // failed setup.
    pid_t child = node_test::spawn([&path, &ready, port] {
      static volatile std::sig_atomic_t break_flag = 0;
      host::install_signal_handlers(&break_flag);
      host::StringSink out;
      console.sink = &out;
      session.comm_port = port;
      session.node_file = host::File(::open(path.c_str(), O_RDWR));
      if (::write(ready[1], "r", 1) != 1) return 9;
      auto start = std::chrono::steady_clock::now();
      NodeRecord r;
      try {
        read_node(2, r, true);
      } catch (const ProgramExit& e) {
        // A signal at 300 ms plus one remaining pause of 128 ms gives about 428 ms, so the 800 ms
        // bound leaves room for a slow machine yet stays well below the full wait of about 2 s.
        auto waited = std::chrono::steady_clock::now() - start;
        // The signal comes 300 ms in; the wait it cut short is at most 128 ms.
        if (waited > std::chrono::milliseconds(800)) return 11;
        return e.code == 0 && out.text.empty() ? 10 : 12;
      }
      return out.text == READ_ERROR ? 20 : 21;
    });
    char byte;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::usleep(300 * 1000);
    ::kill(child, c.signal);
    EXPECT_EQ(node_test::wait_exit(child), c.ends ? 10 : 20);
    ::close(ready[0]);
    ::close(ready[1]);
    holder.close();
  }
}

TEST(NodeLockTest, ConcurrentReadModifyWritesLoseNoUpdate) {
  TempBoard board;
  std::vector<board::Node> nodes = four_nodes();
  // Node 3 starts from zero, so its final argument equals the number of increments that reached
  // the file.
  nodes[2].activity_arg = 0;
  board.set_nodes(nodes);
  std::string before = board.node_bytes();
  constexpr int kProcesses = 16;
  constexpr int kIncrements = 400;
  std::string path = board.node_path();
  auto start = std::chrono::steady_clock::now();
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    children.push_back(node_test::spawn([&path] {
      ::alarm(60);  // a lost lock would hang here; end the child instead
      host::StringSink out;
      console.sink = &out;
      session.node_file = host::File(::open(path.c_str(), O_RDWR));
      int refused = 0;
      // The counter advances only after a write, so a refused read is tried again and each child
      // that finishes has made exactly 400 increments. If two processes read the same value, one
      // update would vanish and the total would fall short.
      for (int i = 0; i < kIncrements;) {
        NodeRecord r;
        if (!read_node(3, r, true)) {
          ++refused;  // busy after all the waits: nothing to write back
          continue;
        }
        ++r.activity_arg;
        write_node(3, r);
        ++i;
      }
      // An exit status carries only 8 bits, so without the cap 256 refusals would look like 0.
      return refused > 250 ? 250 : refused;
    }));
  }
  int refused = 0;
  for (pid_t child : children) {
    int code = node_test::wait_exit(child);
    // Codes 0 to 98 are taken as counts of refused reads; anything outside that range stops the
    // test.
    ASSERT_GE(code, 0);
    ASSERT_LT(code, 99);
    refused += code;
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 30.0);
  std::string expected = before;
  // 16 * 400 is 6400, or 0x1900, which fits in 16 bits. Node 3 begins at byte 30 and its argument
  // is at offset 9, so byte 39 becomes 0x00 and byte 40 becomes 0x19.
  uint16_t total = kProcesses * kIncrements;
  expected[30 + 9] = static_cast<char>(total & 0xFF);
  expected[30 + 10] = static_cast<char>(total >> 8);
  EXPECT_EQ(board.node_bytes(), expected);
  // Refused reads depend on the load of the machine, so they are recorded for information and do
  // not fail the test by themselves.
  RecordProperty("refused_reads", refused);
  std::printf("[ info ] %d x %d increments in %.2f s, %d reads given up as busy\n", kProcesses,
              kIncrements, seconds, refused);
}

// --- username ---

TEST(UsernameTest, LooksUpNamesInBothWidths) {
  const std::string twenty_five = "ABCDEFGHIJKLMNOPQRSTUVWXY";
  // The result is limited to 25 characters whatever the field width, so the 30-character name
  // comes back the same for both. An empty field means a deleted user, while a number past the end
  // means an unknown one, without any message.
  for (size_t width : {25u, 30u}) {
    SCOPED_TRACE(width);
    TempBoard board;
    board.set_names({"Alice Smith", "", twenty_five + "Zzzzz", "Dan"}, width);
    EXPECT_STREQ(username(1), "Alice Smith");
    EXPECT_STREQ(username(2), "DELETED USER");
    EXPECT_STREQ(username(3), twenty_five.c_str());  // at most 25 characters
    EXPECT_STREQ(username(4), "Dan");
    EXPECT_STREQ(username(5), "UNKNOWN USER");  // one past the last record
    EXPECT_EQ(board.sink.text, "");
  }
}

TEST(UsernameTest, ZeroAndMissingIndexGiveUnknownWithTheirMessages) {
  TempBoard board;
  // No names file has been written yet. The lookup reports that and still returns printable text,
  // so callers can use the result directly.
  EXPECT_STREQ(username(1), "UNKNOWN USER");
  EXPECT_EQ(board.sink.text,
            "\ausername: couldn't open " + session.board_data_dir + "USER/NAME.DAT\r\n");
  board.sink.text.clear();
  board.set_names({"Alice"});
  EXPECT_STREQ(username(0), "UNKNOWN USER");
  EXPECT_EQ(board.sink.text, "\ausername: called with zero usernumber\r\n");
}

// Unlike a node record, a name record may be incomplete: the two bytes present are returned as the
// name. User 3 lies wholly past the end and is unknown.
TEST(UsernameTest, RecordCutShortByTheEndOfTheFileGivesWhatIsThere) {
  TempBoard board;
  board.set_names({"Alice"});
  std::string bytes = node_test::read_file(board.names_path()) + "Bo";
  node_test::write_file(board.names_path(), bytes);
  EXPECT_STREQ(username(2), "Bo");
  EXPECT_STREQ(username(3), "UNKNOWN USER");
  EXPECT_EQ(board.sink.text, "");
}

TEST(UsernameTest, FieldOfEtxIsDeleted) {
  TempBoard board;
  // A field filled with the byte 0x03 counts as deleted, the same as an empty one. The two
  // line-end bytes belong to the record, making it 27 bytes long.
  node_test::write_file(board.names_path(), std::string(25, '\x03') + "\r\n");
  EXPECT_STREQ(username(1), "DELETED USER");
}

// --- print_node_status ---

struct StatusCase {
  // This label is shown when a case fails; it is not passed to the code under test.
  const char* what;
  board::Node node;
  bool sysop;
  uint8_t number;
  const char* expected;
};

// The argument order differs from in_state below: here the activity argument comes second and the
// flags last. User number 1 is the name the fixture stores.
board::Node in_use(uint8_t activity = 0, uint16_t arg = 0, uint16_t rate = 0, uint16_t flags = 0) {
  board::Node n;
  n.state = NS_IN_USE;
  n.user_number = 1;
  n.activity = activity;
  n.activity_arg = arg;
  n.connect_rate = rate;
  n.node_flags = flags;
  return n;
}

// Flags come before the argument here, so in_state(9, 0, 3) means no flags and node 3 as the one
// waited for.
board::Node in_state(uint8_t state, uint16_t flags = 0, uint16_t arg = 0, uint16_t rate = 0) {
  board::Node n;
  n.state = state;
  n.user_number = 1;
  n.node_flags = flags;
  n.activity_arg = arg;
  n.connect_rate = rate;
  return n;
}

board::Node with_errors(board::Node n, uint8_t errors) {
  n.error_count = errors;
  return n;
}

// A download's argument is its end time in minutes after midnight: 750 is 12 * 60 + 30, so 12:30
// pm, and 0 is 12:00 am. For multinode chat the low byte is the channel, and bit 8 or bit 12 adds
// a star: 0x0305 prints 5*, while 0x2007 prints a plain 7. An argument of exactly 0 is the global
// channel, but 0x1000 is channel 0*. State 4 looks like a waiting node to ordinary callers, yet
// its round-bracket flags still show; a sysop sees the user and a Q.
const StatusCase STATUS_CASES[] = {
    {"waiting", in_state(0), false, 1, "Node  1: Waiting for call\n"},
    {"logon prompt", in_state(1), false, 1, "Node  1: At logon prompt\n"},
    {"new user locally", in_state(2), false, 1, "Node  1: New user applying for access Locally\n"},
    {"new user remote", in_state(2, 0, 0, 2400), false, 1,
     "Node  1: New user applying for access at 2400bps\n"},
    {"offline", in_state(5), false, 1, "Node  1: Offline\n"},
    {"networking", in_state(6), false, 1, "Node  1: Networking\n"},
    {"all nodes", in_state(7), false, 1, "Node  1: Waiting for all nodes to become inactive\n"},
    {"event", in_state(8), false, 1, "Node  1: Running external event\n"},
    {"node event", in_state(9, 0, 3), false, 1,
     "Node  1: Waiting for node 3 to finish external event\n"},
    {"state 10", in_state(10), true, 1, "Node  1: \n"},
    {"state 255 with flags", in_state(255, 0x0002), false, 1, "Node  1:  (L)\n"},
    {"two-digit node", in_state(0), false, 12, "Node 12: Waiting for call\n"},
    {"in use", in_use(), false, 1, "Node  1: Alice Smith at main menu locally\n"},
    {"in use remote", in_use(1, 0, 14400), false, 1,
     "Node  1: Alice Smith reading messages at 14400bps\n"},
    {"hidden, non-sysop", in_state(4), false, 1, "Node  1: Waiting for call\n"},
    {"hidden, non-sysop, round flags", in_state(4, 0x0010 | 0x0001), false, 1,
     "Node  1: Waiting for call (P)\n"},
    {"hidden, sysop", in_state(4), true, 1, "Node  1: Alice Smith at main menu locally [Q]\n"},
    {"anonymous, non-sysop", in_use(0, 0, 0, NF_ANONYMOUS), false, 1,
     "Node  1: UNKNOWN USER at main menu locally\n"},
    {"anonymous, sysop", in_use(0, 0, 0, NF_ANONYMOUS), true, 1,
     "Node  1: Alice Smith at main menu locally [A]\n"},
    {"ETA 750", in_use(11, 750, 28800), false, 1,
     "Node  1: Alice Smith downloading at 28800bps ETA 12:30 pm\n"},
    {"ETA 30", in_use(11, 30), false, 1, "Node  1: Alice Smith downloading locally ETA 12:30 am\n"},
    {"ETA 1000", in_use(11, 1000), false, 1,
     "Node  1: Alice Smith downloading locally ETA 04:40 pm\n"},
    {"ETA 545", in_use(11, 545), false, 1,
     "Node  1: Alice Smith downloading locally ETA 09:05 am\n"},
    {"ETA 780", in_use(11, 780), false, 1,
     "Node  1: Alice Smith downloading locally ETA 01:00 pm\n"},
    {"uploading has no ETA", in_use(12, 750), false, 1, "Node  1: Alice Smith uploading locally\n"},
    {"chat channel 0305h", in_use(17, 0x0305), false, 1,
     "Node  1: Alice Smith in multinode chat channel 5* locally\n"},
    {"chat channel 5", in_use(17, 0x0005), false, 1,
     "Node  1: Alice Smith in multinode chat channel 5 locally\n"},
    {"chat channel bit 13 is no mark", in_use(17, 0x2007), false, 1,
     "Node  1: Alice Smith in multinode chat channel 7 locally\n"},
    {"global chat", in_use(17, 0), false, 1,
     "Node  1: Alice Smith in multinode global chat channel locally\n"},
    {"reading mail", in_use(2), false, 1, "Node  1: Alice Smith reading mail locally\n"},
    {"sending mail", in_use(3), false, 1, "Node  1: Alice Smith sending mail locally\n"},
    {"text files", in_use(4), false, 1, "Node  1: Alice Smith reading text files locally\n"},
    {"sent mail", in_use(5), false, 1, "Node  1: Alice Smith reading sent mail locally\n"},
    {"posting", in_use(6), false, 1, "Node  1: Alice Smith posting message locally\n"},
    {"auto-message", in_use(7), false, 1, "Node  1: Alice Smith posting auto-message locally\n"},
    {"defaults", in_use(9), false, 1, "Node  1: Alice Smith changing defaults locally\n"},
    {"transfer menu", in_use(10), false, 1, "Node  1: Alice Smith at transfer menu locally\n"},
    {"bidirectional", in_use(13), false, 1,
     "Node  1: Alice Smith transferring bidirectional locally\n"},
    {"listing files", in_use(14), false, 1, "Node  1: Alice Smith listing files locally\n"},
    {"logging on", in_use(15), false, 1, "Node  1: Alice Smith logging on locally\n"},
    {"chat section", in_use(19), false, 1, "Node  1: Alice Smith in chat section locally\n"},
    {"sysop activities", in_use(20), false, 1,
     "Node  1: Alice Smith performing sysop activities locally\n"},
    {"ETA 0", in_use(11, 0), false, 1, "Node  1: Alice Smith downloading locally ETA 12:00 am\n"},
    {"ETA 719", in_use(11, 719), false, 1,
     "Node  1: Alice Smith downloading locally ETA 11:59 am\n"},
    {"ETA 720", in_use(11, 720), false, 1,
     "Node  1: Alice Smith downloading locally ETA 12:00 pm\n"},
    {"ETA 1439", in_use(11, 1439), false, 1,
     "Node  1: Alice Smith downloading locally ETA 11:59 pm\n"},
    {"chat channel 0 with a mark", in_use(17, 0x1000), false, 1,
     "Node  1: Alice Smith in multinode chat channel 0* locally\n"},
    {"chat channel 255, bit 8", in_use(17, 0x01FF), false, 1,
     "Node  1: Alice Smith in multinode chat channel 255* locally\n"},
    {"external menu", in_use(8, 0), false, 1,
     "Node  1: Alice Smith at external program menu locally\n"},
    {"external program 2", in_use(8, 2), false, 1, "Node  1: Alice Smith running Chess locally\n"},
    {"external program with empty name", in_use(8, 3), false, 1,
     "Node  1: Alice Smith running external program locally\n"},
    {"external program beyond the count", in_use(8, 4), false, 1,
     "Node  1: Alice Smith running external program locally\n"},
    {"local chat", in_use(16), false, 1,
     "Node  1: Alice Smith in local chat with Sam Sysop locally\n"},
    {"guru chat", in_use(18), false, 1, "Node  1: Alice Smith chatting with The Guru locally\n"},
    {"QWK", in_use(21), false, 1, "Node  1: Alice Smith transferring QWK packet locally\n"},
    {"private chat", in_use(22, 4), false, 1,
     "Node  1: Alice Smith in private chat with node 4 locally\n"},
    {"paging", in_use(23, 4), false, 1,
     "Node  1: Alice Smith paging node 4 for private chat locally\n"},
    {"device", in_use(24, 2), false, 1, "Node  1: Alice Smith retrieving from device #2 locally\n"},
    {"activity 25", in_use(25), false, 1, "Node  1: Alice Smith 25 locally\n"},
    {"activity 31", in_use(31), false, 1, "Node  1: Alice Smith 31 locally\n"},
    {"flags 0808h one M", in_use(0, 0, 0, 0x0808), false, 1,
     "Node  1: Alice Smith at main menu locally (M)\n"},
    {"every round flag", in_use(0, 0, 0, 0x083A), false, 1,
     "Node  1: Alice Smith at main menu locally (ALMP)\n"},
    {"unshown flags", in_use(0, 0, 0, 0xF400), true, 1,
     "Node  1: Alice Smith at main menu locally\n"},
    {"square flags hidden from non-sysops", in_use(0, 0, 0, 0x03C4), false, 1,
     "Node  1: Alice Smith at main menu locally\n"},
    {"every square flag", in_state(4, 0x03C5), true, 1,
     "Node  1: Alice Smith at main menu locally [AIRUQED]\n"},
    {"both brackets", in_use(0, 0, 0, 0x0014), true, 1,
     "Node  1: Alice Smith at main menu locally (P) [I]\n"},
    {"one error", with_errors(in_state(0), 1), true, 1, "Node  1: Waiting for call 1 error\n"},
    {"three errors", with_errors(in_use(), 3), true, 1,
     "Node  1: Alice Smith at main menu locally 3 errors\n"},
    {"errors hidden from non-sysops", with_errors(in_use(), 3), false, 1,
     "Node  1: Alice Smith at main menu locally\n"},
};

class PrintNodeStatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    board_.set_names({"Alice Smith"});
    session.sysop_name = "Sam Sysop";
    session.guru_name = "The Guru";
    // Program numbers start at 1, so argument 2 is Chess and 0 is the menu. The count of 3 is
    // smaller than the list on purpose: number 4 must get the generic text although a name exists,
    // as must number 3 with its empty name.
    session.program_names = {"Tetris", "Chess", "", "Hidden"};
    session.program_count = 3;
  }
  std::string status(const board::Node& node, bool sysop, uint8_t number) {
    // One below the sysop level is the highest level that must not see square-bracket flags, error
    // counts or hidden users, so the cases test the exact boundary.
    session.caller_level = sysop ? SYSOP_LEVEL : SYSOP_LEVEL - 1;
    // Going through the record bytes converts the board's node type to NodeRecord and makes the
    // printed line depend on the same decoding that a file read uses.
    std::string bytes = board::node_record(node);
    NodeRecord record;
    decode_node_record(reinterpret_cast<const uint8_t*>(bytes.data()), record);
    board_.sink.text.clear();
    print_node_status(number, record);
    return board_.sink.text;
  }
  TempBoard board_;
};

TEST_F(PrintNodeStatusTest, PlainTerminal) {
  for (const StatusCase& c : STATUS_CASES) {
    EXPECT_EQ(status(c.node, c.sysop, c.number), c.expected) << c.what;
  }
}

// Each flag bit alone, to a sysop: its letter in its bracket, or nothing.
TEST_F(PrintNodeStatusTest, EachFlagBitHasItsOwnLetter) {
  // Two bits, 0x0008 and 0x0800, share the letter M, which is printed once when both are set. The
  // letter A has two meanings, told apart by the bracket: square for 0x0001, round for 0x0020.
  const struct {
    uint16_t bit;
    const char* shown;
  } flags[] = {
      {0x0001, " [A]"}, {0x0002, " (L)"}, {0x0004, " [I]"}, {0x0008, " (M)"},
      {0x0010, " (P)"}, {0x0020, " (A)"}, {0x0040, " [U]"}, {0x0080, " [R]"},
      {0x0100, " [E]"}, {0x0200, " [D]"}, {0x0400, ""},     {0x0800, " (M)"},
      {0x1000, ""},     {0x2000, ""},     {0x4000, ""},     {0x8000, ""},
  };
  for (const auto& f : flags) {
    EXPECT_EQ(status(in_state(NS_OFFLINE, f.bit), true, 3),
              std::string("Node  3: Offline") + f.shown + "\n")
        << std::hex << f.bit;
  }
}

TEST_F(PrintNodeStatusTest, ErrorCountsAboveOne) {
  // 2 is the first count that takes the plural and 255 the largest the one-byte field can hold.
  for (uint8_t count : {2, 255}) {
    EXPECT_EQ(status(with_errors(in_state(NS_OFFLINE), count), true, 1),
              "Node  1: Offline " + std::to_string(count) + " errors\n");
  }
}

TEST_F(PrintNodeStatusTest, AnsiTerminalGetsTheAttributes) {
  session.term_flags = TERM_ANSI | TERM_COLOR;
  struct AnsiCase {
    const char* what;
    board::Node node;
    bool sysop;
    const char* expected;
  };
  // Turning bold off takes a full reset, which also drops the colour, so green (32) is sent again
  // after each bold part. Error counts add blink, bold and red on top, and no reset follows at the
  // end of the line.
  const AnsiCase cases[] = {
      {"waiting", in_state(0), false, "\x1b[1mNode  1: \x1b[0m\x1b[32mWaiting for call\n"},
      {"new user", in_state(2, 0, 0, 9600), false,
       "\x1b[1mNode  1: \x1b[0m\x1b[32m\x1b[1mNew user\x1b[0m\x1b[32m applying for access at "
       "9600bps\n"},
      {"in use, flags and errors", with_errors(in_use(0, 0, 0, 0x0011), 3), true,
       "\x1b[1mNode  1: \x1b[0m\x1b[32m\x1b[1mAlice Smith\x1b[0m\x1b[32m at main menu locally "
       "(P) [A]\x1b[5m\x1b[1m\x1b[31m 3 errors\n"},
      {"hidden, non-sysop", in_state(4, 0x0800), false,
       "\x1b[1mNode  1: \x1b[0m\x1b[32mWaiting for call (M)\n"},
  };
  for (const AnsiCase& c : cases) {
    // The previous case ends in green or red. Setting the tracked attribute back makes each case
    // start from the same state, so its expected codes do not depend on the order of the table.
    console.current_attr = 7;
    EXPECT_EQ(status(c.node, c.sysop, 1), c.expected) << c.what;
  }
}

}  // namespace
