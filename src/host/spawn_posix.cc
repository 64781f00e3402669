/*
 * start_program hands the path that find_program picks to posix_spawn and returns the pid, which
 * wait_program blocks on and reaps. A pid is therefore good for one wait, while the -1 of a failed
 * start can be passed on unchecked. No state is kept here between calls.
 */
#include "host/spawn.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "host/sink.h"

extern char** environ;

namespace host {
namespace {

bool is_executable_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string executable_directory() {
  char buffer[4096];
  // readlink writes no terminating null, so the string is built from the returned length.
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  std::string path(buffer, static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  // The slash stays, "/opt/x/tool" giving "/opt/x/", so that a name can be appended directly.
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

std::string find_program(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return {};
  if (const char* path = std::getenv("PATH")) {
    std::string list(path);
    size_t pos = 0;
    while (pos <= list.size()) {
      size_t colon = list.find(':', pos);
      std::string dir =
          list.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos);
      // The current directory is never searched: not by an empty entry or
      // ".", nor by any other entry that is not absolute ("./", "../x",
      // "bin"), since each of those depends on where the program runs.
      if (!dir.empty() && dir.front() == '/') {
        std::string candidate = dir + "/" + name;
        if (is_executable_file(candidate)) return candidate;
      }
      if (colon == std::string::npos) break;
      pos = colon + 1;
    }
  }
  std::string beside = executable_directory();
  if (!beside.empty() && is_executable_file(beside + name)) return beside + name;
  return {};
}

long start_program(const std::string& name, const std::vector<std::string>& args) {
  // Bytes still buffered here would otherwise reach the output after the child's own.
  flush_standard_output();
  std::string program = find_program(name);
  if (program.empty()) return -1;
  std::vector<char*> argv;
  // The pointers borrow from name and args, which outlive the spawn call.
  argv.push_back(const_cast<char*>(name.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

int wait_program(long pid) {
  if (pid <= 0) return -1;
  int status = 0;
  // A handled signal can interrupt the wait while the child still runs, so EINTR waits again.
  while (::waitpid(static_cast<pid_t>(pid), &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace host
