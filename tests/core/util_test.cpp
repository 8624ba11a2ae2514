// Utility functions whose edges callers rely on: rounding halves away from zero without
// undefined conversions, clamping order, and the safe-release helpers' null handling.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/util.h"

namespace {

TEST(Util, RoundingHalvesAwayFromZeroAndSaturates) {
  struct Case {
    float in;
    int32_t out;
  } cases[] = {{0.5f, 1},   {-0.5f, -1},  {1.49f, 1},        {-1.5f, -2},         {2.5f, 3},
               {0.0f, 0},   {-0.0f, 0},   {3e9f, INT32_MAX}, {-3e9f, INT32_MIN}, {std::numeric_limits<float>::infinity(), INT32_MAX},
               {std::nanf(""), 0}};
  for (const Case& c : cases) EXPECT_EQ(RoundFloat(c.in), c.out) << c.in;
  EXPECT_EQ(RoundDouble(-2.5), -3);
  EXPECT_EQ(RoundDouble(1e300), INT32_MAX);
}

TEST(Util, ClampsAndTies) {
  EXPECT_EQ(ClampInt(5, 0, 3), 3);
  EXPECT_EQ(ClampInt(-5, 0, 3), 0);
  EXPECT_EQ(ClampIndex(9, 0, 4), 3);
  EXPECT_EQ(ClampIndex(-2, 0, 4), 0);
  EXPECT_EQ(Clamp16(300, -10, 10), 10);
  EXPECT_FLOAT_EQ(ClampFloat(0.7f, 0.0f, 0.5f), 0.5f);
  // Equal values give the second argument: it matters for signed zeros.
  EXPECT_TRUE(std::signbit(MinFloat(0.0f, -0.0f)));
  EXPECT_FALSE(std::signbit(MaxFloat(-0.0f, 0.0f)));
  EXPECT_FLOAT_EQ(AddSigned(3, 2, -1), 1.0f);
  EXPECT_FLOAT_EQ(AddSigned(3, 2, 0), 5.0f);
  EXPECT_TRUE(InRange(3, 3, 4));
  EXPECT_FALSE(InRange(4, 3, 4));
  EXPECT_TRUE(OutOfRangeFloat(1.0f, 0.0f, 1.0f));
}

struct Rec {
  int v;
};

TEST(Util, SafeReleaseNullsOnceAndIgnoresNull) {
  Rec* r = new Rec{1};
  SafeDelete(&r);
  EXPECT_EQ(r, nullptr);
  SafeDelete(&r);  // a second call does nothing

  IObject* o = new IObject;
  SafeDestroy(&o);
  EXPECT_EQ(o, nullptr);

  void* block = std::malloc(8);
  SafeFree(&block);
  EXPECT_EQ(block, nullptr);

  HLOCAL local = LocalAlloc(LPTR, 16);
  SafeLocalFree(&local);
  EXPECT_EQ(local, nullptr);
  EXPECT_EQ(ComRefCount(nullptr), 0u);
}

TEST(Util, FindLastCharStepsOverDoubleByteCharacters) {
  const struct {
    const char* text;
    char c;
    int at;  // -1: none
  } cases[] = {
      {"a.b.c", '.', 3},
      {"abc", '.', -1},
      {"", '.', -1},
      {"dir\\x\x95\\", '\\', 3},  // the last backslash is the trail byte of a kanji
      {"\x95\\", '\\', -1},
      {"\x95", '\\', -1},            // a lead byte at the end stands alone
  };
  for (const auto& c : cases) {
    const char* found = FindLastChar(c.text, c.c);
    EXPECT_EQ(found ? (int)(found - c.text) : -1, c.at) << c.text;
  }
  EXPECT_EQ(FindLastChar(nullptr, '.'), nullptr);
}

}  // namespace
