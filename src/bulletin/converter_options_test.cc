/*
 * Checks the command line parser through a helper that builds an argv as main would get it. Tables
 * of argument lists cover accepted conversions and usage errors, and a separate test covers help
 * and version, which need no files.
 */
#include "bulletin/converter_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Parsed {
  bool ok;
  ConverterOptions options;
  std::string error;
};

Parsed parse(std::vector<std::string> args) {
  // The program name goes in before the pointers are taken, because an insertion may move the
  // strings and leave the pointers dangling.
  args.insert(args.begin(), "msg2ans");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  // argv ends with a null pointer, as main's does; argc is taken from args and so does not count
  // it.
  argv.push_back(nullptr);
  Parsed p;
  p.ok = parse_converter_options(static_cast<int>(args.size()), argv.data(), p.options, p.error);
  return p;
}

TEST(ConverterOptionsTest, ReadsTheRenditionAndTheTwoFiles) {
  const struct {
    std::vector<std::string> args;
    bool html, fragment, mono;
    const char* in;
    const char* out;
  } cases[] = {
      {{"B.ASC", "B.ANS"}, false, false, false, "B.ASC", "B.ANS"},
      {{"--mono", "B.ASC", "B.MON"}, false, false, true, "B.ASC", "B.MON"},
      {{"--html", "B.ASC", "B.HTM"}, true, false, false, "B.ASC", "B.HTM"},
      {{"B.ASC", "--fragment", "B.HTM", "--html"}, true, true, false, "B.ASC", "B.HTM"},
      {{"--html", "--mono", "B.ASC", "B.HTM"}, true, false, true, "B.ASC", "B.HTM"},
      // The bulletin writer's names may begin with '-'; after "--" even with "--".
      {{"-b.ASC", "-b.ANS"}, false, false, false, "-b.ASC", "-b.ANS"},
      {{"--", "--b.ASC", "-"}, false, false, false, "--b.ASC", "-"},
  };
  for (const auto& c : cases) {
    // Each case starts from fresh options, so a flag set by one cannot leak into the next.
    Parsed p = parse(c.args);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.options.html, c.html);
    EXPECT_EQ(p.options.fragment, c.fragment);
    EXPECT_EQ(p.options.mono, c.mono);
    EXPECT_EQ(p.options.in_path, c.in);
    EXPECT_EQ(p.options.out_path, c.out);
  }
}

TEST(ConverterOptionsTest, HelpAndVersionNeedNoFiles) {
  EXPECT_TRUE(parse({"--help"}).options.help);
  EXPECT_TRUE(parse({"--version"}).options.version);
  // Parsing stops at the first unknown option, so the --help after it is not even read.
  Parsed p = parse({"--bogus-not", "--help"});
  EXPECT_FALSE(p.ok);  // an unknown option is an error whatever else is asked
}

TEST(ConverterOptionsTest, RefusesWhatIsNotAConversion) {
  const std::vector<std::string> cases[] = {
      {},
      {"IN"},
      {"IN", "OUT", "MORE"},
      {"--html"},
      {"--fragment", "IN", "OUT"},
      {"--colour", "IN", "OUT"},
      {"--HTML", "IN", "OUT"},
  };
  for (const auto& args : cases) {
    Parsed p = parse(args);
    EXPECT_FALSE(p.ok) << ::testing::PrintToString(args);
    EXPECT_FALSE(p.error.empty());
    // The converter prints the error after its own name and adds the line end itself, so the
    // message must hold none.
    EXPECT_EQ(p.error.find('\n'), std::string::npos);
  }
}

}  // namespace
