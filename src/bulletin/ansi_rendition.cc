#include "bulletin/ansi_rendition.h"

#include "door/console.h"
#include "door/session.h"
#include "host/sink.h"

namespace {

constexpr uint8_t NORMAL_ATTR = 7;

}  // namespace

std::string ansi_rendition(std::string_view coded_text) {
  host::StringSink rendition;
  // A console of its own, for a colour ANSI terminal that is never paged;
  // the program's console and the session are left as they are.
  ConsoleState renderer;
  renderer.sink = &rendition;
  renderer.terminal = ConsoleTerminal{false, TERM_ANSI | TERM_COLOR, 0};
  renderer.paging_held = true;  // the pause code, and a full screen, make nothing
  renderer.current_attr = NORMAL_ATTR;
  renderer.out_text(coded_text);
  if (renderer.current_attr != NORMAL_ATTR) renderer.reset_attributes();
  return std::move(rendition.text);
}
