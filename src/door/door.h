// The door layer as every other part of the program sees it: the session
// loaded from the node's XTRN.DAT, the console state, and the attribute-coded
// console output.
#ifndef VOSTREL_DOOR_DOOR_H_
#define VOSTREL_DOOR_DOOR_H_

#include <csignal>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/sink.h"

// Terminal flags of `DoorSession::term_flags`.
constexpr uint8_t TERM_ANSI = 0x01;
constexpr uint8_t TERM_COLOR = 0x02;

// A caller at this level or above has sysop privileges and no time limit.
constexpr int SYSOP_LEVEL = 90;

// Capacities of the session texts, in characters.
constexpr size_t NODE_DIR_MAX = 44;

// The values taken from XTRN.DAT (and INTRSBBS.DAT) at start.
struct DoorSession {
  std::string node_dir;  // ends in a separator once start-up has settled it
  std::string caller_name;
  std::string board_name;
  std::string sysop_name;
  std::string guru_name;
  std::string control_dir;
  std::string board_data_dir;
  uint8_t node_count = 0;
  uint8_t this_node = 0;
  uint16_t seconds_left = 0;
  uint8_t term_flags = 0;
  uint8_t screen_rows = 0;
  int32_t caller_credits = 0;
  uint8_t caller_level = 0;
  std::string xtrn_text8;
  char xtrn_code_char = 0;
  uint16_t caller_number = 0;
  std::string xtrn_text12;
  uint8_t comm_port = 0;
  uint16_t xtrn_number20 = 0;
  uint16_t xtrn_hex21 = 0;
  int32_t xtrn_number22 = 0;
  uint8_t xtrn_yes_flags = 0;
  std::string xtrn_text40[6];
  uint32_t status_word_addr = 0;
  uint16_t program_count = 0;
  std::vector<std::string> program_names;  // entry 0 is program number 1
  std::string xtrn_text26[6];
  uint32_t xtrn_hex32 = 0;
  std::string xtrn_text30[2];
  std::string xtrn_text10;
  uint16_t idle_flags = 0;
  std::string xtrn_text25;
  uint16_t desqview_version = 0;
  int32_t session_start = 0;
  uint16_t inactivity_warn_secs = 0;
  uint16_t inactivity_limit_secs = 0;
  int node_file = -1;  // NODE.DAB, open read/write for the whole run
  uint8_t name_width = 0;
};

extern DoorSession session;

// Console output state, kept for the whole run.
constexpr size_t LINE_TEXT_SIZE = 512;

struct ConsoleState {
  uint8_t current_attr = 0;
  uint8_t line_count = 0;
  char line_text[LINE_TEXT_SIZE] = {};
  uint16_t line_length = 0;
  uint8_t line_start_attr = 0;
  // Set by Ctrl-C and the break signal; silences out_str until the next key wait.
  volatile std::sig_atomic_t abort_flag = 0;
  // While set, no screen pause is made (the limit messages use this).
  bool paging_held = false;
  // Where the bytes go: buffered standard output unless replaced.
  host::ByteSink* sink = nullptr;
  // Called for a full screen and the pause code; nullptr makes no pause.
  void (*pause_hook)() = nullptr;
};

extern ConsoleState console;

// Ends the program with `code`: unwinds to main, which flushes the output and
// restores the terminal. Tests catch it.
struct ProgramExit {
  int code;
};
[[noreturn]] void end_program(int code);

// Resets the session and console to their program-start values (for tests).
void reset_door_state();

// --- Attribute-coded console output ---

// Formats into a buffer of 1024 characters (a longer result is cut) and
// writes it with out_str.
void out_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same, written with out_str_raw.
void out_printf_raw(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes a text carrying out its Ctrl-A codes; stops while abort_flag is set.
void out_str(const char* text);
// The same over a counted text, which may hold NUL bytes (the converter).
void out_text(std::string_view text);
// Writes straight to the console's stream, with no Ctrl-A codes and no line
// state: the few start-up and file messages that bypass the console.
void direct_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes every character as it is, whatever abort_flag says.
void out_str_raw(const char* text);
// Writes one character and keeps the line state and the screen pause.
void out_char(char c);
void set_attr(uint8_t attr);
void clear_screen();
void apply_ctrl_a(char code);
// Length of a text without its Ctrl-A code pairs.
size_t visible_length(std::string_view text);

// --- Session data ---

// Loads XTRN.DAT and INTRSBBS.DAT from session.node_dir, opens NODE.DAB and
// learns the width of USER/NAME.DAT; ends the run on failure.
void load_session();
// True when a plain file of that name exists.
bool file_exists(const std::string& path);

#endif  // VOSTREL_DOOR_DOOR_H_
