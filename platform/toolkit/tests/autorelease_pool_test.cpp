/*
 * Checks that the newest pool is current and that closing each scope hands back to the pool
 * outside it, with the live count following.
 */
#include "toolkit/autorelease_pool.h"

#include <gtest/gtest.h>

TEST(AutoreleasePool, NestedPoolsRestoreTheOuterOneInReverseOrder) {
  ASSERT_EQ(ToolkitAutoreleasePool::Current(), nullptr);
  {
    ToolkitAutoreleasePool outer;
    EXPECT_EQ(ToolkitAutoreleasePool::Current(), &outer);
    {
      ToolkitAutoreleasePool inner;
      EXPECT_EQ(ToolkitAutoreleasePool::Current(), &inner);
      EXPECT_EQ(ToolkitAutoreleasePool::LiveCount(), 2u);
    }
    // The inner pool ended at the brace above, leaving outer alone.
    EXPECT_EQ(ToolkitAutoreleasePool::Current(), &outer);
    EXPECT_EQ(ToolkitAutoreleasePool::LiveCount(), 1u);
  }
  EXPECT_EQ(ToolkitAutoreleasePool::Current(), nullptr);
  EXPECT_EQ(ToolkitAutoreleasePool::LiveCount(), 0u);
}
