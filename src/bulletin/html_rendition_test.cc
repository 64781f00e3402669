/*
 * Checks html_rendition from its output alone. The exact cases cut the pre block out of a fragment
 * with block_of and compare it with the expected markup character by character. The others hand
 * whole outputs to html_check, which reports a problem text, the page's title and the characters
 * shown.
 */
#include "bulletin/html_rendition.h"

#include <gtest/gtest.h>

#include <string>

#include "html_check/html_check.h"
#include "support/program_state.h"

namespace {

class HtmlRenditionTest : public ::testing::Test {
 protected:
  // Reset before as well as after: state left by a test outside this fixture would otherwise reach
  // the first case.
  void SetUp() override { reset_program_state(); }
  void TearDown() override { reset_program_state(); }
};

// The line end is part of the marker, so what block_of returns begins with the text's own first
// line: two leading line ends in the text stay two.
constexpr const char* PRE_START = "<pre class=\"vostrel-bulletin\">\n";

// The content of the <pre> block of a fragment.
std::string block_of(const std::string& coded, HtmlColours colours = HtmlColours::colour) {
  std::string html = html_rendition(coded, HtmlForm::fragment, colours);
  size_t start = html.find(PRE_START);
  size_t end = html.rfind("</pre>\n");
  // A missing tag gives back the whole output, so that the failed comparison prints it.
  if (start == std::string::npos || end == std::string::npos) return "no block: " + html;
  start += std::string(PRE_START).size();
  return html.substr(start, end - start);
}

struct BlockCase {
  const char* what;
  std::string coded;
  std::string block;
};

TEST_F(HtmlRenditionTest, ShowsWhatTheColourTerminalShows) {
  // Literals are split where a hex escape would swallow the next character: \x01 followed by c
  // would read as the one byte 1Ch. Code h sets 08h and c sets colour 3, together 0Bh, hence f11.
  // Code byte 82h moves right by 130 - 127 = 3 columns, and those three blanks need no span
  // because nothing was written there.
  const BlockCase cases[] = {
      {"plain text", "Top ten", "Top ten"},
      {"bright cyan, then normal",
       "\x01h\x01"
       "cTop\x01n ten",
       "<span class=\"f11\">Top</span> ten"},
      {"one element for a run of one attribute",
       "\x01rab\x01r\x01"
       "c\x01rcd",
       "<span class=\"f4\">abcd</span>"},
      {"background and blinking",
       "\x01"
       "4\x01y\x01h\x01iX",
       "<span class=\"f14 b1 k\">X</span>"},
      {"blinking alone", "\x01iX", "<span class=\"k\">X</span>"},
      {"dark grey is bright black", "\x01h\x01kX", "<span class=\"f8\">X</span>"},
      {"escaped markup", "<b>&amp;</b>", "&lt;b&gt;&amp;amp;&lt;/b&gt;"},
      {"line ends, the empty lines kept", "\r\n\r\nab\ncd\r\n", "\n\nab\ncd\n"},
      {"a lone CR overwrites", "abcd\rXY", "XYcd"},
      {"a run goes on over a line end", "\x01rab\r\ncd", "<span class=\"f4\">ab\ncd</span>"},
      {"cursor right leaves normal blanks",
       "\x01"
       "4a\x01\x82"
       "b",
       "<span class=\"b1\">a</span>   <span class=\"b1\">b</span>"},
      {"clear screen drops what came before", "old\r\nlines\x01lnew", "new"},
      {"the pause code shows nothing", "a\x01pb", "ab"},
      {"unknown codes show nothing",
       "a\x01xb\x01"
       "9c",
       "abc"},
      {"a Ctrl-A at the end", "ab\x01", "ab"},
      {"NUL bytes show nothing", std::string("a\0b", 3), "ab"},
      {"CP437 box drawing", "\xc9\xcd\xbb", "\u2554\u2550\u2557"},
      {"TAB as the terminal moves", "a\tb", "a       b"},
      {"wrapped at 80 columns", std::string(82, 'x'), std::string(80, 'x') + "\nxx"},
  };
  for (const BlockCase& c : cases) EXPECT_EQ(block_of(c.coded), c.block) << c.what;
}

// Red is reduced to 07h, which needs no span. Background code 4 then asks for 17h, reduced to 70h,
// black on light grey; h makes it 78h, so f8 and b7.
TEST_F(HtmlRenditionTest, MonoShowsTheConsolesBlackAndWhite) {
  // Colours become light grey; a background becomes light grey behind black.
  EXPECT_EQ(block_of("\x01rred\x01"
                     "4\x01hX\x01nn",
                     HtmlColours::mono),
            "red<span class=\"f8 b7\">X</span>n");
}

TEST_F(HtmlRenditionTest, PageAndFragmentHoldTheSameBlock) {
  const std::string coded = "\r\n\x01h\x01y  Top Ten Posters \xb3\r\n\x01n<1> &";
  std::string page = html_rendition(coded, HtmlForm::page);
  std::string fragment = html_rendition(coded, HtmlForm::fragment);
  html_check::Result p = html_check::check(page, true);
  html_check::Result f = html_check::check(fragment, false);
  EXPECT_EQ(p.problem, "") << page;
  EXPECT_EQ(f.problem, "") << fragment;
  // The title skips the empty first line and loses the leading blanks; B3h appears as U+2502.
  EXPECT_EQ(p.title, "Top Ten Posters \u2502");
  size_t block = fragment.find("<pre");
  ASSERT_NE(block, std::string::npos);
  EXPECT_NE(page.find(fragment.substr(block)), std::string::npos);
  // The fragment's rules apply inside its block only.
  size_t style_end = fragment.find("</style>");
  std::string style = fragment.substr(0, style_end);
  // Each opening brace ends a selector that starts after the last line end before it; on the first
  // line rfind gives npos, and adding 1 makes that 0. The keyframes rule and its 50% step hold no
  // selector, so they are exempt.
  for (size_t at = style.find('{'); at != std::string::npos; at = style.find('{', at + 1)) {
    size_t line = style.rfind('\n', at) + 1;
    std::string selector = style.substr(line, at - line);
    if (selector.rfind("@keyframes", 0) == 0 || selector.rfind(" 50%", 0) == 0) continue;
    EXPECT_EQ(selector.rfind("pre.vostrel-bulletin", 0), 0u) << selector;
  }
  EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(page.find("tab-size: 8"), std::string::npos);
  EXPECT_NE(page.find("monospace"), std::string::npos);
  EXPECT_NE(page.find("background: #000000"), std::string::npos);
}

TEST_F(HtmlRenditionTest, TheFirstLineEndAfterPreIsTheParsersOwn) {
  // The line end the parser drops is the writer's; the text's own empty
  // first line comes through.
  html_check::Result r = html_check::check(html_rendition("\r\nx", HtmlForm::page), true);
  ASSERT_EQ(r.problem, "");
  ASSERT_EQ(r.shown.size(), 2u);
  EXPECT_EQ(r.shown[0].character, "\n");
  EXPECT_EQ(r.shown[1].character, "x");
}

TEST_F(HtmlRenditionTest, BadInputStillMakesASoundPage) {
  std::string all_bytes;
  for (int b = 0; b < 256; ++b) all_bytes += static_cast<char>(b);
  std::string all_codes;
  // Code bytes from 7Fh up are cursor moves, so this also drives the cursor against the last
  // column.
  for (int b = 0; b < 256; ++b) all_codes += std::string("\x01") + static_cast<char>(b) + "x";
  const struct {
    const char* what;
    std::string coded;
  } cases[] = {
      {"empty", ""},
      {"every byte", all_bytes},
      {"every code", all_codes},
      {"NUL bytes", std::string(100, '\0')},
      {"escape sequences of its own", "\x1b[31mred\x1b[?25l\x1b[999;999H<\x1b[5"},
      {"a Ctrl-A at the end", "text\x01"},
      {"unknown codes", "\x01z\x01!\x01?<&>"},
  };
  for (const auto& c : cases) {
    for (HtmlForm form : {HtmlForm::page, HtmlForm::fragment}) {
      std::string html = html_rendition(c.coded, form);
      html_check::Result r = html_check::check(html, form == HtmlForm::page);
      EXPECT_EQ(r.problem, "") << c.what;
    }
  }
  // 10 MB without a line end: 131,072 lines of 80 characters.
  html_check::Result r = html_check::check(
      html_rendition(std::string(10 * 1024 * 1024, 'A'), HtmlForm::fragment), false);
  // 10,485,760 characters fill 131,072 lines exactly, and the 131,071 line ends between them are
  // shown characters too. A full last line waits to wrap, so no empty line follows.
  EXPECT_EQ(r.shown.size(), 10u * 1024 * 1024 + 131071);
}

}  // namespace
