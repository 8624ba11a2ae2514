// Loading sprite files from the sprite folder: sharing by name, reference counts back to empty,
// the pool and cache limits, clones, and names that must not leave the folder.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/media/sprite/fixture.h"
#include "testkit/testdir.h"

using spritetest::SpriteTest;
using testkit::SpriteWriter;

namespace {

std::string SpriteDir() {
  std::string dir = testkit::GameDir() + "/sprite";
  std::filesystem::create_directories(dir);
  return dir;
}

void WriteSprite(const std::string& name, const std::string& script = "s100p1-2") {
  SpriteWriter w;
  w.Anim("STAND", script);
  ASSERT_TRUE(w.Write(SpriteDir() + "/" + name));
}

int FilesInUse() {
  int n = 0;
  for (const SpriteFile& f : g_SpriteFileCache) n += f.refCount > 0;
  return n;
}

}  // namespace

TEST_F(SpriteTest, SharedLoadsTakeOneRecordByNameInAnyCase) {
  WriteSprite("smoke_s.spk");
  ISprite* a = LoadSprite("smoke_s.spk", 1);
  ISprite* b = LoadSprite("SMOKE_S.SPK", 1);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->file, b->file);
  EXPECT_EQ(a->file->refCount, 2);
  EXPECT_EQ(a->alpha, 255);
  EXPECT_EQ(a->pattern, 0);  // nothing chosen yet
  EXPECT_FALSE(a->IsVisible());

  // Without sharing the file is parsed again into a record of its own.
  ISprite* c = LoadSprite("smoke_s.spk", 0);
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c->file, a->file);
  EXPECT_EQ(FilesInUse(), 2);

  // A clone holds the file too; the record goes only with its last holder.
  ISprite* d = a->Clone();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(a->file->refCount, 3);
  SpriteFile* shared = a->file;
  a->Release();
  b->Release();
  EXPECT_EQ(shared->refCount, 1);
  d->Release();
  EXPECT_LE(shared->refCount, 0);
  c->Release();
  spritetest::ExpectCachesEmpty();
}

TEST_F(SpriteTest, ReleasedFilesAreParsedAgain) {
  WriteSprite("m.spk", "p1");
  ISprite* a = LoadSprite("m.spk", 1);
  ASSERT_NE(a, nullptr);
  ASSERT_TRUE(a->SetAnimation("STAND", 0x19, 0));
  EXPECT_EQ(a->pattern, 1);
  a->Release();
  WriteSprite("m.spk", "p8");
  ISprite* b = LoadSprite("m.spk", 1);
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(b->SetAnimation("STAND", 0x19, 0));
  EXPECT_EQ(b->pattern, 8);
}

TEST_F(SpriteTest, LongNamesAreCutAndNeverShared) {
  std::string name = std::string(36, 'n') + ".spk";
  WriteSprite(name);
  ISprite* a = LoadSprite(name.c_str(), 1);
  ISprite* b = LoadSprite(name.c_str(), 1);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(std::string(a->file->name), name.substr(0, 31));
  EXPECT_NE(a->file, b->file);
}

TEST_F(SpriteTest, LoadsThatFailLeaveNothingInUse) {
  SpriteWriter bad;
  bad.Magic("BMP3").Anim("A", "p1");
  ASSERT_TRUE(bad.Write(SpriteDir() + "/bad.spk"));
  WriteSprite("good.spk");
  std::filesystem::create_directories(testkit::GameDir() + "/other");
  WriteSprite("../other/escape.spk");
  for (const char* name : {"bad.spk", "missing.spk", "../other/escape.spk", "..\\other\\escape.spk",
                           "/etc/passwd", ""}) {
    EXPECT_EQ(LoadSprite(name, 1), nullptr) << name;
    spritetest::ExpectCachesEmpty();
  }
}

TEST_F(SpriteTest, PoolAndFileCacheLimits) {
  WriteSprite("p.spk");
  std::vector<ISprite*> all;
  for (int i = 0; i < kSpritePoolSize; ++i) {
    ISprite* s = LoadSprite("p.spk", 1);
    ASSERT_NE(s, nullptr) << i;
    all.push_back(s);
  }
  EXPECT_EQ(LoadSprite("p.spk", 1), nullptr);
  EXPECT_EQ(all[0]->Clone(), nullptr);
  EXPECT_EQ(all[0]->file->refCount, kSpritePoolSize);
  ReleaseAllSprites();
  spritetest::ExpectCachesEmpty();

  for (int i = 0; i < kSpriteFileCacheSize; ++i) ASSERT_NE(LoadSprite("p.spk", 0), nullptr) << i;
  EXPECT_EQ(LoadSprite("p.spk", 0), nullptr);
  // The instance of the refused load stays free.
  int used = 0;
  for (const ISprite& s : g_SpritePool) used += s.file != nullptr;
  EXPECT_EQ(used, kSpriteFileCacheSize);
  // A shared load still finds a record.
  EXPECT_NE(LoadSprite("p.spk", 1), nullptr);
}
