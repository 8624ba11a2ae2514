// Anti-alias maps: decoding runs and rows, both weight families, borders, building a map from
// a staircase, and loading map files that do not fit their picture.
#include "tests/media/surface/fixture.h"

#include "platform/sys/heap.h"
#include "testkit/szdd.h"

namespace {

class Anti : public SurfaceDepthTest {
 protected:
  // Gives a picture a map made of the given bytes.
  static void GiveMap(IDDSurface* s, const std::vector<uint8_t>& bytes) {
    auto* m = static_cast<uint8_t*>(LocalAlloc(LMEM_FIXED, bytes.size()));
    std::memcpy(m, bytes.data(), bytes.size());
    s->SetAntiMap(m, (uint32_t)bytes.size());
  }
  uint32_t Red(int v) const { return (uint32_t)v << (Bits() == 16 ? 11 : 16); }
  int RedOf(uint32_t p) const { return (int)(p >> (Bits() == 16 ? 11 : 16)) & (Bits() == 16 ? 31 : 255); }
};

TEST_P(Anti, ARunThenAnEdgeCodeBlendsOnlyThatPixel) {
  IDDSurface* pic = Make(10, 3);
  FillRaw(pic, 0);
  SetPx(pic, 4, 1, Red(Bits() == 16 ? 30 : 200));  // the left neighbour in the picture
  // Row 0 empty, row 1 "0F 05 00 41 FF" (five zero codes, then left/step 1 at column 5), row 2.
  GiveMap(pic, {0xFF, 0x0F, 0x05, 0x00, 0x41, 0xFF, 0xFF});
  IDDSurface* dst = Make(20, 10);
  for (int vec = 0; vec < 2; ++vec) {
    DD_SetVectorLoops(vec);
    FillRaw(dst, Red(Bits() == 16 ? 10 : 100));
    ASSERT_EQ(dst->BltAnti(2, 2, pic, nullptr), S_OK);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 20; ++x) {
        const int want = (x == 7 && y == 3) ? (Bits() == 16 ? 20 : 150) : (Bits() == 16 ? 10 : 100);
        EXPECT_EQ(RedOf(Px(dst, x, y)), want) << x << "," << y << " vec " << vec;
      }
  }
  IDDSurface* bare = Make(4, 4);
  EXPECT_EQ(dst->BltAnti(0, 0, bare, nullptr), S_FALSE);
  // A source rectangle that sticks out of the picture moves the smoothing with the part cut
  // off, where the colour-keyed copy puts the picture.
  FillRaw(dst, Red(Bits() == 16 ? 10 : 100));
  RECT out{-2, -1, 10, 3};
  ASSERT_EQ(dst->BltAnti(0, 1, pic, &out), S_OK);
  EXPECT_EQ(RedOf(Px(dst, 7, 3)), Bits() == 16 ? 20 : 150);
  EXPECT_EQ(RedOf(Px(dst, 5, 2)), Bits() == 16 ? 10 : 100);
}

// Own value 0, one neighbour at the channel maximum, steps 1 to 3; then two neighbours.
TEST_P(Anti, BothWeightFamiliesAtEveryStep) {
  struct Case {
    int step;
    int plain16, vector16, plain32, vector32;
  };
  // 5-bit red of 31: 15, 7, 3 both ways (lanes 124, 62, 29 of 248). 8-bit 255: the third step
  // takes 30/256 on the vector family against 1/8 on the plain one.
  const Case cases[] = {{1, 15, 15, 127, 127}, {2, 7, 7, 63, 63}, {3, 3, 3, 31, 29}};
  IDDSurface* pic = Make(3, 3);
  IDDSurface* dst = Make(9, 9);
  for (const Case& c : cases) {
    FillRaw(pic, 0);
    // An opaque edge pixel at the centre blends toward the destination pixel on its right.
    SetPx(pic, 1, 1, Red(0) | 0x1);  // opaque (not all bytes 0), red 0
    GiveMap(pic, {0xFF, 0x00, (uint8_t)(0x88 | c.step), 0xFF, 0xFF});
    for (int vec = 0; vec < 2; ++vec) {
      DD_SetVectorLoops(vec);
      FillRaw(dst, 0);
      SetPx(dst, 5, 4, Red(Bits() == 16 ? 31 : 255));
      ASSERT_EQ(dst->BltAnti(3, 3, pic, nullptr), S_OK);
      const int want = Bits() == 16 ? (vec ? c.vector16 : c.plain16) : (vec ? c.vector32 : c.plain32);
      EXPECT_EQ(RedOf(Px(dst, 4, 4)), want) << "step " << c.step << " vec " << vec;
    }
  }
  // Two neighbours (a corner: left and above) are averaged before the weighting.
  FillRaw(pic, 0);
  SetPx(pic, 0, 1, Red(Bits() == 16 ? 31 : 255));
  SetPx(pic, 1, 0, Red(Bits() == 16 ? 20 : 100));
  GiveMap(pic, {0xFF, 0x00, 0x51, 0xFF, 0xFF});
  for (int vec = 0; vec < 2; ++vec) {
    DD_SetVectorLoops(vec);
    FillRaw(dst, 0);
    ASSERT_EQ(dst->BltAnti(3, 3, pic, nullptr), S_OK);
    // Plain: (31/2 + 20/2) / 2 = 12 at 5 bits, (127 + 50) / 2 = 88 at 8 bits. Vector: lanes
    // (248 + 160) / 2 = 204, weighted 102, which is 12 at 5 bits; (255 + 100) / 2 * 128 / 256 = 88.
    const int want = Bits() == 16 ? 12 : 88;
    EXPECT_EQ(RedOf(Px(dst, 4, 4)), want) << "vec " << vec;
  }
}

TEST_P(Anti, RowsAboveTheRectangleAreSkippedWithTheirRuns) {
  IDDSurface* pic = Make(300, 6);
  FillRaw(pic, 0);
  SetPx(pic, 0, 4, Red(Bits() == 16 ? 30 : 200));
  // Row 1 holds a run of 255 zero codes; row 4 marks column 1 (left, step 1).
  GiveMap(pic, {0xFF, 0x0F, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x41, 0xFF, 0xFF});
  IDDSurface* dst = Make(320, 20);
  FillRaw(dst, 0);
  RECT from3{0, 3, 300, 6};
  ASSERT_EQ(dst->BltAnti(5, 5, pic, &from3), S_OK);
  // Source row 4 lands on destination row 6, column 1 on column 6.
  EXPECT_EQ(RedOf(Px(dst, 6, 6)), Bits() == 16 ? 15 : 100);
  EXPECT_EQ(RedOf(Px(dst, 6, 5)), 0);
  EXPECT_EQ(RedOf(Px(dst, 6, 7)), 0);
}

TEST_P(Anti, TheDestinationBorderIsNotSmoothedAndOutsideNeighboursAreSkipped) {
  IDDSurface* pic = Make(4, 3);
  FillRaw(pic, 0);
  SetPx(pic, 1, 1, Red(Bits() == 16 ? 30 : 200));
  // Column 0: right neighbour, step 1, transparent; column 2: left neighbour.
  GiveMap(pic, {0xFF, 0x81, 0x00, 0x41, 0xFF, 0xFF});
  IDDSurface* dst = Make(10, 10);
  FillRaw(dst, 0);
  ASSERT_EQ(dst->BltAnti(0, 0, pic, nullptr), S_OK);
  EXPECT_EQ(RedOf(Px(dst, 0, 1)), 0);  // the leftmost column stays as drawn
  EXPECT_NE(RedOf(Px(dst, 2, 1)), 0);
  FillRaw(dst, 0);
  ASSERT_EQ(dst->BltAnti(7, 8, pic, nullptr), S_OK);  // bottom rows off the surface
  EXPECT_EQ(RedOf(Px(dst, 9, 9)), 0);
  // A transparent picture pixel at the picture's own left edge has no neighbour there: skipped.
  GiveMap(pic, {0xFF, 0x41, 0xFF, 0xFF});
  FillRaw(dst, Red(4));
  ASSERT_EQ(dst->BltAnti(3, 3, pic, nullptr), S_OK);
  EXPECT_EQ(RedOf(Px(dst, 3, 4)), 4);
  // Maps that run out early or hold a cut escape end the smoothing, never the reading.
  GiveMap(pic, {0x0F, 0x01});
  EXPECT_EQ(dst->BltAnti(3, 3, pic, nullptr), S_OK);
  EXPECT_EQ(dst->BltAnti(3, 3, MakeKind(4, 3, PixelKind::Pal8), nullptr), S_FALSE);
}

// A one-pixel staircase: a seed at each inside step with the traced pixels on both sides.
TEST_P(Anti, CreateAntiMapOnAStaircaseAndOnAFilledRectangle) {
  IDDSurface* pic = Make(8, 8);
  FillRaw(pic, 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < y; ++x) SetPx(pic, x, y, Colour(255, 255, 255));
  ASSERT_EQ(pic->CreateAntiMap(), S_OK);
  const std::vector<uint8_t> want = {
      0xFF,                                   // row 0
      0x1A, 0x61, 0xFF,                       // row 1: traced left of the seed, the seed
      0x00, 0x8A, 0x61, 0xFF,                 // row 2: traced below the previous seed, the seed
      0x00, 0x00, 0x8A, 0x61, 0xFF,           // row 3
      0x00, 0x00, 0x00, 0x8A, 0x61, 0xFF,     // row 4: three zero codes stay single bytes
      0x0F, 0x04, 0x00, 0x8A, 0x61, 0xFF,     // row 5: four become a run
      0x0F, 0x05, 0x00, 0x8A, 0x61, 0xFF,     // row 6
      0x0F, 0x06, 0x00, 0x8A, 0xFF,           // row 7: the last column is never coded
  };
  ASSERT_EQ(pic->antiMapSize, want.size());
  EXPECT_EQ(std::vector<uint8_t>(pic->antiMap, pic->antiMap + pic->antiMapSize), want);

  IDDSurface* box = Make(6, 5);
  FillRaw(box, 0);
  for (int y = 1; y < 4; ++y)
    for (int x = 1; x < 5; ++x) SetPx(box, x, y, Colour(0, 255, 0));
  ASSERT_EQ(box->CreateAntiMap(), S_OK);
  EXPECT_EQ(std::vector<uint8_t>(box->antiMap, box->antiMap + box->antiMapSize),
            std::vector<uint8_t>(5, 0xFF));
  ASSERT_EQ(box->CreateAntiMap(), S_OK);
  EXPECT_NE(LogText().find("ddlib:IDDSurface: A class was CreateAntiMap without release antimap"),
            std::string::npos);
}

TEST_P(Anti, MapFilesThatDoNotFitArePassedOverCleanly) {
  IDDSurface* pic = Make(8, 3);
  const std::string dir = testkit::GameDir();
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    HRESULT result;
  };
  const Case cases[] = {
      {"good.ant", {0xFF, 0x0F, 0x03, 0x00, 0x41, 0xFF, 0xFF}, S_OK},
      {"cut-escape.ant", {0xFF, 0x0F, 0x03}, E_FAIL},
      {"open-row.ant", {0xFF, 0x41}, E_FAIL},
      {"too-many-rows.ant", {0xFF, 0xFF, 0xFF, 0xFF}, E_FAIL},
      {"bad-code.ant", {0xFF, 0x04, 0xFF}, E_FAIL},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(testkit::WriteHostFile(dir + "/" + c.name, c.bytes));
    EXPECT_EQ(pic->LoadAntiMap(ResolvePath(PATH_ROOT, c.name)), c.result) << c.name;
  }
  EXPECT_EQ(pic->antiMapSize, 7u);  // the good map stays
  ClearLog();
  EXPECT_EQ(pic->LoadAntiMap(ResolvePath(PATH_ROOT, "missing.ant")), E_FAIL);
  EXPECT_EQ(LogText(), "");
}

INSTANTIATE_TEST_SUITE_P(Depths, Anti, testing::Values(16, 32));

}  // namespace
