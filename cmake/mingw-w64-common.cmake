# What both mingw-w64 toolchain files share; VOSTREL_MINGW_TRIPLET names the
# target.
set(CMAKE_C_COMPILER ${VOSTREL_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VOSTREL_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VOSTREL_MINGW_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${VOSTREL_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Every program carries its runtime (libgcc, libstdc++, winpthread): a zip
# unpacked into the board's folder needs no DLL beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# The tests run under wine, which starts a Windows program given its path.
find_program(VOSTREL_WINE NAMES wine wine64)
if(VOSTREL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VOSTREL_WINE})
endif()
