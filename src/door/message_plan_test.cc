#include "door/message_plan.h"

#include <gtest/gtest.h>

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "door/console.h"
#include "door/session.h"
#include "support/console_fixture.h"
#include "support/fixed_text_check.h"

namespace {

class MessagePlanTest : public CountingConsoleFixture {};

// A message of fixed texts and fills leaves what its full translation leaves,
// whole state included, from every start state: the same text twice (its
// second rendering from another attribute), fills that only add to the line,
// fills holding a code, a line feed or a backspace, a fill longer than the
// message's one copy holds, a fixed text that is always translated in full,
// and the most texts a message holds.
TEST_F(MessagePlanTest, MessageLeavesWhatTheFullTranslationLeaves) {
  FixedText colour_text(
      "\x01h\x01"
      "cname: ");
  FixedText back("\b\b");
  FixedText lines("\n\x01n\x01rend\n");
  FixedText pause("wait\x01pon");
  const std::string long_fill(600, 'q');
  struct Case {
    std::vector<const FixedText*> fixed;
    std::vector<std::string_view> fills;
  } cases[] = {
      {{&colour_text}, {}},
      {{&colour_text, &back}, {"1234"}},
      {{&colour_text, &lines, &colour_text}, {"Ann", "Bob"}},
      {{&colour_text, &colour_text}, {"x\x01ry"}},
      {{&lines, &back}, {"a\nb"}},
      {{&lines, &back}, {"ab\bc"}},
      {{&colour_text, &lines}, {long_fill}},
      {{&lines, &pause, &lines}, {"1", "2"}},
      {{&back, &back}, {""}},
      {{&lines, &colour_text, &back, &lines, &colour_text, &lines, &back, &colour_text},
       {"a", "", "bc", "d", "e", "f", "g"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "fixed " << c.fixed.size() << " first fill \""
                                    << (c.fills.empty() ? "" : c.fills[0].substr(0, 8)) << '"');
    const FixedMessage message(c.fixed);
    for (const fixed_text_check::Start& start : fixed_text_check::starts()) {
      fixed_text_check::Outcome full =
          fixed_text_check::write_message_from(start, message, c.fills, false);
      fixed_text_check::Outcome fast =
          fixed_text_check::write_message_from(start, message, c.fills, true);
      ASSERT_EQ(fast, full) << start;
    }
  }
}

// A message holds at most MESSAGE_PIECES texts.
TEST_F(MessagePlanTest, TooManyTextsAreRefused) {
  FixedText t("x");
  const std::vector<const FixedText*> nine(MESSAGE_PIECES + 1, &t);
  EXPECT_THROW(FixedMessage{nine}, std::length_error);
  EXPECT_NO_THROW(FixedMessage(std::span(nine).first(MESSAGE_PIECES)));
}

// A message of plain fills is one write to the sink.
TEST_F(MessagePlanTest, MessageIsOneWrite) {
  FixedText head(
      "\n\x01h\x01wUser #\x01"
      "b");
  FixedText tail(" \x01r!");
  const FixedMessage message{&head, &tail};
  const std::string_view fills[] = {"42"};
  console.out_message(message, fills);
  EXPECT_EQ(counting.writes, 1);
  EXPECT_EQ(counting.text, "\n\x1b[1mUser #\x1b[34m42 \x1b[31m!");
  EXPECT_EQ(console.current_attr, 0x0C);
  EXPECT_EQ(console.line_count, 1);
  EXPECT_EQ(std::string(console.line_text, console.line_length),
            "\x1b[1mUser #\x1b[34m42 \x1b[31m!");
}

// A message written again, from the same attribute and from others, is
// written as the first time; so are two messages of the same texts in other
// orders, whose plans take the same renderings, and a message whose texts
// have kept all the renderings they keep (for other attributes), which is
// then written piece by piece.
TEST_F(MessagePlanTest, MessageWrittenAgainIsWrittenTheSame) {
  session.term_flags = TERM_ANSI | TERM_COLOR;
  session.screen_rows = 0;
  FixedText first("\n\x01rA:");
  FixedText second("\x01g!");
  const FixedMessage in_order{&first, &second};
  const FixedMessage swapped{&second, &first};
  auto written = [](const FixedMessage& message, uint8_t attr) {
    host::StringSink sink;
    console.sink = &sink;
    console.current_attr = attr;
    const std::string_view fills[] = {"7"};
    console.out_message(message, fills);
    console.sink = nullptr;
    return sink.text + "|" + std::string(console.line_text, console.line_length);
  };
  auto in_full = [](const FixedText& a, const FixedText& b, uint8_t attr) {
    host::StringSink sink;
    console.sink = &sink;
    console.current_attr = attr;
    console.out_text(a.text());
    console.out_text("7");
    console.out_text(b.text());
    console.sink = nullptr;
    return sink.text + "|" + std::string(console.line_text, console.line_length);
  };
  // Twelve attributes: more than the renderings a text keeps.
  for (int round = 0; round < 2; ++round) {
    for (uint8_t attr : {7, 7, 0x0C, 7, 1, 2, 3, 4, 5, 6, 0x0C, 0x0A, 0x0B, 0x0D, 7}) {
      SCOPED_TRACE(testing::Message() << "round " << round << " attr " << int{attr});
      EXPECT_EQ(written(in_order, attr), in_full(first, second, attr));
      EXPECT_EQ(written(swapped, attr), in_full(second, first, attr));
      EXPECT_EQ(written(in_order, attr), in_full(first, second, attr));
    }
  }
}

}  // namespace
