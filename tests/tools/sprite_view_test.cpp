// The sprite viewer program under a drive file: it plays the demonstration sprites, the frames it
// dumps show the animation moving on, and a file it cannot play is reported by its exit code.
#include <gtest/gtest.h>

#include <string>

#include "testkit/app_png.h"
#include "testkit/drive.h"
#include "testkit/run_program.h"
#include "testkit/testdir.h"

namespace {

int RunViewer(const testkit::DriveWriter& w, const std::vector<std::string>& args = {}) {
  const std::string drive = testkit::TestDir() + "/view.drive";
  EXPECT_TRUE(w.Save(drive));
  return testkit::RunProgram("quillon-sprite-view", args, {"QUILLON_HOST=headless", "QUILLON_DRIVE=" + drive});
}

TEST(SpriteView, PlaysTheDemonstrationSpritesAndDumpsFrames) {
  const std::string a = testkit::TestDir() + "/a.png", b = testkit::TestDir() + "/b.png";
  testkit::DriveWriter w;
  w.Limit(5000);
  w.Dump(200, a);
  w.Dump(460, b);  // two patterns of 120 ms later
  w.Quit(600);
  ASSERT_EQ(RunViewer(w), 0);
  testkit::PngImage first, second;
  ASSERT_TRUE(testkit::ReadPng(a, &first));
  ASSERT_TRUE(testkit::ReadPng(b, &second));
  EXPECT_EQ(first.width, 640);
  // The spinning ball of the first row shows another pattern; the background stays.
  int changed = 0;
  for (int y = 60; y < 100; ++y)
    for (int x = 40; x < 80; ++x) changed += first.At(x, y) != second.At(x, y);
  EXPECT_GT(changed, 10);
  EXPECT_EQ(first.At(300, 470), second.At(300, 470));
}

TEST(SpriteView, AFileItCannotPlayIsReported) {
  testkit::DriveWriter w;
  w.Limit(2000);
  w.Quit(100);
  EXPECT_EQ(RunViewer(w, {"missing.spk", "SPIN"}), 2);
}

}  // namespace
