// A board described in readable text: the user file USER.DAT or user.tab,
// the name index USER/NAME.DAT, the node file NODE.DAB, the drop file
// XTRN.DAT and plain text files (TITLES.TXT, SEQUENCE.NUM).
//
// Description format (read by parse_description and by `mkboard DESC OUTDIR`)
// ---------------------------------------------------------------------------
// One statement per line: a keyword, blanks, then the rest of the line as its
// value. Blank lines and lines whose first non-blank character is '#' are
// ignored; leading blanks are ignored, so statements may be indented. Paths
// are relative to OUTDIR; missing directories are created. Values marked
// TEXT take escapes: \xNN (two hex digits), \r, \n, \t, \e (1Bh), \a, \b,
// \s (a blank, for trailing blanks), \\ and ^A for byte 01h (^^ is a caret).
//
//   dir PATH             create a directory (for one that holds no file)
//   userfile PATH        start a user file; `user` statements add records
//   format NAME          the user file's format: USER.DAT (the default) or
//                        user.tab (see below); before its first `user`
//   user                 start a record: every byte ETX (03h), flags 00000000
//   name TEXT            fields of the current record, written at their offset
//   logons TEXT          and followed by ETX up to the field's end; a text
//   minutes TEXT         longer than its field is cut to the field's width:
//   posts TEXT           name@0 25, logons@388 10, minutes@398 20,
//   uploads TEXT         posts@418 27, uploads@445 15, downloads@460 15,
//   downloads TEXT       credits@475 22, level@497 2, flags@538 8
//   credits TEXT
//   level TEXT
//   flags TEXT
//   raw OFFSET TEXT      the bytes of TEXT written at OFFSET as they are (no
//                        ETX after them, no field bound): odd records
//   length N             cut or extend (with ETX) the current record to N
//                        bytes, for short last records
//
// In a user.tab file the same statements fill the record's TAB-separated
// fields, none cut: name 1, flags 16 (a text of hex digits is written as
// its value in lower-case hex, 00000040 as 40), logons 32, minutes 34,
// posts 37, uploads 42, downloads 44, level 49, credits 56. Field 0 is the
// record's number; the other fields of the 68 hold plausible values. Each
// field is followed by a TAB, TABs fill the record to byte 998 and byte 999
// is LF (text beyond byte 998 is cut); `raw` and `length` then act on the
// 1000-byte record as above (`length` extends with TABs). Two more:
//   field N TEXT         field N (0 to 67) is TEXT, after the fields above
//   fields N             write only fields 0 to N-1 (fields missing at the end)
//   namefile PATH WIDTH  the name index of the current user file: each name
//                        padded with ETX to WIDTH (25 or 30), then CR LF
//   nodefile PATH        start a node file; `node` statements add records
//   node KEY=N ...       a 15-byte record; keys state, errors, activity,
//                        user, rate, flags, arg (decimal or 0x hex) and
//                        spare=8 hex digits (4 bytes in file order)
//   xtrnfile PATH        start a drop file, every line at its default;
//                        then, until the next file statement:
//   set KEY TEXT         a line of the drop file by name (see xtrn_keys())
//   program TEXT         add an external program name (count follows)
//   xtrn_lines N         write only the first N lines (a file that ends early)
//   xtrn_line_end TEXT   the line end (default \r\n)
//   textfile PATH        start a text file; then:
//   line TEXT            TEXT followed by CR LF
//   bytes TEXT           TEXT exactly, nothing added
//
// Files are written when the description has been read whole.
#ifndef VOSTREL_TOOLS_BOARD_DESCRIPTION_H_
#define VOSTREL_TOOLS_BOARD_DESCRIPTION_H_

#include <string>
#include <vector>

namespace board {

// A file to write, relative to the output directory.
struct OutputFile {
  std::string path;
  std::string bytes;
  bool directory = false;  // make the directory `path`; `bytes` unused
};

// Reads a description; on failure fills `error` with the line number and
// the reason.
bool parse_description(const std::string& text, std::vector<OutputFile>& files, std::string& error);

// Decodes the escapes of a TEXT value; false for a malformed \x.
bool unescape(const std::string& text, std::string& out);

}  // namespace board

#endif  // VOSTREL_TOOLS_BOARD_DESCRIPTION_H_
