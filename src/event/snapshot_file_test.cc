// The snapshot file byte by byte as its layout spells it, read back as a
// stream, and the damage its checks find.
#include "event/snapshot_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "host/files.h"

namespace {

// `value` with its lowest byte first: le(1000, 8) is E8h 03h and six zero bytes. Bits beyond
// `bytes` bytes are dropped.
std::string le(uint64_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

// The check as the file's description gives it, written out apart from the
// program's own.
uint64_t documented_check(const std::string& bytes) {
  // Two sums that wrap at 2^64: a adds up the words and b adds up the values of a, so the order of
  // the words counts, not just their total.
  uint64_t a = 0x5653534E41505331ull, b = 0x0056534E41505332ull;
  for (size_t i = 0; i < bytes.size(); i += 8) {
    std::string word = bytes.substr(i, 8);
    // A last word of fewer than 8 bytes is filled up with zeros: the 45 bytes of records and index
    // in the first test make five whole words and one of 5 bytes and 3 zeros.
    word.resize(8, '\0');
    uint64_t w = 0;
    for (int k = 7; k >= 0; --k) w = (w << 8) | static_cast<unsigned char>(word[k]);
    a += w;
    b += a;
  }
  return a ^ ((b << 32) | (b >> 32));
}

class SnapshotFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the name it chose over the six X, so the pattern must be an array that can be
    // written to.
    char pattern[] = "/tmp/snapXXXXXX";
    dir = ::mkdtemp(pattern);
    path = dir + "/vostrel-month.snp";
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string read() const {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string dir, path;
};

TEST_F(SnapshotFileTest, TheBytesAreThoseOfTheLayoutAndReadBack) {
  const std::vector<uint8_t> categories = {CATEGORY_POSTERS, CATEGORY_CALLERS};
  // A counter's place is its category less one. Only places 0 and 3 belong to the two categories
  // of this file, so the other counters do not reach its bytes.
  CounterValue ann[EVENT_CATEGORY_COUNT] = {5, 0, 0, -1};
  CounterValue bo[EVENT_CATEGORY_COUNT] = {300, 0, 0, INT64_MIN};
  {
    SnapshotWriter writer(path, PeriodKind::kMonth, categories);
    ASSERT_TRUE(writer.created());
    writer.add(1, "Ann", ann);
    writer.add(3, "Bo", bo);
    std::string error;
    ASSERT_TRUE(writer.commit({2027, 1, 1}, 1000, error)) << error;
  }
  // The version takes two bytes at offset 8, the kind is at 10, the number of categories at 11 and
  // the categories follow; zeros fill the header to 32 bytes, where the records start.
  std::string header = std::string("VOSTSNAP") + le(2, 2) + "\x03\x02" + "\x01\x04";
  header.resize(32, '\0');
  // 5 is 10, -1 is 1, 300 is 600 (D8h 04h), INT64_MIN is 2^64 - 1: ten bytes.
  const std::string records = le(1, 4) + "\x03" + "Ann" + "\x0a\x01" + le(3, 4) + "\x02" + "Bo" +
                              "\xd8\x04" + std::string(9, '\xff') + "\x01";
  // The index: the first record, number 1, none before it, at offset 0.
  const std::string index = le(1, 4) + le(0, 4) + le(0, 8);
  // 40 bytes on the one snapshot, then 40 zero bytes as there is no previous one. Later tests
  // count on these places: the records' length at 24, the check over records and index at 32, the
  // next check at 80.
  std::string trailer = le(20270101, 4) + le(0, 4) + le(1000, 8) + le(2, 4) + le(0, 4) +
                        le(records.size(), 8) + le(documented_check(records + index), 8) +
                        std::string(40, '\0');
  // This check covers the header as well as the 80 trailer bytes before it, so opening can judge
  // both without reading a record.
  trailer += le(documented_check(header + trailer), 8) + "VOSTSEND";
  EXPECT_EQ(read(), header + records + index + trailer);

  SnapshotFile file = open_snapshot_file(path, PeriodKind::kMonth);
  ASSERT_EQ(file.state, SnapshotFile::State::kSound) << file.damage;
  EXPECT_EQ(file.current.start_date, 20270101u);
  EXPECT_EQ(file.previous.start_date, 0u);
  SnapshotReader reader(file.file, file.current, file.categories);
  // Number 2 falls between records 1 and 3: the reader passes over record 1 and must still have 3
  // to give next.
  EXPECT_EQ(reader.at(2), nullptr);
  const SnapshotRecord* r = reader.at(3);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->name_text(), "Bo");
  EXPECT_EQ(r->counters[CATEGORY_POSTERS - 1], 300);
  EXPECT_EQ(r->counters[CATEGORY_CALLERS - 1], INT64_MIN);
  EXPECT_EQ(r->held, (1u << 0) | (1u << 3));
  EXPECT_TRUE(reader.finish()) << reader.damage();
  file.file.close();

  // The next period: this file's snapshot becomes the previous one, first.
  {
    SnapshotFile old = open_snapshot_file(path, PeriodKind::kMonth);
    SnapshotWriter writer(path, PeriodKind::kMonth, categories);
    ASSERT_TRUE(writer.copy_previous(old.file, old.current));
    writer.add(1, "Ann", bo);
    std::string error;
    ASSERT_TRUE(writer.commit({2027, 2, 1}, 2000, error)) << error;
    old.file.close();
  }
  file = open_snapshot_file(path, PeriodKind::kMonth);
  ASSERT_EQ(file.state, SnapshotFile::State::kSound) << file.damage;
  EXPECT_EQ(file.previous.start_date, 20270101u);
  EXPECT_EQ(file.current.start_date, 20270201u);
  // 29 bytes of records and 16 of index, copied as they were. The offsets in an index count from
  // the first record, not from the start of the file.
  EXPECT_EQ(read().substr(32, records.size() + index.size()), records + index);
  SnapshotReader previous(file.file, file.previous, file.categories);
  SnapshotReader current(file.file, file.current, file.categories);
  // Both readers share one open file and are asked in turn, so neither may depend on where the
  // other left off. Asking again for the same number must give the same record.
  ASSERT_NE(previous.at(1), nullptr);
  EXPECT_EQ(previous.at(1)->counters[0], 5);
  ASSERT_NE(current.at(1), nullptr);
  EXPECT_EQ(current.at(1)->counters[0], 300);
  EXPECT_TRUE(previous.finish());
  EXPECT_TRUE(current.finish());
  file.file.close();
  // Another kind's file is not this kind's.
  EXPECT_EQ(open_snapshot_file(path, PeriodKind::kWeek).state, SnapshotFile::State::kDamaged);
}

TEST_F(SnapshotFileTest, DamageIsFoundWhereverItIs) {
  const std::vector<uint8_t> categories = {CATEGORY_POSTERS};
  {
    SnapshotWriter writer(path, PeriodKind::kDay, categories);
    CounterValue c[EVENT_CATEGORY_COUNT] = {};
    // Enough records for several blocks of the reader.
    for (uint32_t n = 1; n <= 20000; ++n) {
      c[0] = n * 7;
      writer.add(n, "User " + std::to_string(n), c);
    }
    std::string error;
    ASSERT_TRUE(writer.commit({2027, 1, 5}, 1, error)) << error;
  }
  const std::string sound = read();
  // 32 + 4 is past the header and the first record's number. 20000 records at one index entry per
  // 4096 need five entries of 16 bytes, so the byte before those 80 ends the last record; 8 bytes
  // into an entry is its offset.
  const struct {
    const char* what;
    size_t offset;
    bool at_open;  // found by the header and trailer alone
  } cases[] = {
      {"the version", 8, true},
      {"the kind", 10, true},
      {"a record's name length", 32 + 4, false},
      {"a counter far in", sound.size() / 2, false},
      {"the last record", sound.size() - SNAPSHOT_TRAILER_LENGTH - 5 * 16 - 1, false},
      {"an entry of the index", sound.size() - SNAPSHOT_TRAILER_LENGTH - 16 + 8, false},
      {"the records' length", sound.size() - SNAPSHOT_TRAILER_LENGTH + 24, true},
      {"the end word", sound.size() - 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = sound;
    bytes[c.offset] = static_cast<char>(bytes[c.offset] ^ 0x01);
    // The unnamed stream is gone at the end of the statement, so the bytes are written and the
    // file closed before it is opened again.
    std::ofstream(path, std::ios::binary) << bytes;
    SnapshotFile file = open_snapshot_file(path, PeriodKind::kDay);
    if (c.at_open) {
      EXPECT_EQ(file.state, SnapshotFile::State::kDamaged);
      continue;
    }
    ASSERT_EQ(file.state, SnapshotFile::State::kSound);
    SnapshotReader reader(file.file, file.current, file.categories);
    for (uint32_t n = 1; n <= 20000; ++n) reader.at(n);
    EXPECT_FALSE(reader.finish());
    EXPECT_FALSE(reader.damage().empty());
    file.file.close();
  }
  // Cut short.
  std::ofstream(path, std::ios::binary) << sound.substr(0, sound.size() - 3);
  EXPECT_EQ(open_snapshot_file(path, PeriodKind::kDay).state, SnapshotFile::State::kDamaged);
}

}  // namespace

namespace {

// A reader for a part of the users starts at the index entry before the
// part's first user and reads on from there as one from the start does; an
// index that does not fit its records is damage, its check right or not.
TEST_F(SnapshotFileTest, AReaderStartsAtTheIndexEntryBeforeItsFirstUser) {
  const std::vector<uint8_t> categories = {CATEGORY_POSTERS, CATEGORY_CREDITS};
  // 12293 records make four index entries, at records 0, 4096, 8192 and 12288, the last of them
  // for just five records.
  const uint32_t records = 3 * SNAPSHOT_INDEX_STEP + 5;
  auto number_of = [](uint32_t i) { return 3 * i + 2; };  // gaps: new users since
  {
    SnapshotWriter writer(path, PeriodKind::kYear, categories);
    CounterValue c[EVENT_CATEGORY_COUNT] = {};
    for (uint32_t i = 0; i < records; ++i) {
      c[0] = i % 3 ? i : -CounterValue{i} << 40;  // records of several lengths
      c[4] = i;
      writer.add(number_of(i), "U" + std::to_string(i), c);
    }
    std::string error;
    ASSERT_TRUE(writer.commit({2027, 1, 1}, 1, error)) << error;
  }
  SnapshotFile file = open_snapshot_file(path, PeriodKind::kYear);
  ASSERT_EQ(file.state, SnapshotFile::State::kSound) << file.damage;
  SnapshotReader whole(file.file, file.current, file.categories);
  // Before the first number (2), on it, in a gap, just before and on the second entry's number
  // (12290), inside the third stretch, on the last record (36878) and past it.
  for (uint32_t first : {1u, 2u, 3u, number_of(SNAPSHOT_INDEX_STEP) - 1,
                         number_of(SNAPSHOT_INDEX_STEP), number_of(2 * SNAPSHOT_INDEX_STEP + 7),
                         number_of(records - 1), number_of(records - 1) + 1}) {
    std::unique_ptr<SnapshotReader> part = whole.from(first);
    for (uint32_t n = first; n < first + 40; ++n) {
      const SnapshotRecord* got = part->at(n);
      // Undoes number_of: 12290 gives (12290 - 2) / 3 = 4096, a record, while 12291 leaves a
      // remainder and is a gap. n is unsigned, so n >= 2 is asked first.
      const bool held = n >= 2 && (n - 2) % 3 == 0 && (n - 2) / 3 < records;
      ASSERT_EQ(got != nullptr, held) << "from " << first << ", record " << n;
      if (!held) continue;
      const uint32_t i = (n - 2) / 3;
      EXPECT_EQ(got->name_text(), "U" + std::to_string(i));
      EXPECT_EQ(got->counters[0], i % 3 ? i : -CounterValue{i} << 40);
      EXPECT_EQ(got->counters[4], i);
    }
    EXPECT_FALSE(part->damaged()) << part->damage();
  }
  // at() was not called on this reader, so finish() has to go through the records by itself.
  EXPECT_TRUE(whole.finish()) << whole.damage();
  file.file.close();

  // The second entry moved one record on, with the checks made anew.
  std::string bytes = read();
  const size_t trailer = bytes.size() - SNAPSHOT_TRAILER_LENGTH;
  const size_t index = trailer - 4 * SNAPSHOT_INDEX_ENTRY_LENGTH;
  const size_t entry = index + SNAPSHOT_INDEX_ENTRY_LENGTH;
  // The entry stays true in itself, with number 12293, 4097 records before it and the matching
  // offset, but entries belong at every 4096th record.
  bytes.replace(entry, 8,
                le(number_of(SNAPSHOT_INDEX_STEP + 1), 4) + le(SNAPSHOT_INDEX_STEP + 1, 4));
  // Record 4096: number, length, "U4096", 4096 and 4096 of two bytes each.
  const size_t record_length = 4 + 1 + 5 + 2 + 2;
  uint64_t offset = 0;
  for (int k = 0; k < 8; ++k)
    offset |= uint64_t{static_cast<unsigned char>(bytes[entry + 8 + k])} << (8 * k);
  bytes.replace(entry + 8, 8, le(offset + record_length, 8));
  // This check must be set first: it lies within the 80 trailer bytes that the check below covers.
  bytes.replace(trailer + 32, 8, le(documented_check(bytes.substr(32, trailer - 32)), 8));
  bytes.replace(trailer + 80, 8,
                le(documented_check(bytes.substr(0, 32) + bytes.substr(trailer, 80)), 8));
  std::ofstream(path, std::ios::binary) << bytes;
  file = open_snapshot_file(path, PeriodKind::kYear);
  ASSERT_EQ(file.state, SnapshotFile::State::kSound) << file.damage;
  SnapshotReader checked(file.file, file.current, file.categories);
  EXPECT_FALSE(checked.finish());
  EXPECT_EQ(checked.damage(), "its index does not match its records");
}

TEST_F(SnapshotFileTest, CountersOfEveryLengthReadBack) {
  // Values at each end of every length from one byte to ten, both signs,
  // one record per value with all ten categories, the value in each of
  // them in turn shifted so that neighbours differ in length.
  std::vector<CounterValue> values = {0, INT64_MAX, INT64_MIN};
  // A stored counter keeps its sign in the lowest bit and 7 bits go in a byte, so lengths change
  // at 2^6, 2^13 and on to 2^62: 63 is stored as 126 in one byte, 64 as 128 in two, -64 as 127 in
  // one, -65 as 129 in two.
  for (int bits = 6; bits < 63; bits += 7) {
    const CounterValue edge = CounterValue{1} << bits;
    for (CounterValue v : {edge - 1, edge, -edge, -edge - 1}) values.push_back(v);
  }
  std::vector<uint8_t> categories;
  for (uint8_t c = 1; c <= EVENT_CATEGORY_COUNT; ++c) categories.push_back(c);
  auto counters_of = [&](size_t record, CounterValue* out) {
    // Record 0 starts at values[0], record 1 at values[1] and so on, wrapping round after the last
    // of the 39 values.
    for (size_t c = 0; c < EVENT_CATEGORY_COUNT; ++c) out[c] = values[(record + c) % values.size()];
  };
  {
    SnapshotWriter writer(path, PeriodKind::kMonth, categories);
    CounterValue counters[EVENT_CATEGORY_COUNT];
    for (size_t i = 0; i < values.size(); ++i) {
      counters_of(i, counters);
      writer.add(static_cast<uint32_t>(2 * i + 1), "N" + std::to_string(i), counters);
    }
    std::string error;
    ASSERT_TRUE(writer.commit({2027, 1, 1}, 1000, error)) << error;
  }
  SnapshotFile file = open_snapshot_file(path, PeriodKind::kMonth);
  ASSERT_EQ(file.state, SnapshotFile::State::kSound) << file.damage;
  SnapshotReader reader(file.file, file.current, file.categories);
  for (size_t i = 0; i < values.size(); i += 2) {  // every other record passed over
    // The records passed over matter too: a length misjudged in one would put the next record out
    // of place.
    const SnapshotRecord* r = reader.at(static_cast<uint32_t>(2 * i + 1));
    ASSERT_NE(r, nullptr) << i;
    EXPECT_EQ(r->name_text(), "N" + std::to_string(i));
    CounterValue want[EVENT_CATEGORY_COUNT];
    counters_of(i, want);
    for (size_t c = 0; c < EVENT_CATEGORY_COUNT; ++c) {
      EXPECT_EQ(r->counters[c], want[c]) << "record " << i << " category " << c + 1;
    }
  }
  EXPECT_TRUE(reader.finish()) << reader.damage();
}

}  // namespace
