// The users of a user file one at a time, whichever of the board's two
// formats it is in: USER.DAT (user_record.h) or user.tab (user_tab.h). The
// format is told from the file's first 1000 bytes; a file that is not a
// user.tab, a short one included, is read as USER.DAT.
#ifndef VOSTREL_RANKING_USER_SOURCE_H_
#define VOSTREL_RANKING_USER_SOURCE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "host/reader.h"
#include "ranking/counter_value.h"
#include "ranking/rank_category.h"
#include "ranking/user_file_reader.h"
#include "ranking/user_record.h"
#include "ranking/user_tab.h"
#include "ranking/user_tab_reader.h"

class UserSource {
 public:
  // Reads through `reader`, from the file's start; it stays the caller's.
  // Of the counters, only that of `category` is read (none without one).
  UserSource(host::Reader& reader, const RankCategoryInfo* category);
  // The same, reading the counters of every one of `categories`, and of a
  // user.tab also the fields of `more_tab_fields` (user_tab_field_bit).
  UserSource(host::Reader& reader, std::span<const RankCategoryInfo* const> categories,
             uint64_t more_tab_fields = 0);
  // A part of a file whose format is known already, read through `reader`
  // from the part's start, which is user `first_number`.
  UserSource(host::Reader& reader, std::span<const RankCategoryInfo* const> categories,
             uint64_t more_tab_fields, bool user_tab, uint32_t first_number);

  bool is_user_tab() const { return tab_ != nullptr; }

  // Moves to the next user; false at the end of the file or after a read
  // error, which read_error() tells.
  bool next() {
    record_ = tab_ ? tab_->next_record() : dat_->next_record();
    return record_ != nullptr;
  }
  // The errno of a read that failed and ended the users, or 0 when the file
  // was read to its end.
  int read_error() const { return tab_ ? tab_->read_error() : dat_->read_error(); }
  // Counted from 1.
  uint32_t user_number() const { return tab_ ? tab_->user_number() : dat_->user_number(); }

  // A deleted or inactive user, or a user.tab record still damaged when
  // read again: shown by number, never ranked.
  bool passed_over() const {
    if (tab_) return !tab_->sound() || user_tab_passed_over(tab_->fields());
    return user_record_passed_over(record_);
  }
  int16_t security_level() const {
    return tab_ ? user_tab_security_level(tab_->fields()) : user_security_level(record_);
  }
  std::string_view name_text() const {
    return tab_ ? user_tab_name_text(tab_->fields()) : user_name_text(record_);
  }
  // False when name_text() is no longer than `length`; found without
  // cleaning the name, so true may still come with a name that cleaning
  // shortens to `length` or less.
  bool name_may_exceed(size_t length) const {
    if (tab_) {
      size_t n = tab_->fields().field[USER_TAB_ALIAS_FIELD].size();
      return (n < USER_NAME_LENGTH ? n : USER_NAME_LENGTH) > length;
    }
    return user_name_longer_than(record_, length);
  }
  CounterValue counter_value(const RankCategoryInfo& category) const {
    return tab_ ? user_tab_counter_value(tab_->fields(), category.counter_field)
                : user_counter_value(record_, category.counter_offset);
  }
  std::string_view counter_text(const RankCategoryInfo& category) const {
    return tab_ ? user_tab_counter_text(tab_->fields(), category.counter_field)
                : user_counter_text(record_, category.counter_offset);
  }
  // A field of a user.tab record, asked for at the start; empty in USER.DAT.
  std::string_view tab_field(size_t field) const {
    return tab_ && field < USER_TAB_FIELDS_READ ? tab_->fields().field[field] : std::string_view();
  }

 private:
  std::unique_ptr<UserFileReader> dat_;
  std::unique_ptr<UserTabReader> tab_;
  const char* record_ = nullptr;
};

#endif  // VOSTREL_RANKING_USER_SOURCE_H_
