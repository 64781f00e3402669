/*
 * Feeds argument lists held in memory to the parser and compares the filled request, or the reason
 * for refusal, with what is expected. Accepted command lines are checked field by field, refused
 * ones by a part of their message, so wording may change around that part. Parsing sets fields
 * without first resetting them, which is why each parse gets a request of its own.
 */
#include "event/event_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/run_settings.h"

namespace {

// The entries with 0 show that the whole name must match: a missing letter, a trailing blank, two
// letters together or a category's number all fail.
TEST(EventCategory, LettersAndWordsInAnyCase) {
  const std::pair<const char*, uint8_t> cases[] = {{"P", CATEGORY_POSTERS},
                                                   {"p", CATEGORY_POSTERS},
                                                   {"posters", CATEGORY_POSTERS},
                                                   {"Downloaders", CATEGORY_DOWNLOADERS},
                                                   {"d", CATEGORY_DOWNLOADERS},
                                                   {"U", CATEGORY_UPLOADERS},
                                                   {"UPLOADERS", CATEGORY_UPLOADERS},
                                                   {"c", CATEGORY_CALLERS},
                                                   {"callers", CATEGORY_CALLERS},
                                                   {"$", CATEGORY_CREDITS},
                                                   {"credits", CATEGORY_CREDITS},
                                                   {"m", CATEGORY_MINUTES},
                                                   {"MiNuTeS", CATEGORY_MINUTES},
                                                   {"", 0},
                                                   {"R", 0},
                                                   {"S", 0},
                                                   {"poster", 0},
                                                   {"posters ", 0},
                                                   {"PD", 0},
                                                   {"1", 0}};
  // The name is streamed so that a failure tells which row of the table it came from.
  for (const auto& [name, category] : cases) EXPECT_EQ(event_category(name), category) << name;
}

// Options stand before, between and after the positional arguments here, and the FILE after
// --titles must not be counted as a bulletin.
TEST(EventCommandLine, ReadsOptionsUserFileLevelAndBulletinsInOrder) {
  EventRequest r;
  std::string error;
  // An ASSERT, because the fields checked below mean nothing once parsing has failed; the message
  // then shows the parser's reason.
  ASSERT_TRUE(parse_event_command_line(
      {"--quiet", "/sbbs/data/user/user.dat", "89", "posters=/sbbs/text/bullet1", "--titles",
       "T.TXT", "$=credits", "m=/x/min=utes", "--html", "--mono"},
      r, error))
      << error;
  EXPECT_TRUE(r.quiet);
  EXPECT_TRUE(r.html);
  EXPECT_TRUE(r.mono);
  EXPECT_EQ(r.titles_path, "T.TXT");
  EXPECT_EQ(r.user_file, "/sbbs/data/user/user.dat");
  EXPECT_EQ(r.skip_level, 89);
  // The count has to hold before the elements are indexed, or a short list would be read past its
  // end.
  ASSERT_EQ(r.bulletins.size(), 3u);
  EXPECT_EQ(r.bulletins[0].category, CATEGORY_POSTERS);
  EXPECT_EQ(r.bulletins[0].outbase, "/sbbs/text/bullet1");
  EXPECT_EQ(r.bulletins[1].category, CATEGORY_CREDITS);
  EXPECT_EQ(r.bulletins[1].outbase, "credits");
  // Only the first '=' parts the category from the path.
  EXPECT_EQ(r.bulletins[2].category, CATEGORY_MINUTES);
  EXPECT_EQ(r.bulletins[2].outbase, "/x/min=utes");
}

// Without the "--", "-user.dat" would be refused as an unknown option. "c=-b" needs no such help,
// since its dash is not the first character. Level 0 is the lowest accepted.
TEST(EventCommandLine, DefaultsAndTheEndOfOptions) {
  EventRequest r;
  std::string error;
  ASSERT_TRUE(
      parse_event_command_line({"--titles=My.txt", "--", "-user.dat", "0", "c=-b"}, r, error))
      << error;
  EXPECT_FALSE(r.quiet || r.html || r.mono || r.help || r.version);
  EXPECT_EQ(r.titles_path, "My.txt");
  EXPECT_EQ(r.user_file, "-user.dat");
  EXPECT_EQ(r.skip_level, 0);
  ASSERT_EQ(r.bulletins.size(), 1u);
  EXPECT_EQ(r.bulletins[0].outbase, "-b");

  // A fresh request, as `r` still holds "My.txt" and would hide the default title file. 32767 is
  // the highest level accepted; 32768 is among the refused cases below.
  EventRequest d;
  ASSERT_TRUE(parse_event_command_line({"U.DAT", "32767", "p=x"}, d, error)) << error;
  EXPECT_EQ(d.titles_path, "TITLES.TXT");
  EXPECT_EQ(d.skip_level, 32767);
}

// Both forms of the option are read, the FILE as the next argument and after '='. In the first,
// --check follows the FILE and must still be seen as an option of its own.
TEST(EventCommandLine, TheSettingsFileTakesTheBulletinsPlace) {
  EventRequest r;
  std::string error;
  ASSERT_TRUE(parse_event_command_line({"--quiet", "--settings", "cfg/v.ini", "--check"}, r, error))
      << error;
  EXPECT_EQ(r.settings_path, "cfg/v.ini");
  EXPECT_TRUE(r.check);
  EXPECT_TRUE(r.quiet);
  EXPECT_TRUE(r.bulletins.empty());
  // Starts anew because `check` is already true in `r`, and parsing would not set it back to
  // false.
  EventRequest s;
  ASSERT_TRUE(parse_event_command_line({"--settings=/etc/v.ini"}, s, error)) << error;
  EXPECT_EQ(s.settings_path, "/etc/v.ini");
  EXPECT_FALSE(s.check);
}

// "--no-such" would be refused if it were reached, so success proves that reading stopped at
// --help. Neither call names a user file, which shows that the later checks are skipped too.
TEST(EventCommandLine, HelpAndVersionEndTheReading) {
  EventRequest h;
  std::string error;
  ASSERT_TRUE(parse_event_command_line({"--help", "--no-such"}, h, error));
  EXPECT_TRUE(h.help);
  EventRequest v;
  ASSERT_TRUE(parse_event_command_line({"--version"}, v, error));
  EXPECT_TRUE(v.version);
}

TEST(EventCommandLine, UsageErrorsNameTheirCause) {
  // One character more than a path may have, so the limit is tested at its edge. The expected
  // messages below spell out 127 and must change if PATH_MAX_CHARS does.
  const std::string long_path(PATH_MAX_CHARS + 1, 'a');
  struct Case {
    std::vector<std::string> args;
    const char* reason;  // a part of the message
  };
  // Some reasons depend on the order of the checks. "-1" starts with a dash and so fails as an
  // option before it is looked at as a level, while "" gets as far as the level check. "--titles"
  // before "--settings=v.ini" is refused just as "--html" after it is, because the conflict is
  // looked for once all arguments are read.
  const Case cases[] = {
      {{}, "no USERFILE"},
      {{"U.DAT"}, "no SKIP_LEVEL"},
      {{"U.DAT", "89"}, "no bulletin asked for"},
      {{"--frobnicate", "U.DAT", "89", "p=b"}, "unknown option '--frobnicate'"},
      {{"-q", "U.DAT", "89", "p=b"}, "unknown option '-q'"},
      {{"U.DAT", "89", "p=b", "--titles"}, "--titles needs a FILE"},
      {{"--settings"}, "--settings needs a FILE"},
      {{"--settings="}, "--settings needs a FILE"},
      {{"--settings", "v.ini", "U.DAT"}, "--settings takes no USERFILE"},
      {{"--settings", "v.ini", "--html"}, "are settings of the file"},
      {{"--titles", "T.TXT", "--settings=v.ini"}, "are settings of the file"},
      {{"--check", "U.DAT", "89", "p=b"}, "--check needs --settings FILE"},
      {{"--titles=", "U.DAT", "89", "p=b"}, "--titles needs a FILE"},
      {{"U.DAT", "eighty", "p=b"}, "SKIP_LEVEL 'eighty'"},
      {{"U.DAT", "-1", "p=b"}, "unknown option '-1'"},
      {{"U.DAT", "89x", "p=b"}, "SKIP_LEVEL '89x'"},
      {{"U.DAT", "", "p=b"}, "SKIP_LEVEL ''"},
      {{"U.DAT", "32768", "p=b"}, "SKIP_LEVEL '32768'"},
      {{"U.DAT", "89", "bullet1"}, "'bullet1' is not CATEGORY=OUTBASE"},
      {{"U.DAT", "89", "r=bullet1"}, "unknown category 'r'"},
      {{"U.DAT", "89", "=bullet1"}, "unknown category ''"},
      {{"U.DAT", "89", "p="}, "no OUTBASE in 'p='"},
      {{"U.DAT", "89", "p=" + long_path}, "OUTBASE longer than 127"},
      {{long_path, "89", "p=b"}, "USERFILE longer than 127"},
      {{"U.DAT", "89", "p=text/b1", "d=text/b1"}, "text/b1 is asked for twice"},
      // Names are matched without regard to case, and "./" changes nothing.
      {{"U.DAT", "89", "p=text/b1", "d=TEXT/B1"}, "asked for twice"},
      {{"U.DAT", "89", "p=text/b1", "d=./text//b1"}, "asked for twice"},
  };
  for (const Case& c : cases) {
    // Declared inside the loop so that no case inherits a settings path, flag or bulletin from the
    // one before, which could change the reason given.
    EventRequest r;
    std::string error;
    EXPECT_FALSE(parse_event_command_line(c.args, r, error)) << c.reason;
    // Looks for the reason anywhere in the message, and prints the whole message when it is
    // absent.
    EXPECT_NE(error.find(c.reason), std::string::npos) << "got: " << error;
  }
}

}  // namespace
