#include "ranking/user_tab.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/files.h"
#include "ranking/rank_category.h"
#include "ranking/user_file_test_util.h"
#include "ranking/user_source.h"
#include "ranking/user_tab_reader.h"

namespace {

using user_file_test::ScratchDir;

// A record of the given fields, each followed by a TAB, TABs to byte 998
// and LF at 999.
std::string tab_record(const std::vector<std::string>& fields) {
  std::string line;
  for (const std::string& f : fields) line += f + '\t';
  line.resize(USER_TAB_LINE_END, '\t');
  return line + '\n';
}

// User `number` with the fields the bulletin reads.
std::string tab_user(int number, const std::string& alias, const std::string& misc,
                     const std::string& level, const std::string& posts) {
  std::vector<std::string> f(68, "0");
  f[0] = std::to_string(number);
  f[USER_TAB_ALIAS_FIELD] = alias;
  f[USER_TAB_MISC_FIELD] = misc;
  f[USER_TAB_LEVEL_FIELD] = level;
  f[USER_TAB_POSTS_FIELD] = posts;
  return tab_record(f);
}

// Views into `record`, which must outlive them.
UserTabFields split(const std::string& record) {
  UserTabFields fields;
  split_user_tab_record(record.data(), fields);
  return fields;
}

TEST(UserTabFile, IsToldByItsContent) {
  std::string first = tab_user(1, "Ann", "0", "10", "5");
  std::string user_dat =
      user_file_test::RecordBytes().name("1\tAnn").bytes() + std::string(200, '\x03');
  struct Case {
    std::string head;
    bool user_tab;
  } cases[] = {
      {first, true},
      {first.substr(0, 999), false},                 // too short to tell
      {"2" + first.substr(1), false},                // not user 1 first
      {"1 " + first.substr(2), false},               // no TAB after the 1
      {first.substr(0, 999) + "\x03", false},        // no LF at 999
      {user_dat, false},                             // USER.DAT, ETX-padded
      {"1\t" + std::string(997, 'x') + "\n", true},  // the check is only this
  };
  for (const Case& c : cases)
    EXPECT_EQ(is_user_tab_file(c.head.data(), c.head.size()), c.user_tab) << c.head.substr(0, 20);
}

TEST(UserTabRecord, IsSoundWithItsOwnNumberAndItsLineEnd) {
  struct Case {
    std::string record;
    uint32_t number;
    bool sound;
  } cases[] = {
      {tab_user(12, "A", "0", "1", "1"), 12, true},
      {tab_user(12, "A", "0", "1", "1"), 13, false},
      {tab_record({"012", "A"}), 12, false},
      {tab_record({"+12", "A"}), 12, false},
      {tab_record({" 12", "A"}), 12, false},
      {tab_record({"", "A"}), 0, false},
      {tab_record({"4294967296", "A"}), 0, false},
      {tab_user(1, "A", "0", "1", "1").substr(0, 999) + "\t", 1, false},
      {tab_user(1, "A", "0", "1", "1").substr(0, 999) + "\r", 1, false},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.record.size(), USER_TAB_RECORD_LENGTH);
    EXPECT_EQ(user_tab_record_sound(c.record.data(), split(c.record), c.number), c.sound)
        << c.record.substr(0, 12) << " as " << c.number;
  }
}

TEST(UserTabRecord, FieldDecoders) {
  struct Case {
    std::string misc;
    bool passed_over;
  } misc_cases[] = {{"0", false}, {"1", true},  {"40", true},   {"41", true},   {"80", false},
                    {"", false},  {"3f", true}, {"100", false}, {"ff01", true}, {"4 1", false}};
  for (const Case& c : misc_cases) {
    EXPECT_EQ(user_tab_passed_over(split(tab_user(1, "A", c.misc, "0", "0"))), c.passed_over)
        << c.misc;
  }
  struct Level {
    std::string text;
    int16_t level;
  } levels[] = {{"255", 255},
                {"90", 90},
                {"", 0},
                {"x", 0},
                {"-3", -3},
                {"65536", INT16_MAX},
                {"99999999999999999999999", INT16_MAX},
                {"-40000", INT16_MIN}};
  for (const Level& c : levels) {
    EXPECT_EQ(user_tab_security_level(split(tab_user(1, "A", "0", c.text, "0"))), c.level)
        << c.text;
  }
  std::string record =
      tab_user(1, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "0", "0", " 18446744073709551615 ");
  UserTabFields f = split(record);
  EXPECT_EQ(user_tab_name_text(f), "ABCDEFGHIJKLMNOPQRSTUVWXY");
  EXPECT_EQ(user_tab_counter_text(f, USER_TAB_POSTS_FIELD), " 18446744073709551615");
  EXPECT_EQ(user_tab_counter_value(f, USER_TAB_POSTS_FIELD), INT64_MAX);
  record = tab_user(1, "Bo \x01 ", "0", "0", std::string(300, '7'));
  f = split(record);
  EXPECT_EQ(user_tab_name_text(f), "Bo");
  EXPECT_EQ(user_tab_counter_text(f, USER_TAB_POSTS_FIELD), std::string(USER_COUNTER_MAX, '7'));
}

// A counter's value is that of its cleaned text: blanks and control bytes
// at its end never change it, the cut at the counter's length does.
TEST(UserTab, CounterValuesAreThoseOfTheCleanedText) {
  struct Case {
    std::string field;
    CounterValue value;
  } cases[] = {
      {"12", 12},
      {"12   ", 12},
      {" 12\x01\x1f", 12},
      {"\x01", 0},
      {"    ", 0},
      {"", 0},
      {"-5 \x1f", -5},
      {"+ 3", 0},
      {"7 7", 7},
      {std::string(USER_COUNTER_MAX - 1, ' ') + "12", 1},
      {std::string(USER_COUNTER_MAX, ' ') + "12", 0},
  };
  for (const Case& c : cases) {
    std::string record = tab_user(1, "A", "0", "0", c.field);
    EXPECT_EQ(user_tab_counter_value(split(record), USER_TAB_POSTS_FIELD), c.value)
        << "[" << c.field << "]";
  }
}

// A record that the board is rewriting reads as damaged in the bulk read;
// read again once the board's exclusive lock on it is gone, it is whole.
TEST(UserTabReader, ReadsADamagedRecordAgainUnderItsLock) {
  ScratchDir dir;
  std::string good = tab_user(2, "Bea", "0", "10", "77");
  std::string torn = good.substr(0, 500) + std::string(500, '\0');
  std::string path = dir.write(
      "user.tab", tab_user(1, "Al", "0", "10", "1") + torn + tab_user(3, "Cy", "0", "10", "3"));
  host::File board(::open(path.c_str(), O_RDWR));
  ASSERT_TRUE(board.is_open());
  ASSERT_TRUE(host::lock_record(board, 1000, 1000));
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(::pwrite(static_cast<int>(board.native()), good.data(), good.size(), 1000), 1000);
    host::unlock_record(board, 1000, 1000);
  });
  user_file_test::ReadableFile opened(path.c_str(), O_RDONLY);
  ASSERT_TRUE(opened.file.is_open());
  auto start = std::chrono::steady_clock::now();
  {
    UserTabReader reader(opened.reader);
    std::vector<std::string> names;
    while (reader.next_record()) {
      EXPECT_TRUE(reader.sound()) << reader.user_number();
      names.emplace_back(user_tab_name_text(reader.fields()));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Al", "Bea", "Cy"}));
  }
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
  writer.join();
  opened.file.close();
  board.close();
}

// A record is sound when its field 0 is its own number as the board writes
// it and byte 999 is LF, across the places where the number gains a digit;
// damaged numbers there and elsewhere are not, whatever ends field 0.
// The bytes of a literal, NULs in it included.
template <size_t N>
std::string bytes(const char (&text)[N]) {
  return std::string(text, N - 1);
}

TEST(UserTabReader, ARecordIsSoundWithItsOwnNumberOnly) {
  ScratchDir dir;
  struct Damage {
    size_t number;
    std::string head;  // the record's first bytes, TAB padding after
    bool sound;
  };
  const Damage damages[] = {
      {9, bytes("09\t"), false},
      {11, bytes("1\t"), false},
      {10, bytes("10\t"), true},
      {99, bytes("99 \t"), false},
      {100, bytes("+100\t"), false},
      {101, bytes("1010\t"), false},
      {999, bytes("998\t"), false},
      {1000, bytes("1000\0"), true},  // a NUL ends field 0 as a TAB does
      {1001, bytes("1001\0\0\0\t"), true},
      {1002, bytes(" 1002\t"), false},
      {1003, bytes("\t1003\t"), false},
      {1004, bytes("10040\t"), false},
      {1005, bytes("1005\t"), true},
      {1006, bytes(""), false},
      {1007, bytes("1\00007\t"), false},  // 1, NUL, 07
      {1008, bytes("1008\x7f\t"), false},
      {1009, bytes("10\t09\t"), false},
  };

  std::string file;
  std::vector<bool> expected;
  for (size_t n = 1; n <= 1100; ++n) {
    std::string record = tab_user(static_cast<int>(n), "U", "0", "10", "1");
    bool sound = true;
    for (const Damage& d : damages) {
      if (d.number != n) continue;
      record = d.head;
      record.resize(USER_TAB_LINE_END, '\t');
      record += '\n';
      sound = d.sound;
    }
    if (n == 1050) {  // no LF
      record[USER_TAB_LINE_END] = '\t';
      sound = false;
    }
    file += record;
    expected.push_back(sound);
  }
  const std::string path = dir.write("user.tab", file);
  user_file_test::ReadableFile opened(path.c_str(), O_RDONLY);
  ASSERT_TRUE(opened.file.is_open());
  UserTabReader reader(opened.reader, USER_TAB_SCAN_FIELDS);
  std::vector<bool> sound;
  while (reader.next_record()) sound.push_back(reader.sound());
  opened.file.close();
  ASSERT_EQ(sound.size(), expected.size());
  for (size_t n = 1; n <= sound.size(); ++n) EXPECT_EQ(sound[n - 1], expected[n - 1]) << n;
}

TEST(UserTabReader, ARecordStillDamagedOrHeldIsNotSound) {
  ScratchDir dir;
  std::string wrong_number = tab_user(9, "Bea", "0", "10", "77");
  std::string path = dir.write("user.tab", tab_user(1, "Al", "0", "10", "1") + wrong_number +
                                               tab_user(3, "Cy", "0", "10", "3") + "partial");
  for (bool held : {false, true}) {
    host::File board(::open(path.c_str(), O_RDWR));
    ASSERT_TRUE(board.is_open());
    if (held) {
      ASSERT_TRUE(host::lock_record(board, 1000, 1000));
    }
    user_file_test::ReadableFile opened(path.c_str(), O_RDONLY);
    ASSERT_TRUE(opened.file.is_open());
    auto start = std::chrono::steady_clock::now();
    UserSource users(opened.reader, rank_category(1));
    EXPECT_TRUE(users.is_user_tab());
    std::vector<bool> passed_over;
    while (users.next()) passed_over.push_back(users.passed_over());
    EXPECT_EQ(passed_over, (std::vector<bool>{false, true, false})) << held;
    auto waited = std::chrono::steady_clock::now() - start;
    if (held) {  // given up after the patience, not waited for ever
      EXPECT_GE(waited, std::chrono::milliseconds(UserTabReader::LOCK_PATIENCE_MS - 100));
      EXPECT_LE(waited, std::chrono::milliseconds(UserTabReader::LOCK_PATIENCE_MS + 1000));
    }
    opened.file.close();
    board.close();
  }
}

// Both formats through one source: the same users give the same values.
TEST(UserSource, ReadsEitherFormat) {
  ScratchDir dir;
  std::string tab = dir.write("user.tab", tab_user(1, "Ann  ", "40", "20", "123") +
                                              tab_user(2, "Ben", "0", "255", "9999999999"));
  std::string dat = dir.write(
      "USER.DAT", user_file_test::user("Ann  ", "20", USER_POSTS_OFFSET, "123", "00000040") +
                      user_file_test::user("Ben", "25", USER_POSTS_OFFSET, "9999999999"));
  const RankCategoryInfo& posts = *rank_category(1);
  for (const std::string& path : {tab, dat}) {
    user_file_test::ReadableFile opened(path.c_str(), O_RDONLY);
    ASSERT_TRUE(opened.file.is_open());
    UserSource users(opened.reader, rank_category(1));
    EXPECT_EQ(users.is_user_tab(), path == tab);
    ASSERT_TRUE(users.next());
    EXPECT_TRUE(users.passed_over());
    ASSERT_TRUE(users.next());
    EXPECT_FALSE(users.passed_over());
    EXPECT_EQ(users.user_number(), 2u);
    EXPECT_EQ(users.security_level(), path == tab ? 255 : 25);
    EXPECT_EQ(users.name_text(), "Ben");
    EXPECT_TRUE(users.name_may_exceed(2));
    EXPECT_FALSE(users.name_may_exceed(3));
    EXPECT_EQ(users.counter_text(posts), "9999999999");
    EXPECT_EQ(users.counter_value(posts), 9999999999);
    EXPECT_FALSE(users.next());
    opened.file.close();
  }
}

}  // namespace

namespace {

// The blocks of both formats are read into a buffer on a page boundary,
// wherever the reader is made (the scan makes it on the heap): the kernel's
// copy is several times slower into a buffer a few bytes off the page place
// of the file offset. Every block starts a read, and with whole blocks the
// first record of each is at the buffer's start.
TEST(UserFileBuffers, BlocksAreReadOntoAPageBoundary) {
  ScratchDir dir;
  std::string tab, dat;
  for (int n = 1; n <= 300; ++n) {
    tab += tab_user(n, "U" + std::to_string(n), "0", "10", "1");
    dat += user_file_test::RecordBytes().name("U" + std::to_string(n)).bytes();
  }
  const std::string tab_path = dir.write("user.tab", tab);
  const std::string dat_path = dir.write("user.dat", dat);
  auto page_offset = [](const char* p) { return reinterpret_cast<uintptr_t>(p) % 4096; };
  user_file_test::ReadableFile opened(tab_path.c_str(), O_RDONLY);
  ASSERT_TRUE(opened.file.is_open());
  user_file_test::ReadableFile opened_again(tab_path.c_str(), O_RDONLY);
  ASSERT_TRUE(opened_again.file.is_open());
  auto tab_reader = std::make_unique<UserTabReader>(opened.reader);
  UserTabReader tab_on_stack(opened_again.reader);
  const char* record = tab_reader->next_record();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(page_offset(record), 0u);
  for (size_t n = 2; n <= UserTabReader::BLOCK_RECORDS; ++n)
    ASSERT_NE(tab_reader->next_record(), nullptr);
  record = tab_reader->next_record();  // the second block
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(page_offset(record), 0u);
  const char* first = tab_on_stack.next_record();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(page_offset(first), 0u);
  user_file_test::ReadableFile dat_opened(dat_path.c_str(), O_RDONLY);
  ASSERT_TRUE(dat_opened.file.is_open());
  user_file_test::ReadableFile dat_opened_again(dat_path.c_str(), O_RDONLY);
  ASSERT_TRUE(dat_opened_again.file.is_open());
  auto dat_reader = std::make_unique<UserFileReader>(dat_opened.reader);
  UserFileReader dat_on_stack(dat_opened_again.reader);
  record = dat_reader->next_record();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(page_offset(record), 0u);
  for (size_t n = 2; n <= UserFileReader::BLOCK_RECORDS; ++n)
    ASSERT_NE(dat_reader->next_record(), nullptr);
  record = dat_reader->next_record();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(page_offset(record), 0u);
  first = dat_on_stack.next_record();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(page_offset(first), 0u);
  dat_opened.file.close();
  dat_opened_again.file.close();
}

}  // namespace
