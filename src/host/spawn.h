// Running the converter: no shell, an argument vector, looked up first on
// PATH and then beside the running executable (never the current directory).
#ifndef VOSTREL_HOST_SPAWN_H_
#define VOSTREL_HOST_SPAWN_H_

#include <string>
#include <vector>

namespace host {

// Finds `name` as described above; empty when it is nowhere.
std::string find_program(const std::string& name);

// Starts `name` with `args` (not counting argv[0]), waits for it, and returns
// its exit status, or -1 when it could not be started or did not exit.
// Standard output is flushed first.
int run_program(const std::string& name, const std::vector<std::string>& args);

// The same in two halves, so that several programs can run at once: the
// started program's process id, or -1 when it could not be started; then its
// exit status, or -1 when it did not exit (and for -1).
long start_program(const std::string& name, const std::vector<std::string>& args);
int wait_program(long pid);

}  // namespace host

#endif  // VOSTREL_HOST_SPAWN_H_
