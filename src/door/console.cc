// Attribute-coded console output: the Ctrl-A code set, the attribute in
// force, the line state and the screen pause. The only code that writes
// ANSI escape sequences; the converter uses it too.
#include "door/console.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "door/session.h"

ConsoleState console;

void reset_console() {
  console.current_attr = 0;
  console.line_count = 0;
  std::memset(console.line_text, 0, sizeof console.line_text);
  console.line_length = 0;
  console.line_start_attr = 0;
  console.abort_flag = 0;
  console.paging_held = false;
  console.sink = nullptr;
  console.pause_hook = nullptr;
}

namespace {

constexpr size_t FORMAT_BUFFER_SIZE = 1024;

// ANSI colour number of each PC colour number.
constexpr char ANSI_COLOUR[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

host::ByteSink& sink() { return console.sink ? *console.sink : host::standard_output(); }

// Reduces an attribute to black and white for a monochrome ANSI terminal.
uint8_t monochrome(uint8_t a) {
  uint8_t fore = a & 0x07;
  uint8_t back = a & 0x70;
  if (fore) fore = 0x07;
  if (back) back = 0x70;
  if (fore && back) fore = 0;
  return static_cast<uint8_t>((a & 0x88) | fore | back);
}

// The attribute a code asks for, or -1 when the code is no attribute code.
int requested_attr(char upper, uint8_t a) {
  auto fore = [a](int colour) { return (a & 0xF8) | colour; };
  auto back = [a](int colour) { return (a & 0x8F) | (colour << 4); };
  switch (upper) {
    case 'K':
      return fore(0);
    case 'B':
      return fore(1);
    case 'G':
      return fore(2);
    case 'C':
      return fore(3);
    case 'R':
      return fore(4);
    case 'M':
      return fore(5);
    case 'Y':
      return fore(6);
    case 'W':
      return fore(7);
    case '0':
      return back(0);
    case '4':
      return back(1);
    case '2':
      return back(2);
    case '6':
      return back(3);
    case '1':
      return back(4);
    case '5':
      return back(5);
    case '3':
      return back(6);
    case '7':
      return back(7);
    case 'H':
      return a | 0x08;
    case 'I':
      return a | 0x80;
    case 'N':
      return 7;
    case '-':
      return (a & 0xF8) ? 7 : -1;
    case '_':
      return (a & 0xF0) ? 7 : -1;
    default:
      return -1;
  }
}

void vformat_into(char* buffer, const char* format, va_list args) {
  int n = std::vsnprintf(buffer, FORMAT_BUFFER_SIZE, format, args);
  if (n < 0) buffer[0] = '\0';
}

}  // namespace

namespace {

// A screen of fewer than two rows is not paged: the test would fire at once.
bool screen_full() {
  return session.screen_rows >= 2 && console.line_count == session.screen_rows - 1;
}

// Keeps the line state for a character that has been written; true when it
// completes a screenful, so that the pause is due.
bool keep_line_state(char c) {
  switch (c) {
    case '\n':
      ++console.line_count;
      console.line_length = 0;
      break;
    case '\f':
      console.line_count = 0;
      console.line_length = 0;
      break;
    case '\b':
      if (console.line_length > 0) --console.line_length;
      break;
    default:
      if (console.line_length == 0) console.line_start_attr = console.current_attr;
      if (console.line_length >= LINE_TEXT_SIZE) console.line_length = 0;
      console.line_text[console.line_length++] = c;
      break;
  }
  if (screen_full()) {
    console.line_count = 0;
    return true;
  }
  return false;
}

// The characters whose line state is more than a place in line_text; the
// code byte ends a run.
constexpr auto is_control = [] {
  std::array<bool, 256> control{};
  for (unsigned char c : {'\x01', '\n', '\f', '\b'}) control[c] = true;
  return control;
}();

// keep_line_state for the characters of `text` up to the first code, one by
// one, stopping right after a character that completes the screen (`pause`
// is then set). Returns how many characters it took.
size_t keep_run_line_state(const char* text, size_t length, bool& pause) {
  // Locals, as the stores into line_text could otherwise change anything.
  char* line = console.line_text;
  unsigned line_length = console.line_length;
  uint8_t line_count = console.line_count;
  // A screen of fewer than two rows is not paged; no 8-bit count equals 256.
  const unsigned full = session.screen_rows >= 2 ? session.screen_rows - 1u : 256u;
  bool starts_line = false;
  pause = false;
  size_t i = 0;
  while (i < length) {
    char c = text[i];
    if (!is_control[static_cast<unsigned char>(c)]) {
      // Plain characters change no count: a tight loop over the run, with
      // the line text starting over where it is full. Only the first of them
      // can find the line empty. A screen that is full already pauses after
      // the first.
      if (line_length == 0) starts_line = true;
      do {
        if (line_length >= LINE_TEXT_SIZE) line_length = 0;
        line[line_length++] = text[i++];
      } while (line_count != full && i < length &&
               !is_control[static_cast<unsigned char>(text[i])]);
    } else {
      if (c == '\n') {
        ++line_count;
        line_length = 0;
      } else if (c == '\f') {
        line_count = 0;
        line_length = 0;
      } else if (c == '\b') {
        if (line_length > 0) --line_length;
      } else {
        break;  // a code
      }
      ++i;
    }
    if (line_count == full) {
      line_count = 0;
      pause = true;
      break;
    }
  }
  // No code comes within the run, so the attribute is the same throughout.
  if (starts_line) console.line_start_attr = console.current_attr;
  console.line_length = static_cast<uint16_t>(line_length);
  console.line_count = line_count;
  return i;
}

void pause_for_screen() {
  if (!console.paging_held && console.pause_hook) console.pause_hook();
}

}  // namespace

void out_char(char c) {
  sink().write(&c, 1);
  if (keep_line_state(c)) pause_for_screen();
}

void out_text(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    if (console.abort_flag) return;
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
    size_t taken = keep_run_line_state(text.data() + i, text.size() - i, pause);
    sink().write(text.data() + i, taken);
    i += taken;
    if (pause) pause_for_screen();
  }
}

void out_str(const char* text) { out_text(std::string_view(text)); }

void out_str_raw(const char* text) {
  for (; *text; ++text) out_char(*text);
}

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
  sink().write(buffer, std::strlen(buffer));
}

void set_attr(uint8_t a) {
  if (!has_ansi()) return;
  if (!(session.term_flags & TERM_COLOR)) a = monochrome(a);
  uint8_t from = console.current_attr;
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
  if ((!(a & 0x08) && (from & 0x08)) || (!(a & 0x80) && (from & 0x80)) || a == 7) {
    add('\0', '0');
    from = 7;
  }
  if (a != 7) {
    if ((a & 0x80) && !(from & 0x80)) add('\0', '5');
    if ((a & 0x08) && !(from & 0x08)) add('\0', '1');
    if ((a & 0x07) != (from & 0x07)) add('3', ANSI_COLOUR[a & 0x07]);
    if ((a & 0x70) != (from & 0x70)) add('4', ANSI_COLOUR[(a >> 4) & 0x07]);
  }
  out_text({sequences, n});
  console.current_attr = a;
}

void clear_screen() {
  if (has_ansi()) {
    out_printf("\x1b[2J");
  } else {
    out_char('\f');  // on this host the form feed is all the local screen gets
  }
  console.line_count = 0;
}

void apply_ctrl_a(char code) {
  unsigned char c = static_cast<unsigned char>(code);
  if (c >= 0x7F) {
    unsigned n = c - 127u;
    if (has_ansi()) {
      out_printf("\x1b[%uC", n);
    } else {
      for (unsigned i = 0; i < n; ++i) out_char(' ');
    }
    return;
  }
  char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : static_cast<char>(c);
  if (upper == 'L') {
    clear_screen();
  } else if (upper == 'P') {
    if (console.pause_hook) console.pause_hook();
  } else {
    int requested = requested_attr(upper, console.current_attr);
    if (requested >= 0) set_attr(static_cast<uint8_t>(requested));
  }
}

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
