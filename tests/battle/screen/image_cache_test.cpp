// The image cache: shared entries and their reference counts, kinds and case-blind paths, the
// square-picture copy with its restore after a surface loss, blank pictures, keyed entries, and
// handles that outlive the cache.
#include "media/surface.h"
#include "tests/battle/screen/fixture.h"

namespace {

// Checks the global g_ImageCache on a screen that SetUp opens anew at the parameter's depth. A
// test writes a bitmap with Bitmap, loads it by the returned path, and then judges the handle's
// entry, the number of entries and the number of live surfaces. Handles that share a picture point
// at one entry, so what is set or counted through one is seen through the others. Handles go back
// with Destroy and directly created surfaces with Release, since the leak checks compare surface
// counts.
class ImageCacheTest : public ScreenTest, public testing::WithParamInterface<int> {
 protected:
  void SetUp() override { Open(GetParam()); }
  // A picture of the bitmap folder; returns the path the battle would load it by.
  std::string Bitmap(const std::string& name, int w, int h) {
    PutPicture("bmp/" + name + ".bmp", w, h, Gradient(w, h));
    return ResolvePath(4, name.c_str());
  }
  // Clear leaves the list pointer null, which counts as zero entries here.
  int Entries() const { return g_ImageCache.entries ? g_ImageCache.entries->GetCount() : 0; }
  // Walks the program-wide list, so surfaces outside the cache count too; tests compare two
  // readings and don't expect a fixed number.
  static int LiveSurfaces() {
    int n = 0;
    for (IDDSurface* s = g_SurfaceList; s; s = s->next) ++n;
    return n;
  }
  // The picture as the plain loader makes it, pixel for pixel against s.
  void ExpectSamePicture(IDDSurface* s, const std::string& path) {
    IDDSurface* plain = nullptr;
    ASSERT_EQ(DD_LoadBitmap(path.c_str(), 0, &plain), S_OK);
    ASSERT_EQ(s->width, plain->width);
    ASSERT_EQ(s->height, plain->height);
    // Mismatches are summed so that a bad picture gives one failure with its pixel count.
    int diff = 0;
    for (uint32_t y = 0; y < s->height; ++y)
      for (uint32_t x = 0; x < s->width; ++x) diff += Px(s, (int)x, (int)y) != Px(plain, (int)x, (int)y);
    EXPECT_EQ(diff, 0);
    plain->Release();
  }
};

TEST_P(ImageCacheTest, TwoLoadsShareOneEntryUntilTheLastHandleGoes) {
  const std::string path = Bitmap("wide", 64, 32);
  IImageRef* a = g_ImageCache.Load(IMAGE_SURFACE, path.c_str(), 0);
  // The high half picks the kind. Both requests end up under 0x10001, whose low half 1 marks an
  // entry found by path; keyed entries carry 2.
  IImageRef* b = g_ImageCache.Load(IMAGE_SURFACE | 0x1234, path.c_str(), 0);  // low half ignored
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  ASSERT_EQ(a->entry, b->entry);
  EXPECT_EQ(a->entry->refCount, 2);
  EXPECT_EQ(a->entry->keyKind, 0x10001u);
  EXPECT_EQ(Entries(), 1);
  // Read while both handles are held, so the final Destroy must lower it by exactly one.
  const int live = LiveSurfaces();
  a->Destroy();
  EXPECT_EQ(Entries(), 1);
  EXPECT_EQ(b->entry->refCount, 1);
  EXPECT_NE(b->GetSurface(), nullptr);
  b->Destroy();
  EXPECT_EQ(Entries(), 0);
  EXPECT_EQ(LiveSurfaces(), live - 1);
}

TEST_P(ImageCacheTest, KindsMakeSeparateEntriesAndPathsMatchWithoutRegardToCase) {
  const std::string path = Bitmap("pic", 32, 32);
  IImageRef* s = g_ImageCache.Load(IMAGE_SURFACE, path.c_str(), 0);
  IImageRef* t = g_ImageCache.Load(IMAGE_TEXTURE, path.c_str(), 0);
  ASSERT_TRUE(s && t);
  EXPECT_NE(s->entry, t->entry);
  EXPECT_EQ(s->entry->keyKind, 0x10001u);
  EXPECT_EQ(t->entry->keyKind, 0x20001u);
  std::string upper = path;
  for (char& c : upper) c = (char)toupper((unsigned char)c);
  // A path without lower-case letters would make the case test below prove nothing.
  ASSERT_NE(upper, path);
  IImageRef* u = g_ImageCache.Load(IMAGE_SURFACE, upper.c_str(), 0);
  ASSERT_TRUE(u);
  EXPECT_EQ(u->entry, s->entry);
  EXPECT_TRUE(g_ImageCache.Contains(IMAGE_SURFACE, upper.c_str()));
  EXPECT_FALSE(g_ImageCache.Contains(IMAGE_SURFACE, "bmp\\other.bmp"));
  // An unknown kind is refused by both loaders and adds no entry: s and u share one, t has its
  // own, so the count stays at two.
  EXPECT_EQ(g_ImageCache.Load(0x30000, path.c_str(), 0), nullptr);
  EXPECT_EQ(g_ImageCache.LoadRaw(0x30000, path.c_str(), 0), nullptr);
  EXPECT_EQ(Entries(), 2);
  for (IImageRef* r : {s, t, u}) r->Destroy();
}

// Which pictures take the square copy through their texture version.
struct CopyCase {
  int w, h;
  bool copied;
};

TEST_P(ImageCacheTest, SmallSquarePicturesAreCopiedFromTheirTexture) {
  // The limit is a side of 256, inclusive: 257 is just over it, and 256 x 128 is small enough but
  // not square.
  const CopyCase cases[] = {{128, 128, true}, {256, 256, true}, {257, 257, false}, {256, 128, false}};
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    const std::string path = Bitmap("sq" + std::to_string(c.w) + "x" + std::to_string(c.h), c.w, c.h);
    IImageRef* r = g_ImageCache.Load(IMAGE_SURFACE, path.c_str(), 0);
    ASSERT_NE(r, nullptr);
    IDDSurface* s = r->GetSurface();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->restoreCallback == IImageCache::RestoreSurface, c.copied);
    // The callback gets the entry's address as its parameter, and through it the kind and path to
    // reload.
    EXPECT_EQ(s->restoreParam == (uintptr_t)r->entry, c.copied);
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    s->GetSurfaceDesc(&d);
    EXPECT_EQ(d.ddsCaps.dwCaps & DDSCAPS_TEXTURE, 0u);  // always a plain surface
    if (GetParam() == 32) ExpectSamePicture(s, path);
    r->Destroy();
  }
}

TEST_P(ImageCacheTest, ACopiedPictureComesBackAfterASurfaceLoss) {
  const std::string path = Bitmap("lost", 128, 128);
  IImageRef* r = g_ImageCache.Load(IMAGE_SURFACE, path.c_str(), 0);
  ASSERT_NE(r, nullptr);
  IDDSurface* s = r->GetSurface();
  // Compared with itself after the restore, so the check needs no expected colour and holds at
  // either depth.
  const uint32_t before = Px(s, 100, 60);
  ddraw::TestLoseSurfaces(DD_GetState()->directDraw);
  ASSERT_EQ(s->IsLost(), DDERR_SURFACELOST);
  // Bitmaps load through the back buffer's context, so it comes back first (the whole-list
  // restore walks the newest surfaces first).
  ASSERT_EQ(DD_GetBackBuffer()->Restore(), S_OK);
  ASSERT_EQ(DD_RestoreAllSurfaces(), S_OK);
  EXPECT_EQ(Px(s, 100, 60), before);
  if (GetParam() == 32) ExpectSamePicture(s, path);
  r->Destroy();
}

TEST_P(ImageCacheTest, RestoreBlacksOutWhatItCannotReload) {
  IDDSurface* s = g_ImageCache.Create(IMAGE_SURFACE, 16, 16, 0);
  ASSERT_NE(s, nullptr);
  // White first, so that a black pixel afterwards proves the callback wrote to the surface.
  s->Fill(nullptr, 0xFFFFFF);
  // Built by hand and never listed in the cache; the callback needs just the kind and the name.
  ImageCacheEntry gone{};
  gone.keyKind = 0x10001;
  char name[] = "bmp\\gone.bmp";
  gone.name = name;
  // The result is 1 even though the reload fails; only the blackened pixels show the failure.
  EXPECT_EQ(IImageCache::RestoreSurface(s, (uintptr_t)&gone), 1);
  EXPECT_EQ(Px(s, 3, 3), 0u);
  // Whitened again, or the black left by the first call would satisfy the next check.
  s->Fill(nullptr, 0xFFFFFF);
  EXPECT_EQ(IImageCache::RestoreSurface(s, 0), 1);
  EXPECT_EQ(Px(s, 3, 3), 0u);
  EXPECT_EQ(IImageCache::RestoreSurface(nullptr, 0), 1);
  s->Release();
}

TEST_P(ImageCacheTest, FailedLoadsLeaveNothingBehind) {
  const int live = LiveSurfaces();
  EXPECT_EQ(g_ImageCache.Load(IMAGE_TEXTURE, "texture\\missing.bmp", 0), nullptr);
  EXPECT_EQ(g_ImageCache.Load(IMAGE_SURFACE, "bmp\\missing.bmp", 0), nullptr);
  // The texture loader's empty record is released too.
  EXPECT_EQ(g_ImageCache.LoadRaw(IMAGE_TEXTURE, "texture\\missing.bmp", 0), nullptr);
  EXPECT_EQ(LiveSurfaces(), live);
  // A failed load may leave the list itself allocated, but with no entry in it.
  EXPECT_NE(g_ImageCache.entries, nullptr);
  EXPECT_EQ(Entries(), 0);
  EXPECT_EQ(g_ImageCache.Load(IMAGE_SURFACE, nullptr, 0), nullptr);
}

TEST_P(ImageCacheTest, BlankPicturesAndKeyedEntries) {
  // A texture is made square on its longer side, so 300 x 200 becomes 300 x 300; the plain surface
  // below keeps its height of 200.
  IDDSurface* t = g_ImageCache.Create(IMAGE_TEXTURE, 300, 200, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->width, 300u);
  EXPECT_EQ(t->height, 300u);
  DDSURFACEDESC2 d{};
  d.dwSize = sizeof d;
  t->GetSurfaceDesc(&d);
  EXPECT_NE(d.ddsCaps.dwCaps & DDSCAPS_TEXTURE, 0u);
  // Compared for equality, so a format with an alpha flag would fail as well.
  EXPECT_EQ(d.ddpfPixelFormat.dwFlags, (DWORD)DDPF_RGB);
  EXPECT_EQ(d.ddpfPixelFormat.dwRGBBitCount, (DWORD)GetParam());
  t->Release();
  IDDSurface* p = g_ImageCache.Create(IMAGE_SURFACE, 300, 200, DDSCAPS_SYSTEMMEMORY);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->height, 200u);
  p->Release();
  EXPECT_EQ(g_ImageCache.Create(0x30000, 8, 8, 0), nullptr);

  // Registered under a number instead of a path. The key includes the kind, so 77 as a texture is
  // not found.
  IImageRef* a = g_ImageCache.Register(IMAGE_SURFACE, 77, 32, 16, FALSE, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->entry->keyKind, 0x10002u);
  EXPECT_TRUE(g_ImageCache.ContainsObject(IMAGE_SURFACE, 77));
  EXPECT_FALSE(g_ImageCache.ContainsObject(IMAGE_TEXTURE, 77));
  IImageRef* b = g_ImageCache.Register(IMAGE_SURFACE, 77, 16, 16, FALSE, 0);  // fits
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->entry, a->entry);
  EXPECT_EQ(a->entry->refCount, 2);
  // 64 is wider than the present 32 and growing is not allowed, so the request fails without
  // taking a reference: the count below reaches 3, not 4.
  EXPECT_EQ(g_ImageCache.Register(IMAGE_SURFACE, 77, 64, 16, FALSE, 0), nullptr);  // too small
  IImageRef* c = g_ImageCache.Register(IMAGE_SURFACE, 77, 64, 16, TRUE, 0);        // grown
  ASSERT_NE(c, nullptr);
  // The growth happens in the shared entry, so the older handle sees the new width too.
  EXPECT_EQ(a->GetSurface()->width, 64u);
  EXPECT_EQ(a->entry->refCount, 3);
  // The value needs more than 32 bits, so a 64-bit build would show it being cut short. It is set
  // through c and read through a.
  EXPECT_TRUE(c->SetUserWord((UINT_PTR)0x123456789ull));
  EXPECT_EQ(a->entry->userWord, (UINT_PTR)0x123456789ull);
  IImageRef empty;
  EXPECT_FALSE(empty.SetUserWord(1));
  EXPECT_EQ(empty.GetSurface(), nullptr);
  for (IImageRef* r : {a, b, c}) r->Destroy();
  EXPECT_EQ(Entries(), 0);
}

TEST_P(ImageCacheTest, AHandleKeptPastTheCachesFreeReleasesCleanly) {
  const std::string path = Bitmap("kept", 40, 20);
  // Taken before any load, so the last check covers the orphaned surfaces as well as the new one.
  const int live = LiveSurfaces();
  IImageRef* kept = g_ImageCache.Load(IMAGE_SURFACE, path.c_str(), 0);
  IImageRef* other = g_ImageCache.Load(IMAGE_TEXTURE, path.c_str(), 0);
  ASSERT_TRUE(kept && other);
  // Clear drops the list and unlinks the entries, but those still referenced keep their surfaces
  // until their handles go.
  EXPECT_TRUE(g_ImageCache.Clear());
  EXPECT_EQ(g_ImageCache.entries, nullptr);
  EXPECT_EQ(kept->entry->cache, nullptr);
  EXPECT_NE(kept->GetSurface(), nullptr);
  // A new request does not find the orphaned entry.
  IImageRef* again = g_ImageCache.Load(IMAGE_SURFACE, path.c_str(), 0);
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again->entry, kept->entry);
  // The orphans go while a new list holds an entry with the same kind and path, which their
  // release must not disturb.
  kept->Destroy();
  other->Destroy();
  again->Destroy();
  EXPECT_EQ(LiveSurfaces(), live);
}

INSTANTIATE_TEST_SUITE_P(Depths, ImageCacheTest, testing::Values(16, 32));

}  // namespace
