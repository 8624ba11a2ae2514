// AVI reading and decoding: every fixture codec, frame addressing, and hostile files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/vfw/vfw.h"
#include "testkit/avi.h"
#include "testkit/testdir.h"
#include "testkit/wav.h"

namespace {

// The tests write fixtures through this path but open them by bare name, so the opener has to
// resolve relative names against the same game directory.
std::string HostPath(const char* name) { return testkit::GameDir() + "/" + name; }

// Colour (0xRRGGBB) of a pixel of a packed 32-bit bottom-up DIB, y from the top.
uint32_t Pixel(const void* dib, int x, int y) {
  BITMAPINFOHEADER h;
  std::memcpy(&h, dib, sizeof(h));
  const uint8_t* bits = static_cast<const uint8_t*>(dib) + h.biSize;
  // The flip relies on a positive biHeight and on pixels that start right after the header, with
  // no colour table between. In a 48 x 32 frame, (5, 3) lies in stored row 28, at byte 28 * 48 * 4
  // + 20 = 5396 of the bits. Rows of 32-bit pixels need no padding.
  const uint8_t* p = bits + (size_t)(h.biHeight - 1 - y) * (size_t)h.biWidth * 4 + (size_t)x * 4;
  return (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
}

// Compares red, green and blue separately, so an error in one channel cannot spill into the next.
// The limit is inclusive: with tol 8, 0x30 against 0x38 passes and 0x30 against 0x39 fails, while
// tol 0 demands equal colours.
bool Near(uint32_t a, uint32_t b, int tol) {
  for (int s = 0; s < 24; s += 8)
    if (std::abs((int)((a >> s) & 255) - (int)((b >> s) & 255)) > tol) return false;
  return true;
}

// Init and exit are paired around each test. TearDown also runs when an ASSERT leaves the test
// body early, so a failed test does not leave the library initialised for the next one.
class VfwTest : public testing::Test {
 protected:
  void SetUp() override { AVIFileInit(); }
  void TearDown() override { AVIFileExit(); }
};

TEST_F(VfwTest, EveryFixtureCodecDecodesItsFrames) {
  struct Case {
    const char* codec;
    // Largest difference allowed per colour channel: zero where the codec must reproduce the
    // colours exactly, more where its compression is lossy.
    int tolerance;
  } cases[] = {{"rawvideo", 0}, {"rle8", 0}, {"msvideo1", 8}, {"cinepak", 24}, {"mjpeg", 12}};
  for (const Case& c : cases) {
    testkit::AviOptions opts;
    opts.codec = c.codec;
    opts.width = 48;
    opts.height = 32;
    opts.frames = 4;
    // 25 / 2 gives 12.5 frames per second, a rate that comes out wrong if the scale is dropped or
    // the quotient is cut to an integer.
    opts.rate = 25;
    opts.scale = 2;
    ASSERT_TRUE(testkit::WriteAvi(HostPath("m.avi"), opts)) << c.codec;
    PAVISTREAM s = nullptr;
    // The file was written as m.avi, so this open succeeds only if the name lookup ignores case.
    ASSERT_EQ(AVIStreamOpenFromFileA(&s, "M.AVI", streamtypeVIDEO, 0, OF_READ | OF_SHARE_EXCLUSIVE, nullptr),
              AVIERR_OK)
        << c.codec;
    EXPECT_EQ(AVIStreamLength(s), 4) << c.codec;
    AVISTREAMINFOA info{};
    ASSERT_EQ(AVIStreamInfoA(s, &info, sizeof(info)), AVIERR_OK);
    EXPECT_EQ(info.dwLength, 4u);
    EXPECT_EQ((double)info.dwRate / info.dwScale, 12.5) << c.codec;
    // The first call passes no buffer and only asks for the size; the second passes that size back
    // as the room available. 40 bytes is exactly a BITMAPINFOHEADER, so fmt can hold the answer.
    LONG size = 0;
    ASSERT_EQ(AVIStreamReadFormat(s, 0, nullptr, &size), AVIERR_OK);
    EXPECT_EQ(size, 40);
    BITMAPINFOHEADER fmt{};
    ASSERT_EQ(AVIStreamReadFormat(s, 0, &fmt, &size), AVIERR_OK);
    EXPECT_EQ(fmt.biWidth, 48);
    // As the file says: the raw writer stores its rows top-down.
    EXPECT_EQ(fmt.biHeight, std::string(c.codec) == "rawvideo" ? -32 : 32) << c.codec;

    // Pixel needs bottom-up frames, so the frame reader must deliver them that way even for the
    // raw file, whose own format gives a height of -32.
    PGETFRAME g = AVIStreamGetFrameOpen(s, nullptr);
    ASSERT_NE(g, nullptr) << c.codec;
    // In order, backwards, and past the end (the last frame).
    for (int n : {0, 1, 2, 3, 1, 9}) {
      // The returned DIB belongs to the frame reader: it is not freed here, and it is examined
      // before the next frame is requested.
      void* dib = AVIStreamGetFrame(g, n);
      ASSERT_NE(dib, nullptr) << c.codec << " frame " << n;
      int f = n > 3 ? 3 : n;
      EXPECT_TRUE(Near(Pixel(dib, 5, 3), testkit::AviFrameColour(f, true), c.tolerance))
          << c.codec << " frame " << n << " top " << std::hex << Pixel(dib, 5, 3);
      EXPECT_TRUE(Near(Pixel(dib, 40, 28), testkit::AviFrameColour(f, false), c.tolerance))
          << c.codec << " frame " << n << " bottom " << std::hex << Pixel(dib, 40, 28);
    }
    // Only the upper end is clamped; a negative position yields no frame.
    EXPECT_EQ(AVIStreamGetFrame(g, -1), nullptr);
    EXPECT_EQ(AVIStreamGetFrameClose(g), AVIERR_OK);
    // A count of 0 shows that the closed frame reader left no reference to the stream behind.
    EXPECT_EQ(AVIStreamRelease(s), 0u);
  }
}

// Dropped frames keep their place in the numbering, so the length stays 10 and later frames do not
// move up. The codec is lossless, hence the exact colour comparisons.
TEST_F(VfwTest, DroppedFramesCountAndShowThePictureBeforeThem) {
  testkit::AviOptions opts;
  opts.codec = "rle8";
  opts.frames = 10;
  opts.dropped = {3, 4, 5};
  opts.handler = "mrle";
  ASSERT_TRUE(testkit::WriteAvi(HostPath("d.avi"), opts));
  PAVISTREAM s = nullptr;
  ASSERT_EQ(AVIStreamOpenFromFileA(&s, "d.avi", streamtypeVIDEO, 0, OF_READ, nullptr), AVIERR_OK);
  EXPECT_EQ(AVIStreamLength(s), 10);
  AVISTREAMINFOA info{};
  ASSERT_EQ(AVIStreamInfoA(s, &info, sizeof(info)), AVIERR_OK);
  EXPECT_EQ(info.dwLength, 10u);
  EXPECT_EQ(info.fccHandler, mmioFOURCC('m', 'r', 'l', 'e'));
  PGETFRAME g = AVIStreamGetFrameOpen(s, nullptr);
  ASSERT_NE(g, nullptr);
  // Frame n is shown at n; a dropped one shows frame 2. Forward, then back again.
  for (int n : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 8, 4, 1, 5, 6}) {
    void* dib = AVIStreamGetFrame(g, n);
    ASSERT_NE(dib, nullptr) << n;
    // The jumps matter here: after frame 1, a request for 5 must give the picture of frame 2, not
    // the picture decoded last. Likewise 4 after 8 must go back to 2.
    int shown = n >= 3 && n <= 5 ? 2 : n;
    EXPECT_EQ(Pixel(dib, 5, 3), testkit::AviFrameColour(shown, true)) << n;
    EXPECT_EQ(Pixel(dib, 20, 20), testkit::AviFrameColour(shown, false)) << n;
  }
  AVIStreamGetFrameClose(g);
  AVIStreamRelease(s);
}

TEST_F(VfwTest, MissingAndHostileFilesFailCleanly) {
  // Starts as a non-null dummy, so the null check below proves that a failed open writes the
  // output pointer.
  PAVISTREAM s = reinterpret_cast<PAVISTREAM>(1);
  EXPECT_EQ(AVIStreamOpenFromFileA(&s, "movie\\none.avi", streamtypeVIDEO, 0, OF_READ, nullptr), AVIERR_FILEOPEN);
  EXPECT_EQ(s, nullptr);

  testkit::AviOptions opts;
  opts.codec = "rle8";
  ASSERT_TRUE(testkit::WriteAvi(HostPath("good.avi"), opts));
  std::ifstream in(HostPath("good.avi"), std::ios::binary);
  std::vector<uint8_t> good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The slices and edits below use fixed offsets, such as the first 20 bytes and everything from
  // 200 on, so the fixture must be long enough for them.
  ASSERT_GT(good.size(), 300u);

  std::vector<std::vector<uint8_t>> bad;
  bad.push_back({});                                           // empty
  bad.push_back(std::vector<uint8_t>(good.begin(), good.begin() + 20));  // header cut short
  bad.push_back(testkit::WavBytes({1, 2, 3, 4}, 1, 8000));     // another RIFF kind
  std::vector<uint8_t> noise(5000);
  // A fixed formula rather than a random source, so each run sees the same bytes: 7, 138, 13 and
  // so on.
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = (uint8_t)(i * 131 + 7);
  bad.push_back(noise);
  for (size_t i = 0; i < bad.size(); ++i) {
    ASSERT_TRUE(testkit::WriteMediaFile(HostPath("bad.avi"), bad[i]));
    s = nullptr;
    HRESULT r = AVIStreamOpenFromFileA(&s, "bad.avi", streamtypeVIDEO, 0, OF_READ, nullptr);
    EXPECT_TRUE(FAILED(r)) << i;
    EXPECT_EQ(s, nullptr) << i;
  }

  // Damage that still opens: frames cut off, dimensions and sizes overwritten.
  std::vector<std::vector<uint8_t>> damaged;
  // Keeps two thirds of the bytes, 600 of 900 for instance, while the sizes stored in the headers
  // still claim the full length.
  damaged.push_back(std::vector<uint8_t>(good.begin(), good.begin() + (long)good.size() * 2 / 3));
  std::vector<uint8_t> scrambled = good;
  // Changes each seventh byte from 200 on; the first 200 stay intact, so the outer header is still
  // recognised.
  for (size_t i = 200; i < scrambled.size(); i += 7) scrambled[i] = (uint8_t)(scrambled[i] * 37 + 11);
  damaged.push_back(scrambled);
  std::vector<uint8_t> huge = good;
  // From the chunk's tag, 4 bytes of tag, 4 of chunk size and 4 of biSize put the width at offset
  // 12 and the height at 16. Both become 0x7F7F7F7F, about 2.1 billion, so their product does not
  // fit in 32 bits.
  for (size_t i = 0; i + 8 < huge.size(); ++i)
    if (std::memcmp(&huge[i], "strf", 4) == 0) std::memset(&huge[i + 12], 0x7F, 8);  // width, height
  damaged.push_back(huge);
  for (size_t i = 0; i < damaged.size(); ++i) {
    ASSERT_TRUE(testkit::WriteMediaFile(HostPath("bad.avi"), damaged[i]));
    s = nullptr;
    // Refusing the file and opening it are both accepted; the loop only requires that the calls
    // return and that whatever was opened can be closed again.
    if (FAILED(AVIStreamOpenFromFileA(&s, "bad.avi", streamtypeVIDEO, 0, OF_READ, nullptr))) continue;
    PGETFRAME g = AVIStreamGetFrameOpen(s, nullptr);
    if (g) {
      for (int n = 0; n < 6; ++n) AVIStreamGetFrame(g, n);
      AVIStreamGetFrameClose(g);
    }
    AVIStreamRelease(s);
  }
}

TEST_F(VfwTest, UnknownCodecIsRefusedAndEmptyMovieOpens) {
  testkit::AviOptions opts;
  opts.codec = "rle8";
  ASSERT_TRUE(testkit::WriteAvi(HostPath("x.avi"), opts));
  std::ifstream in(HostPath("x.avi"), std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // biCompression sits 16 bytes into the header, which follows 8 bytes of tag and size, hence
  // offset 24. The loop bound keeps the 4 bytes written there inside the buffer.
  for (size_t i = 0; i + 28 < b.size(); ++i)
    if (std::memcmp(&b[i], "strf", 4) == 0) std::memcpy(&b[i + 24], "QZQZ", 4);  // compression
  ASSERT_TRUE(testkit::WriteMediaFile(HostPath("x.avi"), b));
  PAVISTREAM s = nullptr;
  EXPECT_EQ(AVIStreamOpenFromFileA(&s, "x.avi", streamtypeVIDEO, 0, OF_READ, nullptr), AVIERR_NOCOMPRESSOR);

  // The options are reused with only the frame count changed, so the codec is a known one again
  // and the open must succeed.
  opts.frames = 0;
  ASSERT_TRUE(testkit::WriteAvi(HostPath("empty.avi"), opts));
  ASSERT_EQ(AVIStreamOpenFromFileA(&s, "empty.avi", streamtypeVIDEO, 0, OF_READ, nullptr), AVIERR_OK);
  EXPECT_EQ(AVIStreamLength(s), 0);
  PGETFRAME g = AVIStreamGetFrameOpen(s, nullptr);
  ASSERT_NE(g, nullptr);
  // Requests past the end normally give the last frame, but an empty movie has none, so the answer
  // is null.
  EXPECT_EQ(AVIStreamGetFrame(g, 0), nullptr);
  AVIStreamGetFrameClose(g);
  AVIStreamRelease(s);
  // The stale handle must be recognised: -1 tells it apart from an open but empty stream, whose
  // length is 0.
  EXPECT_EQ(AVIStreamLength(s), -1);  // released
}

}  // namespace
