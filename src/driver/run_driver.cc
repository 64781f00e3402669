#include "driver/run_driver.h"

#include <cstdlib>
#include <new>
#include <string>

#include "bulletin/bulletin_writer.h"
#include "door/door.h"
#include "door/keyboard.h"
#include "driver/command_line.h"
#include "driver/program_info.h"
#include "host/sink.h"
#include "host/terminal.h"
#include "ranking/ranking.h"
#include "settings/program_texts.h"
#include "settings/run_settings.h"

namespace {

// Without a node directory: the usage text and one key press (end of input,
// a hang-up or the request to terminate count as the key).
[[noreturn]] void usage_and_key() {
  out_str(usage_text);
  host::flush_standard_output();
  for (;;) {
    int key = host::key_source().read_byte(100);
    if (key != host::KeySource::kNoByte || host::hangup_received() || host::terminate_received())
      break;
  }
  end_program(1);
}

// node_dir from SBBSNODE, ending in a separator; without it, the usage text
// and a key; over its limit, refused.
void settle_node_dir() {
  const char* value = std::getenv("SBBSNODE");
  std::string dir = value ? value : "";
  if (dir.empty()) usage_and_key();
  if (dir.back() != '\\' && dir.back() != '/') dir += '/';
  // The limit counts the closing separator: a value of 44 characters without
  // one does not fit either.
  if (dir.size() > NODE_DIR_MAX) {
    out_printf(
        "\n\x01h\x01rSBBSNODE too long (at most %zu characters with the closing separator)\x01n\n",
        NODE_DIR_MAX);
    end_program(1);
  }
  session.node_dir = dir;
}

void print_banner() {
  out_printf(
      "\n\x01h\x01w                      The Vostrel \x01"
      "bV \x01y%s.%s%s \x01w%s\x01h\x01wSDK Version "
      "\x01r%s",
      version_major, version_minor, version_revision, version_suffix, door_version);
  out_printf(
      "\r\n\x01h\x01y      The Just About Everything Bulletin Generator For Synchronet(R) SysOps");
}

// The analysis pass, then for a chosen category one ranking pass per place
// and the bulletin after the tenth. False when the bulletin or one of its
// renditions was not written.
bool run_passes() {
  analyze_users();
  console.line_count = 0;
  bool written = true;
  if (run.category >= CATEGORY_POSTERS && run.category <= CATEGORY_MINUTES) {
    while (run.pass_number < 11) {
      ranking_pass();
      if (run.pass_number == 10) written = write_bulletin();
      console.line_count = 0;
      ++run.pass_number;
    }
  }
  return written;
}

// The whole run up to its closing line, and its exit code; a failure deeper
// down may end the program sooner (ProgramExit). A bulletin or rendition that
// was not written gives 1, behind the same closing line.
int run_program(int argc, char** argv) {
  settle_node_dir();
  load_session();
  print_banner();
  walk_command_line(argc, argv);
  out_printf("\n\x01h\x01wPassed Level = \x01h\x01r%d", run.skip_level);
  bool written = run_passes();
  out_printf("\n\r\r\n\x01h\x01wVOSTREL /? for command line help");
  return written ? 0 : 1;
}

}  // namespace

int vostrel_main(int argc, char** argv) {
  if (answer_program_info(argc, argv)) return 0;
  int code = 0;
  console.pause_hook = pause_screen;
  host::start_terminal();
  try {
    code = run_program(argc, argv);
  } catch (const ProgramExit& e) {
    code = e.code;
  } catch (const std::bad_alloc&) {
    // Out of memory ends the run as the other allocation failures do, with
    // everything written so far still shown.
    code = 1;
  }
  // However the run ended, the node file it kept open goes with it.
  session.node_file.close();
  host::flush_standard_output();
  host::restore_terminal();
  return code;
}
