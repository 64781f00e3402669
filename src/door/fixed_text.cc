// Fixed texts' renderings, and the console's writing of them: a fixed text
// (out_fixed) and a counter after its lead (out_counter).
#include "door/fixed_text.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "door/console.h"
#include "host/sink.h"

namespace {

// Fills in the line that `r` leaves from its first line feed on.
void keep_line_from_first_feed(FixedText::Rendering& r) {
  using LineStep = FixedText::LineStep;
  size_t first_feed = 0;
  while (first_feed < r.steps.size() && r.steps[first_feed].kind != LineStep::LINE_FEEDS) {
    ++first_feed;
  }
  r.steps_before_line = first_feed;
  if (first_feed == r.steps.size()) return;  // no line feed: BY_STEPS
  // The rest on an empty line, by the same rule as the console keeps.
  char line[LINE_TEXT_SIZE];
  unsigned length = 0;
  FixedText::LineLeft left = FixedText::LineLeft::BY_STEPS_THEN_LINE;
  for (size_t i = first_feed; i < r.steps.size(); ++i) {
    const LineStep& step = r.steps[i];
    switch (step.kind) {
      case LineStep::APPEND:
        if (length + step.count > LINE_TEXT_SIZE) {  // runs past the end: followed in full
          r.steps_before_line = r.steps.size();
          return;
        }
        if (step.count > 0 && length == 0) {
          left = FixedText::LineLeft::OWN_LINE;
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
  r.line_left = left;
}

}  // namespace

const FixedText::Rendering* FixedText::find_rendering(uint8_t start_attr,
                                                      uint8_t term_flags) const {
  if (in_full_) return nullptr;
  for (size_t i = 0; i < kept_; ++i) {
    const Rendering& r = renderings_[i];
    if (r.start_attr == start_attr && r.term_flags == term_flags) {
      last_ = &r;
      return &r;
    }
  }
  if (kept_ == RENDERINGS_KEPT) return nullptr;
  Rendering& r = renderings_[kept_];
  if (!render(start_attr, term_flags, r)) {
    r = Rendering{};
    in_full_ = true;
    return nullptr;
  }
  ++kept_;
  last_ = &r;
  return &r;
}

bool FixedText::render(uint8_t start_attr, uint8_t term_flags, Rendering& r) const {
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
      if (!code_sets_attribute_only(text_[i + 1])) return false;
      size_t first = bytes.text.size();
      uint8_t attr = scratch.current_attr;
      scratch.apply_ctrl_a(text_[i + 1]);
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
      return false;
    } else {
      size_t first = bytes.text.size();
      bytes.text += c;
      append(first, scratch.current_attr);
      ++i;
    }
  }
  r.end_attr = scratch.current_attr;
  r.bytes = std::move(bytes.text);
  keep_line_from_first_feed(r);
  return true;
}

void ConsoleState::out_fixed(const FixedText& text) {
  if (abort_flag) return;
  const FixedText::Rendering* r = text.rendering(current_attr, term_flags());
  // Translated in full where a screen pause could come within it.
  if (r == nullptr || pause_could_come(r->line_feeds)) {
    out_text(text.text());
    return;
  }
  // A colour code for the colour in force writes nothing.
  if (!r->bytes.empty()) output().put(r->bytes.data(), r->bytes.size());
  unsigned length = line_length;
  follow_rendering(*r, length);
  line_length = static_cast<uint16_t>(length);
}

void ConsoleState::follow_rendering(const FixedText::Rendering& r, unsigned& length) {
  // The line state as the one rule leaves it: step by step up to the first
  // line feed, and from there the line the text keeps.
  if (r.line_left != FixedText::LineLeft::OWN_LINE) {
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
  if (r.line_left != FixedText::LineLeft::BY_STEPS) {
    line_count = static_cast<uint8_t>(line_count + r.line_feeds);
    std::memcpy(line_text, r.line.data(), r.line.size());
    length = static_cast<unsigned>(r.line.size());
    if (r.line_left == FixedText::LineLeft::OWN_LINE) line_start_attr = r.line_starts_with;
  }
  current_attr = r.end_attr;
}

void ConsoleState::out_counter_in_full(const FixedText& lead, std::string_view text,
                                       size_t digits) {
  assert(digits <= text.size());
  assert(std::none_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(digits),
                      [](char c) { return is_line_control(c); }));
  assert(std::all_of(text.begin() + static_cast<std::ptrdiff_t>(digits), text.end(),
                     [](char c) { return c == '\b'; }));
  if (abort_flag) return;
  const FixedText::Rendering* r = lead.rendering(current_attr, term_flags());
  // The digits and backspaces hold no line feed: only the lead's line feeds,
  // or a screen full already, can bring a pause.
  if (r == nullptr || pause_could_come(r->line_feeds)) {
    out_fixed(lead);
    out_plain(text);
    return;
  }
  // A colour code for the colour in force writes nothing and leaves the line
  // as it is: the usual case, which the next counter with this lead writes
  // in place (counter_in_place).
  if (r->bytes.empty() && r->end_attr == current_attr) {
    lead.note_writes_nothing_from(current_attr, term_flags());
  }
  host::ByteSink& sink = output();
  if (!r->bytes.empty()) sink.put(r->bytes.data(), r->bytes.size());
  if (!text.empty()) sink.put(text.data(), text.size());
  unsigned length = line_length;
  follow_rendering(*r, length);
  append_to_line(text.data(), digits, current_attr, length);
  const size_t back = text.size() - digits;
  line_length = static_cast<uint16_t>(length > back ? length - back : 0);
}
