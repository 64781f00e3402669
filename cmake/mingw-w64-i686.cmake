# Cross-building the Windows programs (32-bit) with Debian's mingw-w64
# compilers, the -posix ones; tests run under wine (wine32).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(VOSTREL_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
# The whole 4 GB of addresses that a 64-bit Windows gives a 32-bit program
# that asks for it.
string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -Wl,--large-address-aware")
