// The ANSI rendition over arbitrary Ctrl-A coded text, by itself and as the
// converter program msg2ans IN OUT run over files of the private directory.
//
// Input: term_flags, screen_rows and current_attr of the console before the
// call (the rendition must leave them as they were), then the coded text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "bulletin/ansi_rendition.h"
#include "bulletin/converter.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::prepare_process(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Bytes in(data, size);
  uint8_t term_flags = in.byte();
  uint8_t screen_rows = in.byte();
  uint8_t attr = in.byte();
  std::string_view text = in.rest();

  fuzz::Run h;
  session.term_flags = term_flags;
  session.screen_rows = screen_rows;
  console.current_attr = attr;
  console.line_count = 3;
  std::string rendition;
  int code = h.call([&] { rendition = ansi_rendition(text); });
  FUZZ_CHECK(code == -1, "ansi_rendition ended the program with %d", code);
  FUZZ_CHECK(h.sink.text.empty(), "the rendition wrote to the console");
  FUZZ_CHECK(session.term_flags == term_flags && session.screen_rows == screen_rows &&
                 console.current_attr == attr && console.line_count == 3 && console.sink == &h.sink,
             "console or session not restored");
  // Every Ctrl-A byte starts a code, and no code writes one.
  FUZZ_CHECK(rendition.find('\x01') == std::string::npos, "a Ctrl-A byte in the rendition");

  fuzz::write_file("IN.ASC", text);
  char program[] = "msg2ans", in_name[] = "IN.ASC", out_name[] = "OUT.ANS";
  char* argv[] = {program, in_name, out_name, nullptr};
  int exit_code = -1;
  code = h.call([&] { exit_code = msg2ans_main(3, argv); });
  FUZZ_CHECK(code == -1 && exit_code == 0, "msg2ans gave %d (%d)", exit_code, code);
  std::string converted;
  FUZZ_CHECK(fuzz::read_file("OUT.ANS", converted), "no OUT.ANS");
  FUZZ_CHECK(converted == rendition, "msg2ans wrote another rendition");
  std::string listing = fuzz::directory_listing();
  FUZZ_CHECK(listing == "IN.ASC OUT.ANS ", "left in the directory: %s", listing.c_str());
  return 0;
}
