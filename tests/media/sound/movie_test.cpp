// Movies drawn into surfaces: own and caller's surfaces, frame numbers, lost surfaces, failures.
#include <cstdlib>
#include <cstring>

#include "media/movie.h"
#include "platform/ddraw/ddraw.h"
#include "testkit/avi.h"
#include "tests/media/sound/media_fixture.h"

namespace {

// Checks that AVI movies are decoded into DirectDraw surfaces by drawing frames by number and
// reading pixels back to compare with the colours the movie generator gives for that frame. A test
// opens the display, calls AVI_Init, writes a movie into the game folder, then opens, draws and
// closes it. The base fixture supplies the headless host and main window that the display needs.
// Teardown goes the other way: the AVI library first, then the display, then the base fixture's
// windows and files.
class MovieTest : public MediaTest {
 protected:
  void OpenDisplay(int bits) {
    host_.SetDesktopMode(1024, 768, bits);
    ShowWindow(main_, SW_SHOW);
    ASSERT_NE(DD_Init(main_, nullptr), nullptr);
    ASSERT_EQ(DD_ChangeDisplayMode(0, 640, 480, (uint32_t)bits, 0), S_OK);
  }
  // Some tests have already called AVI_Exit and DD_Term by now, so a second call to either must do
  // no harm.
  void TearDown() override {
    AVI_Exit();
    DD_Term();
    MediaTest::TearDown();
  }
  // Names carry no extension here, while WriteMovie adds .avi to the file on disk.
  static std::string MoviePath(const char* name) { return ResolvePath(PATH_MOVIE, name); }
  void WriteMovie(const char* name, const testkit::AviOptions& opts) {
    ASSERT_TRUE(testkit::WriteAvi(Game(std::string("movie/") + name + ".avi"), opts));
  }
  // 0xRRGGBB of a surface pixel.
  static uint32_t At(IDDSurface* s, int x, int y) {
    PixelView v;
    EXPECT_TRUE(ddraw::SurfacePixels(s->surface, &v));
    // The set top byte keeps this value from equalling a real pixel in an exact comparison.
    if (!v.Valid()) return 0xFFFFFFFFu;
    const uint8_t* p = v.Row(y);
    if (v.kind == PixelKind::RGB565) {
      uint16_t c;
      std::memcpy(&c, p + x * 2, 2);
      uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
      // The high bits are repeated in the low ones so that full intensity stays full: 31 becomes
      // 248 | 7 = 255, and 16 becomes 128 | 4 = 132.
      return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
    }
    uint32_t c;
    std::memcpy(&c, p + x * 4, 4);
    return c & 0xFFFFFF;
  }
  // Compares channel by channel, so a large error in one colour cannot hide behind the others; a
  // difference of exactly tol still passes.
  static bool Near(uint32_t a, uint32_t b, int tol) {
    for (int s = 0; s < 24; s += 8)
      if (std::abs((int)((a >> s) & 255) - (int)((b >> s) & 255)) > tol) return false;
    return true;
  }
};

TEST_F(MovieTest, NotInitialisedAndMissingFilesAreLogged) {
  OpenDisplay(32);
  AviMovie m;
  EXPECT_EQ(AVI_Open(MoviePath("op").c_str(), nullptr, &m), 1);
  EXPECT_NE(LogText().find("AVI library is not initialized."), std::string::npos);
  AVI_Init();
  EXPECT_NE(AVI_Open(MoviePath("op").c_str(), nullptr, &m), 0);
  EXPECT_NE(LogText().find("AVI open error: " + MoviePath("op") + " -> AVIERR_FILEOPEN"), std::string::npos)
      << LogText();
  EXPECT_EQ(m.stream, nullptr);
  EXPECT_EQ(AVI_DrawFrame(&m, 0), 0);  // the scenario does not test the open's result
  // A WAV file is a RIFF file too, so it can be opened and read but is not a movie, which gives a
  // different error from a missing file.
  Write("movie/bad.avi", testkit::WavBytes({1, 2, 3}, 1, 8000));
  EXPECT_NE(AVI_Open(MoviePath("bad").c_str(), nullptr, &m), 0);
  EXPECT_NE(LogText().find("-> AVIERR_BADFORMAT"), std::string::npos);
  EXPECT_STREQ(AVI_ErrorName(12345), "ERROR");
}

TEST_F(MovieTest, FramesDrawIntoAnOwnSurfaceAtEitherDepth) {
  struct Case {
    int bits;
    const char* codec;
    // The largest difference per channel. rle8 is exact at 32 bits; 16-bit pixels drop up to three
    // low bits, so a 7 can read back as 0. The other two codecs are lossy themselves.
    int tolerance;
  } cases[] = {{32, "rle8", 0}, {16, "rle8", 8}, {32, "cinepak", 24}, {16, "msvideo1", 12}};
  for (const Case& c : cases) {
    OpenDisplay(c.bits);
    AVI_Init();
    testkit::AviOptions opts;
    opts.codec = c.codec;
    opts.width = 64;
    opts.height = 48;
    opts.frames = 3;
    WriteMovie("op", opts);
    AviMovie m;
    ASSERT_EQ(AVI_Open(MoviePath("op").c_str(), nullptr, &m), 0) << c.codec;
    EXPECT_EQ(m.frameCount, 3);
    EXPECT_EQ(m.info.dwLength, 3u);
    EXPECT_EQ(m.ownsSurface, 1u);
    ASSERT_NE(m.surface, nullptr);
    EXPECT_EQ(m.dstFormat.biBitCount, c.bits);
    EXPECT_EQ(m.dstFormat.biCompression, BI_RGB);
    // 64 pixels at 16 bits make 128 bytes, already a multiple of 4, so rows need no padding: 6144
    // bytes in all, or 12288 at 32 bits.
    EXPECT_EQ(m.dstFormat.biSizeImage, (DWORD)(64 * 48 * c.bits / 8));
    // Forward, then a step back from 2 to 1, then far past the end, where the last frame is held.
    for (int n : {0, 2, 1, 40}) {
      ASSERT_EQ(AVI_DrawFrame(&m, n), 0);
      int f = n > 2 ? 2 : n;
      // One point near the top and one near the bottom, which have separate colours, so a picture
      // drawn upside down would be noticed.
      EXPECT_TRUE(Near(At(m.surface, 3, 2), testkit::AviFrameColour(f, true), c.tolerance))
          << c.codec << " " << c.bits << " frame " << n << std::hex << " " << At(m.surface, 3, 2);
      EXPECT_TRUE(Near(At(m.surface, 60, 45), testkit::AviFrameColour(f, false), c.tolerance))
          << c.codec << " " << c.bits << " frame " << n << std::hex << " " << At(m.surface, 60, 45);
    }
    // A negative frame draws nothing.
    uint32_t before = At(m.surface, 3, 2);
    EXPECT_EQ(AVI_DrawFrame(&m, -1), 0);
    EXPECT_EQ(At(m.surface, 3, 2), before);
    // Success is 1 here, whereas AVI_Open and AVI_DrawFrame return 0.
    EXPECT_EQ(AVI_Close(&m), 1);
    EXPECT_EQ(m.stream, nullptr);
    EXPECT_EQ(m.surface, nullptr);
    // Everything is shut down within the loop because the next case opens the display at another
    // depth.
    AVI_Exit();
    DD_Term();
  }
}

TEST_F(MovieTest, DroppedFramesKeepTheMovieInTimeToItsLastFrame) {
  OpenDisplay(32);
  AVI_Init();
  testkit::AviOptions opts;
  opts.codec = "rle8";
  opts.width = 64;
  opts.height = 48;
  opts.frames = 10;
  opts.dropped = {3, 4, 5};
  WriteMovie("drop", opts);
  AviMovie m;
  ASSERT_EQ(AVI_Open(MoviePath("drop").c_str(), nullptr, &m), 0);
  // Dropped frames still count towards the length.
  EXPECT_EQ(m.frameCount, 10);
  EXPECT_EQ(m.info.dwLength, 10u);
  for (int n : {0, 2, 4, 6, 9, 40}) {
    ASSERT_EQ(AVI_DrawFrame(&m, n), 0);
    // Inside the gap the last frame before it stays: 4 shows 2. Frame 6 must show itself, not a
    // later picture shifted by the three missing ones.
    int shown = n > 9 ? 9 : (n >= 3 && n <= 5 ? 2 : n);
    EXPECT_EQ(At(m.surface, 3, 2), testkit::AviFrameColour(shown, true)) << n;
    EXPECT_EQ(At(m.surface, 60, 45), testkit::AviFrameColour(shown, false)) << n;
  }
  AVI_Close(&m);
}

TEST_F(MovieTest, CallersSurfaceOutlivesTheMovieAndLostOwnSurfaceIsMadeAgain) {
  OpenDisplay(32);
  AVI_Init();
  testkit::AviOptions opts;
  opts.codec = "rle8";
  opts.width = 40;
  opts.height = 30;
  WriteMovie("op", opts);
  IDDSurface* mine = nullptr;
  ASSERT_EQ(DD_CreateSurface(80, 60, 0, &mine), S_OK);
  // Taken before the open, so that the check after AVI_Close shows the movie has given back any
  // reference it took.
  uint32_t refs = mine->refCount;
  AviMovie m;
  ASSERT_EQ(AVI_Open(MoviePath("op").c_str(), mine, &m), 0);
  EXPECT_EQ(m.ownsSurface, 0u);
  ASSERT_EQ(AVI_DrawFrame(&m, 1), 0);
  EXPECT_EQ(At(mine, 5, 5), testkit::AviFrameColour(1, true));
  AVI_Close(&m);
  EXPECT_EQ(mine->refCount, refs);
  EXPECT_EQ(At(mine, 5, 5), testkit::AviFrameColour(1, true));
  mine->Release();

  ASSERT_EQ(AVI_Open(MoviePath("op").c_str(), nullptr, &m), 0);
  ASSERT_EQ(AVI_DrawFrame(&m, 0), 0);
  // The next draw has to bring the surface back and fill it; m.surface is read afresh afterwards,
  // since the pointer may have changed.
  ddraw::TestLoseSurfaces(DD_GetState()->directDraw);
  ASSERT_EQ(AVI_DrawFrame(&m, 2), 0);
  ASSERT_NE(m.surface, nullptr);
  EXPECT_EQ(At(m.surface, 5, 25), testkit::AviFrameColour(2, false));
  AVI_Close(&m);
}

TEST_F(MovieTest, MovieOfNoFramesOpensAndDrawsNothing) {
  OpenDisplay(32);
  AVI_Init();
  testkit::AviOptions opts;
  opts.codec = "rle8";
  opts.frames = 0;
  WriteMovie("empty", opts);
  AviMovie m;
  ASSERT_EQ(AVI_Open(MoviePath("empty").c_str(), nullptr, &m), 0);
  EXPECT_EQ(m.frameCount, 0);
  // There is no last frame to hold, so even frame 0 lies past the end; drawing must still return
  // 0.
  EXPECT_EQ(AVI_DrawFrame(&m, 0), 0);
  EXPECT_EQ(AVI_DrawFrame(&m, 5), 0);
  AVI_Close(&m);
}

}  // namespace
