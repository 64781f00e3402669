/*
 * Runs get_line and redraw_line against scripted keys and compares the resulting line and the
 * exact bytes sent to the terminal. Table rows go through check, which has edit reset the program
 * state, load the script, run the editor on a buffer between guard bytes and collect an Outcome.
 * The fixture's clock, key source and sink are shared by the rows of a test, so each run has to
 * reset them before the editor starts. The last test has no expected bytes: it types random keys
 * and replays the echo on a ScreenLine, whose cells must then match the returned line.
 */
#include "door/line_editor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "door/console.h"
#include "door/keyboard.h"
#include "door/program_exit.h"
#include "door/session.h"
#include "host/clock.h"
#include "host/sink.h"
#include "host/terminal.h"
#include "support/fakes.h"
#include "support/program_state.h"

namespace {

using support::FakeClock;
using support::ScriptedKeySource;

constexpr uint8_t ANSI_COLOUR = TERM_ANSI | TERM_COLOR;
// Guard bytes on each side of the caller's buffer. A stray write of up to 16 characters lands
// inside the vector, where edit finds it.
constexpr size_t CANARY = 16;

// One row of a key table: the keys typed, the line that comes back (its
// length is the result) and every byte the editor echoed.
struct EditorCase {
  const char* name;
  std::string keys;
  std::string text;
  std::string echo;
  // The defaults suit rows that need neither a narrow field nor the blue one. A row that changes
  // escape_alone has to spell out maxlen and mode as well, since they come before it.
  uint16_t maxlen = 70;
  uint16_t mode = 0;
  // True hands over an escape byte apart from what follows, so that the editor's own sequence
  // handling gets it. False lets the bytes arrive together, so that get_key can turn an arrow
  // sequence into a single key first.
  bool escape_alone = true;
};

struct Outcome {
  std::string text;
  // get_line returns an unsigned value, so -1 can't be a result; it remains only when ProgramExit
  // cut the call short.
  int length = -1;
  std::string echo;
  bool ended = false;  // the program was ended (input ran out)
};

// The editor reaches the console, the session and the keyboard through globals, so the fixture
// owns the fakes and points those globals at them. A test that runs several cases has to renew
// this state itself, because the framework calls SetUp once per test and not once per row.
class LineEditorTest : public testing::Test {
 protected:
  // Called by the framework, by edit for each row and by RedrawLine for each case, so it must give
  // the same state however often it runs. The reset comes first so that it can't undo the settings
  // after it.
  void SetUp() override {
    reset_program_state();
    // Set back before session_start is read from this clock further down; the session then begins
    // at the present moment of the fake clock, with none of its time used up.
    clock.ms = 0;
    sink.text.clear();
    console.sink = &sink;
    host::set_clock(&clock);
    host::set_key_source(&keys);
    session.inactivity_warn_secs = 180;
    session.inactivity_limit_secs = 300;
    session.seconds_left = 30000;
    session.session_start = static_cast<int32_t>(clock.calendar_seconds());
    session.caller_level = 50;
    session.screen_rows = 24;
  }
  // The clock and the key source are members of the fixture and die with it, so the host must let
  // go of their addresses here.
  void TearDown() override {
    host::set_clock(nullptr);
    host::set_key_source(nullptr);
    reset_program_state();
  }

  // One get_line from a fresh start: the caller's buffer sits between
  // canaries that must come back untouched.
  Outcome edit(uint8_t term_flags, const std::string& key_bytes, uint16_t maxlen, uint16_t mode,
               bool escape_alone = true) {
    // Without a fresh start, an attribute or clock time left by one row could change the echo or
    // the result of the next.
    SetUp();
    // Has to be in place before get_line: the editor asks has_ansi() once, when it is constructed,
    // and keeps the answer for the whole line.
    session.term_flags = term_flags;
    // The session loader's set_attr(7) leaves 7 in force only with ANSI.
    console.current_attr = (term_flags & TERM_ANSI) ? 7 : 0;
    sink.text.clear();
    keys.reset();  // the end of the script is the end of input
    keys.script(key_bytes, escape_alone);
    // With maxlen 4 this is 16 + 5 + 16 = 37 bytes: the buffer starts at index 16 and the second
    // guard at 21. The extra character is for the terminating zero, so a full line may use all of
    // the middle part but nothing beyond it.
    std::vector<char> memory(CANARY + maxlen + 1 + CANARY, '\x55');
    char* buffer = memory.data() + CANARY;
    Outcome outcome;
    // A script without a key that ends the line makes the editor ask for more input than there is.
    // That arrives as ProgramExit, and catching it here turns it into a result that check can
    // report under the row's name.
    try {
      outcome.length = get_line(buffer, maxlen, mode);
    } catch (const ProgramExit&) {
      outcome.ended = true;
    }
    // Checked after an ended run too, since a stray write may come before the input runs out.
    for (size_t k = 0; k < CANARY; ++k) {
      EXPECT_EQ(memory[k], '\x55') << "written before the buffer";
      EXPECT_EQ(memory[CANARY + maxlen + 1 + k], '\x55') << "written past maxlen + 1";
    }
    // The bound keeps the scan inside the caller's characters even if the terminator is absent;
    // the text would then be maxlen + 1 long and fail the comparison. After an ended run the text
    // stays empty, because the editor copies its line out only when it finishes.
    if (!outcome.ended) outcome.text.assign(buffer, strnlen(buffer, maxlen + 1u));
    outcome.echo = sink.text;
    return outcome;
  }

  // Runs the rows of a table for one kind of caller. A row whose input ran out stops the table, as
  // its other values would mean nothing; a wrong text, length or echo is recorded and the next row
  // still runs.
  void check(uint8_t term_flags, const std::vector<EditorCase>& cases) {
    for (const EditorCase& c : cases) {
      SCOPED_TRACE(c.name);
      Outcome got = edit(term_flags, c.keys, c.maxlen, c.mode, c.escape_alone);
      ASSERT_FALSE(got.ended) << "the editor read past the keys";
      // Catches an editor that takes some earlier key for the end of the line, which the text
      // alone might not reveal.
      EXPECT_TRUE(keys.finished()) << "the editor ended before the last key";
      EXPECT_EQ(got.text, c.text);
      // The returned length is compared apart from the text, so a count that disagrees with the
      // position of the terminator shows up.
      EXPECT_EQ(got.length, static_cast<int>(c.text.size()));
      EXPECT_EQ(got.echo, c.echo);
    }
  }

  // Declared before the key source, which is given its address, and therefore destroyed after it.
  FakeClock clock;
  ScriptedKeySource keys{&clock};
  host::StringSink sink;
};

// The padding Ctrl-V puts before a five-letter word in a field of 70: (70 - 5) / 2 = 32, the odd
// space being dropped by the integer division.
const std::string SPACES_32(32, ' ');
// The blue field of the node message dialog, drawn from attribute 7.
const std::string FIELD_70 = "\x1b[1m\x1b[44m" + std::string(70, ' ') + "\x1b[70D";

// The insert marker drawn from attribute 7 with the cursor at `i`: cursor
// saved, to column 80 of the field, a blinking bright B0h, attribute back.
std::string marker_at(int i) {
  // For i = 2 the move is 80 - 2 = 78 columns. The attribute goes from 07h to 8Fh, which adds only
  // blinking and bright, so no colour sequence appears; going back to 07h takes a full reset.
  return "\x1b[s\x1b[" + std::to_string(80 - i) + "C\x1b[5m\x1b[1m\xB0\x1b[0m\x1b[u";
}

// The echo is compared byte for byte, so a different but equivalent cursor move fails too. In
// "Backspace in the middle" the cursor stands at 2 of "abcd": \b takes it to 1, "cd" and a blank
// are written up to column 4, and a move of 3 brings it back to 1. Some literals are split in two
// because a hex escape takes in every hex digit after it: "\x02ab" would be one escape and not
// three characters.
TEST_F(LineEditorTest, AnsiEditingKeys) {
  // a70 fills the default field, so one more key must be dropped; a68 leaves two places, where a
  // TAB has to stop short of its four; x81 fills the largest field get_line accepts.
  const std::string a70(70, 'a');
  const std::string a68(68, 'a');
  const std::string x81(81, 'x');
  check(
      ANSI_COLOUR,
      {
          {"typing and Enter", "hello\r", "hello", "hello\r\n"},
          {"Enter on an empty line", "\r", "", "\r\n"},
          {"71st character ignored", a70 + "b\r", a70, a70 + "\r\n"},
          {"Backspace at the start does nothing", "\bab\r", "ab", "ab\r\n"},
          {"Backspace at the end", "abc\b\r", "ab", "abc\b \b\r\n"},
          {"Backspace in the middle", "abcd\x1d\x1d\b\r", "acd",
           "abcd\x1b[D\x1b[D\bcd \x1b[3D\r\n"},
          {"TAB at 0: four spaces", "\tx\r", "    x", "    x\r\n"},
          {"TAB at 4: four spaces", "abcd\tx\r", "abcd    x", "abcd    x\r\n"},
          {"TAB at 5: three spaces", "abcde\tx\r", "abcde   x", "abcde   x\r\n"},
          {"TAB at 68 of 70: two spaces", a68 + "\t\r", a68 + "  ", a68 + "  \r\n"},
          {"TAB at 70 of 70: nothing", a70 + "\t\r", a70, a70 + "\r\n"},
          {"TAB inside the text overwrites", "abcdef\x02\x06\t\r", "a   ef",
           "abcdef\x1b[6D\x1b[C   \r\n"},
          {"Home then End", "abc\x02X\x05Y\r", "XbcY", "abc\x1b[3DX\x1b[2CY\r\n"},
          {"Home at 0 and End at the end do nothing",
           "\x02"
           "ab\x05\r",
           "ab", "ab\r\n"},
          {"Right, and Right at the end", "abc\x02\x06X\x05\x06Y\r", "aXcY",
           "abc\x1b[3D\x1b[CX\x1b[1CY\r\n"},
          {"Left, and Left at 0",
           "a\x1d\x1d"
           "b\r",
           "b", "a\x1b[Db\r\n"},
          {"Ctrl-N over a word and its spaces", "one  two\x02\x0eX\r", "one  Xwo",
           "one  two\x1b[8D\x1b[5CX\r\n"},
          {"Ctrl-\\ over spaces and a word", "one two  \x1cX\r", "one Xwo  ",
           "one two  \x1b[5DX\r\n"},
          {"Ctrl-\\ stops at the start", "ab  \x1cX\r", "Xb  ", "ab  \x1b[4DX\r\n"},
          {"Ctrl-W at the end: the word", "one two\x17\r", "one ", "one two\b \b\b \b\b \b\r\n"},
          {"Ctrl-W at the end: spaces, then the word", "one two  \x17\r", "one ",
           "one two  \b \b\b \b\b \b\b \b\b \b\r\n"},
          {"Ctrl-W on a single word", "abc\x17\r", "", "abc\b \b\b \b\b \b\r\n"},
          {"Ctrl-W at the start of the text does nothing", "ab\x02\x17X\r", "Xb", "ab\x1b[2DX\r\n"},
          {"Ctrl-W in the middle", "one two three\x1c\x17\r", "one three",
           "one two three\x1b[5D\b\b\b\bthree    \x1b[9D\r\n"},
          {"Ctrl-D: the word at the cursor and its spaces", "one two three\x02\x0e\x04\r",
           "one three", "one two three\x1b[13D\x1b[4C    \x1b[4Dthree    \x1b[9D\r\n"},
          {"Ctrl-D on spaces takes only the spaces", "ab   cd\x02\x06\x06\x04\r", "abcd",
           "ab   cd\x1b[7D\x1b[C\x1b[C   \x1b[3Dcd   \x1b[5D\r\n"},
          {"Ctrl-D at the end does nothing", "ab\x04\r", "ab", "ab\r\n"},
          {"Ctrl-X erases the whole line", "abc\x1d\x18z\r", "z", "abc\x1b[D \b \b\b \b\b \bz\r\n"},
          {"Ctrl-Y cuts at the cursor", "abcdef\x1d\x1d\x1d\x19X\r", "abcX",
           "abcdef\x1b[D\x1b[D\x1b[D\x1b[s\x1b[K\x1b[uX\r\n"},
          {"Ctrl-R redraws with the cursor kept", "ab\x1d\x12\r", "ab",
           "ab\x1b[D\bab\x1b[s\x1b[K\x1b[u\x1b[1D\r\n"},
          {"Ctrl-R over a field of 81", std::string(85, 'x') + "\x12\r", x81,
           x81 + std::string(81, '\b') + x81 + "\x1b[s\x1b[K\x1b[u\r\n", 81},
          {"Delete at the cursor", "abcd\x02\x7f\r", "bcd", "abcd\x1b[4Dbcd \x1b[4D\r\n"},
          {"Delete at the end does nothing", "ab\x7f\r", "ab", "ab\r\n"},
          {"other control keys are ignored",
           "a\x01\x07\x0b\x0c\x11\x13\x1a"
           "b\r",
           "ab", "ab\r\n"},
          {"characters of 80h and above are typed", "a\xb1\xfe\r", "a\xb1\xfe", "a\xb1\xfe\r\n"},
          {"a line feed is no key", "a\nb\r", "ab", "ab\r\n"},
          {"the mode goes to get_key", "ab\r", "AB", "AB\r\n", 70, KEY_UPPER},
          {"Down arrow ends the line like Enter", "ab\x1b[B", "ab", "ab\r\n", 70, 0, false},
      });
}

// In the first row 'c' is typed at 2 of "abd": the line grows to "abdd", the moved part "dd" is
// written, the cursor goes back 2 and 'c' replaces the first d. Enter with insert mode still on
// redraws the line, and the erase to the end of the line in that redraw removes the marker. Rows
// where insert mode ended at the last place have no such redraw. The blue field row can't use
// marker_at, because bright is already on there and the blue background has to be set again after
// the reset.
TEST_F(LineEditorTest, AnsiInsertMode) {
  check(
      ANSI_COLOUR,
      {
          {"inside the text: room made, the moved part written, marker drawn",
           "abd\x1d\x1f"
           "c\r",
           "abcd",
           "abd\x1b[D" + marker_at(2) + "dd\x1b[2Dc" + "\b\b\babcd\x1b[s\x1b[K\x1b[u\x1b[1D\r\n"},
          {"cannot start at the end of the text",
           "abc\x1f"
           "d\r",
           "abcd", "abcd\r\n"},
          {"turned off again: the line is redrawn",
           "abd\x1d\x1f\x1f"
           "c\r",
           "abc", "abd\x1b[D" + marker_at(2) + "\b\babd\x1b[s\x1b[K\x1b[u\x1b[1Dc\r\n"},
          {"at the end of the text nothing moves",
           "abc\x1d\x1f\x05"
           "d\r",
           "abcd", "abc\x1b[D" + marker_at(2) + "\x1b[1Cd" + "\b\b\b\babcd\x1b[s\x1b[K\x1b[u\r\n"},
          {"a full field pushes out its last character; off at the last place",
           "abc\x02\x1fXYZWU\x02T\r", "TYZW",
           "abc\x1b[3D" + marker_at(0) + "aabc\x1b[4DX" + "aab\x1b[3DY" + "aa\x1b[2DZ" +
               "a\x1b[1D  \b\bW" + "\x1b[4DT\r\n",
           4},
          {"typing into the last place of a full field", "abcde\x1d\x1fXY\r", "abcdX",
           "abcde\x1b[D" + marker_at(4) + "e\x1b[1D  \b\bX\r\n", 5},
          {"TAB makes room and redraws the line", "ab\x02\x1f\t\r", "    ab",
           "ab\x1b[2D" + marker_at(0) + "    " + "\b\b\b\b    ab\x1b[s\x1b[K\x1b[u\x1b[2D" +
               "\b\b\b\b    ab\x1b[s\x1b[K\x1b[u\x1b[2D\r\n"},
          {"TAB at the last place ends insert mode and still redraws", "abcd\x1d\x1d\x1f\t\t\r",
           "ab  ", "abcd\x1b[D\x1b[D" + marker_at(2) + "  " + "\b\b\b\bab  \x1b[s\x1b[K\x1b[u\r\n",
           4},
          {"in the blue field the marker returns to the field's attribute",
           "abd\x1d\x1f"
           "c\r",
           "abcd",
           FIELD_70 + "abd\x1b[D" + "\x1b[s\x1b[78C\x1b[5m\xB0\x1b[0m\x1b[1m\x1b[44m\x1b[u" +
               "dd\x1b[2Dc" + "\b\b\babcd\x1b[s\x1b[K\x1b[u\x1b[1D" + "\x1b[0m\r\n",
           70, LINE_FIELD},
      });
}

// The key that breaks off a sequence is handed back and read again as an ordinary key, so Enter
// still ends the line and '~' is typed. A letter that completes a sequence is used up by it. Rows
// with the last value false send the same bytes through the keyboard's own translation and expect
// the same line.
TEST_F(LineEditorTest, AnsiEscapeSequences) {
  // 9000 parameter bytes that must all be skipped before the 'A' completes the sequence. Only the
  // 'x' after it is typed, which gives "abx".
  const std::string endless = "ab\x1b[" + std::string(6000, '1') + std::string(3000, ';');
  check(
      ANSI_COLOUR,
      {
          {"Escape then Backspace: the escape is lost, the key handled", "ab\x1b\b\r", "a",
           "ab\b \b\r\n"},
          {"Escape then a letter", "ab\x1bx\r", "abx", "abx\r\n"},
          {"Escape then a letter, arriving together", "ab\x1bx\r", "abx", "abx\r\n", 70, 0, false},
          {"Escape then Enter", "ab\x1b\r", "ab", "ab\r\n"},
          {"Escape Escape [ D", "ab\x1b\x1b[DX\r", "aX", "ab\x1b[DX\r\n"},
          {"Escape [ A does nothing, the next key is handled", "ab\x1b[Ax\r", "abx", "abx\r\n"},
          {"Up arrow from the keyboard does nothing", "ab\x1b[Ax\r", "abx", "abx\r\n", 70, 0,
           false},
          {"Escape [ D and [ C move the cursor", "abc\x1b[D\x1b[D\x1b[CX\r", "abX",
           "abc\x1b[D\x1b[D\x1b[CX\r\n"},
          {"the same keys translated by the keyboard", "abc\x1b[D\x1b[D\x1b[CX\r", "abX",
           "abc\x1b[D\x1b[D\x1b[CX\r\n", 70, 0, false},
          {"Escape [ C at the end and [ D at 0 do nothing", "\x1b[Da\x1b[C\r", "a", "a\r\n"},
          {"digits and ; are skipped up to the letter", "ab\x1b[1;5Ax\r", "abx", "abx\r\n"},
          {"the same arriving together", "ab\x1b[1;5Ax\r", "abx", "abx\r\n", 70, 0, false},
          {"a letter ends the sequence and Enter after it ends the line", "ab\x1b[12A\r", "ab",
           "ab\r\n"},
          {"~ ends the skip and is handled as a key", "ab\x1b[5~\r", "ab~", "ab~\r\n"},
          {"the same arriving together", "ab\x1b[5~\r", "ab~", "ab~\r\n", 70, 0, false},
          {"Escape [ then Enter", "ab\x1b[\r", "ab", "ab\r\n"},
          {"Escape [ 2 then Backspace", "ab\x1b[2\b\r", "a", "ab\b \b\r\n"},
          {"a sequence that goes on for thousands of keys", endless + "Ax\r", "abx", "abx\r\n"},
          {"Escape [ A at the last place of a full field", "abcd\x1b[Ax\r", "abcd", "abcd\r\n", 4},
      });
}

// Ctrl-V backs up by the cursor position and not by the length: with the cursor at 3 of "hello"
// only three \b are sent before the padded line. In the field of 10, "abc" gets (10 - 3) / 2 = 3
// spaces. This ending writes a line feed alone, where Enter writes a carriage return before it.
TEST_F(LineEditorTest, AnsiEndings) {
  check(ANSI_COLOUR,
        {
            {"Ctrl-V centres a five-letter word in 70", "hello\x16", SPACES_32 + "hello",
             "hello\b\b\b\b\b" + SPACES_32 + "hello\n"},
            {"Ctrl-V with the cursor inside the line", "hello\x1d\x1d\x16", SPACES_32 + "hello",
             "hello\x1b[D\x1b[D\b\b\b" + SPACES_32 + "hello\n"},
            {"Ctrl-V in a field of 10", "abc\x16", "   abc", "abc\b\b\b   abc\n", 10},
            {"Ctrl-V on a full field adds nothing", "abcd\x16", "abcd", "abcd\b\b\b\babcd\n", 4},
            {"Ctrl-V in the blue field", "hello\x16", SPACES_32 + "hello",
             FIELD_70 + "hello\b\b\b\b\b" + SPACES_32 + "hello\x1b[0m\n", 70, LINE_FIELD},
            {"Enter in the blue field", "hi\r", "hi", FIELD_70 + "hi\x1b[0m\r\n", 70, LINE_FIELD},
            {"Enter on an empty blue field", "\r", "", FIELD_70 + "\x1b[0m\r\n", 70, LINE_FIELD},
            {"Enter with the cursor inside the line keeps the whole line", "hello\x02\r", "hello",
             "hello\x1b[5D\r\n"},
        });
}

// With no terminal flags the echo may hold no escape sequence, and the cursor stays at the end of
// the line. Escape returns without reading on, so "[D" is typed as text, while an arrow already
// translated by the keyboard is one ignored key. Ctrl-R on "ab" writes 79 - 2 = 77 blanks and the
// same number of backspaces.
TEST_F(LineEditorTest, PlainCallerKeys) {
  const std::string a70(70, 'a');
  check(0, {
               {"typing and Enter", "hello\r", "hello", "hello\r\n"},
               {"Enter on an empty line", "\r", "", "\r\n"},
               {"no field without ANSI", "hi\r", "hi", "hi\r\n", 70, LINE_FIELD},
               {"71st character ignored", a70 + "b\r", a70, a70 + "\r\n"},
               {"keys that need ANSI do nothing",
                "abc\x02\x05\x06\x1d\x1f\x0e\x1c\x19"
                "d\r",
                "abcd", "abcd\r\n"},
               {"Escape does nothing; the keys after it are typed", "ab\x1b[Dx\r", "ab[Dx",
                "ab[Dx\r\n"},
               {"a Left arrow from the keyboard does nothing", "ab\x1b[Dx\r", "abx", "abx\r\n", 70,
                0, false},
               {"Delete and Ctrl-D do nothing at the end", "abc\x7f\x04\r", "abc", "abc\r\n"},
               {"Backspace", "abc\b\b\r", "a", "abc\b \b\b \b\r\n"},
               {"Backspace at the start does nothing", "\ba\r", "a", "a\r\n"},
               {"Ctrl-X", "abc\x18z\r", "z", "abc\b \b\b \b\b \bz\r\n"},
               {"Ctrl-W", "one two\x17\r", "one ", "one two\b \b\b \b\b \b\r\n"},
               {"TAB at 0 and at 2", "\tab\tc\r", "    ab  c", "    ab  c\r\n"},
               {"TAB at 70 of 70", a70 + "\t\r", a70, a70 + "\r\n"},
               {"Ctrl-R covers 79 columns and comes back", "ab\x12\r", "ab",
                "ab\b\bab" + std::string(77, ' ') + std::string(77, '\b') + "\r\n"},
               {"Ctrl-V centres", "hello\x16", SPACES_32 + "hello",
                "hello\b\b\b\b\b" + SPACES_32 + "hello\n"},
               {"Ctrl-V with the field mode", "hello\x16", SPACES_32 + "hello",
                "hello\b\b\b\b\b" + SPACES_32 + "hello\n", 70, LINE_FIELD},
           });
}

// 82 is the first width above LINE_MAX, 256 equals the size of the editor's working line and 65535
// is the largest value the parameter can hold.
TEST_F(LineEditorTest, FieldsAboveTheLimitAreRefused) {
  for (uint16_t maxlen : {uint16_t{82}, uint16_t{256}, uint16_t{65535}}) {
    SCOPED_TRACE(maxlen);
    Outcome got = edit(ANSI_COLOUR, "hello\r", maxlen, LINE_FIELD);
    EXPECT_FALSE(got.ended);
    EXPECT_EQ(got.length, 0);
    EXPECT_EQ(got.text, "");
    EXPECT_EQ(got.echo, "");
    // An empty line also returns 0, so it takes the unread script to show that the field was
    // refused before any key was asked for.
    EXPECT_EQ(keys.calls, 0);
  }
}

// Calls redraw_line directly, with positions and lengths that are awkward to reach by typing.
// Without ANSI, "abc" with the cursor at 1 is followed by 79 - 3 = 76 blanks and then 79 - 1 = 78
// backspaces. A text of 80 is already wider than the 79 columns, so nothing is added and, with the
// cursor at its end, nothing is taken back.
TEST_F(LineEditorTest, RedrawLine) {
  struct Case {
    const char* name;
    uint8_t term_flags;
    std::string text;
    int pos, len;
    uint8_t mode;
    std::string echo;
  } cases[] = {
      {"padded to len, cursor back to pos", ANSI_COLOUR, "ab", 1, 4, 0,
       "\bab  \x1b[s\x1b[K\x1b[u\x1b[3D"},
      {"cut to len", ANSI_COLOUR, "abcdef", 3, 3, 0, "\b\b\babc\x1b[s\x1b[K\x1b[u"},
      {"mode 10h carries out attribute codes", ANSI_COLOUR, "a\x01rb", 4, 4, REDRAW_CODED,
       "\b\b\b\ba\x1b[31mb\x1b[s\x1b[K\x1b[u"},
      {"mode 0 writes them as they are", ANSI_COLOUR, "a\x01rb", 4, 4, 0,
       "\b\b\b\ba\x01rb\x1b[s\x1b[K\x1b[u"},
      {"without ANSI: 79 columns covered, back to pos", 0, "abc", 1, 3, 0,
       "\babc" + std::string(76, ' ') + std::string(78, '\b')},
      {"without ANSI, longer than 79", 0, std::string(80, 'y'), 80, 80, 0,
       std::string(80, '\b') + std::string(80, 'y')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // These cases don't pass through edit, so each one renews the state and empties the sink
    // itself.
    SetUp();
    session.term_flags = c.term_flags;
    console.current_attr = 7;
    redraw_line(c.text.c_str(), c.pos, c.len, c.mode);
    EXPECT_EQ(sink.text, c.echo);
  }
}

// One screen line as a terminal keeps it: printable bytes, backspace, and the
// cursor sequences the editor writes. Attribute sequences change no cell.
class ScreenLine {
 public:
  // Anything the editor has no business writing fails with the reason.
  testing::AssertionResult feed(const std::string& bytes) {
    for (size_t k = 0; k < bytes.size(); ++k) {
      auto c = static_cast<unsigned char>(bytes[k]);
      if (c == 0x1b) {
        if (k + 1 >= bytes.size() || bytes[k + 1] != '[')
          return testing::AssertionFailure() << "escape without [ at " << k;
        // Steps over the escape and the bracket to the first digit or, when there is none, to the
        // final letter.
        k += 2;
        // -1 marks a sequence without digits, which must be told apart from an explicit 0. For
        // "78C" the count goes from -1 to 7 and then to 78.
        int count = -1;
        for (; k < bytes.size() && bytes[k] >= '0' && bytes[k] <= '9'; ++k)
          count = std::max(count, 0) * 10 + (bytes[k] - '0');
        if (k >= bytes.size()) return testing::AssertionFailure() << "unfinished sequence";
        // Must come before a missing count is turned into 1. It covers the two moves alone,
        // because a 0 before 'm' is the ordinary attribute reset.
        if (count == 0 && (bytes[k] == 'C' || bytes[k] == 'D'))
          return testing::AssertionFailure() << "a move by 0 (moves 1 on a terminal) at " << k;
        if (count < 0) count = 1;
        switch (bytes[k]) {
          case 'C':
            col_ = std::min(col_ + count, kWidth - 1);
            break;
          case 'D':
            col_ = std::max(col_ - count, 0);
            break;
          case 's':
            saved_ = col_;
            break;
          case 'u':
            col_ = saved_;
            break;
          case 'K':
            // Replaces the rest of the row with the same number of blanks, so the row keeps its
            // width and the cursor stays where it is.
            cells_.replace(col_, kWidth - col_, kWidth - col_, ' ');
            break;
          case 'm':
            break;
          default:
            return testing::AssertionFailure() << "unexpected sequence " << bytes[k];
        }
        // k now stands on the final letter, and the loop's own increment moves past it.
        continue;
      }
      if (c == '\b') {
        // Moves without erasing, as on a terminal; a character goes away only when the space in
        // "\b \b" is written over it.
        if (col_ > 0) --col_;
        continue;
      }
      // Carriage return and line feed fail here as well, so the caller has to cut off the line
      // ending before feeding the echo.
      if (c < 0x20) return testing::AssertionFailure() << "control byte " << int{c} << " at " << k;
      cells_[col_] = static_cast<char>(c);
      col_ = std::min(col_ + 1, kWidth - 1);
    }
    return testing::AssertionSuccess();
  }
  std::string cells(int from, int to) const { return cells_.substr(from, to - from); }

 private:
  // Much wider than the largest field of 81, so an echo that runs somewhat past the field still
  // lands in cells of its own before the limit at the right edge takes hold.
  static constexpr int kWidth = 400;
  std::string cells_ = std::string(kWidth, ' ');
  int col_ = 0;
  int saved_ = 0;
};

// Thousands of random keys, the editing keys and pieces of escape sequences
// among them, for every kind of caller and field: the buffer stays inside its
// maxlen + 1 characters, the line holds only characters of 20h and above, and
// the screen shows exactly the line that comes back.
TEST_F(LineEditorTest, RandomKeysKeepBufferLineAndScreenInStep) {
  // Enter and Ctrl-V are left out because they would end the line before the script is used up.
  // 'B' is missing for the same reason: after an escape and '[' the keyboard could turn it into
  // Down, which acts as Enter.
  const std::string editing =
      "\x02\x04\x05\x06\x08\x09\x0e\x12\x17\x18\x19\x1b\x1c\x1d\x1f\x7f[CDA1;~";
  // A fixed seed, and plain remainders in place of the library's distributions, give the same keys
  // on every run, so a failing round can be repeated.
  std::mt19937 random(20261222);
  int runs = 0;
  for (uint8_t flags : {ANSI_COLOUR, uint8_t{0}}) {
    for (uint16_t maxlen : {0, 1, 4, 70, 81}) {
      for (uint16_t mode : {uint16_t{0}, LINE_FIELD}) {
        for (int round = 0; round < 4; ++round) {
          std::string keys_in;
          for (int k = 0; k < 2500; ++k) {
            // Out of ten picks, four give a letter, one a space, one B1h and four an editing key.
            // Spaces give the word keys something to stop at, and B1h is negative where char is
            // signed.
            unsigned pick = random() % 10;
            if (pick < 4) {
              keys_in.push_back(static_cast<char>('a' + random() % 26));
            } else if (pick == 4) {
              keys_in.push_back(' ');
            } else if (pick == 5) {
              keys_in.push_back('\xb1');
            } else {
              keys_in.push_back(editing[random() % editing.size()]);
            }
          }
          // Together with round < 2 for escape_alone, the four rounds cover both endings with both
          // ways of delivering an escape: rounds 0 and 1 send it alone, rounds 2 and 3 together
          // with what follows.
          const bool centre = round % 2 == 1;
          keys_in.push_back(centre ? '\x16' : '\r');
          SCOPED_TRACE(testing::Message() << "flags " << int{flags} << " maxlen " << maxlen
                                          << " mode " << mode << " round " << round);
          Outcome got = edit(flags, keys_in, maxlen, mode, round < 2);
          ++runs;
          ASSERT_FALSE(got.ended);
          EXPECT_TRUE(keys.finished());
          ASSERT_EQ(got.length, static_cast<int>(got.text.size()));
          // Holds for a centred line too, since the padding counts towards the length and is
          // limited to the places left in the field.
          ASSERT_LE(got.length, maxlen);
          for (char c : got.text) EXPECT_GE(static_cast<unsigned char>(c), 0x20);
          if (!(flags & TERM_ANSI)) {
            EXPECT_EQ(got.echo.find('\x1b'), std::string::npos);
          }

          const std::string ending = centre ? "\n" : "\r\n";
          // Checked first because the subtraction in the next line is unsigned and would wrap on a
          // shorter echo.
          ASSERT_GE(got.echo.size(), ending.size());
          ASSERT_EQ(got.echo.substr(got.echo.size() - ending.size()), ending);
          ScreenLine screen;
          ASSERT_TRUE(screen.feed(got.echo.substr(0, got.echo.size() - ending.size())));
          // Column 80 of the field is the insert marker's.
          const int field_end = std::min<int>(maxlen, 80);
          EXPECT_EQ(screen.cells(0, got.length), got.text);
          // A full field of 81 has nothing left to compare: field_end is 80 there, and the
          // difference of -1 would become a huge string size.
          if (got.length < field_end) {
            // Blanks behind the line show that deleted characters, and an insert marker drawn
            // inside this range, were wiped from the screen and not just from the line.
            EXPECT_EQ(screen.cells(got.length, field_end),
                      std::string(field_end - got.length, ' '));
          }
        }
      }
    }
  }
  // 2 kinds of caller x 5 widths x 2 modes x 4 rounds = 80; this has to change along with any of
  // the loops.
  EXPECT_EQ(runs, 80);
}

}  // namespace
