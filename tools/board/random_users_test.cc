#include "board/random_users.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace {

TEST(BoardRandomUsers, DeterministicManyTiesAndRepeatedNames) {
  const std::string dir =
      std::filesystem::temp_directory_path() / ("mkboard-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto read = [](const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  ASSERT_TRUE(board::write_random_users(dir + "/a", 5000, 7));
  ASSERT_TRUE(board::write_random_users(dir + "/b", 5000, 7));
  ASSERT_TRUE(board::write_random_users(dir + "/c", 5000, 8));
  const std::string a = read(dir + "/a");
  EXPECT_EQ(a.size(), 5000u * 834u);
  EXPECT_EQ(a, read(dir + "/b"));
  EXPECT_NE(a, read(dir + "/c"));
  std::set<std::string> names, posts;
  int passed_over = 0;
  for (size_t r = 0; r < 5000; ++r) {
    const std::string rec = a.substr(r * 834, 834);
    names.insert(rec.substr(0, rec.find('\x03')));
    posts.insert(rec.substr(418, rec.find('\x03', 418) - 418));
    const std::string flags = rec.substr(538, 8);
    if (flags == "00000001" || flags == "00000040") ++passed_over;
  }
  EXPECT_LE(names.size(), 128u);  // so names repeat
  EXPECT_LE(posts.size(), 200u);  // so values tie
  EXPECT_GT(passed_over, 100);
  EXPECT_LT(passed_over, 1000);
  std::filesystem::remove_all(dir);
}

}  // namespace
