// The bounded most-recently-used fragment set.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "nsString.h"
#include "urlclassifier/nsUrlClassifierFragmentSet.h"

namespace {

nsCString S(const std::string& s) { return nsCString(s.data(), static_cast<PRUint32>(s.size())); }

// A script of operations on a set of a given size and, after it, which
// fragments must be members and which must not (checked with Has, which
// itself counts as a use, so they are checked in the listed order).
struct Script {
  const char* name;
  PRUint32 limit;
  std::vector<std::string> ops;  // "+x": Add("x"), "?x": Has("x")
  std::vector<std::string> members;
  std::vector<std::string> absent;
};

const Script kScripts[] = {
    {"a hit makes a fragment the newest", 3, {"+a", "+b", "+c", "?a", "+d"}, {"a", "c", "d"}, {"b"}},
    {"without the hit the oldest goes", 3, {"+a", "+b", "+c", "+d"}, {"b", "c", "d"}, {"a"}},
    {"adding a member again only moves it", 3, {"+a", "+b", "+a", "+a", "+c", "+d"},
     {"a", "c", "d"}, {"b"}},
    {"a miss changes nothing", 2, {"+a", "+b", "?zz", "+c"}, {"b", "c"}, {"a", "zz"}},
    {"a hit on the newest changes nothing", 2, {"+a", "+b", "?b", "+c"}, {"b", "c"}, {"a"}},
    {"letter case matters", 3, {"+abc", "+ABC"}, {"abc", "ABC"}, {"Abc"}},
    {"one entry: every new fragment replaces it", 1, {"+a", "+b", "+c"}, {"c"}, {"a", "b"}},
    {"below the limit nothing is evicted", 4, {"+a", "+b", "+c"}, {"a", "b", "c"}, {"d"}},
    {"bytes, NUL included", 2, {std::string("+a\0b", 4), "+a"}, {std::string("a\0b", 3), "a"},
     {std::string("a\0c", 3)}},
    {"no room at all stores nothing", 0, {"+a"}, {}, {"a"}},
};

TEST(urlclassifier_fragment_set, Scripts) {
  for (const Script& s : kScripts) {
    SCOPED_TRACE(s.name);
    nsUrlClassifierFragmentSet set;
    ASSERT_EQ(set.Init(s.limit), NS_OK);
    for (const std::string& op : s.ops) {
      std::string fragment = op.substr(1);
      if (op[0] == '+') {
        EXPECT_EQ(set.Add(S(fragment)), s.limit > 0) << op;
      } else {
        set.Has(S(fragment));
      }
    }
    for (const std::string& m : s.members) EXPECT_TRUE(set.Has(S(m))) << m;
    for (const std::string& a : s.absent) EXPECT_FALSE(set.Has(S(a))) << a;
  }
}

// A long run through a set much smaller than the fragments used: the set
// must hold exactly the most recently used ones, as a plain list says.
TEST(urlclassifier_fragment_set, MatchesAReferenceList) {
  const PRUint32 kLimit = 37;
  nsUrlClassifierFragmentSet set;
  ASSERT_EQ(set.Init(kLimit), NS_OK);
  std::vector<std::string> recent;  // most recent last
  unsigned seed = 12345;
  for (int i = 0; i < 20000; ++i) {
    seed = seed * 1103515245u + 12345u;
    std::string fragment = "host" + std::to_string((seed >> 8) % 100) + "/path";
    bool add = ((seed >> 20) & 3) != 0;
    auto it = std::find(recent.begin(), recent.end(), fragment);
    bool member = it != recent.end();
    if (add) {
      set.Add(S(fragment));
      if (member) recent.erase(it);
      else if (recent.size() == kLimit) recent.erase(recent.begin());
      recent.push_back(fragment);
    } else {
      ASSERT_EQ(set.Has(S(fragment)), member) << "step " << i;
      if (member) {
        recent.erase(it);
        recent.push_back(fragment);
      }
    }
  }
  for (const std::string& f : recent) EXPECT_TRUE(set.Has(S(f)));
}

}  // namespace
