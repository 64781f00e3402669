// Attribute-coded console output over arbitrary bytes: out_text, out_str,
// set_attr, apply_ctrl_a and visible_length, with any terminal flags, screen
// rows and starting attribute.
//
// Input: term_flags, screen_rows, starting current_attr, a switch byte (bit 0:
// abort_flag set), then the text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "support/program_state.h"

namespace {

int pauses = 0;
// Returns at once without reading a key, so a full screen never stalls a run.
void count_pause() { ++pauses; }

struct Start {
  uint8_t term_flags;
  uint8_t screen_rows;
  uint8_t attr;
  bool aborted;
};

// The reset has to come first, or it would undo the values set after it. All sections share one
// Run, so clearing the sink lets each check see only its own section's output.
void prepare(fuzz::Run& run, const Start& start) {
  reset_program_state();
  console.sink = &run.sink;
  run.sink.text.clear();
  session.term_flags = start.term_flags;
  session.screen_rows = start.screen_rows;
  console.current_attr = start.attr;
  console.abort_flag = start.aborted ? 1 : 0;
  console.pause_hook = count_pause;
  pauses = 0;
}

// Looks at the colour bits alone; 08 and 80 are ignored. So 07, 0F, 70 and 00 pass, 17 fails on
// its background, and 77 fails because both halves are set.
bool is_monochrome(uint8_t a) {
  uint8_t fore = a & 0x07, back = a & 0x70;
  return (fore == 0 || fore == 7) && (back == 0 || back == 0x70) && !(fore && back);
}

// Everything set_attr writes is a run of "\e[<digits>m" sequences.
bool only_sgr_sequences(const std::string& out) {
  size_t i = 0;
  while (i < out.size()) {
    // A lone ESC at the end compares as shorter than two characters and fails here. Empty output
    // skips the loop and passes.
    if (out.compare(i, 2, "\x1b[") != 0) return false;
    i += 2;
    size_t digits = 0;
    while (i < out.size() && out[i] >= '0' && out[i] <= '9') ++i, ++digits;
    if (digits == 0 || i >= out.size() || out[i] != 'm') return false;
    ++i;
  }
  return true;
}

void check_console_state(const Start& start) {
  FUZZ_CHECK(console.line_length <= LINE_TEXT_SIZE, "line_length %u", console.line_length);
  // With 24 rows the count may reach 22 at most. Rows of 0 or 1 leave no count that could pass, so
  // they are skipped.
  if (start.screen_rows >= 2)
    FUZZ_CHECK(console.line_count < start.screen_rows - 1, "line_count %u with %u rows",
               console.line_count, start.screen_rows);
  // The starting attribute may be any byte, a colour included, so a monochrome terminal is judged
  // only once the attribute has changed.
  if (!(start.term_flags & TERM_ANSI))
    FUZZ_CHECK(console.current_attr == start.attr, "attribute changed without ANSI");
  else if (!(start.term_flags & TERM_COLOR) && console.current_attr != start.attr)
    FUZZ_CHECK(is_monochrome(console.current_attr), "colour attribute %02x on monochrome",
               console.current_attr);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::prepare_process(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Bytes in(data, size);
  // Braces evaluate their initializers left to right, which fixes the order the bytes are taken
  // in.
  Start start{in.byte(), in.byte(), in.byte(), (in.byte() & 1) != 0};
  std::string text(in.rest());
  bool has_escape = text.find('\x1b') != std::string::npos;
  fuzz::Run run;

  // The counted text.
  prepare(run, start);
  run.call([&] { console.out_text(text); });
  check_console_state(start);
  if (start.aborted) FUZZ_CHECK(run.sink.text.empty(), "output while abort_flag is set");
  // An ESC in the input may itself reach the output, so such texts are exempt.
  if (!(start.term_flags & TERM_ANSI) && !has_escape)
    FUZZ_CHECK(run.sink.text.find('\x1b') == std::string::npos, "escape without ANSI");

  // The same text as a C string writes what the counted text up to its
  // first NUL writes.
  std::string c_text = text.substr(0, text.find('\0'));
  prepare(run, start);
  run.call([&] { console.out_text(c_text); });
  // Copied now, because the next prepare clears the sink.
  std::string counted_out = run.sink.text;
  prepare(run, start);
  run.call([&] { out_str(c_text.c_str()); });
  FUZZ_CHECK(run.sink.text == counted_out, "out_str and out_text differ");
  check_console_state(start);

  size_t visible = visible_length(text);
  FUZZ_CHECK(visible <= text.size(), "visible_length %zu of %zu bytes", visible, text.size());

  // Every byte as an attribute.
  prepare(run, start);
  start.aborted = false;
  // prepare has already copied the old flag to the console, so changing start alone is not enough.
  console.abort_flag = 0;
  for (char c : text) {
    uint8_t a = static_cast<uint8_t>(c);
    run.call([&] { set_attr(a); });
    // Only with both flags set must the exact byte be kept; check_console_state covers the other
    // cases.
    if ((start.term_flags & (TERM_ANSI | TERM_COLOR)) == (TERM_ANSI | TERM_COLOR))
      FUZZ_CHECK(console.current_attr == a, "set_attr(%02x) left %02x", a, console.current_attr);
    check_console_state(start);
  }
  // The sink is not cleared inside the loop, so this covers the output of all the calls joined
  // together.
  FUZZ_CHECK(only_sgr_sequences(run.sink.text), "set_attr wrote more than SGR sequences");
  if (!(start.term_flags & TERM_ANSI)) FUZZ_CHECK(run.sink.text.empty(), "set_attr without ANSI");

  // Every byte as a code character.
  prepare(run, start);
  console.abort_flag = 0;
  for (char c : text) {
    run.call([&] { apply_ctrl_a(c); });
    check_console_state(start);
  }
  // No exemption for ESC here: the byte is passed as a code, not as text.
  if (!(start.term_flags & TERM_ANSI))
    FUZZ_CHECK(run.sink.text.find('\x1b') == std::string::npos, "escape without ANSI");
  return 0;
}
