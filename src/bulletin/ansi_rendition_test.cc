/*
 * Feeds Ctrl-A coded texts to ansi_rendition and mono_rendition and compares the returned bytes
 * exactly. Two tests work from tables, one for the colour and one for the monochrome terminal. The
 * last fills the program's own console and session with recognisable values, renders a text that
 * would pause there, and reads the values back. That state is program-wide, so the fixture resets
 * it before and after each test.
 */
#include "bulletin/ansi_rendition.h"

#include <gtest/gtest.h>

#include <string>

#include "door/door.h"
#include "support/program_state.h"

namespace {

class AnsiRenditionTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_program_state(); }
  void TearDown() override { reset_program_state(); }
};

// The texts are std::string, so a NUL can stand inside one when its length is given.
struct RenditionCase {
  const char* what;
  std::string coded;
  std::string ansi;
};

TEST_F(AnsiRenditionTest, RendersWhatAColourAnsiTerminalGets) {
  // A hex escape takes in all the hex digits that follow it, so a literal is split where the code
  // letter is one: "\x01" "4" is two bytes, "\x014" just one. The cursor codes move by the byte
  // less 127: 0x80 gives 1 column, 0x7f gives 0, 0xff gives 128.
  const RenditionCase cases[] = {
      {"plain bytes copied", "Top ten\r\n\tposters\r", "Top ten\r\n\tposters\r"},
      {"NUL bytes copied", std::string("A\0B", 3), std::string("A\0B", 3)},
      {"colour, then normal at the end", "\x01rX", "\x1b[31mX\x1b[0m"},
      {"upper and lower case alike",
       "\x01R"
       "X\x01g"
       "Y",
       "\x1b[31mX\x1b[32mY\x1b[0m"},
      {"bright red, back to normal", "\x01h\x01rX\x01n", "\x1b[1m\x1b[31mX\x1b[0m"},
      {"background and blink",
       "\x01"
       "4\x01iX",
       "\x1b[44m\x1b[5mX\x1b[0m"},
      {"a background keeps bright yellow",
       "\x01h\x01yA\x01"
       "2"
       "B",
       "\x1b[1m\x1b[33mA\x1b[42mB\x1b[0m"},
      {"bright yellow to green resets first", "\x01h\x01yA\x01n\x01gB",
       "\x1b[1m\x1b[33mA\x1b[0m\x1b[32mB\x1b[0m"},
      {"normal attribute already in force", "\x01w\x01nX", "X"},
      {"clear screen", "\x01lA", "\x1b[2JA"},
      {"pause makes nothing", "A\x01pB\x01PC", "ABC"},
      {"cursor right",
       "A\x01\x80"
       "B\x01\x7f"
       "C\x01\xff",
       "A\x1b[1CB\x1b[0CC\x1b[128C"},
      {"unknown code shows nothing",
       "A\x01xB\x01"
       "9C",
       "ABC"},
      {"trailing code byte ends the text", "A\x01", "A"},
      {"empty text", "", ""},
  };
  for (const RenditionCase& c : cases) {
    EXPECT_EQ(ansi_rendition(c.coded), c.ansi) << c.what;
  }
}

TEST_F(AnsiRenditionTest, MonoRenditionIsWhatAMonochromeAnsiTerminalGets) {
  // Red and green alone both come down to the normal attribute, so neither a colour sequence nor a
  // closing reset is written.
  const RenditionCase cases[] = {
      {"a colour alone writes nothing", "\x01rX\x01gY", "XY"},
      {"a background is grey behind black",
       "\x01r\x01"
       "4X",
       "\x1b[30m\x1b[47mX\x1b[0m"},
      {"high intensity and blinking stay", "\x01h\x01iX\x01nY", "\x1b[1m\x1b[5mX\x1b[0mY"},
      {"the other codes as in colour",
       "\x01lA\x01\x81"
       "B\x01p",
       "\x1b[2JA\x1b[2CB"},
  };
  for (const RenditionCase& c : cases) EXPECT_EQ(mono_rendition(c.coded), c.ansi) << c.what;
  EXPECT_EQ(session.term_flags, 0);  // the session is left alone
}

// The exception fails the test as soon as the program's console is asked to pause.
void refuse_to_pause() { throw ProgramExit{99}; }

TEST_F(AnsiRenditionTest, NeverPausesAndLeavesTheConsoleAsItWas) {
  host::StringSink console_output;
  console.sink = &console_output;
  console.pause_hook = refuse_to_pause;
  console.current_attr = 0x1E;
  console.line_count = 3;
  console.line_length = 2;
  console.line_text[0] = 'o';
  console.line_text[1] = 'k';
  console.abort_flag = 1;
  session.term_flags = 0;
  session.screen_rows = 24;

  // Thirty line feeds overrun the 24 rows set above and a pause code follows, so both ways to a
  // pause are tried.
  std::string coded(30, '\n');
  coded +=
      "\x01p\x01"
      "cend";
  std::string expected(30, '\n');
  expected += "\x1b[36mend\x1b[0m";
  EXPECT_EQ(ansi_rendition(coded), expected);

  EXPECT_EQ(console_output.text, "");
  EXPECT_EQ(console.sink, &console_output);
  EXPECT_EQ(console.pause_hook, &refuse_to_pause);
  EXPECT_EQ(console.current_attr, 0x1E);
  EXPECT_EQ(console.line_count, 3);
  EXPECT_EQ(console.line_length, 2);
  EXPECT_EQ(std::string(console.line_text, 2), "ok");
  EXPECT_EQ(console.abort_flag, 1);
  EXPECT_EQ(session.term_flags, 0);
  EXPECT_EQ(session.screen_rows, 24);
}

}  // namespace
