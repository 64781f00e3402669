/*
 * Runs load_session against a small board built on disk and checks what it leaves in session, in
 * console and in the directory. SessionTest makes the directories, NODE.DAB and USER/NAME.DAT but
 * no XTRN.DAT, so a test that needs one writes it before loading. Tests that load more than once
 * reset the program state between runs, then set console.sink and session.node_dir again.
 */
#include "door/session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include "door/console.h"
#include "door/node_message.h"
#include "door/program_exit.h"
#include "door/session_test_support.h"
#include "host/clock.h"
#include "host/files.h"
#include "support/fakes.h"
#include "support/program_state.h"

namespace {

using session_test::exists;
using session_test::SessionTest;
using session_test::write_file;

TEST_F(SessionTest, IntrsbbsReplacesTheStatusWordAddressAndIsDeleted) {
  for (const char* name : {"INTRSBBS.DAT", "intrsbbs.dat"}) {
    SCOPED_TRACE(name);
    reset_program_state();
    console.sink = &sink;
    session.node_dir = node;
    auto l = lines();
    l[30] = "111";
    write_xtrn(l);
    // Only the first line gives the address. The value differs from the 111 in XTRN.DAT, so 4660
    // shows that INTRSBBS.DAT is applied after it.
    write_file(node + name, "  4660\r\nsecond line\r\n");
    ASSERT_EQ(load(), -1) << sink.text;
    EXPECT_EQ(session.status_word_addr, 4660u);
    EXPECT_FALSE(exists(node + name));
    session.node_file.close();
  }
  // Without the file line 31 stands.
  reset_program_state();
  console.sink = &sink;
  session.node_dir = node;
  ASSERT_EQ(load(), -1);
  EXPECT_EQ(session.status_word_addr, 111u);
}

TEST_F(SessionTest, SessionDefaultsAndBreakHandler) {
  write_xtrn(lines());
  // Start from values load_session does not set, so the checks below cannot pass on leftovers.
  console.line_count = 9;
  console.abort_flag = 1;
  default_node = 4;
  session.inactivity_warn_secs = 1;
  ASSERT_EQ(load(), -1) << sink.text;
  EXPECT_EQ(console.line_count, 0);
  EXPECT_EQ(console.abort_flag, 0);
  EXPECT_EQ(default_node, 0);
  EXPECT_EQ(session.inactivity_warn_secs, 180);
  EXPECT_EQ(session.inactivity_limit_secs, 300);
  // The break sets the abort flag and the program goes on.
  std::raise(SIGINT);
  EXPECT_EQ(console.abort_flag, 1);
  console.abort_flag = 0;
}

TEST_F(SessionTest, NodeFileIsOpenReadWriteWithoutShareLock) {
  write_xtrn(lines());
  ASSERT_EQ(load(), -1) << sink.text;
  ASSERT_EQ(host::write_file(session.node_file, "abc", 3), 3);
  int other = ::open((ctrl + "NODE.DAB").c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  // A flock belongs to the open file description, so this second open would conflict with a lock
  // held through session.node_file even within one process. LOCK_NB makes such a conflict fail at
  // once instead of hanging the test.
  EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);  // another node can take it whole
  char back[3] = {};
  EXPECT_EQ(::read(other, back, 3), 3);
  EXPECT_EQ(std::string(back, 3), "abc");
  ::close(other);
}

// Only a CR at index 25 means width 25. With 24 letters and CR LF, index 25 holds the LF, so the
// width is 30; a file of 25 bytes or fewer leaves the zeroed buffer's NUL there, which also gives
// 30.
TEST_F(SessionTest, NameWidthFromTheFirstRecord) {
  const struct {
    std::string bytes;
    uint8_t width;
  } cases[] = {
      {std::string(25, 'a') + "\r\n" + std::string(25, 'b') + "\r\n", 25},
      {std::string(30, 'a') + "\r\n", 30},
      {std::string(25, 'a') + "\n", 30},
      {std::string(24, 'a') + "\r\n", 30},
      {std::string(25, 'a'), 30},
      {"", 30},
  };
  for (const auto& c : cases) {
    reset_program_state();
    console.sink = &sink;
    session.node_dir = node;
    write_xtrn(lines());
    write_file(data + "USER/NAME.DAT", c.bytes);
    ASSERT_EQ(load(), -1) << sink.text;
    EXPECT_EQ(session.name_width, c.width) << c.bytes.size();
    session.node_file.close();
  }
}

// load_session opens XTRN.DAT, NODE.DAB and USER/NAME.DAT in that order and stops at the first
// failure, so each stage supplies what the one before lacked. An empty NODE.DAB is enough, as
// loading opens it without reading it.
TEST_F(SessionTest, MissingFilesEndTheRun) {
  // No XTRN.DAT.
  EXPECT_EQ(load(), 1);
  // No attribute sequence comes first here, because XTRN.DAT is read before set_attr(7) runs.
  EXPECT_EQ(sink.text, "Can't open " + node + "XTRN.DAT\n");

  // No NODE.DAB: the message goes through the codes, after the attribute.
  write_xtrn(lines());
  ::unlink((ctrl + "NODE.DAB").c_str());
  reset_program_state();
  console.sink = &sink;
  sink.text.clear();
  session.node_dir = node;
  EXPECT_EQ(load(), 1);
  EXPECT_EQ(sink.text, "\x1b[0m\r\n\aError opening " + node + "../ctrl/NODE.DAB\r\n");

  // No USER/NAME.DAT.
  write_file(ctrl + "NODE.DAB", "");
  ::unlink((data + "USER/NAME.DAT").c_str());
  session.node_file.close();
  reset_program_state();
  console.sink = &sink;
  sink.text.clear();
  session.node_dir = node;
  EXPECT_EQ(load(), 1);
  EXPECT_EQ(sink.text, "\x1b[0m\r\n\aError opening " + data + "USER/NAME.DAT\r\n");
}

TEST_F(SessionTest, DosSpellingAndLowerCaseBoard) {
  // A board whose files are all in lower case, named with backslashes.
  std::string command = "cd '" + root +
                        "' && mv ctrl/NODE.DAB ctrl/node.dab && mv data/USER data/user && "
                        "mv data/user/NAME.DAT data/user/name.dat";
  ASSERT_EQ(std::system(command.c_str()), 0);
  auto l = lines();
  l[4] = "..\\CTRL\\";
  l[5] = root + "DATA\\";
  // Built by hand because write_xtrn would create the file under its upper-case name.
  std::string bytes;
  for (const std::string& line : l) bytes += line + "\r\n";
  write_file(node + "xtrn.dat", bytes);
  ASSERT_EQ(load(), -1) << sink.text;
  EXPECT_EQ(session.control_dir, node + "..\\CTRL\\");  // kept as spelled
  EXPECT_EQ(session.board_data_dir, root + "DATA\\");
  EXPECT_TRUE(session.node_file.is_open());
  EXPECT_EQ(session.name_width, 25);
}

TEST(FileExists, PlainFilesOnlyWithoutRegardToCase) {
  char pattern[] = "/tmp/existsXXXXXX";
  std::string dir = ::mkdtemp(pattern);
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // checks.
  std::ofstream(dir + "/INTRSBBS.DAT") << "1";
  ::mkdir((dir + "/SUB").c_str(), 0755);
  EXPECT_TRUE(file_exists(dir + "/INTRSBBS.DAT"));
  EXPECT_TRUE(file_exists(dir + "\\intrsbbs.dat"));
  EXPECT_FALSE(file_exists(dir + "/SUB"));
  EXPECT_FALSE(file_exists(dir + "/MISSING.DAT"));
  std::string command = "rm -rf '" + dir + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
