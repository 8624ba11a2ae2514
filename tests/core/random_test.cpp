// Random: 0 without drawing, the range for positive and negative n, the 15-bit ceiling.
#include <gtest/gtest.h>

#include "core/random.h"
#include "platform/sys/random.h"

namespace {

TEST(Random, ZeroDrawsNothingAndResultsStayInRange) {
  sys::SeedRandom(1234);
  g_RandomSeeded = TRUE;
  int expectedFirst = sys::NextRandom();
  sys::SeedRandom(1234);
  EXPECT_EQ(Random(0), 0);
  EXPECT_EQ(Random(100000), expectedFirst);  // the zero call consumed no value

  struct Case {
    int n, lo, hi;
  } cases[] = {{1, 0, 0}, {2, 0, 1}, {7, 0, 6}, {-5, 0, 4}, {100000, 0, 32767}, {-2147483647 - 1, 0, 32767}};
  for (const Case& c : cases) {
    int lo = 1 << 30, hi = -1;
    for (int i = 0; i < 5000; ++i) {
      int r = Random(c.n);
      lo = std::min(lo, r);
      hi = std::max(hi, r);
    }
    EXPECT_GE(lo, c.lo) << c.n;
    EXPECT_LE(hi, c.hi) << c.n;
    if (c.hi < 100) {
      EXPECT_EQ(hi, c.hi) << c.n;  // small ranges are covered
    }
  }
}

}  // namespace

namespace {

TEST(Random, ScriptGivesItsValuesAndRecordsEachRange) {
  const int values[] = {3, 0, 99};
  RandomScript_Begin(values, 3);
  EXPECT_EQ(Random(5), 3);
  EXPECT_EQ(Random(0), 0);  // asked, takes nothing
  EXPECT_EQ(Random(-2), 0);
  EXPECT_EQ(Random(100), 99);
  EXPECT_FALSE(RandomScript_Broken());
  const int asked[] = {5, 0, -2, 100};
  ASSERT_EQ(RandomScript_AskedCount(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(RandomScript_Asked(i), asked[i]);
  EXPECT_EQ(RandomScript_Remaining(), 0);

  EXPECT_EQ(Random(7), 0);  // dry
  EXPECT_TRUE(RandomScript_Broken());
  RandomScript_End();
  EXPECT_FALSE(RandomScript_Active());

  RandomScript_Begin(nullptr, 0);
  RandomScript_Push(10);
  EXPECT_EQ(Random(10), 10);  // out of the range asked
  EXPECT_TRUE(RandomScript_Broken());
  RandomScript_End();

  // The generator is the default again.
  sys::SeedRandom(77);
  g_RandomSeeded = TRUE;
  int expected = sys::NextRandom() % 1000;
  sys::SeedRandom(77);
  EXPECT_EQ(Random(1000), expected);
}

}  // namespace
