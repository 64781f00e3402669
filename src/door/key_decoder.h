// The terminal's escape sequences, in two pure functions. The keyboard
// reader recognises the sequences of the PC's extended keys in the bytes
// waiting after an ESC; it owns the reading and the short wait for a sequence
// that comes in pieces. The line editor reads, key by key, a sequence whose
// ESC reached it as a key of its own.
#ifndef VOSTREL_DOOR_KEY_DECODER_H_
#define VOSTREL_DOOR_KEY_DECODER_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

enum class KeyMatch {
  kKey,      // the bytes begin with a whole sequence: `key` and `length` are set
  kPartial,  // the bytes are the beginning of a sequence; more may follow
  kNotKey,   // no sequence begins this way
};

struct DecodedKey {
  KeyMatch match = KeyMatch::kNotKey;
  uint8_t key = 0;    // the extended key's translation
  size_t length = 0;  // bytes of the sequence
};

// Looks at `bytes` (the ESC first) for one of the extended-key sequences.
DecodedKey decode_extended_key(std::string_view bytes);

// Where the line editor stands in a sequence after its ESC key.
enum class EditorEscapeStage : uint8_t {
  kStart,       // the ESC was the last key
  kBracket,     // then the bracket
  kParameters,  // then digits and semicolons
  kFinal,       // then the letter that ends the sequence
};

enum class EditorEscapeAction : uint8_t {
  kMore,         // the key belongs to the sequence: read the next
  kCursorRight,  // ESC [ C: the sequence ends here
  kCursorLeft,   // ESC [ D: the sequence ends here
  kHandBack,     // the key is no part of it: the editor takes it as typed
};

struct EditorEscapeStep {
  EditorEscapeAction action = EditorEscapeAction::kHandBack;
  EditorEscapeStage next = EditorEscapeStage::kStart;  // for kMore
};

// The editor's rule for the next key of such a sequence: the cursor keys
// right and left act, every other sequence (ESC [, digits and semicolons, and
// one letter) is skipped, and the first key after it is handed back.
EditorEscapeStep editor_escape_step(EditorEscapeStage stage, uint8_t key);

#endif  // VOSTREL_DOOR_KEY_DECODER_H_
