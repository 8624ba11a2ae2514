// The surface record: references, the surface list, colour matching, bitmaps from files and
// resources (hostile files included), restoring pictures, text and the copy to the clipboard.
#include "tests/media/surface/fixture.h"

#include "platform/sys/heap.h"
#include "testkit/bmp.h"
#include "testkit/szdd.h"

namespace {

// Checks the life of a surface record, from creation and sharing through loading and reloading to
// its last release, along with colour matching, text and the clipboard copy. Bitmap tests build
// the file bytes in memory, write them to the program folder with PutBmp and load them through
// DD_LoadBitmap, then compare pixels or the log line. Surfaces a test keeps go into made_, so that
// TearDown gives back exactly one reference for each. Most log checks clear the log first, because
// it gathers text across calls.
bool OnList(IDDSurface* s) {
  // Compares addresses without reading the record asked about, so it can be called after that
  // record's last Release.
  for (IDDSurface* r = g_SurfaceList; r; r = r->next)
    if (r == s) return true;
  return false;
}

class Record : public SurfaceDepthTest {
 protected:
  // A bitmap file in the program folder; the path the program uses for it.
  std::string PutBmp(const char* name, const std::vector<uint8_t>& bytes) {
    // Writes to the same name replace the file, so a loop can reuse one name for each damaged
    // version.
    EXPECT_TRUE(testkit::WriteHostFile(testkit::GameDir() + "/" + name, bytes));
    return ResolvePath(PATH_ROOT, name);
  }
  // A w x h 24-bit picture: red rises to the right, green downwards, blue fixed.
  static std::vector<uint8_t> Gradient(int w, int h) {
    // The steps are x * 255 / w in whole numbers: for 100 columns the last one is 99 * 255 / 100 =
    // 252, not 255, which is the value the load tests expect.
    testkit::BmpDesc desc;
    desc.width = w;
    desc.height = h;
    std::vector<uint32_t> px((size_t)w * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) px[(size_t)y * w + x] = (uint32_t)((x * 255 / w) << 16 | (y * 255 / h) << 8 | 0x40);
    return testkit::WriteBmp(desc, px);
  }
};

TEST_P(Record, ReferencesKeepTheRecordOnTheListUntilTheLast) {
  IDDSurface* s = nullptr;
  // This record is not put in made_, because the test itself gives back all three references.
  ASSERT_EQ(DD_CreateSurface(8, 8, 0, &s), S_OK);
  EXPECT_EQ(s->refCount, 1u);
  EXPECT_EQ(s->AddRef(), 2u);
  EXPECT_EQ(s->AddRef(), 3u);
  // Release answers 0 even while references remain, so its result does not tell whether the record
  // is gone; the list does.
  EXPECT_EQ(s->Release(), 0u);
  EXPECT_EQ(s->Release(), 0u);
  EXPECT_TRUE(OnList(s));
  EXPECT_EQ(s->Release(), 0u);
  EXPECT_FALSE(OnList(s));

  IDDSurface* old = Make(4, 4);
  std::strcpy(old->name, "Old.bmp");
  IDDSurface* again = old;
  // An out pointer that is not null brings a warning with the old record's name, but the call goes
  // on and overwrites it. The old record is still owned by made_, so nothing is lost here.
  ASSERT_EQ(DD_CreateSurface(4, 4, 0, &again), S_OK);
  made_.push_back(again);
  EXPECT_NE(again, old);
  EXPECT_NE(LogText().find("ddlib:DD_CreateSurface: This class is already created?(Old.bmp)"), std::string::npos);
}

TEST_P(Record, DuplicatesShareThePictureButCountForThemselves) {
  IDDSurface* src = Make(6, 4);
  Pattern(src);
  std::strcpy(src->name, "shared.bmp");
  src->SetTextColor(RGB(1, 2, 3));
  IDDSurface* dup = nullptr;
  ASSERT_EQ(DD_DuplicateSurface(src, &dup), S_OK);
  made_.push_back(dup);
  EXPECT_STREQ(dup->name, "shared.bmp");
  EXPECT_EQ(dup->refCount, 1u);
  EXPECT_EQ(dup->textColour, RGB(1, 2, 3));
  EXPECT_EQ(Px(dup, 5, 3), Px(src, 5, 3));
  // Written through one record and read through the other: both use the same pixels, while each
  // record has its own count and must be released on its own.
  SetPx(src, 0, 0, 77);
  EXPECT_EQ(Px(dup, 0, 0), 77u);
  IDDSurface empty;
  IDDSurface* none = nullptr;
  // A record without a surface cannot be duplicated; the call fails and the out pointer stays
  // null.
  EXPECT_LT(DD_DuplicateSurface(&empty, &none), 0);
  EXPECT_EQ(none, nullptr);
}

TEST_P(Record, FindSurfaceIgnoresCaseAndTestsTheStartRecordFirst) {
  IDDSurface* a = Make(2, 2);
  IDDSurface* b = Make(2, 2);
  std::strcpy(a->name, "bmp\\Face.BMP");
  std::strcpy(b->name, "BMP\\face.bmp");
  IDDSurface* first = DD_FindSurface(nullptr, "bmp\\FACE.bmp");
  EXPECT_EQ(first, b);  // the newest record is at the head
  EXPECT_EQ(DD_FindSurface(first, "bmp\\face.bmp"), b);
  // The search includes the record it is given, so going on after a match means passing its next
  // record; passing the match itself finds it again.
  EXPECT_EQ(DD_FindSurface(first->next, "bmp\\face.bmp"), a);
  EXPECT_EQ(DD_FindSurface(nullptr, "other"), nullptr);
}

TEST_P(Record, ColourMatchingFollowsTheMasks) {
  IDDSurface* s = Make(2, 2);
  uint32_t v = 0;
  ASSERT_EQ(s->ColorMatchRGB(&v, RGB(255, 255, 255)), S_OK);
  EXPECT_EQ(v, Bits() == 16 ? 0xFFFFu : 0xFFFFFFu);
  ASSERT_EQ(s->ColorMatchRGB(&v, RGB(128, 128, 128)), S_OK);
  // Channels are scaled to the mask's range and rounded down: 128 * 31 / 255 = 15 and 128 * 63 /
  // 255 = 31, giving 0x7BEF. The fixture's Colour shifts instead and gives 0x8410 for the same
  // grey, so the two must not be mixed for middle values.
  EXPECT_EQ(v, Bits() == 16 ? 0x7BEFu : 0x808080u);
  ASSERT_EQ(s->ColorMatchRGB(&v, RGB(255, 0, 10)), S_OK);
  EXPECT_EQ(v, Bits() == 16 ? 0xF801u : 0xFF000Au);
  IDDSurface* argb = MakeKind(2, 2, PixelKind::ARGB4444);
  ASSERT_EQ(argb->ColorMatch(&v, 0x80FF0000u), S_OK);  // alpha in the top byte
  // Alpha 0x80 scales to 128 * 15 / 255 = 7. In a COLORREF the byte 0xFF0000 is blue, so the low
  // four bits are full.
  EXPECT_EQ(v, 0x700Fu);
  IDDSurface* p8 = MakeKind(2, 2, PixelKind::Pal8);
  ClearLog();
  // An 8-bit palette layout has no channel masks to match against, so both the match and the
  // colour key fail.
  EXPECT_EQ(p8->ColorMatch(&v, 0), E_FAIL);
  EXPECT_NE(LogText().find("ddlib:ColorMatch: "), std::string::npos);
  EXPECT_EQ(p8->SetColorKeyRGB(0), E_FAIL);
}

TEST_P(Record, BitmapsLoadByExtensionAndReloadStretchedToTheirSurface) {
  const std::string path = PutBmp("Pic.BMP", Gradient(100, 100));
  IDDSurface* pic = nullptr;
  ASSERT_EQ(DD_LoadBitmap(path.c_str(), 0, &pic), S_OK);
  made_.push_back(pic);
  EXPECT_EQ(pic->width, 100u);
  EXPECT_STREQ(pic->GetName(), path.c_str());
  EXPECT_EQ(pic->restoreCallback, DD_ReloadBitmap);
  // Top left: red 0, green 0, blue 0x40; the picture's rows are bottom-up in the file.
  EXPECT_EQ(Px(pic, 0, 0), Colour(0, 0, 0x40));
  EXPECT_EQ(Px(pic, 99, 99), Colour(252, 252, 0x40));

  ClearLog();
  // Starts as a pointer that is not null, to show that a refused extension still clears it. That
  // refusal writes no log line, unlike a file that cannot be opened.
  IDDSurface* none = reinterpret_cast<IDDSurface*>(1);
  EXPECT_EQ(DD_LoadBitmap((path + ".png").c_str(), 0, &none), E_FAIL);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(LogText(), "");

  // The same file into a 200 x 50 surface: stretched to it.
  IDDSurface* wide = Make(200, 50);
  // Loading into an existing record keeps the surface's size and stretches the picture, where
  // DD_LoadBitmap makes a surface of the picture's size.
  ASSERT_EQ(wide->LoadBitmap(path.c_str(), 0), S_OK);
  EXPECT_EQ(wide->width, 200u);
  EXPECT_EQ(Px(wide, 199, 49), Px(pic, 99, 99));
  // Nearest sample at each pixel's centre: destination row 0 of 50 takes source row 1 of 100.
  EXPECT_EQ(Px(wide, 1, 0), Px(pic, 0, 1));
  // Column 2 of 200 has its centre at 2.5 * 100 / 200 = 1.25, so source column 1; column 1 gives
  // 0.75, so source column 0.
  EXPECT_EQ(Px(wide, 2, 0), Px(pic, 1, 1));

  // A mode change loses it; the next copy restores it with its picture, name and count.
  pic->AddRef();
  // The extra reference taken just before must survive the reload, which is why the count is
  // expected to be 2 afterwards.
  ASSERT_EQ(DD_ChangeDisplayMode(1, 640, 480, (uint32_t)Bits(), 0), S_OK);
  EXPECT_EQ(pic->IsLost(), DDERR_SURFACELOST);
  IDDSurface* back = DD_GetBackBuffer();
  ASSERT_EQ(back->BltFast(0, 0, pic, nullptr, DDBLTFAST_WAIT), S_OK);
  EXPECT_EQ(Px(pic, 99, 99), Colour(252, 252, 0x40));
  EXPECT_EQ(Px(back, 99, 99), Colour(252, 252, 0x40));
  EXPECT_STREQ(pic->GetName(), path.c_str());
  EXPECT_EQ(pic->refCount, 2u);
  // Gives back the extra reference, so that TearDown's release is the last one.
  pic->Release();
}

TEST_P(Record, BadBitmapFilesAreLoggedAndRefused) {
  IDDSurface* out = nullptr;
  ClearLog();
  EXPECT_EQ(DD_LoadBitmap(ResolvePath(PATH_ROOT, "missing.bmp"), 0, &out), E_FAIL);
  EXPECT_NE(LogText().find("ddlib:LoadBitmap: \""), std::string::npos);
  EXPECT_NE(LogText().find("missing.bmp\" open error."), std::string::npos);
  const std::vector<uint8_t> good = Gradient(8, 6);
  // Five bytes are fewer than a bitmap file header, and they do not start with the "BM" mark.
  const std::string notBmp = PutBmp("text.bmp", {'h', 'e', 'l', 'l', 'o'});
  ClearLog();
  EXPECT_EQ(DD_LoadBitmap(notBmp.c_str(), 0, &out), E_FAIL);
  EXPECT_NE(LogText().find("text.bmp\" is not bitmap file."), std::string::npos);
  using testkit::BmpDamage;
  const BmpDamage damages[] = {
      BmpDamage::Truncated,     BmpDamage::HeaderTruncated,     BmpDamage::OffsetPastEnd,
      BmpDamage::OffsetInsideHeader, BmpDamage::UnknownHeaderSize, BmpDamage::ZeroWidth,
      BmpDamage::ZeroHeight,    BmpDamage::HugeSize,            BmpDamage::BadBitCount,
      BmpDamage::ColourCountTooLarge, BmpDamage::PlanesNotOne, BmpDamage::UnknownCompression,
  };
  // Each round damages the same good picture in one way, so a failure points to one check of the
  // loader; the number in the message tells which. The out pointer must stay null, so no half-made
  // surface is handed out.
  for (BmpDamage d : damages) {
    const std::string p = PutBmp("bad.bmp", testkit::DamageBmp(good, d));
    ClearLog();
    out = nullptr;
    EXPECT_EQ(DD_LoadBitmap(p.c_str(), 0, &out), E_FAIL) << (int)d;
    EXPECT_EQ(out, nullptr);
    EXPECT_NE(LogText().find("ddlib:LoadBitmap: "), std::string::npos) << (int)d;
  }
}

TEST_P(Record, ColourTablesAndRunsMustLieWithinTheFile) {
  std::vector<uint32_t> indices(40 * 30);
  // The index repeats 0 to 3 along the rows. The last pixel is number 29 * 40 + 39 = 1199, and
  // 1199 % 4 = 3, which is blue in the palette below.
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = (uint32_t)(i % 4);
  testkit::BmpDesc desc;
  desc.width = 40;
  desc.height = 30;
  desc.bitCount = 8;
  desc.palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  // A colour count of 0 means all 256 entries: they run past the pixel offset into the bits.
  desc.colourCount = 0;
  const std::vector<uint8_t> shortTable = testkit::WriteBmp(desc, indices);
  // 54 is the file header of 14 bytes plus the info header of 40, and 1024 is 256 entries of 4
  // bytes. The table would fit in the file as a whole, so the refusal must come from the pixel
  // offset and not from the file's length.
  ASSERT_GE(shortTable.size(), 54u + 1024u);  // the file itself would hold the table
  // Runs that stop halfway, under an image size that claims more than the file holds.
  desc.colourCount = -1;
  // Compression 1 is BI_RLE8, run-length coding for 8-bit pixels.
  desc.compression = 1;
  std::vector<uint8_t> cutRuns = testkit::WriteBmp(desc, indices);
  // Reads the low two bytes of the pixel offset, which are enough for headers and a table this
  // small.
  const uint32_t offBits = cutRuns[10] | cutRuns[11] << 8;
  // Keeps the headers and palette whole and drops the second half of the runs, so only the pixel
  // data is short.
  cutRuns.resize(offBits + (cutRuns.size() - offBits) / 2);
  testkit::PutU32(&cutRuns, testkit::kBmpSizeImage, 1u << 16);
  for (const auto& bad : {shortTable, cutRuns}) {
    const std::string p = PutBmp("over.bmp", bad);
    ClearLog();
    IDDSurface* out = nullptr;
    EXPECT_EQ(DD_LoadBitmap(p.c_str(), 0, &out), E_FAIL);
    EXPECT_EQ(out, nullptr);
    EXPECT_NE(LogText().find("over.bmp\" is a damaged bitmap file."), std::string::npos) << LogText();
  }
  // Runs within the file whose image size claims more load as they stand.
  std::vector<uint8_t> runs = testkit::WriteBmp(desc, indices);
  // The same false size of 65536 bytes as in the cut file, but with whole runs: the loader must
  // judge by the bytes present, not refuse because of the claim.
  testkit::PutU32(&runs, testkit::kBmpSizeImage, 1u << 16);
  IDDSurface* pic = nullptr;
  ASSERT_EQ(DD_LoadBitmap(PutBmp("runs.bmp", runs).c_str(), 0, &pic), S_OK);
  made_.push_back(pic);
  EXPECT_EQ(Px(pic, 1, 0), Colour(255, 0, 0));
  EXPECT_EQ(Px(pic, 39, 29), Colour(0, 0, 255));
}

TEST_P(Record, CoreHeaderBitmapsLoad) {
  struct Case {
    int bits;
    std::vector<uint32_t> palette;
    std::vector<uint32_t> pixels;
  } cases[] = {{24, {}, {0xFF0000, 0x00FF00, 0x0000FF, 0x808080, 0x000000, 0xFFFFFF}},
               {8, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF}, {1, 2, 3, 3, 0, 1}}};
  for (const Case& c : cases) {
    testkit::BmpDesc desc;
    desc.width = 3;
    desc.height = 2;
    desc.bitCount = c.bits;
    // A header of 12 bytes is the old core form, with 16-bit sizes and palette entries of 3 bytes
    // instead of 4.
    desc.headerSize = 12;
    desc.palette = c.palette;
    if (c.bits == 8) desc.palette.resize(256, 0x123456);  // a core header's table is always whole
    IDDSurface* pic = nullptr;
    ASSERT_EQ(DD_LoadBitmap(PutBmp("core.bmp", testkit::WriteBmp(desc, c.pixels)).c_str(), 0, &pic), S_OK) << c.bits;
    made_.push_back(pic);
    EXPECT_EQ(pic->width, 3u);
    EXPECT_EQ(Px(pic, 0, 0), Colour(255, 0, 0)) << c.bits;
    EXPECT_EQ(Px(pic, 2, 0), Colour(0, 0, 255)) << c.bits;
    // The last listed pixel is white in the 24-bit case, but index 1, red, in the 8-bit one.
    EXPECT_EQ(Px(pic, 2, 1), c.bits == 24 ? Colour(255, 255, 255) : Colour(255, 0, 0)) << c.bits;
  }
}

TEST_P(Record, PalettedAndResourceBitmapsLoadToo) {
  testkit::BmpDesc desc;
  desc.width = 4;
  desc.height = 2;
  desc.bitCount = 8;
  desc.palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  const std::vector<uint8_t> file = testkit::WriteBmp(desc, {0, 1, 2, 3, 3, 2, 1, 0});
  IDDSurface* pic = nullptr;
  ASSERT_EQ(DD_LoadBitmap(PutBmp("pal.bmp", file).c_str(), 0, &pic), S_OK);
  made_.push_back(pic);
  EXPECT_EQ(Px(pic, 1, 0), Colour(255, 0, 0));
  EXPECT_EQ(Px(pic, 3, 0), Colour(0, 0, 255));
  EXPECT_EQ(Px(pic, 0, 1), Colour(0, 0, 255));

  // The resource is made from the same bytes as the file, so both ways of loading must give the
  // same picture.
  ASSERT_TRUE(Gdi_RegisterBitmapResource(117, file.data(), file.size()));
  IDDSurface* res = nullptr;
  ASSERT_EQ(DD_LoadBitmap(DD_ResourceName(117), 0, &res), S_OK);
  made_.push_back(res);
  EXPECT_STREQ(res->GetName(), "#117");
  EXPECT_EQ(Px(res, 2, 0), Colour(0, 255, 0));
  ClearLog();
  IDDSurface* nothing = nullptr;
  EXPECT_EQ(DD_LoadBitmap("#999", 0, &nothing), E_FAIL);
  EXPECT_NE(LogText().find("\"#999\" open error."), std::string::npos);
  // The fixture's TearDown does not clear registered resources, so the test does it itself.
  Gdi_ClearResources();
}

TEST_P(Record, TextNeedsAFontAndDrawsWithItsShadow) {
  IDDSurface* s = Make(120, 40);
  FillRaw(s, Colour(0, 0, 128));
  EXPECT_EQ(IDDSurface::DrawText(s, 0, 0, "%s", ""), 1);  // empty: nothing to do, no font needed
  // Drawing without a font returns 0 and logs it; the empty string above returned 1 because it
  // never got as far as needing one.
  EXPECT_EQ(IDDSurface::DrawText(s, 0, 0, "%s", "abc"), 0);
  EXPECT_NE(LogText().find("ddlib:DrawText: Select Font."), std::string::npos);
  EXPECT_EQ(s->ReleaseFont(), E_FAIL);

  LOGFONTA lf{};
  ASSERT_EQ(s->SetFont(&lf, 16), S_OK);
  SIZE size{};
  ASSERT_TRUE(s->GetTextExtent("WW", &size));
  EXPECT_EQ(size.cy, 16);
  // A shadow in 0x101010 two pixels right and down, then the text in its colour.
  s->SetTextColor(RGB(16, 16, 16));
  // The shadow has to come first: the text drawn afterwards at (10, 10) covers it where they
  // overlap, and only the uncovered rest is counted as shadow.
  ASSERT_EQ(IDDSurface::DrawText(s, 12, 12, "%s", "WW"), 1);
  s->SetTextColor(RGB(255, 255, 0));
  ASSERT_EQ(IDDSurface::DrawText(s, 10, 10, "%s%d", "W", 7), 1);
  ASSERT_EQ(s->ReleaseFont(), S_OK);
  int text = 0, shadow = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 120; ++x) {
      const uint32_t p = Px(s, x, y);
      if (p == Colour(255, 255, 0)) {
        ++text;
      } else if (p == Colour(16, 16, 16)) {
        ++shadow;
      }
      // Both strings start at 10 or beyond, so this corner must keep its fill.
      if (x < 10 && y < 10) {
        EXPECT_EQ(p, Colour(0, 0, 128));  // transparent text keeps the background
      }
    }
  EXPECT_GT(text, 20);
  EXPECT_GT(shadow, 20);
}

TEST_P(Record, CaptureGivesTheClipboardADibOfTheBackBuffer) {
  IDDSurface* back = DD_GetBackBuffer();
  FillRaw(back, Colour(0, 255, 0));
  ASSERT_EQ(back->CaptureSurface(), S_OK);
  ASSERT_TRUE(OpenClipboard(nullptr));
  // The clipboard still owns this handle; the test locks it to read and must not free it.
  HANDLE h = GetClipboardData(CF_DIB);
  ASSERT_NE(h, nullptr);
  auto* p = static_cast<const uint8_t*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  BITMAPINFOHEADER bi;
  std::memcpy(&bi, p, sizeof bi);
  EXPECT_EQ(bi.biSize, 40u);
  EXPECT_EQ(bi.biWidth, 640);
  EXPECT_EQ(bi.biHeight, 480);
  EXPECT_EQ(bi.biPlanes, 1);
  EXPECT_EQ(bi.biBitCount, Bits());
  EXPECT_EQ(bi.biCompression, BI_RGB);
  EXPECT_GE(GlobalSize(h), 44u + 640u * 480u * (size_t)(Bits() / 8));
  // Bottom-up rows from byte 40: the first pixel is green in the DIB's own 16-bit (5-5-5) or
  // 32-bit layout.
  uint32_t first = 0;
  std::memcpy(&first, p + 40, (size_t)Bits() / 8);
  // In the 5-5-5 layout full green is 31 << 5 = 0x03E0, while the back buffer holds 0x07E0 in
  // 5-6-5, so the capture must convert the pixels and not copy them raw.
  EXPECT_EQ(first, Bits() == 16 ? 0x03E0u : 0x00FF00u);
  GlobalUnlock(h);
  EmptyClipboard();  // the clipboard frees the block
  CloseClipboard();
}

INSTANTIATE_TEST_SUITE_P(Depths, Record, testing::Values(16, 32));

}  // namespace
