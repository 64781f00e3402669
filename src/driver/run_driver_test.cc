// The whole door program in this process: a run that a lost line ends at a
// screen pause inside the scan of the user file leaves no file open.
#include "driver/run_driver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "board/records.h"
#include "door/door.h"
#include "driver/driver_test_support.h"
#include "host/terminal.h"

namespace {

size_t open_descriptors() {
  size_t n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++n;
  }
  return n;
}

// Answers every screen pause with CR until the analysis pass has shown a
// user; from then on the caller is gone (no key can come). It notes how many
// descriptors were open at the first pause inside the scan.
class LineLostInTheScan : public host::KeySource {
 public:
  explicit LineLostInTheScan(const std::string& output) : output_(output) {}

  int read_byte(int) override { return in_scan() ? kEndOfInput : '\r'; }
  WaitResult wait_for_byte(int) override {
    return in_scan() ? WaitResult::kEndOfInput : WaitResult::kByteWaiting;
  }
  size_t open_in_scan = 0;

 private:
  bool in_scan() {
    if (output_.find("Analyzing User #") == std::string::npos ||
        output_.find("Skipped with Security Level") == std::string::npos)
      return false;
    if (open_in_scan == 0) open_in_scan = open_descriptors();
    return true;
  }
  const std::string& output_;
};

class WholeRun : public driver_test::DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    std::filesystem::create_directories(dir + "/node1");
    std::filesystem::create_directories(dir + "/ctrl");
    std::filesystem::create_directories(dir + "/data/USER");
    std::filesystem::create_directories(dir + "/data/MSGS");
    board::Xtrn xtrn;
    xtrn.set("term", "N");
    xtrn.set("screen_rows", "3");  // a pause every few lines, the scan's reports too
    write("node1/XTRN.DAT", xtrn.text());
    write("ctrl/NODE.DAB", board::node_file(std::vector<board::Node>(4)));
    write("data/USER/NAME.DAT", board::name_index({"Sysop"}, 25));
    write("TITLES.TXT", driver_test::NINE_LINES);
    std::vector<board::User> users;
    for (int n = 1; n <= 20; ++n) users.push_back(board::make_user("U" + std::to_string(n), "95"));
    write("USER.DAT", board::user_file(users));
    ::setenv("SBBSNODE", (dir + "/node1/").c_str(), 1);
    host::set_key_source(&keys);
  }
  void TearDown() override {
    host::set_key_source(nullptr);
    ::unsetenv("SBBSNODE");
    DriverTest::TearDown();
  }

  LineLostInTheScan keys{sink.text};
};

TEST_F(WholeRun, NoFileStaysOpenWhenTheLineIsLostAtAPauseInTheScan) {
  const size_t before = open_descriptors();
  char program[] = "vostrel", category[] = "/p", infile[] = "USER.DAT", outfile[] = "BULL",
       level[] = "89";
  char* argv[] = {program, category, infile, outfile, level, nullptr};
  EXPECT_EQ(vostrel_main(5, argv), 0);
  // It ended in the scan: a skipped user was shown, the pass never finished.
  EXPECT_NE(sink.text.find("Skipped with Security Level"), std::string::npos) << sink.text;
  EXPECT_EQ(sink.text.find("Analysis Pass Done"), std::string::npos) << sink.text;
  // The user file and the node file were open then, and none is now.
  EXPECT_GE(keys.open_in_scan, before + 2);
  EXPECT_EQ(open_descriptors(), before);
  EXPECT_FALSE(exists("BULL.ASC"));
}

}  // namespace
