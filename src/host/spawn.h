// Running the converter: no shell, an argument vector, looked up first on
// PATH and then beside the running executable (never the current directory).
// On Windows the folder of the running program comes first, then PATH, and
// a name without extension also finds NAME.exe.
#ifndef VOSTREL_HOST_SPAWN_H_
#define VOSTREL_HOST_SPAWN_H_

#include <string>
#include <vector>

namespace host {

// Finds `name` as described above; empty when it is nowhere.
std::string find_program(const std::string& name);

// Starts `name` with `args` (not counting argv[0]) without waiting for it,
// so that several programs can run at once: its process id, or -1 when it
// could not be started. Standard output is flushed first.
long start_program(const std::string& name, const std::vector<std::string>& args);
// The exit status of a program start_program started, once it has ended, or
// -1 when it did not exit (and for a pid of -1).
int wait_program(long pid);

}  // namespace host

#endif  // VOSTREL_HOST_SPAWN_H_
