/*
 * Generates user files in a temporary directory, reads them back and cuts them into records by
 * their fixed sizes, 834 bytes for USER.DAT and 1000 for user.tab. One test compares runs with
 * equal and different seeds and counts how often values repeat; the other compares one seed's
 * users across both formats, field by field. The process id in each directory name keeps parallel
 * runs apart.
 */
#include "board/random_users.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "board/records.h"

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
  // 16 first names times 8 last names, one of them empty, give at most 128; posts are drawn from 0
  // to 199.
  EXPECT_LE(names.size(), 128u);  // so names repeat
  EXPECT_LE(posts.size(), 200u);  // so values tie
  // Two of every 20 draws lead to one of these flags, so about 500 of 5000 are expected, with wide
  // room on both sides.
  EXPECT_GT(passed_over, 100);
  EXPECT_LT(passed_over, 1000);
  std::filesystem::remove_all(dir);
}

// A seed gives the same users in USER.DAT and in user.tab: each record's
// name, counters, level and flags (the flags as user.tab writes them).
TEST(BoardRandomUsers, BothFormatsHoldTheSameUsers) {
  const std::string dir =
      std::filesystem::temp_directory_path() / ("mkboard-formats-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto read = [](const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  constexpr size_t kUsers = 300;
  ASSERT_TRUE(board::write_random_users(dir + "/USER.DAT", kUsers, 9));
  ASSERT_TRUE(board::write_random_users(dir + "/user.tab", kUsers, 9, board::UserFormat::kUserTab));
  const std::string dat = read(dir + "/USER.DAT"), tab = read(dir + "/user.tab");
  ASSERT_EQ(dat.size(), kUsers * 834);
  ASSERT_EQ(tab.size(), kUsers * 1000);
  for (size_t u = 0; u < kUsers; ++u) {
    SCOPED_TRACE("user " + std::to_string(u + 1));
    const std::string record = dat.substr(u * 834, 834);
    std::vector<std::string> fields;
    // 999 of the 1000 bytes: the closing LF is left out.
    std::string line = tab.substr(u * 1000, 999);
    for (size_t start = 0, end; (end = line.find('\t', start)) != std::string::npos;
         start = end + 1)
      fields.push_back(line.substr(start, end - start));
    // The TABs that fill the record split into extra empty fields, so there can be more than 68.
    ASSERT_GE(fields.size(), 68u);
    EXPECT_EQ(fields[0], std::to_string(u + 1));
    for (const board::UserField& f : board::user_fields()) {
      std::string text = record.substr(f.offset, f.width);
      // A value as wide as its field, such as level 42, has no ETX after it; find then gives npos
      // and the whole field is kept.
      text = text.substr(0, text.find('\x03'));
      const std::string& in_tab = fields[static_cast<size_t>(board::user_tab_field(f.key))];
      // USER.DAT holds 00000040 where user.tab holds 40, so flags are compared as numbers.
      if (std::string(f.key) == "flags") {
        EXPECT_EQ(std::stoul(text, nullptr, 16), std::stoul(in_tab, nullptr, 16));
      } else {
        EXPECT_EQ(text, in_tab) << f.key;
      }
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
