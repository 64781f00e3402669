/*
 * Feeds raw terminal bytes to a ScreenModel and compares the rows it hands over with expected
 * text. RecordedRows flattens rows and clears into two strings, one of characters and one of
 * attributes, so that a case run through screen_of is a plain string comparison. Two tests drive
 * the model directly: one watches when a row is given, the other counts rows over a long text.
 */
#include "bulletin/screen_model.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The lines as text: '~' for a cell never written, '|' between lines, '#'
// where the screen was cleared; and each written cell's attribute in hex.
class RecordedRows : public ScreenRows {
 public:
  void row(const ScreenCell* cells, size_t count) override {
    // The bar goes before every row but the first since a clear, so empty rows can still be
    // counted: two line ends, ab and a line end make four rows, written ||ab|.
    if (rows_since_clear++ > 0) {
      text += '|';
      attrs += '|';
    }
    for (size_t i = 0; i < count; ++i) {
      text += cells[i].character ? static_cast<char>(cells[i].character) : '~';
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", cells[i].attr);
      // Two dots keep an unwritten cell as wide as a written one.
      attrs += cells[i].character ? hex : "..";
    }
  }
  void clear() override {
    text += '#';
    attrs += '#';
    rows_since_clear = 0;
  }
  std::string text, attrs;
  int rows_since_clear = 0;
};

RecordedRows screen_of(const std::string& bytes) {
  RecordedRows rows;
  ScreenModel screen(rows);
  screen.feed(bytes);
  screen.finish();
  return rows;
}

struct LayoutCase {
  const char* what;
  std::string bytes;
  std::string lines;
};

TEST(ScreenModelTest, PutsCharactersWhereTheTerminalDoes) {
  const std::string eighty(80, 'x');
  // In the TAB case b lands in column 8, and two more TABs go to 16 and 24, leaving 15 unwritten
  // cells before c. In the BS case the third step back finds column 0 and stays, so Y overwrites
  // a.
  const LayoutCase cases[] = {
      {"CR LF and a lone LF end a line", "ab\r\ncd\nef", "ab|cd|ef"},
      {"empty lines are kept", "\r\n\r\nab\r\n", "||ab|"},
      {"a lone CR returns and overwrites", "abcd\rXY", "XYcd"},
      {"TAB to the next multiple of 8", "a\tb\t\tc", "a~~~~~~~b~~~~~~~~~~~~~~~c"},
      {"BS steps back, not before the first column", "ab\bX\b\b\bY", "YX"},
      {"cursor right skips cells", "a\x1b[3Cb", "a~~~b"},
      {"cursor right by 0 moves one column", "a\x1b[0Cb\x1b[Cc", "a~b~c"},
      {"cursor right stops at the last column", "a\x1b[200Cb", "a" + std::string(78, '~') + "b"},
      {"81 characters wrap after the 80th", eighty + "yz", eighty + "|yz"},
      {"80 characters and CR LF make one line", eighty + "\r\nz", eighty + "|z"},
      {"CR after the last column stays on the line", eighty + "\rA", "A" + eighty.substr(1)},
      {"clear screen drops the lines and goes home", "ab\r\ncd\x1b[2Jef", "ab#ef"},
      {"form feed clears as well", "ab\fc", "#c"},
      {"other erase sequences do nothing", "ab\x1b[Jc\x1b[1Jd", "abcd"},
      {"unknown and private sequences are taken whole", "a\x1b[?25hb\x1b[5;5Hc\x1b(d", "abcd"},
      {"control codes show nothing", std::string("a\0\a\x0e\x7f", 5) + "b", "ab"},
      {"a sequence cut by a line end", "a\x1b[3\nb", "a|b"},
      {"a sequence left open at the end", "a\x1b[3", "a"},
      {"a lone escape before a letter takes it",
       "a\x1b"
       "cb",
       "ab"},
      {"bytes above 7Eh are characters", "\xc4\xb3\xff", "\xc4\xb3\xff"},
  };
  for (const LayoutCase& c : cases) EXPECT_EQ(screen_of(c.bytes).text, c.lines) << c.what;
}

TEST(ScreenModelTest, TheCursorLineIsGivenLastEvenWhenEmpty) {
  RecordedRows rows;
  ScreenModel screen(rows);
  screen.feed("ab\r");
  screen.feed("\n");
  // The line is given as soon as LF arrives, here in a piece of its own; the empty line after it
  // waits for finish.
  EXPECT_EQ(rows.text, "ab");
  screen.finish();
  EXPECT_EQ(rows.text, "ab|");
}

struct AttrCase {
  const char* what;
  std::string bytes;
  std::string attrs;
};

TEST(ScreenModelTest, TakesTheAttributeOfEachCellFromTheConsolesSequences) {
  // The colour cases run through the ANSI numbers 0, 4, 2, 6, 1, 5, 3, 7, which are the PC colours
  // 0 to 7 in order. For 8e, 07h becomes 0Fh, 8Fh and then 8Eh, as yellow is PC colour 6.
  const AttrCase cases[] = {
      {"normal at start", "a", "07"},
      {"every foreground colour",
       "\x1b[30mk\x1b[34mb\x1b[32mg\x1b[36mc\x1b[31mr\x1b[35mm\x1b[33my\x1b[37mw",
       "0001020304050607"},
      {"every background colour",
       "\x1b[40mk\x1b[44mb\x1b[42mg\x1b[46mc\x1b[41mr\x1b[45mm\x1b[43my\x1b[47mw",
       "0717273747576777"},
      {"high intensity and blinking keep the colours", "\x1b[31m\x1b[44ma\x1b[1mb\x1b[5mc",
       "14"
       "1c"
       "9c"},
      {"0 returns to normal", "\x1b[1m\x1b[5m\x1b[33ma\x1b[0mb\x1b[mc", "8e0707"},
      {"several in one sequence", "\x1b[1;31;44ma", "1c"},
      {"unknown renditions change nothing", "\x1b[32ma\x1b[4;7;22mb", "0202"},
      {"cells skipped keep nothing of the attribute", "\x1b[41ma\x1b[2Cb", "47....47"},
      {"the attribute outlives a clear", "\x1b[32ma\x1b[2Jb", "#02"},
  };
  for (const AttrCase& c : cases) EXPECT_EQ(screen_of(c.bytes).attrs, c.attrs) << c.what;
}

TEST(ScreenModelTest, HoldsOnlyOneLineHoweverLongTheText) {
  // 10 MB without a line end: 131,072 full lines, each given as it is left.
  class CountingRows : public ScreenRows {
   public:
    // Counting instead of recording keeps the test's own memory flat too.
    void row(const ScreenCell*, size_t count) override {
      ++rows;
      if (count != 80) ++short_rows;
    }
    void clear() override {}
    size_t rows = 0, short_rows = 0;
  } rows;
  ScreenModel screen(rows);
  std::string piece(80 * 1024, 'x');
  // Each piece is 1,024 full lines, so the wait at the last column carries over from call to call:
  // 128 * 1,024 = 131,072 rows, the last given by finish.
  for (int i = 0; i < 128; ++i) screen.feed(piece);
  screen.finish();
  EXPECT_EQ(rows.rows, 131072u);
  EXPECT_EQ(rows.short_rows, 0u);
}

}  // namespace
