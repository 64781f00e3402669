/*
 * Encodes sample users, names, nodes and a drop file with the board encoders and compares the
 * bytes with literal offsets and values. Expectations are written out rather than taken from the
 * encoders' own field tables, so a moved offset or changed width fails here. Several tests go on
 * changing one object and encode it again, so later checks rest on the settings made before them.
 */
#include "board/records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board/records_test_support.h"

namespace {

// A slice that runs over the record's end comes back shorter and so compares unequal; an offset
// beyond the end makes substr throw.
std::string field(const std::string& record, size_t offset, size_t width) {
  return record.substr(offset, width);
}

using board_test::etx;
using board_test::tab_fields;

TEST(BoardUserRecord, FieldsAtTheirOffsetsPaddedWithEtx) {
  board::User u = board::make_user("Alice", "9", "123");
  u.set("logons", "7").set("minutes", "88").set("uploads", "1").set("downloads", "22");
  u.set("credits", "333").set("flags", "00000041");
  std::string r;
  ASSERT_TRUE(board::user_record(u, r));
  ASSERT_EQ(r.size(), 834u);
  // The slice is one byte wider than the 25 characters a name may fill, so it takes in the ETX
  // after the field too.
  EXPECT_EQ(field(r, 0, 26), "Alice" + etx(21));
  EXPECT_EQ(field(r, 388, 2), "7\x03");
  EXPECT_EQ(field(r, 398, 3), "88\x03");
  EXPECT_EQ(field(r, 418, 4), "123\x03");
  EXPECT_EQ(field(r, 445, 2), "1\x03");
  EXPECT_EQ(field(r, 460, 3), "22\x03");
  EXPECT_EQ(field(r, 475, 4), "333\x03");
  EXPECT_EQ(field(r, 497, 3), "9\x03\x03");
  EXPECT_EQ(field(r, 538, 9), "00000041\x03");
  // Every other byte is ETX.
  std::string rest = r;
  // Eight bytes cover the longest text set above, the flags, without reaching the next field.
  // Replacing them with as many ETX keeps the later offsets valid.
  for (size_t at : {0, 388, 398, 418, 445, 460, 475, 497, 538}) rest.replace(at, 8, etx(8));
  EXPECT_EQ(rest, etx(834));
}

TEST(BoardUserRecord, LongTextsAreCutRawBytesAreNot) {
  board::User u;
  u.set("name", std::string(30, 'N')).set("level", "123");
  u.raw.emplace_back(25, "XY");           // a 25-character name with no ETX after it
  u.raw.emplace_back(495, "\x01\x02zz");  // overwrites across the level field
  std::string r;
  ASSERT_TRUE(board::user_record(u, r));
  EXPECT_EQ(field(r, 0, 27), std::string(25, 'N') + "XY");
  // Level starts at 497, so the raw bytes at 495 to 498 replace its "12". The ETX at 499 shows
  // that the third digit of "123" was cut.
  EXPECT_EQ(field(r, 495, 5), std::string("\x01\x02zz\x03", 5));
  u.length = 100;
  ASSERT_TRUE(board::user_record(u, r));
  EXPECT_EQ(r.size(), 100u);
  // set() takes the unknown key without complaint; the error comes out only on encoding.
  u.set("nonsense", "1");
  EXPECT_FALSE(board::user_record(u, r));
}

TEST(BoardUserTabRecord, FieldsByNumberTabPaddedWithLfAtTheEnd) {
  board::User u = board::make_user("Alice", "9", "123");
  // The uploads value is 2^64 - 1, the largest a uint64_t holds, and has to come through digit for
  // digit.
  u.set("logons", "7").set("minutes", "88").set("uploads", "18446744073709551615");
  u.set("downloads", "22").set("credits", "333").set("flags", "00000041");
  std::string r;
  ASSERT_TRUE(board::user_tab_record(u, 42, r));
  ASSERT_EQ(r.size(), 1000u);
  EXPECT_EQ(r[999], '\n');
  std::vector<std::string> f = tab_fields(r);
  // tab_fields() returns only texts ended by a TAB, so the last written field needs one as well.
  // Further TABs are padding and show up as empty fields.
  ASSERT_GE(f.size(), 68u);
  EXPECT_EQ(f[0], "42");
  EXPECT_EQ(f[1], "Alice");
  EXPECT_EQ(f[16], "41");  // lower-case hex, no padding
  EXPECT_EQ(f[32], "7");
  EXPECT_EQ(f[34], "88");
  EXPECT_EQ(f[37], "123");
  EXPECT_EQ(f[42], "18446744073709551615");
  EXPECT_EQ(f[44], "22");
  EXPECT_EQ(f[49], "9");
  EXPECT_EQ(f[56], "333");
  for (size_t i = 68; i < f.size(); ++i) EXPECT_EQ(f[i], "") << "padding " << i;
  EXPECT_EQ(r.find('\x03'), std::string::npos);
  EXPECT_EQ(r.find('\r'), std::string::npos);

  // Numbered fields, fewer fields, raw bytes and length act on the record.
  u.numbered.emplace_back(0, "7");
  u.field_count = 20;
  // Byte 999 normally holds the LF, so finding X there proves that raw bytes go in after the line
  // end.
  u.raw.emplace_back(999, "X");
  ASSERT_TRUE(board::user_tab_record(u, 1, r));
  f = tab_fields(r);
  EXPECT_EQ(f[0], "7");
  EXPECT_EQ(f[19], "0");
  for (size_t i = 20; i < f.size(); ++i) EXPECT_EQ(f[i], "") << "field " << i << " written";
  EXPECT_EQ(r[999], 'X');
  // The raw byte at 999 now lies beyond the record, and encoding must still succeed.
  u.length = 10;
  ASSERT_TRUE(board::user_tab_record(u, 1, r));
  EXPECT_EQ(r.size(), 10u);

  // Text beyond byte 998 is cut; the line end stays.
  board::User long_one = board::make_user(std::string(2000, 'L'), "1");
  ASSERT_TRUE(board::user_tab_record(long_one, 1, r));
  EXPECT_EQ(r.size(), 1000u);
  EXPECT_EQ(r[999], '\n');
}

TEST(BoardNameIndex, PaddedToWidthThenCrLf) {
  EXPECT_EQ(board::name_index({"Bob", std::string(40, 'L')}, 25),
            "Bob" + etx(22) + "\r\n" + std::string(25, 'L') + "\r\n");
  EXPECT_EQ(board::name_index({"Al"}, 30), "Al" + etx(28) + "\r\n");
}

TEST(BoardNodeRecord, FifteenBytesLittleEndian) {
  board::Node n;
  n.state = 3;
  n.error_count = 2;
  n.activity = 8;
  n.user_number = 0x0102;
  n.connect_rate = 28800;  // 7080h
  n.node_flags = 0x0810;
  n.activity_arg = 0xABCD;
  n.spare[0] = 0xDE;
  n.spare[3] = 0xAD;
  // The explicit length is needed because of the zero spare bytes: without it the literal would
  // end after 12 bytes, at DE.
  EXPECT_EQ(board::node_record(n),
            std::string("\x03\x02\x08\x02\x01\x80\x70\x10\x08\xCD\xAB\xDE\x00\x00\xAD", 15));
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
    lines.push_back(text.substr(start, at - start));
  // Text left after the last CR LF fails here, so an unfinished last line can't go unnoticed.
  EXPECT_EQ(start, text.size());
  return lines;
}

TEST(BoardXtrn, LinesInTheirPlaces) {
  board::Xtrn x;
  ASSERT_TRUE(x.set("term", "M"));
  ASSERT_TRUE(x.set("comm_port", "2"));
  ASSERT_TRUE(x.set("idle_flags", "5"));
  EXPECT_FALSE(x.set("no_such_line", "1"));
  x.programs = {"Game One", "Game Two"};
  std::vector<std::string> lines = lines_of(x.text());
  ASSERT_EQ(lines.size(), 46u);  // 44 + n
  EXPECT_EQ(lines[0], "Test Caller");
  EXPECT_EQ(lines[4], "../ctrl/");
  EXPECT_EQ(lines[5], "../data/");
  EXPECT_EQ(lines[9], "M");
  EXPECT_EQ(lines[18], "2");
  EXPECT_EQ(lines[31], "2");  // the program count
  EXPECT_EQ(lines[32], "Game One");
  EXPECT_EQ(lines[33], "Game Two");
  EXPECT_EQ(lines[44], "5");  // line 43 + n
  // Stops just before the program count at index 31, so neither the count nor the names are
  // written.
  x.line_limit = 31;
  x.line_end = "\n";
  std::string cut = x.text();
  EXPECT_EQ(std::count(cut.begin(), cut.end(), '\n'), 31);
  EXPECT_EQ(cut.find('\r'), std::string::npos);
}

}  // namespace
