#include "ranking/user_source.h"

#include "host/shared_range.h"

UserSource::UserSource(int fd) {
  // A look at the head that leaves the sequential reading where it starts.
  char head[USER_TAB_RECORD_LENGTH];
  long got = host::read_at(fd, head, sizeof head, 0);
  if (got > 0 && is_user_tab_file(head, static_cast<size_t>(got))) {
    tab_ = std::make_unique<UserTabReader>(fd);
  } else {
    dat_ = std::make_unique<UserFileReader>(fd);
  }
}
