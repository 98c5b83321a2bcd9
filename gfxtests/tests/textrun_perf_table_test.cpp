// The generated word table has the shape that test_textrun_perf's timing
// is meant to measure.

#include <gtest/gtest.h>
#include <ctype.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "textrun_perf_table.h"

namespace {

// Gives the length of each unbroken stretch of entries with equal family lists. Lists a, a, b, a
// give 2, 1, 1: a list that returns later opens a new stretch.
std::vector<unsigned> StretchLengths() {
  std::vector<unsigned> lengths;
  for (unsigned i = 0; i < kTestListLength; ++i) {
    // Testing i == 0 first keeps testList[i - 1] inside the table and ensures that lengths has an
    // element before back() is used.
    if (i == 0 || strcmp(testList[i].families, testList[i - 1].families) != 0) {
      lengths.push_back(0);
    }
    ++lengths.back();
  }
  return lengths;
}

}  // namespace

TEST(TextRunPerfTable, EndsWithOneNullEntryAfterEveryWord) {
  for (unsigned i = 0; i < kTestListLength; ++i) {
    ASSERT_NE(testList[i].families, nullptr) << i;
    ASSERT_NE(testList[i].text, nullptr) << i;
    ASSERT_GT(strlen(testList[i].text), 0u) << i;
  }
  // kTestListLength leaves out the closing null entry, so this index is still inside the array.
  EXPECT_EQ(testList[kTestListLength].families, nullptr);
  EXPECT_EQ(testList[kTestListLength].text, nullptr);
}

TEST(TextRunPerfTable, HasNinetyFourFamilyListsWithTheGivenLeaders) {
  std::map<std::string, unsigned> counts;
  // The std::string keys merge entries by the text of the list, not by its address, wherever they
  // stand in the table.
  for (unsigned i = 0; i < kTestListLength; ++i) ++counts[testList[i].families];
  EXPECT_EQ(counts.size(), 94u);

  std::vector<std::pair<unsigned, std::string>> byCount;
  for (const auto& [name, count] : counts) byCount.emplace_back(count, name);
  // Sorting through reverse iterators puts the largest count first; equal counts would be ordered
  // by name, descending.
  std::sort(byCount.rbegin(), byCount.rend());
  const std::pair<unsigned, std::string> leaders[] = {
      {4956, "Verdana,serif"}, {3521, "serif"},       {1953, "sans-serif"},
      {1910, "monospace"},     {1252, "arial,serif"}, {1158, "Lucida Grande"}};
  for (size_t i = 0; i < std::size(leaders); ++i) EXPECT_EQ(byCount[i], leaders[i]) << i;
  // The seventh count lies strictly below the sixth, so the last leader's place does not rest on a
  // tie.
  EXPECT_LT(byCount[6].first, 1158u);
}

TEST(TextRunPerfTable, StretchesOfOneFamilyList) {
  std::vector<unsigned> lengths = StretchLengths();
  ASSERT_EQ(lengths.size(), 2001u);
  std::vector<unsigned> sorted = lengths;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted.back(), 1400u);
  // Together with the line above, this shows that exactly one stretch has 1400 entries.
  EXPECT_LT(sorted[sorted.size() - 2], 1400u);
  // Half of them 4 entries or fewer: the median stretch is 4.
  EXPECT_EQ(sorted[1000], 4u);
}

TEST(TextRunPerfTable, WordsAreLettersWithSomeOutsideAscii) {
  unsigned nonAscii = 0;
  for (unsigned i = 0; i < kTestListLength; ++i) {
    bool ascii = true;
    for (const char* p = testList[i].text; *p; ++p) {
      // isalpha needs a value in the unsigned char range; a plain char may be negative for bytes
      // from 0x80 up.
      unsigned char c = static_cast<unsigned char>(*p);
      if (c & 0x80) {
        ascii = false;
      } else {
        ASSERT_TRUE(isalpha(c)) << testList[i].text;
      }
    }
    if (!ascii) ++nonAscii;
  }
  // Both limits are integer divisions and exclusive: a table of 2050 words would need 21 to 101
  // such words.
  EXPECT_GT(nonAscii, kTestListLength / 100);
  EXPECT_LT(nonAscii, kTestListLength / 20);
}
