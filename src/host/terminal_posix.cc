#include "host/terminal.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <initializer_list>

#include "host/sink.h"
#include "host/terminal_half.h"

namespace host {
namespace {

volatile std::sig_atomic_t* break_target = nullptr;
volatile std::sig_atomic_t hangup_flag = 0;
volatile std::sig_atomic_t interrupt_count = 0;
volatile std::sig_atomic_t terminate_flag = 0;

// Set while the terminal runs with the raw settings and `saved_settings` holds
// the caller's own; read by the signal handlers.
volatile std::sig_atomic_t terminal_saved = 0;
termios saved_settings{};

// Puts the caller's settings back; safe inside a signal handler. TCSANOW, so
// that neither a stalled output nor typed-ahead input holds it up or is lost.
void put_settings_back() {
  if (!terminal_saved) return;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_settings);
  terminal_saved = 0;
}

void on_interrupt(int) {
  interrupt_count = interrupt_count + 1;
  if (break_target) *break_target = 1;
}
void on_hangup(int) { hangup_flag = 1; }
// The first request is noted for the next key wait, which ends the run as a
// lost connection does. A second one ends the process at once, for a program
// held up somewhere else.
void on_terminate(int) {
  if (terminate_flag) {
    put_settings_back();
    ::_exit(0);
  }
  terminate_flag = 1;
}
// A crash leaves the terminal as the caller had it, then takes its usual course.
void on_fatal(int signal_number) {
  put_settings_back();
  ::raise(signal_number);
}

constexpr int FATAL_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};

void install_fatal_handlers() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  action.sa_handler = on_fatal;
  for (int s : FATAL_SIGNALS) ::sigaction(s, &action, nullptr);
}

// Until install_signal_handlers runs (the start-up before the session is
// loaded, with its usage key wait), a hang-up or terminate request is noted
// for that wait and a break ends the run as it would have, each with the
// terminal put back. Handlers already installed are left as they are.
void install_early_handlers() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  const struct {
    int signal_number;
    void (*handler)(int);
    unsigned flags;
  } early[] = {
      {SIGHUP, on_hangup, 0},
      {SIGTERM, on_terminate, 0},
      {SIGINT, on_fatal, SA_RESETHAND | SA_NODEFER},
  };
  for (const auto& e : early) {
    struct sigaction current {};
    if (::sigaction(e.signal_number, nullptr, &current) != 0 || current.sa_handler != SIG_DFL)
      continue;
    action.sa_handler = e.handler;
    action.sa_flags = static_cast<int>(e.flags);
    ::sigaction(e.signal_number, &action, nullptr);
  }
}

class StandardInput : public half::BufferedInput {
 public:
  WaitResult wait_for_byte(int timeout_ms) override {
    if (used_ < filled_) return WaitResult::kByteWaiting;
    if (at_end_) return WaitResult::kEndOfInput;
    pollfd pfd{STDIN_FILENO, POLLIN, 0};
    int rc = ::poll(&pfd, 1, timeout_ms < 0 ? 0 : timeout_ms);
    // A timeout, or a signal arrived: the caller checks its flags.
    if (rc <= 0) return WaitResult::kTimedOut;
    ssize_t n = ::read(STDIN_FILENO, buffer_, sizeof buffer_);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return WaitResult::kTimedOut;
    if (n <= 0) {
      at_end_ = true;
      return WaitResult::kEndOfInput;
    }
    used_ = 0;
    filled_ = static_cast<size_t>(n);
    return WaitResult::kByteWaiting;
  }

 private:
  // The terminal's erase character reads as 08h.
  int translate(unsigned char c) const override {
    if (terminal_saved && saved_settings.c_cc[VERASE] != _POSIX_VDISABLE &&
        c == saved_settings.c_cc[VERASE])
      return 0x08;
    return c;
  }
};

}  // namespace

KeySource& half::standard_input() {
  static StandardInput input;
  return input;
}

void start_terminal() {
  if (terminal_saved || !::isatty(STDIN_FILENO)) return;
  if (::tcgetattr(STDIN_FILENO, &saved_settings) != 0) return;
  termios raw = saved_settings;
  // No echo, no line buffering, no signal keys, no literal-next (IEXTEN), no
  // flow control, and CR, LF and every other byte arrive as typed.
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_iflag &=
      ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  static bool exit_hook_set = false;
  if (!exit_hook_set) {
    install_fatal_handlers();
    install_early_handlers();
    std::atexit(restore_terminal);  // also a path that calls exit() directly
    exit_hook_set = true;
  }
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) terminal_saved = 1;
}

void restore_terminal() { put_settings_back(); }

void install_signal_handlers(volatile std::sig_atomic_t* break_flag) {
  break_target = break_flag;
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a waiting poll returns so the flags are seen
  action.sa_handler = on_interrupt;
  ::sigaction(SIGINT, &action, nullptr);
  action.sa_handler = on_hangup;
  ::sigaction(SIGHUP, &action, nullptr);
  action.sa_handler = on_terminate;
  ::sigaction(SIGTERM, &action, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
}

unsigned interrupt_generation() { return static_cast<unsigned>(interrupt_count); }
bool hangup_received() { return hangup_flag != 0; }
bool terminate_received() { return terminate_flag != 0; }
void set_hangup_received(bool value) { hangup_flag = value ? 1 : 0; }
void set_terminate_received(bool value) { terminate_flag = value ? 1 : 0; }

void write_standard_output(const char* data, size_t length) {
  while (length > 0) {
    ssize_t n = ::write(STDOUT_FILENO, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // errors of standard output are not reported
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
}

}  // namespace host
