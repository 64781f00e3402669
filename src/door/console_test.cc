/*
 * Checks the console's output by capturing every byte in a string sink and comparing it with exact
 * expected text, along with the state the bytes leave behind: attribute, line count, line text and
 * pauses. Most tests run a table of cases in a loop, putting the shared console and session values
 * in place before each case, since both are globals that carry over from one case to the next. The
 * last large test sends random texts through out_str and through single-character calls, and
 * demands the same outcome from both. Screen pauses are seen through a replaced pause hook or the
 * fixture's counter.
 */
#include "door/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/session.h"
#include "support/console_fixture.h"

namespace {

class ConsoleTest : public ConsoleFixture {
 protected:
  // The base set-up runs first, so that the sink put in place here is the one in force when the
  // test body starts.
  void SetUp() override {
    ConsoleFixture::SetUp();
    console.sink = &sink;
  }

  // The console holds only a pointer to its sink, so this is a member and lives through the whole
  // test body.
  host::StringSink sink;
};

// Joining at run time keeps the code byte apart from its letter. In a literal, a letter that is
// also a hex digit would be swallowed by the escape before it.
std::string code(char c) { return std::string("\x01") + c; }

// An attribute holds the foreground in its low three bits, intensity in 0x08, the background in
// 0x70 and blinking in 0x80. So 0x9C with code G becomes 0x9A: foreground 4 gives way to 2, and
// 0x98 stays. Arriving at 0x07 by way of 0 or N is written as a full reset, while 0 from 0x14
// leaves 0x04 and needs only the background sequence.
struct CodeCase {
  uint8_t from;
  char code;
  uint8_t to;
  const char* bytes;
};

// Every code of the set, each from an attribute where its effect shows; the
// letters are tried in both cases.
TEST_F(ConsoleTest, CodeTableWithColour) {
  const CodeCase cases[] = {
      {0x07, 'K', 0x00, "\x1b[30m"},
      {0x07, 'B', 0x01, "\x1b[34m"},
      {0x07, 'G', 0x02, "\x1b[32m"},
      {0x07, 'C', 0x03, "\x1b[36m"},
      {0x07, 'R', 0x04, "\x1b[31m"},
      {0x07, 'M', 0x05, "\x1b[35m"},
      {0x07, 'Y', 0x06, "\x1b[33m"},
      {0x0C, 'W', 0x0F, "\x1b[37m"},
      // A foreground code keeps intensity, background and blinking.
      {0x9C, 'G', 0x9A, "\x1b[32m"},
      {0x17, '0', 0x07, "\x1b[0m"},
      {0x07, '4', 0x17, "\x1b[44m"},
      {0x07, '2', 0x27, "\x1b[42m"},
      {0x07, '6', 0x37, "\x1b[46m"},
      {0x07, '1', 0x47, "\x1b[41m"},
      {0x07, '5', 0x57, "\x1b[45m"},
      {0x07, '3', 0x67, "\x1b[43m"},
      {0x07, '7', 0x77, "\x1b[47m"},
      // A background code keeps foreground, intensity and blinking.
      {0x8C, '4', 0x9C, "\x1b[44m"},
      {0x14, '0', 0x04, "\x1b[40m"},
      {0x07, 'H', 0x0F, "\x1b[1m"},
      {0x04, 'H', 0x0C, "\x1b[1m"},
      {0x07, 'I', 0x87, "\x1b[5m"},
      {0x1F, 'N', 0x07, "\x1b[0m"},
      {0x07, 'N', 0x07, ""},
      // "-": normal only when more than a foreground colour is on.
      {0x04, '-', 0x04, ""},
      {0x0C, '-', 0x07, "\x1b[0m"},
      {0x14, '-', 0x07, "\x1b[0m"},
      {0x84, '-', 0x07, "\x1b[0m"},
      // "_": normal only when a background or blinking is on.
      {0x0C, '_', 0x0C, ""},
      {0x14, '_', 0x07, "\x1b[0m"},
      {0x84, '_', 0x07, "\x1b[0m"},
      // Codes outside the set do nothing and do not show.
      {0x0C, 'X', 0x0C, ""},
      {0x0C, '9', 0x0C, ""},
      {0x0C, '8', 0x0C, ""},
      {0x0C, '\x02', 0x0C, ""},
      {0x0C, ' ', 0x0C, ""},
  };
  for (const CodeCase& c : cases) {
    for (bool lower : {false, true}) {
      // Only letters have a second case to try; digits and signs run once.
      if (lower && !(c.code >= 'A' && c.code <= 'Z')) continue;
      char letter = lower ? static_cast<char>(c.code + 32) : c.code;
      SCOPED_TRACE(testing::Message() << "code " << letter << " from " << int(c.from));
      sink.text.clear();
      // Assigned directly and not through set_attr, which would write a sequence of its own into
      // the sink.
      console.current_attr = c.from;
      out_str(code(letter).c_str());
      EXPECT_EQ(sink.text, c.bytes);
      EXPECT_EQ(console.current_attr, c.to);
    }
  }
  // No code in this table may reach the pause hook; the pause code has its own test.
  EXPECT_EQ(pauses, 0);
}

TEST_F(ConsoleTest, SequencesOfCodes) {
  // Each text starts from 0x07 and the attribute carries over from code to code. With h and then
  // "-", 0x07 becomes 0x0F, which has intensity on, so "-" resets it; after r alone it is 0x04, a
  // plain foreground, and "-" writes nothing. A code outside the set is swallowed with its letter,
  // and a code byte at the very end of the text is dropped.
  const struct {
    const char* text;
    uint8_t to;
    const char* bytes;
  } cases[] = {
      {"\x01h\x01r", 0x0C, "\x1b[1m\x1b[31m"},
      {"\x01r\x01h", 0x0C, "\x1b[31m\x1b[1m"},
      {"\x01h\x01r\x01n", 0x07, "\x1b[1m\x1b[31m\x1b[0m"},
      {"\x01r\x01-", 0x04, "\x1b[31m"},
      {"\x01h\x01-", 0x07, "\x1b[1m\x1b[0m"},
      {"\x01"
       "4\x01-",
       0x07, "\x1b[44m\x1b[0m"},
      {"\x01h\x01_", 0x0F, "\x1b[1m"},
      {"\x01i\x01_", 0x07, "\x1b[5m\x1b[0m"},
      {"a\x01xb", 0x07, "ab"},
      {"ab\x01", 0x07, "ab"},
      {"\x01", 0x07, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    sink.text.clear();
    console.current_attr = 7;
    out_str(c.text);
    EXPECT_EQ(sink.text, c.bytes);
    EXPECT_EQ(console.current_attr, c.to);
  }
}

TEST_F(ConsoleTest, SetAttrWritesOnlyWhatChanges) {
  const struct {
    uint8_t flags;
    uint8_t from, to;
    // Kept apart from the requested value because a monochrome terminal stores what it can show.
    // Asking for 0x1C there gives 0x78: background 1 becomes 7, the foreground becomes black, and
    // intensity stays. Without ANSI the old attribute remains.
    uint8_t result;
    const char* bytes;
  } cases[] = {
      {TERM_ANSI | TERM_COLOR, 0x07, 0x1F, 0x1F, "\x1b[1m\x1b[44m"},
      {TERM_ANSI | TERM_COLOR, 0x0E, 0x02, 0x02, "\x1b[0m\x1b[32m"},
      {TERM_ANSI | TERM_COLOR, 0x07, 0x00, 0x00, "\x1b[30m"},
      {TERM_ANSI | TERM_COLOR, 0x1F, 0x07, 0x07, "\x1b[0m"},
      {TERM_ANSI | TERM_COLOR, 0x84, 0x07, 0x07, "\x1b[0m"},
      {TERM_ANSI | TERM_COLOR, 0x70, 0x07, 0x07, "\x1b[0m"},
      {TERM_ANSI | TERM_COLOR, 0x00, 0x07, 0x07, "\x1b[0m"},
      {TERM_ANSI | TERM_COLOR, 0x1F, 0x1F, 0x1F, ""},
      // Blinking goes off: all off first, then everything a asks for, in order.
      {TERM_ANSI | TERM_COLOR, 0x8C, 0x0C, 0x0C, "\x1b[0m\x1b[1m\x1b[31m"},
      {TERM_ANSI | TERM_COLOR, 0x07, 0x9E, 0x9E, "\x1b[5m\x1b[1m\x1b[33m\x1b[44m"},
      {TERM_ANSI | TERM_COLOR, 0x0F, 0x8F, 0x8F, "\x1b[5m"},
      // Monochrome: colours become light grey, a background puts black on it.
      {TERM_ANSI, 0x07, 0x04, 0x07, ""},
      {TERM_ANSI, 0x07, 0x17, 0x70, "\x1b[30m\x1b[47m"},
      {TERM_ANSI, 0x07, 0x1C, 0x78, "\x1b[1m\x1b[30m\x1b[47m"},
      {TERM_ANSI, 0x07, 0x0C, 0x0F, "\x1b[1m"},
      {TERM_ANSI, 0x07, 0x00, 0x00, "\x1b[30m"},
      {TERM_ANSI, 0x07, 0xC0, 0xF0, "\x1b[5m\x1b[30m\x1b[47m"},
      {TERM_ANSI, 0x07, 0x40, 0x70, "\x1b[30m\x1b[47m"},
      // Without ANSI nothing is written and the attribute does not change.
      {0, 0x00, 0x07, 0x00, ""},
      {TERM_COLOR, 0x00, 0x1F, 0x00, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.flags) << ": " << int(c.from) << " -> " << int(c.to));
    sink.text.clear();
    session.term_flags = c.flags;
    console.current_attr = c.from;
    set_attr(c.to);
    EXPECT_EQ(sink.text, c.bytes);
    EXPECT_EQ(console.current_attr, c.result);
  }
}

TEST_F(ConsoleTest, MonochromeCodesFromTheNormalAttribute) {
  session.term_flags = TERM_ANSI;
  // Red maps to light grey on a monochrome terminal, which is already in force, so there is
  // nothing to write.
  out_str("\x01r");
  EXPECT_EQ(sink.text, "");
  // The literal is split because "\x014" would be read as the single character 0x14. The sink was
  // still empty, so the next check sees this code's output alone: black on light grey.
  out_str(
      "\x01"
      "4");
  EXPECT_EQ(sink.text, "\x1b[30m\x1b[47m");
}

TEST_F(ConsoleTest, CursorRight) {
  const struct {
    uint8_t flags;
    // The column count is the code less 0x7F: 0x80 moves one column and 0xFF moves 128. An ANSI
    // terminal gets the sequence even for a count of 0, unlike cursor_right(0); other terminals
    // get that many spaces. The type is unsigned because a plain char may not hold values from
    // 0x80 up.
    unsigned char code;
    std::string bytes;
  } cases[] = {
      {TERM_ANSI, 0x7F, "\x1b[0C"},
      {TERM_ANSI, 0x80, "\x1b[1C"},
      {TERM_ANSI | TERM_COLOR, 0xA0, "\x1b[33C"},
      {TERM_ANSI, 0xFF, "\x1b[128C"},
      {0, 0x7F, ""},
      {0, 0x80, " "},
      {0, 0x83, "    "},
      {0, 0xFF, std::string(128, ' ')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.flags) << " code " << int(c.code));
    sink.text.clear();
    session.term_flags = c.flags;
    console.current_attr = 7;
    out_str(code(static_cast<char>(c.code)).c_str());
    EXPECT_EQ(sink.text, c.bytes);
    EXPECT_EQ(console.current_attr, 7);
  }
}

// The editor's cursor controls: written whatever abort_flag says, kept in the
// line text like any character, and a count of 0 or less writes nothing.
TEST_F(ConsoleTest, CursorControls) {
  const struct {
    const char* what;
    // A plain function pointer is enough, as the lambdas capture nothing and reach the global
    // console.
    void (*write)();
    std::string bytes;
  } cases[] = {
      {"left 3", [] { console.cursor_left(3); }, "\x1b[3D"},
      {"left 1 counted", [] { console.cursor_left(1); }, "\x1b[1D"},
      {"left 0", [] { console.cursor_left(0); }, ""},
      {"left -2", [] { console.cursor_left(-2); }, ""},
      {"right 80", [] { console.cursor_right(80); }, "\x1b[80C"},
      {"right 0", [] { console.cursor_right(0); }, ""},
      {"step left", [] { console.cursor_step_left(); }, "\x1b[D"},
      {"step right", [] { console.cursor_step_right(); }, "\x1b[C"},
      {"save", [] { console.save_cursor(); }, "\x1b[s"},
      {"restore", [] { console.restore_cursor(); }, "\x1b[u"},
      {"erase to end", [] { console.erase_to_end_of_line(); }, "\x1b[K"},
      {"reset", [] { console.reset_attributes(); }, "\x1b[0m"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sink.text.clear();
    // Starting from an empty line makes line_text hold this one sequence and nothing from the case
    // before.
    console.line_length = 0;
    console.abort_flag = 1;
    c.write();
    EXPECT_EQ(sink.text, c.bytes);
    EXPECT_EQ(std::string(console.line_text, console.line_length), c.bytes);
    EXPECT_EQ(console.current_attr, 7);
  }
}

// A raw text's code byte is a character: it goes out and into the line text.
TEST_F(ConsoleTest, RawOutputKeepsTheCodeByteAsACharacter) {
  // The line feed empties the line text and counts one line, so only the final code byte is left
  // on the line. The r after the first code byte is ordinary text and must not turn the attribute
  // red.
  out_str_raw("a\x01rb\n\x01");
  EXPECT_EQ(sink.text, "a\x01rb\n\x01");
  EXPECT_EQ(console.current_attr, 7);
  EXPECT_EQ(console.line_count, 1);
  EXPECT_EQ(std::string(console.line_text, console.line_length), "\x01");
}

// A console of its own writes for its own terminal into its own sink; the
// program's console and the session's terminal values are not touched.
TEST_F(ConsoleTest, AConsoleOfItsOwnLeavesTheProgramsConsoleAlone) {
  host::StringSink own_output;
  ConsoleState own;
  own.sink = &own_output;
  // Three rows mean a pause at the second line feed, as a screen is full at one line less than its
  // rows.
  own.terminal = ConsoleTerminal{false, TERM_ANSI, 3};
  own.current_attr = 7;
  // The hook is a plain function pointer, so its lambda can't capture a local; a static can be
  // reached without capturing. It is zeroed separately because a static keeps its value if the
  // test runs again in the same process.
  static int own_pauses;
  own_pauses = 0;
  own.pause_hook = [] { ++own_pauses; };
  // The session is given values unlike the console's own: if they were used by mistake, no escape
  // would be written and 24 rows would bring no pause.
  session.term_flags = 0;
  session.screen_rows = 24;

  // The h code takes 0x07 to 0x0F, and red then changes nothing in monochrome. The second line
  // feed fills the screen, pauses and sets the count back to 0, where B leaves it.
  own.out_text("\x01h\x01rA\n\nB\x01n");
  EXPECT_EQ(own_output.text, "\x1b[1mA\n\nB\x1b[0m");  // monochrome: red is white
  EXPECT_EQ(own_pauses, 1);
  EXPECT_EQ(own.line_count, 0);
  EXPECT_EQ(sink.text, "");
  EXPECT_EQ(console.current_attr, 7);
  EXPECT_EQ(console.line_count, 0);
  EXPECT_EQ(pauses, 0);

  // The program's console follows the session as it changes.
  out_str("\x01rA");
  EXPECT_EQ(sink.text, "A");
  // No reset is needed between the two writes: the flags are read at each write, so the same text
  // now brings out its colour sequence.
  session.term_flags = TERM_ANSI | TERM_COLOR;
  out_str("\x01rA");
  EXPECT_EQ(sink.text, "A\x1b[31mA");
}

TEST_F(ConsoleTest, ClearScreenAndPauseCodes) {
  for (bool ansi : {true, false}) {
    for (char letter : {'L', 'l'}) {
      SCOPED_TRACE(testing::Message() << ansi << letter);
      session.term_flags = ansi ? TERM_ANSI : 0;
      sink.text.clear();
      // A count other than 0 shows that clearing the screen really starts it again, with the ANSI
      // sequence as well as with the form feed.
      console.line_count = 5;
      out_str(code(letter).c_str());
      EXPECT_EQ(sink.text, ansi ? "\x1b[2J" : "\f");
      EXPECT_EQ(console.line_count, 0);
    }
  }
  for (uint8_t flags : {0, 1, 3}) {
    session.term_flags = flags;
    sink.text.clear();
    pauses = 0;
    // The pause code calls the hook at once, however few lines are on the screen, and writes
    // nothing itself.
    out_str("a\x01pb\x01P");
    EXPECT_EQ(pauses, 2);
    EXPECT_EQ(sink.text, "ab");
  }
}

TEST_F(ConsoleTest, WithoutAnsiNoEscapeIsEverWritten) {
  session.term_flags = 0;
  console.current_attr = 0;
  // The colour codes write nothing and leave the attribute at 0. The last code still moves the
  // cursor, by 0x90 less 0x7F, which is 17 spaces.
  out_str(
      "\x01h\x01r\x01"
      "4\x01i\x01n\x01-\x01_x\x01\x90y");
  EXPECT_EQ(sink.text, "x" + std::string(17, ' ') + "y");
  EXPECT_EQ(console.current_attr, 0);
}

TEST_F(ConsoleTest, AbortSilencesOnlyOutStr) {
  console.abort_flag = 1;
  out_str("hidden\x01r");
  out_printf("%s", "hidden too");
  EXPECT_EQ(sink.text, "");
  // Silenced text is not interpreted either, so the r code in it had no effect.
  EXPECT_EQ(console.current_attr, 0x07);
  // The attribute still changes though its sequence is dropped.
  set_attr(0x04);
  EXPECT_EQ(sink.text, "");
  EXPECT_EQ(console.current_attr, 0x04);
  out_char('c');
  out_str_raw("raw\x01r");
  out_printf_raw("%d", 42);
  EXPECT_EQ(sink.text, "craw\x01r42");
  EXPECT_EQ(console.current_attr, 0x04);
}

TEST_F(ConsoleTest, AbortSetDuringOutputStopsTheRest) {
  // Setting the flag from the hook stands for a break arriving in the middle of a text: out_str
  // must look at it again after the pause, not only at the start.
  console.pause_hook = [] { console.abort_flag = 1; };
  out_str("\x01pafter");
  EXPECT_EQ(sink.text, "");
}

TEST_F(ConsoleTest, VisibleLength) {
  const struct {
    // A std::string, because two cases hold a NUL inside the text. Counting ends at a NUL even
    // where it follows a code byte, so "a", the code byte, NUL and "bc" give 1. A code byte after
    // a code byte is its letter, which is why two of them before x also give 1.
    std::string text;
    size_t length;
  } cases[] = {
      {"", 0},
      {"abc", 3},
      {"\x01hab", 2},
      {"a\x01", 1},
      {"\t\r\n", 3},
      {"\x01\x01x", 1},
      {"\x01\x01", 0},
      {"\x01n\x01h[Hit a key]", 11},
      {std::string("a\x01\0bc", 5), 1},
      {std::string("ab\0cd", 5), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(visible_length(c.text), c.length);
  }
}

TEST_F(ConsoleTest, LineTextKeepsTheCurrentLine) {
  session.term_flags = TERM_ANSI | TERM_COLOR;
  out_str("first\n");
  EXPECT_EQ(console.line_count, 1);
  EXPECT_EQ(console.line_length, 0);
  // The sequence is part of the line, and the attribute at its first
  // character is the one before the sequence took effect.
  out_str("\x01rab\tc\r\a");
  EXPECT_EQ(std::string(console.line_text, console.line_length), "\x1b[31mab\tc\r\a");
  EXPECT_EQ(console.line_start_attr, 0x07);
  // The line held 11 characters, five of the sequence and six of the text, and each backspace
  // takes one off, whatever it was.
  out_str("\b\b");
  EXPECT_EQ(console.line_length, 9);
  out_str("\f");
  EXPECT_EQ(console.line_count, 0);
  EXPECT_EQ(console.line_length, 0);
  // A backspace on an empty line must stay at 0; line_length is unsigned and would wrap to a huge
  // value.
  out_str("\b");
  EXPECT_EQ(console.line_length, 0);
  // The attribute at the start of a line is taken when its first character arrives, so it is now
  // the red still in force.
  out_str("x");
  EXPECT_EQ(console.line_start_attr, 0x04);
}

TEST_F(ConsoleTest, LineTextStartsOverAfter512) {
  std::string text;
  for (int i = 0; i < 1100; ++i) text += static_cast<char>('a' + i % 26);
  out_str(text.c_str());
  // The line text starts over at each 512 characters: 1100 is 512 + 512 + 76. Starting over is no
  // line feed, so the line count stays at 0.
  EXPECT_EQ(console.line_length, 1100 - 1024);
  EXPECT_EQ(std::string(console.line_text, console.line_length), text.substr(1024));
  EXPECT_EQ(console.line_count, 0);
}

TEST_F(ConsoleTest, PauseComesRightAfterTheLineFeedThatFillsTheScreen) {
  session.screen_rows = 24;
  static std::string at_pause;
  at_pause.clear();
  static host::StringSink* seen;
  seen = &sink;
  console.pause_hook = [] {
    ++pauses;
    at_pause = seen->text;
  };
  for (int i = 1; i <= 22; ++i) out_str("line\n");
  EXPECT_EQ(pauses, 0);
  EXPECT_EQ(console.line_count, 22);
  out_str("23\nnext");
  EXPECT_EQ(pauses, 1);
  // The pause falls after 22 lines of five characters and "23" with its line feed, 113 in all,
  // before any of "next" is written.
  EXPECT_EQ(at_pause.size(), 22 * 5 + 3u);
  EXPECT_EQ(console.line_count, 0);
  // A reset by another part starts the count again.
  for (int i = 0; i < 10; ++i) out_char('\n');
  console.line_count = 0;
  // Without the reset above, these would bring the count from 10 to 32 and pause on the way.
  for (int i = 0; i < 22; ++i) out_char('\n');
  EXPECT_EQ(pauses, 1);
  out_char('\n');
  EXPECT_EQ(pauses, 2);
}

TEST_F(ConsoleTest, TinyScreensAreNotPaged) {
  for (uint8_t rows : {0, 1}) {
    session.screen_rows = rows;
    pauses = 0;
    console.line_count = 0;
    // Half of these are line feeds; 300 of them take the count past what its eight bits hold, and
    // still no pause may come.
    for (int i = 0; i < 600; ++i) out_char(i % 2 ? '\n' : 'x');
    EXPECT_EQ(pauses, 0) << int(rows);
  }
  // Two rows is the smallest paged screen: each line feed fills it, so the two here give two
  // pauses.
  session.screen_rows = 2;
  pauses = 0;
  console.line_count = 0;
  out_str("a\nb\nc");
  EXPECT_EQ(pauses, 2);
}

// out_str must behave exactly as its definition: out_char for every byte and
// apply_ctrl_a for every code, with abort_flag looked at before each step.
// Random texts rich in line feeds, form feeds, backspaces and codes, on
// screens that pause often, are written both ways and compared: the bytes,
// where each pause came, and the line state afterwards.
TEST_F(ConsoleTest, OutStrMatchesCharacterByCharacterOutput) {
  static std::vector<size_t> pause_at;
  static host::StringSink* seen;
  seen = &sink;
  console.pause_hook = [] { pause_at.push_back(seen->text.size()); };
  // The line feed is listed twice to come up more often. The code byte is here too, so it can take
  // whatever character follows as its letter, or end the text.
  const char pieces[] = {'a', 'b', ' ', '\n', '\n', '\f', '\b', '\r', '\t', '\x01', '\x7f'};
  const char codes[] = {'r', 'H', '4', 'n', '-', '_', 'L', 'p', 'x', '\x80', '\x83', '\x01'};
  // A fixed seed gives the same texts on every run, so a failing round can be repeated. The
  // generator drops the low 16 bits, which repeat with short periods.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  for (int round = 0; round < 300; ++round) {
    std::string text;
    size_t length = 1 + next() % 1400;
    while (text.size() < length) {
      unsigned r = next() % 20;
      if (r < 3) {
        text += '\x01';
        text += codes[next() % sizeof codes];
      } else if (r < 8) {
        text += pieces[next() % sizeof pieces];
      } else {
        text += static_cast<char>('c' + r);
      }
    }
    const uint8_t rows = static_cast<uint8_t>(round % 7);  // 0 and 1 mean no paging
    const uint8_t flags =
        round % 3 == 0 ? 0 : (round % 3 == 1 ? TERM_ANSI : TERM_ANSI | TERM_COLOR);
    // The count may start at or beyond a full screen, such as 5 on three rows, which covers the
    // pause that then comes after the next byte.
    const uint8_t start_count = static_cast<uint8_t>(next() % 6);
    const uint16_t start_length = static_cast<uint16_t>(next() % 520 < 512 ? next() % 512 : 0);
    SCOPED_TRACE(testing::Message() << "round " << round << " rows " << int(rows));

    struct Outcome {
      std::string bytes;
      std::vector<size_t> pauses;
      uint8_t attr, count, start_attr;
      std::string line;
    } outcome[2];
    for (int way = 0; way < 2; ++way) {
      session.term_flags = flags;
      session.screen_rows = rows;
      console.current_attr = 7;
      console.line_count = start_count;
      // What line_text holds up to this length is left from earlier writes and needs no clearing:
      // where the first way overwrites it, the second writes the same characters in the same
      // places.
      console.line_length = start_length;
      // Unlike the attribute in force, so it shows whether a new line was begun.
      console.line_start_attr = 0x1F;
      sink.text.clear();
      pause_at.clear();
      if (way == 0) {
        out_str(text.c_str());
      } else {
        for (size_t i = 0; i < text.size(); ++i) {
          if (text[i] == '\x01') {
            // A code byte with nothing after it writes nothing, as in out_str.
            if (i + 1 == text.size()) break;
            apply_ctrl_a(text[++i]);
          } else {
            out_char(text[i]);
          }
        }
      }
      // Copied out here because the second way starts by clearing the sink and the pause list.
      outcome[way] = {sink.text,
                      pause_at,
                      console.current_attr,
                      console.line_count,
                      console.line_start_attr,
                      std::string(console.line_text, console.line_length)};
    }
    ASSERT_EQ(outcome[0].bytes, outcome[1].bytes);
    ASSERT_EQ(outcome[0].pauses, outcome[1].pauses);
    EXPECT_EQ(outcome[0].attr, outcome[1].attr);
    EXPECT_EQ(outcome[0].count, outcome[1].count);
    EXPECT_EQ(outcome[0].start_attr, outcome[1].start_attr);
    ASSERT_EQ(outcome[0].line, outcome[1].line);
  }
}

// A formatted text longer than the 1024-character buffer is cut to 1023
// characters, never written past the buffer.
TEST_F(ConsoleTest, PrintfCutsAtItsBuffer) {
  const std::string long_text(1500, 'x');
  out_printf("%s|", long_text.c_str());
  EXPECT_EQ(sink.text, std::string(1023, 'x'));
  sink.text.clear();
  out_printf_raw("%s|", long_text.c_str());
  EXPECT_EQ(sink.text, std::string(1023, 'x'));
  sink.text.clear();
  direct_printf("%s|", long_text.c_str());
  EXPECT_EQ(sink.text, std::string(1023, 'x'));
  sink.text.clear();
  // With the bar this is 1023 characters, the longest result that fits beside the terminating NUL.
  out_printf("%s|", std::string(1022, 'y').c_str());
  EXPECT_EQ(sink.text, std::string(1022, 'y') + "|");
}

TEST_F(ConsoleTest, PrintfFormatsThroughTheCodes) {
  // Formatting comes before the codes are read, so a code inside an argument is carried out like
  // one in the format.
  out_printf("%s%u\n", "\x01h", 12u);
  EXPECT_EQ(sink.text, "\x1b[1m12\n");
  sink.text.clear();
  direct_printf("Can't open %s\n", "a\x01rb");
  EXPECT_EQ(sink.text, "Can't open a\x01rb\n");
  EXPECT_EQ(console.line_length, 0);  // direct output keeps no line state
}

}  // namespace
