#include "door/fixed_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "door/console.h"
#include "door/session.h"
#include "support/console_fixture.h"
#include "support/fixed_text_check.h"

namespace {

class FixedTextTest : public CountingConsoleFixture {};

// A fixed text leaves what its full translation leaves, the whole console
// state included, from every start state and on every kind of terminal: texts
// that only add to the line, that go back over it, that run past the end of
// line_text, that end with a lone code byte; and texts that hold what only the
// full translation does (a pause, a clear screen, a cursor move, a form feed).
TEST_F(FixedTextTest, FixedTextLeavesWhatTheFullTranslationLeaves) {
  const std::string long_plain(600, 'z');
  const std::string after_line_feed = "ab\n" + std::string(530, 'y') + "\x01r!";
  const std::string_view texts[] = {
      "",
      "abc",
      "\x01h\x01r\x01n",
      "\b\bxy\b\x01gq\b\b\b\bw",
      "ab\n\bc\n\n\x01hde",
      "\x01x\x01?tail\x01",
      "\x01-\x01_\x01i\x01k\x01"
      "7",
      std::string_view("a\0b\rc\x1b", 6),
      long_plain,
      after_line_feed,
      "up to\x01Lthere",
      "wait\x01pon",
      "a\x01\x83"
      "b",
      "line\fform",
  };
  for (std::string_view text : texts) {
    SCOPED_TRACE(testing::Message() << "text \"" << text << '"');
    FixedText fixed(text);
    const std::vector<fixed_text_check::Piece> pieces = {{&fixed, {}}, {&fixed, {}}};
    EXPECT_EQ(fixed_text_check::first_difference(pieces), "");
  }
}

// out_plain leaves what out_text leaves, whole state included: numbers and
// the backspaces after them in one step, anything else in full.
TEST_F(FixedTextTest, PlainTextLeavesWhatTheFullTranslationLeaves) {
  const std::string long_plain = std::string(700, 'p') + "\b\b\b";
  const std::string_view texts[] = {
      "",     "1234",    "   7\b\b\b\b", "\b\b",          "\b",     "ab\bc",
      "a\nb", "x\x01ry", "tail\x01",     "1\b\b\b\b\b\b", "page\f", long_plain,
  };
  for (std::string_view text : texts) {
    SCOPED_TRACE(testing::Message() << "text \"" << text << '"');
    const std::vector<fixed_text_check::Piece> pieces = {{nullptr, text}, {nullptr, text}};
    EXPECT_EQ(fixed_text_check::first_difference(pieces), "");
  }
}

// A counter written in place leaves what its full translation leaves, whole
// state included, from every start state: leads that write nothing once
// their colour is in force, that write bytes, that hold line feeds or a
// pause; numbers with and without backspaces, no digits at all, more
// digits staying on the line than one word holds, and a number longer than
// a line that the copy holds in one piece. Each counter
// comes twice, and after a text that changes the colour.
TEST_F(FixedTextTest, CounterLeavesWhatTheFullTranslationLeaves) {
  FixedText colour(
      "\x01"
      "b");
  FixedText coded_text("\x01h#\x01r");
  FixedText lines(
      "\n\x01n\n#\x01"
      "b");
  FixedText pause("\x01p");
  FixedText empty("");
  FixedText other_colour("\x01g\x01i");
  const std::string long_number = std::string(600, '9') + "\b\b\b";
  const FixedText* leads[] = {&colour, &coded_text, &lines, &pause, &empty};
  const std::string_view numbers[] = {
      "   7\b\b\b\b",
      "1234567\b\b\b\b",
      "4294967295\b\b\b\b",
      "12",
      "\b\b\b\b",
      long_number,
      // Nine to sixteen digits that stay on the line, in one copy.
      "123456789012\b\b",
      "1234567890123456",
      "123456789\b\b\b\b\b\b\b",
  };
  for (const FixedText* lead : leads) {
    for (std::string_view number : numbers) {
      SCOPED_TRACE(testing::Message()
                   << "lead \"" << lead->text() << "\" number \"" << number.substr(0, 12) << '"');
      const std::vector<fixed_text_check::Piece> pieces = {
          {lead, number}, {lead, number}, {&other_colour, {}}, {lead, number}};
      EXPECT_EQ(fixed_text_check::first_difference(pieces), "");
    }
  }
}

// A counter writes its colour code when the colour changes and leaves it out
// when it is in force, and then the number is one write to the sink.
TEST_F(FixedTextTest, CounterWritesItsColourOnlyWhenItChanges) {
  console.current_attr = 0x0E;
  FixedText colour(
      "\x01"
      "b");
  console.out_counter(colour, "  12\b\b\b\b", 4);
  EXPECT_EQ(counting.text, "\x1b[34m  12\b\b\b\b");
  EXPECT_EQ(console.current_attr, 0x09);
  counting.clear();
  console.out_counter(colour, "  13\b\b\b\b", 4);
  EXPECT_EQ(counting.writes, 1);
  EXPECT_EQ(counting.text, "  13\b\b\b\b");
  // The colour code's five bytes stay on the line; the digits are taken back.
  EXPECT_EQ(console.line_length, 5);
}

// Written as one copy: a single write to the sink, where the full translation
// makes one for each code and each run between codes.
TEST_F(FixedTextTest, FixedTextIsOneWrite) {
  FixedText fixed(
      "\n\x01h\x01wUser #\x01"
      "b");
  for (int round = 0; round < 2; ++round) {
    console.current_attr = 7;
    counting.clear();
    console.out_fixed(fixed);
    EXPECT_EQ(counting.writes, 1);
    EXPECT_EQ(counting.text, "\n\x1b[1mUser #\x1b[34m");
    EXPECT_EQ(console.current_attr, 0x09);
  }
  // Near the end of the screen the full translation pauses where it must.
  console.line_count = 22;
  console.out_fixed(fixed);
  EXPECT_EQ(pauses, 1);
  EXPECT_EQ(console.line_count, 0);
}

}  // namespace
