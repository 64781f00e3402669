// Starting the converter on Windows: the command line CreateProcessW gets
// is split by the rules Windows documents (CommandLineToArgvW gives back
// what the child's runtime will see), and the program is looked for beside
// the running one, then on PATH, never in the current folder.
#include <gtest/gtest.h>
#include <windows.h>

// After windows.h, whose types it uses.
#include <shellapi.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/argument_quoting.h"
#include "host/spawn.h"
#include "support/scratch_dir.h"

namespace {

std::vector<std::string> split_as_windows_does(const std::string& line) {
  std::wstring wide(line.begin(), line.end());
  int count = 0;
  LPWSTR* parts = ::CommandLineToArgvW(wide.c_str(), &count);
  std::vector<std::string> result;
  for (int i = 0; i < count; ++i) {
    std::wstring part(parts[i]);
    result.emplace_back(part.begin(), part.end());
  }
  ::LocalFree(parts);
  return result;
}

TEST(WindowsSpawn, EveryArgumentComesBackAsItWasGiven) {
  const std::vector<std::string> args = {
      "msg2ans",
      "--html",
      "C:\\sbbs\\text\\bullet1.ASC",
      "C:\\sbbs\\node 1\\",
      "..\\text\\two words.ANS",
      "",
      "a \"quoted\" word",
      "trailing\\\\",
      "\\\\server\\share\\",
      "tab\tinside",
  };
  EXPECT_EQ(split_as_windows_does(host::command_line(args)), args);
}

// Why the board's command line must not quote %j: the folder ends in a
// backslash, which makes the closing quotation mark a literal one, and the
// next argument joins it.
TEST(WindowsSpawn, AQuotedFolderEndingInABackslashSwallowsTheNextArgument) {
  EXPECT_EQ(split_as_windows_does("vostrel.exe \"C:\\sbbs\\node1\\\" /p"),
            (std::vector<std::string>{"vostrel.exe", "C:\\sbbs\\node1\" /p"}));
  EXPECT_EQ(split_as_windows_does("vostrel.exe C:\\sbbs\\node1\\ /p"),
            (std::vector<std::string>{"vostrel.exe", "C:\\sbbs\\node1\\", "/p"}));
  // Quotation marks around a whole path that goes on past the folder are sound.
  EXPECT_EQ(
      split_as_windows_does("vostrel.exe /s \"C:\\my bbs\\data\\user\\user.tab\" 90"),
      (std::vector<std::string>{"vostrel.exe", "/s", "C:\\my bbs\\data\\user\\user.tab", "90"}));
}

class WindowsFindProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    old_path = path ? path : "";
    old_dir = std::filesystem::current_path();
    elsewhere = support::make_scratch_dir("vostrel-path-");
    here = support::make_scratch_dir("vostrel-cwd-");
    for (const std::string& dir : {elsewhere, here}) {
      std::ofstream(dir + "\\msg2ans.exe") << "MZ";
      std::ofstream(dir + "\\only-there.exe") << "MZ";
    }
    std::filesystem::current_path(here);
  }
  void TearDown() override {
    std::filesystem::current_path(old_dir);
    ::SetEnvironmentVariableA("PATH", old_path.c_str());
    _putenv_s("PATH", old_path.c_str());
    std::filesystem::remove_all(elsewhere);
    std::filesystem::remove_all(here);
  }
  void set_path(const std::string& value) { _putenv_s("PATH", value.c_str()); }

  std::string old_path;
  std::filesystem::path old_dir;
  std::string elsewhere, here;
};

TEST_F(WindowsFindProgram, BesideTheProgramComesFirstThenPathNeverTheCurrentFolder) {
  // The test program's folder holds the msg2ans.exe that the build made.
  set_path(elsewhere + ";" + here);
  std::string found = host::find_program("msg2ans");
  ASSERT_FALSE(found.empty());
  wchar_t own[MAX_PATH];
  ::GetModuleFileNameW(nullptr, own, MAX_PATH);
  EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::path(found).parent_path(),
                                          std::filesystem::path(own).parent_path()))
      << found;
  EXPECT_EQ(std::filesystem::path(found).filename(), "msg2ans.exe");
  // Then PATH, in its order.
  EXPECT_EQ(host::find_program("only-there"), elsewhere + "\\only-there.exe");
  // Relative entries and the current folder are never searched.
  set_path(".;..\\" + std::filesystem::path(here).filename().string() + ";");
  EXPECT_EQ(host::find_program("only-there"), "");
  // A name with a folder in it is no program name.
  EXPECT_EQ(host::find_program(".\\only-there"), "");
}

TEST(WindowsSpawn, TheConverterRunsAndItsExitStatusComesBackWithNoHandleLeft) {
  DWORD before = 0, after = 0;
  ::GetProcessHandleCount(::GetCurrentProcess(), &before);
  EXPECT_EQ(host::wait_program(host::start_program("msg2ans", {"--version"})), 0);
  EXPECT_EQ(host::wait_program(host::start_program("msg2ans", {"--no-such-option"})), 2);
  EXPECT_EQ(host::wait_program(host::start_program("msg2ans", {"Z:\\no\\such.ASC", "x.ANS"})), 1);
  ::GetProcessHandleCount(::GetCurrentProcess(), &after);
  EXPECT_LE(after, before);
  EXPECT_EQ(host::start_program("no-such-program", {}), -1);
  EXPECT_EQ(host::wait_program(-1), -1);
}

}  // namespace
