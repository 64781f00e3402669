/*
 * Feeds short descriptions to parse_description and compares the resulting OutputFile list with
 * exact paths, sizes and bytes; nothing is written to disk. Some cases are well formed and check
 * what each statement produces. Others are malformed: the call must return false, and the table of
 * messages also fixes the line number and reason. The last test takes its offsets and field
 * numbers from user_fields() and user_tab_field(), so the parser's keywords are checked against
 * those tables.
 */
#include "board/description.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/records.h"
#include "board/records_test_support.h"

namespace {

using board_test::etx;
using board_test::tab_fields;

TEST(BoardDescription, ChoosesTheUserFileFormat) {
  std::vector<board::OutputFile> files;
  std::string error;
  ASSERT_TRUE(board::parse_description(
      "userfile user.tab\nformat user.tab\nuser\n  name Ann\n  posts 12\n  field 60 x\n"
      "user\n  name Bob\n  fields 2\nuserfile USER.DAT\nuser\n  name Cy\n",
      files, error))
      << error;
  ASSERT_EQ(files.size(), 2u);
  // Two user.tab records of 1000 bytes each.
  ASSERT_EQ(files[0].bytes.size(), 2000u);
  std::vector<std::string> ann = tab_fields(files[0].bytes.substr(0, 1000));
  EXPECT_EQ(ann[0], "1");
  EXPECT_EQ(ann[37], "12");
  EXPECT_EQ(ann[60], "x");
  // Bob is record 2 and writes only fields 0 and 1, so the TABs that fill the record follow
  // directly.
  EXPECT_EQ(files[0].bytes.substr(1000, 8), "2\tBob\t\t\t");
  EXPECT_EQ(files[1].bytes.size(), 834u);  // the next user file is USER.DAT again
  // Refused in turn: a format after the first user, an unknown format name, `field` in a USER.DAT
  // record, and field 68 where 67 is the last.
  for (const char* bad :
       {"userfile u\nuser\nformat user.tab\n", "userfile u\nformat dbase\n",
        "userfile u\nuser\nfield 1 x\n", "userfile u\nformat user.tab\nuser\nfield 68 x\n"}) {
    EXPECT_FALSE(board::parse_description(bad, files, error)) << bad;
  }
}

TEST(BoardDescription, Unescape) {
  // A C++ hex escape ends at the first character that is no hex digit, so "\x01h" is byte 01h and
  // then an h. The pair ^^ is consumed together, so ^^A gives the text ^A and not a caret before
  // byte 01h; ^B is no escape and stays as it is.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"plain", "plain"},          {"^Ah^Ar", "\x01h\x01r"}, {"^^A", "^A"},
               {"a\\tb\\r\\n", "a\tb\r\n"}, {"\\x41\\x7f", "A\x7f"},  {"\\e[0m", "\x1b[0m"},
               {"end\\s", "end "},          {"\\\\", "\\"},           {"^B", "^B"}};
  for (const auto& c : cases) {
    std::string out;
    ASSERT_TRUE(board::unescape(c.in, out)) << c.in;
    EXPECT_EQ(out, c.out) << c.in;
  }
  std::string out;
  // One digit, two characters that are not hex, an unknown letter, and no digits at all.
  for (const char* bad : {"\\x4", "\\xzz", "\\q", "\\x"})
    EXPECT_FALSE(board::unescape(bad, out)) << bad;
}

TEST(BoardDescription, WritesEveryKindOfFile) {
  // The namefile statement stands before the users it must list, so the index has to be built
  // after they are read. The TITLES.TXT line ends in CR LF, and its path must come out without the
  // CR.
  const std::string text =
      "# a comment\n"
      "xtrnfile node1/XTRN.DAT\n"
      "  set caller_name Jo\\tx\n"
      "  program Game\n"
      "  xtrn_lines 2\n"
      "nodefile ctrl/NODE.DAB\n"
      "  node state=3 user=0x10 rate=300 flags=16 arg=2 errors=1 activity=4 spare=01020304\n"
      "dir data/MSGS\n"
      "userfile data/USER.DAT\n"
      "namefile data/USER/NAME.DAT 30\n"
      "user\n"
      "  name Ann\n"
      "  posts 5\n"
      "  raw 600 \\x00z\n"
      "user\n"
      "  name Bo\n"
      "  length 10\n"
      "textfile TITLES.TXT\r\n"
      "  line ^Ah Top\n"
      "  bytes 1\n";
  std::vector<board::OutputFile> files;
  std::string error;
  ASSERT_TRUE(board::parse_description(text, files, error)) << error;
  ASSERT_EQ(files.size(), 6u);
  EXPECT_EQ(files[0].path, "node1/XTRN.DAT");
  // xtrn_lines 2 keeps the caller and the default board name; the program falls past the cut.
  EXPECT_EQ(files[0].bytes, "Jo\tx\r\nTest Board\r\n");
  // Three single bytes, four 16-bit numbers with the low byte first, then the spare bytes: rate
  // 300 is 012Ch, written 2C 01. The explicit length 15 is needed because a plain literal would
  // end at the first NUL.
  EXPECT_EQ(files[1].bytes,
            std::string("\x03\x01\x04\x10\x00\x2c\x01\x10\x00\x02\x00\x01\x02\x03\x04", 15));
  EXPECT_TRUE(files[2].directory);
  EXPECT_EQ(files[2].path, "data/MSGS");
  EXPECT_EQ(files[3].path, "data/USER.DAT");
  // 834 bytes for Ann and 10 for Bo, whose record is cut by `length 10`.
  ASSERT_EQ(files[3].bytes.size(), 844u);
  EXPECT_EQ(files[3].bytes.substr(418, 2), "5\x03");
  EXPECT_EQ(files[3].bytes.substr(538, 8), "00000000");
  EXPECT_EQ(files[3].bytes.substr(600, 2), std::string("\0z", 2));
  EXPECT_EQ(files[3].bytes.substr(834), "Bo" + etx(8));
  EXPECT_EQ(files[4].path, "data/USER/NAME.DAT");
  EXPECT_EQ(files[4].bytes, "Ann" + etx(27) + "\r\nBo" + etx(28) + "\r\n");
  EXPECT_EQ(files[5].path, "TITLES.TXT");
  EXPECT_EQ(files[5].bytes, "\x01h Top\r\n1");
}

TEST(BoardDescription, ErrorsNameTheLine) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"user\n", "line 1: user outside a user file"},
      {"userfile U\nuser\nposts \\q\n", "line 3: bad escape"},
      {"\n\nfrobnicate 1\n", "line 3: unknown keyword frobnicate"},
      {"xtrnfile X\nset bogus 1\n", "line 2: unknown drop file key bogus"},
      {"nodefile N\nnode state=70000\n", "line 2: bad number in state=70000"},
      {"userfile\n", "line 1: userfile needs a path"},
      {"textfile T\nname x\n", "line 2: name outside a user record"},
      // Each place a statement needs, named by the first it is outside.
      {"userfile U\nuser\nformat user.tab\n", "line 3: format outside a user file's start"},
      {"namefile N 25\n", "line 1: namefile outside a user file"},
      {"userfile U\nlength 9\n", "line 2: length outside a user record"},
      {"userfile U\nfields 2\n", "line 2: fields outside a user record"},
      {"userfile U\nuser\nfield 3 x\n", "line 3: field outside a user.tab file"},
      {"userfile U\nnode state=1\n", "line 2: node outside a node file"},
      {"nodefile N\nprogram Game\n", "line 2: program outside a drop file"},
      {"xtrnfile X\nbytes 1\n", "line 2: bytes outside a text file"},
      {"textfile T\ndir\n", "line 2: dir needs a path"},
      // A statement whose value is missing is an error, not an abort.
      {"xtrnfile X\nset\n", "line 2: set needs a key"},
      {"userfile U\nnamefile\n", "line 2: bad name width"},
      {"userfile U\nuser\nraw\n", "line 3: bad raw offset"},
      {"userfile U\nformat user.tab\nuser\nfield\n", "line 4: bad field number"},
      {"userfile U\nformat user.tab\nuser\nfields\n", "line 4: bad field number"},
  };
  for (const auto& c : cases) {
    std::vector<board::OutputFile> files;
    std::string error;
    EXPECT_FALSE(board::parse_description(c.text, files, error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
}

// Every field keyword writes its own field, in either format.
TEST(BoardDescription, EachFieldKeywordFillsItsField) {
  for (const board::UserField& f : board::user_fields()) {
    SCOPED_TRACE(f.key);
    std::vector<board::OutputFile> files;
    std::string error;
    // A 7 suits all the keys: it leaves room for an ETX even in the 2-byte level, and as flags it
    // is a hex text that user.tab writes unchanged.
    const std::string user = std::string("user\n  ") + f.key + " 7\n";
    ASSERT_TRUE(board::parse_description(
        "userfile U\n" + user + "userfile T\nformat user.tab\n" + user, files, error))
        << error;
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].bytes.substr(f.offset, 2), "7\x03");
    EXPECT_EQ(tab_fields(files[1].bytes)[static_cast<size_t>(board::user_tab_field(f.key))], "7");
  }
}

}  // namespace
