// The Windows half of file.h: the native value is the file's handle.
#include "host/file.h"

#include <windows.h>

namespace host {

bool File::close() {
  if (native_ == kNone) return true;
  return ::CloseHandle(reinterpret_cast<HANDLE>(release())) != 0;
}

}  // namespace host
