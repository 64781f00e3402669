# The Windows build (mingw-w64, cmake/mingw-w64-*.cmake): the zip that a
# sysop unpacks into the program's folder on the board, and the tests, run
# under wine.
#
# The board maker and the Linux programs that the tests compare with are
# built from the same sources for the build machine, in linux/ of this
# build directory; VOSTREL_LINUX_BUILD names another Linux build directory
# to use instead (one whose vostrel, vostrel-event, msg2ans and mkboard are
# built).
set(VOSTREL_LINUX_BUILD "" CACHE PATH
  "A Linux build directory of these sources (empty: one is made in linux/)")
if(VOSTREL_LINUX_BUILD)
  set(VOSTREL_LINUX_DIR ${VOSTREL_LINUX_BUILD})
  add_custom_target(linux_programs)
else()
  include(ExternalProject)
  set(VOSTREL_LINUX_DIR ${CMAKE_BINARY_DIR}/linux)
  ExternalProject_Add(linux_programs
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${VOSTREL_LINUX_DIR}
    # The default build step, which shares make's jobs.
    CMAKE_ARGS -DVOSTREL_TESTS=OFF -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${VOSTREL_LINUX_DIR}/mkboard)
endif()

# The sample title and sequence files, made by the board maker from the
# sample board as on Linux.
set(SAMPLE_FILES_DIR ${CMAKE_BINARY_DIR}/sample-files)
add_custom_command(
  OUTPUT ${SAMPLE_FILES_DIR}/xtrn/vostrel/TITLES.TXT ${SAMPLE_FILES_DIR}/xtrn/vostrel/SEQUENCE.NUM
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${SAMPLE_FILES_DIR}
  COMMAND ${VOSTREL_LINUX_DIR}/mkboard ${CMAKE_SOURCE_DIR}/examples/sample-board.txt ${SAMPLE_FILES_DIR}
  DEPENDS linux_programs ${CMAKE_SOURCE_DIR}/examples/sample-board.txt
  VERBATIM)
add_custom_target(sample_files ALL
  DEPENDS ${SAMPLE_FILES_DIR}/xtrn/vostrel/TITLES.TXT ${SAMPLE_FILES_DIR}/xtrn/vostrel/SEQUENCE.NUM)

# The manual pages as plain text with CR LF, for Notepad: groff without
# its overstrikes.
file(GLOB VOSTREL_WINDOWS_MAN_PAGES RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/doc/man/*.[1-9])
set(VOSTREL_MAN_TEXTS)
foreach(page ${VOSTREL_WINDOWS_MAN_PAGES})
  get_filename_component(page_name ${page} NAME)
  set(page_text ${CMAKE_BINARY_DIR}/man-text/${page_name}.txt)
  add_custom_command(OUTPUT ${page_text}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man-text
    COMMAND sh -c "groff -t -man -rHY=0 -Tascii -P-cbou \"$0\" | sed 's/$/\\r/' > \"$1\""
            ${CMAKE_SOURCE_DIR}/${page} ${page_text}
    DEPENDS ${CMAKE_SOURCE_DIR}/${page}
    VERBATIM)
  list(APPEND VOSTREL_MAN_TEXTS ${page_text})
endforeach()
add_custom_target(man_texts ALL DEPENDS ${VOSTREL_MAN_TEXTS})

# The zip: the programs, the README and the licence at the top, which is the
# program's folder on the board (C:\sbbs\xtrn\vostrel); the manual pages in
# doc\; the sample TITLES.TXT and SEQUENCE.NUM in examples\, to copy up on a
# first install (an update must not overwrite the sysop's own).
install(TARGETS vostrel msg2ans vostrel-event RUNTIME DESTINATION .)
install(FILES README.md DESTINATION .)
if(EXISTS ${CMAKE_SOURCE_DIR}/LICENSE)
  install(FILES LICENSE DESTINATION .)
endif()
install(FILES ${VOSTREL_MAN_TEXTS} DESTINATION doc)
install(FILES ${SAMPLE_FILES_DIR}/xtrn/vostrel/TITLES.TXT ${SAMPLE_FILES_DIR}/xtrn/vostrel/SEQUENCE.NUM
  DESTINATION examples)
if(EXISTS ${CMAKE_SOURCE_DIR}/examples/install-xtrn.ini)
  install(FILES examples/install-xtrn.ini DESTINATION examples)
endif()

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(VOSTREL_WINDOWS_FLAVOUR win64)
else()
  set(VOSTREL_WINDOWS_FLAVOUR win32)
endif()
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME vostrel)
set(CPACK_PACKAGE_VENDOR "Vostrel developers")
set(CPACK_PACKAGE_FILE_NAME vostrel-${PROJECT_VERSION}-${VOSTREL_WINDOWS_FLAVOUR})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
include(CPack)

if(VOSTREL_TESTS)
  enable_testing()
  # GoogleTest from its sources, which Debian ships in libgtest-dev, built
  # with the cross compiler.
  set(VOSTREL_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
  set(CMAKE_POLICY_DEFAULT_CMP0069 NEW)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${VOSTREL_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  include(GoogleTest)

  # The unit tests that do not reach for POSIX themselves, and the Windows
  # half's own.
  set(windows_unit_tests ${VOSTREL_WINDOWS_TEST_SOURCES})
  list(REMOVE_ITEM windows_unit_tests tests/windows/pipe_relay.cc)
  add_executable(unit_tests ${VOSTREL_PORTABLE_TEST_SOURCES} ${windows_unit_tests})
  target_link_libraries(unit_tests PRIVATE vostrel_test_support html_check gtest gtest_main shell32)
  target_compile_options(unit_tests PRIVATE ${VOSTREL_WARNINGS})
  # Listed when ctest runs, under wine, rather than when they are built.
  gtest_discover_tests(unit_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                       PROPERTIES ENVIRONMENT "WINEDEBUG=-all")

  # A test's stand-in for the board: a pipe of its own made on the Windows
  # side, on which it passes its own standard input on to the program.
  add_executable(pipe_relay tests/windows/pipe_relay.cc)
  target_link_libraries(pipe_relay PRIVATE vostrel_lib)
  target_compile_options(pipe_relay PRIVATE ${VOSTREL_WARNINGS})

  # Each Windows program on boards made by the Linux board maker, every
  # file and every byte of standard output compared with the Linux build's.
  # The inactivity limit takes its five minutes at a pause, on both builds
  # side by side: asked for, not run by default (nor by CI).
  option(VOSTREL_WINDOWS_SLOW_TESTS "Also the end-to-end test of the inactivity limit (5 minutes)" OFF)
  set(windows_e2e_slow)
  if(VOSTREL_WINDOWS_SLOW_TESTS)
    set(windows_e2e_slow --slow)
  endif()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME windows_e2e
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/windows/wine_e2e.py
            --linux ${VOSTREL_LINUX_DIR} --windows ${CMAKE_BINARY_DIR}
            --examples ${CMAKE_SOURCE_DIR}/examples --wine "${CMAKE_CROSSCOMPILING_EMULATOR}"
            ${windows_e2e_slow})
  set_tests_properties(windows_e2e PROPERTIES TIMEOUT 900 ENVIRONMENT "WINEDEBUG=-all")
endif()
