// The drop file as load_session reads it, line by line (the layout is in
// xtrn_file.h): each value, long lines, line ends, and files that end early.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "door/console.h"
#include "door/session.h"
#include "door/session_test_support.h"
#include "host/files.h"
#include "support/program_state.h"

namespace {

using session_test::SessionTest;
using session_test::write_file;

// Gives every line a value that shows its conversion rule: too long for its width, out of range,
// or followed by other text. With n = 2 program names the file has 44 + 2 = 46 lines.
TEST_F(SessionTest, EveryLineOfTheDropFile) {
  std::vector<std::string> l = {
      "Jane Q. Caller" + std::string(11, ' ') + "extra",
      "The Board\tremark",
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnOPQRS",
      "Guru Name \xe9",
      "../ctrl/",
      data + "  \ta remark",
      "12",
      "  +3xyz",
      "70000",
      "Y",
      "24",
      "-5",
      "300",
      "ignored",
      "ab",
      "Qrest",
      "65537",
      "twelve-chars-and-more",
      "1",
      "20",
      "1a2B3c ",
      "-123456",
      "y",
      "n",
      "Text 1\tone",
      "Text 2  ",
      "Text 3",
      "Text 4",
      "Text 5",
      std::string(45, 'x'),
      "305419896",
      "2",
      "Program One  \t note",
      "Program Two",
      "short",
      "abcdefghijklmnopqrstuvwxyz0123",
      "c",
      "d",
      "DEADbeef",
      "Thirty " + std::string(25, 'z'),
      "second",
      "0123456789ABC",
      "e",
      "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
      "3",
      "   trimmed first twenty-five chars here  ",
  };
  write_xtrn(l);
  session.screen_rows = 0;
  // load() gives -1 when the session may go on and an exit code otherwise; the captured output is
  // shown if it stops.
  ASSERT_EQ(load(), -1) << sink.text;

  // The name is 14 characters and 11 blanks, 25 in all, so "extra" falls beyond the cut and the
  // blanks are then trimmed.
  EXPECT_EQ(session.caller_name, "Jane Q. Caller");
  EXPECT_EQ(session.board_name, "The Board");
  EXPECT_EQ(session.sysop_name, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn");
  EXPECT_EQ(session.guru_name, "Guru Name \xe9");
  EXPECT_EQ(session.control_dir, node + "../ctrl/");
  EXPECT_EQ(session.board_data_dir, data);
  EXPECT_EQ(session.node_count, 12);
  // Leading blanks and a plus sign are accepted, and the number ends at the first character that
  // is not a digit.
  EXPECT_EQ(session.this_node, 3);
  // Only the low 16 bits are kept: 70000 becomes 4464. In the same way caller_level keeps 8 bits,
  // so 300 becomes 44, and caller_number turns 65537 into 1.
  EXPECT_EQ(session.seconds_left, 70000 - 65536);
  EXPECT_EQ(session.term_flags, TERM_ANSI | TERM_COLOR);
  EXPECT_EQ(session.screen_rows, 24);
  EXPECT_EQ(session.caller_credits, -5);
  EXPECT_EQ(session.caller_level, 300 - 256);
  // Texts taken as read keep the line feed when it falls within the width, but not the carriage
  // return before it. "twelve-chars" below fills its 12 characters, so no line feed is left in it.
  EXPECT_EQ(session.xtrn_text8, "ab\n");
  EXPECT_EQ(session.xtrn_code_char, 'Q');
  EXPECT_EQ(session.caller_number, 1);
  EXPECT_EQ(session.xtrn_text12, "twelve-chars");
  EXPECT_EQ(session.comm_port, 1);
  EXPECT_EQ(session.xtrn_number20, 20);
  EXPECT_EQ(session.xtrn_hex21, 0x2B3C);
  EXPECT_EQ(session.xtrn_number22, -123456);
  EXPECT_EQ(session.xtrn_yes_flags, 0x01);
  const char* text40[] = {"Text 1", "Text 2", "Text 3", "Text 4", "Text 5"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(session.xtrn_text40[i], text40[i]);
  EXPECT_EQ(session.xtrn_text40[5], std::string(40, 'x'));
  // 305419896 is 0x12345678 in decimal, a value that shows all 32 bits arrive.
  EXPECT_EQ(session.status_word_addr, 0x12345678u);
  EXPECT_EQ(session.program_count, 2);
  ASSERT_EQ(session.program_names.size(), 2u);
  EXPECT_EQ(session.program_names[0], "Program One");
  EXPECT_EQ(session.program_names[1], "Program Two");
  EXPECT_EQ(session.xtrn_text26[0], "short\n");
  EXPECT_EQ(session.xtrn_text26[1], "abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(session.xtrn_text26[2], "c\n");
  EXPECT_EQ(session.xtrn_text26[3], "d\n");
  EXPECT_EQ(session.xtrn_hex32, 0xDEADBEEFu);
  // "Thirty " takes 7 of the 30 characters, which leaves room for 23 of the 25 z's.
  EXPECT_EQ(session.xtrn_text30[0], "Thirty " + std::string(23, 'z'));
  EXPECT_EQ(session.xtrn_text30[1], "second");
  EXPECT_EQ(session.xtrn_text10, "0123456789");
  EXPECT_EQ(session.xtrn_text26[4], "e\n");
  EXPECT_EQ(session.xtrn_text26[5], "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  EXPECT_EQ(session.idle_flags, 3);
  // Trimming takes off only the trailing blanks; the cut to 25 characters then counts the three
  // leading ones.
  EXPECT_EQ(session.xtrn_text25, "   trimmed first twenty-f");  // leading blanks stay

  EXPECT_EQ(session.desqview_version, 0);
  EXPECT_EQ(session.session_start, 1234567);
  EXPECT_EQ(session.inactivity_warn_secs, 180);
  EXPECT_EQ(session.inactivity_limit_secs, 300);
  EXPECT_TRUE(session.node_file.is_open());
  EXPECT_EQ(session.name_width, 25);
  // The normal attribute is set through the codes at start.
  EXPECT_EQ(sink.text, "\x1b[0m");
  EXPECT_EQ(console.current_attr, 7);
}

TEST_F(SessionTest, TerminalLine) {
  const struct {
    const char* line;
    uint8_t flags;
    const char* output;
  } cases[] = {
      {"Y", TERM_ANSI | TERM_COLOR, "\x1b[0m"},
      {"Yes", TERM_ANSI | TERM_COLOR, "\x1b[0m"},
      {"M", TERM_ANSI, "\x1b[0m"},
      {"N", 0, ""},
      {"y", 0, ""},
      {"m", 0, ""},
      {" Y", 0, ""},
      {"", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // Each case starts from fresh program state, so flags or an attribute from the case before
    // cannot pass for its result. The sink and the node directory are set again afterwards, before
    // load() runs.
    reset_program_state();
    console.sink = &sink;
    sink.text.clear();
    session.node_dir = node;
    auto l = lines();
    l[9] = c.line;
    write_xtrn(l);
    ASSERT_EQ(load(), -1);
    EXPECT_EQ(session.term_flags, c.flags);
    EXPECT_EQ(sink.text, c.output);
    EXPECT_EQ(console.current_attr, c.flags ? 7 : 0);
    session.node_file.close();
  }
}

TEST_F(SessionTest, DirectoryLines) {
  ::mkdir((node + "c").c_str(), 0755);
  // The path has 2 + 45 + 1 = 48 characters, more than the 40 kept of the name lines, so a cut at
  // that width would show.
  std::string long_relative = "./" + std::string(45, 'c') + "/";
  ::mkdir((node + long_relative).c_str(), 0755);
  // load() opens NODE.DAB in the control directory, so the file has to exist there; an empty one
  // is enough.
  write_file(node + long_relative + "NODE.DAB", "");
  auto l = lines();
  l[4] = long_relative + "  ";  // kept whole (not cut to 40), then trimmed
  l[5] = "./";
  ::mkdir((node + "USER").c_str(), 0755);
  write_file(node + "USER/NAME.DAT", "");
  write_xtrn(l);
  ASSERT_EQ(load(), -1) << sink.text;
  // The node directory is put in front of a path that begins with "." and the "./" stays in the
  // result; nothing is normalised.
  EXPECT_EQ(session.control_dir, node + long_relative);
  EXPECT_EQ(session.board_data_dir, node + "./");
  // The empty index under the node directory gives 30, where the one under `data` gave 25 in the
  // first test, so the width shows which index was read.
  EXPECT_EQ(session.name_width, 30);
}

// An absolute directory is taken whole, up to the 79 characters that fit a
// line with its end; one that fills the whole 80-character read without its
// end would be cut, and ends the run instead.
TEST_F(SessionTest, AbsoluteDirectoryLinesAreTakenWholeOrRefused) {
  // Padding to 78 characters plus the slash makes exactly 79, the longest directory whose line
  // feed still fits the 80-character read.
  std::string deep = root;
  while (deep.size() < 78) deep += "d";
  deep += "/";
  ASSERT_EQ(deep.size(), 79u);
  ::mkdir(deep.c_str(), 0755);
  write_file(deep + "NODE.DAB", std::string(15, '\0'));
  auto l = lines();
  l[4] = deep;
  write_xtrn(l);
  ASSERT_EQ(load(), -1) << sink.text;
  EXPECT_EQ(session.control_dir, deep);
  session.node_file.close();

  for (int line : {5, 6}) {
    SCOPED_TRACE(line);
    reset_program_state();
    sink.text.clear();
    console.sink = &sink;
    session.node_dir = node;
    l = lines();
    l[line - 1] = deep + "x";  // 80 characters, then CR LF
    write_xtrn(l);
    EXPECT_EQ(load(), 1);
    EXPECT_EQ(sink.text, "Directory on line " + std::to_string(line) + " of " + node +
                             "XTRN.DAT longer than 79 characters\n");
    EXPECT_FALSE(session.node_file.is_open());  // NODE.DAB was never opened
  }
}

TEST_F(SessionTest, LongLinesAreSplitAtEightyCharacters) {
  auto l = lines();
  l.resize(32, "");
  // 80 characters: the read ends there and the rest is read as line 2.
  l[0] = "Caller" + std::string(74, ' ') + "Board Split";
  l.erase(l.begin() + 1);
  // From here file line k is read as line k + 1. 79 characters and CR LF
  // fit one read (line 3).
  l[1] = std::string(79, 's');
  // 80 characters and CR LF: line 14, then its line end alone as line 15.
  l[12] = std::string(80, 'i');
  l.erase(l.begin() + 13);
  l[13] = "Q";
  write_xtrn(l);
  ASSERT_EQ(load(), -1) << sink.text;
  EXPECT_EQ(session.caller_name, "Caller");
  EXPECT_EQ(session.board_name, "Board Split");
  EXPECT_EQ(session.sysop_name, std::string(40, 's'));
  EXPECT_EQ(session.control_dir, node + "../ctrl/");
  EXPECT_EQ(session.screen_rows, 24);
  EXPECT_EQ(session.xtrn_text8, "\n");
  EXPECT_EQ(session.xtrn_code_char, 'Q');
}

TEST_F(SessionTest, LineEndsWithoutCarriageReturn) {
  auto l = lines();
  l.push_back("0");
  // Seven characters and the line feed fill the width of 8 exactly, so the line feed is kept.
  l[14] = std::string(7, 'a');
  write_xtrn(l, "\n");
  ASSERT_EQ(load(), -1) << sink.text;
  EXPECT_EQ(session.caller_name, "Caller");
  EXPECT_EQ(session.xtrn_text8, "aaaaaaa\n");
  EXPECT_EQ(session.screen_rows, 24);
}

TEST_F(SessionTest, FileEndingEarlyGivesEmptyValues) {
  // The cuts fall after seconds_left, just before the program count, and just after it, where 77
  // names are announced and none follows.
  const struct { size_t lines; } cases[] = {{9}, {31}, {32}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    reset_program_state();
    console.sink = &sink;
    session.node_dir = node;
    auto l = lines();
    l.resize(32, "");
    for (size_t i = 6; i < 32; ++i) l[i] = "77";
    l[4] = "../ctrl/";
    l[5] = data;
    l.resize(c.lines);
    write_xtrn(l);
    ASSERT_EQ(load(), -1) << sink.text;
    // Nothing repeats the last line read.
    if (c.lines == 9) {
      EXPECT_EQ(session.seconds_left, 77);
      EXPECT_EQ(session.term_flags, 0);
      EXPECT_EQ(session.screen_rows, 0);
      EXPECT_EQ(session.xtrn_text8, "");
      EXPECT_EQ(session.xtrn_text40[0], "");
      EXPECT_EQ(session.status_word_addr, 0u);
    } else {
      EXPECT_EQ(session.status_word_addr, 77u);
    }
    EXPECT_EQ(session.program_count, c.lines == 32 ? 77 : 0);
    // The list is sized by the count and not by the names found: with 32 lines it holds 77 empty
    // names.
    EXPECT_EQ(session.program_names.size(), session.program_count);
    for (const std::string& name : session.program_names) EXPECT_EQ(name, "");
    for (const std::string& t : session.xtrn_text26) EXPECT_EQ(t, "");
    for (const std::string& t : session.xtrn_text30) EXPECT_EQ(t, "");
    EXPECT_EQ(session.xtrn_hex32, 0u);
    EXPECT_EQ(session.xtrn_text10, "");
    EXPECT_EQ(session.idle_flags, 0);
    EXPECT_EQ(session.xtrn_text25, "");
    EXPECT_TRUE(session.node_file.is_open());
    session.node_file.close();
  }
}

// A drop file with one program name (n = 1), cut after every line in turn:
// each value whose line is in the file is read, every later one is empty or
// 0 and never a repeat of the last line read. Lines 5 and 6 missing leave the
// directories empty, so NODE.DAB and USER/NAME.DAT come from the current
// directory.
TEST_F(SessionTest, FileEndingAfterAnyLine) {
  const std::string cwd_board = root + "cwd/";
  ::mkdir(cwd_board.c_str(), 0755);
  ::mkdir((cwd_board + "USER").c_str(), 0755);
  write_file(cwd_board + "NODE.DAB", std::string(15, '\0'));
  write_file(cwd_board + "USER/NAME.DAT", std::string(30, 'N') + "\r\n");
  char saved_cwd[4096];
  // The working directory belongs to the whole process, so it is saved here and put back after the
  // last round.
  ASSERT_NE(::getcwd(saved_cwd, sizeof saved_cwd), nullptr);
  ASSERT_EQ(::chdir(cwd_board.c_str()), 0);

  const DoorSession& d = session;
  // Brings the numeric fields, whatever their width and sign, to decimal text, so that one table
  // can hold numbers and strings alike.
  auto num = [](auto v) { return std::to_string(static_cast<long long>(v)); };
  // Each row has a line number for n = 1, a function that reads the field after the current load,
  // and the text expected with the line present or absent.
  const struct {
    int line;
    std::function<std::string()> value;
    std::string present;
    std::string absent;
  } fields[] = {
      {1, [&] { return d.caller_name; }, "Caller One", ""},
      {2, [&] { return d.board_name; }, "Board", ""},
      {3, [&] { return d.sysop_name; }, "Sysop", ""},
      {4, [&] { return d.guru_name; }, "Guru", ""},
      {5, [&] { return d.control_dir; }, node + "../ctrl/", ""},
      {6, [&] { return d.board_data_dir; }, data, ""},
      {7, [&] { return num(d.node_count); }, "7", "0"},
      {8, [&] { return num(d.this_node); }, "8", "0"},
      {9, [&] { return num(d.seconds_left); }, "9", "0"},
      {10, [&] { return num(d.term_flags); }, "1", "0"},
      {11, [&] { return num(d.screen_rows); }, "11", "0"},
      {12, [&] { return num(d.caller_credits); }, "12", "0"},
      {13, [&] { return num(d.caller_level); }, "13", "0"},
      {15, [&] { return d.xtrn_text8; }, "15\n", ""},
      {16, [&] { return std::string(1, d.xtrn_code_char); }, "Q", std::string(1, '\0')},
      {17, [&] { return num(d.caller_number); }, "17", "0"},
      {18, [&] { return d.xtrn_text12; }, "18\n", ""},
      {19, [&] { return num(d.comm_port); }, "19", "0"},
      {20, [&] { return num(d.xtrn_number20); }, "20", "0"},
      {21, [&] { return num(d.xtrn_hex21); }, "33", "0"},
      {22, [&] { return num(d.xtrn_number22); }, "22", "0"},
      {23, [&] { return num(d.xtrn_yes_flags & 1); }, "1", "0"},
      {24, [&] { return num(d.xtrn_yes_flags & 2); }, "2", "0"},
      {25, [&] { return d.xtrn_text40[0]; }, "T25", ""},
      {30, [&] { return d.xtrn_text40[5]; }, "T30", ""},
      {31, [&] { return num(d.status_word_addr); }, "31", "0"},
      {32, [&] { return num(d.program_count); }, "1", "0"},
      {33,
       [&] {
         // A wrong list size comes back as a text that matches neither expectation, so the row
         // fails without indexing a list of the wrong length.
         if (d.program_names.size() != d.program_count) return std::string("size differs");
         return d.program_names.empty() ? std::string() : d.program_names[0];
       },
       "Prog", ""},
      {34, [&] { return d.xtrn_text26[0]; }, "U34\n", ""},
      {37, [&] { return d.xtrn_text26[3]; }, "U37\n", ""},
      {38, [&] { return num(d.xtrn_hex32); }, "56", "0"},
      {39, [&] { return d.xtrn_text30[0]; }, "V39", ""},
      {40, [&] { return d.xtrn_text30[1]; }, "V40", ""},
      {41, [&] { return d.xtrn_text10; }, "W41", ""},
      {42, [&] { return d.xtrn_text26[4]; }, "X42\n", ""},
      {43, [&] { return d.xtrn_text26[5]; }, "X43\n", ""},
      {44, [&] { return num(d.idle_flags); }, "44", "0"},
      {45, [&] { return d.xtrn_text25; }, "Z45", ""},
  };
  const std::vector<std::string> full = {
      "Caller One", "Board", "Sysop", "Guru", "../ctrl/", data,   "7",   "8",   "9",
      "M",          "11",    "12",    "13",   "14",       "15",   "Q",   "17",  "18",
      "19",         "20",    "21",    "22",   "Y",        "y",    "T25", "T26", "T27",
      "T28",        "T29",   "T30",   "31",   "1",        "Prog", "U34", "U35", "U36",
      "U37",        "38",    "V39",   "V40",  "W41",      "X42",  "X43", "44",  "Z45"};
  // Runs from an empty file to the whole one, both included, which makes 46 rounds for 45 lines.
  for (size_t kept = 0; kept <= full.size(); ++kept) {
    SCOPED_TRACE(testing::Message() << "file ends after line " << kept);
    reset_program_state();
    console.sink = &sink;
    session.node_dir = node;
    write_xtrn(std::vector<std::string>(full.begin(), full.begin() + kept));
    ASSERT_EQ(load(), -1) << sink.text;
    for (const auto& f : fields) {
      // A field has its value once its line is kept. With 32 lines, for example, program_count is
      // 1 while the one program name is still empty.
      EXPECT_EQ(f.value(), static_cast<size_t>(f.line) <= kept ? f.present : f.absent)
          << "line " << f.line;
    }
    session.node_file.close();
  }
  ASSERT_EQ(::chdir(saved_cwd), 0);
}

TEST_F(SessionTest, TextsEndAtANulByte) {
  auto l = lines();
  // The length is passed because a string built from the literal alone would end at the NUL and
  // never put it in the file.
  l[0] = std::string("Bob\0 junk", 9);
  l[14] = std::string("ab\0cdefg", 8);
  l[24] = std::string("\0Text", 5);
  write_xtrn(l);
  ASSERT_EQ(load(), -1) << sink.text;
  EXPECT_EQ(session.caller_name, "Bob");
  // The text stops at the NUL, so neither the characters after it nor the line feed are in the
  // value.
  EXPECT_EQ(session.xtrn_text8, "ab");
  EXPECT_EQ(session.xtrn_text40[0], "");
  EXPECT_EQ(session.screen_rows, 24);  // the lines after it are where they were
}

// With n = 2 the last line is 37 + 2 = 39, the hexadecimal one. The fields before it must keep
// their values, and those after it must be empty or 0.
TEST_F(SessionTest, FileEndingAfterTheFieldsBeforeTheEmptiedBuffers) {
  auto l = lines();
  l.push_back("2");
  l.push_back("One");
  l.push_back("Two");
  for (int i = 0; i < 4; ++i) l.push_back("t26");
  l.push_back("ff");  // line 37 + n, the last one
  write_xtrn(l);
  ASSERT_EQ(load(), -1) << sink.text;
  ASSERT_EQ(session.program_names.size(), 2u);
  EXPECT_EQ(session.program_names[0], "One");
  EXPECT_EQ(session.program_names[1], "Two");
  EXPECT_EQ(session.xtrn_text26[3], "t26\n");
  EXPECT_EQ(session.xtrn_hex32, 0xFFu);
  EXPECT_EQ(session.xtrn_text30[0], "");
  EXPECT_EQ(session.xtrn_text30[1], "");
  EXPECT_EQ(session.xtrn_text26[4], "");
  EXPECT_EQ(session.idle_flags, 0);
}

// The count alone sets the size of the list: 65535 entries for a single name line. The entries
// without a line are empty strings up to the last index, 65534, and the fields after them still
// come out as 0.
TEST_F(SessionTest, HugeProgramCountWithFewNames) {
  auto l = lines();
  l.push_back("65535");
  l.push_back("Only One");
  write_xtrn(l);
  ASSERT_EQ(load(), -1) << sink.text;
  EXPECT_EQ(session.program_count, 65535);
  ASSERT_EQ(session.program_names.size(), 65535u);
  EXPECT_EQ(session.program_names[0], "Only One");
  EXPECT_EQ(session.program_names[1], "");
  EXPECT_EQ(session.program_names[65534], "");
  EXPECT_EQ(session.idle_flags, 0);
}

}  // namespace
