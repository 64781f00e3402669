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

#include "base/byte_words.h"
#include "door/session.h"

ConsoleState console;

void reset_console() { console.reset(); }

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

// The characters whose line state is more than a place in line_text; the
// code byte ends a run of coded text.
constexpr auto is_control = [] {
  std::array<bool, 256> control{};
  for (unsigned char c : {'\x01', '\n', '\f', '\b'}) control[c] = true;
  return control;
}();

}  // namespace

// Defined here, before its callers, so that the usual case is inlined.
[[gnu::always_inline]] inline void ConsoleState::append_to_line(const char* from, size_t count,
                                                                uint8_t attr, unsigned& length) {
  if (count > 0 && length == 0) line_start_attr = attr;
  if (count <= SMALL_COPY && length + count <= LINE_TEXT_SIZE) {  // the usual case
    copy_small(line_text + length, from, count);
    length += static_cast<unsigned>(count);
    return;
  }
  append_wrapping(from, count, length);
}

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
  message_plan_ = MessagePlan{};
  quick_counter_ = QuickCounter{};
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
    if (!is_control[static_cast<unsigned char>(c)] || (c == '\x01' && !codes_end_run)) {
      // Plain characters change no count: a tight loop over the run. Only
      // the first of them can find the line empty. A screen that is full
      // already pauses after the first.
      if (length_now == 0) starts_line = true;
      do {
        if (length_now >= LINE_TEXT_SIZE) length_now = 0;
        line[length_now++] = text[i++];
      } while (count != full && i < length && !is_control[static_cast<unsigned char>(text[i])]);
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
  while (plain < text.size() && !is_control[static_cast<unsigned char>(text[plain])]) ++plain;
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

const FixedText::Rendering& FixedText::find_rendering(uint8_t start_attr,
                                                      uint8_t term_flags) const {
  auto matches = [&](const Rendering& r) {
    return r.start_attr == start_attr && r.term_flags == term_flags;
  };
  for (size_t i = 0; i < renderings_.size(); ++i) {
    if (matches(renderings_[i])) {
      last_ = &renderings_[i];
      return renderings_[i];
    }
  }
  if (renderings_.size() == RENDERINGS_KEPT) renderings_.clear();
  renderings_.push_back(render(start_attr, term_flags));
  ++rendering_epoch;
  last_ = &renderings_.back();
  return *last_;
}

void FixedText::keep_line_from_first_feed(Rendering& r) {
  size_t first_feed = 0;
  while (first_feed < r.steps.size() && r.steps[first_feed].kind != LineStep::LINE_FEEDS) {
    ++first_feed;
  }
  r.steps_before_line = first_feed;
  // The rest on an empty line, by the same rule as the console keeps.
  char line[LINE_TEXT_SIZE];
  unsigned length = 0;
  for (size_t i = first_feed; i < r.steps.size(); ++i) {
    const LineStep& step = r.steps[i];
    switch (step.kind) {
      case LineStep::APPEND:
        if (length + step.count > LINE_TEXT_SIZE) {  // runs past the end: followed in full
          r.steps_before_line = r.steps.size();
          r.sets_line_start = false;
          return;
        }
        if (step.count > 0 && length == 0) {
          r.sets_line_start = true;
          r.line_starts_with = step.attr;
        }
        std::memcpy(line + length, r.bytes.data() + step.first, step.count);
        length += step.count;
        break;
      case LineStep::LINE_FEEDS:
        length = 0;
        break;
      case LineStep::BACKSPACES:
        length = length > step.count ? length - step.count : 0;
        break;
    }
  }
  r.line.assign(line, length);
}

FixedText::Rendering FixedText::render(uint8_t start_attr, uint8_t term_flags) const {
  Rendering r;
  r.start_attr = start_attr;
  r.term_flags = term_flags;
  // The codes are carried out by a console of its own, unpaged, with the
  // same attribute and terminal; the bytes each one writes are the
  // sequences that the text's code writes on any console.
  ConsoleState scratch;
  host::StringSink bytes;
  scratch.sink = &bytes;
  scratch.terminal = ConsoleTerminal{false, term_flags, 0};
  scratch.current_attr = start_attr;
  auto append = [&](size_t first, uint8_t attr) {
    size_t count = bytes.text.size() - first;
    if (count == 0) return;
    // Bytes that follow bytes on the same line never begin it: one step.
    if (!r.steps.empty() && r.steps.back().kind == LineStep::APPEND) {
      r.steps.back().count += static_cast<uint32_t>(count);
      return;
    }
    r.steps.push_back(
        {LineStep::APPEND, attr, static_cast<uint32_t>(first), static_cast<uint32_t>(count)});
  };
  auto control = [&](LineStep::Kind kind) {
    if (!r.steps.empty() && r.steps.back().kind == kind) {
      ++r.steps.back().count;
    } else {
      r.steps.push_back({kind, 0, 0, 1});
    }
  };
  for (size_t i = 0; i < text_.size();) {
    char c = text_[i];
    if (c == '\x01') {
      if (i + 1 == text_.size()) break;  // a code byte at the very end does nothing
      unsigned char code = static_cast<unsigned char>(text_[i + 1]);
      if (code >= 0x7F) return r;
      CodeAction action = CODE_BY_BYTE[code].action;
      if (action == CodeAction::CLEAR_SCREEN || action == CodeAction::PAUSE) return r;
      size_t first = bytes.text.size();
      uint8_t attr = scratch.current_attr;
      scratch.apply_ctrl_a(static_cast<char>(code));
      append(first, attr);
      i += 2;
    } else if (c == '\n') {
      control(LineStep::LINE_FEEDS);
      ++r.line_feeds;
      bytes.text += c;
      ++i;
    } else if (c == '\b') {
      control(LineStep::BACKSPACES);
      bytes.text += c;
      ++i;
    } else if (c == '\f') {
      return r;
    } else {
      size_t first = bytes.text.size();
      bytes.text += c;
      append(first, scratch.current_attr);
      ++i;
    }
  }
  r.end_attr = scratch.current_attr;
  r.bytes = std::move(bytes.text);
  r.renderable = true;
  keep_line_from_first_feed(r);
  return r;
}

void ConsoleState::out_fixed(const FixedText& text) {
  if (abort_flag) return;
  const FixedText::Rendering& r = text.rendering(current_attr, term_flags());
  // Translated in full where a screen pause could come within it.
  if (!r.renderable || pause_could_come(r.line_feeds)) {
    out_text(text.text());
    return;
  }
  if (r.bytes.empty()) {  // a colour code for the colour in force
    current_attr = r.end_attr;
    return;
  }
  output().put(r.bytes.data(), r.bytes.size());
  unsigned length = line_length;
  follow_rendering(r, length);
  line_length = static_cast<uint16_t>(length);
}

void ConsoleState::follow_rendering(const FixedText::Rendering& r, unsigned& length) {
  // The line state as the one rule leaves it: step by step up to the first
  // line feed, and from there the line the text keeps. A text that writes a
  // line of its own after a line feed leaves that line whatever was written
  // before it: only the characters up to line_length are state, as a place
  // past it is always written again before the line reaches it.
  if (!r.starts_own_line()) {
    for (size_t i = 0; i < r.steps_before_line; ++i) {
      const FixedText::LineStep& step = r.steps[i];
      switch (step.kind) {
        case FixedText::LineStep::APPEND:
          append_to_line(r.bytes.data() + step.first, step.count, step.attr, length);
          break;
        case FixedText::LineStep::LINE_FEEDS:
          line_count = static_cast<uint8_t>(line_count + step.count);
          length = 0;
          break;
        case FixedText::LineStep::BACKSPACES:
          length = length > step.count ? length - step.count : 0;
          break;
      }
    }
  }
  if (r.keeps_line()) {
    line_count = static_cast<uint8_t>(line_count + r.line_feeds);
    copy_small(line_text, r.line.data(), r.line.size());
    length = static_cast<unsigned>(r.line.size());
    if (r.sets_line_start) line_start_attr = r.line_starts_with;
  }
  current_attr = r.end_attr;
}

void ConsoleState::out_counter_in_full(const FixedText& lead, std::string_view text,
                                       size_t digits) {
  assert(digits <= text.size());
  assert(std::none_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(digits),
                      [](char c) { return is_control[static_cast<unsigned char>(c)]; }));
  assert(std::all_of(text.begin() + static_cast<std::ptrdiff_t>(digits), text.end(),
                     [](char c) { return c == '\b'; }));
  if (abort_flag) return;
  const FixedText::Rendering& r = lead.rendering(current_attr, term_flags());
  // The digits and backspaces hold no line feed: only the lead's line feeds,
  // or a screen full already, can bring a pause.
  if (!r.renderable || pause_could_come(r.line_feeds)) {
    out_fixed(lead);
    out_plain(text);
    return;
  }
  host::ByteSink& sink = output();
  unsigned length = line_length;
  // A colour code for the colour in force writes nothing and leaves the line
  // as it is: the usual case, where the number goes straight into the
  // sink's buffer and onto the line.
  if (r.bytes.empty()) {
    if (r.end_attr == current_attr) {
      quick_counter_ = {&lead, current_attr, term_flags(), FixedText::rendering_epoch};
    }
    current_attr = r.end_attr;
    sink.put(text.data(), text.size());
  } else {
    char bytes[64];
    if (r.bytes.size() + text.size() <= sizeof bytes) {
      std::memcpy(bytes, r.bytes.data(), r.bytes.size());
      std::memcpy(bytes + r.bytes.size(), text.data(), text.size());
      sink.put(bytes, r.bytes.size() + text.size());
    } else {
      sink.put(r.bytes.data(), r.bytes.size());
      sink.put(text.data(), text.size());
    }
    follow_rendering(r, length);
  }
  append_to_line(text.data(), digits, current_attr, length);
  const size_t back = text.size() - digits;
  line_length = static_cast<uint16_t>(length > back ? length - back : 0);
}

namespace {

// The most that out_message copies in one piece: the analysis pass's
// messages take a fifth of it.
constexpr size_t MESSAGE_BYTES = 512;

// No code and no control character: a fill that only adds to the line.
bool only_plain(std::string_view text) {
  // Every such character is below 20h, which no byte of most texts is: eight
  // bytes are looked at together for one below it, and the text byte by
  // byte only when there is one.
  auto below_space = [](const char* p) { return any_byte_below(word_at(p), 0x20); };
  const size_t n = text.size();
  const char* p = text.data();
  bool any_below = false;
  if (n >= 8) {
    for (size_t i = 0; i + 8 <= n && !any_below; i += 8) any_below = below_space(p + i);
    any_below = any_below || below_space(p + n - 8);
  } else if (n >= 4) {  // the first four and the last four, as one word
    char word[8];
    std::memcpy(word, p, 4);
    std::memcpy(word + 4, p + n - 4, 4);
    any_below = below_space(word);
  } else {
    for (char c : text) any_below = any_below || static_cast<unsigned char>(c) < 0x20;
  }
  if (!any_below) return true;
  for (char c : text) {
    if (is_control[static_cast<unsigned char>(c)]) return false;
  }
  return true;
}

}  // namespace

void ConsoleState::out_message_in_turn(std::span<const FixedText* const> fixed,
                                       std::span<const std::string_view> fills) {
  for (size_t i = 0; i < fixed.size(); ++i) {
    out_fixed(*fixed[i]);
    if (i < fills.size()) out_plain(fills[i]);
  }
}

const ConsoleState::MessagePlan* ConsoleState::message_plan(std::span<const FixedText* const> fixed,
                                                            uint8_t flags) {
  MessagePlan& plan = message_plan_;
  bool same = plan.epoch == FixedText::rendering_epoch && plan.pieces == fixed.size() &&
              plan.start_attr == current_attr && plan.term_flags == flags;
  for (size_t i = 0; i < fixed.size() && same; ++i) same = plan.texts[i] == fixed[i];
  if (same) return &plan;

  plan = MessagePlan{};
  // A text that comes twice could move its renderings while the first is
  // still held: such a message, and a long one, is written in turn.
  if (fixed.size() > MESSAGE_PIECES) return nullptr;
  for (size_t i = 1; i < fixed.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      if (fixed[i] == fixed[j]) return nullptr;
    }
  }
  // The renderings each from the attribute the one before leaves. The plan
  // counts as made only once its epoch is set, at the end.
  uint8_t attr = current_attr;
  for (size_t i = 0; i < fixed.size(); ++i) {
    const FixedText::Rendering& r = fixed[i]->rendering(attr, flags);
    if (!r.renderable) return nullptr;
    attr = r.end_attr;
    plan.texts[i] = fixed[i];
    plan.renderings[i] = &r;
    plan.fixed_bytes += r.bytes.size();
    if (r.starts_own_line()) {
      plan.own_line = i;
      plan.feeds_before_own_line = plan.line_feeds;
    }
    plan.line_feeds += r.line_feeds;
  }
  plan.pieces = fixed.size();
  plan.start_attr = current_attr;
  plan.term_flags = flags;
  plan.epoch = FixedText::rendering_epoch;  // after the renderings made above
  return &plan;
}

void ConsoleState::out_message(std::span<const FixedText* const> fixed,
                               std::span<const std::string_view> fills) {
  if (abort_flag) return;
  const MessagePlan* plan = message_plan(fixed, term_flags());
  if (plan == nullptr) {
    out_message_in_turn(fixed, fills);
    return;
  }
  // One copy when no fill holds a code or a control character, the whole
  // fits the copy's buffer, and its line feeds do not reach the end of a
  // screen (a screen that is full already pauses after the first byte).
  size_t total = plan->fixed_bytes;
  for (std::string_view fill : fills) {
    if (!only_plain(fill)) {
      out_message_in_turn(fixed, fills);
      return;
    }
    total += fill.size();
  }
  if (total > MESSAGE_BYTES || pause_could_come(plan->line_feeds)) {
    out_message_in_turn(fixed, fills);
    return;
  }
  // The bytes go straight into the free part of the sink's buffer where it
  // has room for them.
  host::ByteSink& sink = output();
  char own_bytes[MESSAGE_BYTES];
  const bool in_sink = sink.free_space() >= total;
  char* bytes = in_sink ? sink.free_place() : own_bytes;
  size_t used = 0;
  for (size_t i = 0; i < fixed.size(); ++i) {
    const std::string& piece = plan->renderings[i]->bytes;
    copy_medium(bytes + used, piece.data(), piece.size());
    used += piece.size();
    if (i < fills.size()) {
      copy_small(bytes + used, fills[i].data(), fills[i].size());
      used += fills[i].size();
    }
  }
  if (in_sink) {
    sink.took(used);
  } else if (used > 0) {
    sink.put(bytes, used);
  }
  // Then the line state, as each piece leaves it in turn from the last piece
  // that writes a line of its own (follow_rendering): those before it only
  // add their line feeds.
  line_count = static_cast<uint8_t>(line_count + plan->feeds_before_own_line);
  unsigned length = line_length;
  for (size_t i = plan->own_line; i < fixed.size(); ++i) {
    follow_rendering(*plan->renderings[i], length);
    if (i < fills.size()) append_to_line(fills[i].data(), fills[i].size(), current_attr, length);
  }
  line_length = static_cast<uint16_t>(length);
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

void out_text(std::string_view text) { console.out_text(text); }

void out_str(const char* text) { console.out_text(std::string_view(text)); }

void out_fixed(const FixedText& text) { console.out_fixed(text); }

void out_plain(std::string_view text) { console.out_plain(text); }

void out_counter(const FixedText& lead, std::string_view text, size_t digits) {
  console.out_counter(lead, text, digits);
}

void out_message(std::span<const FixedText* const> fixed, std::span<const std::string_view> fills) {
  console.out_message(fixed, fills);
}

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
