#include "event/snapshot_file.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "base/byte_words.h"
#include "host/files.h"

namespace {

constexpr char MAGIC[] = "VOSTSNAP";
constexpr char END_MAGIC[] = "VOSTSEND";
constexpr size_t BLOCK = 64 * 1024;  // a multiple of 8, as the check needs
// The longest record: number, length, name and ten counters of ten bytes.
constexpr size_t RECORD_MAX = 4 + 1 + USER_NAME_LENGTH + 10 * EVENT_CATEGORY_COUNT;
// Bytes of the reader's buffer past what is read into it: the counters are
// looked at a word at a time.
constexpr size_t LOOK_AHEAD = 8;

void put_le(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint64_t get_le(const char* in, int bytes) {
  if (bytes == 8) return word_at(in);  // one load where the host is little-endian
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= uint64_t{static_cast<unsigned char>(in[i])} << (8 * i);
  return value;
}

uint32_t get_le32(const char* in) {
  if constexpr (std::endian::native == std::endian::little) {
    uint32_t value;
    std::memcpy(&value, in, sizeof value);
    return value;
  }
  return static_cast<uint32_t>(get_le(in, 4));
}

void put_varint(std::string& out, CounterValue value) {
  uint64_t zigzag = (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63);
  while (zigzag >= 0x80) {
    out += static_cast<char>((zigzag & 0x7F) | 0x80);
    zigzag >>= 7;
  }
  out += static_cast<char>(zigzag);
}

// An index entry as the file holds it, at the end of `out`: the record's
// number, the records before it and its offset from the snapshot's first.
void put_index_entry(std::string& out, uint32_t number, uint32_t before, uint64_t offset) {
  put_le(out, number, 4);
  put_le(out, before, 4);
  put_le(out, offset, 8);
}

// A record as the file holds it, at the end of `out`.
void put_record(std::string& out, uint32_t number, std::string_view name,
                const CounterValue* counters, const std::vector<uint8_t>& categories) {
  if (name.size() > USER_NAME_LENGTH) name = name.substr(0, USER_NAME_LENGTH);
  put_le(out, number, 4);
  out += static_cast<char>(name.size());
  out.append(name);
  for (uint8_t c : categories) put_varint(out, counters[c - 1]);
}

std::string header_bytes(PeriodKind kind, const std::vector<uint8_t>& categories) {
  std::string header(MAGIC, 8);
  put_le(header, SNAPSHOT_VERSION, 2);
  header += static_cast<char>(kind);
  header += static_cast<char>(categories.size());
  for (uint8_t c : categories) header += static_cast<char>(c);
  header.resize(SNAPSHOT_HEADER_LENGTH, '\0');
  return header;
}

void put_descriptor(std::string& out, const SnapshotDescriptor& d) {
  put_le(out, d.start_date, 4);
  put_le(out, 0, 4);
  put_le(out, static_cast<uint64_t>(d.taken), 8);
  put_le(out, d.records, 4);
  put_le(out, 0, 4);
  put_le(out, d.length, 8);
  put_le(out, d.check, 8);
}

SnapshotDescriptor get_descriptor(const char* in) {
  SnapshotDescriptor d;
  d.start_date = static_cast<uint32_t>(get_le(in, 4));
  d.taken = static_cast<int64_t>(get_le(in + 8, 8));
  d.records = static_cast<uint32_t>(get_le(in + 16, 4));
  d.length = get_le(in + 24, 8);
  d.check = get_le(in + 32, 8);
  return d;
}

uint64_t check_of(const std::string& bytes) {
  SnapshotCheck check;
  check.add(bytes.data(), bytes.size());
  return check.value();
}

bool plausible_date(uint32_t number) {
  if (number == 0) return true;
  CivilDate date = date_of_number(number);
  return date.year >= 1 && date.month >= 1 && date.month <= 12 && date.day >= 1 && date.day <= 31;
}

// Past `count` counters from `p`, each a number of seven bits a byte whose
// last byte has its high bit clear, of at most ten bytes; nullptr when one
// runs longer. Looked at eight bytes at a time: the bytes that end a number
// are those with the high bit clear, and a record's counters end within two
// or three words. Reads up to seven bytes past the last counter.
const char* past_counters(const char* p, size_t count) {
  if (count == 0) return p;
  size_t run = 0;  // bytes of the number going on before p
  for (;;) {
    uint64_t ends = ~word_at(p) & HIGH_BITS;
    if (ends == 0) {
      run += 8;
      if (run >= 10) return nullptr;
      p += 8;
      continue;
    }
    if (run + static_cast<size_t>(std::countr_zero(ends)) / 8 >= 10) return nullptr;
    uint64_t last;
    do {
      if (--count == 0) return p + std::countr_zero(ends) / 8 + 1;
      last = ends;
      ends &= ends - 1;
    } while (ends != 0);
    run = 7 - static_cast<size_t>(std::countr_zero(last)) / 8;
    p += 8;
  }
}

}  // namespace

void SnapshotCheck::add(const char* bytes, size_t length) {
  size_t i = 0;
  if (pending_ > 0) {  // a word begun by the last call
    while (i < length && pending_ < 8) word_[pending_++] = bytes[i++];
    if (pending_ < 8) return;
    add_word(word_at(word_));
    pending_ = 0;
  }
  for (; i + 8 <= length; i += 8) add_word(word_at(bytes + i));
  while (i < length) word_[pending_++] = bytes[i++];
}

uint64_t SnapshotCheck::value() const {
  uint64_t a = a_, b = b_;
  if (pending_ > 0) {  // the last word, filled up with zero bytes
    char last[8] = {};
    std::memcpy(last, word_, pending_);
    a += word_at(last);
    b += a;
  }
  return a ^ ((b << 32) | (b >> 32));
}

uint64_t snapshot_index_length(uint32_t records) {
  return (uint64_t{records} + SNAPSHOT_INDEX_STEP - 1) / SNAPSHOT_INDEX_STEP *
         SNAPSHOT_INDEX_ENTRY_LENGTH;
}

std::string snapshot_path(const std::string& dir, PeriodKind kind) {
  std::string path = dir;
  if (!path.empty() && path.back() != '/') path += '/';
  return path + "vostrel-" + period_kind_word(kind) + ".snp";
}

SnapshotFile open_snapshot_file(const std::string& path, PeriodKind kind) {
  SnapshotFile file;
  if (!host::path_exists(path)) return file;
  file.state = SnapshotFile::State::kDamaged;
  host::File opened = host::open_for_reading(path);
  if (!opened.is_open()) {
    file.state = SnapshotFile::State::kUnreadable;
    file.damage = std::string("cannot open: ") + std::strerror(errno);
    return file;
  }
  auto damaged = [&](const char* why) {
    file.damage = why;
    return std::move(file);
  };
  int64_t size = host::file_size(opened);
  if (size < static_cast<int64_t>(SNAPSHOT_HEADER_LENGTH + SNAPSHOT_TRAILER_LENGTH)) {
    return damaged("shorter than a snapshot file's header and trailer");
  }
  char header[SNAPSHOT_HEADER_LENGTH];
  char trailer[SNAPSHOT_TRAILER_LENGTH];
  if (host::read_at(opened, header, sizeof header, 0) != static_cast<long>(sizeof header) ||
      host::read_at(opened, trailer, sizeof trailer,
                    size - static_cast<int64_t>(SNAPSHOT_TRAILER_LENGTH)) !=
          static_cast<long>(sizeof trailer)) {
    file.state = SnapshotFile::State::kUnreadable;
    file.damage = std::string("cannot read: ") + std::strerror(errno ? errno : EIO);
    return file;
  }
  if (std::memcmp(header, MAGIC, 8) != 0 || std::memcmp(trailer + 88, END_MAGIC, 8) != 0) {
    return damaged("not a snapshot file (no VOSTSNAP ... VOSTSEND)");
  }
  if (get_le(header + 8, 2) != SNAPSHOT_VERSION)
    return damaged("a version this program does not know");
  SnapshotCheck check;
  check.add(header, sizeof header);
  check.add(trailer, 80);
  if (check.value() != get_le(trailer + 80, 8))
    return damaged("its header or trailer fails its check");
  if (header[10] != static_cast<char>(kind)) return damaged("a snapshot of another period kind");
  size_t count = static_cast<unsigned char>(header[11]);
  if (count < 1 || count > EVENT_CATEGORY_COUNT) return damaged("a bad number of categories");
  for (size_t i = 0; i < count; ++i) {
    uint8_t c = static_cast<uint8_t>(header[12 + i]);
    if (event_category_info(c) == nullptr) return damaged("a category this program does not know");
    file.categories.push_back(c);
  }
  file.current = get_descriptor(trailer);
  file.previous = get_descriptor(trailer + SNAPSHOT_DESCRIPTOR_LENGTH);
  // Each snapshot is its records and then its index.
  const uint64_t body =
      static_cast<uint64_t>(size) - SNAPSHOT_HEADER_LENGTH - SNAPSHOT_TRAILER_LENGTH;
  const uint64_t previous_index = snapshot_index_length(file.previous.records);
  const uint64_t current_index = snapshot_index_length(file.current.records);
  if (file.previous.length > body || previous_index > body - file.previous.length ||
      file.current.length > body - file.previous.length - previous_index ||
      current_index != body - file.previous.length - previous_index - file.current.length) {
    return damaged("its lengths do not add up to the file's size");
  }
  file.previous.offset = SNAPSHOT_HEADER_LENGTH;
  file.current.offset = SNAPSHOT_HEADER_LENGTH + file.previous.length + previous_index;
  if (file.current.start_date == 0 || !plausible_date(file.current.start_date) ||
      !plausible_date(file.previous.start_date)) {
    return damaged("a bad period date");
  }
  if (file.previous.start_date == 0 && file.previous.length != 0) {
    return damaged("records of no previous snapshot");
  }
  file.state = SnapshotFile::State::kSound;
  file.file = std::move(opened);
  return file;
}

SnapshotReader::SnapshotReader(const host::File& file, const SnapshotDescriptor& descriptor,
                               const std::vector<uint8_t>& categories)
    : file_(file),
      descriptor_(descriptor),
      categories_(categories),
      buffer_(BLOCK + RECORD_MAX + LOOK_AHEAD) {
  for (uint8_t c : categories_) record_.held |= uint32_t{1} << (c - 1);
}

void SnapshotReader::set_damaged(const std::string& why) {
  if (!damaged_) damage_ = why;
  damaged_ = true;
  ended_ = true;
  have_record_ = false;
}

bool SnapshotReader::fill(size_t wanted) {
  if (end_ - begin_ >= wanted) return true;
  std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
  end_ -= begin_;
  begin_ = 0;
  while (end_ < wanted && read_ < descriptor_.length) {
    uint64_t left = descriptor_.length - read_;
    size_t room = (buffer_.size() - LOOK_AHEAD - end_) & ~size_t{7};
    size_t chunk = left <= room ? static_cast<size_t>(left) : room;
    long got = host::read_at(file_, buffer_.data() + end_, chunk,
                             static_cast<int64_t>(descriptor_.offset + read_));
    if (got != static_cast<long>(chunk)) {
      set_damaged(got < 0 ? std::string("cannot read: ") + std::strerror(errno)
                          : std::string("cut short"));
      return false;
    }
    if (checking_) check_.add(buffer_.data() + end_, chunk);
    end_ += chunk;
    read_ += chunk;
  }
  return end_ - begin_ >= wanted;
}

bool SnapshotReader::next() {
  have_record_ = false;
  if (ended_) return false;
  if (taken_ == descriptor_.length) {
    ended_ = true;
    return false;
  }
  fill(RECORD_MAX);
  if (damaged_) return false;
  const char* p = buffer_.data() + begin_;
  const char* end = buffer_.data() + end_;
  if (end - p < 5) {
    set_damaged("a record runs past the end");
    return false;
  }
  uint32_t number = get_le32(p);
  uint8_t length = static_cast<uint8_t>(p[4]);
  p += 5;
  if (length > USER_NAME_LENGTH || end - p < length) {
    set_damaged("a bad record");
    return false;
  }
  if (count_ > 0 && number <= record_.number) {
    set_damaged("record numbers out of order");
    return false;
  }
  record_.number = number;
  record_.name_length = length;
  std::memcpy(record_.name, p, USER_NAME_LENGTH);  // of fixed length: no call
  p += length;
  // A record is never longer than RECORD_MAX, and fill() left that many
  // bytes in the buffer, or the snapshot's last ones from the buffer's start:
  // the name is copied at its whole length and a counter looked at up to its
  // last byte, and only then checked against the end. The counters are only
  // found here; at() decodes those of the record it hands out, so that the
  // records passed over cost little.
  counters_ = static_cast<size_t>(p - buffer_.data());
  counters_decoded_ = false;
  p = past_counters(p, categories_.size());
  if (p == nullptr || p > end) {
    set_damaged("a bad counter");
    return false;
  }
  size_t used = static_cast<size_t>(p - (buffer_.data() + begin_));
  if (checking_ && count_ % SNAPSHOT_INDEX_STEP == 0) {
    // The entry the index must hold for this record, for finish().
    put_index_entry(expected_index_, number, count_, taken_);
  }
  begin_ += used;
  taken_ += used;
  if (taken_ > descriptor_.length) {
    set_damaged("a record runs past the end");
    return false;
  }
  ++count_;
  have_record_ = true;
  return true;
}

void SnapshotReader::decode_counters() {
  // next() found every counter whole, and the buffer is not filled again
  // before the next record.
  const char* p = buffer_.data() + counters_;
  for (uint8_t c : categories_) {
    uint64_t zigzag = 0;
    int shift = 0;
    unsigned char byte;
    do {
      byte = static_cast<unsigned char>(*p++);
      zigzag |= uint64_t{byte & 0x7Fu} << shift;
      shift += 7;
    } while ((byte & 0x80) != 0);
    record_.counters[c - 1] = static_cast<CounterValue>((zigzag >> 1) ^ (~(zigzag & 1) + 1));
  }
  counters_decoded_ = true;
}

const SnapshotRecord* SnapshotReader::at(uint32_t number) {
  if (!started_) {
    started_ = true;
    next();
  }
  while (have_record_ && record_.number < number) next();
  if (!have_record_ || record_.number != number) return nullptr;
  if (!counters_decoded_) decode_counters();
  return &record_;
}

long SnapshotReader::read_index(std::string& index) const {
  index.assign(static_cast<size_t>(snapshot_index_length(descriptor_.records)), '\0');
  return host::read_at(file_, index.data(), index.size(),
                       static_cast<int64_t>(descriptor_.offset + descriptor_.length));
}

std::unique_ptr<SnapshotReader> SnapshotReader::from(uint32_t number) const {
  auto reader = std::make_unique<SnapshotReader>(file_, descriptor_, categories_);
  reader->checking_ = false;
  reader->start_near(number);
  return reader;
}

void SnapshotReader::start_near(uint32_t number) {
  if (number <= 1 || descriptor_.records == 0) return;
  std::string index;
  if (read_index(index) != static_cast<long>(index.size())) {
    return;  // from the first record, then: the check finds what is wrong
  }
  // The last entry of a number not above `number`; entries rise in number.
  size_t low = 0, high = index.size() / SNAPSHOT_INDEX_ENTRY_LENGTH;
  while (high - low > 1) {
    size_t middle = (low + high) / 2;
    if (get_le32(index.data() + middle * SNAPSHOT_INDEX_ENTRY_LENGTH) <= number) {
      low = middle;
    } else {
      high = middle;
    }
  }
  const char* entry = index.data() + low * SNAPSHOT_INDEX_ENTRY_LENGTH;
  const uint32_t before = get_le32(entry + 4);
  const uint64_t offset = get_le(entry + 8, 8);
  // An entry that cannot be right is not followed.
  if (before > descriptor_.records || offset > descriptor_.length) return;
  read_ = taken_ = offset;
  count_ = before;
}

void SnapshotReader::take_damage(const SnapshotReader& other) {
  if (other.damaged_) set_damaged(other.damage_);
}

bool SnapshotReader::finish() {
  if (finished_) return !damaged_;
  finished_ = true;
  started_ = true;
  while (next()) {
  }
  if (damaged_) return false;
  if (count_ != descriptor_.records) {
    set_damaged("holds another number of records than its trailer says");
    return false;
  }
  std::string index;
  long got = read_index(index);
  if (got != static_cast<long>(index.size())) {
    set_damaged(got < 0 ? std::string("cannot read: ") + std::strerror(errno)
                        : std::string("cut short"));
    return false;
  }
  check_.add(index.data(), index.size());
  if (check_.value() != descriptor_.check) {
    set_damaged("its records fail their check");
  } else if (index != expected_index_) {
    set_damaged("its index does not match its records");
  }
  return !damaged_;
}

SnapshotWriter::SnapshotWriter(const std::string& path, PeriodKind kind,
                               const std::vector<uint8_t>& categories)
    : path_(path), categories_(categories), header_(header_bytes(kind, categories)) {
  file_ = host::create_temp_beside(path, temp_path_);
  if (!file_.is_open()) return;
  if (host::write_file(file_, header_.data(), header_.size()) !=
      static_cast<long>(header_.size())) {
    failed_ = true;
    error_ = errno;
  }
}

SnapshotWriter::~SnapshotWriter() {
  file_.close();
  if (!temp_path_.empty()) host::remove_file(temp_path_);
}

bool SnapshotWriter::copy_previous(const host::File& old_file,
                                   const SnapshotDescriptor& old_current) {
  std::vector<char> block(BLOCK);
  SnapshotCheck check;
  uint64_t done = 0;
  // Its records and its index.
  const uint64_t length = old_current.length + snapshot_index_length(old_current.records);
  while (done < length && !failed_) {
    size_t chunk = static_cast<size_t>(length - done < BLOCK ? length - done : BLOCK);
    if (host::read_at(old_file, block.data(), chunk,
                      static_cast<int64_t>(old_current.offset + done)) !=
        static_cast<long>(chunk)) {
      break;
    }
    check.add(block.data(), chunk);
    if (host::write_file(file_, block.data(), chunk) != static_cast<long>(chunk)) {
      failed_ = true;
      error_ = errno;
    }
    done += chunk;
  }
  if (failed_) return false;
  if (done != length || check.value() != old_current.check) {
    // Back to the header alone: the new file has no previous snapshot.
    file_.close();
    host::remove_file(temp_path_);
    temp_path_.clear();
    file_ = host::create_temp_beside(path_, temp_path_);
    if (!file_.is_open() || host::write_file(file_, header_.data(), header_.size()) !=
                                static_cast<long>(header_.size())) {
      failed_ = true;
      error_ = errno;
    }
    return false;
  }
  previous_ = old_current;
  previous_.offset = SNAPSHOT_HEADER_LENGTH;
  return true;
}

void SnapshotWriter::add(uint32_t number, std::string_view name, const CounterValue* counters) {
  begin_record(number);
  put_record(buffer_, number, name, counters, categories_);
  end_record();
}

void SnapshotWriter::add_record(uint32_t number, std::string_view bytes) {
  begin_record(number);
  buffer_.append(bytes);
  end_record();
}

void SnapshotWriter::begin_record(uint32_t number) {
  if (current_.records % SNAPSHOT_INDEX_STEP == 0) {
    put_index_entry(index_, number, current_.records, current_.length + buffer_.size());
  }
}

void SnapshotWriter::end_record() {
  ++current_.records;
  if (buffer_.size() >= BLOCK) flush(false);
}

void SnapshotWriter::fail(int error) {
  if (!failed_) error_ = error;
  failed_ = true;
}

std::unique_ptr<SnapshotPart> SnapshotWriter::part() const {
  return std::make_unique<SnapshotPart>(path_, categories_);
}

bool SnapshotWriter::append(SnapshotPart& part) {
  if (!part.finish()) {
    fail(part.error_ != 0 ? part.error_ : EIO);
    return false;
  }
  host::File in = host::open_for_reading(part.temp_path_);
  if (!in.is_open()) {
    fail(errno != 0 ? errno : EIO);
    return false;
  }
  // The part's records one by one, each found by its length as a reader
  // finds it: the index needs where every 4096th of the whole snapshot
  // starts.
  std::vector<char> block(BLOCK + RECORD_MAX + LOOK_AHEAD);
  uint64_t read = 0;
  size_t begin = 0, end = 0;
  while (begin < end || read < part.length_) {
    if (end - begin < RECORD_MAX && read < part.length_) {
      std::memmove(block.data(), block.data() + begin, end - begin);
      end -= begin;
      begin = 0;
      const size_t chunk = static_cast<size_t>(
          std::min<uint64_t>(part.length_ - read, block.size() - LOOK_AHEAD - end));
      if (host::read_at(in, block.data() + end, chunk, static_cast<int64_t>(read)) !=
          static_cast<long>(chunk)) {
        fail(errno != 0 ? errno : EIO);
        return false;
      }
      end += chunk;
      read += chunk;
    }
    const char* record = block.data() + begin;
    const char* stop = block.data() + end;
    const size_t name_length = end - begin >= 5 ? static_cast<unsigned char>(record[4]) : 0;
    const char* after = end - begin >= 5 && name_length <= USER_NAME_LENGTH
                            ? past_counters(record + 5 + name_length, categories_.size())
                            : nullptr;
    if (after == nullptr || after > stop) {  // not as written: the part's file changed
      fail(EIO);
      return false;
    }
    add_record(get_le32(record), std::string_view(record, static_cast<size_t>(after - record)));
    begin += static_cast<size_t>(after - record);
  }
  return true;
}

SnapshotPart::SnapshotPart(const std::string& beside, const std::vector<uint8_t>& categories)
    : categories_(categories), file_(host::create_temp_beside(beside, temp_path_)) {
  if (!file_.is_open()) {
    failed_ = true;
    error_ = errno;
  }
}

SnapshotPart::~SnapshotPart() {
  file_.close();
  if (!temp_path_.empty()) host::remove_file(temp_path_);
}

void SnapshotPart::add(uint32_t number, std::string_view name, const CounterValue* counters) {
  put_record(buffer_, number, name, counters, categories_);
  if (buffer_.size() >= BLOCK) write_out();
}

void SnapshotPart::write_out() {
  if (!failed_ && !buffer_.empty() &&
      host::write_file(file_, buffer_.data(), buffer_.size()) !=
          static_cast<long>(buffer_.size())) {
    failed_ = true;
    error_ = errno;
  }
  length_ += buffer_.size();
  buffer_.clear();
}

bool SnapshotPart::finish() {
  write_out();
  file_.close();
  return !failed_;
}

void SnapshotWriter::flush(bool last) {
  size_t length = last ? buffer_.size() : buffer_.size() & ~size_t{7};
  if (!failed_ && length > 0) {
    if (host::write_file(file_, buffer_.data(), length) != static_cast<long>(length)) {
      failed_ = true;
      error_ = errno;
    }
  }
  check_.add(buffer_.data(), length);
  current_.length += length;
  buffer_.erase(0, length);
}

bool SnapshotWriter::commit(CivilDate start, int64_t taken, std::string& error) {
  if (!file_.is_open()) {
    error = std::string("cannot make a file beside it: ") + std::strerror(errno ? errno : EIO);
    return false;
  }
  flush(true);
  if (!failed_ &&
      host::write_file(file_, index_.data(), index_.size()) != static_cast<long>(index_.size())) {
    failed_ = true;
    error_ = errno;
  }
  check_.add(index_.data(), index_.size());
  current_.start_date = date_number(start);
  current_.taken = taken;
  current_.check = check_.value();
  std::string trailer;
  put_descriptor(trailer, current_);
  put_descriptor(trailer, previous_);
  put_le(trailer, check_of(header_ + trailer), 8);
  trailer.append(END_MAGIC, 8);
  if (!failed_ && host::write_file(file_, trailer.data(), trailer.size()) !=
                      static_cast<long>(trailer.size())) {
    failed_ = true;
    error_ = errno;
  }
  if (!host::sync_and_close(file_) && !failed_) {
    failed_ = true;
    error_ = errno;
  }
  if (!failed_ && !host::rename_file(temp_path_, path_)) {
    failed_ = true;
    error_ = errno;
  }
  if (failed_) {
    error = std::string("cannot write: ") + std::strerror(error_ ? error_ : EIO);
    return false;
  }
  temp_path_.clear();
  return true;
}
