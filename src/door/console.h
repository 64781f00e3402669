// The console: its output state, kept for the whole run, and the
// attribute-coded output that every part of the program writes through.
#ifndef VOSTREL_DOOR_CONSOLE_H_
#define VOSTREL_DOOR_CONSOLE_H_

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/sink.h"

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

// Resets the console to its program-start values.
void reset_console();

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

#endif  // VOSTREL_DOOR_CONSOLE_H_
