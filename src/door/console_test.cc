#include <gtest/gtest.h>

#include "door/door.h"

TEST(Console, Placeholder) { EXPECT_EQ(visible_length("\x01hab"), 2u); }
