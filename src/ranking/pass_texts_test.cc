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
    for (const fixed_text_check::Start& start : fixed_text_check::starts()) {
      fixed_text_check::Outcome full = fixed_text_check::write_from(start, pieces, false);
      fixed_text_check::Outcome fast = fixed_text_check::write_from(start, pieces, true);
      ASSERT_EQ(fast, full) << start;
    }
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

}  // namespace
