// The HTML page in a real browser: headless Chromium opens what msg2ans
// --html wrote, and for every character of the bulletin the test compares
// the character and the colours the browser computes with what the
// console's attribute codes give that character. Skipped where Chromium is
// not installed (.ci/run installs it).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

std::string find_chromium() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(std::string(path ? path : "") + ":/usr/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (dir.empty() || dir[0] != '/') continue;
    for (const char* name : {"chromium", "chromium-browser"}) {
      std::string candidate = dir + "/" + name;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
  }
  return "";
}

// The VGA palette as the browser reports colours.
std::string rgb(int colour) {
  static const int VGA[16][3] = {{0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
                                 {170, 0, 0},   {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
                                 {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
                                 {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};
  char text[32];
  std::snprintf(text, sizeof text, "rgb(%d, %d, %d)", VGA[colour][0], VGA[colour][1],
                VGA[colour][2]);
  return text;
}

// What the console's attribute codes make of a coded text, character by
// character: the attribute in force when each is written, from 7. The text
// here uses the colour, background, H, I and N codes, L, cursor right by a
// few columns, and CR LF line ends.
std::vector<std::string> expected_characters(const std::string& coded) {
  static const std::map<char, int> FOREGROUND = {{'K', 0}, {'B', 1}, {'G', 2}, {'C', 3},
                                                 {'R', 4}, {'M', 5}, {'Y', 6}, {'W', 7}};
  static const std::map<char, int> BACKGROUND = {{'0', 0}, {'4', 1}, {'2', 2}, {'6', 3},
                                                 {'1', 4}, {'5', 5}, {'3', 6}, {'7', 7}};
  // The CP437 characters the text uses.
  static const std::map<unsigned char, unsigned> CP437 = {
      {0xc9, 0x2554}, {0xcd, 0x2550}, {0xbb, 0x2557}, {0xb0, 0x2591}, {0xdb, 0x2588}};
  std::vector<std::string> out;
  int attr = 7;
  auto shown = [&](unsigned code_point, int a) {
    char text[96];
    std::string colour = rgb(a & 0x0f);
    bool blinking = a & 0x80;
    std::snprintf(text, sizeof text, "%x %s %s %s %s", code_point, colour.c_str(),
                  rgb((a >> 4) & 0x07).c_str(), blinking ? "vostrel-blink" : "none",
                  blinking ? "rgba(0, 0, 0, 0)" : colour.c_str());
    out.push_back(text);
  };
  for (size_t i = 0; i < coded.size(); ++i) {
    unsigned char c = coded[i];
    if (c == 0x01) {
      unsigned char code = coded[++i];
      char upper = static_cast<char>(std::toupper(code));
      if (code >= 0x7f) {
        for (int n = 0; n < code - 127; ++n) shown(' ', 7);  // skipped cells are blank
      } else if (FOREGROUND.count(upper)) {
        attr = (attr & 0xf8) | FOREGROUND.at(upper);
      } else if (BACKGROUND.count(upper)) {
        attr = (attr & 0x8f) | (BACKGROUND.at(upper) << 4);
      } else if (upper == 'H') {
        attr |= 0x08;
      } else if (upper == 'I') {
        attr |= 0x80;
      } else if (upper == 'N') {
        attr = 7;
      } else if (upper == 'L') {
        out.clear();
      }
    } else if (c == '\r') {
      // followed by LF in this text
    } else if (c == '\n') {
      out.push_back("a");
    } else {
      shown(c < 0x80 ? c : CP437.at(c), attr);
    }
  }
  return out;
}

// Reports each character of the <pre> block: code point, colour,
// background (of the nearest element that has one), animation, and the
// colour half way through the blinking.
const char* PROBE = R"(<script>
const pre = document.querySelector('pre');
const animations = document.getAnimations();
animations.forEach(a => { a.pause(); a.currentTime = 0; });
const seen = [];
const walker = document.createTreeWalker(pre, NodeFilter.SHOW_TEXT);
for (let n = walker.nextNode(); n; n = walker.nextNode()) {
  const element = n.parentElement;
  const style = getComputedStyle(element);
  let b = element, background = getComputedStyle(b).backgroundColor;
  while (background === 'rgba(0, 0, 0, 0)' && b.parentElement) {
    b = b.parentElement;
    background = getComputedStyle(b).backgroundColor;
  }
  for (const ch of n.data)
    seen.push({ch, element, line: [ch.codePointAt(0).toString(16), style.color, background,
                                   style.animationName]});
}
animations.forEach(a => { a.currentTime = 600; });
const lines = seen.map(s => s.ch === '\n' ? 'a' :
                       s.line.join(' ') + ' ' + getComputedStyle(s.element).color);
document.body.textContent = 'PROBE-BEGIN\n' + lines.join('\n') + '\nPROBE-END';
</script>
)";

TEST(BrowserE2e, ChromiumShowsEveryCharacterInItsAttribute) {
  std::string chromium = find_chromium();
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed";

  // Everything before the clear-screen code goes; then an empty line, every
  // foreground (plain and bright) on every background, blinking, CP437
  // and markup characters, and a cursor move.
  std::string coded = "gone\r\n^Al\r\n";
  for (char background : std::string("04261537")) {
    coded += std::string("^A") + background;
    for (char foreground : std::string("KBGCRMYW"))
      coded += std::string("^A") + foreground + "a^Ahb^An^A" + background;
    coded += "^An\r\n";
  }
  coded += "^Ai^Ar^A4Z^An z^Ah^Aiy^An\r\n";
  coded += "\xc9\xcd\xbb <&> \xb0\xdb\r\n";
  coded +=
      "a^A\x82"
      "b\r\n";
  coded = e2e::caret(coded);

  std::string dir = e2e::make_temp_dir();
  e2e::write_file(dir + "/BULL.ASC", coded);
  e2e::RunOptions convert;
  convert.program = MSG2ANS_PATH;
  convert.args = {"--html", "BULL.ASC", "BULL.HTM"};
  convert.cwd = dir;
  ASSERT_EQ(e2e::run_program(convert).exit_code, 0);
  std::string page = e2e::read_file(dir + "/BULL.HTM");
  size_t body_end = page.find("</body>");
  ASSERT_NE(body_end, std::string::npos);
  e2e::write_file(dir + "/probe.htm", page.insert(body_end, PROBE));

  e2e::RunOptions browse;
  browse.program = chromium;
  browse.args = {"--headless",
                 "--disable-gpu",
                 "--disable-quic",
                 "--no-first-run",
                 "--disable-background-networking",
                 "--disable-component-update",
                 "--disable-sync",
                 "--user-data-dir=" + dir + "/profile"};
  if (::geteuid() == 0) browse.args.push_back("--no-sandbox");  // the sandbox refuses root
  browse.args.push_back("--dump-dom");
  browse.args.push_back("file://" + dir + "/probe.htm");
  browse.env = {{"HOME", dir}};
  browse.cwd = dir;
  browse.timeout_ms = 60000;
  e2e::RunResult r = e2e::run_program(browse);
  e2e::remove_tree(dir);
  ASSERT_EQ(r.exit_code, 0) << r.err;

  size_t begin = r.out.find("PROBE-BEGIN\n");
  size_t end = r.out.find("\nPROBE-END");
  ASSERT_TRUE(begin != std::string::npos && end != std::string::npos) << r.out;
  std::vector<std::string> seen;
  std::stringstream lines(r.out.substr(begin + 12, end - begin - 12));
  for (std::string line; std::getline(lines, line);) seen.push_back(line);

  std::vector<std::string> expected = expected_characters(coded);
  ASSERT_EQ(expected.size(), 1u + 8 * 17 + 5 + 11 + 6);
  ASSERT_EQ(seen.size(), expected.size());
  for (size_t i = 0; i < expected.size() && i < seen.size(); ++i)
    EXPECT_EQ(seen[i], expected[i]) << "character " << i;
}

}  // namespace
