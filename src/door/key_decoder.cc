/*
 * Recognises terminal escape sequences in two independent ways, neither of which keeps state
 * between calls. One matches the front of a byte buffer against a fixed table and reports the key
 * and the bytes it took. The other takes one key at a time, so its caller must pass each returned
 * stage back in with the next key.
 */
#include "door/key_decoder.h"

namespace {

struct KeySequence {
  std::string_view bytes;
  uint8_t key;
};

// The sequences terminals send for Home, the arrows, End, Insert and Delete,
// and what each key stands for (the PC's extended-key translation).
constexpr KeySequence SEQUENCES[] = {
    {"\x1b[H", 0x02},  {"\x1b[1~", 0x02}, {"\x1bOH", 0x02},  // Home: Ctrl-B
    {"\x1b[A", 0x1E},  {"\x1bOA", 0x1E},                     // Up: Ctrl-^
    {"\x1b[D", 0x1D},  {"\x1bOD", 0x1D},                     // Left: Ctrl-]
    {"\x1b[C", 0x06},  {"\x1bOC", 0x06},                     // Right: Ctrl-F
    {"\x1b[F", 0x05},  {"\x1b[4~", 0x05}, {"\x1bOF", 0x05},  // End: Ctrl-E
    {"\x1b[B", 0x0D},  {"\x1bOB", 0x0D},                     // Down: CR
    {"\x1b[2~", 0x1F},                                       // Insert: Ctrl-_
    {"\x1b[3~", 0x7F},                                       // Delete: DEL
};

}  // namespace

DecodedKey decode_extended_key(std::string_view bytes) {
  bool partial = false;
  // No entry is a prefix of another, so table order does not affect the result; an added entry
  // must keep this.
  for (const KeySequence& s : SEQUENCES) {
    if (bytes.size() >= s.bytes.size()) {
      if (bytes.substr(0, s.bytes.size()) == s.bytes)
        return {KeyMatch::kKey, s.key, s.bytes.size()};
    } else if (!bytes.empty() && s.bytes.substr(0, bytes.size()) == bytes) {
      // ESC [ alone ends here, as a proper prefix of ESC [ H; empty input stays kNotKey.
      partial = true;
    }
  }
  return {partial ? KeyMatch::kPartial : KeyMatch::kNotKey, 0, 0};
}

EditorEscapeStep editor_escape_step(EditorEscapeStage stage, uint8_t key) {
  const bool letter = (key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z');
  const bool parameter = (key >= '0' && key <= '9') || key == ';';
  const EditorEscapeStep hand_back{EditorEscapeAction::kHandBack, EditorEscapeStage::kStart};
  auto more = [](EditorEscapeStage next) {
    return EditorEscapeStep{EditorEscapeAction::kMore, next};
  };
  switch (stage) {
    case EditorEscapeStage::kStart:
      return key == '[' ? more(EditorEscapeStage::kBracket) : hand_back;
    // Only an upper-case C or D right after the bracket moves the cursor: in [5C the 5 leads to
    // kParameters, where C is an ordinary letter leading to kFinal.
    case EditorEscapeStage::kBracket:
      if (key == 'C') return {EditorEscapeAction::kCursorRight, EditorEscapeStage::kStart};
      if (key == 'D') return {EditorEscapeAction::kCursorLeft, EditorEscapeStage::kStart};
      [[fallthrough]];
    case EditorEscapeStage::kParameters:
      if (parameter) return more(EditorEscapeStage::kParameters);
      if (letter) return more(EditorEscapeStage::kFinal);
      return hand_back;
    case EditorEscapeStage::kFinal:
      return hand_back;
  }
  return hand_back;
}
