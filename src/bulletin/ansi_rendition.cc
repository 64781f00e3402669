#include "bulletin/ansi_rendition.h"

#include "door/console.h"
#include "door/session.h"
#include "host/sink.h"

namespace {

constexpr uint8_t NORMAL_ATTR = 7;

// The bytes of a console of its own for a terminal with these flags, never
// paged, from the normal attribute; the program's console and the session
// are left as they are.
std::string rendition_for(std::string_view coded_text, uint8_t term_flags) {
  host::StringSink rendition;
  ConsoleState renderer;
  renderer.sink = &rendition;
  renderer.terminal = ConsoleTerminal{false, term_flags, 0};
  renderer.paging_held = true;  // the pause code, and a full screen, make nothing
  renderer.current_attr = NORMAL_ATTR;
  renderer.out_text(coded_text);
  if (renderer.current_attr != NORMAL_ATTR) renderer.reset_attributes();
  return std::move(rendition.text);
}

}  // namespace

std::string ansi_rendition(std::string_view coded_text) {
  return rendition_for(coded_text, TERM_ANSI | TERM_COLOR);
}

std::string mono_rendition(std::string_view coded_text) {
  return rendition_for(coded_text, TERM_ANSI);
}
