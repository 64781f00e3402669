#include "base/small_copy.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every length up to past the largest fixed-size case, at every alignment
// of the source and the destination: exactly the n bytes arrive, and no
// byte before or after them is touched.
TEST(CopySmall, CopiesExactlyTheBytesAtEveryLength) {
  std::string source;
  for (int i = 0; i < 200; ++i) source += static_cast<char>('A' + i % 50);
  for (size_t n = 0; n <= 2 * SMALL_COPY + 20; ++n) {
    for (size_t from_at : {0, 1, 7}) {
      for (size_t to_at : {8, 9, 15}) {
        std::string buffer(n + 40, '#');
        copy_small(buffer.data() + to_at, source.data() + from_at, n);
        std::string expected = std::string(to_at, '#') + source.substr(from_at, n) +
                               std::string(buffer.size() - to_at - n, '#');
        ASSERT_EQ(buffer, expected) << "n " << n << " from +" << from_at << " to +" << to_at;
      }
    }
  }
}

}  // namespace
