// Where console bytes go. The program writes to a buffered standard output;
// tests and the converter put a sink of their own in its place.
#ifndef VOSTREL_HOST_SINK_H_
#define VOSTREL_HOST_SINK_H_

#include <cstddef>
#include <cstring>
#include <string>

namespace host {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void write(const char* data, size_t length) = 0;
  // Pushes buffered bytes to their destination.
  virtual void flush() = 0;

  // The same as write. A sink with a buffer of its own lends its free part
  // (set_window), and bytes that fit there are copied in place, without a
  // call: a scan writes a few bytes for every user of the file.
  void put(const char* data, size_t length) {
    if (length <= free_space()) {
      std::memcpy(window_next_, data, length);
      window_next_ += length;
      return;
    }
    write(data, length);
  }
  // The free part of the buffer: `length` bytes may be stored from free_place()
  // and then handed over with took(length). Nothing is lent by a sink
  // without a buffer, whose free space stays 0.
  size_t free_space() const { return static_cast<size_t>(window_end_ - window_next_); }
  char* free_place() const { return window_next_; }
  void took(size_t length) { window_next_ += length; }

 protected:
  void set_window(char* next, char* end) {
    window_next_ = next;
    window_end_ = end;
  }

 private:
  char* window_next_ = nullptr;
  char* window_end_ = nullptr;
};

// Standard output through a 64 KiB buffer; no newline translation. Made at
// its first use; the console asks for it at every write, so the usual case
// is a look at a pointer.
ByteSink& make_standard_output();
extern ByteSink* standard_output_sink;
inline ByteSink& standard_output() {
  return standard_output_sink ? *standard_output_sink : make_standard_output();
}

// Flushes standard output; called before key waits, child processes and on exit.
void flush_standard_output();

// Writes all of `data` to the process's standard output, unbuffered, byte
// for byte (each platform's half; errors are not reported, but a Windows
// pipe to a caller who is gone is noted as the end of the session).
void write_standard_output(const char* data, size_t length);

// Collects everything written, for tests and the converter.
class StringSink : public ByteSink {
 public:
  void write(const char* data, size_t length) override { text.append(data, length); }
  void flush() override {}
  std::string text;
};

}  // namespace host

#endif  // VOSTREL_HOST_SINK_H_
