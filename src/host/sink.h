// Where console bytes go. The program writes to a buffered standard output;
// tests and the converter put a sink of their own in its place.
#ifndef VOSTREL_HOST_SINK_H_
#define VOSTREL_HOST_SINK_H_

#include <cstddef>
#include <string>

namespace host {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void write(const char* data, size_t length) = 0;
  // Pushes buffered bytes to their destination.
  virtual void flush() = 0;
};

// Standard output through a 64 KiB buffer; no newline translation.
ByteSink& standard_output();

// Flushes standard output; called before key waits, child processes and on exit.
void flush_standard_output();

// Collects everything written, for tests and the converter.
class StringSink : public ByteSink {
 public:
  void write(const char* data, size_t length) override { text.append(data, length); }
  void flush() override {}
  std::string text;
};

}  // namespace host

#endif  // VOSTREL_HOST_SINK_H_
