/*
 * Drives the key waits, the screen pause and the session limits with scripted input on a fake
 * clock, so that minutes of waiting pass without real time. A test places bytes at absolute
 * milliseconds, calls into the keyboard code, and then compares the returned keys, the text caught
 * in a string sink and the time reached. The keyboard, console and session are globals shared by
 * these calls, so each test, and each case of a table, begins with SetUp. The end of the program
 * shows up as a ProgramExit exception, which the fixture turns into an exit code.
 */
#include "door/keyboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>

#include "door/console.h"
#include "door/node.h"
#include "door/node_test_support.h"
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

class KeyboardTest : public testing::Test {
 protected:
  // Also called again by the table tests, one fresh start per case.
  void SetUp() override {
    // The reset comes first because the assignments below replace some of the values it leaves.
    // The clock goes back to 0 before session_start is taken from it, so used time counts from 0.
    reset_program_state();
    clock.ms = 0;
    keys.reset();
    keys.when_done = host::KeySource::kNoByte;  // no key, ever, unless a test says so
    sink.text.clear();
    host::set_hangup_received(false);
    host::set_terminate_received(false);
    console.sink = &sink;
    // With the hook set, a line feed that fills the screen runs pause_screen from inside the
    // output functions.
    console.pause_hook = pause_screen;
    host::set_clock(&clock);
    host::set_key_source(&keys);
    session.inactivity_warn_secs = 180;
    session.inactivity_limit_secs = 300;
    // Far more than the 300 s of the inactivity limit, so a wait without keys ends by inactivity
    // unless a test lowers this.
    session.seconds_left = 30000;
    session.session_start = static_cast<int32_t>(clock.calendar_seconds());
    // Below the sysop level, so check_time_left does not return early.
    session.caller_level = 50;
    session.screen_rows = 24;
    console.current_attr = 7;
  }
  // The clock and the key source are members of the fixture and die with it, so the host must let
  // go of their addresses here.
  void TearDown() override {
    host::set_clock(nullptr);
    host::set_key_source(nullptr);
    host::set_hangup_received(false);
    host::set_terminate_received(false);
    reset_program_state();
  }
  // Runs get_key until it ends the program; returns the exit code.
  int exit_code_of_get_key() {
    // end_program leaves get_key by throwing. A get_key that returns a key instead is reported as
    // a failure, and -1 matches none of the expected codes.
    try {
      get_key(0);
    } catch (const ProgramExit& e) {
      return e.code;
    }
    ADD_FAILURE() << "get_key returned";
    return -1;
  }
  // The keys get_key returns, one call each.
  std::string keys_from_get_key(int count, uint16_t mode = 0) {
    std::string got;
    for (int i = 0; i < count; ++i) got.push_back(static_cast<char>(get_key(mode)));
    return got;
  }

  // The clock is declared before the key source, which takes its address on construction.
  FakeClock clock;
  ScriptedKeySource keys{&clock};
  host::StringSink sink;
};

// The 20 ms run from the moment the ESC is read. With the ESC at 1000 ms the deadline is 1020:
// "[1~" at 1019 still completes Home, while "[B" at 1025 finds the ESC already returned and comes
// through as two plain keys. In "\x1b\x1b[D" the second ESC rules out a sequence, goes back to the
// pending bytes and is decoded afresh with "[D".
TEST_F(KeyboardTest, EscapeSequencesBecomeExtendedKeysOnlyWhenWholeWithinTwentyMs) {
  struct Case {
    const char* name;
    std::string first;  // arrives at 1 s
    int later_ms;       // after the first bytes, when `rest` arrives
    std::string rest;
    std::string expected;
  } cases[] = {
      {"all waiting", "\x1b[A", 0, "", "\x1e"},
      {"delete key", "\x1b[3~", 0, "", "\x7f"},
      {"down is enter", "\x1bOB", 0, "", "\r"},
      {"home in pieces within 20 ms", "\x1b", 19, "[1~", "\x02"},
      {"end in pieces within 20 ms", "\x1b[", 15, "F", "\x05"},
      {"too late: passed on byte by byte", "\x1b", 25, "[B", "\x1b[B"},
      {"not a key", "\x1b[x", 0, "", "\x1b[x"},
      {"escape before a key", "\x1b\x1b[D", 0, "", "\x1b\x1d"},
      {"unknown sequence", "\x1b[5~", 0, "", "\x1b[5~"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    keys.at(1000, c.first);
    keys.at(1000 + c.later_ms, c.rest);
    EXPECT_EQ(keys_from_get_key(static_cast<int>(c.expected.size())), c.expected);
    EXPECT_EQ(sink.text, "");  // none of them opened a dialog
  }
}

// poll_key returns an extended key before it looks at the abort flag, so Up gets through while the
// plain "a" after it is turned into Ctrl-C.
TEST_F(KeyboardTest, ExtendedKeysSkipTheControlKeyHandling) {
  console.abort_flag = 1;
  keys.at(0, "\x1b[Aa");
  EXPECT_EQ(poll_key(), 0x1E);  // Up, returned as it is, no dialog
  EXPECT_EQ(poll_key(), 0x03);  // a plain key while aborting
  EXPECT_EQ(sink.text, "");
}

// What a node service writes is its own; around it come a line feed on each
// side and the interrupted line, drawn again.
bool served_around(const std::string& output, const std::string& line) {
  const std::string tail = "\n" + line;
  // The length check keeps the two line feeds apart: for "Name: ab" the tail has 9 characters, so
  // at least 10 are needed and one line feed cannot pass for both.
  return output.size() >= 1 + tail.size() && output.front() == '\n' &&
         output.compare(output.size() - tail.size(), tail.size(), tail) == 0;
}

TEST_F(KeyboardTest, TypedControlKeysServeTheNodesAroundTheCurrentLine) {
  const char* service_keys[] = {"\x1e", "\x10", "\x15"};  // Ctrl-^, Ctrl-P, Ctrl-U
  for (const char* key : service_keys) {
    SCOPED_TRACE(static_cast<int>(key[0]));
    SetUp();
    out_str("Name: ab");
    sink.text.clear();
    // Not zero, so that the zero expected below must come from the service.
    console.line_count = 7;
    keys.at(0, key);
    EXPECT_EQ(poll_key(), 0);
    EXPECT_TRUE(served_around(sink.text, "Name: ab")) << testing::PrintToString(sink.text);
    EXPECT_EQ(console.line_count, 0);
    EXPECT_FALSE(keyboard.dialog_running);
    EXPECT_EQ(keyboard.save_depth, 0);
  }
}

TEST_F(KeyboardTest, InsideTheDialogOnlyTheNodeListWorks) {
  out_str("Text: hal");
  sink.text.clear();
  keyboard.dialog_running = true;
  keys.at(0, "\x10\x1e\x15");
  EXPECT_EQ(poll_key(), 0);
  EXPECT_EQ(poll_key(), 0);
  EXPECT_EQ(sink.text, "");
  EXPECT_EQ(poll_key(), 0);
  EXPECT_TRUE(served_around(sink.text, "Text: hal")) << testing::PrintToString(sink.text);
  // The node list leaves the guard as it found it; clearing it here would let a second dialog open
  // inside the first.
  EXPECT_TRUE(keyboard.dialog_running);
}

// Up translates to 1Eh, the same code as a typed Ctrl-^. The extended flag is what tells them
// apart.
TEST_F(KeyboardTest, UpArrowIsNoDialogKey) {
  out_str("Name: ab");
  keys.at(0, "\x1b[A");
  EXPECT_EQ(poll_key(), 0x1E);
  EXPECT_EQ(sink.text, "Name: ab");
}

TEST_F(KeyboardTest, CtrlCSetsTheAbortFlagUntilTheNextKeyWait) {
  keys.at(0, "\x03x");
  EXPECT_EQ(poll_key(), 0x03);
  EXPECT_EQ(console.abort_flag, 1);
  EXPECT_EQ(poll_key(), 0x03);  // the x, while aborting
  EXPECT_EQ(poll_key(), 0x03);  // no key, while aborting
  keys.at(clock.ms + 500, "y");
  EXPECT_EQ(get_key(0), 'y');
  EXPECT_EQ(console.abort_flag, 0);
}

// Eight saves take save_depth to 8, but only depths 0 to 4 have a slot. The first three restores
// therefore draw nothing, the next five draw line4 down to line0, and the two surplus ones return
// at depth 0 without making it negative.
TEST_F(KeyboardTest, LineSaveStackRedrawsFiveLevelsAndIgnoresDeeperOnes) {
  const int kLevels = 8;
  for (int i = 0; i < kLevels; ++i) {
    std::string line = "line" + std::to_string(i);
    std::copy(line.begin(), line.end(), console.line_text);
    console.line_length = static_cast<uint16_t>(line.size());
    save_line();
  }
  std::string redrawn;
  for (int i = 0; i < kLevels + 2; ++i) {  // two more restores than saves
    sink.text.clear();
    restore_line();
    redrawn += sink.text + "|";
  }
  EXPECT_EQ(redrawn, "|||line4|line3|line2|line1|line0|||");
  EXPECT_EQ(keyboard.save_depth, 0);
}

TEST_F(KeyboardTest, RestoredLineTakesItsStartingAttribute) {
  session.term_flags = TERM_ANSI | TERM_COLOR;
  console.line_start_attr = 0x0C;
  std::copy_n("abc", 3, console.line_text);
  console.line_length = 3;
  save_line();
  console.line_length = 0;
  restore_line();
  // From attribute 7 to 0Ch: the bright bit gives ESC[1m, and PC colour 4, red, gives ESC[31m.
  EXPECT_EQ(sink.text, "\x1b[1m\x1b[31mabc");
}

TEST_F(KeyboardTest, LineFeedsAreIgnoredWhileTheInactivityClockRuns) {
  keys.at(100'000, "\n");
  keys.at(250'000, "\n");
  EXPECT_EQ(exit_code_of_get_key(), 0);
  EXPECT_EQ(sink.text, "\a\a\a\a\a\r\nInactive too long.\r\n");
  EXPECT_GE(clock.ms, 300'000);
  EXPECT_LT(clock.ms, 300'200);
  // Waited in steps of at most 100 ms, never by spinning.
  EXPECT_LE(keys.longest_wait, 100);
  // One pass makes a read and a wait, and 300 s in steps of 100 ms are 3000 passes; the 20 leaves
  // some slack.
  EXPECT_LT(keys.calls, 2 * 3000 + 20);
}

// The first key comes after 179 whole seconds, one short of the warning. The second wait goes on
// for some 70 s past its bells without repeating them. The third rings again because the warned
// mark belongs to a single get_key call.
TEST_F(KeyboardTest, BellsRingOncePerWaitAtThreeMinutes) {
  keys.at(179'900, "a");
  keys.at(179'900 + 250'000, "b");
  keys.at(179'900 + 250'000 + 180'500, "c");
  EXPECT_EQ(get_key(0), 'a');
  EXPECT_EQ(sink.text, "");
  EXPECT_EQ(get_key(0), 'b');
  EXPECT_EQ(sink.text, "\a\a\a\a\a");
  EXPECT_EQ(get_key(KEY_UPPER), 'C');
  EXPECT_EQ(sink.text, "\a\a\a\a\a\a\a\a\a\a");
}

TEST_F(KeyboardTest, TimeSpentInANodeServiceIsNoInactivity) {
  node_test::TempBoard board;
  SetUp();
  std::vector<board::Node> nodes(2);
  nodes[1].state = NS_IN_USE;
  nodes[1].user_number = 1;
  board.set_nodes(nodes);
  board.set_names({"Bob"});
  std::string names = board.names_path();
  session.board_data_dir = names.substr(0, names.size() - std::string("USER/NAME.DAT").size());
  session.this_node = 1;
  // Ctrl-P after 200 s of waiting; the dialog's own wait takes 250 s before
  // Q ends it; then 250 s more go by before a key.
  keys.at(200'000, "\x10");
  // The outer wait is 450 s old when the dialog ends, well past the limit of 300 s. It survives
  // because poll_key raised services_run and get_key then took a new start time.
  keys.at(450'000, "q");
  keys.at(700'000, "k");
  EXPECT_EQ(get_key(0), 'k');
  EXPECT_NE(sink.text.find("Bob"), std::string::npos);  // the dialog ran
  // After the dialog: its line feed, the interrupted line drawn again (the
  // bells of 180 s), and the bells of 180 s after the dialog.
  const std::string after = "Q\n\n\a\a\a\a\a\a\a\a\a\a";
  ASSERT_GE(sink.text.size(), after.size());
  EXPECT_EQ(sink.text.substr(sink.text.size() - after.size()), after)
      << testing::PrintToString(sink.text);
  // Without a key, the clock runs from the end of the service.
  keys.at(800'000, "\x15");  // Ctrl-U
  // This wait began at 700 s; had Ctrl-U not restarted the clock, it would end at 1000 s.
  EXPECT_EQ(exit_code_of_get_key(), 0);
  EXPECT_GE(clock.ms, 1'100'000);
  EXPECT_LT(clock.ms, 1'100'200);
}

TEST_F(KeyboardTest, TimeUpEndsTheSessionOneSecondAfterTheTimeLeft) {
  session.seconds_left = 60;
  // The polls between 60.0 s and this key find no key and do check the time: 60 used against 60
  // left is allowed, and 61 ends the session.
  keys.at(60'900, "k");
  EXPECT_EQ(get_key(0), 'k');  // 60 s used: equal is not more
  EXPECT_EQ(sink.text, "");
  EXPECT_EQ(exit_code_of_get_key(), 0);
  EXPECT_EQ(sink.text, "\nTime's up.\n");
  EXPECT_LT(clock.ms, 61'100);
}

TEST_F(KeyboardTest, TimeUpMessageInColour) {
  // The same message as above, whose colour codes now come out as escape sequences because the
  // terminal flags are set.
  session.term_flags = TERM_ANSI | TERM_COLOR;
  session.seconds_left = 10;
  EXPECT_EQ(exit_code_of_get_key(), 0);
  EXPECT_EQ(sink.text, "\n\x1b[31m\x1b[1mTime's up.\n");
}

TEST_F(KeyboardTest, SysopsHaveNoTimeLimitButAnInactivityLimit) {
  struct Case {
    uint8_t level;
    const char* expected;
  } cases[] = {
      {89, "\nTime's up.\n"},
      {90, "\a\a\a\a\a\r\nInactive too long.\r\n"},
      {255, "\a\a\a\a\a\r\nInactive too long.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    SetUp();
    session.caller_level = c.level;
    session.seconds_left = 5;
    EXPECT_EQ(exit_code_of_get_key(), 0);
    EXPECT_EQ(sink.text, c.expected);
  }
}

TEST_F(KeyboardTest, LimitMessagesNeverStopAtAScreenPause) {
  // With two rows every line feed completes a screen; a pause there would
  // wait for a key and check the same limit again.
  session.screen_rows = 2;
  session.seconds_left = 1;
  EXPECT_EQ(exit_code_of_get_key(), 0);
  EXPECT_EQ(sink.text, "\nTime's up.\n");
  // The first ending left console.paging_held set, which would hide a pause in the second half, so
  // that half needs a fresh start and its two rows set again.
  SetUp();
  session.screen_rows = 2;
  session.caller_level = 95;
  EXPECT_EQ(exit_code_of_get_key(), 0);
  EXPECT_EQ(sink.text, "\a\a\a\a\a\r\nInactive too long.\r\n");
}

TEST_F(KeyboardTest, ClockSetBackCountsAsNoTime) {
  session.seconds_left = 10;
  // An hour ahead of the clock: at 200 s the difference is still -3400, which seconds_between
  // turns into 0.
  session.session_start = static_cast<int32_t>(clock.calendar_seconds() + 3600);
  keys.at(200'000, "z");
  EXPECT_EQ(get_key(0), 'z');
}

TEST_F(KeyboardTest, LostConnectionEndsTheWaitSilently) {
  struct Case {
    const char* name;
    uint8_t comm_port;
    bool hangup;
    bool terminate;
    bool end_of_input;
  } cases[] = {
      {"hang-up on a remote session", 1, true, false, false},
      {"terminate request", 0, false, true, false},
      {"end of input, local session", 0, false, false, true},
      {"end of input, remote session", 2, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    session.comm_port = c.comm_port;
    host::set_hangup_received(c.hangup);
    host::set_terminate_received(c.terminate);
    if (c.end_of_input) keys.when_done = host::KeySource::kEndOfInput;
    EXPECT_EQ(exit_code_of_get_key(), 0);
    EXPECT_EQ(sink.text, "");
    EXPECT_LT(clock.ms, 200);
  }
}

// check_connection heeds the hang-up signal only when comm_port is not 0, whereas a terminate
// request counts for both kinds of session.
TEST_F(KeyboardTest, HangUpOnALocalSessionIsNotALostConnection) {
  host::set_hangup_received(true);
  keys.at(5000, "q");
  EXPECT_EQ(get_key(0), 'q');
}

// check_connection runs only on a poll that found no key, so keys already typed are delivered
// first.
TEST_F(KeyboardTest, KeysTypedBeforeTheEndOfInputStillCount) {
  keys.at(0, "ok");
  keys.when_done = host::KeySource::kEndOfInput;
  EXPECT_EQ(keys_from_get_key(2), "ok");
  EXPECT_EQ(exit_code_of_get_key(), 0);
}

TEST_F(KeyboardTest, GetKeyOrNumber) {
  struct Case {
    const char* name;
    std::string keys;
    uint16_t max;
    std::string typed;
    uint16_t expected;
    std::string echo;
  } cases[] = {
      {"command key, upper-cased", "yn", 0, "y", 'Y', "Y\n"},
      {"max 8: 9 ignored, 5 at once", "", 8, "95", 0x8005, "5\n"},
      {"max 12: 1, 3 ignored, 2", "", 12, "132", 0x800C, "12\n"},
      {"max 12: 1 then Enter", "", 12, "1\r", 0x8001, "1\n"},
      {"leading 0 ignored", "", 9, "05", 0x8005, "5\n"},
      {"backspace with no digit", "", 50, "\b4\r", 0x8004, "4\n"},
      {"backspace drops a digit", "", 50, "4\b2\r", 0x8002, "4\b \b2\n"},
      {"Enter with no digit", "", 5, "\r", 0, "\n"},
      {"max 0: Enter ignored", "q", 0, "\r5q", 'Q', "Q\n"},
      {"max 0: Enter in the key string", "\r", 0, "\r", '\r', "\r\n"},
      {"key after a digit ignored", "q", 20, "1q\r", 0x8001, "1\n"},
      {"high keys ignored with a maximum", "\xc4", 5, "\xc4\r", 0, "\n"},
      {"high keys count without one", "\xc4", 0, "\xc4", 0xC4, "\xc4\n"},
      {"down arrow is Enter", "", 5, "3\x1b[B", 0x8003, "3\n"},
      {"a number stays below the flag bit", "", 65535, "400000\r", 0x8000 + 4000, "4000\n"},
  };
  // A number returns without Enter once no further digit could fit. With max 12, a 3 after the 1
  // would make 13 and is dropped; the 2 makes 12, and as 120 exceeds 12 the call ends. Max 65535
  // is cut to 32767, so 4000 ends it because 40000 would not fit.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    keys.at(1000, c.typed);
    // A copy, because get_key_or_number upper-cases its string in place and the case is const.
    std::string key_string = c.keys;
    EXPECT_EQ(get_key_or_number(key_string, c.max), c.expected);
    EXPECT_EQ(sink.text, c.echo);
  }
  std::string mixed = "aB?z";
  keys.at(clock.ms, "b");
  EXPECT_EQ(get_key_or_number(mixed, 0), 'B');
  EXPECT_EQ(mixed, "AB?Z");
}

TEST_F(KeyboardTest, PauseShowsThePromptAndTakesItOffAgain) {
  session.term_flags = TERM_ANSI | TERM_COLOR;
  set_attr(0x02);
  sink.text.clear();
  console.line_count = 9;
  keys.at(2000, " ");
  pause_screen();
  // The prompt shows twelve characters, its colour codes not counted, and as many are erased.
  // Going back to 02h takes a reset to drop the bright bit, so the green is sent again after it.
  EXPECT_EQ(sink.text,
            "\x1b[31m\x1b[1m[Hit a key] "
            "\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b"
            "\x1b[0m\x1b[32m");
  EXPECT_EQ(console.line_count, 0);
  EXPECT_EQ(console.current_attr, 0x02);
}

// The flag is set by the very key that ends the pause, so out_str already skips the erasing as
// well as "more".
TEST_F(KeyboardTest, CtrlCAtThePauseLeavesThePromptAndSilencesOutput) {
  keys.at(0, "\x03");
  pause_screen();
  out_str("more");
  EXPECT_EQ(sink.text, "[Hit a key] ");
}

TEST_F(KeyboardTest, ScreenFilledWhileOutputIsSkippedMakesNoPause) {
  // After Ctrl-C the prompt would not show; line feeds written by character
  // still count, and a pause there must neither wait nor erase anything.
  session.screen_rows = 3;
  keys.at(0, "k");
  // Fourteen characters, more than the twelve that the erasing would take away.
  out_str("abcdefghijklmn");
  console.abort_flag = 1;
  out_char('\n');
  out_char('\n');
  EXPECT_EQ(sink.text, "abcdefghijklmn\n\n");
  // No calls at all: pause_screen returned before it reached get_key.
  EXPECT_EQ(keys.calls, 0);
  EXPECT_EQ(console.line_count, 0);
  EXPECT_EQ(console.abort_flag, 1);  // still skipping until a key wait
  EXPECT_EQ(get_key(0), 'k');
}

TEST_F(KeyboardTest, OnlyTheUpperCaseBitOfTheModeActs) {
  keys.at(0, "aab{\xe4z");
  // FFFEh has every bit set except KEY_UPPER, so the letter stays as typed.
  EXPECT_EQ(get_key(0xFFFE), 'a');
  EXPECT_EQ(get_key(KEY_UPPER), 'A');
  EXPECT_EQ(get_key(0xFFFF), 'B');
  EXPECT_EQ(get_key(KEY_UPPER), '{');   // not a letter
  EXPECT_EQ(get_key(KEY_UPPER), 0xE4);  // nor is a byte above 7Fh
  EXPECT_EQ(get_key(0), 'z');
}

// On three rows the pause comes at the second line feed, in the middle of the out_str call, which
// then goes on with "c".
TEST_F(KeyboardTest, FullScreenPausesAfterItsLastLineFeed) {
  session.screen_rows = 3;
  keys.at(0, "\r");
  out_str("a\nb\nc");
  EXPECT_EQ(sink.text,
            "a\nb\n[Hit a key] "
            "\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b"
            "c");
}

}  // namespace
