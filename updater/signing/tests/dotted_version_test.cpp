/*
 * Tests which version texts are accepted and how two versions are ordered. Both tests are tables
 * of cases, with the parser called without an output since only its verdict matters.
 */
#include "signing/dotted_version.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DottedVersion, AcceptsNumbersSeparatedBySingleDots) {
  const struct {
    const char* text;
    bool valid;
  } cases[] = {
      {"1", true},          {"1.2.3", true},   {"0.0", true},        {"010.2", true},
      {"999999999", true},  {"", false},       {".1", false},        {"1.", false},
      {"1..2", false},      {"1.a", false},    {"v1", false},        {"1 .2", false},
      {"1000000000", false}, {"-1", false},    {"1.2\n", false},     {"+1", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseDottedVersion(c.text, nullptr), c.valid) << '"' << c.text << '"';
  }
  // The length grows 1, 3, 5 and so on until two more characters would pass the limit, so one
  // further ".1" must be refused.
  std::string longest;
  while (longest.size() + 2 <= kMaxVersionLength) longest += longest.empty() ? "1" : ".1";
  EXPECT_TRUE(ParseDottedVersion(longest, nullptr));
  EXPECT_FALSE(ParseDottedVersion(longest + ".1", nullptr));
}

TEST(DottedVersion, ComparesNumberByNumber) {
  const struct {
    const char* a;
    const char* b;
    int order;
  } cases[] = {
      {"1.10", "1.9", 1},  {"1.9", "1.10", -1}, {"2", "1.99.99", 1}, {"1.2", "1.2.0", 0},
      {"1.2.0.1", "1.2", 1}, {"01.2", "1.2", 0}, {"3.0", "3.0", 0},   {"0.1", "0.0.9", 1},
      {"bad", "0", -1},    {"0", "bad", 1},     {"x", "y", 0},
  };
  // Missing numbers count as zero, so 1.2 equals 1.2.0. A malformed text ranks below any valid
  // version, and two malformed ones are equal.
  for (const auto& c : cases) {
    EXPECT_EQ(CompareDottedVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
  }
}

}  // namespace
