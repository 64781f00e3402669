/*
 * Checks how the title file's lines become nine stored values: six titles, then three code
 * strings. Each test writes the exact bytes, calls load_titles and compares all or part of the
 * global titles, and some also check the console text. The cases cover trimming, the limits on
 * line and code length, short and empty files, embedded NUL bytes and a file that cannot be
 * opened.
 */
#include "driver/title_file.h"

#include "driver/driver_test_support.h"

namespace {

using driver_test::DriverTest;

class TitleFileTest : public DriverTest {
 protected:
  // Lists the values in file order, so that a value which moved to another line shows up in one
  // comparison.
  std::vector<std::string> values() {
    std::vector<std::string> v(titles.category_titles, titles.category_titles + 6);
    v.push_back(titles.name_codes);
    v.push_back(titles.value_codes);
    v.push_back(titles.unit_codes);
    return v;
  }
};

// The last line has no line end and must still count. Blank lines keep their position as empty
// titles instead of being skipped.
TEST_F(TitleFileTest, NineLinesTrimmed) {
  write("TITLES.TXT",
        "Top Posters\tthe remark\r\n"
        "Top Downloaders   \r\n"
        "\x01h\x01y Uploaders \x01r\x82\n"
        "\r\n"
        "   \r\n"
        "Minutes\x01\r\n"
        "\x01h\x01"
        "c\r\n"
        "\x01w \r\n"
        "\x01n\x01g");
  load_titles();
  EXPECT_EQ(values(), (std::vector<std::string>{"Top Posters", "Top Downloaders",
                                                "\x01h\x01y Uploaders \x01r\x82", "", "", "Minutes",
                                                "\x01h\x01"
                                                "c",
                                                "\x01w", "\x01n\x01g"}));
  EXPECT_EQ(sink.text, "\nConverting TITLES.TXT");
}

TEST_F(TitleFileTest, LongLinesAreSplitAt199) {
  const std::string a(199, 'a');
  const std::string b(250, 'b');
  // A line of exactly 199 characters leaves its line end as the next line;
  // a longer one carries its rest over. Every later value moves down.
  write("TITLES.TXT", a + "\r\n" + b + "\r\nthird\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n");
  load_titles();
  // The 250 characters split into 199 and 51. With two extra pieces, the nine reads end at "7",
  // and the lines "8" and "9" are not reached.
  EXPECT_EQ(values(), (std::vector<std::string>{a, "", std::string(199, 'b'), std::string(51, 'b'),
                                                "third", "4", "5", "6", "7"}));
}

TEST_F(TitleFileTest, MissingLinesAreEmptyAndCodesAreCutTo39) {
  // This first load fills all nine values, so the empty ones after the second load prove that old
  // values are overwritten.
  write("TITLES.TXT", std::string(driver_test::NINE_LINES));
  load_titles();
  const std::string codes(45, 'c');
  write("TITLES.TXT", "New1\r\nNew2\n\n\n\n\n" + codes + "\n" + codes);
  load_titles();
  EXPECT_EQ(values(), (std::vector<std::string>{"New1", "New2", "", "", "", "",
                                                std::string(39, 'c'), std::string(39, 'c'), ""}));
  EXPECT_EQ(sink.text, "\nConverting TITLES.TXT\nConverting TITLES.TXT");

  // An empty file is not an error: it opens, and each of the nine reads yields an empty value.
  write("TITLES.TXT", "");
  load_titles();
  EXPECT_EQ(values(), std::vector<std::string>(9, ""));
}

TEST_F(TitleFileTest, NulByteEndsTheValue) {
  // The explicit length of 38 is needed because a std::string built from a bare literal would stop
  // at the first NUL.
  write("TITLES.TXT",
        std::string("Top\0 hidden\r\nT2 \0\r\n\0\r\n4\n5\n6\n\x01r\0\x01g\n8\n9\n", 38));
  load_titles();
  // "T2 " loses its blank as well, since the value is cut at the NUL before it is trimmed.
  EXPECT_EQ(values(),
            (std::vector<std::string>{"Top", "T2", "", "4", "5", "6", "\x01r", "8", "9"}));
}

TEST_F(TitleFileTest, MissingFileEndsTheRun) {
  // With ANSI and colour on, and a known starting attribute, the Ctrl-A codes appear as
  // predictable escape sequences.
  session.term_flags = TERM_ANSI | TERM_COLOR;
  console.current_attr = 7;
  EXPECT_EQ(exit_code_of([] { load_titles(); }), 1);
  EXPECT_EQ(sink.text,
            "\nConverting TITLES.TXT"
            "\x1b[1m\x1b[31m\x1b[5m"
            "Error\x1b[0m\x1b[31m\x1b[1m opening TITLES.TXT\r\n"
            "\x1b[37m1hMake sure the file TITLES.TXT exist in the VOSTREL Directory.");
}

TEST_F(TitleFileTest, FoundWithoutRegardToCase) {
  write("titles.txt", "lower\n");
  load_titles();
  EXPECT_EQ(titles.category_titles[0], "lower");
}

}  // namespace
