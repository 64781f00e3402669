// A buffered reader of lines, as the DOS streams read them: in text mode a CR
// directly before an LF is dropped before the line's character limit counts.
#ifndef VOSTREL_HOST_TEXT_STREAM_H_
#define VOSTREL_HOST_TEXT_STREAM_H_

#include <cstddef>
#include <string>

#include "host/file.h"

namespace host {

class LineReader {
 public:
  // Reads from `file`, which stays the caller's; `text_mode` drops the CR
  // of a CR LF.
  LineReader(const File& file, bool text_mode) : file_(file), text_mode_(text_mode) {}

  // Reads the characters up to and including the next LF, but at most
  // `max_chars` of them. Returns false, leaving `line` alone, when the end of
  // the file comes before any character.
  bool read_line(std::string& line, size_t max_chars);

 private:
  int next_byte();  // -1 at the end
  int peek_byte();

  const File& file_;
  bool text_mode_;
  char buffer_[4096];
  size_t used_ = 0;
  size_t filled_ = 0;
  bool at_end_ = false;
};

}  // namespace host

#endif  // VOSTREL_HOST_TEXT_STREAM_H_
