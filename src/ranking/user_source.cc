#include "ranking/user_source.h"

#include "host/files.h"

UserSource::UserSource(int fd, const RankCategoryInfo* category)
    : UserSource(fd, category != nullptr ? std::span<const RankCategoryInfo* const>(&category, 1)
                                         : std::span<const RankCategoryInfo* const>()) {}

UserSource::UserSource(int fd, std::span<const RankCategoryInfo* const> categories,
                       uint64_t more_tab_fields) {
  // A look at the head that leaves the sequential reading where it starts.
  char head[USER_TAB_RECORD_LENGTH];
  long got = host::read_at(fd, head, sizeof head, 0);
  if (got > 0 && is_user_tab_file(head, static_cast<size_t>(got))) {
    uint64_t wanted = USER_TAB_SCAN_FIELDS | (more_tab_fields & USER_TAB_EVERY_FIELD);
    for (const RankCategoryInfo* category : categories) {
      if (category != nullptr) wanted |= user_tab_field_bit(category->counter_field);
    }
    tab_ = std::make_unique<UserTabReader>(fd, wanted);
  } else {
    dat_ = std::make_unique<UserFileReader>(fd);
  }
}
