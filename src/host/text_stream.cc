/*
 * Serves lines from a block buffer: read_line draws on next_byte, which folds CR LF by way of
 * peek_byte, the one place that refills.
 */
#include "host/text_stream.h"

#include "host/files.h"

namespace host {

int LineReader::peek_byte() {
  if (used_ == filled_) {
    if (at_end_) return -1;
    long n = read_file(file_, buffer_, sizeof buffer_);
    if (n <= 0) {
      at_end_ = true;
      return -1;
    }
    used_ = 0;
    filled_ = static_cast<size_t>(n);
  }
  return static_cast<unsigned char>(buffer_[used_]);
}

int LineReader::next_byte() {
  int c = peek_byte();
  if (c < 0) return -1;
  ++used_;
  // The CR is already held in c, so this peek may refill the buffer; "ab\r\n" with a limit of 3
  // gives "ab\n".
  if (text_mode_ && c == '\r' && peek_byte() == '\n') {
    ++used_;
    return '\n';
  }
  return c;
}

bool LineReader::read_line(std::string& line, size_t max_chars) {
  std::string read;
  while (read.size() < max_chars) {
    int c = next_byte();
    if (c < 0) break;
    read.push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  if (read.empty() && max_chars > 0) return false;
  line = std::move(read);
  return true;
}

}  // namespace host
