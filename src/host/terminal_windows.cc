// The Windows half of terminal.h and of the standard output's writes. A
// native door of the board gets its caller's keys on standard input, a
// pipe, and writes to standard output; a sysop's local test runs it in a
// console. The session ends with a console close (or log-off, shut-down),
// a Ctrl-Break event, or a broken pipe on either side.
#include "host/terminal.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/sink.h"
#include "host/terminal_half.h"
#include "host/windows_support.h"

namespace host {
namespace {

volatile std::sig_atomic_t* break_target = nullptr;
std::atomic<int> hangup_flag{0};
std::atomic<unsigned> interrupt_count{0};
std::atomic<int> terminate_flag{0};

// The console's input mode, while it runs raw and `saved_input_mode` holds
// the caller's own; the output mode likewise, where ANSI sequences had to
// be switched on for the run.
std::atomic<bool> input_saved{false};
DWORD saved_input_mode = 0;
std::atomic<bool> output_saved{false};
DWORD saved_output_mode = 0;

// Standard input and output carry bytes, as on POSIX: the C runtime's
// streams must not turn LF into CR LF nor stop reading at Ctrl-Z.
const bool binary_streams = [] {
  ::_setmode(::_fileno(stdin), _O_BINARY);
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
  return true;
}();

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

void put_modes_back() {
  if (input_saved.exchange(false))
    ::SetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), saved_input_mode);
  if (output_saved.exchange(false))
    ::SetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), saved_output_mode);
}

// The console's modes come back on a crash too; the crash then goes on.
LONG WINAPI on_crash(EXCEPTION_POINTERS*) {
  put_modes_back();
  return EXCEPTION_CONTINUE_SEARCH;
}
void on_abort(int signal_number) {
  put_modes_back();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

// Ends the process as an ended session does, once a stretch that must not
// stop half-way is through.
[[noreturn]] void end_process(UINT code) {
  while (session_end_held()) ::Sleep(10);
  put_modes_back();
  ::ExitProcess(code);
}

// Runs on a thread of its own. Ctrl-C (only where the console does not run
// raw, since raw input gives it as a byte) is the break; before the
// session's handlers are in place it ends the run, as it would have.
// Ctrl-Break is a request to end the session, noted for the next key wait;
// a second one ends the process at once. A close of the console, a log-off
// or a shut-down means the caller is gone: the key wait ends the session,
// and the system ends the process a few seconds after this returns, so it
// waits for the main thread meanwhile.
BOOL WINAPI on_control(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      if (!break_target) end_process(STATUS_CONTROL_C_EXIT);
      interrupt_count.fetch_add(1);
      *break_target = 1;
      ::SetEvent(wake_event());
      return TRUE;
    case CTRL_BREAK_EVENT:
      if (terminate_flag.exchange(1)) end_process(0);
      ::SetEvent(wake_event());
      return TRUE;
    default:
      hangup_flag = 1;
      ::SetEvent(wake_event());
      ::Sleep(4500);
      return TRUE;
  }
}

void install_control_handler() {
  static bool installed = false;
  if (installed) return;
  ::SetConsoleCtrlHandler(on_control, TRUE);
  installed = true;
}

enum class InputKind { kConsole, kPipe, kStream, kOther };

InputKind input_kind(HANDLE input) {
  if (is_console(input)) return InputKind::kConsole;
  return ::GetFileType(input) == FILE_TYPE_PIPE ? InputKind::kPipe : InputKind::kOther;
}

// A pipe that cannot be peeked at (wine gives a Unix pipe so): a thread of
// its own reads it, blocking, and hands the bytes over; a wait waits on the
// event that says they are there.
class StreamReader {
 public:
  explicit StreamReader(HANDLE input) : input_(input) {
    ::InitializeCriticalSection(&lock_);
    arrived_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = ::CreateThread(nullptr, 0, run, this, 0, nullptr);
    if (thread) {
      ::CloseHandle(thread);
    } else {
      ended_ = true;
    }
  }
  // Bytes waiting, or the end: taken into `to`, at most `room`; 0 and
  // `ended` false when nothing has come.
  size_t take(unsigned char* to, size_t room, bool& ended) {
    ::EnterCriticalSection(&lock_);
    size_t n = std::min(room, pending_.size());
    pending_.copy(reinterpret_cast<char*>(to), n);
    pending_.erase(0, n);
    ended = n == 0 && ended_;
    if (pending_.empty() && !ended_) ::ResetEvent(arrived_);
    ::LeaveCriticalSection(&lock_);
    return n;
  }
  HANDLE arrived() const { return arrived_; }

 private:
  static DWORD WINAPI run(void* self) {
    static_cast<StreamReader*>(self)->read_all();
    return 0;
  }
  void read_all() {
    char chunk[256];
    for (;;) {
      DWORD got = 0;
      bool ok = ::ReadFile(input_, chunk, sizeof chunk, &got, nullptr) && got > 0;
      ::EnterCriticalSection(&lock_);
      if (ok) {
        pending_.append(chunk, got);
      } else {
        ended_ = true;
      }
      ::SetEvent(arrived_);
      ::LeaveCriticalSection(&lock_);
      if (!ok) return;
      // Waits until the bytes are taken before it reads on, so that what
      // piles up stays bounded.
      while (has_pending()) ::Sleep(10);
    }
  }
  bool has_pending() {
    ::EnterCriticalSection(&lock_);
    bool any = !pending_.empty();
    ::LeaveCriticalSection(&lock_);
    return any;
  }

  HANDLE input_;
  CRITICAL_SECTION lock_;
  HANDLE arrived_ = nullptr;
  std::string pending_;
  bool ended_ = false;
};

// The PC keys that give no character, as the escape sequences of a
// terminal, which the key decoder reads the same way on either platform.
const char* sequence_for_key(WORD virtual_key) {
  switch (virtual_key) {
    case VK_UP:
      return "\x1b[A";
    case VK_DOWN:
      return "\x1b[B";
    case VK_RIGHT:
      return "\x1b[C";
    case VK_LEFT:
      return "\x1b[D";
    case VK_HOME:
      return "\x1b[H";
    case VK_END:
      return "\x1b[F";
    case VK_INSERT:
      return "\x1b[2~";
    case VK_DELETE:
      return "\x1b[3~";
    default:
      return nullptr;
  }
}

// How long one step of a wait on a pipe sleeps: PeekNamedPipe cannot wait,
// and a step this long costs no processor time worth measuring.
constexpr int PIPE_POLL_MS = 20;

class StandardInput : public half::BufferedInput {
 public:
  WaitResult wait_for_byte(int timeout_ms) override {
    if (used_ < filled_) return WaitResult::kByteWaiting;
    if (at_end_) return WaitResult::kEndOfInput;
    HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE) return end_of_input();
    InputKind kind = stream_ ? InputKind::kStream : input_kind(input);
    const ULONGLONG deadline = ::GetTickCount64() + static_cast<ULONGLONG>(std::max(timeout_ms, 0));
    const unsigned breaks_before = interrupt_count.load();
    for (;;) {
      switch (kind) {
        case InputKind::kPipe:
          if (WaitResult r; take_from_pipe(input, r)) return r;
          if (stream_) kind = InputKind::kStream;
          break;
        case InputKind::kStream:
          if (WaitResult r; take_from_stream(r)) return r;
          break;
        case InputKind::kConsole:
          if (take_from_console(input)) return WaitResult::kByteWaiting;
          break;
        case InputKind::kOther:
          return read_blocking(input);
      }
      // A control event ends the wait as a signal ends poll on POSIX.
      if (hangup_flag || terminate_flag || interrupt_count.load() != breaks_before)
        return WaitResult::kTimedOut;
      ULONGLONG now = ::GetTickCount64();
      if (now >= deadline) return WaitResult::kTimedOut;
      DWORD rest = static_cast<DWORD>(deadline - now);
      if (kind == InputKind::kConsole || kind == InputKind::kStream) {
        HANDLE both[2] = {kind == InputKind::kConsole ? input : stream_->arrived(), wake_event()};
        ::WaitForMultipleObjects(2, both, FALSE, rest);
      } else {
        ::WaitForSingleObject(wake_event(), std::min<DWORD>(rest, PIPE_POLL_MS));
      }
    }
  }

 private:
  WaitResult end_of_input() {
    at_end_ = true;
    return WaitResult::kEndOfInput;
  }

  WaitResult filled(DWORD count) {
    used_ = 0;
    filled_ = count;
    return WaitResult::kByteWaiting;
  }

  // True when the pipe gave an answer: bytes, or its end.
  bool take_from_pipe(HANDLE input, WaitResult& result) {
    DWORD available = 0;
    if (!::PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr)) {
      DWORD error = ::GetLastError();
      if (error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA ||
          error == ERROR_PIPE_NOT_CONNECTED || error == ERROR_INVALID_HANDLE) {
        result = end_of_input();  // the writer is gone
        return true;
      }
      stream_ = new StreamReader(input);  // lives as long as the process
      return false;
    }
    if (available == 0) return false;
    DWORD got = 0;
    DWORD want = std::min<DWORD>(available, sizeof buffer_);
    if (!::ReadFile(input, buffer_, want, &got, nullptr) || got == 0) {
      result = end_of_input();
      return true;
    }
    result = filled(got);
    return true;
  }

  bool take_from_stream(WaitResult& result) {
    bool ended = false;
    size_t n = stream_->take(buffer_, sizeof buffer_, ended);
    if (n > 0) {
      result = filled(static_cast<DWORD>(n));
      return true;
    }
    if (!ended) return false;
    result = end_of_input();
    return true;
  }

  // The key presses waiting on the console, as bytes; false when none gave one.
  bool take_from_console(HANDLE input) {
    DWORD events = 0;
    if (!::GetNumberOfConsoleInputEvents(input, &events) || events == 0) return false;
    INPUT_RECORD records[32];
    DWORD count = 0;
    if (!::ReadConsoleInputA(input, records, 32, &count)) return false;
    size_t out = 0;
    for (DWORD i = 0; i < count; ++i) {
      if (records[i].EventType != KEY_EVENT) continue;
      const KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
      if (!key.bKeyDown) continue;
      for (WORD repeat = 0; repeat < std::max<WORD>(key.wRepeatCount, 1); ++repeat) {
        unsigned char c = static_cast<unsigned char>(key.uChar.AsciiChar);
        const char* sequence = c ? nullptr : sequence_for_key(key.wVirtualKeyCode);
        if (c) {
          if (out < sizeof buffer_) buffer_[out++] = c;
        } else if (sequence) {
          for (const char* p = sequence; *p && out < sizeof buffer_; ++p)
            buffer_[out++] = static_cast<unsigned char>(*p);
        }
      }
    }
    if (out == 0) return false;
    filled(static_cast<DWORD>(out));
    return true;
  }

  // A file or device: a read does not wait for a caller, so it is read as it comes.
  WaitResult read_blocking(HANDLE input) {
    DWORD got = 0;
    if (!::ReadFile(input, buffer_, sizeof buffer_, &got, nullptr) || got == 0)
      return end_of_input();
    return filled(got);
  }

  StreamReader* stream_ = nullptr;
};

}  // namespace

KeySource& half::standard_input() {
  static StandardInput input;
  return input;
}

void start_terminal() {
  (void)binary_streams;
  HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  if (input_saved || !is_console(input)) return;
  DWORD mode = 0;
  if (!::GetConsoleMode(input, &mode)) return;
  static bool exit_hook_set = false;
  if (!exit_hook_set) {
    ::SetUnhandledExceptionFilter(on_crash);
    std::signal(SIGABRT, on_abort);
    install_control_handler();
    std::atexit(restore_terminal);  // also a path that calls exit() directly
    exit_hook_set = true;
  }
  saved_input_mode = mode;
  // No echo, no line buffering, and Ctrl-C arrives as a byte; the window's
  // own events (size, mouse) are not asked for.
  DWORD raw =
      mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT |
                                 ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT);
  if (::SetConsoleMode(input, raw)) input_saved = true;
  // The program's colours are ANSI sequences, which a console shows only
  // with its terminal processing on.
  HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD output_mode = 0;
  if (is_console(output) && ::GetConsoleMode(output, &output_mode) &&
      (output_mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0) {
    saved_output_mode = output_mode;
    if (::SetConsoleMode(output, output_mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING))
      output_saved = true;
  }
}

void restore_terminal() { put_modes_back(); }

void install_signal_handlers(volatile std::sig_atomic_t* break_flag) {
  break_target = break_flag;
  install_control_handler();
}

unsigned interrupt_generation() { return interrupt_count.load(); }
bool hangup_received() { return hangup_flag != 0; }
bool terminate_received() { return terminate_flag != 0; }
void set_hangup_received(bool value) { hangup_flag = value ? 1 : 0; }
void set_terminate_received(bool value) { terminate_flag = value ? 1 : 0; }

void write_standard_output(const char* data, size_t length) {
  (void)binary_streams;
  HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  while (length > 0) {
    DWORD put = 0;
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(length, 1u << 20));
    if (!::WriteFile(output, data, chunk, &put, nullptr) || put == 0) {
      DWORD error = ::GetLastError();
      // The pipe to the board is gone: so is the caller.
      if (error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA) hangup_flag = 1;
      return;  // errors of standard output are not reported
    }
    data += put;
    length -= put;
  }
}

}  // namespace host
