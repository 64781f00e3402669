#include "door/key_decoder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  const char* bytes;
  KeyMatch match;
  uint8_t key;
  size_t length;
};

TEST(KeyDecoder, TranslatesEveryExtendedKeySequence) {
  const Case cases[] = {
      {"\x1b[H", KeyMatch::kKey, 0x02, 3},
      {"\x1b[1~", KeyMatch::kKey, 0x02, 4},
      {"\x1bOH", KeyMatch::kKey, 0x02, 3},
      {"\x1b[A", KeyMatch::kKey, 0x1E, 3},
      {"\x1bOA", KeyMatch::kKey, 0x1E, 3},
      {"\x1b[D", KeyMatch::kKey, 0x1D, 3},
      {"\x1bOD", KeyMatch::kKey, 0x1D, 3},
      {"\x1b[C", KeyMatch::kKey, 0x06, 3},
      {"\x1bOC", KeyMatch::kKey, 0x06, 3},
      {"\x1b[F", KeyMatch::kKey, 0x05, 3},
      {"\x1b[4~", KeyMatch::kKey, 0x05, 4},
      {"\x1bOF", KeyMatch::kKey, 0x05, 3},
      {"\x1b[B", KeyMatch::kKey, 0x0D, 3},
      {"\x1bOB", KeyMatch::kKey, 0x0D, 3},
      {"\x1b[2~", KeyMatch::kKey, 0x1F, 4},
      {"\x1b[3~", KeyMatch::kKey, 0x7F, 4},
      // Bytes after a whole sequence are not part of it.
      {"\x1b[Axy", KeyMatch::kKey, 0x1E, 3},
      {"\x1b[3~~", KeyMatch::kKey, 0x7F, 4},
  };
  for (const Case& c : cases) {
    DecodedKey d = decode_extended_key(c.bytes);
    EXPECT_EQ(d.match, c.match) << testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(d.key, c.key) << testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(d.length, c.length) << testing::PrintToString(std::string(c.bytes));
  }
}

TEST(KeyDecoder, TellsABeginningFromWhatIsNoKey) {
  const char* partial[] = {"\x1b", "\x1b[", "\x1bO", "\x1b[1", "\x1b[2", "\x1b[3", "\x1b[4"};
  for (const char* bytes : partial)
    EXPECT_EQ(decode_extended_key(bytes).match, KeyMatch::kPartial)
        << testing::PrintToString(std::string(bytes));
  const char* not_key[] = {"",       "\x1bx",    "\x1b[Z", "\x1b[5~", "\x1b[1x", "\x1b[3A",
                           "\x1bO~", "\x1b\x1b", "[A",     "\x1b[5",  "\x1bOP",  "\x1b[24~"};
  for (const char* bytes : not_key) {
    DecodedKey d = decode_extended_key(bytes);
    EXPECT_EQ(d.match, KeyMatch::kNotKey) << testing::PrintToString(std::string(bytes));
    EXPECT_EQ(d.length, 0u);
  }
}

// The editor's rule, run over the keys after an ESC key as the editor runs it:
// what the sequence did and the key handed back (-1 for none), or the keys
// left unread when the script runs out first.
struct EditorCase {
  const char* keys;  // after the ESC
  EditorEscapeAction action;
  int handed_back;
  size_t read;  // keys taken, the handed-back one included
};

TEST(EditorEscape, ActsOnLeftAndRightAndSkipsEveryOtherSequence) {
  const EditorCase cases[] = {
      {"[C", EditorEscapeAction::kCursorRight, -1, 2},
      {"[Dx", EditorEscapeAction::kCursorLeft, -1, 2},
      // No bracket: the key is handed back at once, whatever it is.
      {"x", EditorEscapeAction::kHandBack, 'x', 1},
      {"\x1b", EditorEscapeAction::kHandBack, 0x1b, 1},
      {"O", EditorEscapeAction::kHandBack, 'O', 1},
      // One letter ends a sequence, and the key after it comes back.
      {"[Ax", EditorEscapeAction::kHandBack, 'x', 3},
      {"[cx", EditorEscapeAction::kHandBack, 'x', 3},  // lower case is no cursor key
      {"[1;5Cq", EditorEscapeAction::kHandBack, 'q', 6},
      {"[12;34;56Hz", EditorEscapeAction::kHandBack, 'z', 11},
      {"[5C[", EditorEscapeAction::kHandBack, '[', 4},  // a parameter: C is no cursor key
      // Anything else ends the parameters and is itself handed back.
      {"[3~", EditorEscapeAction::kHandBack, '~', 3},
      {"[~", EditorEscapeAction::kHandBack, '~', 2},
      {"[\r", EditorEscapeAction::kHandBack, '\r', 2},
      {"[;;\x1b", EditorEscapeAction::kHandBack, 0x1b, 4},
      // A letter after the final one is handed back, not skipped.
      {"[AB", EditorEscapeAction::kHandBack, 'B', 3},
  };
  for (const EditorCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.keys)));
    EditorEscapeStage stage = EditorEscapeStage::kStart;
    EditorEscapeStep step;
    size_t read = 0;
    int handed_back = -1;
    for (const char* k = c.keys; *k; ++k) {
      ++read;
      step = editor_escape_step(stage, static_cast<uint8_t>(*k));
      if (step.action != EditorEscapeAction::kMore) {
        if (step.action == EditorEscapeAction::kHandBack) handed_back = static_cast<uint8_t>(*k);
        break;
      }
      stage = step.next;
    }
    EXPECT_EQ(step.action, c.action);
    EXPECT_EQ(handed_back, c.handed_back);
    EXPECT_EQ(read, c.read);
  }
}

// A long run of parameters keeps reading without end and without state
// beyond the stage.
TEST(EditorEscape, ParametersGoOnForAsLongAsTheyCome) {
  EditorEscapeStep step = editor_escape_step(EditorEscapeStage::kStart, '[');
  for (int i = 0; i < 10000; ++i) {
    step = editor_escape_step(step.next, i % 3 ? '9' : ';');
    ASSERT_EQ(step.action, EditorEscapeAction::kMore);
    ASSERT_EQ(step.next, EditorEscapeStage::kParameters);
  }
  step = editor_escape_step(step.next, 'm');
  EXPECT_EQ(step.action, EditorEscapeAction::kMore);
  EXPECT_EQ(step.next, EditorEscapeStage::kFinal);
  EXPECT_EQ(editor_escape_step(step.next, 'm').action, EditorEscapeAction::kHandBack);
}

}  // namespace
