// For the console's unit tests: the program's state reset around each case,
// and the console on an unpaged ANSI colour terminal at attribute 7, with
// its pauses counted instead of waiting for a key.
#ifndef VOSTREL_TESTS_SUPPORT_CONSOLE_FIXTURE_H_
#define VOSTREL_TESTS_SUPPORT_CONSOLE_FIXTURE_H_

#include <gtest/gtest.h>

#include <string>

#include "door/console.h"
#include "door/session.h"
#include "support/program_state.h"

class ConsoleFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_program_state();
    session.term_flags = TERM_ANSI | TERM_COLOR;
    session.screen_rows = 0;
    console.current_attr = 7;
    pauses = 0;
    console.pause_hook = [] { ++pauses; };
  }
  void TearDown() override { reset_program_state(); }

  static inline int pauses = 0;
};

// A sink that counts the writes it is given and keeps their bytes.
struct CountingSink : host::ByteSink {
  void write(const char* data, size_t length) override {
    ++writes;
    text.append(data, length);
  }
  void flush() override {}
  void clear() {
    writes = 0;
    text.clear();
  }
  int writes = 0;
  std::string text;
};

// As above on a 24-row screen, the console writing to `counting`: for the
// cases that count the writes of a fast path.
class CountingConsoleFixture : public ConsoleFixture {
 protected:
  void SetUp() override {
    ConsoleFixture::SetUp();
    session.screen_rows = 24;
    console.sink = &counting;
  }

  CountingSink counting;
};

#endif  // VOSTREL_TESTS_SUPPORT_CONSOLE_FIXTURE_H_
