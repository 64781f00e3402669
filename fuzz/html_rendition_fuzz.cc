// The web and mono renditions over arbitrary Ctrl-A coded text, by
// themselves and as msg2ans --html [--fragment] [--mono] IN OUT over files of
// the private directory. Every page and fragment must pass the strict HTML
// checker, hold lines of at most 80 characters, and hold the same <pre>
// block in both forms; msg2ans --mono must write the console's mono
// reduction, with no colour but black and light grey.
//
// Input: one byte of choices (bit 0 mono, bit 1 the fragment for the
// program run), then the coded text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bulletin/ansi_rendition.h"
#include "bulletin/converter.h"
#include "bulletin/html_rendition.h"
#include "fuzz_support.h"
#include "html_check/html_check.h"

namespace {

// Whether every control sequence of `bytes` that sets attributes (ESC [,
// parameters, final byte m) sets no colour but black and light grey. Each
// sequence is read to its final byte: ESC [ 3 C is a cursor move, and a
// letter m after it is a letter.
bool only_black_and_light_grey(std::string_view bytes) {
  for (size_t at = bytes.find("\x1b["); at != std::string_view::npos;
       at = bytes.find("\x1b[", at + 1)) {
    size_t end = at + 2;
    while (end < bytes.size() && bytes[end] >= 0x20 && bytes[end] <= 0x3F) ++end;  // parameters
    if (end == bytes.size() || bytes[end] != 'm') continue;
    std::string_view parameters = bytes.substr(at + 2, end - at - 2);
    while (!parameters.empty()) {
      const size_t semicolon = parameters.find(';');
      const std::string_view p = parameters.substr(0, semicolon);
      parameters = semicolon == std::string_view::npos ? "" : parameters.substr(semicolon + 1);
      if (p.size() < 2 || p.size() > 3) continue;
      // 30 to 38 and 40 to 48 (the last of each an extended colour), 90 to 97
      // and 100 to 107 (the bright colours).
      const bool colour =
          (p.size() == 2 && (p[0] == '3' || p[0] == '4' || p[0] == '9') && p[1] >= '0' &&
           p[1] <= '8') ||
          (p.size() == 3 && p[0] == '1' && p[1] == '0' && p[2] >= '0' && p[2] <= '7');
      if (colour && !(p.size() == 2 && p[0] != '9' && (p[1] == '0' || p[1] == '7'))) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::prepare_process(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Bytes in(data, size);
  uint8_t choices = in.byte();
  bool mono = choices & 1;
  bool fragment = choices & 2;
  std::string_view text = in.rest();
  HtmlColours colours = mono ? HtmlColours::mono : HtmlColours::colour;

  fuzz::Run h;
  std::string page, block_only;
  int code = h.call([&] {
    page = html_rendition(text, HtmlForm::page, colours);
    block_only = html_rendition(text, HtmlForm::fragment, colours);
  });
  FUZZ_CHECK(code == -1, "html_rendition ended the program with %d", code);
  FUZZ_CHECK(h.sink.text.empty(), "the rendition wrote to the console");

  html_check::Result p = html_check::check(page, true);
  FUZZ_CHECK(p.problem.empty(), "page: %s", p.problem.c_str());
  html_check::Result f = html_check::check(block_only, false);
  FUZZ_CHECK(f.problem.empty(), "fragment: %s", f.problem.c_str());
  size_t block = block_only.find("<pre");
  FUZZ_CHECK(block != std::string::npos && page.find(block_only.substr(block)) != std::string::npos,
             "the page holds another block than the fragment");
  size_t column = 0;
  for (const html_check::Shown& s : p.shown) {
    column = s.character == "\n" ? 0 : column + 1;
    FUZZ_CHECK(column <= 80, "a line of more than 80 characters");
  }

  fuzz::write_file("IN.ASC", text);
  std::vector<std::string> args = {"msg2ans", "--html"};
  if (fragment) args.push_back("--fragment");
  if (mono) args.push_back("--mono");
  args.push_back("IN.ASC");
  args.push_back("OUT.HTM");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int exit_code = -1;
  code = h.call([&] { exit_code = msg2ans_main(static_cast<int>(args.size()), argv.data()); });
  FUZZ_CHECK(code == -1 && exit_code == 0, "msg2ans gave %d (%d)", exit_code, code);
  std::string written;
  FUZZ_CHECK(fuzz::read_file("OUT.HTM", written), "no OUT.HTM");
  FUZZ_CHECK(written == (fragment ? block_only : page), "msg2ans wrote another rendition");

  {  // and the mono rendition, every time
    char mono_option[] = "--mono", in_name[] = "IN.ASC", out_name[] = "OUT.MON";
    char* mono_argv[] = {argv[0], mono_option, in_name, out_name, nullptr};
    code = h.call([&] { exit_code = msg2ans_main(4, mono_argv); });
    FUZZ_CHECK(code == -1 && exit_code == 0, "msg2ans --mono gave %d (%d)", exit_code, code);
    FUZZ_CHECK(fuzz::read_file("OUT.MON", written), "no OUT.MON");
    FUZZ_CHECK(written == mono_rendition(text), "msg2ans --mono wrote another rendition");
    // Black and light grey are the only colours a monochrome terminal is sent.
    if (text.find('\x1b') == std::string_view::npos) {
      FUZZ_CHECK(only_black_and_light_grey(written), "a colour in the mono rendition");
    }
  }
  std::string listing = fuzz::directory_listing();
  FUZZ_CHECK(listing == "IN.ASC OUT.HTM OUT.MON ", "left in the directory: %s", listing.c_str());
  return 0;
}
