// The Windows half of spawn.h: the converter looked for beside the running
// program first, then on PATH (never in the current folder, which a plain
// CreateProcessW or a command processor would search first), and started
// with CreateProcessW on a command line quoted by the rules its C runtime
// splits it by.
#include "host/spawn.h"

#include <windows.h>

#include <cstdlib>
#include <vector>

#include "host/argument_quoting.h"
#include "host/files.h"
#include "host/sink.h"
#include "host/windows_support.h"

namespace host {
namespace {

std::string executable_directory() {
  std::wstring buffer(32768, L'\0');
  DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  if (n == 0 || n >= buffer.size()) return {};
  buffer.resize(n);
  std::string path = narrow_text(buffer);
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A folder of PATH that names one place wherever the program runs: a drive
// and its root ("C:\..."), or a network share ("\\server\...").
bool is_absolute_folder(const std::string& folder) {
  bool drive = folder.size() >= 3 && folder[1] == ':' && (folder[2] == '\\' || folder[2] == '/');
  bool share = folder.size() >= 2 && (folder[0] == '\\' || folder[0] == '/') &&
               (folder[1] == '\\' || folder[1] == '/');
  return drive || share;
}

// The program file for `name` in `folder`: the name as given, or with
// ".exe" when it has no extension of its own.
std::string program_in(const std::string& folder, const std::string& name) {
  std::string candidate = folder + name;
  if (is_plain_file(candidate)) return candidate;
  if (name.find('.') == std::string::npos && is_plain_file(candidate + ".exe"))
    return candidate + ".exe";
  return {};
}

struct Started {
  DWORD id;
  HANDLE process;
};
std::vector<Started> started;

// The standard handles, made inheritable for the child alone; closed again
// once it has started.
struct ChildHandles {
  ChildHandles() {
    const DWORD which[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int i = 0; i < 3; ++i) {
      HANDLE own = ::GetStdHandle(which[i]);
      if (own == nullptr || own == INVALID_HANDLE_VALUE ||
          !::DuplicateHandle(::GetCurrentProcess(), own, ::GetCurrentProcess(), &handles[i], 0,
                             TRUE, DUPLICATE_SAME_ACCESS))
        handles[i] = nullptr;
    }
  }
  ~ChildHandles() {
    for (HANDLE h : handles)
      if (h) ::CloseHandle(h);
  }
  ChildHandles(const ChildHandles&) = delete;
  ChildHandles& operator=(const ChildHandles&) = delete;
  HANDLE handles[3] = {nullptr, nullptr, nullptr};
};

}  // namespace

std::string find_program(const std::string& name) {
  if (name.empty() || name.find_first_of("\\/:") != std::string::npos) return {};
  std::string beside = executable_directory();
  if (!beside.empty()) {
    std::string found = program_in(beside, name);
    if (!found.empty()) return found;
  }
  if (const char* path = std::getenv("PATH")) {
    std::string list(path);
    size_t pos = 0;
    while (pos <= list.size()) {
      size_t semicolon = list.find(';', pos);
      std::string folder =
          list.substr(pos, semicolon == std::string::npos ? std::string::npos : semicolon - pos);
      if (is_absolute_folder(folder)) {
        if (folder.back() != '\\' && folder.back() != '/') folder.push_back('\\');
        std::string found = program_in(folder, name);
        if (!found.empty()) return found;
      }
      if (semicolon == std::string::npos) break;
      pos = semicolon + 1;
    }
  }
  return {};
}

long start_program(const std::string& name, const std::vector<std::string>& args) {
  flush_standard_output();
  std::string program = find_program(name);
  if (program.empty()) return -1;
  std::vector<std::string> arguments{name};
  arguments.insert(arguments.end(), args.begin(), args.end());
  std::wstring line = wide_path(command_line(arguments));
  ChildHandles child;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = child.handles[0];
  startup.hStdOutput = child.handles[1];
  startup.hStdError = child.handles[2];
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(wide_path(program).c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        nullptr, &startup, &info))
    return -1;
  ::CloseHandle(info.hThread);
  started.push_back({info.dwProcessId, info.hProcess});
  return static_cast<long>(info.dwProcessId);
}

int wait_program(long pid) {
  if (pid <= 0) return -1;
  for (auto it = started.begin(); it != started.end(); ++it) {
    if (it->id != static_cast<DWORD>(pid)) continue;
    HANDLE process = it->process;
    started.erase(it);
    DWORD code = 0;
    bool ended = ::WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0 &&
                 ::GetExitCodeProcess(process, &code);
    ::CloseHandle(process);
    // An exception's status (0xC0000005 and the like) is no exit code.
    return ended && code <= 255 ? static_cast<int>(code) : -1;
  }
  return -1;
}

}  // namespace host
