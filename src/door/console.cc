// Attribute-coded console output: the Ctrl-A code set, the attribute in
// force, the line state and the screen pause. The only code that writes
// ANSI escape sequences; the converter uses it too.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "door/door.h"

ConsoleState console;

namespace {

constexpr size_t FORMAT_BUFFER_SIZE = 1024;

// ANSI colour number of each PC colour number.
constexpr char ANSI_COLOUR[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

host::ByteSink& sink() { return console.sink ? *console.sink : host::standard_output(); }

bool has_ansi() { return (session.term_flags & TERM_ANSI) != 0; }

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

void out_char(char c) {
  sink().write(&c, 1);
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
  // A screen of fewer than two rows is not paged: the test would fire at once.
  if (session.screen_rows >= 2 && console.line_count == session.screen_rows - 1) {
    console.line_count = 0;
    if (!console.paging_held && console.pause_hook) console.pause_hook();
  }
}

void out_text(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (console.abort_flag) return;
    if (text[i] == '\x01') {
      if (i + 1 == text.size()) return;
      apply_ctrl_a(text[++i]);
    } else {
      out_char(text[i]);
    }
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
  uint8_t& current = console.current_attr;
  if (a == current) return;
  if ((!(a & 0x08) && (current & 0x08)) || (!(a & 0x80) && (current & 0x80)) || a == 7) {
    out_printf("\x1b[0m");
    current = 7;
    if (a == 7) return;
  }
  if ((a & 0x80) && !(current & 0x80)) out_printf("\x1b[5m");
  if ((a & 0x08) && !(current & 0x08)) out_printf("\x1b[1m");
  if ((a & 0x07) != (current & 0x07)) out_printf("\x1b[3%cm", ANSI_COLOUR[a & 0x07]);
  if ((a & 0x70) != (current & 0x70)) out_printf("\x1b[4%cm", ANSI_COLOUR[(a >> 4) & 0x07]);
  current = a;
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
