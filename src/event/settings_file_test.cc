// The settings file: what each key gives, defaults and sections, paths from
// the file's directory, and every settings error with its line.
#include "event/settings_file.h"

#include <gtest/gtest.h>

#include <string>

#include "event/event_categories.h"

namespace {

// Parses text the parser must accept. A refusal fails the test with the parser's own message but
// does not stop it. The default path matters: relative names in the expectations start from its
// directory, /bbs/xtrn.
EventSettings parsed(const std::string& text, const std::string& path = "/bbs/xtrn/v.ini") {
  EventSettings settings;
  std::string error;
  EXPECT_TRUE(parse_settings(text, path, settings, error)) << error;
  return settings;
}

TEST(SettingsFile, TopKeysAreDefaultsThatSectionsOverrideAndExclusionsAddTo) {
  EventSettings s = parsed(
      "; the board's lists\r\n"
      "USER_FILE = ../../data/user/user.tab\r\n"
      "  # a comment after blanks\r\n"
      "places=25\r\n"
      "skip_level = 80\r\n"
      "exclude = Sysop, guest  ,\r\n"
      "Vacant = ^AkVacant\r\n"
      "\r\n"
      "[ Monthly posters ]\r\n"
      "category = Posts\r\n"
      "out = text/pm\r\n"
      "period = Last   Month\r\n"
      "Exclude = A Name Longer Than Twenty-five Characters\r\n"
      "exclude_flags2 = x Z\r\n"
      "totals = YES\r\n"
      "renditions = json htm,mon\r\n"
      "title = ^Ah^AyTop Posters\r\n"
      "[b]\n"
      "category = $\n"
      "out = /abs/top_cr\n"
      "places = 1\n");
  // The file's directory is put in front as it stands; the ".." steps are kept in the string, not
  // folded.
  EXPECT_EQ(s.user_file, "/bbs/xtrn/../../data/user/user.tab");
  EXPECT_EQ(s.titles, "/bbs/xtrn/TITLES.TXT");
  // With no snapshot path given, the directory itself is the answer, without a closing slash.
  EXPECT_EQ(s.snapshots, "/bbs/xtrn");
  ASSERT_EQ(s.bulletins.size(), 2u);
  const BulletinSettings& a = s.bulletins[0];
  EXPECT_EQ(a.name, "Monthly posters");
  // Comments and blank lines count: the section header follows eight lines, two of them comments
  // and one empty.
  EXPECT_EQ(a.line, 9u);
  EXPECT_EQ(a.category, CATEGORY_POSTERS);
  EXPECT_EQ(a.outbase, "/bbs/xtrn/text/pm");
  // Taken from the top key, as the section names no places; section b below has its own value of
  // 1.
  EXPECT_EQ(a.places, 25);
  EXPECT_EQ(a.skip_level, 80);
  // Neither letter case nor the run of blanks between the two words matters.
  EXPECT_EQ(a.period, (Period{PeriodKind::kMonth, true}));
  // Cut at 25 characters and cleaned as the user file's names are.
  EXPECT_EQ(a.exclude, (std::vector<std::string>{"SYSOP", "GUEST", "A NAME LONGER THAN TWENTY"}));
  // The key's number is one more than the index, so exclude_flags2 fills element 1. Small letters
  // count as capitals: x sets bit 23 and Z bit 25.
  EXPECT_EQ(a.exclude_flags[1], (1u << ('X' - 'A')) | (1u << ('Z' - 'A')));
  EXPECT_EQ(a.exclude_flags_line, 14u);
  // The two characters ^A in the settings become the single byte 0x01, and the k after it stays.
  EXPECT_EQ(a.vacant, "\x01kVacant");
  EXPECT_TRUE(a.totals);
  // The label has a default, so totals = YES is enough to get a labelled row.
  EXPECT_EQ(a.totals_label, "Total");
  EXPECT_TRUE(a.title_given);
  EXPECT_EQ(a.title, "\x01h\x01yTop Posters");
  // A renditions list replaces the default set instead of adding to it: ans is on in section b,
  // which gives no list, and off here.
  EXPECT_FALSE(a.renditions.ans);
  EXPECT_TRUE(a.renditions.htm && a.renditions.mon && a.renditions.json);
  const BulletinSettings& b = s.bulletins[1];
  EXPECT_EQ(b.category, CATEGORY_CREDITS);
  // A path that starts with a slash is not joined to the directory.
  EXPECT_EQ(b.outbase, "/abs/top_cr");
  EXPECT_EQ(b.places, 1);
  EXPECT_EQ(b.period, Period{});
  // Section a's own name must not leak here: a section adds to its own copy of the top exclusions.
  EXPECT_EQ(b.exclude, (std::vector<std::string>{"SYSOP", "GUEST"}));
  EXPECT_EQ(b.exclude_flags[1], 0u);
  EXPECT_FALSE(b.totals);
  EXPECT_FALSE(b.title_given);
  EXPECT_TRUE(b.renditions.ans);
  EXPECT_FALSE(b.renditions.json);
}

TEST(SettingsFile, DefaultsOfAFileInTheCurrentDirectory) {
  // A path with no directory part must leave names bare, with no slash in front, while the
  // snapshot directory, which cannot be an empty name, becomes ".".
  EventSettings s = parsed("user_file = USER.DAT\n[a]\ncategory = minutes\nout = m\n", "v.ini");
  EXPECT_EQ(s.user_file, "USER.DAT");
  EXPECT_EQ(s.titles, "TITLES.TXT");
  EXPECT_EQ(s.snapshots, ".");
  // What a section gets when neither it nor the top keys say otherwise.
  EXPECT_EQ(s.bulletins[0].skip_level, 90);
  EXPECT_EQ(s.bulletins[0].places, 10);
  EXPECT_EQ(s.bulletins[0].outbase, "m");
}

TEST(SettingsFile, EveryCategoryWordAndEveryPeriod) {
  // The numbers are the category codes the rest of the program uses. Several words may give one
  // code, as posts and p both give 1, and letter case is ignored.
  const std::pair<const char*, uint8_t> categories[] = {
      {"posts", 1},          {"downloads", 2},         {"uploads", 3}, {"logons", 4},
      {"credits", 5},        {"minutes", 6},           {"emails", 7},  {"feedback", 8},
      {"files_uploaded", 9}, {"FILES_DOWNLOADED", 10}, {"p", 1},       {"D", 2},
      {"Uploaders", 3},      {"callers", 4},           {"$", 5},       {"m", 6}};
  for (const auto& [word, category] : categories) {
    EventSettings s = parsed(std::string("user_file=u\n[a]\nout=o\ncategory=") + word + "\n");
    EXPECT_EQ(s.bulletins[0].category, category) << word;
  }
  // The flag is true for the period before the current one. A tab parts the words as well as a
  // blank does.
  const std::pair<const char*, Period> periods[] = {
      {"all", {PeriodKind::kAll, false}},       {"day", {PeriodKind::kDay, false}},
      {"week", {PeriodKind::kWeek, false}},     {"month", {PeriodKind::kMonth, false}},
      {"year", {PeriodKind::kYear, false}},     {"last day", {PeriodKind::kDay, true}},
      {"last week", {PeriodKind::kWeek, true}}, {"LAST\tmonth", {PeriodKind::kMonth, true}},
      {"last year", {PeriodKind::kYear, true}}};
  for (const auto& [word, period] : periods) {
    EventSettings s =
        parsed(std::string("user_file=u\n[a]\nout=o\ncategory=p\nperiod=") + word + "\n");
    EXPECT_EQ(s.bulletins[0].period, period) << word;
  }
}

TEST(SettingsFile, EachSettingsErrorNamesTheFileAndTheLine) {
  const std::string head = "user_file = USER.DAT\n";  // line 1
  // Number cases sit just outside the range, such as 0 and 101 for places. A section that lacks a
  // key is reported at its header, even when the next section has begun. Outputs are compared
  // without regard to case or a leading "./", so top and ./TOP clash, and the later one is blamed.
  // What the whole file lacks is reported at its last line.
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {head + "plcaes = 10\n", "v.ini:2: unknown key 'plcaes'"},
      {head + "[a]\ncategory = p\nout = o\nplaces = 0\n",
       "v.ini:5: bad value '0' for places (a number 1 to 100)"},
      {head + "places = 101\n", "v.ini:2: bad value '101' for places (a number 1 to 100)"},
      {head + "places = ten\n", "v.ini:2: bad value 'ten' for places (a number 1 to 100)"},
      {head + "places =\n", "v.ini:2: bad value '' for places (a number 1 to 100)"},
      {head + "skip_level = 32768\n",
       "v.ini:2: bad value '32768' for skip_level (a number 0 to 32767)"},
      {head + "skip_level = -1\n", "v.ini:2: bad value '-1' for skip_level (a number 0 to 32767)"},
      {head + "totals = maybe\n", "v.ini:2: bad value 'maybe' for totals (yes or no)"},
      {head + "renditions = ans, pdf\n",
       "v.ini:2: bad value 'ans, pdf' for renditions (any of ans, htm, mon, json)"},
      {head + "exclude_flags3 = A1\n",
       "v.ini:2: bad value 'A1' for exclude_flags3 (letters A to Z)"},
      {head + "vacant = 12345678901234567890123456\n",
       "v.ini:2: bad value '12345678901234567890123456' for vacant (at most 25 characters)"},
      {head + "[a]\ncategory = p\nout = o\nperiod = fortnight\n",
       "v.ini:5: unknown period 'fortnight'"},
      {head + "[a]\ncategory = p\nout = o\nperiod = last all\n",
       "v.ini:5: unknown period 'last all'"},
      {head + "[a]\ncategory = winners\n", "v.ini:3: unknown category 'winners'"},
      {head + "[first]\nout = o\n", "v.ini:2: section 'first' has no category"},
      {head + "[first]\ncategory = p\n[second]\ncategory = c\nout = o\n",
       "v.ini:2: section 'first' has no out"},
      {head + "[a]\ncategory = p\nout = top\n[b]\ncategory = c\nout = ./TOP\n",
       "v.ini:7: the bulletin ./TOP is the out of section 'a' too"},
      {head + "[a]\ncategory = p\nout = o\nuser_file = x\n",
       "v.ini:5: 'user_file' belongs before the first section"},
      {head + "category = p\n", "v.ini:2: 'category' belongs in a section"},
      {head + "[]\n", "v.ini:2: a section needs a name"},
      {head + "[a\n", "v.ini:2: '[a' is not a [section]"},
      {head + "just words\n", "v.ini:2: 'just words' is not key = value"},
      {"[a]\ncategory = p\nout = o\n", "v.ini:3: no user_file given"},
      {head, "v.ini:1: no [section]: no bulletin asked for"},
  };
  for (const auto& c : cases) {
    EventSettings settings;
    std::string error;
    // Both must hold: the parser refuses the text, and the message matches to the letter, with the
    // value quoted as it was written.
    EXPECT_FALSE(parse_settings(c.text, "v.ini", settings, error)) << c.text;
    EXPECT_EQ(error, c.message) << c.text;
  }
}

TEST(SettingsFile, WhatOnlyUserTabHasIsASettingsErrorOnAUserDatBoard) {
  const struct {
    std::string text;
    std::string message;  // empty: none
  } cases[] = {
      {"user_file = U\n[a]\ncategory = p\nout = o\n[b]\ncategory = emails\nout = e\n",
       "v.ini:6: category 'emails' needs a user.tab board; U is a USER.DAT"},
      {"user_file = U\nexclude_flags4 = S\n[a]\ncategory = p\nout = o\n",
       "v.ini:2: exclude_flags needs a user.tab board; U is a USER.DAT"},
      {"user_file = U\n[a]\ncategory = p\nout = o\nexclude_flags1 = \n", ""},
  };
  for (const auto& c : cases) {
    // The parser accepts these texts, since it does not know the kind of board; the separate check
    // then refuses them.
    EventSettings settings = parsed(c.text, "v.ini");
    std::string error;
    EXPECT_EQ(check_user_dat_settings(settings, error), c.message.empty()) << c.text;
    // The check must leave the message empty when it passes.
    EXPECT_EQ(error, c.message);
  }
}

}  // namespace
