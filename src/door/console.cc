// Attribute-coded console output: the Ctrl-A code set, the attribute in
// force, the line state and the screen pause. The only code that writes
// ANSI escape sequences: the line editor moves the cursor through the
// controls here, and the converter runs a console of its own.
#include "door/console.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "door/session.h"

ConsoleState console;

namespace {

constexpr size_t FORMAT_BUFFER_SIZE = 1024;
constexpr uint8_t NORMAL_ATTR = 7;

// ANSI colour number of each PC colour number.
constexpr char ANSI_COLOUR[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

// Reduces an attribute to black and white for a monochrome ANSI terminal.
uint8_t monochrome(uint8_t a) {
  uint8_t fore = a & 0x07;
  uint8_t back = a & 0x70;
  if (fore) fore = 0x07;
  if (back) back = 0x70;
  if (fore && back) fore = 0;
  return static_cast<uint8_t>((a & 0x88) | fore | back);
}

// What a Ctrl-A code does. The codes are read without regard to case.
enum class CodeAction : uint8_t {
  NONE,
  FOREGROUND,  // the colour of `value`
  BACKGROUND,  // the colour of `value`
  HIGH_INTENSITY,
  BLINK,
  NORMAL,
  NORMAL_IF_ANY,  // normal when the attribute has any of the bits of `value`
  CLEAR_SCREEN,
  PAUSE,
};

struct CtrlACode {
  char code;
  CodeAction action;
  uint8_t value;
};

constexpr CtrlACode CTRL_A_CODES[] = {
    {'K', CodeAction::FOREGROUND, 0},
    {'B', CodeAction::FOREGROUND, 1},
    {'G', CodeAction::FOREGROUND, 2},
    {'C', CodeAction::FOREGROUND, 3},
    {'R', CodeAction::FOREGROUND, 4},
    {'M', CodeAction::FOREGROUND, 5},
    {'Y', CodeAction::FOREGROUND, 6},
    {'W', CodeAction::FOREGROUND, 7},
    {'0', CodeAction::BACKGROUND, 0},
    {'4', CodeAction::BACKGROUND, 1},
    {'2', CodeAction::BACKGROUND, 2},
    {'6', CodeAction::BACKGROUND, 3},
    {'1', CodeAction::BACKGROUND, 4},
    {'5', CodeAction::BACKGROUND, 5},
    {'3', CodeAction::BACKGROUND, 6},
    {'7', CodeAction::BACKGROUND, 7},
    {'H', CodeAction::HIGH_INTENSITY, 0},
    {'I', CodeAction::BLINK, 0},
    {'N', CodeAction::NORMAL, 0},
    // Off with the intensity, the blinking and the background; off with the
    // blinking and the background.
    {'-', CodeAction::NORMAL_IF_ANY, 0xF8},
    {'_', CodeAction::NORMAL_IF_ANY, 0xF0},
    {'L', CodeAction::CLEAR_SCREEN, 0},
    {'P', CodeAction::PAUSE, 0},
};

// The codes by their byte, both cases of a letter alike.
constexpr auto CODE_BY_BYTE = [] {
  std::array<CtrlACode, 128> table{};
  for (const CtrlACode& entry : CTRL_A_CODES) {
    auto c = static_cast<unsigned char>(entry.code);
    table[c] = entry;
    if (c >= 'A' && c <= 'Z') table[c + 32] = entry;
  }
  return table;
}();

// The attribute a code asks for, or -1 when it asks for none.
int requested_attr(const CtrlACode& entry, uint8_t a) {
  switch (entry.action) {
    case CodeAction::FOREGROUND:
      return (a & 0xF8) | entry.value;
    case CodeAction::BACKGROUND:
      return (a & 0x8F) | (entry.value << 4);
    case CodeAction::HIGH_INTENSITY:
      return a | 0x08;
    case CodeAction::BLINK:
      return a | 0x80;
    case CodeAction::NORMAL:
      return NORMAL_ATTR;
    case CodeAction::NORMAL_IF_ANY:
      return (a & entry.value) ? NORMAL_ATTR : -1;
    default:
      return -1;
  }
}

void vformat_into(char* buffer, const char* format, va_list args) {
  int n = std::vsnprintf(buffer, FORMAT_BUFFER_SIZE, format, args);
  if (n < 0) buffer[0] = '\0';
}

}  // namespace

void ConsoleState::reset() {
  current_attr = 0;
  line_count = 0;
  std::memset(line_text, 0, sizeof line_text);
  line_length = 0;
  line_start_attr = 0;
  abort_flag = 0;
  paging_held = false;
  sink = nullptr;
  pause_hook = nullptr;
  terminal = ConsoleTerminal{};
}

// The one line-state rule. A line feed counts a line and a form feed starts
// the screen over, both emptying the line; a backspace takes back a place;
// every other character takes the next place of line_text, which starts over
// where it is full. A screen of fewer than two rows is not paged; otherwise
// the count reaching the last row completes the screen and starts it over.
size_t ConsoleState::keep_line_state(const char* text, size_t length, bool codes_end_run,
                                     bool& pause) {
  // The counts are kept in locals over the run and stored once at its end.
  char* line = line_text;
  unsigned length_now = line_length;
  uint8_t count = line_count;
  // No 8-bit count equals 256.
  const uint8_t rows = screen_rows();
  const unsigned full = rows >= 2 ? rows - 1u : 256u;
  bool starts_line = false;
  pause = false;
  size_t i = 0;
  while (i < length) {
    char c = text[i];
    if (!is_line_control(c) || (c == '\x01' && !codes_end_run)) {
      // Plain characters change no count: a tight loop over the run. Only
      // the first of them can find the line empty. A screen that is full
      // already pauses after the first.
      if (length_now == 0) starts_line = true;
      do {
        if (length_now >= LINE_TEXT_SIZE) length_now = 0;
        line[length_now++] = text[i++];
      } while (count != full && i < length && !is_line_control(text[i]));
    } else {
      if (c == '\n') {
        ++count;
        length_now = 0;
      } else if (c == '\f') {
        count = 0;
        length_now = 0;
      } else if (c == '\b') {
        if (length_now > 0) --length_now;
      } else {
        break;  // a code
      }
      ++i;
    }
    if (count == full) {
      count = 0;
      pause = true;
      break;
    }
  }
  // No code comes within the run, so the attribute is the same throughout.
  if (starts_line) line_start_attr = current_attr;
  line_length = static_cast<uint16_t>(length_now);
  line_count = count;
  return i;
}

void ConsoleState::pause_for_screen() {
  if (!paging_held && pause_hook) pause_hook();
}

void ConsoleState::out_char(char c) {
  output().put(&c, 1);
  bool pause = false;
  keep_line_state(&c, 1, false, pause);
  if (pause) pause_for_screen();
}

void ConsoleState::out_text(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    if (abort_flag) return;
    if (text[i] == '\x01') {
      if (i + 1 == text.size()) return;
      apply_ctrl_a(text[i + 1]);
      i += 2;
      continue;
    }
    // The characters up to the next code go to the sink in one piece: a
    // call per character costs more than all the rest of the output. The
    // line state comes out as out_char keeps it, with a pause right after
    // the character that completes the screen. abort_flag is looked at
    // again after such a piece.
    bool pause = false;
    size_t taken = keep_line_state(text.data() + i, text.size() - i, true, pause);
    output().put(text.data() + i, taken);
    i += taken;
    if (pause) pause_for_screen();
  }
}

void ConsoleState::out_plain(std::string_view text) {
  if (abort_flag || text.empty()) return;
  size_t plain = 0;
  while (plain < text.size() && !is_line_control(text[plain])) ++plain;
  size_t backspaces = plain;
  while (backspaces < text.size() && text[backspaces] == '\b') ++backspaces;
  // A screen that is full already pauses after the first character.
  const uint8_t rows = screen_rows();
  if (backspaces != text.size() || (rows >= 2 && line_count == rows - 1u)) {
    out_text(text);
    return;
  }
  output().put(text.data(), text.size());
  unsigned length = line_length;
  append_to_line(text.data(), plain, current_attr, length);
  const size_t back = text.size() - plain;
  line_length = static_cast<uint16_t>(length > back ? length - back : 0);
}

void ConsoleState::append_wrapping(const char* from, size_t count, unsigned& length) {
  while (count > 0) {
    if (length >= LINE_TEXT_SIZE) length = 0;
    size_t piece = LINE_TEXT_SIZE - length < count ? LINE_TEXT_SIZE - length : count;
    std::memcpy(line_text + length, from, piece);
    length += static_cast<unsigned>(piece);
    from += piece;
    count -= piece;
  }
}

void ConsoleState::out_raw(std::string_view text) {
  for (char c : text) out_char(c);
}

void ConsoleState::set_attr(uint8_t a) {
  const uint8_t flags = term_flags();
  if (!(flags & TERM_ANSI)) return;
  if (!(flags & TERM_COLOR)) a = monochrome(a);
  uint8_t from = current_attr;
  if (a == from) return;
  // The sequences are gathered and written as one text, the way they would
  // come out one after another (a run writes a great many). The attribute in
  // force changes once they are written, so that a line they begin starts
  // with the attribute that was in force before them.
  char sequences[20];
  size_t n = 0;
  auto add = [&](char kind, char code) {
    sequences[n++] = '\x1b';
    sequences[n++] = '[';
    if (kind != '\0') sequences[n++] = kind;
    sequences[n++] = code;
    sequences[n++] = 'm';
  };
  if ((!(a & 0x08) && (from & 0x08)) || (!(a & 0x80) && (from & 0x80)) || a == NORMAL_ATTR) {
    add('\0', '0');
    from = NORMAL_ATTR;
  }
  if (a != NORMAL_ATTR) {
    if ((a & 0x80) && !(from & 0x80)) add('\0', '5');
    if ((a & 0x08) && !(from & 0x08)) add('\0', '1');
    if ((a & 0x07) != (from & 0x07)) add('3', ANSI_COLOUR[a & 0x07]);
    if ((a & 0x70) != (from & 0x70)) add('4', ANSI_COLOUR[(a >> 4) & 0x07]);
  }
  out_text({sequences, n});
  current_attr = a;
}

void ConsoleState::clear_screen() {
  if (term_flags() & TERM_ANSI) {
    out_text("\x1b[2J");
  } else {
    out_char('\f');  // on this host the form feed is all the local screen gets
  }
  line_count = 0;
}

bool code_sets_attribute_only(char code) {
  const auto c = static_cast<unsigned char>(code);
  if (c >= 0x7F) return false;  // a cursor move
  const CodeAction action = CODE_BY_BYTE[c].action;
  return action != CodeAction::CLEAR_SCREEN && action != CodeAction::PAUSE;
}

void ConsoleState::apply_ctrl_a(char code) {
  unsigned char c = static_cast<unsigned char>(code);
  if (c >= 0x7F) {
    unsigned n = c - 127u;
    if (term_flags() & TERM_ANSI) {
      char sequence[8];
      int length = std::snprintf(sequence, sizeof sequence, "\x1b[%uC", n);
      out_text({sequence, static_cast<size_t>(length)});
    } else {
      for (unsigned i = 0; i < n; ++i) out_char(' ');
    }
    return;
  }
  const CtrlACode& entry = CODE_BY_BYTE[c];
  if (entry.action == CodeAction::CLEAR_SCREEN) {
    clear_screen();
  } else if (entry.action == CodeAction::PAUSE) {
    if (pause_hook) pause_hook();
  } else {
    int requested = requested_attr(entry, current_attr);
    if (requested >= 0) set_attr(static_cast<uint8_t>(requested));
  }
}

namespace {

// A control sequence of the introducer, a count and a final byte.
void write_counted(ConsoleState& state, int count, char final_byte) {
  if (count <= 0) return;
  char sequence[16];
  int length = std::snprintf(sequence, sizeof sequence, "\x1b[%d%c", count, final_byte);
  state.out_raw({sequence, static_cast<size_t>(length)});
}

}  // namespace

void ConsoleState::cursor_left(int columns) { write_counted(*this, columns, 'D'); }
void ConsoleState::cursor_right(int columns) { write_counted(*this, columns, 'C'); }
void ConsoleState::cursor_step_left() { out_raw("\x1b[D"); }
void ConsoleState::cursor_step_right() { out_raw("\x1b[C"); }
void ConsoleState::save_cursor() { out_raw("\x1b[s"); }
void ConsoleState::restore_cursor() { out_raw("\x1b[u"); }
void ConsoleState::erase_to_end_of_line() { out_raw("\x1b[K"); }
void ConsoleState::reset_attributes() { out_raw("\x1b[0m"); }

void out_char(char c) { console.out_char(c); }

void out_str(const char* text) { console.out_text(std::string_view(text)); }

void out_str_raw(const char* text) { console.out_raw(std::string_view(text)); }

void out_printf(const char* format, ...) {
  char buffer[FORMAT_BUFFER_SIZE];
  va_list args;
  va_start(args, format);
  vformat_into(buffer, format, args);
  va_end(args);
  out_str(buffer);
}

void out_printf_raw(const char* format, ...) {
  char buffer[FORMAT_BUFFER_SIZE];
  va_list args;
  va_start(args, format);
  vformat_into(buffer, format, args);
  va_end(args);
  out_str_raw(buffer);
}

void direct_printf(const char* format, ...) {
  char buffer[FORMAT_BUFFER_SIZE];
  va_list args;
  va_start(args, format);
  vformat_into(buffer, format, args);
  va_end(args);
  (console.sink ? *console.sink : host::standard_output()).put(buffer, std::strlen(buffer));
}

void set_attr(uint8_t attr) { console.set_attr(attr); }

void clear_screen() { console.clear_screen(); }

void apply_ctrl_a(char code) { console.apply_ctrl_a(code); }

size_t visible_length(std::string_view text) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\0') break;
    if (text[i] == '\x01') {
      // The code character does not show either; a code at the very end of
      // the text ends it.
      if (i + 1 == text.size() || text[i + 1] == '\0') break;
      ++i;
      continue;
    }
    ++count;
  }
  return count;
}
