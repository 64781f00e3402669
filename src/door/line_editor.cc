// The line editor: one line typed at the caller's terminal. An ANSI caller
// gets cursor movement, insert mode and word deletion; any other caller a
// plain line with backspace, the cursor always at its end.
//
// Only characters of 20h and above (and the spaces of TAB and centring) ever
// enter the line: the node message dialog appends it to other nodes' message
// files, so no caller may put attribute codes or control bytes into it.
//
// The editor moves the cursor through the console's cursor controls, which
// write as out_char writes the typed characters: a break arriving mid-line
// cannot drop the moves while the characters still go out.
#include "door/line_editor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "door/console.h"
#include "door/key_decoder.h"
#include "door/keyboard.h"
#include "door/session.h"

namespace {

constexpr int WORK_SIZE = 256;        // the working line, in characters
constexpr uint8_t FIELD_ATTR = 0x1F;  // bright white on blue
constexpr uint8_t NORMAL_ATTR = 7;
constexpr uint8_t MARKER_ATTR_BITS = 0x88;  // high intensity and blinking
constexpr char MARKER_CHAR = '\xB0';        // light shade block
constexpr int MARKER_COLUMN = 80;           // from the start of the field
constexpr int PLAIN_REDRAW_WIDTH = 79;      // what a redraw covers without ANSI

enum : uint8_t {
  KEY_CTRL_B = 0x02,  // also Home
  KEY_CTRL_D = 0x04,
  KEY_CTRL_E = 0x05,  // also End
  KEY_CTRL_F = 0x06,  // also Right
  KEY_BACKSPACE = 0x08,
  KEY_TAB = 0x09,
  KEY_ENTER = 0x0D,  // also Down
  KEY_CTRL_N = 0x0E,
  KEY_CTRL_R = 0x12,
  KEY_CTRL_V = 0x16,
  KEY_CTRL_W = 0x17,
  KEY_CTRL_X = 0x18,
  KEY_CTRL_Y = 0x19,
  KEY_ESCAPE = 0x1B,
  KEY_CTRL_BACKSLASH = 0x1C,
  KEY_CTRL_RBRACKET = 0x1D,    // also Left
  KEY_CTRL_UNDERSCORE = 0x1F,  // also Insert
  KEY_DELETE = 0x7F,
};

void write_spaces(int n) {
  for (int k = 0; k < n; ++k) out_char(' ');
}

// One call of get_line. The cursor and the length are counted from the start
// of the field; 0 <= cursor <= length <= maxlen <= LINE_MAX < WORK_SIZE holds
// after every key.
class LineEditor {
 public:
  LineEditor(int maxlen, uint16_t mode) : maxlen_(maxlen), mode_(mode), ansi_(has_ansi()) {}

  uint16_t run(char* buffer) {
    start();
    for (;;) {
      if (cursor_ > length_) length_ = cursor_;
      uint8_t key = next_key();
      if (key == KEY_ENTER) return end_with_enter(buffer);
      if (key == KEY_CTRL_V) return end_centred(buffer);
      handle(key);
    }
  }

 private:
  void start() {
    if ((mode_ & LINE_FIELD) && ansi_) {
      set_attr(FIELD_ATTR);
      write_spaces(maxlen_);
      console.cursor_left(maxlen_);
    }
  }

  // A key handed back by the escape handling comes before the keyboard.
  uint8_t next_key() {
    if (handed_back_ >= 0) {
      uint8_t key = static_cast<uint8_t>(handed_back_);
      handed_back_ = -1;
      return key;
    }
    return get_key(mode_);
  }

  void handle(uint8_t key) {
    switch (key) {
      case KEY_CTRL_B:
        home();
        break;
      case KEY_CTRL_D:
        delete_word_at_cursor();
        break;
      case KEY_CTRL_E:
        end();
        break;
      case KEY_CTRL_F:
        right();
        break;
      case KEY_BACKSPACE:
        backspace();
        break;
      case KEY_TAB:
        tab();
        break;
      case KEY_CTRL_N:
        next_word();
        break;
      case KEY_CTRL_R:
        redraw_line(line_, cursor_, length_, 0);
        break;
      case KEY_CTRL_W:
        delete_word_before_cursor();
        break;
      case KEY_CTRL_X:
        erase_line();
        break;
      case KEY_CTRL_Y:
        erase_to_end();
        break;
      case KEY_ESCAPE:
        escape_sequence();
        break;
      case KEY_CTRL_BACKSLASH:
        previous_word();
        break;
      case KEY_CTRL_RBRACKET:
        left();
        break;
      case KEY_CTRL_UNDERSCORE:
        toggle_insert();
        break;
      case KEY_DELETE:
        delete_at_cursor();
        break;
      default:
        if (key >= 0x20) type(static_cast<char>(key));
        break;  // every other control key is ignored
    }
  }

  void home() {
    if (!ansi_ || cursor_ == 0) return;
    console.cursor_left(cursor_);
    cursor_ = 0;
  }

  void end() {
    if (!ansi_ || cursor_ >= length_) return;
    console.cursor_right(length_ - cursor_);
    cursor_ = length_;
  }

  void right() {
    if (!ansi_ || cursor_ >= length_) return;
    console.cursor_step_right();
    ++cursor_;
  }

  void left() {
    if (!ansi_ || cursor_ == 0) return;
    console.cursor_step_left();
    --cursor_;
  }

  void next_word() {
    if (!ansi_ || cursor_ >= length_) return;
    int j = cursor_;
    while (j < length_ && line_[j] != ' ') ++j;
    while (j < length_ && line_[j] == ' ') ++j;
    console.cursor_right(j - cursor_);
    cursor_ = j;
  }

  void previous_word() {
    if (!ansi_ || cursor_ == 0) return;
    int j = cursor_;
    while (j > 0 && line_[j - 1] == ' ') --j;
    while (j > 0 && line_[j - 1] != ' ') --j;
    console.cursor_left(cursor_ - j);
    cursor_ = j;
  }

  // Moves line_[from + d ..] to line_[from ..], writing each moved character,
  // then blanks the d places freed at the end; the cursor ends at the old end.
  void close_gap(int from, int d) {
    for (int k = from; k < length_ - d; ++k) {
      line_[k] = line_[k + d];
      out_char(line_[k]);
    }
    write_spaces(d);
  }

  void backspace() {
    if (cursor_ == 0) return;
    bool at_end = cursor_ == length_;
    --cursor_;
    if (at_end) {
      --length_;
      out_str_raw("\b \b");
      return;
    }
    out_char('\b');
    close_gap(cursor_, 1);
    --length_;
    console.cursor_left(length_ - cursor_ + 1);
  }

  void delete_at_cursor() {
    if (cursor_ >= length_) return;
    close_gap(cursor_, 1);
    --length_;
    console.cursor_left(length_ - cursor_ + 1);
  }

  // Ctrl-D: the word at the cursor and the spaces after it.
  void delete_word_at_cursor() {
    if (cursor_ >= length_) return;
    int j = cursor_;
    while (j < length_ && line_[j] != ' ') ++j;
    while (j < length_ && line_[j] == ' ') ++j;
    int d = j - cursor_;
    write_spaces(d);
    console.cursor_left(d);
    close_gap(cursor_, d);
    console.cursor_left(length_ - cursor_);
    length_ -= d;
  }

  // Ctrl-W: the spaces before the cursor and the word before them.
  void delete_word_before_cursor() {
    if (cursor_ == length_) {
      while (cursor_ > 0 && line_[cursor_ - 1] == ' ') rub_out_last();
      while (cursor_ > 0 && line_[cursor_ - 1] != ' ') rub_out_last();
      return;
    }
    int j = cursor_;
    while (j > 0 && line_[j - 1] == ' ') {
      out_char('\b');
      --j;
    }
    while (j > 0 && line_[j - 1] != ' ') {
      out_char('\b');
      --j;
    }
    int d = cursor_ - j;
    if (d == 0) return;  // at the start of the field there is nothing before the cursor
    close_gap(j, d);
    console.cursor_left(length_ - j);
    cursor_ = j;
    length_ -= d;
  }

  void rub_out_last() {
    out_str_raw("\b \b");
    --cursor_;
    --length_;
  }

  void erase_line() {
    write_spaces(length_ - cursor_);
    for (int k = 0; k < length_; ++k) out_str_raw("\b \b");
    cursor_ = length_ = 0;
  }

  void erase_to_end() {
    if (!ansi_) return;
    console.save_cursor();
    console.erase_to_end_of_line();
    console.restore_cursor();
    length_ = cursor_;
  }

  void tab() {
    if (cursor_ >= maxlen_) return;
    bool inserting = insert_mode_;
    if (cursor_ % 4 == 0) put_tab_space();
    while (cursor_ < maxlen_ && cursor_ % 4 != 0) put_tab_space();
    if (cursor_ > length_) length_ = cursor_;
    // Insert mode may have ended at the last place; the line moved all the same.
    if (inserting) redraw_line(line_, cursor_, length_, 0);
  }

  void put_tab_space() {
    if (insert_mode_) make_room(false);
    line_[cursor_++] = ' ';
    out_char(' ');
  }

  void type(char c) {
    if (cursor_ >= maxlen_) return;
    if (insert_mode_) make_room(true);
    line_[cursor_++] = c;
    out_char(c);
  }

  // Opens a place at i for one character; a full line loses its last one.
  // `echo`: a typed character, whose moved part is written at once (TAB
  // redraws the line when it is done instead).
  void make_room(bool echo) {
    int old_length = length_;
    if (length_ < maxlen_) ++length_;
    for (int x = length_ - 1; x > cursor_; --x) line_[x] = line_[x - 1];
    // At the end of the text nothing moves and there is nothing to write.
    if (echo && cursor_ < old_length) {
      out_printf_raw("%.*s", length_ - cursor_, line_ + cursor_);
      console.cursor_left(length_ - cursor_);
    }
    if (cursor_ == maxlen_ - 1) {
      insert_mode_ = false;
      if (echo) out_str_raw("  \b\b");
    }
  }

  void toggle_insert() {
    if (!ansi_) return;
    if (insert_mode_) {
      insert_mode_ = false;
      redraw_line(line_, cursor_, length_, 0);  // which also clears the marker
      return;
    }
    if (cursor_ >= length_) return;
    insert_mode_ = true;
    console.save_cursor();
    console.cursor_right(MARKER_COLUMN - cursor_);
    uint8_t previous = console.current_attr;
    set_attr(static_cast<uint8_t>(previous | MARKER_ATTR_BITS));
    out_char(MARKER_CHAR);
    set_attr(previous);
    console.restore_cursor();
  }

  // The sequences of the caller's own terminal that reach the editor byte by
  // byte: the cursor keys right and left act, every other sequence is skipped.
  void escape_sequence() {
    if (!ansi_) return;
    EditorEscapeStage stage = EditorEscapeStage::kStart;
    for (;;) {
      uint8_t key = get_key(0);
      EditorEscapeStep step = editor_escape_step(stage, key);
      switch (step.action) {
        case EditorEscapeAction::kMore:
          stage = step.next;
          break;
        case EditorEscapeAction::kCursorRight:
          right();
          return;
        case EditorEscapeAction::kCursorLeft:
          left();
          return;
        case EditorEscapeAction::kHandBack:
          handed_back_ = key;
          return;
      }
    }
  }

  uint16_t end_with_enter(char* buffer) {
    if (cursor_ > length_) length_ = cursor_;
    line_[length_] = '\0';
    std::memcpy(buffer, line_, static_cast<size_t>(length_) + 1);
    if (insert_mode_) redraw_line(buffer, cursor_, length_, REDRAW_CODED);
    if (mode_ & LINE_FIELD) set_attr(NORMAL_ATTR);
    out_char('\r');
    out_char('\n');
    return static_cast<uint16_t>(length_);
  }

  // Ctrl-V: the line centred in the field, written over the old one.
  uint16_t end_centred(char* buffer) {
    line_[length_] = '\0';
    int visible = static_cast<int>(visible_length(line_));
    int pad = std::max(0, (maxlen_ - visible) / 2);
    // The line holds no code pairs, so visible == length_ and this never cuts; it
    // keeps the result inside the caller's maxlen + 1 characters regardless.
    pad = std::min(pad, maxlen_ - length_);
    std::memset(buffer, ' ', static_cast<size_t>(pad));
    std::memcpy(buffer + pad, line_, static_cast<size_t>(length_) + 1);
    for (int k = 0; k < cursor_; ++k) out_str("\b");
    out_str(buffer);
    if (mode_ & LINE_FIELD) set_attr(NORMAL_ATTR);
    out_char('\n');
    return static_cast<uint16_t>(pad + length_);
  }

  const int maxlen_;
  const uint16_t mode_;
  const bool ansi_;
  char line_[WORK_SIZE + 1] = {};
  int cursor_ = 0;
  int length_ = 0;
  bool insert_mode_ = false;
  int handed_back_ = -1;  // a key to read next, or -1
};

}  // namespace

uint16_t get_line(char* buffer, uint16_t maxlen, uint16_t mode) {
  if (buffer == nullptr) return 0;
  buffer[0] = '\0';
  if (maxlen > LINE_MAX) return 0;  // a larger field would outgrow the redraw
  LineEditor editor(maxlen, mode);
  return editor.run(buffer);
}

void redraw_line(const char* text, int pos, int len, uint8_t mode) {
  len = std::clamp(len, 0, WORK_SIZE);
  pos = std::clamp(pos, 0, WORK_SIZE);
  char formatted[WORK_SIZE + 1];
  std::snprintf(formatted, sizeof formatted, "%-*.*s", len, len, text ? text : "");
  for (int k = 0; k < pos; ++k) out_char('\b');
  if (mode & REDRAW_CODED) {
    out_str(formatted);
  } else {
    out_str_raw(formatted);
  }
  if (has_ansi()) {
    console.save_cursor();
    console.erase_to_end_of_line();
    console.restore_cursor();
    if (pos < len) console.cursor_left(len - pos);
  } else {
    int covered = std::max(len, PLAIN_REDRAW_WIDTH);
    write_spaces(covered - len);
    for (int k = pos; k < covered; ++k) out_char('\b');
  }
}
