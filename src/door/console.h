// The console: its output state, kept for the whole run, and the
// attribute-coded output that every part of the program writes through. A
// console is an object: the program has one, over standard output and the
// caller's terminal, and the converter makes its own over a string.
#ifndef VOSTREL_DOOR_CONSOLE_H_
#define VOSTREL_DOOR_CONSOLE_H_

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/small_copy.h"
#include "door/session.h"
#include "host/sink.h"

constexpr size_t LINE_TEXT_SIZE = 512;

// A text with Ctrl-A codes that prints the same thing wherever it is
// written: the messages that a scan prints for every user. It is rendered
// once for each attribute it starts from and each set of terminal flags, to
// its terminal bytes and the steps by which it moves the line state, and then
// written as one copy (ConsoleState::out_fixed). A text holding a code that
// pauses, clears the screen or moves the cursor, or a form feed, is always
// translated in full.
class FixedText {
 public:
  // `text` must outlive the object (a literal does).
  explicit constexpr FixedText(std::string_view text) : text_(text) {}
  FixedText(const FixedText&) = delete;
  FixedText& operator=(const FixedText&) = delete;
  // A text gone takes its renderings with it: what was planned with them
  // must be planned again.
  ~FixedText() { ++rendering_epoch; }

  // Counts every change to any text's kept renderings (one made, the kept
  // ones dropped, a text gone): a pointer to a rendering taken while it
  // stays the same stays good.
  static inline uint64_t rendering_epoch = 0;

  std::string_view text() const { return text_; }

 private:
  friend struct ConsoleState;

  // What the bytes of a rendering do to the line state, in order.
  struct LineStep {
    enum Kind : uint8_t { APPEND, LINE_FEEDS, BACKSPACES } kind;
    // The attribute in force when the bytes are written: a line they begin
    // starts with it.
    uint8_t attr;
    uint32_t first;  // APPEND: where its bytes begin in `bytes`
    uint32_t count;  // bytes, line feeds or backspaces
  };
  struct Rendering {
    uint8_t start_attr = 0;
    uint8_t term_flags = 0;
    bool renderable = false;
    uint8_t end_attr = 0;
    unsigned line_feeds = 0;
    std::string bytes;
    std::vector<LineStep> steps;
    // From its first line feed on, a text leaves the line the same way
    // whatever the line was before: from there it is kept as the line it
    // leaves, to be taken in one copy. `steps_before_line` steps come before
    // that line feed (all of them when there is none, or when the rest runs
    // past the end of line_text); `line` is the line the rest leaves.
    // `line_starts_with` is the attribute its first character was written
    // with, when the rest writes a character on an empty line
    // (`sets_line_start`).
    size_t steps_before_line = 0;
    std::string line;
    bool sets_line_start = false;
    uint8_t line_starts_with = 0;

    // It has a line feed, and the line from there is kept.
    bool keeps_line() const { return steps_before_line < steps.size(); }
    // The line it leaves is the same whatever came before it.
    bool starts_own_line() const { return keeps_line() && sets_line_start; }
  };
  // At most this many renderings are kept; past it they are made anew.
  static constexpr size_t RENDERINGS_KEPT = 8;

  // A scan writes each text from one attribute nearly always: the last
  // rendering used is looked at first, here, and the others out of line.
  const Rendering& rendering(uint8_t start_attr, uint8_t term_flags) const {
    if (const Rendering* r = last_) {
      if (r->start_attr == start_attr && r->term_flags == term_flags) return *r;
    }
    return find_rendering(start_attr, term_flags);
  }
  const Rendering& find_rendering(uint8_t start_attr, uint8_t term_flags) const;
  Rendering render(uint8_t start_attr, uint8_t term_flags) const;
  // Fills in the line that `r` leaves from its first line feed on.
  static void keep_line_from_first_feed(Rendering& r);

  std::string_view text_;
  mutable std::vector<Rendering> renderings_;
  // The last rendering used, among renderings_ (which moves only when one
  // is added, and then this is set anew).
  mutable const Rendering* last_ = nullptr;
};

// The terminal a console writes for. The program's console follows the
// session's terminal values as they are at each write; a console of its own
// is given fixed ones.
struct ConsoleTerminal {
  bool follows_session = true;
  uint8_t term_flags = 0;
  uint8_t screen_rows = 0;
};

// The most fixed texts in a message that is written in one piece.
constexpr size_t MESSAGE_PIECES = 8;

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
  // between each two (a number, a name): fixed[0], fills[0], fixed[1], ...,
  // fixed[n], written as out_fixed and out_plain would write them in turn,
  // the whole console state left as they leave it. When no fill holds a code
  // or a control character and no screen pause can come within the message,
  // it is one copy of the renderings and the fills, in one write; otherwise
  // it is written piece by piece. `fixed` holds one more text than `fills`.
  void out_message(std::span<const FixedText* const> fixed,
                   std::span<const std::string_view> fills);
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
  // How a message of fixed texts is written from one attribute on one
  // terminal: the renderings of its texts in turn, and what they add up to.
  // A scan writes the same message again and again from the same attribute,
  // and then only its fills change.
  struct MessagePlan {
    // What it was made for: the texts, in order, the attribute and the
    // flags, and FixedText::rendering_epoch then.
    const FixedText* texts[MESSAGE_PIECES] = {};
    size_t pieces = 0;
    uint8_t start_attr = 0;
    uint8_t term_flags = 0;
    uint64_t epoch = UINT64_MAX;

    const FixedText::Rendering* renderings[MESSAGE_PIECES] = {};
    size_t fixed_bytes = 0;
    unsigned line_feeds = 0;
    // The last text that writes a line of its own, and the line feeds of
    // the texts before it.
    size_t own_line = 0;
    unsigned feeds_before_own_line = 0;
  };
  // A counter whose lead was last found to write nothing from the attribute
  // in force is written here, inline, while that still holds: its digits
  // and backspaces straight into the sink's buffer, and onto the line only
  // the digits that stay on it. False when it cannot be (the lead or the
  // attribute another, a pause that could come, no room, the line's end).
  struct QuickCounter {
    const FixedText* lead = nullptr;
    uint8_t attr = 0;
    uint8_t term_flags = 0;
    uint64_t epoch = UINT64_MAX;
  };
  QuickCounter quick_counter_;
  bool counter_in_place(const FixedText& lead, std::string_view text, size_t digits) {
    const QuickCounter& q = quick_counter_;
    if (&lead != q.lead || current_attr != q.attr || term_flags() != q.term_flags ||
        q.epoch != FixedText::rendering_epoch || abort_flag) {
      return false;
    }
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
      // What lies past the line once the backspaces are taken is never
      // read: eight bytes are stored where they fit, whatever stays.
      if (length + 8 <= LINE_TEXT_SIZE) {
        std::memcpy(line_text + length, text.data(), 8);
      } else {
        copy_small(line_text + length, text.data(), digits - back);
      }
      line_length = static_cast<uint16_t>(length + (digits - back));
    } else {
      line_length = static_cast<uint16_t>(length > back - digits ? length - (back - digits) : 0);
    }
    return true;
  }
  void out_counter_in_full(const FixedText& lead, std::string_view text, size_t digits);
  // The plan of the message of `fixed` from the attribute in force, made
  // anew unless the last one made is for the same; nullptr for a message that
  // is written piece by piece (a text in it twice, too many texts, one that
  // is always translated in full).
  const MessagePlan* message_plan(std::span<const FixedText* const> fixed, uint8_t flags);
  MessagePlan message_plan_;
  // out_message piece by piece.
  void out_message_in_turn(std::span<const FixedText* const> fixed,
                           std::span<const std::string_view> fills);
};

// The program's console.
extern ConsoleState console;

// Resets the console to its program-start values.
void reset_console();

// --- Attribute-coded output on the program's console ---

// Formats into a buffer of 1024 characters (a longer result is cut) and
// writes it with out_str.
void out_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same, written with out_str_raw.
void out_printf_raw(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes a text carrying out its Ctrl-A codes; stops while abort_flag is set.
void out_str(const char* text);
// The same for a fixed text, as one copy of its rendering.
void out_fixed(const FixedText& text);
// The same, in one step for a text of plain characters and closing backspaces.
void out_plain(std::string_view text);
// A fixed text and a number with the backspaces over it, as
// ConsoleState::out_counter.
void out_counter(const FixedText& lead, std::string_view text, size_t digits);
// Fixed texts with changing texts between them, as ConsoleState::out_message.
void out_message(std::span<const FixedText* const> fixed, std::span<const std::string_view> fills);
// The same over a counted text, which may hold NUL bytes.
void out_text(std::string_view text);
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

#endif  // VOSTREL_DOOR_CONSOLE_H_
