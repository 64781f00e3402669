// The session loader over an arbitrary XTRN.DAT, with NODE.DAB and
// USER/NAME.DAT in place so that a load can get past them.
//
// Input: a switch byte (bits 0-1: no INTRSBBS.DAT, or one of three; bit 2:
// NAME.DAT of 25-character names, else 30), then XTRN.DAT. The node
// directory is "./", the private directory. Inputs whose directory lines
// (5 and 6, as the loader splits the file) could name a place outside it, an
// absolute path or one with "..", are not run.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "door/xtrn_file.h"
#include "fuzz_support.h"
#include "host/files.h"
#include "host/text_stream.h"

namespace {

const char* const INTRSBBS_TEXTS[] = {"305419896\r\n", "", "-1"};

bool stays_inside(const std::string& line) {
  if (!line.empty() && (line[0] == '/' || line[0] == '\\')) return false;
  return line.find("..") == std::string::npos;
}

// Splits the file as the loader does and looks at its lines 5 and 6.
bool directory_lines_stay_inside() {
  host::File file = host::open_for_reading("XTRN.DAT");
  FUZZ_CHECK(file.is_open(), "XTRN.DAT");
  host::LineReader reader(file, true);
  std::string line;
  bool inside = true;
  for (int n = 1; n <= 6; ++n) {
    if (!reader.read_line(line, XTRN_LINE_WIDTH)) line.clear();
    if (n >= 5 && !stays_inside(line)) inside = false;
  }
  file.close();
  return inside;
}

void check_width(const std::string& text, size_t most, const char* what) {
  FUZZ_CHECK(text.size() <= most, "%s of %zu characters", what, text.size());
}

void check_session() {
  check_width(session.caller_name, 25, "caller_name");
  check_width(session.board_name, 40, "board_name");
  check_width(session.sysop_name, 40, "sysop_name");
  check_width(session.guru_name, 40, "guru_name");
  check_width(session.control_dir, 127, "control_dir");
  check_width(session.board_data_dir, 127, "board_data_dir");
  check_width(session.xtrn_text8, 8, "xtrn_text8");
  check_width(session.xtrn_text12, 12, "xtrn_text12");
  for (const std::string& t : session.xtrn_text40) check_width(t, 40, "xtrn_text40");
  for (const std::string& t : session.xtrn_text26) check_width(t, 26, "xtrn_text26");
  for (const std::string& t : session.xtrn_text30) check_width(t, 30, "xtrn_text30");
  check_width(session.xtrn_text10, 10, "xtrn_text10");
  check_width(session.xtrn_text25, 25, "xtrn_text25");
  FUZZ_CHECK(session.program_names.size() == session.program_count, "%zu names for a count of %u",
             session.program_names.size(), session.program_count);
  for (const std::string& name : session.program_names) check_width(name, 80, "program name");
  FUZZ_CHECK(session.term_flags == 0 || session.term_flags == TERM_ANSI ||
                 session.term_flags == (TERM_ANSI | TERM_COLOR),
             "term_flags %02x", session.term_flags);
  FUZZ_CHECK(session.node_file.is_open(), "NODE.DAB not open after a load");
  FUZZ_CHECK(session.name_width == 25 || session.name_width == 30, "name_width %u",
             session.name_width);
  FUZZ_CHECK(session.inactivity_warn_secs == 180 && session.inactivity_limit_secs == 300,
             "inactivity limits %u %u", session.inactivity_warn_secs,
             session.inactivity_limit_secs);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::prepare_process(argc, argv);
  ::mkdir("USER", 0700);
  fuzz::write_file("NODE.DAB", std::string(15 * 4, '\0'));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Bytes in(data, size);
  uint8_t switches = in.byte();
  fuzz::write_file("XTRN.DAT", in.rest());
  if (!directory_lines_stay_inside()) return -1;  // not added to the corpus
  unsigned intrsbbs = switches & 3;
  if (intrsbbs) {
    fuzz::write_file("INTRSBBS.DAT", INTRSBBS_TEXTS[intrsbbs - 1]);
  } else {
    ::unlink("INTRSBBS.DAT");
  }
  std::string name = std::string("Sysop") + std::string((switches & 4) ? 20 : 25, '\x03') + "\r\n";
  fuzz::write_file("USER/NAME.DAT", name + name);

  fuzz::Run h;
  session.node_dir = "./";
  int code = h.call([] { load_session(); });
  if (code == -1) {
    check_session();
    FUZZ_CHECK(!fuzz::exists("INTRSBBS.DAT"), "INTRSBBS.DAT left after the load");
  } else {
    FUZZ_CHECK(code == 1, "load_session ended with %d", code);
  }
  session.node_file.close();
  std::string listing = fuzz::directory_listing();
  FUZZ_CHECK(
      listing == "NODE.DAB USER XTRN.DAT " || listing == "INTRSBBS.DAT NODE.DAB USER XTRN.DAT ",
      "left in the directory: %s", listing.c_str());
  return 0;
}
