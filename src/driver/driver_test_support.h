// A fixture for the driver's unit tests: a fresh current directory (where
// TITLES.TXT and SEQUENCE.NUM are looked for), the console captured without
// ANSI, and a clock whose sleeps take no time.
#ifndef VOSTREL_DRIVER_DRIVER_TEST_SUPPORT_H_
#define VOSTREL_DRIVER_DRIVER_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "door/door.h"
#include "host/clock.h"
#include "host/sink.h"
#include "settings/run_settings.h"
#include "support/fakes.h"
#include "support/program_state.h"
#include "support/scratch_dir.h"

namespace driver_test {

// Nine lines: the six titles T1 to T6 and three code strings.
inline const char* const NINE_LINES =
    "T1\r\nT2\r\nT3\r\nT4\r\nT5\r\nT6\r\n\x01r\r\n\x01g\r\n\x01y\r\n";

// The calendar stands where a test puts it; the sleeps take no real time.
inline support::FakeClock driver_clock() {
  support::FakeClock clock;
  clock.calendar = 1000000;
  clock.calendar_moves = false;
  return clock;
}

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_program_state();
    console.sink = &sink;
    host::set_clock(&clock);
    dir = support::make_scratch_dir("vostrel-driver-");
    old_dir = std::filesystem::current_path();
    std::filesystem::current_path(dir);
  }
  void TearDown() override {
    std::filesystem::current_path(old_dir);
    std::filesystem::remove_all(dir);
    host::set_clock(nullptr);
    reset_program_state();
  }

  void write(const std::string& name, const std::string& bytes) {
    std::ofstream out(dir + "/" + name, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  std::string read(const std::string& name) {
    std::ifstream in(dir + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool exists(const std::string& name) { return std::filesystem::exists(dir + "/" + name); }
  // Runs `body` and returns the exit code it ended with, or -1 when it returned.
  template <typename F>
  int exit_code_of(F body) {
    try {
      body();
    } catch (const ProgramExit& e) {
      return e.code;
    }
    return -1;
  }
  size_t count(const std::string& needle) {
    size_t n = 0;
    for (size_t at = sink.text.find(needle); at != std::string::npos;
         at = sink.text.find(needle, at + 1))
      ++n;
    return n;
  }

  host::StringSink sink;
  support::FakeClock clock = driver_clock();
  std::string dir;
  std::filesystem::path old_dir;
};

}  // namespace driver_test

#endif  // VOSTREL_DRIVER_DRIVER_TEST_SUPPORT_H_
