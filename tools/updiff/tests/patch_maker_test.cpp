#include <gtest/gtest.h>
TEST(updiff_placeholder, Nothing) {}
