#include "bulletin/ansi_rendition.h"

#include <cstring>

#include "door/door.h"
#include "host/sink.h"

namespace {

constexpr uint8_t NORMAL_ATTR = 7;

// The console and session values the rendition changes, put back on the way out.
class SavedConsole {
 public:
  SavedConsole()
      : current_attr_(console.current_attr),
        line_count_(console.line_count),
        line_length_(console.line_length),
        line_start_attr_(console.line_start_attr),
        abort_flag_(console.abort_flag),
        paging_held_(console.paging_held),
        sink_(console.sink),
        pause_hook_(console.pause_hook),
        term_flags_(session.term_flags),
        screen_rows_(session.screen_rows) {
    std::memcpy(line_text_, console.line_text, sizeof line_text_);
  }
  SavedConsole(const SavedConsole&) = delete;
  SavedConsole& operator=(const SavedConsole&) = delete;
  ~SavedConsole() {
    console.current_attr = current_attr_;
    console.line_count = line_count_;
    std::memcpy(console.line_text, line_text_, sizeof line_text_);
    console.line_length = line_length_;
    console.line_start_attr = line_start_attr_;
    console.abort_flag = abort_flag_;
    console.paging_held = paging_held_;
    console.sink = sink_;
    console.pause_hook = pause_hook_;
    session.term_flags = term_flags_;
    session.screen_rows = screen_rows_;
  }

 private:
  uint8_t current_attr_;
  uint8_t line_count_;
  char line_text_[LINE_TEXT_SIZE];
  uint16_t line_length_;
  uint8_t line_start_attr_;
  std::sig_atomic_t abort_flag_;
  bool paging_held_;
  host::ByteSink* sink_;
  void (*pause_hook_)();
  uint8_t term_flags_;
  uint8_t screen_rows_;
};

// The console's bytes for a terminal with these flags, from the normal attribute.
std::string rendition_for(std::string_view coded_text, uint8_t term_flags) {
  SavedConsole saved;
  host::StringSink rendition;
  console.sink = &rendition;
  console.pause_hook = nullptr;  // the pause code, and a full screen, make nothing
  console.paging_held = true;
  console.abort_flag = 0;
  console.current_attr = NORMAL_ATTR;
  console.line_count = 0;
  console.line_length = 0;
  session.term_flags = term_flags;
  session.screen_rows = 0;
  out_text(coded_text);
  if (console.current_attr != NORMAL_ATTR) out_printf("\x1b[0m");
  return std::move(rendition.text);
}

}  // namespace

std::string ansi_rendition(std::string_view coded_text) {
  return rendition_for(coded_text, TERM_ANSI | TERM_COLOR);
}

std::string mono_rendition(std::string_view coded_text) {
  return rendition_for(coded_text, TERM_ANSI);
}
