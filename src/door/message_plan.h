// A message of fixed texts with a text that changes from call to call
// between each two (a number, a name), and the plans by which the console
// writes it in one copy: a scan writes the same message again and again from
// the same attribute, and then only its fills change.
#ifndef VOSTREL_DOOR_MESSAGE_PLAN_H_
#define VOSTREL_DOOR_MESSAGE_PLAN_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <stdexcept>

#include "door/fixed_text.h"

// The most fixed texts in a message.
constexpr size_t MESSAGE_PIECES = 8;

// How a message is written from one attribute on one terminal: the
// renderings of its texts in turn, and what they add up to.
struct MessagePlan {
  uint8_t start_attr = 0;
  uint8_t term_flags = 0;
  std::array<const FixedText::Rendering*, MESSAGE_PIECES> renderings{};
  size_t fixed_bytes = 0;
  unsigned line_feeds = 0;
  // The last text that writes a line of its own (OWN_LINE), and the line
  // feeds of the texts before it.
  size_t own_line = 0;
  unsigned feeds_before_own_line = 0;
};

// The message's texts in order; it keeps the plan last made for it. Its
// texts must outlive it, as they hold the renderings that its plan points
// to (which stay where they are as long as the texts do).
class FixedMessage {
 public:
  // At most MESSAGE_PIECES texts, or std::length_error.
  constexpr FixedMessage(std::initializer_list<const FixedText*> texts) {
    take(texts.begin(), texts.size());
  }
  explicit constexpr FixedMessage(std::span<const FixedText* const> texts) {
    take(texts.data(), texts.size());
  }
  FixedMessage(const FixedMessage&) = delete;
  FixedMessage& operator=(const FixedMessage&) = delete;

  size_t pieces() const { return pieces_; }
  const FixedText& piece(size_t i) const { return *texts_[i]; }
  // The plan from `start_attr` on a terminal of `term_flags`, made anew
  // unless the last one made is for the same; nullptr when the message is
  // written piece by piece (a text that has no rendering from where the one
  // before leaves the attribute).
  const MessagePlan* plan(uint8_t start_attr, uint8_t term_flags) const {
    if (plan_made_ && plan_.start_attr == start_attr && plan_.term_flags == term_flags) {
      return &plan_;
    }
    return make_plan(start_attr, term_flags);
  }

 private:
  constexpr void take(const FixedText* const* texts, size_t count) {
    if (count > MESSAGE_PIECES) throw std::length_error("a message of too many texts");
    for (size_t i = 0; i < count; ++i) texts_[i] = texts[i];
    pieces_ = count;
  }
  const MessagePlan* make_plan(uint8_t start_attr, uint8_t term_flags) const;

  std::array<const FixedText*, MESSAGE_PIECES> texts_{};
  size_t pieces_ = 0;
  mutable MessagePlan plan_;
  mutable bool plan_made_ = false;
};

#endif  // VOSTREL_DOOR_MESSAGE_PLAN_H_
