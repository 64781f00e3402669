// Messages of fixed texts and fills: their plans, and the console's writing
// of them in one copy.
#include "door/message_plan.h"

#include <cstring>
#include <string>
#include <string_view>

#include "base/byte_words.h"
#include "base/small_copy.h"
#include "door/console.h"
#include "host/sink.h"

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
    if (is_line_control(c)) return false;
  }
  return true;
}

}  // namespace

const MessagePlan* FixedMessage::make_plan(uint8_t start_attr, uint8_t term_flags) const {
  plan_made_ = false;
  plan_ = MessagePlan{};
  // The renderings each from the attribute the one before leaves.
  uint8_t attr = start_attr;
  for (size_t i = 0; i < pieces_; ++i) {
    const FixedText::Rendering* r = texts_[i]->rendering(attr, term_flags);
    if (r == nullptr) return nullptr;
    attr = r->end_attr;
    plan_.renderings[i] = r;
    plan_.fixed_bytes += r->bytes.size();
    if (r->line_left == FixedText::LineLeft::OWN_LINE) {
      plan_.own_line = i;
      plan_.feeds_before_own_line = plan_.line_feeds;
    }
    plan_.line_feeds += r->line_feeds;
  }
  plan_.start_attr = start_attr;
  plan_.term_flags = term_flags;
  plan_made_ = true;
  return &plan_;
}

void ConsoleState::out_message_in_turn(const FixedMessage& message,
                                       std::span<const std::string_view> fills) {
  for (size_t i = 0; i < message.pieces(); ++i) {
    out_fixed(message.piece(i));
    if (i < fills.size()) out_plain(fills[i]);
  }
}

void ConsoleState::out_message(const FixedMessage& message,
                               std::span<const std::string_view> fills) {
  if (abort_flag) return;
  const MessagePlan* plan = message.plan(current_attr, term_flags());
  if (plan == nullptr) {
    out_message_in_turn(message, fills);
    return;
  }
  // One copy when no fill holds a code or a control character, the whole
  // fits the copy's buffer, and its line feeds do not reach the end of a
  // screen (a screen that is full already pauses after the first byte).
  size_t total = plan->fixed_bytes;
  for (std::string_view fill : fills) {
    if (!only_plain(fill)) {
      out_message_in_turn(message, fills);
      return;
    }
    total += fill.size();
  }
  if (total > MESSAGE_BYTES || pause_could_come(plan->line_feeds)) {
    out_message_in_turn(message, fills);
    return;
  }
  // The bytes go straight into the free part of the sink's buffer where it
  // has room for them (a sink without a buffer lends no place at all).
  host::ByteSink& sink = output();
  char own_bytes[MESSAGE_BYTES];
  const bool in_sink = total > 0 && sink.free_space() >= total;
  char* bytes = in_sink ? sink.free_place() : own_bytes;
  size_t used = 0;
  for (size_t i = 0; i < message.pieces(); ++i) {
    const std::string& piece = plan->renderings[i]->bytes;
    std::memcpy(bytes + used, piece.data(), piece.size());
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
  for (size_t i = plan->own_line; i < message.pieces(); ++i) {
    follow_rendering(*plan->renderings[i], length);
    if (i < fills.size()) append_to_line(fills[i].data(), fills[i].size(), current_attr, length);
  }
  line_length = static_cast<uint16_t>(length);
}
