#include "ranking/user_source.h"

#include <cerrno>

UserSource::UserSource(host::Reader& reader, const RankCategoryInfo* category)
    : UserSource(reader, category != nullptr
                             ? std::span<const RankCategoryInfo* const>(&category, 1)
                             : std::span<const RankCategoryInfo* const>()) {}

namespace {

// The user.tab fields a scan splits: those every scan reads, the counters'
// and `more_tab_fields`.
uint64_t fields_wanted(std::span<const RankCategoryInfo* const> categories,
                       uint64_t more_tab_fields) {
  uint64_t wanted = USER_TAB_SCAN_FIELDS | (more_tab_fields & USER_TAB_EVERY_FIELD);
  for (const RankCategoryInfo* category : categories) {
    if (category != nullptr) wanted |= user_tab_field_bit(category->counter_field);
  }
  return wanted;
}

}  // namespace

UserSource::UserSource(host::Reader& reader, std::span<const RankCategoryInfo* const> categories,
                       uint64_t more_tab_fields) {
  // A look at the head that leaves the sequential reading where it starts.
  char head[USER_TAB_RECORD_LENGTH];
  long got = reader.read_at(head, sizeof head, 0);
  const int head_error = got < 0 ? (errno != 0 ? errno : EIO) : 0;
  if (got > 0 && is_user_tab_file(head, static_cast<size_t>(got))) {
    tab_ = std::make_unique<UserTabReader>(reader, fields_wanted(categories, more_tab_fields));
  } else {
    dat_ = std::make_unique<UserFileReader>(reader);
    // A head that could not be read gives no users, and the error.
    if (head_error != 0) dat_->fail(head_error);
  }
}

UserSource::UserSource(host::Reader& reader, std::span<const RankCategoryInfo* const> categories,
                       uint64_t more_tab_fields, bool user_tab, uint32_t first_number) {
  if (user_tab) {
    tab_ = std::make_unique<UserTabReader>(reader, fields_wanted(categories, more_tab_fields),
                                           first_number);
  } else {
    dat_ = std::make_unique<UserFileReader>(reader, first_number);
  }
}
