#include "tkAutoreleasePool.h"

#include <gtest/gtest.h>

TEST(AutoreleasePool, NestedPoolsRestoreTheOuterOneInReverseOrder) {
  ASSERT_EQ(tkAutoreleasePool::Current(), nullptr);
  {
    tkAutoreleasePool outer;
    EXPECT_EQ(tkAutoreleasePool::Current(), &outer);
    {
      tkAutoreleasePool inner;
      EXPECT_EQ(tkAutoreleasePool::Current(), &inner);
      EXPECT_EQ(tkAutoreleasePool::LiveCount(), 2u);
    }
    EXPECT_EQ(tkAutoreleasePool::Current(), &outer);
    EXPECT_EQ(tkAutoreleasePool::LiveCount(), 1u);
  }
  EXPECT_EQ(tkAutoreleasePool::Current(), nullptr);
  EXPECT_EQ(tkAutoreleasePool::LiveCount(), 0u);
}
