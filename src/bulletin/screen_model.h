// What the caller's terminal shows for the console's ANSI bytes: an 80-column
// screen of characters and display attributes, with its cursor.
//
// The terminal is the colour ANSI terminal a caller of the board has: 80
// columns (the console counts rows only and leaves the width to the
// terminal), which wraps a character written past the last column onto the
// next line, and a cursor-right stops at the last column. A written last
// column waits for the next character before it wraps, so a line of exactly
// 80 characters and its CR LF make one line, not two. Line ends are as the
// console writes them: LF, alone or after CR, starts the next line at its
// first column; CR alone returns to the first column, and what follows
// overwrites the line. TAB moves to the next multiple of 8, BS one column
// back. "\e[2J" and the form feed (the console's own screen reset) clear the
// screen and put the cursor home. Other control codes show nothing.
//
// The sequences read are the ones the console writes: "\e[0m", "\e[1m",
// "\e[5m", "\e[3Xm", "\e[4Xm" (also together, separated by ';'), "\e[2J" and
// "\e[%uC", where 0 columns moves one, as on every ANSI terminal. Any other
// escape sequence is taken whole and has no effect.
//
// The cursor never goes up, so every line above it is final: each goes to a
// ScreenRows as it is left, and only the cursor's line is held here. Memory
// stays the same whatever the length of the text.
#ifndef VOSTREL_BULLETIN_SCREEN_MODEL_H_
#define VOSTREL_BULLETIN_SCREEN_MODEL_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr int SCREEN_COLUMNS = 80;
constexpr uint8_t SCREEN_NORMAL_ATTR = 7;

struct ScreenCell {
  uint8_t character = 0;  // a CP437 byte; 0 for a cell nothing was written to
  uint8_t attr = SCREEN_NORMAL_ATTR;
};

// Receives the lines of the screen, top to bottom.
class ScreenRows {
 public:
  virtual ~ScreenRows() = default;
  // One line, up to its last written cell (count 0 for an empty line).
  virtual void row(const ScreenCell* cells, size_t count) = 0;
  // The screen was cleared: every line given so far is gone.
  virtual void clear() = 0;
};

class ScreenModel {
 public:
  explicit ScreenModel(ScreenRows& rows) : rows_(rows) {}
  // The terminal's bytes, in any number of pieces.
  void feed(std::string_view bytes);
  // Gives the cursor's line as the last line; feed nothing after it.
  void finish();

 private:
  enum class Escape { none, escape, control_sequence };
  static constexpr size_t MAX_PARAMETERS = 16;
  static constexpr unsigned MAX_PARAMETER = 9999;

  void take(uint8_t byte);
  void take_escape(uint8_t byte);
  void carry_out(uint8_t final_byte);
  void select_rendition();
  void print(uint8_t byte);
  void new_line();
  void clear_screen();

  ScreenRows& rows_;
  ScreenCell line_[SCREEN_COLUMNS];
  size_t line_length_ = 0;  // cells of line_ written, counted to the last one
  size_t column_ = 0;
  bool wrap_pending_ = false;  // the last column is written; the next character wraps
  uint8_t attr_ = SCREEN_NORMAL_ATTR;

  Escape escape_ = Escape::none;
  unsigned parameters_[MAX_PARAMETERS] = {};
  size_t parameter_count_ = 0;
  bool private_or_intermediate_ = false;  // not a sequence the console writes
};

#endif  // VOSTREL_BULLETIN_SCREEN_MODEL_H_
