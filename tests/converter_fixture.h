// A test of the msg2ans program in a directory of its own, made before and
// removed after each test.
#ifndef VOSTREL_TESTS_CONVERTER_FIXTURE_H_
#define VOSTREL_TESTS_CONVERTER_FIXTURE_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_support.h"

namespace e2e {

class ConverterFixture : public ::testing::Test {
 protected:
  void SetUp() override { dir = make_temp_dir(); }
  void TearDown() override { remove_tree(dir); }

  // Runs msg2ans with `args` in the test's directory.
  RunResult convert(const std::vector<std::string>& args) {
    RunOptions o;
    o.program = MSG2ANS_PATH;
    o.args = args;
    o.cwd = dir;
    return run_program(o);
  }

  std::string dir;
};

}  // namespace e2e

#endif  // VOSTREL_TESTS_CONVERTER_FIXTURE_H_
