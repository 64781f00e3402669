// Loading the door session: the node's XTRN.DAT (and INTRSBBS.DAT, which the
// BBS leaves for us once), the session defaults, NODE.DAB for the whole run
// and the record width of the user-name index.
#include "door/session.h"

#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "base/text_fields.h"
#include "door/console.h"
#include "door/node_message.h"
#include "door/program_exit.h"
#include "door/share.h"
#include "door/xtrn_file.h"
#include "host/clock.h"
#include "host/files.h"
#include "host/terminal.h"
#include "host/text_stream.h"

DoorSession session;

void reset_session() { session = DoorSession{}; }

namespace {

// Reads XTRN.DAT line by line. A read at the end of the file gives an empty
// line, so a file that ends early leaves the missing values empty or 0
// (rather than repeating the last line read). The session's texts end at a
// NUL byte, so a line that holds one counts only up to it.
class XtrnReader {
 public:
  explicit XtrnReader(const host::File& file) : reader_(file, true) {}

  // The next line as read, line feed included when the line is shorter than
  // the read width; empty at the end of the file.
  const std::string& next() {
    if (!reader_.read_line(line_, XTRN_LINE_WIDTH)) line_.clear();
    size_t nul = line_.find('\0');
    if (nul != std::string::npos) line_.erase(nul);
    return line_;
  }
  // The first `width` characters of the next line, trimmed.
  std::string text(size_t width) {
    std::string t = next().substr(0, width);
    trim_text(t);
    return t;
  }
  // The first `width` characters as read.
  std::string as_read(size_t width) { return next().substr(0, width); }
  // The standard decimal conversion of the next line.
  uint32_t decimal() { return static_cast<uint32_t>(decimal_value(next())); }
  uint32_t hexadecimal() {
    std::string t = next();
    trim_text(t);
    return hex_text_value(t);
  }
  // Lines 5 and 6: the whole line as read, relative to the node directory
  // when it begins with a point, then trimmed. False for a line that fills
  // the whole read without its end: it holds a directory too long to know,
  // and cutting it would name another.
  bool directory(std::string& dir) {
    const std::string& line = next();
    if (line.size() == XTRN_LINE_WIDTH && line.back() != '\n') return false;
    dir = !line.empty() && line[0] == '.' ? session.node_dir + line : line;
    trim_text(dir);
    return true;
  }
  char first_char() { return next().empty() ? '\0' : line_[0]; }

 private:
  host::LineReader reader_;
  std::string line_;
};

void read_program_names(XtrnReader& in) {
  const uint16_t count = session.program_count;
  if (count == 0) return;
  // Every name from 1 to program_count exists, so that the node status can
  // show any number the BBS gives; names the file lacks are empty. Empty
  // names take no heap block of their own.
  try {
    session.program_names.assign(count, std::string());
  } catch (const std::bad_alloc&) {
    direct_printf("Allocation error 1: %u\r\n", static_cast<unsigned>(count * sizeof(std::string)));
    end_program(1);
  }
  for (unsigned i = 0; i < count; ++i) {
    const std::string& line = in.next();
    try {
      session.program_names[i] = line;
      trim_text(session.program_names[i]);
    } catch (const std::bad_alloc&) {
      direct_printf("Allocation error 2 (%u): %u\r\n", i, static_cast<unsigned>(line.size() + 1));
      end_program(1);
    }
  }
}

void read_xtrn_dat() {
  const std::string path = session.node_dir + "XTRN.DAT";
  host::File file = host::open_for_reading(path);
  if (!file.is_open()) {
    direct_printf("Can't open %s\n", path.c_str());
    end_program(1);
  }
  XtrnReader in(file);
  session.caller_name = in.text(25);
  session.board_name = in.text(40);
  session.sysop_name = in.text(40);
  session.guru_name = in.text(40);
  for (int line : {5, 6}) {
    if (!in.directory(line == 5 ? session.control_dir : session.board_data_dir)) {
      direct_printf("Directory on line %d of %s longer than %zu characters\n", line, path.c_str(),
                    XTRN_LINE_WIDTH - 1);
      end_program(1);
    }
  }
  session.node_count = static_cast<uint8_t>(in.decimal());
  session.this_node = static_cast<uint8_t>(in.decimal());
  session.seconds_left = static_cast<uint16_t>(in.decimal());
  switch (in.first_char()) {
    case 'Y':
      session.term_flags = TERM_ANSI | TERM_COLOR;
      break;
    case 'M':
      session.term_flags = TERM_ANSI;
      break;
    default:
      session.term_flags = 0;
      break;
  }
  session.screen_rows = static_cast<uint8_t>(in.decimal());
  session.caller_credits = static_cast<int32_t>(in.decimal());
  session.caller_level = static_cast<uint8_t>(in.decimal());
  in.next();  // line 14 carries nothing for us
  session.xtrn_text8 = in.as_read(8);
  session.xtrn_code_char = in.first_char();
  session.caller_number = static_cast<uint16_t>(in.decimal());
  session.xtrn_text12 = in.as_read(12);
  session.comm_port = static_cast<uint8_t>(in.decimal());
  session.xtrn_number20 = static_cast<uint16_t>(in.decimal());
  session.xtrn_hex21 = static_cast<uint16_t>(in.hexadecimal());
  session.xtrn_number22 = static_cast<int32_t>(in.decimal());
  session.xtrn_yes_flags = 0;
  if (upper(in.first_char()) == 'Y') session.xtrn_yes_flags |= 0x01;
  if (upper(in.first_char()) == 'Y') session.xtrn_yes_flags |= 0x02;
  for (std::string& t : session.xtrn_text40) t = in.text(40);
  session.status_word_addr = in.decimal();
  session.program_count = static_cast<uint16_t>(in.decimal());  // 0 at the end of the file
  read_program_names(in);
  for (int i = 0; i < 4; ++i) session.xtrn_text26[i] = in.as_read(26);
  session.xtrn_hex32 = in.hexadecimal();
  session.xtrn_text30[0] = in.text(30);
  session.xtrn_text30[1] = in.text(30);
  session.xtrn_text10 = in.text(10);
  session.xtrn_text26[4] = in.as_read(26);
  session.xtrn_text26[5] = in.as_read(26);
  session.idle_flags = static_cast<uint16_t>(in.decimal());  // stays 0 without the line
  std::string last = in.next();
  trim_text(last);
  session.xtrn_text25 = last.substr(0, 25);
  file.close();
}

// The BBS leaves INTRSBBS.DAT with a new status word address; it is ours to
// consume.
void apply_intrsbbs_dat() {
  const std::string path = session.node_dir + "INTRSBBS.DAT";
  if (!file_exists(path)) return;
  host::File file = host::open_for_reading(path);
  if (!file.is_open()) {
    direct_printf("Can't open %s\n", path.c_str());
    end_program(1);
  }
  host::LineReader in(file, true);
  std::string line;
  in.read_line(line, XTRN_LINE_WIDTH);
  session.status_word_addr = static_cast<uint32_t>(decimal_value(line));
  file.close();
  host::remove_file(path);
}

void open_node_file() {
  const std::string path = session.control_dir + "NODE.DAB";
  host::OpenResult r = host::open_shared(path, {host::Access::kReadWrite, false, false, false},
                                         host::Share::kDenyNone);
  if (!r.file.is_open()) {
    out_printf("\r\n\aError opening %s\r\n", path.c_str());
    end_program(1);
  }
  session.node_file = std::move(r.file);
}

// USER/NAME.DAT holds names of 25 or 30 characters, each followed by CR LF;
// the first record tells which.
void learn_name_width() {
  const std::string path = session.board_data_dir + NAME_INDEX_NAME;
  host::File file = nopen(path, NOPEN_READ);
  if (!file.is_open()) {
    direct_printf("\r\n\aError opening %s\r\n", path.c_str());
    end_program(1);
  }
  char first[30];
  std::memset(first, 0, sizeof first);
  host::read_file(file, first, 26);
  file.close();
  session.name_width = first[25] == '\r' ? 25 : 30;
}

}  // namespace

void load_session() {
  host::install_signal_handlers(&console.abort_flag);
  session.desqview_version = 0;  // no DESQview on this host
  read_xtrn_dat();
  apply_intrsbbs_dat();
  session.session_start = static_cast<int32_t>(host::clock().calendar_seconds());
  set_attr(7);
  session.inactivity_warn_secs = 180;
  session.inactivity_limit_secs = 300;
  console.line_count = 0;
  default_node = 0;
  console.abort_flag = 0;
  open_node_file();
  learn_name_width();
}

bool file_exists(const std::string& path) { return host::is_plain_file(path); }
