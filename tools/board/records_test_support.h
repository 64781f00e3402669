// For the board maker's tests: the pieces of the records it writes.
#ifndef VOSTREL_TOOLS_BOARD_RECORDS_TEST_SUPPORT_H_
#define VOSTREL_TOOLS_BOARD_RECORDS_TEST_SUPPORT_H_

#include <cstddef>
#include <string>
#include <vector>

namespace board_test {

// `n` ETX bytes, the padding of USER.DAT's fields.
inline std::string etx(size_t n) { return std::string(n, '\x03'); }

// Splits a user.tab record's line on its TABs.
inline std::vector<std::string> tab_fields(const std::string& record) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t i = 0; i < 999; ++i) {
    if (record[i] == '\t') {
      fields.push_back(record.substr(start, i - start));
      start = i + 1;
    }
  }
  return fields;
}

}  // namespace board_test

#endif  // VOSTREL_TOOLS_BOARD_RECORDS_TEST_SUPPORT_H_
