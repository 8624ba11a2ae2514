// Sprite file parsing: the tables as read, and hostile files that must fail cleanly.
#include <string>
#include <vector>

#include "tests/media/sprite/fixture.h"

using spritetest::FromBytes;
using spritetest::SpriteTest;
using testkit::SpriteFrameSpec;
using testkit::SpriteWriter;

// The eight frame fields are image, pattern, left, top, width, height and the two offsets. Reading
// them right after three skip records shows that the parser steps over those before the frame
// table.
TEST_F(SpriteTest, ParsesFramesAfterSkipRecords) {
  SpriteWriter w;
  w.Image("a.bmp", 0).Image("b.bmp", 2).Skips(3);
  w.Frame({1, 7, 4, 8, 20, 10, -5, -6}).Frame({0, 7, 0, 0, 1, 1, 0, 0});
  w.Anim("STAND", "p7");
  ISprite* s = FromBytes(w.Build());
  ASSERT_NE(s, nullptr);
  const SpriteFile* f = s->file;
  EXPECT_EQ(f->isSPX, 0);
  EXPECT_EQ(f->imageCount, 2);
  EXPECT_EQ(f->skipCount, 3);
  ASSERT_EQ(f->frameCount, 2);
  EXPECT_EQ(f->frames[0].image, 1u);
  EXPECT_EQ(f->frames[0].pattern, 7);
  EXPECT_EQ(f->frames[0].ox, -5);
  EXPECT_EQ(f->frames[0].oy, -6);
  EXPECT_EQ(f->frames[0].src.left, 4);
  EXPECT_EQ(f->frames[0].src.top, 8);
  // The file stores a size and the record keeps edges: 4 + 20 = 24 here, and 8 + 10 = 18 for the
  // bottom.
  EXPECT_EQ(f->frames[0].src.right, 24);
  EXPECT_EQ(f->frames[0].src.bottom, 18);
  EXPECT_EQ(f->refCount, 1);
  EXPECT_EQ(s->alpha, 255);
  EXPECT_EQ(s->flags, 0u);
}

TEST_F(SpriteTest, HostileFilesFailAndLeaveNothingInUse) {
  // Each call returns a fresh writer, so a case differs from a loadable file by its one change.
  auto good = [] {
    SpriteWriter w;
    w.Image("a.bmp", 0).Frame({0, 1, 0, 0, 4, 4, 0, 0}).Anim("A", "p1");
    return w;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"wrong magic", good().Magic("SPK2").Build()});
  cases.push_back({"empty", {}});
  cases.push_back({"header cut", good().TruncateTo(10).Build()});
  cases.push_back({"tables cut", good().TruncateTo(12 + 256 + 16 + 20).Build()});
  cases.push_back({"negative images", good().Counts(-1, 1, 0, 1).Build()});
  cases.push_back({"negative frames", good().Counts(1, -3, 0, 1).Build()});
  cases.push_back({"negative skips", good().Counts(1, 1, -1, 1).Build()});
  // The lowest 16-bit value, which has no positive counterpart in 16 bits.
  cases.push_back({"negative anims", good().Counts(1, 1, 0, -32768).Build()});
  // The largest positive 16-bit count passes a sign check, so it has to fail against the size of
  // the data.
  cases.push_back({"counts past the end", good().Counts(1, 1, 0x7FFF, 1).Build()});
  {
    SpriteWriter w;
    for (int i = 0; i < 33; ++i) w.Image("a.bmp", 0);
    cases.push_back({"33 images", w.Build()});
  }
  {
    SpriteWriter w;
    // With one image the valid index is 0, so 1 is the first one out of range.
    w.Image("a.bmp", 0).Frame({1, 1, 0, 0, 4, 4, 0, 0});
    cases.push_back({"frame image out of range", w.Build()});
  }
  {
    SpriteWriter w;
    w.Frame({0, 1, 0, 0, 4, 4, 0, 0});
    cases.push_back({"frame without images", w.Build()});
  }
  {
    SpriteWriter w;
    w.Image(std::string(252, 'n'), 0);
    cases.push_back({"image name without end", w.Build()});
  }
  {
    SpriteWriter w;
    w.Anim(std::string(32, 'L'), "p1");
    cases.push_back({"label without end", w.Build()});
  }
  {
    SpriteWriter w;
    w.AnimRaw("A", 40, 100);
    cases.push_back({"script past the end", w.Build()});
  }
  {
    // Each record holds 2 + 2 + 2 * 4001 + 2 bytes: nine of them pass the work block.
    SpriteWriter w;
    // The 4001 words are the list code, 3999 patterns and the list end. Nine records of 8008 bytes
    // make 72072, over 65536, while eight would make 64064.
    for (int i = 0; i < 9; ++i) w.Anim("A", "p1-3999");
    cases.push_back({"compiled past the work block", w.Build()});
  }
  // FromBytes also returns null when no record or instance is free, so the caches are checked
  // after each case; a leak could otherwise pass for a refusal later on.
  for (const Case& c : cases) {
    EXPECT_EQ(FromBytes(c.bytes), nullptr) << c.what;
    spritetest::ExpectCachesEmpty();
  }
  // A null result does not tell which check refused the file; these lines do.
  std::string log = spritetest::ReadLog();
  for (const char* line : {"Too many images", "Negative count", "Frame image out of range",
                           "Animation label without terminator", "beyond the work block"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
  // The same fixture unharmed loads.
  EXPECT_NE(FromBytes(good().Build()), nullptr);
}

TEST_F(SpriteTest, LimitsThatStillLoad) {
  SpriteWriter w;
  for (int i = 0; i < 32; ++i) w.Image("a.bmp", 4);
  // 31 characters and the terminator fill the label field; 32 characters fail above.
  w.Anim(std::string(31, 'L'), "p1");
  // With seven records of 8008 bytes the compiled block is still inside its 65536 bytes.
  for (int i = 0; i < 7; ++i) w.Anim("A", "p1-3999");
  ISprite* s = FromBytes(w.Build());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->file->imageCount, 32);
  // The lower-case name must match the upper-case label over its full length.
  EXPECT_EQ(s->SetAnimation(std::string(31, 'l').c_str(), 0x19, 0), 1);
}
