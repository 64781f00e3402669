# Cross-building the Windows programs (64-bit) with Debian's mingw-w64
# compilers, the -posix ones (their C++ library has std::thread and the
# rest of the threads support); tests run under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VOSTREL_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
