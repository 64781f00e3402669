// The keyboard reader, the key waits with the session's limits, and the
// screen pause.
#include "door/keyboard.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "base/text_fields.h"
#include "door/console.h"
#include "door/key_decoder.h"
#include "door/node_message.h"
#include "door/program_exit.h"
#include "door/session.h"
#include "host/clock.h"
#include "host/sink.h"
#include "host/terminal.h"

KeyboardState keyboard;

void reset_keyboard() { keyboard = KeyboardState{}; }

namespace {

constexpr uint8_t CTRL_C = 0x03;
constexpr uint8_t CTRL_P = 0x10;
constexpr uint8_t CTRL_U = 0x15;
constexpr uint8_t CTRL_CARET = 0x1E;
constexpr uint8_t ESC = 0x1B;
constexpr uint8_t BELL = 0x07;

// A terminal's sequence may come in pieces; this long after its ESC it is complete.
constexpr int SEQUENCE_WAIT_MS = 20;
// Longest single wait for input, so that the limits are checked on time.
constexpr int KEY_WAIT_MS = 100;
constexpr int TIMESLICE_SLEEP_MS = 5;
constexpr int INACTIVITY_BELLS = 5;
// 8000h marks a number; larger values would not fit beside it.
constexpr uint16_t NUMBER_FLAG = 0x8000;
constexpr uint16_t NUMBER_MAX = 0x7FFF;

constexpr const char* PAUSE_PROMPT = "\x01_\x01r\x01h[Hit a key] ";

// The next input byte: read ahead first, then the key source.
int next_byte(int timeout_ms) {
  if (!keyboard.pending.empty()) {
    uint8_t b = keyboard.pending.front();
    keyboard.pending.pop_front();
    return b;
  }
  if (keyboard.input_ended) return host::KeySource::kEndOfInput;
  int b = host::key_source().read_byte(timeout_ms);
  if (b == host::KeySource::kEndOfInput) keyboard.input_ended = true;
  return b;
}

struct RawKey {
  uint8_t code = 0;  // 0: no key
  bool extended = false;
};

// Reads the key that is waiting, if any. An ESC that starts an extended-key
// sequence, complete within SEQUENCE_WAIT_MS, gives that key; otherwise the
// ESC is the key and the bytes after it are read again as they come.
RawKey read_waiting_key() {
  int first = next_byte(0);
  if (first < 0) return {};
  if (first != ESC) return {static_cast<uint8_t>(first), false};
  std::string sequence(1, static_cast<char>(ESC));
  const int64_t deadline = host::clock().monotonic_ms() + SEQUENCE_WAIT_MS;
  for (;;) {
    DecodedKey decoded = decode_extended_key(sequence);
    if (decoded.match == KeyMatch::kKey) return {decoded.key, true};
    if (decoded.match == KeyMatch::kNotKey) break;
    int64_t left = deadline - host::clock().monotonic_ms();
    int b = next_byte(static_cast<int>(std::max<int64_t>(left, 0)));
    if (b >= 0) {
      sequence.push_back(static_cast<char>(b));
    } else if (b == host::KeySource::kEndOfInput || left <= 0 ||
               host::clock().monotonic_ms() >= deadline) {
      break;  // (a signal may end the wait early: then the loop waits again)
    }
  }
  keyboard.pending.insert(keyboard.pending.begin(), sequence.begin() + 1, sequence.end());
  return {ESC, false};
}

// Blocks until input arrives, KEY_WAIT_MS pass, or a signal comes; what
// arrives stays with the key source for the next poll.
void wait_for_input() {
  host::flush_standard_output();
  if (!keyboard.pending.empty() || keyboard.input_ended) return;
  if (host::key_source().wait_for_byte(KEY_WAIT_MS) == host::KeySource::WaitResult::kEndOfInput)
    keyboard.input_ended = true;
}

// Seconds from `from` to `to` as a signed 32-bit difference; the clock set
// back counts as no time.
int32_t seconds_between(int64_t from, int64_t to) {
  auto difference = static_cast<int32_t>(static_cast<uint32_t>(to - from));
  return difference < 0 ? 0 : difference;
}

// Ends the program with a message that must not stop at a screen pause:
// that pause's key wait would check the same limit again.
[[noreturn]] void end_with_message(const char* text) {
  console.paging_held = true;
  out_str(text);
  end_program(0);
}

// Runs a node service from a key wait: the current line is saved and put
// back around it, the screen count starts over, and the key wait learns that
// the caller was busy.
template <typename Service>
void serve(Service service) {
  save_line();
  out_char('\n');
  service();
  out_char('\n');
  restore_line();
  console.line_count = 0;
  ++keyboard.services_run;
}

}  // namespace

void save_line() {
  if (keyboard.save_depth < LINE_SAVE_SLOTS) {
    SavedLine& slot = keyboard.saved_lines[keyboard.save_depth];
    size_t length = std::min<size_t>(console.line_length, LINE_TEXT_SIZE);
    slot.attr = console.line_start_attr;
    slot.end_attr = console.current_attr;
    std::memcpy(slot.text, console.line_text, length);
    slot.text[length] = '\0';
  }
  ++keyboard.save_depth;
}

void restore_line() {
  if (keyboard.save_depth == 0) return;
  --keyboard.save_depth;
  if (keyboard.save_depth >= LINE_SAVE_SLOTS) return;
  const SavedLine& slot = keyboard.saved_lines[keyboard.save_depth];
  set_attr(slot.attr);
  out_str(slot.text);
  // The text carries its attribute changes as escape sequences, which
  // out_str passes on without following them; without this the next
  // set_attr would skip a change the terminal still needs.
  if (session.term_flags & TERM_ANSI) console.current_attr = slot.end_attr;
}

uint8_t poll_key() {
  RawKey key = read_waiting_key();
  if (key.extended) return key.code;
  switch (key.code) {
    case CTRL_P:
    case CTRL_CARET:
      if (keyboard.dialog_running) return 0;
      keyboard.dialog_running = true;
      serve(send_node_message);
      keyboard.dialog_running = false;
      return 0;
    case CTRL_U:
      serve([] { list_nodes(true); });
      return 0;
    case CTRL_C:
      console.abort_flag = 1;
      return CTRL_C;
    default:
      break;
  }
  if (console.abort_flag) return CTRL_C;
  if (key.code == 0 && session.desqview_version != 0) release_timeslice();
  return key.code;
}

uint8_t get_key(uint16_t mode) {
  console.line_count = 0;
  console.abort_flag = 0;
  host::flush_standard_output();
  int64_t start = host::clock().calendar_seconds();
  bool warned = false;
  for (;;) {
    const unsigned services_before = keyboard.services_run;
    uint8_t key = poll_key();
    if (keyboard.services_run != services_before) {
      // The caller spent that time in a node service with key waits of its
      // own; counting it as idle would end an active session.
      start = host::clock().calendar_seconds();
      warned = false;
    }
    int32_t waited = seconds_between(start, host::clock().calendar_seconds());
    if (key != 0) {
      if (key != '\n')
        return (mode & KEY_UPPER) ? static_cast<uint8_t>(upper(static_cast<char>(key))) : key;
    } else {
      check_time_left();
      if (!warned && waited >= session.inactivity_warn_secs) {
        for (int i = 0; i < INACTIVITY_BELLS; ++i) out_char(static_cast<char>(BELL));
        warned = true;
      }
      check_connection();
    }
    if (waited >= session.inactivity_limit_secs) end_with_message("\r\nInactive too long.\r\n");
    if (key == 0) wait_for_input();
  }
}

uint16_t get_key_or_number(std::string& keys, uint16_t max) {
  for (char& c : keys) c = upper(c);
  const uint32_t limit = std::min(max, NUMBER_MAX);
  uint32_t value = 0;
  int digits = 0;
  for (;;) {
    uint8_t key = get_key(KEY_UPPER);
    if (limit != 0 && key >= 0x80) continue;
    if (digits == 0 && keys.find(static_cast<char>(key)) != std::string::npos) {
      out_char(static_cast<char>(key));
      set_attr(7);
      out_char('\n');
      return key;
    }
    if (key == '\r' && limit != 0) {
      set_attr(7);
      out_char('\n');
      return digits ? static_cast<uint16_t>(NUMBER_FLAG + value) : 0;
    }
    if (key == '\b' && digits > 0) {
      out_str("\b \b");
      value /= 10;
      --digits;
      continue;
    }
    if (key >= '0' && key <= '9' && limit != 0) {
      uint32_t digit = key - '0';
      if (value * 10 + digit > limit || (digit == 0 && digits == 0)) continue;
      value = value * 10 + digit;
      ++digits;
      out_char(static_cast<char>(key));
      if (value * 10 > limit) {
        set_attr(7);
        out_char('\n');
        return static_cast<uint16_t>(NUMBER_FLAG + value);
      }
    }
  }
}

void pause_screen() {
  console.line_count = 0;
  // Output is being skipped (Ctrl-C, the break signal), yet a line feed
  // written by character can still fill the screen. The prompt would not
  // show: a wait there would hold the caller up with nothing on the screen,
  // and its erasing would then take twelve characters of other text away.
  if (console.abort_flag) return;
  const uint8_t attr = console.current_attr;
  out_str(PAUSE_PROMPT);
  get_key(0);
  for (size_t i = visible_length(PAUSE_PROMPT); i > 0; --i) out_str("\b \b");
  set_attr(attr);
}

void check_time_left() {
  if (session.caller_level >= SYSOP_LEVEL) return;
  int32_t used = seconds_between(session.session_start, host::clock().calendar_seconds());
  if (used > session.seconds_left) end_with_message("\x01_\n\x01r\x01hTime's up.\n");
}

void check_connection() {
  // The status word of a DOS board cannot be read here: a hang-up signal
  // stands for its cleared bit 15. Input that can never come again, or the
  // request to terminate, ends the session the same way.
  if (host::terminate_received() || keyboard.input_ended) end_program(0);
  if (session.comm_port != 0 && host::hangup_received()) end_program(0);
}

void release_timeslice() { host::clock().sleep_ms(TIMESLICE_SLEEP_MS); }
