/*
 * Checks the chain from seed to category number and the read-then-rewrite cycle on the sequence
 * file. The plain tests call the generator and the mapping directly. The fixture tests run in a
 * fresh temporary directory with a fake clock and captured output, and look at run.category, the
 * bytes left on disk and the text shown. The generator's state is global, so each test that draws
 * numbers seeds it first, directly or through choose_random_category.
 */
#include "driver/category_choice.h"

#include <fcntl.h>
#include <sys/file.h>

#include "driver/driver_test_support.h"

namespace {

using driver_test::DriverTest;

// The pairs sit on both sides of each cut: 6 * 5461 = 32766 still divides to 0 and gives 1, while
// 6 * 5462 = 32772 divides to 1 and gives 2.
TEST(RandomChoice, MappingCutsTheRangeInSixths) {
  const struct {
    int r;
    int category;
  } cases[] = {{0, 1},     {5461, 1},  {5462, 2},  {10922, 2}, {10923, 3}, {16383, 3},
               {16384, 4}, {21845, 4}, {21846, 5}, {27306, 5}, {27307, 6}, {32767, 6}};
  for (const auto& c : cases) EXPECT_EQ(category_from_random(c.r), c.category) << c.r;
}

TEST(RandomChoice, GeneratorIsTheCLibraryFifteenBitSequence) {
  seed_random(1);
  const int expected[] = {16838, 5758, 10113, 17515, 31051};
  for (int e : expected) EXPECT_EQ(next_random(), e);
}

TEST(RandomChoice, GeneratorGivesEachCategoryItsShare) {
  seed_random(12345);
  int counts[7] = {};
  const int draws = 60000;
  for (int i = 0; i < draws; ++i) {
    int r = next_random();
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 32767);
    ++counts[category_from_random(r)];
  }
  // Slot 0 exists only so that categories can index the array directly; a count there would mean
  // the + 1 of the mapping was lost.
  EXPECT_EQ(counts[0], 0);
  // Each category should get about 10000 of the 60000 draws, with 1000 either way allowed.
  for (int c = 1; c <= 6; ++c) EXPECT_NEAR(counts[c], draws / 6, draws / 60) << c;
}

class RandomCategoryTest : public DriverTest {};

TEST_F(RandomCategoryTest, SeededFromTheLowSixteenBitsOfTheTime) {
  // The same low 16 bits give the same category; the draw follows the seed.
  for (int64_t t : {0x0, 0x1234, 0xFFFF}) {
    seed_random(static_cast<uint32_t>(t));
    const uint8_t expected = category_from_random(next_random());
    // These offsets change only bits above the low 16, so the mask in choose_random_category must
    // remove them and leave the draw the same.
    for (int64_t high : {int64_t{0}, int64_t{0x10000}, int64_t{0x7A5B0000}}) {
      clock.calendar = high + t;
      run.category = 0;
      choose_random_category();
      EXPECT_EQ(run.category, expected) << std::hex << clock.calendar;
    }
  }
}

struct SequenceCase {
  std::string content;
  int category;
  const char* rewritten;
};

class SequenceTest : public DriverTest {};

// A leading blank, tab or control code is not skipped, so " 3" counts as no digit and restarts the
// cycle at 1.
TEST_F(SequenceTest, ReadsTheFirstCharacterAndWritesTheNext) {
  const SequenceCase cases[] = {
      {"1", 1, "2"},
      {"3", 3, "4"},
      {"5", 5, "6"},
      {"6", 6, "1"},
      {"12", 1, "2"},
      {" 3", 0, "1"},
      {"a", 0, "1"},
      {"0", 0, "1"},
      {"7", 7, "1"},
      {"8", 8, "1"},
      {"9", 9, "1"},
      {"\t5", 0, "1"},
      {"", 0, "1"},
      {"4\r\n", 4, "5"},
      {"2\nmore lines\n", 2, "3"},
      {std::string(100, '4'), 4, "5"},  // only the first character counts
      {"\x01"
       "3",
       0, "1"},
  };
  for (const SequenceCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.content));
    write("SEQUENCE.NUM", c.content);
    // 99 is a value no input can produce, so a result of 0 must come from the call and not from an
    // earlier case.
    run.category = 99;
    advance_sequence();
    EXPECT_EQ(run.category, c.category);
    // Comparing the whole content shows that the rewrite truncates: "2\nmore lines\n" shrinks to
    // the single byte "3".
    EXPECT_EQ(read("SEQUENCE.NUM"), c.rewritten);
  }
  EXPECT_EQ(sink.text, "");
}

TEST_F(SequenceTest, SixRunsGoRoundOnce) {
  write("SEQUENCE.NUM", "1");
  for (int expected = 1; expected <= 6; ++expected) {
    advance_sequence();
    EXPECT_EQ(run.category, expected);
  }
  EXPECT_EQ(read("SEQUENCE.NUM"), "1");
}

TEST_F(SequenceTest, FoundWithoutRegardToCase) {
  write("Sequence.Num", "2");
  advance_sequence();
  EXPECT_EQ(run.category, 2);
  EXPECT_EQ(read("Sequence.Num"), "3");
  // The rewrite must go to the file that was read; a second file under the lower-case name would
  // split the sequence in two.
  EXPECT_FALSE(exists("sequence.num"));
}

TEST_F(SequenceTest, MissingFileEndsTheRunAndIsNotCreated) {
  // Without terminal flags the Ctrl-A colour codes produce no output, so the message can be
  // compared as plain text.
  session.term_flags = 0;
  EXPECT_EQ(exit_code_of([] { advance_sequence(); }), 1);
  EXPECT_EQ(sink.text, "\r\nError opening SEQUENCE.NUM\r\n");
  EXPECT_FALSE(exists("sequence.num"));
  EXPECT_FALSE(exists("SEQUENCE.NUM"));
}

TEST_F(SequenceTest, FileHeldByAnotherNodeForWritingEndsTheRun) {
  write("SEQUENCE.NUM", "2");
  // Another holder with a shared lock lets us read but never write.
  int holder = ::open((dir + "/SEQUENCE.NUM").c_str(), O_RDONLY);
  ASSERT_GE(holder, 0);
  // flock locks belong to the open file description, so this one conflicts with the later open
  // even inside the same process.
  ASSERT_EQ(::flock(holder, LOCK_SH | LOCK_NB), 0);
  EXPECT_EQ(exit_code_of([] { advance_sequence(); }), 1);
  ::close(holder);
  EXPECT_NE(sink.text.find("\nError opening sequence.num\n"), std::string::npos);
  // The digit survives, so a refused rewrite must not truncate the file first.
  EXPECT_EQ(read("SEQUENCE.NUM"), "2");
}

}  // namespace
