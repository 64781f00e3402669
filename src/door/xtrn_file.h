// XTRN.DAT, the drop file the BBS writes into the node directory before it
// starts an external program: one value per line, each line ended by LF
// (normally CR LF). Every line is read as at most 80 characters, line end
// included; a longer line is split and its rest read as the next line.
//
//   line     value                                   field
//   1        name, first 25 characters, trimmed      caller_name
//   2-4      first 40 characters, trimmed            board_name, sysop_name, guru_name
//   5, 6     directory: the whole line, after        control_dir, board_data_dir
//            node_dir when it begins with "."; then
//            trimmed. A line of 80 characters without
//            its line end is refused (exit code 1)
//   7-9      decimal                                 node_count, this_node, seconds_left
//   10       "Y" ANSI and colour, "M" ANSI only      term_flags
//   11-13    decimal                                 screen_rows, caller_credits, caller_level
//   14       ignored
//   15       first 8 characters as read              xtrn_text8
//   16       first character                         xtrn_code_char
//   17       decimal                                 caller_number
//   18       first 12 characters as read             xtrn_text12
//   19, 20   decimal                                 comm_port, xtrn_number20
//   21       hexadecimal, low 16 bits                xtrn_hex21
//   22       decimal                                 xtrn_number22
//   23, 24   "Y" (either case) sets bit 0, bit 1     xtrn_yes_flags
//   25-30    first 40 characters, trimmed            xtrn_text40[0..5]
//   31       decimal                                 status_word_addr
//   32       decimal, n                              program_count
//   33..32+n one name each, trimmed                  program_names
//   +1..+4   first 26 characters as read             xtrn_text26[0..3]
//   37+n     hexadecimal, 32 bits                    xtrn_hex32
//   38+n,39+n first 30 characters, trimmed           xtrn_text30[0..1]
//   40+n     first 10 characters, trimmed            xtrn_text10
//   41+n,42+n first 26 characters as read            xtrn_text26[4..5]
//   43+n     decimal                                 idle_flags
//   44+n     trimmed, then its first 25 characters   xtrn_text25
//
// "As read" keeps the line feed of a line shorter than the width.
#ifndef VOSTREL_DOOR_XTRN_FILE_H_
#define VOSTREL_DOOR_XTRN_FILE_H_

#include <cstddef>

constexpr size_t XTRN_LINE_WIDTH = 80;

// The user-name index under the board's data directory.
constexpr char NAME_INDEX_NAME[] = "USER/NAME.DAT";

#endif  // VOSTREL_DOOR_XTRN_FILE_H_
