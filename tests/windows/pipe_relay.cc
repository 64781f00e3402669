// pipe_relay PROGRAM [ARG...]: runs PROGRAM with its standard input on a
// pipe made here, on the Windows side, and passes this program's own
// standard input on to it, byte for byte, until that ends; standard output
// and error are this program's own. Under wine, a Windows program started
// from Linux gets a Unix pipe that PeekNamedPipe cannot look into; the
// board gives its doors a Windows pipe, and this gives the tests one.
#include <windows.h>

#include <string>
#include <vector>

#include "host/argument_quoting.h"
#include "host/windows_support.h"

namespace {

HANDLE pipe_in = nullptr;

DWORD WINAPI pass_on(void*) {
  HANDLE own = ::GetStdHandle(STD_INPUT_HANDLE);
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(own, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    DWORD put = 0;
    if (!::WriteFile(pipe_in, buffer, got, &put, nullptr)) break;
  }
  ::CloseHandle(pipe_in);  // the program reads the end of its input
  return 0;
}

HANDLE inheritable(HANDLE handle) {
  HANDLE copy = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS))
    return nullptr;
  return copy;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 125;
  std::vector<std::string> arguments(argv + 1, argv + argc);
  HANDLE pipe_out = nullptr;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  if (!::CreatePipe(&pipe_out, &pipe_in, &inherit, 0)) return 125;
  ::SetHandleInformation(pipe_in, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = pipe_out;
  startup.hStdOutput = inheritable(::GetStdHandle(STD_OUTPUT_HANDLE));
  startup.hStdError = inheritable(::GetStdHandle(STD_ERROR_HANDLE));
  std::wstring line = host::wide_path(host::command_line(arguments));
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(host::wide_path(arguments[0]).c_str(), line.data(), nullptr, nullptr, TRUE,
                        0, nullptr, nullptr, &startup, &info))
    return 126;
  ::CloseHandle(pipe_out);
  ::CloseHandle(startup.hStdOutput);
  ::CloseHandle(startup.hStdError);
  ::CloseHandle(info.hThread);
  HANDLE thread = ::CreateThread(nullptr, 0, pass_on, nullptr, 0, nullptr);
  if (thread) ::CloseHandle(thread);
  ::WaitForSingleObject(info.hProcess, INFINITE);
  DWORD code = 1;
  ::GetExitCodeProcess(info.hProcess, &code);
  return static_cast<int>(code);
}
