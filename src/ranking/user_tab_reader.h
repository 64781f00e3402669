// Reads user.tab strictly forward in blocks of whole records, checks each
// record, and reads a failing one again under a shared lock on its bytes.
#ifndef VOSTREL_RANKING_USER_TAB_READER_H_
#define VOSTREL_RANKING_USER_TAB_READER_H_

#include <cstddef>
#include <cstdint>

#include "ranking/record_blocks.h"
#include "ranking/user_tab.h"

class UserTabReader {
 public:
  static constexpr size_t BLOCK_RECORDS = RecordBlocks<USER_TAB_RECORD_LENGTH>::BLOCK_RECORDS;
  // How long a record that the board holds is waited for: its own writes
  // hold a record for one 1000-byte write.
  static constexpr int LOCK_PATIENCE_MS = 2000;

  // Reads through `reader`, which stays the caller's, and splits from each
  // record the fields of `wanted` (user_tab.h); the number is always among
  // them. Its first record is user `first_number` (a part of the file read
  // on its own starts later).
  explicit UserTabReader(host::Reader& reader, uint64_t wanted = USER_TAB_EVERY_FIELD,
                         uint32_t first_number = 1);

  // The next whole record, split into fields(), or nullptr once the file
  // gives no further 1000 bytes (its end, a short last piece, or a read
  // error, which read_error() tells). A record that fails its check is read
  // again under a shared lock on its 1000 bytes; sound() tells whether it
  // passed then, and a read error then ends the records too.
  const char* next_record();

  uint32_t user_number() const { return user_number_; }
  bool sound() const { return sound_; }
  // The errno of the read that failed, or 0.
  int read_error() const { return blocks_.read_error(); }
  const UserTabFields& fields() const { return fields_; }

 private:
  // The record's number as the board writes it, at the record's start: one
  // look at 16 bytes against number_text_. A record that fails this look is
  // judged by user_tab_record_sound, so that this look only hastens it.
  bool number_seen(const char* record) const;
  void count_up();
  // The record read again under its lock into reread_; false when the lock
  // or the read fails.
  bool read_again();

  RecordBlocks<USER_TAB_RECORD_LENGTH> blocks_;
  uint64_t wanted_;
  bool sound_ = false;
  uint32_t user_number_ = 0;
  // The decimal text of user_number_ (none once it wraps to 0), padded
  // with NULs, and a mask of its bytes.
  char number_text_[16] = {};
  unsigned char number_mask_[16] = {};
  size_t number_length_ = 0;
  UserTabFields fields_;
  char reread_[USER_TAB_RECORD_LENGTH];
};

#endif  // VOSTREL_RANKING_USER_TAB_READER_H_
