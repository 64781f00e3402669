// For the tests of fixed texts: the program's console is set to a start
// state, a sequence of texts is written either as fixed texts (out_fixed)
// or translated in full (out_text), and what it wrote and the whole console
// state after it are taken for comparison.
#ifndef VOSTREL_TESTS_SUPPORT_FIXED_TEXT_CHECK_H_
#define VOSTREL_TESTS_SUPPORT_FIXED_TEXT_CHECK_H_

#include <cstdint>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "door/console.h"
#include "door/message_plan.h"
#include "door/session.h"

namespace fixed_text_check {

struct Start {
  uint8_t term_flags;
  uint8_t screen_rows;
  uint8_t attr;
  uint8_t line_count;
  uint16_t line_length;
  bool aborted;
  // The pause sets abort_flag, as Ctrl-C at the pause does.
  bool pause_aborts;
};

inline std::ostream& operator<<(std::ostream& os, const Start& s) {
  return os << "flags " << int{s.term_flags} << " rows " << int{s.screen_rows} << " attr "
            << int{s.attr} << " count " << int{s.line_count} << " length " << s.line_length
            << " aborted " << s.aborted << " pause aborts " << s.pause_aborts;
}

// One piece of a sequence: a fixed text, or (when `fixed` is null) a text
// that changes from call to call, written with out_plain the fast way, or
// (when both are given) a counter: the fixed text and then a number with
// the backspaces over it, written with out_counter the fast way.
struct Piece {
  const FixedText* fixed;
  std::string_view plain;
};

struct Outcome {
  std::string bytes;
  std::vector<size_t> pauses;  // where in `bytes` each pause came
  uint8_t attr, line_count, line_start_attr;
  uint16_t line_length;
  // The current line: what lies past line_length is never read, as a place
  // there is always written again before the line reaches it.
  std::string line_text;
  int abort_flag;
  bool operator==(const Outcome&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  os << "attr " << int{o.attr} << " count " << int{o.line_count} << " start attr "
     << int{o.line_start_attr} << " length " << o.line_length << " abort " << o.abort_flag
     << " pauses";
  for (size_t p : o.pauses) os << ' ' << p;
  return os << " line_text \"" << o.line_text << "\" bytes \"" << o.bytes << '"';
}

// Terminals (plain, ANSI without colour, ANSI colour), screens (unpaged and
// paged), attributes and line states that the messages may find.
inline std::vector<Start> starts() {
  std::vector<Start> all;
  for (uint8_t flags : {uint8_t{0}, TERM_ANSI, static_cast<uint8_t>(TERM_ANSI | TERM_COLOR)}) {
    for (uint8_t rows : {0, 1, 6, 24}) {
      for (uint8_t attr : {0x07, 0x01, 0x0F, 0x9C, 0x70, 0x00}) {
        const int full = rows >= 2 ? rows - 1 : 256;
        for (int count : {0, 1, full - 3, full - 2, full - 1, full, full + 1, 254, 255}) {
          if (count < 0 || count > 255) continue;
          for (uint16_t length : {0, 1, 4, 30, 500, 509, 511, 512}) {
            for (int abort_case = 0; abort_case < 3; ++abort_case) {
              all.push_back({flags, rows, attr, static_cast<uint8_t>(count), length,
                             abort_case == 1, abort_case == 2});
            }
          }
        }
      }
    }
  }
  return all;
}

// A sink with a buffer of its own, as standard output has: it lends the free
// part of the buffer, so that the console's copies straight into it are
// taken. A write that does not fit is kept after what the buffer holds.
class BufferSink : public host::ByteSink {
 public:
  explicit BufferSink(size_t size) : buffer_(size) { lend_all(); }
  void write(const char* data, size_t length) override {
    flush();
    text_.append(data, length);
  }
  void flush() override {
    text_.append(buffer_.data(), static_cast<size_t>(free_place() - buffer_.data()));
    lend_all();
  }
  // Everything written so far, the buffered bytes included.
  std::string text() const {
    return text_ + std::string(buffer_.data(), static_cast<size_t>(free_place() - buffer_.data()));
  }

 private:
  void lend_all() { set_window(buffer_.data(), buffer_.data() + buffer_.size()); }
  std::vector<char> buffer_;
  std::string text_;
};

// The console's fast paths meet a buffer with room for nothing, for a few
// short writes only, and for any message; the full translation writes to a
// plain string.
inline size_t buffer_size_for(const Start& start, bool fast) {
  if (!fast) return 0;
  static const size_t SIZES[] = {0, 24, 4096};
  return SIZES[(start.line_length + start.attr + start.line_count) % 3];
}

inline std::vector<size_t>* pause_log = nullptr;
inline BufferSink* pause_sink = nullptr;
inline bool pause_sets_abort = false;

// Sets the program's console to `start`, writing to `sink` and logging its
// pauses in `pauses`.
inline void set_console(const Start& start, BufferSink& sink, std::vector<size_t>& pauses) {
  pause_log = &pauses;
  pause_sink = &sink;
  pause_sets_abort = start.pause_aborts;
  console.sink = &sink;
  console.pause_hook = [] {
    pause_log->push_back(pause_sink->text().size());
    if (pause_sets_abort) console.abort_flag = 1;
  };
  console.paging_held = false;
  session.term_flags = start.term_flags;
  session.screen_rows = start.screen_rows;
  console.current_attr = start.attr;
  console.line_count = start.line_count;
  console.line_length = start.line_length;
  console.line_start_attr = 0x5A;
  console.abort_flag = start.aborted ? 1 : 0;
  // A pattern, so that a byte written to the wrong place shows.
  for (size_t i = 0; i < LINE_TEXT_SIZE; ++i)
    console.line_text[i] = static_cast<char>('A' + i % 26);
}

// What was written and the whole console state; the console writes to
// standard output again.
inline Outcome take_outcome(const BufferSink& sink, const std::vector<size_t>& pauses) {
  Outcome o{sink.text(),
            pauses,
            console.current_attr,
            console.line_count,
            console.line_start_attr,
            console.line_length,
            std::string(console.line_text, console.line_length),
            static_cast<int>(console.abort_flag)};
  console.sink = nullptr;
  console.pause_hook = nullptr;
  return o;
}

// Writes `pieces` in turn from `start` on the program's console, through
// `sink`; with out_fixed, out_plain and out_counter when `fast`, with
// out_text otherwise.
inline Outcome write_from(const Start& start, const std::vector<Piece>& pieces, bool fast) {
  BufferSink sink(buffer_size_for(start, fast));
  std::vector<size_t> pauses;
  set_console(start, sink, pauses);
  for (const Piece& piece : pieces) {
    if (piece.fixed != nullptr && !piece.plain.empty()) {
      if (fast) {
        const size_t digits = piece.plain.find('\b');
        console.out_counter(*piece.fixed, piece.plain,
                            digits == std::string_view::npos ? piece.plain.size() : digits);
      } else {
        console.out_text(piece.fixed->text());
        console.out_text(piece.plain);
      }
    } else if (piece.fixed == nullptr) {
      if (fast) {
        console.out_plain(piece.plain);
      } else {
        console.out_text(piece.plain);
      }
    } else if (fast) {
      console.out_fixed(*piece.fixed);
    } else {
      console.out_text(piece.fixed->text());
    }
  }
  return take_outcome(sink, pauses);
}

// The first start state from which `pieces` written the fast way leave
// another outcome than written in full, with both outcomes; empty when there
// is none.
inline std::string first_difference(const std::vector<Piece>& pieces) {
  for (const Start& start : starts()) {
    Outcome full = write_from(start, pieces, false);
    Outcome fast = write_from(start, pieces, true);
    if (!(fast == full)) {
      std::ostringstream os;
      os << "from " << start << "\n  fast: " << fast << "\n  full: " << full;
      return os.str();
    }
  }
  return "";
}

// A message of fixed texts and fills between them (one fewer) from `start`:
// with out_message when `fast`, every piece with out_text in turn otherwise.
inline Outcome write_message_from(const Start& start, const FixedMessage& message,
                                  const std::vector<std::string_view>& fills, bool fast) {
  BufferSink sink(buffer_size_for(start, fast));
  std::vector<size_t> pauses;
  set_console(start, sink, pauses);
  if (fast) {
    console.out_message(message, fills);
  } else {
    for (size_t i = 0; i < message.pieces(); ++i) {
      console.out_text(message.piece(i).text());
      if (i < fills.size()) console.out_text(fills[i]);
    }
  }
  return take_outcome(sink, pauses);
}

}  // namespace fixed_text_check

#endif  // VOSTREL_TESTS_SUPPORT_FIXED_TEXT_CHECK_H_
