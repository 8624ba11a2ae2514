// The path curve: curves drawn with lines and Béziers into the curve's context, flattened and
// sampled, with the cached segment of consecutive queries.
#include <cmath>
#include <functional>

#include "battle/screen/path_curve.h"
#include "tests/battle/screen/fixture.h"

namespace {

class PathCurveTest : public ScreenTest {
 protected:
  void SetUp() override { Open(32); }
  // A closed curve drawn by `draw`; null when Begin or End fail.
  static IPathCurve* Curve(const std::function<void(HDC)>& draw) {
    IPathCurve* c = IPathCurve::Begin(nullptr);
    if (!c) return nullptr;
    draw(c->dc);
    if (!c->End()) {
      c->Destroy();
      return nullptr;
    }
    return c;
  }
};

struct Sample {
  float x;
  BOOL found;
  float y;
};

TEST_F(PathCurveTest, LinesAnswerByLinearInterpolation) {
  struct Case {
    const char* name;
    std::function<void(HDC)> draw;
    std::vector<Sample> samples;
  };
  const Case cases[] = {
      {"one line",
       [](HDC dc) {
         MoveToEx(dc, 0, 0, nullptr);
         LineTo(dc, 1000, 500);
       },
       {{500, TRUE, 250}, {0, TRUE, 0}, {250.5f, TRUE, 125.25f}, {1000, FALSE, 0}, {1001, FALSE, 0}, {-1, FALSE, 0}}},
      {"two pieces",
       [](HDC dc) {
         MoveToEx(dc, 0, 100, nullptr);
         LineTo(dc, 200, 300);
         LineTo(dc, 400, -100);
       },
       {{100, TRUE, 200}, {200, TRUE, 300}, {300, TRUE, 100}, {399, TRUE, -98}}},
      {"right to left",
       [](HDC dc) {
         MoveToEx(dc, 800, 0, nullptr);
         LineTo(dc, 0, 800);
       },
       {{0, FALSE, 0}, {400, FALSE, 0}, {799, FALSE, 0}}},
      {"a move without a line",
       [](HDC dc) { MoveToEx(dc, 10, 10, nullptr); },
       {{0, FALSE, 0}, {10, FALSE, 0}}},
      {"starting late",
       [](HDC dc) {
         MoveToEx(dc, 100, 0, nullptr);
         LineTo(dc, 200, 100);
       },
       {{50, FALSE, 0}, {150, TRUE, 50}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    IPathCurve* c = Curve(k.draw);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->dc, nullptr);
    for (const Sample& s : k.samples) {
      SCOPED_TRACE(s.x);
      float y = -12345.0f;
      EXPECT_EQ(c->GetY(s.x, &y), s.found);
      if (s.found) {
        EXPECT_FLOAT_EQ(y, s.y);
      }
    }
    EXPECT_FALSE(c->GetY(0, nullptr));
    c->Destroy();
  }
}

TEST_F(PathCurveTest, ABezierIsFlattenedThroughItsEndPoints) {
  IPathCurve* c = Curve([](HDC dc) {
    MoveToEx(dc, 0, 0, nullptr);
    const POINT p[3] = {{300, 900}, {700, 900}, {1000, 0}};
    PolyBezierTo(dc, p, 3);
  });
  ASSERT_NE(c, nullptr);
  EXPECT_GT(c->segmentCount, 4);
  EXPECT_EQ(c->largestX, 1000.0f);
  float y = -1;
  ASSERT_TRUE(c->GetY(0, &y));
  EXPECT_EQ(y, 0.0f);
  ASSERT_TRUE(c->GetY(999.9f, &y));
  EXPECT_NEAR(y, 0.0f, 2.0f);
  // The middle of this symmetric curve is at 3/4 of the control height.
  ASSERT_TRUE(c->GetY(500, &y));
  EXPECT_NEAR(y, 675.0f, 8.0f);
  // Samples rise to the middle and fall after it.
  float last = -1;
  for (float x = 0; x <= 480; x += 40) {
    ASSERT_TRUE(c->GetY(x, &y));
    EXPECT_GT(y, last);
    last = y;
  }
  c->Destroy();
}

TEST_F(PathCurveTest, GrowingXInsideOneSegmentUsesTheCachedSegment) {
  IPathCurve* c = Curve([](HDC dc) {
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 100, 100);
    LineTo(dc, 1000, 100);
  });
  ASSERT_NE(c, nullptr);
  float y;
  ASSERT_TRUE(c->GetY(150, &y));
  EXPECT_EQ(c->searches, 1u);
  for (float x = 160; x < 1000; x += 90) ASSERT_TRUE(c->GetY(x, &y));
  EXPECT_EQ(c->searches, 1u);
  EXPECT_EQ(y, 100.0f);
  // Going back into the first segment searches once more.
  ASSERT_TRUE(c->GetY(50, &y));
  EXPECT_EQ(c->searches, 2u);
  EXPECT_EQ(y, 50.0f);
  c->Destroy();
}

TEST_F(PathCurveTest, EndWithoutAPathAndARestartedCurve) {
  IPathCurve c;
  EXPECT_FALSE(c.End());
  ASSERT_NE(c.BeginOn(nullptr), nullptr);
  MoveToEx(c.dc, 0, 0, nullptr);
  LineTo(c.dc, 10, 10);
  // A second BeginOn discards the first path.
  ASSERT_NE(c.BeginOn(nullptr), nullptr);
  MoveToEx(c.dc, 0, 0, nullptr);
  LineTo(c.dc, 10, 20);
  ASSERT_TRUE(c.End());
  EXPECT_EQ(c.segmentCount, 1);
  float y;
  ASSERT_TRUE(c.GetY(5, &y));
  EXPECT_EQ(y, 10.0f);
  EXPECT_FALSE(c.End());
  // An empty path is an empty curve.
  ASSERT_NE(c.BeginOn(nullptr), nullptr);
  EXPECT_TRUE(c.End());
  EXPECT_EQ(c.pointCount, 0);
  EXPECT_FALSE(c.GetY(0, &y));
}

}  // namespace
