// Read errors of the user file, in both formats, through a reader that fails
// a chosen read: every user before the failing read is handed out, then the
// users end and the error is told; the end of the file, a short last piece
// included, is no error.
#include "ranking/user_source.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "board/records.h"
#include "host/files.h"
#include "ranking/rank_category.h"
#include "ranking/user_file_test_util.h"
#include "support/failing_reader.h"

namespace {

using user_file_test::ScratchDir;

// 600 users: blocks of 256 records, so three blocks (the last of 88
// records) and a fourth read that finds the end.
constexpr uint32_t kUsers = 600;
constexpr uint32_t kBlock = UserFileReader::BLOCK_RECORDS;
static_assert(kBlock == UserTabReader::BLOCK_RECORDS && kBlock == 256);

std::vector<board::User> numbered_users() {
  std::vector<board::User> users;
  for (uint32_t n = 1; n <= kUsers; ++n)
    users.push_back(board::make_user("U" + std::to_string(n), "10", std::to_string(n)));
  return users;
}

struct Scanned {
  uint32_t users = 0;
  uint32_t last_number = 0;
  int read_error = 0;
};

Scanned scan(const std::string& path, const support::ReadFaults& faults) {
  host::File file = host::open_for_reading(path);
  EXPECT_TRUE(file.is_open()) << path;
  support::FailingReader reader(file, faults);
  UserSource users(reader, rank_category(1));
  Scanned got;
  while (users.next()) {
    ++got.users;
    got.last_number = users.user_number();
  }
  got.read_error = users.read_error();
  EXPECT_FALSE(users.next()) << "the users go on after they ended";
  return got;
}

TEST(UserSourceReadErrors, UsersEndAtTheFailingReadAndTheErrorIsTold) {
  struct Case {
    const char* name;
    long failing_read, failing_read_at;
    int error;
    bool short_last_piece;
    bool damaged_300;  // user.tab only: record 300 is read again under its lock
    uint32_t users;
    int read_error;
  } cases[] = {
      {"no fault", -1, -1, EIO, false, false, kUsers, 0},
      {"a short last piece is the end, no error", -1, -1, EIO, true, false, kUsers, 0},
      {"the first block", 0, -1, EIO, false, false, 0, EIO},
      {"the second block", 1, -1, EIO, false, false, kBlock, EIO},
      {"the last block, its reason kept", 2, -1, ENXIO, false, false, 2 * kBlock, ENXIO},
      {"the read that would find the end", 3, -1, EIO, false, false, kUsers, EIO},
      {"after a short last piece", 3, -1, EIO, true, false, kUsers, EIO},
      {"no read after the end", 4, -1, EIO, false, false, kUsers, 0},
      {"the look at the head", -1, 0, EIO, false, false, 0, EIO},
      {"a damaged record read again", -1, 1, EIO, false, true, 299, EIO},
      {"a damaged record read again without fault", -1, -1, EIO, false, true, kUsers, 0},
  };
  ScratchDir dir;
  for (bool tab : {false, true}) {
    std::string whole =
        tab ? board::user_tab_file(numbered_users()) : board::user_file(numbered_users());
    const size_t length = tab ? USER_TAB_RECORD_LENGTH : USER_RECORD_LENGTH;
    ASSERT_EQ(whole.size(), kUsers * length);
    for (const Case& c : cases) {
      if (c.damaged_300 && !tab) continue;
      SCOPED_TRACE(std::string(tab ? "user.tab: " : "USER.DAT: ") + c.name);
      std::string bytes = whole;
      if (c.short_last_piece) bytes += std::string(length - 1, tab ? '\t' : 'x');
      if (c.damaged_300) {
        ASSERT_EQ(bytes.substr(299 * length, 4), "300\t");
        bytes.replace(299 * length, 3, "999");  // another number: not sound as read
      }
      support::ReadFaults faults;
      faults.failing_read = c.failing_read;
      faults.failing_read_at = c.failing_read_at;
      faults.error = c.error;
      Scanned got = scan(dir.write(tab ? "user.tab" : "USER.DAT", bytes), faults);
      EXPECT_EQ(got.users, c.users);
      EXPECT_EQ(got.last_number, c.users);
      EXPECT_EQ(got.read_error, c.read_error);
    }
  }
}

// A part of the file read on its own, from a byte range of the whole: the
// users of its records with their own numbers and fields, sound as in a
// read of the whole (user.tab checks each record's number against its
// place), whichever record the part starts at and however many it holds.
TEST(UserSourceParts, APartGivesItsOwnUsersUnderTheirNumbers) {
  ScratchDir dir;
  for (bool tab : {false, true}) {
    const std::string bytes =
        tab ? board::user_tab_file(numbered_users()) : board::user_file(numbered_users());
    const std::string path = dir.write(tab ? "user.tab" : "USER.DAT", bytes);
    const int64_t length = static_cast<int64_t>(bytes.size() / kUsers);
    host::File file = host::open_for_reading(path);
    host::FileReader whole(file);
    const struct {
      uint32_t first;
      uint32_t count;  // 0: to the end of the file
    } parts[] = {{1, 9}, {9, 2}, {10, 90}, {99, 3}, {100, 1}, {257, 300}, {513, 0}, {600, 0}};
    for (const auto& part : parts) {
      SCOPED_TRACE(std::string(tab ? "user.tab" : "USER.DAT") + " from " +
                   std::to_string(part.first));
      const int64_t begin = (part.first - 1) * length;
      host::RangeReader reader(whole, begin, part.count ? begin + part.count * length : -1);
      UserSource users(reader, std::vector<const RankCategoryInfo*>{rank_category(1)}, 0, tab,
                       part.first);
      uint32_t expected = part.first;
      while (users.next()) {
        ASSERT_FALSE(users.passed_over()) << users.user_number();
        EXPECT_EQ(users.user_number(), expected);
        EXPECT_EQ(users.name_text(), "U" + std::to_string(expected));
        EXPECT_EQ(users.counter_value(*rank_category(1)), expected);
        ++expected;
      }
      EXPECT_EQ(users.read_error(), 0);
      EXPECT_EQ(expected, part.count ? part.first + part.count : kUsers + 1);
    }
  }
}

}  // namespace
