// The door's standard input and output on Windows, where the board gives a
// pipe: a key wait polls the pipe with PeekNamedPipe, times out on time
// without using the processor, and sees the end of the pipe; a broken pipe
// on standard output ends the session.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>

#include "host/sink.h"
#include "host/terminal.h"

namespace {

double processor_seconds() {
  FILETIME created, ended, kernel, user;
  ::GetProcessTimes(::GetCurrentProcess(), &created, &ended, &kernel, &user);
  auto seconds = [](const FILETIME& t) {
    return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) |
                               t.dwLowDateTime) /
           1e7;
  };
  return seconds(kernel) + seconds(user);
}

// One test, in order, since standard input's reader keeps the end it saw.
TEST(WindowsTerminal, KeysOnAPipeArriveTheWaitTimesOutIdlyAndTheEndIsSeen) {
  HANDLE read_end = nullptr, write_end = nullptr;
  ASSERT_TRUE(::CreatePipe(&read_end, &write_end, nullptr, 0));
  HANDLE old_input = ::GetStdHandle(STD_INPUT_HANDLE);
  ::SetStdHandle(STD_INPUT_HANDLE, read_end);
  host::KeySource& keys = host::key_source();

  auto start = std::chrono::steady_clock::now();
  double processor_before = processor_seconds();
  EXPECT_EQ(keys.read_byte(1000), host::KeySource::kNoByte);
  double used = processor_seconds() - processor_before;
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(950));
  EXPECT_LT(waited, std::chrono::milliseconds(1500));
  EXPECT_LT(used, 0.05) << "processor time in a 1 s wait";
  EXPECT_EQ(keys.read_byte(0), host::KeySource::kNoByte);

  DWORD put = 0;
  ASSERT_TRUE(::WriteFile(write_end, "a\x10\xe1", 3, &put, nullptr));
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(keys.wait_for_byte(2000), host::KeySource::WaitResult::kByteWaiting);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_EQ(keys.read_byte(0), 'a');
  EXPECT_EQ(keys.read_byte(0), 0x10);
  EXPECT_EQ(keys.read_byte(0), 0xe1);  // every byte as it came, none translated

  ::CloseHandle(write_end);
  EXPECT_EQ(keys.read_byte(2000), host::KeySource::kEndOfInput);
  EXPECT_EQ(keys.wait_for_byte(0), host::KeySource::WaitResult::kEndOfInput);
  ::SetStdHandle(STD_INPUT_HANDLE, old_input);
  ::CloseHandle(read_end);
}

TEST(WindowsTerminal, ABrokenPipeOnStandardOutputEndsTheSession) {
  HANDLE read_end = nullptr, write_end = nullptr;
  ASSERT_TRUE(::CreatePipe(&read_end, &write_end, nullptr, 0));
  HANDLE old_output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  ::SetStdHandle(STD_OUTPUT_HANDLE, write_end);
  host::set_hangup_received(false);
  host::write_standard_output("seen\r\n", 6);
  char got[6];
  DWORD n = 0;
  ASSERT_TRUE(::ReadFile(read_end, got, sizeof got, &n, nullptr));
  EXPECT_EQ(std::string(got, n), "seen\r\n");  // no translation either way
  EXPECT_FALSE(host::hangup_received());
  ::CloseHandle(read_end);
  host::write_standard_output("lost", 4);
  EXPECT_TRUE(host::hangup_received());
  ::SetStdHandle(STD_OUTPUT_HANDLE, old_output);
  ::CloseHandle(write_end);
  host::set_hangup_received(false);
}

}  // namespace
