#include "ranking/user_tab_split.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "ranking/user_tab.h"
#include "ranking/user_tab_split_check.h"

namespace {

// A record of the given fields, each followed by a TAB, TABs to byte 998
// and LF at 999.
std::string tab_record(const std::vector<std::string>& fields) {
  std::string line;
  for (const std::string& f : fields) line += f + '\t';
  line.resize(USER_TAB_LINE_END, '\t');
  return line + '\n';
}

// The record split one byte at a time: what every kernel must give.
std::vector<std::string> split_bytewise(const std::string& record) {
  std::vector<std::string> fields(1);
  for (size_t i = 0; i < USER_TAB_LINE_END && record[i] != '\0'; ++i) {
    if (record[i] == '\t') {
      fields.emplace_back();
    } else {
      fields.back() += record[i];
    }
  }
  fields.resize(USER_TAB_FIELDS_READ);
  return fields;
}

// A record of random make-up, one of several kinds that stress the split:
// random bytes with TABs sparse to dense (runs of them across the 64-byte
// blocks), fields of random widths with fields missing at the end, a block
// or all of TABs, no TAB at all; any of them may hold a NUL or lack its LF.
std::string random_record(std::mt19937& random) {
  auto pick = [&random](size_t n) {
    return std::uniform_int_distribution<size_t>(0, n - 1)(random);
  };
  static const char ALPHABET[] = "0123456789 az\x81\xFF\t\t\t";
  std::string record;
  switch (pick(5)) {
    case 0:
    case 1: {
      static const size_t TAB_RARITY[] = {60, 3, 3, 1};  // 1: every TAB kept
      const size_t rarity = TAB_RARITY[pick(4)];
      while (record.size() < USER_TAB_LINE_END) {
        char c = ALPHABET[pick(sizeof ALPHABET - 1)];
        if (c == '\t' && pick(rarity) != 0) c = 'x';
        record += c;
      }
      break;
    }
    case 2: {
      const size_t fields = pick(72);
      for (size_t f = 0; f < fields && record.size() < USER_TAB_LINE_END; ++f) {
        size_t width = pick(4) == 0 ? 0 : pick(12);
        if (pick(20) == 0) width = 30 + pick(300);
        for (size_t k = 0; k < width; ++k) record += static_cast<char>('a' + pick(26));
        record += '\t';
      }
      break;
    }
    case 3: {  // TABs, with a stretch of text somewhere
      record.assign(USER_TAB_LINE_END, '\t');
      const size_t from = pick(USER_TAB_LINE_END);
      const size_t width = pick(3) == 0 ? 0 : pick(200);
      for (size_t k = from; k < from + width && k < USER_TAB_LINE_END; ++k) record[k] = 'q';
      break;
    }
    default:
      record.assign(USER_TAB_LINE_END, '7');
      break;
  }
  record.resize(USER_TAB_LINE_END, '\t');
  if (pick(4) == 0) record[pick(USER_TAB_LINE_END)] = '\0';
  if (pick(30) == 0) record[pick(USER_TAB_LINE_END)] = '\0';
  return record + (pick(10) == 0 ? ALPHABET[pick(sizeof ALPHABET - 1)] : '\n');
}

bool every_processor() { return true; }

// Each kernel, with what it needs of the processor.
struct Kernel {
  const char* name;
  UserTabSplit split;
  bool (*runs_here)();
  const char* needs;
};

// Named by their names in a failure.
void PrintTo(const Kernel& kernel, std::ostream* out) { *out << kernel.name; }

const Kernel KERNELS[] = {
    {"bytes", split_user_tab_bytes, every_processor, ""},
    {"portable", split_user_tab_portable, every_processor, ""},
#if VOSTREL_USER_TAB_SPLIT_X86
    {"sse2", split_user_tab_sse2, every_processor, ""},
    {"avx2", split_user_tab_avx2, can_split_with_avx2, "AVX2 and POPCNT"},
    {"deposit", split_user_tab_deposit, can_split_with_deposit, "AVX2, POPCNT, BMI1 and BMI2"},
#endif
};

class UserTabSplitKernel : public testing::TestWithParam<Kernel> {
 protected:
  void SetUp() override {
    if (!GetParam().runs_here())
      GTEST_SKIP() << "the " << GetParam().name << " kernel needs " << GetParam().needs
                   << ", which this processor lacks";
  }

  // Views into `record`, which must outlive them.
  UserTabFields split(const std::string& record, uint64_t wanted = USER_TAB_EVERY_FIELD) {
    UserTabFields fields;
    GetParam().split(record.data(), fields, wanted);
    return fields;
  }
};

TEST_P(UserTabSplitKernel, SplitsOnEveryTabUpToTheFirstNul) {
  std::string record = tab_record({"7", "Al\xE9 \x84", "", "x"});
  UserTabFields f = split(record);
  EXPECT_EQ(f.field[0], "7");
  EXPECT_EQ(f.field[1], "Al\xE9 \x84");  // bytes above 7Fh kept as they are
  EXPECT_EQ(f.field[2], "");
  EXPECT_EQ(f.field[3], "x");
  for (size_t i = 4; i < USER_TAB_FIELDS_READ; ++i) EXPECT_EQ(f.field[i], "") << i;

  // A NUL ends the data: the field it is in stops there, later ones are empty.
  std::vector<std::string> many(60, "9");
  many[20] = std::string("ab\0cd", 5);
  record = tab_record(many);
  f = split(record);
  EXPECT_EQ(f.field[19], "9");
  EXPECT_EQ(f.field[20], "ab");
  EXPECT_EQ(f.field[21], "");
  EXPECT_EQ(f.field[56], "");

  // With no TAB at all, field 0 is every byte before the LF place.
  std::string no_tab(999, 'z');
  record = no_tab + "\n";
  f = split(record);
  EXPECT_EQ(f.field[0], no_tab);
  EXPECT_EQ(f.field[1], "");

  // A field that reaches byte 998 ends there; the LF place is never text.
  record = "1\t" + std::string(997, 'y') + "\t";
  f = split(record);
  EXPECT_EQ(f.field[1], std::string(997, 'y'));
  EXPECT_EQ(f.field[2], "");

  // The credits in the last block, which shares bytes with the one before.
  std::vector<std::string> late(USER_TAB_FIELDS_READ, "");
  late[0] = std::string(930, 'a');
  late[USER_TAB_CREDITS_FIELD] = "123";
  record = tab_record(late);
  f = split(record, user_tab_field_bit(USER_TAB_CREDITS_FIELD));
  EXPECT_EQ(f.field[USER_TAB_CREDITS_FIELD], "123");

  // Fields at every alignment of the blocks.
  for (size_t width = 0; width < 20; ++width) {
    std::vector<std::string> fields(USER_TAB_FIELDS_READ + 3);
    for (size_t i = 0; i < fields.size(); ++i)
      fields[i] = std::string((width + i) % 9, static_cast<char>('a' + i % 26));
    record = tab_record(fields);
    if (record.size() != USER_TAB_RECORD_LENGTH) continue;
    f = split(record);
    for (size_t i = 0; i < USER_TAB_FIELDS_READ; ++i) ASSERT_EQ(f.field[i], fields[i]) << width;
  }
}

// For every wanted field, the kernel gives what a split one byte at a time
// gives, each field a view into the record's first 999 bytes, and leaves
// every field not wanted as it was. The masks are those of the program (a
// scan with each counter, all of them, every field) and random ones.
TEST_P(UserTabSplitKernel, SplitsAsTheBytewiseSplit) {
  std::vector<uint64_t> masks = {USER_TAB_EVERY_FIELD, USER_TAB_SCAN_FIELDS};
  const size_t COUNTERS[] = {USER_TAB_POSTS_FIELD,        USER_TAB_DOWNLOAD_BYTES_FIELD,
                             USER_TAB_UPLOAD_BYTES_FIELD, USER_TAB_LOGONS_FIELD,
                             USER_TAB_CREDITS_FIELD,      USER_TAB_MINUTES_FIELD};
  uint64_t every_counter = USER_TAB_SCAN_FIELDS;
  for (size_t counter : COUNTERS) {
    masks.push_back(USER_TAB_SCAN_FIELDS | user_tab_field_bit(counter));
    every_counter |= user_tab_field_bit(counter);
  }
  masks.push_back(every_counter);
  masks.push_back(user_tab_field_bit(USER_TAB_NUMBER_FIELD));
  masks.push_back(user_tab_field_bit(USER_TAB_CREDITS_FIELD));
  const size_t fixed_masks = masks.size();
  static const char UNSET[] = "unset";
  std::mt19937 random(14);
  for (int round = 0; round < 6000; ++round) {
    const std::string record = random_record(random);
    ASSERT_EQ(record.size(), USER_TAB_RECORD_LENGTH);
    const std::vector<std::string> expected = split_bytewise(record);
    masks.resize(fixed_masks);
    for (int n = 0; n < 3; ++n) {
      uint64_t wanted = 0;
      for (int k = static_cast<int>(random() % 8); k >= 0; --k)
        wanted |= user_tab_field_bit(random() % USER_TAB_FIELDS_READ);
      masks.push_back(wanted);
    }
    for (uint64_t wanted : masks) {
      UserTabFields fields;
      for (std::string_view& f : fields.field) f = UNSET;
      GetParam().split(record.data(), fields, wanted);
      for (size_t f = 0; f < USER_TAB_FIELDS_READ; ++f) {
        const std::string_view got = fields.field[f];
        if (!(wanted >> f & 1)) {
          ASSERT_EQ(got.data(), UNSET) << "field " << f << " round " << round;
          continue;
        }
        ASSERT_EQ(got, expected[f])
            << "field " << f << " mask " << std::hex << wanted << " round " << std::dec << round;
        ASSERT_GE(got.data(), record.data()) << f;
        ASSERT_LE(got.data() + got.size(), record.data() + USER_TAB_LINE_END) << f;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryKernel, UserTabSplitKernel, testing::ValuesIn(KERNELS),
                         [](const testing::TestParamInfo<Kernel>& info) {
                           return std::string(info.param.name);
                         });

// The split that the program calls takes the fields of the record's mask
// alone: none for an empty one, and nothing past the credits.
TEST(UserTabSplit, TakesOnlyTheFieldsItReads) {
  const std::string record = tab_record(std::vector<std::string>(70, "5"));
  static const char UNSET[] = "unset";
  for (uint64_t wanted : {uint64_t{0}, ~USER_TAB_EVERY_FIELD}) {
    UserTabFields fields;
    for (std::string_view& f : fields.field) f = UNSET;
    split_user_tab_record(record.data(), fields, wanted);
    for (const std::string_view& f : fields.field) EXPECT_EQ(f.data(), UNSET) << std::hex << wanted;
  }
  UserTabFields fields;
  split_user_tab_record(record.data(), fields, ~uint64_t{0});
  for (const std::string_view& f : fields.field) EXPECT_EQ(f, "5");
}

// PDEP is slow on the cores that AMD designed before Zen 3, whoever sells
// them; quick on every other processor that has it.
TEST(UserTabSplitCheck, DepositIsSlowOnAmdDesignsBeforeZen3) {
  struct Case {
    const char* vendor;
    uint32_t signature;  // CPUID leaf 1, EAX
    bool quick;
  } cases[] = {
      {"AuthenticAMD", 0x00660F51, false},  // family 15h, Excavator
      {"AuthenticAMD", 0x00800F12, false},  // 17h, Zen
      {"AuthenticAMD", 0x00830F10, false},  // 17h, Zen 2
      {"HygonGenuine", 0x00900F01, false},  // 18h, Dhyana
      {"HygonGenuine", 0x00900F02, false}, {"AuthenticAMD", 0x00A00F11, true},  // 19h, Zen 3
      {"AuthenticAMD", 0x00A10F11, true},                                       // 19h, Zen 4
      {"AuthenticAMD", 0x00B00F20, true},                                       // 1Ah, Zen 5
      {"GenuineIntel", 0x000306C3, true},                                       // family 6, Haswell
      {"GenuineIntel", 0x00800F12, true},  // the family rule is AMD's alone
      {"CentaurHauls", 0x000006FE, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(deposit_is_quick_on(c.vendor, c.signature), c.quick)
        << c.vendor << " " << std::hex << c.signature;
}

}  // namespace
