// The gallery file: locked on a fresh install, unlocks written whole, odd sizes ignored, and a
// failed write that keeps the flag in memory.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

#include "scenario/gallery.h"
#include "testkit/game_data.h"
#include "testkit/testdir.h"
#include "tests/scenario/scenario_fixture.h"

using namespace testkit;

namespace {

// Checks how the gallery's flags travel between memory and the file in save slot 99. Unlock calls
// change the global flags and write them out. This helper clears the globals before loading, so
// what it returns can have come from disk alone. The size test puts files in place by hand and
// loads them, and the last test blocks the write and looks at what memory still holds.
GalleryFlags Reloaded() {
  std::memset(&g_GalleryFlags, 0, sizeof g_GalleryFlags);
  EXPECT_TRUE(LoadGalleryFlags());
  return g_GalleryFlags;
}

TEST(Gallery, FreshInstallIsLockedAndUnlocksAreWritten) {
  EXPECT_FALSE(LoadGalleryFlags());
  for (uint32_t w : g_GalleryFlags.cgSeen) EXPECT_EQ(w, 0u);
  int used = 0;
  // A name of "*" marks an empty slot; the pictures in use add up to 103.
  for (int i = 0; i < GALLERY_CG_COUNT; ++i) used += std::strcmp(g_CgNames[i].name, "*") != 0;
  EXPECT_EQ(used, 20 + 17 + 16 + 15 + 17 + 18);

  EXPECT_TRUE(UnlockCg("V002B"));  // any letter case
  EXPECT_FALSE(UnlockCg("v999"));
  EXPECT_FALSE(UnlockCg("*"));     // empty slots are no pictures
  EXPECT_EQ(ReadGameFile(SaveFileName(99)).size(), (size_t)GALLERY_FILE_SIZE);
  GalleryFlags f = Reloaded();
  EXPECT_EQ(f.cgSeen[2], 1u);
  EXPECT_TRUE(g_CgNames[2].hasLabel);
  EXPECT_EQ(f.cgSeen[37], 0u);

  // Heroine numbers do not follow the row order: 2 lands in row 0, 4 in row 2, 3 in row 4, while 1
  // and 9 have no row.
  struct Case {
    int heroine, scene;
    bool ok;
  } cases[] = {{7, 0, true}, {8, 0, true}, {3, 5, false}, {3, 3, true}, {9, 0, false},
               {1, 0, false}, {2, 6, true}, {2, 7, false}, {2, -1, false}, {0x10004, 1, true}};
  for (const Case& c : cases) EXPECT_EQ(UnlockReplay(c.heroine, c.scene), c.ok) << c.heroine << "," << c.scene;
  f = Reloaded();
  int seen = 0;
  for (auto& row : f.replaySeen)
    for (uint32_t w : row) seen += w;
  EXPECT_EQ(seen, 4);  // 7 and 8 share row 5's scene 0
  EXPECT_EQ(f.replaySeen[5][0], 1u);
  EXPECT_EQ(f.replaySeen[4][3], 1u);
  EXPECT_EQ(f.replaySeen[0][6], 1u);
  EXPECT_EQ(f.replaySeen[2][1], 1u);  // 0x10004 is heroine 4
}

TEST(Gallery, OtherSizesAreIgnored) {
  GalleryFlags all;
  for (uint32_t& w : all.cgSeen) w = 1;
  for (auto& row : all.replaySeen)
    for (uint32_t& w : row) w = 1;
  const Bytes bytes = GalleryBytes(all);
  for (size_t size : {bytes.size() - 1, (size_t)0}) {
    ASSERT_TRUE(PutSaveFile(99, Truncated(bytes, size)));
    EXPECT_FALSE(LoadGalleryFlags()) << size;
    // Set flags fill the bytes on disk, so a rejected file that was copied in part would show up
    // here as a 1.
    EXPECT_EQ(g_GalleryFlags.cgSeen[0], 0u) << size;
  }
  Bytes longer = bytes;
  longer.push_back(0);
  ASSERT_TRUE(PutSaveFile(99, longer));
  EXPECT_FALSE(LoadGalleryFlags());
  ASSERT_TRUE(PutSaveFile(99, bytes));
  EXPECT_TRUE(LoadGalleryFlags());
  EXPECT_EQ(g_GalleryFlags.replaySeen[5][8], 1u);
}

TEST(Gallery, AFailedWriteReturnsZeroAndKeepsTheFlag) {
  ASSERT_EQ(mkdir((GameDir() + "/save").c_str(), 0755), 0);
  // A directory with the temporary file's name makes opening that file for writing fail.
  ASSERT_EQ(mkdir((GameDir() + "/save/save99.dat.tmp").c_str(), 0755), 0);
  EXPECT_FALSE(UnlockCg("v100"));
  EXPECT_EQ(g_GalleryFlags.cgSeen[96], 1u);
  EXPECT_FALSE(UnlockReplay(6, 2));
  EXPECT_EQ(g_GalleryFlags.replaySeen[3][2], 1u);
  EXPECT_TRUE(scenario_test::LogHas("Failed write gallery file."));
}

}  // namespace
