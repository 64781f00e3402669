// A text with Ctrl-A codes that prints the same thing wherever it is
// written (the messages that a scan prints for every user), and its
// renderings: for each attribute it starts from and each set of terminal
// flags, its terminal bytes and what they do to the console's line state.
// The console writes a rendering as one copy (ConsoleState::out_fixed).
#ifndef VOSTREL_DOOR_FIXED_TEXT_H_
#define VOSTREL_DOOR_FIXED_TEXT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The most characters of the console's current line that it keeps.
constexpr size_t LINE_TEXT_SIZE = 512;

// A text holding a code that pauses, clears the screen or moves the cursor,
// or a form feed, has no rendering: it is always translated in full.
class FixedText {
 public:
  // What the bytes of a rendering do to the line state, in order.
  struct LineStep {
    enum Kind : uint8_t { APPEND, LINE_FEEDS, BACKSPACES } kind;
    // The attribute in force when the bytes are written: a line they begin
    // starts with it.
    uint8_t attr;
    uint32_t first;  // APPEND: where its bytes begin in `bytes`
    uint32_t count;  // bytes, line feeds or backspaces
  };

  // How the line a rendering leaves comes about. From its first line feed
  // on, a text leaves the line the same way whatever the line was before,
  // so from there it is kept as the line it leaves, to be taken in one copy.
  enum class LineLeft : uint8_t {
    // Every step followed in turn: there is no line feed, or the rest runs
    // past the end of line_text.
    BY_STEPS,
    // The steps before the first line feed followed, then `line` taken; the
    // rest writes no character on an empty line, so the line keeps the
    // attribute it started with.
    BY_STEPS_THEN_LINE,
    // Only `line` taken, and `line_starts_with` as the attribute it starts
    // with: the rest writes a character on an empty line, so what came
    // before leaves nothing on it (the console reads its line only up to
    // line_length, and a place past it is written again before it is read).
    OWN_LINE,
  };

  struct Rendering {
    uint8_t start_attr = 0;
    uint8_t term_flags = 0;
    uint8_t end_attr = 0;
    LineLeft line_left = LineLeft::BY_STEPS;
    unsigned line_feeds = 0;
    std::string bytes;
    std::vector<LineStep> steps;
    // The steps before the first line feed (all of them for BY_STEPS).
    size_t steps_before_line = 0;
    // The line the rest leaves, for all but BY_STEPS.
    std::string line;
    uint8_t line_starts_with = 0;
  };

  // `text` must outlive the object (a literal does).
  explicit constexpr FixedText(std::string_view text) : text_(text) {}
  FixedText(const FixedText&) = delete;
  FixedText& operator=(const FixedText&) = delete;

  std::string_view text() const { return text_; }

  // Its rendering from `start_attr` on a terminal of `term_flags`, or
  // nullptr when it has none: a text always translated in full, or one
  // that keeps RENDERINGS_KEPT renderings for other attributes and flags
  // already. A rendering, once made, stays where it is, unchanged, as long
  // as the text does.
  const Rendering* rendering(uint8_t start_attr, uint8_t term_flags) const {
    // A scan writes each text from one attribute nearly always: the last
    // rendering used is looked at first, here, and the others out of line.
    if (const Rendering* r = last_) {
      if (r->start_attr == start_attr && r->term_flags == term_flags) return r;
    }
    return find_rendering(start_attr, term_flags);
  }

  // Whether the text was last found to write nothing and leave the
  // attribute as it is, from `attr` on a terminal of `term_flags` (a colour
  // code for the colour in force).
  bool writes_nothing_from(uint8_t attr, uint8_t term_flags) const {
    return writes_nothing_from_ == key(attr, term_flags);
  }
  void note_writes_nothing_from(uint8_t attr, uint8_t term_flags) const {
    writes_nothing_from_ = key(attr, term_flags);
  }

  // At most this many renderings are kept; past it the text is translated
  // in full.
  static constexpr size_t RENDERINGS_KEPT = 8;

 private:
  static constexpr uint32_t key(uint8_t attr, uint8_t term_flags) {
    return uint32_t{attr} | uint32_t{term_flags} << 8;
  }
  static constexpr uint32_t NO_KEY = 1u << 16;

  const Rendering* find_rendering(uint8_t start_attr, uint8_t term_flags) const;
  // False for a text that is always translated in full.
  bool render(uint8_t start_attr, uint8_t term_flags, Rendering& r) const;

  std::string_view text_;
  // The renderings made, in the first kept_ places; a place is filled once.
  mutable std::array<Rendering, RENDERINGS_KEPT> renderings_{};
  mutable uint8_t kept_ = 0;
  mutable bool in_full_ = false;  // found to be always translated in full
  mutable const Rendering* last_ = nullptr;
  mutable uint32_t writes_nothing_from_ = NO_KEY;
};

#endif  // VOSTREL_DOOR_FIXED_TEXT_H_
