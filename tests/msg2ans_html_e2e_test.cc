// The converter's other renditions, run as a sysop runs them: msg2ans --html,
// --html --fragment, --mono, --help and --version.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter_fixture.h"
#include "e2e_support.h"
#include "html_check/html_check.h"

namespace {

class Msg2ansHtmlE2e : public e2e::ConverterFixture {};

// A bulletin's start: an empty line, a bright cyan title with a box
// character, a line end, a coloured value, and markup characters.
const std::string BULLETIN = e2e::caret("\r\n^Ah^Ac  Top <Ten> \xb3\r\n^An^Ar^A4 10 & ^An\r\n");

// Its <pre> block: the parser drops the first LF after <pre>, so the empty
// line is the second; bright cyan is f11, red on blue "f4 b1"; CP437 B3h is
// U+2502 (E2 94 82).
const std::string BULLETIN_BLOCK =
    "<pre class=\"vostrel-bulletin\">\n"
    "\n"
    "<span class=\"f11\">  Top &lt;Ten&gt; \xe2\x94\x82</span>\n"
    "<span class=\"f4 b1\"> 10 &amp; </span>\n"
    "</pre>\n";

TEST_F(Msg2ansHtmlE2e, HtmlWritesAWholePageAroundTheBlock) {
  e2e::write_file(dir + "/BULL.ASC", BULLETIN);
  e2e::write_file(dir + "/BULL.HTM", std::string(100000, 'o'));  // an older, longer page
  e2e::RunResult r = convert({"--html", "BULL.ASC", "BULL.HTM"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  std::string page = e2e::read_file(dir + "/BULL.HTM");
  EXPECT_EQ(
      page.rfind("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n", 0), 0u)
      << page;
  EXPECT_NE(page.find("<title>Top &lt;Ten&gt; \xe2\x94\x82</title>"), std::string::npos);
  EXPECT_NE(page.find("\n<body>\n" + BULLETIN_BLOCK + "</body>\n</html>\n"), std::string::npos)
      << page;
  // The VGA colours of the two attributes, and the blinking rule.
  EXPECT_NE(page.find("pre.vostrel-bulletin .f11 { color: #55ffff; }"), std::string::npos);
  EXPECT_NE(page.find("pre.vostrel-bulletin .f4 { color: #aa0000; }"), std::string::npos);
  EXPECT_NE(page.find("pre.vostrel-bulletin .b1 { background-color: #0000aa; }"),
            std::string::npos);
  EXPECT_NE(page.find("pre.vostrel-bulletin .k { animation: vostrel-blink"), std::string::npos);
  EXPECT_EQ(html_check::check(page, true).problem, "");
}

TEST_F(Msg2ansHtmlE2e, FragmentIsTheScopedStyleAndTheBlockAlone) {
  e2e::write_file(dir + "/BULL.ASC", BULLETIN);
  e2e::RunResult r = convert({"--html", "--fragment", "BULL.ASC", "SIDE.HTM"});
  EXPECT_EQ(r.exit_code, 0);
  std::string fragment = e2e::read_file(dir + "/SIDE.HTM");
  EXPECT_EQ(fragment.rfind("<style>\npre.vostrel-bulletin {", 0), 0u) << fragment;
  size_t style_end = fragment.find("</style>\n");
  ASSERT_NE(style_end, std::string::npos);
  EXPECT_EQ(fragment.substr(style_end), "</style>\n" + BULLETIN_BLOCK);
  EXPECT_EQ(html_check::check(fragment, false).problem, "");
}

TEST_F(Msg2ansHtmlE2e, MonoWritesWhatAMonochromeTerminalGets) {
  // Red alone sends nothing; the blue background is grey behind black; high
  // intensity stays; the normal attribute ends the text.
  e2e::write_file(dir + "/BULL.ASC", e2e::caret("^ArRed ^A4Back^Ah!\r\n"));
  e2e::RunResult r = convert({"--mono", "BULL.ASC", "BULL.MON"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(e2e::read_file(dir + "/BULL.MON"), "Red \x1b[30m\x1b[47mBack\x1b[1m!\r\n\x1b[0m");

  r = convert({"--html", "--mono", "BULL.ASC", "BULL.HTM"});
  EXPECT_EQ(r.exit_code, 0);
  std::string page = e2e::read_file(dir + "/BULL.HTM");
  EXPECT_NE(
      page.find("<pre class=\"vostrel-bulletin\">\nRed <span class=\"f0 b7\">Back</span><span "
                "class=\"f8 b7\">!</span>\n</pre>"),
      std::string::npos)
      << page;
}

TEST_F(Msg2ansHtmlE2e, HelpAndVersionGoToStandardOutput) {
  e2e::RunResult r = convert({"--version"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, std::string("msg2ans ") + VOSTREL_VERSION + "\n");
  EXPECT_EQ(r.err, "");
  r = convert({"--help"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out.rfind("usage: msg2ans [--html [--fragment]] [--mono] IN OUT\n", 0), 0u) << r.out;
  for (const char* option : {"--mono", "--html", "--fragment", "--version"})
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
  EXPECT_EQ(r.err, "");
}

TEST_F(Msg2ansHtmlE2e, UsageErrorsWriteNothing) {
  e2e::write_file(dir + "/BULL.ASC", "text");
  const std::vector<std::string> cases[] = {
      {"--colour", "BULL.ASC", "OUT"}, {"--fragment", "BULL.ASC", "OUT"},
      {"--html", "BULL.ASC"},          {"--mono", "BULL.ASC", "OUT", "MORE"},
      {"-html", "BULL.ASC", "OUT"},
  };
  for (const auto& args : cases) {
    e2e::RunResult r = convert(args);
    EXPECT_EQ(r.exit_code, 2) << ::testing::PrintToString(args);
    EXPECT_NE(r.err.find("usage: msg2ans"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(e2e::file_exists(dir + "/OUT"));
  }
}

TEST_F(Msg2ansHtmlE2e, BadInputGivesASoundPageEveryTime) {
  const struct {
    const char* what;
    std::string coded;
  } cases[] = {
      {"NUL bytes", std::string("a\0\0b\0", 5)},
      {"unknown codes", e2e::caret("^Az^A!^A9^A?<x>")},
      {"a Ctrl-A at the end", e2e::caret("^Ahbright^A")},
      {"escape bytes of its own", "\x1b[31m\x1b[2J\x1b[?1049h\x1b]0;title\x07<&>\x1b"},
      {"10 MB without a line end", std::string(10 * 1024 * 1024, '\xdb')},
  };
  for (const auto& c : cases) {
    e2e::write_file(dir + "/BAD.ASC", c.coded);
    for (bool page : {true, false}) {
      e2e::RunResult r = page ? convert({"--html", "BAD.ASC", "BAD.HTM"})
                              : convert({"--html", "--fragment", "BAD.ASC", "BAD.HTM"});
      EXPECT_EQ(r.exit_code, 0) << c.what;
      EXPECT_EQ(html_check::check(e2e::read_file(dir + "/BAD.HTM"), page).problem, "") << c.what;
    }
  }
}

TEST_F(Msg2ansHtmlE2e, MissingInputLeavesTheOldPage) {
  e2e::write_file(dir + "/BULL.HTM", "old page");
  e2e::RunResult r = convert({"--html", "NONE.ASC", "BULL.HTM"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("NONE.ASC"), std::string::npos);
  EXPECT_EQ(e2e::read_file(dir + "/BULL.HTM"), "old page");
}

}  // namespace
