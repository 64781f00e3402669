// A throw-away board for the node tests: a directory holding NODE.DAB (open
// as session.node_file), USER/NAME.DAT and MSGS/, and helpers to look at the
// bytes the code left there.
#ifndef VOSTREL_DOOR_NODE_TEST_SUPPORT_H_
#define VOSTREL_DOOR_NODE_TEST_SUPPORT_H_

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "board/records.h"
#include "door/console.h"
#include "door/session.h"
#include "host/sink.h"
#include "support/program_state.h"

namespace node_test {

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs `body` in a child process and returns its exit status (the body's
// result), or -1 when the child did not exit normally.
inline pid_t spawn(const std::function<int()>& body) {
  pid_t pid = ::fork();
  if (pid == 0) {
    int code = 99;
    try {
      code = body();
    } catch (...) {
    }
    ::_exit(code);
  }
  return pid;
}

inline int wait_exit(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class TempBoard {
 public:
  TempBoard() {
    char pattern[] = "/tmp/vostrel-node-XXXXXX";
    root_ = ::mkdtemp(pattern);
    reset_program_state();
    console.sink = &sink;
    console.current_attr = 7;
    session.board_data_dir = root_ + "/data/";
    session.control_dir = root_ + "/ctrl/";
    session.name_width = 25;
    session.this_node = 1;
    session.caller_name = "Carol Caller";
    std::filesystem::create_directories(root_ + "/data/MSGS");
  }
  ~TempBoard() {
    session.node_file.close();
    reset_program_state();
    std::filesystem::remove_all(root_);
  }

  std::string node_path() const { return root_ + "/ctrl/NODE.DAB"; }
  std::string names_path() const { return root_ + "/data/USER/NAME.DAT"; }
  std::string message_path(unsigned node) const {
    char name[16];
    std::snprintf(name, sizeof name, "N%03u.MSG", node);
    return root_ + "/data/MSGS/" + name;
  }

  // Writes NODE.DAB and opens it read/write as the session does.
  void set_nodes(const std::vector<board::Node>& nodes) {
    write_file(node_path(), board::node_file(nodes));
    session.node_file.close();
    session.node_file = host::File(::open(node_path().c_str(), O_RDWR));
    session.node_count = static_cast<uint8_t>(nodes.size());
  }
  void set_names(const std::vector<std::string>& names, size_t width = 25) {
    write_file(names_path(), board::name_index(names, width));
    session.name_width = static_cast<uint8_t>(width);
  }
  std::string node_bytes() const { return read_file(node_path()); }

  host::StringSink sink;

 private:
  std::string root_;
};

}  // namespace node_test

#endif  // VOSTREL_DOOR_NODE_TEST_SUPPORT_H_
