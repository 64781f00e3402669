// The snapshot file of one period kind: the counters of every user as the
// first run of the current period found them, and as the first run of the
// period before found them. Both are streams of records in record order,
// read and written beside the user file, so no snapshot is ever held whole.
//
// Layout (every number little-endian):
//   header, 32 bytes
//     0  8  "VOSTSNAP"
//     8  2  version, 2
//     10 1  period kind: 1 day, 2 week, 3 month, 4 year
//     11 1  C, the number of categories each record holds (1 to 10)
//     12 C  their category numbers (1 posts ... 10 files downloaded)
//     12+C  zero bytes up to 32
//   the previous snapshot, then the current one: each its records and then
//   its index
//   trailer, 96 bytes: two descriptors of 40 bytes, current first
//     0  4  the period's first day as YYYYMMDD (0: no snapshot)
//     4  4  zero
//     8  8  when it was taken, seconds since 1970-01-01 00:00 UTC
//     16 4  its number of records
//     20 4  zero
//     24 8  the length of its records in bytes
//     32 8  the check of its records and index
//   then
//     80 8  the check of the header and the trailer's first 80 bytes
//     88 8  "VOSTSEND"
// A record: the record number (4 bytes), the name's length N (1 byte, at
// most 25), the N bytes of the cleaned name, and then C counters in the
// order of the header, each as a zigzag LEB128 number (the value v as
// (v << 1) ^ (v >> 63), seven bits a byte, low first, the high bit set on
// every byte but the last). Numbers rise strictly from record to record.
// The index has an entry of 16 bytes for the snapshot's first record and for
// every 4096th after it: the record's number (4 bytes), the number of records
// before it (4) and its offset from the snapshot's first record (8). A
// reader of a part of the users starts at the entry before the part.
// A snapshot's check covers its records and its index, read as 64-bit
// little-endian words, the last one filled up with zero bytes; it keeps two
// sums of them (SnapshotCheck), as the check of the header and trailer does.
#ifndef VOSTREL_EVENT_SNAPSHOT_FILE_H_
#define VOSTREL_EVENT_SNAPSHOT_FILE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "event/event_categories.h"
#include "event/period.h"
#include "host/file.h"
#include "ranking/counter_value.h"
#include "ranking/user_record.h"

constexpr size_t SNAPSHOT_HEADER_LENGTH = 32;
constexpr size_t SNAPSHOT_TRAILER_LENGTH = 96;
constexpr size_t SNAPSHOT_DESCRIPTOR_LENGTH = 40;
constexpr uint16_t SNAPSHOT_VERSION = 2;

// Two running sums of the words, which any changed byte changes and a
// moved word changes in the second.
class SnapshotCheck {
 public:
  // `length` more bytes at `bytes`: the check of all of them in turn,
  // however they are cut into calls.
  void add(const char* bytes, size_t length);
  uint64_t value() const;

 private:
  void add_word(uint64_t word) {
    a_ += word;
    b_ += a_;
  }
  uint64_t a_ = 0x5653534e41505331ull, b_ = 0x56534e41505332ull;
  char word_[8] = {};  // the bytes of a word not yet whole
  size_t pending_ = 0;
};

// A snapshot's index: an entry for its first record and every
// SNAPSHOT_INDEX_STEP-th after it, so that a reader can start within it.
constexpr uint32_t SNAPSHOT_INDEX_STEP = 4096;
constexpr size_t SNAPSHOT_INDEX_ENTRY_LENGTH = 16;
// The bytes of the index of a snapshot of `records` records.
uint64_t snapshot_index_length(uint32_t records);

struct SnapshotDescriptor {
  uint32_t start_date = 0;  // YYYYMMDD, 0: none
  int64_t taken = 0;
  uint32_t records = 0;
  uint64_t length = 0;
  uint64_t check = 0;
  uint64_t offset = 0;  // of its records in the file, not stored
};

struct SnapshotRecord {
  uint32_t number = 0;
  uint8_t name_length = 0;
  char name[USER_NAME_LENGTH] = {};
  // By category - 1; `held` has bit category - 1 for each the file keeps.
  CounterValue counters[EVENT_CATEGORY_COUNT] = {};
  uint32_t held = 0;

  std::string_view name_text() const { return {name, name_length}; }
};

// The head and tail of a snapshot file, as open_snapshot_file reads them.
struct SnapshotFile {
  // kUnreadable: there, but not opened or read (a permission, a read
  // error): not known to be damaged, so it is left where it is.
  enum class State { kMissing, kSound, kDamaged, kUnreadable };
  State state = State::kMissing;
  std::string damage;  // why kDamaged or kUnreadable
  host::File file;     // open while kSound
  std::vector<uint8_t> categories;
  SnapshotDescriptor current, previous;
};

// Opens the snapshot file `path` of `kind` and checks its header and
// trailer: its magic words, version, kind, categories, lengths and the
// check of both. The records are checked as they are read.
SnapshotFile open_snapshot_file(const std::string& path, PeriodKind kind);

// One snapshot's records, read in blocks as the user file is.
class SnapshotReader {
 public:
  // Reads from `file`, which must stay open while this reads.
  SnapshotReader(const host::File& file, const SnapshotDescriptor& descriptor,
                 const std::vector<uint8_t>& categories);

  // The record of `number`, or nullptr when the snapshot has none; numbers
  // must be asked for in rising order. Records before it are passed over.
  const SnapshotRecord* at(uint32_t number);
  // Another reader of the same snapshot, for another thread, that starts
  // at the index entry nearest before record `number` (or at the first
  // record). It neither keeps the check nor looks at the index whole: this
  // reader's finish() does.
  std::unique_ptr<SnapshotReader> from(uint32_t number) const;
  // Damaged too when `other`, a reader of the same snapshot, found damage.
  void take_damage(const SnapshotReader& other);
  // Reads to the end and checks the count, the length, the check and the
  // index (once; a second call tells the same).
  // False when the snapshot is damaged, here or before.
  bool finish();
  bool damaged() const { return damaged_; }
  const std::string& damage() const { return damage_; }

 private:
  bool next();  // into record_, all but its counters; false at the end or on damage
  void start_near(uint32_t number);
  // The snapshot's index, after its records, read into `index`: what
  // host::read_at gives.
  long read_index(std::string& index) const;
  void decode_counters();
  bool fill(size_t wanted);
  void set_damaged(const std::string& why);

  const host::File& file_;
  SnapshotDescriptor descriptor_;
  std::vector<uint8_t> categories_;
  std::vector<char> buffer_;
  size_t begin_ = 0, end_ = 0;  // unread bytes in buffer_
  uint64_t read_ = 0;           // bytes of the records read from the file
  uint64_t taken_ = 0;          // bytes of the records decoded
  uint32_t count_ = 0;
  SnapshotCheck check_;
  bool checking_ = true;
  std::string expected_index_;  // the entries the records read call for
  bool started_ = false;
  bool finished_ = false;
  SnapshotRecord record_;
  size_t counters_ = 0;  // where record_'s counters stand in buffer_
  bool counters_decoded_ = false;
  bool have_record_ = false;
  bool ended_ = false;
  bool damaged_ = false;
  std::string damage_;
};

// Where a scan puts this run's snapshot records, in record order.
class SnapshotSink {
 public:
  virtual ~SnapshotSink() = default;
  // A user's record; `counters` by category - 1.
  virtual void add(uint32_t number, std::string_view name, const CounterValue* counters) = 0;
};

class SnapshotPart;

// A new snapshot file, written beside the old one and renamed over it
// once whole: the previous snapshot's records copied from the old file
// first, then this run's records as they come, added one by one or
// appended a part of the users at a time.
class SnapshotWriter final : public SnapshotSink {
 public:
  SnapshotWriter(const std::string& path, PeriodKind kind, const std::vector<uint8_t>& categories);
  ~SnapshotWriter();
  SnapshotWriter(const SnapshotWriter&) = delete;
  SnapshotWriter& operator=(const SnapshotWriter&) = delete;

  // False when the file beside cannot be made (errno tells why).
  bool created() const { return file_.is_open(); }
  // Copies the old file's current snapshot as the previous one, before any
  // add; false when its records fail their check or cannot be read (the
  // new file then has no previous snapshot).
  bool copy_previous(const host::File& old_file, const SnapshotDescriptor& old_current);
  // A user's record of this run's snapshot; `counters` by category - 1.
  void add(uint32_t number, std::string_view name, const CounterValue* counters) override;
  // A sink for the records of a part of the users that one thread reads,
  // kept in a file of its own beside the snapshot file.
  std::unique_ptr<SnapshotPart> part() const;
  // The records of `part`, all of users after those added and appended so
  // far, as if added here one by one; false when they cannot be read back
  // or were not all written (the snapshot then fails at commit).
  bool append(SnapshotPart& part);
  // Ends this run's snapshot, of the period starting on `start`, writes the
  // trailer and renames the file into place; false with the reason when a
  // write fails.
  bool commit(CivilDate start, int64_t taken, std::string& error);

 private:
  void flush(bool last);
  // The record `bytes` of user `number`, encoded already.
  void add_record(uint32_t number, std::string_view bytes);
  // Before a record of `number` is put in the buffer: its index entry, if
  // it has one; after: counted, and the buffer written out when full.
  void begin_record(uint32_t number);
  void end_record();
  void fail(int error);

  std::string path_, temp_path_;
  host::File file_;
  bool failed_ = false;
  int error_ = 0;
  std::vector<uint8_t> categories_;
  std::string header_;
  std::string buffer_;
  std::string index_;  // this run's snapshot's, written after its records
  SnapshotCheck check_;
  SnapshotDescriptor current_, previous_;
};

// The records of a part of the users, kept in a file beside the snapshot
// file (removed when this ends) until the snapshot's writer appends them.
class SnapshotPart final : public SnapshotSink {
 public:
  SnapshotPart(const std::string& beside, const std::vector<uint8_t>& categories);
  ~SnapshotPart() override;
  SnapshotPart(const SnapshotPart&) = delete;
  SnapshotPart& operator=(const SnapshotPart&) = delete;

  void add(uint32_t number, std::string_view name, const CounterValue* counters) override;

 private:
  friend class SnapshotWriter;
  // Writes out what is buffered and closes the file; false when the file
  // was not made or a write failed, with errno's value in error_.
  bool finish();
  void write_out();

  std::vector<uint8_t> categories_;
  std::string temp_path_;
  host::File file_;
  std::string buffer_;
  uint64_t length_ = 0;
  bool failed_ = false;
  int error_ = 0;
};

// The snapshot file name of `kind` in the directory `dir`.
std::string snapshot_path(const std::string& dir, PeriodKind kind);

#endif  // VOSTREL_EVENT_SNAPSHOT_FILE_H_
