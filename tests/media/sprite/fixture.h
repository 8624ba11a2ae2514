// Shared helpers of the sprite tests: instances made from writer output, and a check that every
// cache is empty again after the test released its sprites.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "media/sprite.h"
#include "testkit/game_files.h"
#include "testkit/sprite_writer.h"
#include "testkit/testdir.h"

namespace spritetest {

// An instance of a file parsed from memory, as LoadSprite makes one from disk.
inline ISprite* FromBytes(const std::vector<uint8_t>& bytes, const char* name = "test.spk") {
  SpriteFile* rec = nullptr;
  for (SpriteFile& f : g_SpriteFileCache)
    if (f.refCount <= 0) {
      rec = &f;
      break;
    }
  ISprite* s = nullptr;
  for (ISprite& p : g_SpritePool)
    if (!p.file) {
      s = &p;
      break;
    }
  if (!rec || !s || !ParseSpriteFile(name, bytes.data(), bytes.size(), rec, 1)) return nullptr;
  s->Zero();
  s->file = rec;
  s->alpha = 255;
  s->waveCount = rec->waveCount;
  return s;
}

// The log file's text so far.
inline std::string ReadLog() { return testkit::ReadLog(); }

inline void ExpectCachesEmpty() {
  for (const ISprite& s : g_SpritePool) EXPECT_EQ(s.file, nullptr);
  for (const SpriteFile& f : g_SpriteFileCache) EXPECT_LE(f.refCount, 0);
  for (const SpriteImage& im : g_SpriteImageCache) EXPECT_LE(im.refCount, 0);
}

class SpriteTest : public testing::Test {
 protected:
  void TearDown() override {
    ReleaseAllSprites();
    ExpectCachesEmpty();
  }
};

}  // namespace spritetest
