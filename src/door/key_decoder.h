// Recognises the terminal's escape sequences for the PC's extended keys.
// A pure function over the bytes waiting after an ESC: the keyboard reader
// owns the reading and the short wait for a sequence that comes in pieces.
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

#endif  // VOSTREL_DOOR_KEY_DECODER_H_
