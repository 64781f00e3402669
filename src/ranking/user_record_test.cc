/*
 * Checks the USER.DAT decoders and UserFileReader along two paths. The file tests build records
 * with RecordBytes, write them to a scratch file and read them back through read_all, so block
 * reading, record numbering and decoding are exercised together. The decoder tests call the
 * functions directly on an 834-byte string in memory, first on fixed cases and then on 20000
 * random records, where a plain reference computed in the test gives the expected value. The last
 * tests feed the reader short tails, a pipe and a directory to see where it ends the scan.
 */
#include "ranking/user_record.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/text_fields.h"
#include "ranking/user_file_reader.h"
#include "ranking/user_file_test_util.h"
#include "support/whole_user_record.h"

namespace {

using user_file_test::RecordBytes;
using user_file_test::ScratchDir;

// Reads every record of the file at `path` through one reader until read_user_record returns
// false. A failed open is reported with EXPECT because gtest's ASSERT macros work only in
// functions that return void. The one `record` is reused, and push_back keeps a copy of each
// state.
std::vector<UserRecord> read_all(const std::string& path) {
  user_file_test::ReadableFile opened(path.c_str(), O_RDONLY);
  EXPECT_TRUE(opened.file.is_open());
  std::vector<UserRecord> records;
  UserFileReader reader(opened.reader);
  UserRecord record;
  while (read_user_record(reader, record)) records.push_back(record);
  opened.file.close();
  return records;
}

// Each case is a file of one record. In the last case the 416 nines from offset 418 also cover the
// level field, which is why the level is 99; the flags are then written over them as zeros, or the
// user would not be read as a ranked one. The posts text is the 120 nines before byte 538 plus
// those 8 zeros, 128 characters, ending at byte 545.
TEST(ReadUserRecord, DecodesTheFieldsAsStored) {
  struct Case {
    const char* what;
    RecordBytes bytes;
    std::string name;
    int16_t level;
    std::string posts;
  } cases[] = {
      {"name of 25 with no ETX", RecordBytes().name("ABCDEFGHIJKLMNOPQRSTUVWXYZ").level("5"),
       "ABCDEFGHIJKLMNOPQRSTUVWXY", 5, ""},
      {"TAB in name", RecordBytes().name("John\tSmith").level("10"), "John", 10, ""},
      {"trailing spaces", RecordBytes().name("Ann   ").level("1"), "Ann", 1, ""},
      {"control characters trail", RecordBytes().name("Ann\x01\x02 ").level("1"), "Ann", 1, ""},
      {"high characters stay", RecordBytes().name("J\x8Frg\xFF"), "J\x8Frg\xFF", 0, ""},
      {"inner spaces stay", RecordBytes().name(" Al Bo"), " Al Bo", 0, ""},
      {"level space 9", RecordBytes().name("A").level(" 9"), "A", 9, ""},
      {"level empty", RecordBytes().name("A"), "A", 0, ""},
      {"level 1 then ETX", RecordBytes().name("A").level("1\x03"), "A", 1, ""},
      {"level takes two bytes", RecordBytes().name("A").level("123"), "A", 12, ""},
      {"empty name counts", RecordBytes().posts("7"), "", 0, "7"},
      {"counter trimmed", RecordBytes().name("A").posts("12 \t9"), "A", 0, "12"},
      {"counter keeps stored digits", RecordBytes().name("A").posts("007"), "A", 0, "007"},
      {"NUL ends the name", RecordBytes().name(std::string("Al\0Bo", 5)), "Al", 0, ""},
      {"NUL ends a counter",
       RecordBytes().name("A").posts(std::string("12\0"
                                                 "34",
                                                 5)),
       "A", 0, "12"},
      {"NUL ends the level",
       RecordBytes().name("A").level(std::string("\0"
                                                 "9",
                                                 2)),
       "A", 0, ""},
      {"ETX inside the name",
       RecordBytes().name("Al\x03"
                          "Bo"),
       "Al", 0, ""},
      {"counter with leading blanks kept", RecordBytes().name("A").posts("  5"), "A", 0, "  5"},
      // A counter that fills its field runs on into the next field's text.
      {"full counter runs on",
       RecordBytes().name("A").posts(std::string(27, '0')).put(USER_UPLOAD_BYTES_OFFSET, "42"), "A",
       0, std::string(27, '0') + "42"},
      // A counter with no end runs on, but never past byte 545.
      {"counter bounded at byte 545",
       RecordBytes()
           .name("A")
           .posts(std::string(USER_RECORD_LENGTH - USER_POSTS_OFFSET, '9'))
           .flags("00000000"),
       "A", 99, std::string(USER_FLAGS_OFFSET - USER_POSTS_OFFSET, '9') + "00000000"},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    auto records = read_all(dir.write("u.dat", c.bytes.bytes()));
    // A fatal check, since records[0] below would be out of bounds on an empty result.
    ASSERT_EQ(records.size(), 1u) << c.what;
    EXPECT_EQ(records[0].name, c.name) << c.what;
    EXPECT_EQ(records[0].security_level, c.level) << c.what;
    EXPECT_EQ(records[0].posts, c.posts) << c.what;
  }
}

// Every counter gets a different digit, so the joined string shows both a wrong offset and two
// swapped fields: posts read from the upload offset would give "124456".
TEST(ReadUserRecord, CountersReadTheirOwnOffsets) {
  RecordBytes bytes;
  bytes.put(USER_LOGONS_OFFSET, "1").put(USER_MINUTES_OFFSET, "2").posts("3");
  bytes.put(USER_UPLOAD_BYTES_OFFSET, "4").put(USER_DOWNLOAD_BYTES_OFFSET, "5");
  bytes.put(USER_CREDITS_OFFSET, "6");
  ScratchDir dir;
  auto records = read_all(dir.write("u.dat", bytes.bytes()));
  ASSERT_EQ(records.size(), 1u);
  const UserRecord& r = records[0];
  EXPECT_EQ(r.logons + r.minutes_online + r.posts + r.upload_bytes + r.download_bytes + r.credits,
            "123456");
}

// The two flags that count are 01h and 40h. FFFFFFBE sets all the bits except those two and must
// not be passed over, while 00000041 sets just the two. In the nine-digit case the final 1 falls
// on byte 546, so the value read is 0.
TEST(ReadUserRecord, FlagsMarkDeletedAndInactiveOnly) {
  struct Case {
    std::string flags;
    bool passed_over;
  } cases[] = {
      {"00000001", true},
      {"00000040", true},
      {"00000041", true},
      {"00000002", false},
      {"00000080", false},
      {"FFFFFFBE", false},
      {"", false},
      {"0", false},
      {"1", true},  // the ETX after it ends the text
      {std::string("0\0"
                   "000001",
                   8),
       false},
      {" 1", false},  // a leading space ends the text at once
      // The flag text ends at byte 545: a ninth digit is never read.
      {"000000001", false},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    auto records = read_all(dir.write("u.dat", RecordBytes().name("A").flags(c.flags).bytes()));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(user_passed_over(records[0].status_flags), c.passed_over) << c.flags;
    // The stored name is "A" in every case, so an empty name shows that read_user_record took no
    // fields from a passed-over user.
    if (c.passed_over) {
      EXPECT_EQ(records[0].name, "") << "no field taken from " << c.flags;
    }
  }
}

// The value a pass compares is the decimal conversion of the cleaned
// counter text; user_counter_value finds it without cleaning.
TEST(UserCounterValue, IsTheValueOfTheCleanedText) {
  // The values around the 32-bit limits catch a narrowing: 4294967301 is 2^32 + 5 and would become
  // 5. Numbers beyond 64 bits are held at INT64_MAX or INT64_MIN instead of wrapping.
  struct Case {
    std::string field;
    CounterValue value;
  } cases[] = {
      {"123", 123},
      {"  5", 5},
      {" \t5", 0},  // the TAB ends the text before the digit
      {"\t5", 0},
      {"\n\v\f\r5", 5},
      {"5\t9", 5},
      {"-\t5", 0},
      {" -12 ", -12},
      {"+7\x01", 7},
      {"\x01"
       "5",
       0},
      {"4294967301", 4294967301},
      {"2147483648", 2147483648},
      {"-2147483649", -2147483649},
      {"9223372036854775807", INT64_MAX},
      {"9223372036854775808", INT64_MAX},
      {"99999999999999999999999", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"-99999999999999999999999", INT64_MIN},
      {"", 0},
      {" \n ", 0},
  };
  for (const Case& c : cases) {
    std::string record = RecordBytes().posts(c.field).bytes();
    EXPECT_EQ(user_counter_value(record.data(), USER_POSTS_OFFSET), c.value) << c.field;
  }

  // Fields of digits, signs, white space, controls, ETX and NUL; some fill
  // their field and run on into the next.
  static const char ALPHABET[] = "0123456789+- \t\n\v\f\r\x01\x02a\x85\x03";
  static const size_t OFFSETS[] = {USER_LOGONS_OFFSET,         USER_MINUTES_OFFSET,
                                   USER_POSTS_OFFSET,          USER_UPLOAD_BYTES_OFFSET,
                                   USER_DOWNLOAD_BYTES_OFFSET, USER_CREDITS_OFFSET};
  // The fixed seed makes a failing round come up again on the next run with the same standard
  // library.
  std::mt19937 random(11);
  // Gives an index from 0 to n - 1. `n` must be at least 1, because n - 1 would wrap round for 0.
  auto pick = [&random](size_t n) {
    return std::uniform_int_distribution<size_t>(0, n - 1)(random);
  };
  for (int round = 0; round < 20000; ++round) {
    RecordBytes bytes;
    size_t offset = OFFSETS[pick(std::size(OFFSETS))];
    std::string field;
    // Seven fields in eight have 0 to 11 characters. The rest have up to 169, more than the 158
    // bytes from the first counter to the forced end at 546, so some texts reach that limit.
    for (size_t n = pick(pick(8) ? 12 : 170); n > 0; --n) {
      field += pick(12) ? ALPHABET[pick(sizeof ALPHABET)] : '\0';  // sizeof counts the NUL
    }
    bytes.put(offset, field.substr(0, USER_RECORD_LENGTH - offset));
    const std::string& record = bytes.bytes();
    // The slow route serves as the reference: cut and clean the text first, then convert it. The
    // direct decoder must agree with it on every field.
    CounterValue expected = counter_value(user_counter_text(record.data(), offset));
    ASSERT_EQ(user_counter_value(record.data(), offset), expected)
        << "field at " << offset << ": " << testing::PrintToString(field);
  }
}

// The word-at-a-time decoders against the byte-by-byte rule, on records of
// random bytes drawn mostly from the characters that end or shape a text.
TEST(UserRecordDecoders, AgreeWithTheByteByByteRule) {
  // ETX stands twice so that it is drawn twice as often. The letters g and G lie just past the
  // hexadecimal digits, and the bytes from 80h up have the high bit set, where a test on whole
  // words can go wrong more easily than one on single bytes.
  static const char ALPHABET[] = "0123456789aAfFgG \x01\x03\x03\x80\xC1\xFF";
  std::mt19937 random(5);
  auto pick = [&random](size_t n) {
    return std::uniform_int_distribution<size_t>(0, n - 1)(random);
  };
  for (int round = 0; round < 20000; ++round) {
    // ETX everywhere makes each field empty until something is written to it.
    std::string record(USER_RECORD_LENGTH, '\x03');
    // A run of text from a random place, ending anywhere.
    size_t start = pick(USER_RECORD_LENGTH);
    // The length may be 0, and a run that starts near the end is cut at the record's last byte by
    // the loop's bound.
    size_t length = pick(pick(4) ? 12 : 60);
    for (size_t i = start; i < std::min(start + length, USER_RECORD_LENGTH); ++i) {
      record[i] = pick(15) ? ALPHABET[pick(sizeof ALPHABET - 1)] : '\0';
    }
    // The flag field, often a full one.
    for (size_t i = USER_FLAGS_OFFSET; i < USER_TEXT_END; ++i) {
      if (pick(3)) record[i] = ALPHABET[pick(sizeof ALPHABET - 1)];
      // This may overwrite the byte drawn just above. The digits are mostly 0 with some 4s and 1s,
      // so full flag texts with and without the deleted and inactive bits both turn up.
      if (pick(2)) record[i] = "0000004100000001"[pick(16)];
    }
    // 26 characters, one more than a name may have, so that the cut at 25 is what ends the text.
    // The replacement has the same length, which keeps the record at 834 bytes.
    if (pick(2)) record.replace(USER_NAME_OFFSET, 26, std::string(26, 'n'));
    // The level's two bytes, often digits, and a name ending anywhere.
    for (size_t i = USER_LEVEL_OFFSET; i < USER_LEVEL_OFFSET + USER_LEVEL_LENGTH + 1; ++i) {
      // The loop writes one byte past the level's two, so a decoder that read a third digit would
      // give a different value. The second string holds a NUL in its middle, which indexing
      // reaches like any other character.
      record[i] = pick(3) ? "0123456789"[pick(10)] : " +-\t\x03\x00x9"[pick(8)];
    }
    if (pick(2)) record[pick(USER_NAME_LENGTH + 2)] = "\x03\0\t "[pick(4)];

    // Half of the offsets point at the run written above. The others may lie at or past byte 546,
    // where the expected length is 0 whatever the bytes are.
    size_t offset = pick(2) ? start : pick(USER_RECORD_LENGTH);
    size_t limit = pick(3) ? pick(40) : pick(USER_RECORD_LENGTH);
    size_t expected = 0;
    // The reference rule, one byte at a time. Offset 540 with limit 40 and no ETX or NUL gives 6,
    // the bytes 540 to 545.
    while (offset + expected < USER_TEXT_END && expected < limit &&
           record[offset + expected] != '\0' && record[offset + expected] != '\x03') {
      ++expected;
    }
    ASSERT_EQ(user_text_length(record.data(), offset, limit), expected)
        << "offset " << offset << " limit " << limit << ": " << testing::PrintToString(record);

    std::string level = record.substr(
        USER_LEVEL_OFFSET, user_text_length(record.data(), USER_LEVEL_OFFSET, USER_LEVEL_LENGTH));
    // Two characters give values from -9 to 99, so the cast to int16_t loses nothing.
    ASSERT_EQ(user_security_level(record.data()), static_cast<int16_t>(decimal_value(level)))
        << testing::PrintToString(level);
    // Taken before trim_text shortens the copy, because user_name_longer_than answers for the
    // stored text, trailing blanks included.
    size_t name_length = user_text_length(record.data(), USER_NAME_OFFSET, USER_NAME_LENGTH);
    std::string cleaned_name = record.substr(USER_NAME_OFFSET, name_length);
    trim_text(cleaned_name);
    ASSERT_EQ(user_name_text(record.data()), cleaned_name)
        << testing::PrintToString(record.substr(0, 26));
    // Runs to 26, past the longest name, where the answer must be false.
    for (size_t n = 0; n <= USER_NAME_LENGTH + 1; ++n) {
      ASSERT_EQ(user_name_longer_than(record.data(), n), name_length > n)
          << n << ": " << testing::PrintToString(record.substr(0, 26));
    }

    std::string flags = record.substr(USER_FLAGS_OFFSET, USER_TEXT_END - USER_FLAGS_OFFSET);
    // Without an ETX, find returns npos and substr keeps all eight bytes.
    uint32_t value = hex_text_value(flags.substr(0, flags.find('\x03')));
    ASSERT_EQ(user_status_flags(record.data()), value) << testing::PrintToString(flags);
    // The shortcut is compared with the answer from the full flag value.
    ASSERT_EQ(user_record_passed_over(record.data()), user_passed_over(value))
        << testing::PrintToString(flags);
  }
}

TEST(UserFileReader, WholeRecordsOnlyNumberedFromOne) {
  ScratchDir dir;
  constexpr size_t B = UserFileReader::BLOCK_RECORDS;  // records a read asks for
  for (size_t n : {size_t{0}, size_t{1}, size_t{63}, size_t{64}, size_t{65}, size_t{200}, B - 1, B,
                   B + 1, 2 * B + 3}) {
    // Bytes after the last whole record, up to one short of another, must add no user. The sizes
    // around B put the end of the file just before, on and just after a block's end.
    for (size_t k : {0u, 1u, 833u}) {
      std::string bytes;
      for (size_t i = 1; i <= n; ++i) bytes += RecordBytes().name("U" + std::to_string(i)).bytes();
      bytes += std::string(k, 'x');
      auto records = read_all(dir.write("u.dat", bytes));
      ASSERT_EQ(records.size(), n) << n << "*834+" << k;
      for (size_t i = 0; i < n; ++i) {
        EXPECT_EQ(records[i].user_number, i + 1);
        EXPECT_EQ(records[i].name, "U" + std::to_string(i + 1));
      }
    }
  }
}

TEST(UserFileReader, JoinsRecordsThatArriveInPieces) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string bytes;
  for (int i = 1; i <= 70; ++i) bytes += RecordBytes().name("P" + std::to_string(i)).bytes();
  // The writer needs its own thread: a pipe holds a limited amount, and writing all 58380 bytes
  // before reading could block. Pieces of 500 bytes end inside a record every time except the
  // last, as 500 and 834 first meet at 208500.
  std::thread writer([&] {
    for (size_t at = 0; at < bytes.size(); at += 500) {
      size_t len = std::min<size_t>(500, bytes.size() - at);
      ASSERT_EQ(write(fds[1], bytes.data() + at, len), static_cast<ssize_t>(len));
    }
    // The reader sees the end of a pipe only once the write end is closed; without this the loop
    // below would wait forever.
    close(fds[1]);
  });
  user_file_test::ReadableFile pipe_end(fds[0]);
  UserFileReader reader(pipe_end.reader);
  UserRecord record;
  int count = 0;
  while (read_user_record(reader, record)) {
    ++count;
    EXPECT_EQ(record.name, "P" + std::to_string(count));
  }
  // A std::thread must be joined before it is destroyed, or the program terminates.
  writer.join();
  EXPECT_EQ(count, 70);
}

TEST(UserFileReader, ReadErrorEndsTheScan) {
  ScratchDir dir;
  dir.write("u.dat", "");
  user_file_test::ReadableFile opened(dir.file("").c_str(),
                                      O_RDONLY | O_DIRECTORY);  // read() fails with EISDIR
  ASSERT_TRUE(opened.file.is_open());
  UserFileReader reader(opened.reader);
  EXPECT_EQ(reader.next_record(), nullptr);
  // Asked again, the reader must stay at its end after the error.
  EXPECT_EQ(reader.next_record(), nullptr);
  opened.file.close();
}

}  // namespace
