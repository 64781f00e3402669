// The console: its output state, kept for the whole run, and the
// attribute-coded output that every part of the program writes through. A
// console is an object: the program has one, over standard output and the
// caller's terminal, and the converter makes its own over a string. Here are
// the Ctrl-A interpreter, the attribute changes and the cursor controls; the
// writing of fixed texts and counters is in fixed_text.cc, of messages in
// message_plan.cc.
#ifndef VOSTREL_DOOR_CONSOLE_H_
#define VOSTREL_DOOR_CONSOLE_H_

#include <array>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "base/small_copy.h"
#include "door/fixed_text.h"
#include "door/session.h"
#include "host/sink.h"

// The terminal a console writes for. The program's console follows the
// session's terminal values as they are at each write; a console of its own
// is given fixed ones.
struct ConsoleTerminal {
  bool follows_session = true;
  uint8_t term_flags = 0;
  uint8_t screen_rows = 0;
};

class FixedMessage;

// The characters whose line state is more than a place in line_text (line
// feed, form feed, backspace) and the code byte, which ends a run of coded
// text.
inline constexpr auto LINE_CONTROL = [] {
  std::array<bool, 256> control{};
  for (unsigned char c : {'\x01', '\n', '\f', '\b'}) control[c] = true;
  return control;
}();
constexpr bool is_line_control(char c) { return LINE_CONTROL[static_cast<unsigned char>(c)]; }

struct ConsoleState {
  uint8_t current_attr = 0;
  uint8_t line_count = 0;
  char line_text[LINE_TEXT_SIZE] = {};
  uint16_t line_length = 0;
  uint8_t line_start_attr = 0;
  // Set by Ctrl-C and the break signal; silences out_str until the next key wait.
  volatile std::sig_atomic_t abort_flag = 0;
  // While set, no screen pause is made (the limit messages use this).
  bool paging_held = false;
  // Where the bytes go: buffered standard output unless replaced.
  host::ByteSink* sink = nullptr;
  // Called for a full screen and the pause code; nullptr makes no pause.
  void (*pause_hook)() = nullptr;
  ConsoleTerminal terminal;

  // Back to the program-start values; the state stays where it is, so that
  // the break signal's pointer to abort_flag holds.
  void reset();

  // Writes a text carrying out its Ctrl-A codes; stops while abort_flag is set.
  void out_text(std::string_view text);
  // Writes a fixed text as out_text(text.text()) would, leaving the whole
  // console state as it would; a copy of its rendering unless a screen
  // pause could come within it.
  void out_fixed(const FixedText& text);
  // Writes a text as out_text would, in one step when it holds no code and
  // no control character but backspaces after all its other characters
  // (a number and the backspaces back over it); in full otherwise.
  void out_plain(std::string_view text);
  // A counter written in place: `lead` as out_fixed writes it, then `text`
  // as out_plain writes it, the whole console state left as they leave it.
  // `text` is `digits` characters with no code and no control character,
  // then backspaces only (the number and the backspaces back over it); the
  // caller keeps to that, and it is not looked at byte by byte. One copy
  // unless a screen pause could come within it.
  void out_counter(const FixedText& lead, std::string_view text, size_t digits) {
    if (!counter_in_place(lead, text, digits)) out_counter_in_full(lead, text, digits);
  }
  // A message of fixed texts with a text that changes from call to call
  // between each two (a number, a name), written as out_fixed and out_plain
  // would write them in turn, the whole console state left as they leave it
  // (message_plan.h). `fills` holds one text fewer than the message.
  void out_message(const FixedMessage& message, std::span<const std::string_view> fills);
  // Writes every character as it is, whatever abort_flag says.
  void out_raw(std::string_view text);
  // Writes one character and keeps the line state and the screen pause.
  void out_char(char c);
  void set_attr(uint8_t attr);
  void clear_screen();
  void apply_ctrl_a(char code);

  // The cursor and line controls of an ANSI terminal, written as out_raw
  // writes. A count of 0 or less writes nothing: 0 would move one column on
  // most terminals.
  void cursor_left(int columns);
  void cursor_right(int columns);
  // One column, in the short form of the sequence.
  void cursor_step_left();
  void cursor_step_right();
  void save_cursor();
  void restore_cursor();
  void erase_to_end_of_line();
  // Back to the normal attribute, whatever is in force.
  void reset_attributes();

  uint8_t term_flags() const {
    return terminal.follows_session ? session.term_flags : terminal.term_flags;
  }
  uint8_t screen_rows() const {
    return terminal.follows_session ? session.screen_rows : terminal.screen_rows;
  }
  // Whether `line_feeds` more line feeds reach the end of a paged screen,
  // or one that is full already (which pauses after the next byte): a text
  // written in one copy must not, as the pause comes within it.
  bool pause_could_come(unsigned line_feeds) const {
    const uint8_t rows = screen_rows();
    return rows >= 2 && unsigned{line_count} + line_feeds >= rows - 1u;
  }

 private:
  host::ByteSink& output() { return sink ? *sink : host::standard_output(); }
  // Keeps the line state for characters of `text` that have been written,
  // stopping right after one that completes a screen (`pause` is then set).
  // When `codes_end_run`, a Ctrl-A byte ends the run untaken; otherwise it is
  // a character like any other. Returns how many characters it took.
  size_t keep_line_state(const char* text, size_t length, bool codes_end_run, bool& pause);
  void pause_for_screen();
  // The line state for `count` characters added to the line, written with
  // `attr` in force; `length` is the line length being kept.
  void append_to_line(const char* from, size_t count, uint8_t attr, unsigned& length);
  // The same for a text that reaches the end of line_text, which starts over there.
  void append_wrapping(const char* from, size_t count, unsigned& length);
  // The line state and attribute as the bytes of `r` leave them.
  void follow_rendering(const FixedText::Rendering& r, unsigned& length);
  // A counter whose lead was last found to write nothing from the attribute
  // in force is written here, inline, while that still holds: its digits
  // and backspaces straight into the sink's buffer, and onto the line only
  // the digits that stay on it. False when it cannot be (the lead or the
  // attribute another, a pause that could come, no room, the line's end).
  bool counter_in_place(const FixedText& lead, std::string_view text, size_t digits) {
    if (!lead.writes_nothing_from(current_attr, term_flags()) || abort_flag) return false;
    host::ByteSink& out = output();
    const size_t n = text.size();
    const unsigned length = line_length;
    if (pause_could_come(0) || n < 8 || n > 16 || out.free_space() < n ||
        length + digits > LINE_TEXT_SIZE) {
      return false;
    }
    copy_ends<uint64_t>(out.free_place(), text.data(), n);  // 8 to 16 bytes
    out.took(n);
    if (digits > 0 && length == 0) line_start_attr = current_attr;
    const size_t back = n - digits;
    if (digits > back) {
      const size_t stays = digits - back;
      // What lies past the line is never read: up to eight digits that
      // stay go on as one move of eight bytes where they fit.
      if (stays <= 8 && length + 8 <= LINE_TEXT_SIZE) {
        std::memcpy(line_text + length, text.data(), 8);
      } else {
        copy_small(line_text + length, text.data(), stays);
      }
      line_length = static_cast<uint16_t>(length + stays);
    } else {
      line_length = static_cast<uint16_t>(length > back - digits ? length - (back - digits) : 0);
    }
    return true;
  }
  void out_counter_in_full(const FixedText& lead, std::string_view text, size_t digits);
  // out_message piece by piece.
  void out_message_in_turn(const FixedMessage& message, std::span<const std::string_view> fills);
};

// Inline in every file that writes to the line: the usual case is a few moves.
inline void ConsoleState::append_to_line(const char* from, size_t count, uint8_t attr,
                                         unsigned& length) {
  if (count == 0) return;
  if (length == 0) line_start_attr = attr;
  if (length + count <= LINE_TEXT_SIZE) {  // the usual case
    std::memcpy(line_text + length, from, count);
    length += static_cast<unsigned>(count);
    return;
  }
  append_wrapping(from, count, length);
}

// The program's console.
extern ConsoleState console;

// --- Attribute-coded output on the program's console, by the names the
// rest of the program knows it (the fast paths and the counted text are
// ConsoleState's own) ---

// Formats into a buffer of 1024 characters (a longer result is cut) and
// writes it with out_str.
void out_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same, written with out_str_raw.
void out_printf_raw(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes a text carrying out its Ctrl-A codes; stops while abort_flag is set.
void out_str(const char* text);
// Writes straight to the console's stream, with no Ctrl-A codes and no line
// state: the few start-up and file messages that bypass the console.
void direct_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes every character as it is, whatever abort_flag says.
void out_str_raw(const char* text);
// Writes one character and keeps the line state and the screen pause.
void out_char(char c);
void set_attr(uint8_t attr);
void clear_screen();
void apply_ctrl_a(char code);
// Length of a text without its Ctrl-A code pairs.
size_t visible_length(std::string_view text);

// Whether a Ctrl-A code does no more than change the attribute (or
// nothing): no pause, no clear screen, no cursor move.
bool code_sets_attribute_only(char code);

#endif  // VOSTREL_DOOR_CONSOLE_H_
