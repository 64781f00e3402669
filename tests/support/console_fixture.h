// For the console's unit tests: the program's state reset around each case,
// and the console on an unpaged ANSI colour terminal at attribute 7, with
// its pauses counted instead of waiting for a key.
#ifndef VOSTREL_TESTS_SUPPORT_CONSOLE_FIXTURE_H_
#define VOSTREL_TESTS_SUPPORT_CONSOLE_FIXTURE_H_

#include <gtest/gtest.h>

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

#endif  // VOSTREL_TESTS_SUPPORT_CONSOLE_FIXTURE_H_
