// The caller's terminal: keys from standard input, raw mode for the run, and
// the signals that stand in for Ctrl-Break and the lost connection.
#ifndef VOSTREL_HOST_TERMINAL_H_
#define VOSTREL_HOST_TERMINAL_H_

#include <csignal>

namespace host {

class KeySource {
 public:
  static constexpr int kNoByte = -1;      // nothing arrived within the timeout
  static constexpr int kEndOfInput = -2;  // no byte can ever come (end of file, hung up)

  enum class WaitResult { kByteWaiting, kTimedOut, kEndOfInput };

  virtual ~KeySource() = default;
  // Waits at most `timeout_ms` (0: do not wait) for one input byte.
  virtual int read_byte(int timeout_ms) = 0;
  // Waits the same way for a byte to arrive, without taking it: the next
  // read_byte gives it. kTimedOut also when a signal ended the wait.
  virtual WaitResult wait_for_byte(int timeout_ms) = 0;
};

// Standard input; when it is a terminal, its erase character reads as 08h.
KeySource& key_source();
// Puts another source in place (nullptr restores standard input).
void set_key_source(KeySource* replacement);

// Switches a terminal on standard input to raw input for the run (no echo,
// no line buffering, no signal keys, no literal-next, no flow control, CR
// kept), saving its settings first. Does nothing for other kinds of input.
// The settings also come back at exit() and on a crash (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGABRT, SIGQUIT), which then goes on as it would have.
// Until install_signal_handlers, SIGHUP and SIGTERM are noted as it notes
// them, and SIGINT puts the settings back and ends the process.
void start_terminal();
// Puts the saved settings back; safe to call more than once.
void restore_terminal();

// SIGINT sets *break_flag; SIGHUP and SIGTERM are noted for the key waits.
// A second SIGTERM, for a program held up outside a key wait, restores the
// terminal and ends the process at once with exit code 0.
void install_signal_handlers(volatile std::sig_atomic_t* break_flag);
bool hangup_received();
// Counts SIGINTs since start, so that a wait can tell that a break came.
unsigned interrupt_generation();
bool terminate_received();

// Test hooks for the two notes above.
void set_hangup_received(bool value);
void set_terminate_received(bool value);

}  // namespace host

#endif  // VOSTREL_HOST_TERMINAL_H_
