// An open file of the host, owned by one holder at a time and closed when
// that holder goes, however it goes: the program ends from inside a scan by
// unwinding to main, and every file open then must close on the way.
#ifndef VOSTREL_HOST_FILE_H_
#define VOSTREL_HOST_FILE_H_

#include <cstdint>

namespace host {

class File {
 public:
  // The host's own handle, wide enough for a descriptor or a handle pointer.
  using Native = std::intptr_t;
  static constexpr Native kNone = -1;

  File() = default;
  // Takes `native` over; kNone gives a file that is not open.
  explicit File(Native native) : native_(native) {}
  ~File() {
    if (native_ != kNone) close();
  }
  File(File&& other) noexcept : native_(other.release()) {}
  File& operator=(File&& other) noexcept {
    if (this != &other) {
      close();
      native_ = other.release();
    }
    return *this;
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool is_open() const { return native_ != kNone; }
  Native native() const { return native_; }
  // Gives the handle up without closing it.
  Native release() {
    Native native = native_;
    native_ = kNone;
    return native;
  }
  // Closes the file, if open; false when the host reports that closing failed.
  bool close();

 private:
  Native native_ = kNone;
};

}  // namespace host

#endif  // VOSTREL_HOST_FILE_H_
