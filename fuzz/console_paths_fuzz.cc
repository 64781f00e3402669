// The console's fast paths against its full translation: a random sequence
// of fixed texts (out_fixed), plain texts (out_plain), counters
// (out_counter), messages of fixed texts and fills (out_message), texts in
// full and changes of terminal is written three times from the same start:
// through the fast paths, then with every piece translated in full
// (out_text), then through the fast paths again, now with every rendering,
// plan and counter note the first time left (a message of the same pieces
// is the same message each time). Every byte written, where each
// pause came and the whole console state afterwards (the current line
// included) must be the same all three times.
//
// Input: term_flags, screen_rows, attribute, line_count, line_length (two
// bytes, taken modulo 513), a switch byte (bit 0: abort_flag set at the
// start, bit 1: the pause sets abort_flag); then the number of fixed texts
// (at most 8) and each as a length byte and its bytes; then operations, each
// an operation byte and what it takes:
//   0 fixed text: a text's number
//   1 plain text: a length byte and its bytes
//   2 counter: a text's number (the lead), a byte of digits (low nibble)
//     and backspaces (high nibble), the digits' bytes
//   3 message: a byte of the number of texts (1 to 8), their numbers, and a
//     length byte and the bytes of each fill between them
//   4 text in full, the same all three times: a length byte and its bytes
//   5 terminal flags from the next byte, the same all three times
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "door/console.h"
#include "door/fixed_text.h"
#include "door/message_plan.h"
#include "door/session.h"
#include "fuzz_support.h"
#include "support/fixed_text_check.h"
#include "support/program_state.h"

namespace {

struct Op {
  enum Kind : uint8_t { FIXED, PLAIN, COUNTER, MESSAGE, IN_FULL, TERMINAL } kind;
  std::vector<size_t> texts;         // FIXED, COUNTER: one; MESSAGE: its pieces
  size_t message = 0;                // MESSAGE: which of the messages
  std::vector<std::string> strings;  // PLAIN, IN_FULL: one; COUNTER: the number; MESSAGE: fills
  size_t digits = 0;                 // COUNTER
  uint8_t flags = 0;                 // TERMINAL
};

std::string take_string(fuzz::Bytes& in) { return std::string(in.take(in.byte())); }

// Writes the operations in turn; through the fast paths when `fast`.
fixed_text_check::Outcome write(const fixed_text_check::Start& start,
                                const std::vector<std::unique_ptr<FixedText>>& texts,
                                const std::vector<std::unique_ptr<FixedMessage>>& messages,
                                const std::vector<Op>& ops, bool fast, fuzz::Run& run) {
  fixed_text_check::BufferSink sink(fixed_text_check::buffer_size_for(start, fast));
  std::vector<size_t> pauses;
  fixed_text_check::set_console(start, sink, pauses);
  run.call([&] {
    for (const Op& op : ops) {
      switch (op.kind) {
        case Op::FIXED:
          if (fast) {
            console.out_fixed(*texts[op.texts[0]]);
          } else {
            console.out_text(texts[op.texts[0]]->text());
          }
          break;
        case Op::PLAIN:
          if (fast) {
            console.out_plain(op.strings[0]);
          } else {
            console.out_text(op.strings[0]);
          }
          break;
        case Op::COUNTER:
          if (fast) {
            console.out_counter(*texts[op.texts[0]], op.strings[0], op.digits);
          } else {
            console.out_text(texts[op.texts[0]]->text());
            console.out_text(op.strings[0]);
          }
          break;
        case Op::MESSAGE: {
          std::vector<const FixedText*> pieces;
          for (size_t t : op.texts) pieces.push_back(texts[t].get());
          const std::vector<std::string_view> fills(op.strings.begin(), op.strings.end());
          if (fast) {
            console.out_message(*messages[op.message], fills);
          } else {
            for (size_t i = 0; i < pieces.size(); ++i) {
              console.out_text(pieces[i]->text());
              if (i < fills.size()) console.out_text(fills[i]);
            }
          }
          break;
        }
        case Op::IN_FULL:
          console.out_text(op.strings[0]);
          break;
        case Op::TERMINAL:
          session.term_flags = op.flags;
          break;
      }
    }
  });
  return fixed_text_check::take_outcome(sink, pauses);
}

// Bytes below 20h and above 7Eh as \xNN.
std::string shown(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

void check_same(const fixed_text_check::Outcome& fast, const fixed_text_check::Outcome& full,
                const char* which) {
  FUZZ_CHECK(fast.bytes == full.bytes, "%s: other bytes (%zu, in full %zu)", which,
             fast.bytes.size(), full.bytes.size());
  FUZZ_CHECK(fast.pauses == full.pauses, "%s: other pauses", which);
  FUZZ_CHECK(fast.attr == full.attr, "%s: attribute %02x, in full %02x", which, fast.attr,
             full.attr);
  FUZZ_CHECK(fast.line_count == full.line_count, "%s: line_count %u, in full %u", which,
             fast.line_count, full.line_count);
  FUZZ_CHECK(fast.line_start_attr == full.line_start_attr, "%s: line_start_attr %02x, in full %02x",
             which, fast.line_start_attr, full.line_start_attr);
  FUZZ_CHECK(fast.line_length == full.line_length, "%s: line_length %u, in full %u", which,
             fast.line_length, full.line_length);
  FUZZ_CHECK(fast.line_text == full.line_text, "%s: line_text \"%s\", in full \"%s\"", which,
             shown(fast.line_text).c_str(), shown(full.line_text).c_str());
  FUZZ_CHECK(fast.abort_flag == full.abort_flag, "%s: abort_flag %d, in full %d", which,
             fast.abort_flag, full.abort_flag);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::prepare_process(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Bytes in(data, size);
  fixed_text_check::Start start{};
  start.term_flags = in.byte();
  start.screen_rows = in.byte();
  start.attr = in.byte();
  start.line_count = in.byte();
  start.line_length = static_cast<uint16_t>(in.u16() % (LINE_TEXT_SIZE + 1));
  const uint8_t switches = in.byte();
  start.aborted = (switches & 1) != 0;
  start.pause_aborts = (switches & 2) != 0;

  // The texts and their bytes, which must outlive them.
  const size_t text_count = in.byte() % (MESSAGE_PIECES + 1);
  std::vector<std::string> text_bytes;
  for (size_t i = 0; i < text_count; ++i) text_bytes.push_back(take_string(in));
  std::vector<std::unique_ptr<FixedText>> texts;
  for (const std::string& t : text_bytes) texts.push_back(std::make_unique<FixedText>(t));

  // A message made once for each set of pieces, so that a message written
  // again is written from the plan it keeps.
  std::map<std::vector<size_t>, size_t> message_of;
  std::vector<std::unique_ptr<FixedMessage>> messages;
  std::vector<Op> ops;
  while (in.left() > 0) {
    Op op;
    op.kind = static_cast<Op::Kind>(in.byte() % 6);
    if ((op.kind == Op::FIXED || op.kind == Op::COUNTER || op.kind == Op::MESSAGE) &&
        texts.empty()) {
      continue;
    }
    switch (op.kind) {
      case Op::FIXED:
        op.texts.push_back(in.byte() % texts.size());
        break;
      case Op::PLAIN:
      case Op::IN_FULL:
        op.strings.push_back(take_string(in));
        break;
      case Op::COUNTER: {
        op.texts.push_back(in.byte() % texts.size());
        const uint8_t shape = in.byte();
        op.digits = shape & 0x0F;
        // What a counter may hold: no code and no control character among
        // its digits, then backspaces only.
        std::string number(in.take(op.digits));
        for (char& c : number) {
          if (is_line_control(c)) c = static_cast<char>(c + '0');
        }
        op.digits = number.size();
        number.append(shape >> 4, '\b');
        op.strings.push_back(number);
        break;
      }
      case Op::MESSAGE: {
        const size_t pieces = 1 + in.byte() % MESSAGE_PIECES;
        for (size_t i = 0; i < pieces; ++i) op.texts.push_back(in.byte() % texts.size());
        auto [at, added] = message_of.try_emplace(op.texts, messages.size());
        if (added) {
          std::vector<const FixedText*> message;
          for (size_t t : op.texts) message.push_back(texts[t].get());
          messages.push_back(std::make_unique<FixedMessage>(message));
        }
        op.message = at->second;
        for (size_t i = 0; i + 1 < pieces; ++i) op.strings.push_back(take_string(in));
        break;
      }
      case Op::TERMINAL:
        op.flags = in.byte();
        break;
    }
    ops.push_back(std::move(op));
  }

  fuzz::Run run;
  const fixed_text_check::Outcome fast = write(start, texts, messages, ops, true, run);
  const fixed_text_check::Outcome full = write(start, texts, messages, ops, false, run);
  const fixed_text_check::Outcome again = write(start, texts, messages, ops, true, run);
  check_same(fast, full, "fast paths");
  check_same(again, full, "fast paths again");
  return 0;
}
