#include "ranking/pass_texts.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/fixed_text_check.h"
#include "support/program_state.h"

namespace {

using fixed_text_check::Piece;

class PassTextsTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_program_state(); }
  void TearDown() override { reset_program_state(); }

  // The fixed texts written as one copy leave what the full translation
  // leaves, from every start state, on plain, monochrome and colour
  // terminals.
  void expect_same_everywhere(const std::vector<Piece>& pieces) {
    EXPECT_EQ(fixed_text_check::first_difference(pieces), "");
  }
};

TEST_F(PassTextsTest, EachTextAloneAndAgainAsTheFullTranslation) {
  for (size_t i = 0; i < PASS_TEXT_COUNT; ++i) {
    SCOPED_TRACE(testing::Message() << "text " << i);
    // The second time the rendering is there already.
    expect_same_everywhere({{PASS_TEXTS[i], {}}, {PASS_TEXTS[i], {}}});
  }
}

// The messages of two users in turn as the scan writes them: a progress
// number, a skipped user's report (with a name holding a code of its own),
// the next progress number.
TEST_F(PassTextsTest, TheScansMessagesInTurnAsTheFullTranslation) {
  const std::vector<Piece> cases[] = {
      {{&ANALYSIS_START, {}},
       {&PROGRESS_COLOUR, {}},
       {nullptr, "   7\b\b\b\b"},
       {&SKIPPED_HEAD, {}},
       {nullptr, "7"},
       {&SKIPPED_BEFORE_NAME, {}},
       {nullptr, "Dark\x01gRider"},
       {&SKIPPED_BEFORE_LEVEL, {}},
       {nullptr, "99"},
       {&SKIPPED_TAIL, {}},
       {&PROGRESS_COLOUR, {}},
       {nullptr, "   8\b\b\b\b"},
       {&SKIPPED_HEAD, {}},
       {nullptr, "8"},
       {&SKIPPED_BEFORE_NAME, {}},
       {nullptr, ""},
       {&SKIPPED_BEFORE_LEVEL, {}},
       {nullptr, "-5"},
       {&SKIPPED_TAIL, {}},
       {&ANALYSIS_DONE, {}},
       {&SORTING_USERS, {}}},
      // As the scan writes them: each progress number one counter.
      {{&ANALYSIS_START, {}},
       {&PROGRESS_COLOUR, "   1\b\b\b\b"},
       {&PROGRESS_COLOUR, "   2\b\b\b\b"},
       {&SKIPPED_HEAD, {}},
       {nullptr, "2"},
       {&SKIPPED_BEFORE_NAME, {}},
       {nullptr, "Ann"},
       {&SKIPPED_BEFORE_LEVEL, {}},
       {nullptr, "99"},
       {&SKIPPED_TAIL, {}},
       {&PROGRESS_COLOUR, "   3\b\b\b\b"},
       {&PROGRESS_COLOUR, "12345\b\b\b\b"},
       {&ANALYSIS_DONE, {}}},
      // A long name of plain characters after a long line.
      {{&PROGRESS_COLOUR, {}},
       {nullptr, "1234567\b\b\b\b"},
       {&SKIPPED_HEAD, {}},
       {nullptr, "1234567"},
       {&SKIPPED_BEFORE_NAME, {}},
       {nullptr, "ABCDEFGHIJKLMNOPQRSTUVWXY"},
       {&SKIPPED_BEFORE_LEVEL, {}},
       {nullptr, "32767"},
       {&SKIPPED_TAIL, {}}},
  };
  for (const std::vector<Piece>& pieces : cases) expect_same_everywhere(pieces);
}

// The skip reports as the scan writes them, each as one out_message, leave
// what their full translation leaves: reports with plain names, names holding a code, a control
// character or a backspace, empty names, and, over several users in turn, the renderings left by
// the message before.
TEST_F(PassTextsTest, TheScansMessagesAsOneCallAsTheFullTranslation) {
  const FixedMessage* const skipped = &SKIPPED_REPORT;
  struct Message {
    const FixedMessage* message;
    std::vector<std::string_view> fills;
  };
  const std::vector<Message> sequences[] = {
      {{skipped, {"7", "Dark Rider", "99"}}},
      {{skipped, {"4294967295", "ABCDEFGHIJKLMNOPQRSTUVWXY", "-32768"}}},
      {{skipped, {"8", "", "-5"}}},
      {{skipped, {"9", "Dark\x01gRider", "90"}}},
      {{skipped, {"9", "Tab\tand\bback", "90"}}},
      {{skipped, {"9", "two\nlines", "90"}}},
      {{skipped, {"9", "Tab\tonly", "90"}}},
      {{skipped, {"9", "ABCDEFGHIJ\nLMNOPQRST", "90"}}},
      {{skipped, {"9", "ABCDEFGHIJKLMNOPQRSTUVW\x01g", "90"}}},
      // A code at the start, within or at the end of a fill of 15 or 28
      // bytes, which are looked at eight at a time for one.
      {{skipped, {"9", "\x01gCDEFGHIJKLMNOPQRSTUVWXYZab", "90"}}},
      {{skipped, {"9", "ABCDEFGHIJ\x01gMNOPQRSTUVWXYZab", "90"}}},
      {{skipped, {"9", "ABCDEFGHIJKLMNOPQR\x01gUVWXYZab", "90"}}},
      {{skipped, {"9", "\x01gCDEFGHIJKLMN", "90"}}},
      {{skipped, {"9", "ABCDEFGHIJKLM\x01g", "90"}}},
      {{skipped, {"9", "A long fill of more than thirty-two bytes\x01r", "90"}}},
      {{skipped, {"12", "Ann", "99"}}, {skipped, {"13", "Bob", "99"}}},
  };
  for (const std::vector<Message>& sequence : sequences) {
    for (const fixed_text_check::Start& start : fixed_text_check::starts()) {
      // Each message of the sequence from where the one before left the
      // console, both ways.
      fixed_text_check::Start from[2] = {start, start};
      for (const Message& m : sequence) {
        fixed_text_check::Outcome out[2];
        for (int fast = 0; fast < 2; ++fast) {
          out[fast] = fixed_text_check::write_message_from(from[fast], *m.message, m.fills, fast);
          from[fast].attr = out[fast].attr;
          from[fast].line_count = out[fast].line_count;
          from[fast].line_length = out[fast].line_length;
          from[fast].aborted = out[fast].abort_flag != 0;
        }
        ASSERT_EQ(out[1], out[0]) << start << " fill " << m.fills[0];
      }
    }
  }
}

}  // namespace
