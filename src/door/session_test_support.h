// The test board of load_session: a node directory with its XTRN.DAT, a
// control directory with NODE.DAB and a data directory with USER/NAME.DAT.
#ifndef VOSTREL_DOOR_SESSION_TEST_SUPPORT_H_
#define VOSTREL_DOOR_SESSION_TEST_SUPPORT_H_

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "door/console.h"
#include "door/program_exit.h"
#include "door/session.h"
#include "host/clock.h"
#include "host/files.h"
#include "support/fakes.h"
#include "support/program_state.h"

namespace session_test {

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

inline bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_program_state();
    console.sink = &sink;
    calendar.calendar = 1234567;  // the calendar stands still
    calendar.calendar_moves = false;
    host::set_clock(&calendar);
    char pattern[] = "/tmp/sessXXXXXX";
    root = ::mkdtemp(pattern);
    root += "/";
    node = root + "node1/";
    ctrl = root + "ctrl/";
    data = root + "data/";
    for (const std::string& d : {node, ctrl, data, data + "USER/"}) ::mkdir(d.c_str(), 0755);
    write_file(ctrl + "NODE.DAB", std::string(45, '\0'));
    write_file(data + "USER/NAME.DAT", std::string(25, 'N') + "\r\n");
    session.node_dir = node;
  }
  void TearDown() override {
    session.node_file.close();
    reset_program_state();
    host::set_clock(nullptr);
    std::string command = "rm -rf '" + root + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }

  // The 32 fixed lines of a plain session with the given changes.
  std::vector<std::string> lines() {
    std::vector<std::string> l(31, "");
    l[0] = "Caller";
    l[4] = "../ctrl/";
    l[5] = data;
    l[9] = "Y";
    l[10] = "24";
    return l;
  }
  void write_xtrn(const std::vector<std::string>& l, const std::string& end = "\r\n") {
    std::string bytes;
    for (const std::string& line : l) bytes += line + end;
    write_file(node + "XTRN.DAT", bytes);
  }
  // Runs load_session; the exit code, or -1 when it returned.
  int load() {
    try {
      load_session();
    } catch (const ProgramExit& e) {
      return e.code;
    }
    return -1;
  }

  host::StringSink sink;
  support::FakeClock calendar;
  std::string root, node, ctrl, data;
};

}  // namespace session_test

#endif  // VOSTREL_DOOR_SESSION_TEST_SUPPORT_H_
