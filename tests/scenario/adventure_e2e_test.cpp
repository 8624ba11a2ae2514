// A whole run of the quillon executable on the headless host through a scene of the adventure:
// two figures, a Japanese speaker with face, voice, readings and a hanging full stop; a right
// click hiding the window and another showing it; Enter; a choice; every transition; fades; a
// crossfade; petals; a movie. Frames are dumped at set times and probed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <functional>
#include <map>

#include "testkit/adventure_pictures.h"
#include "testkit/app_png.h"
#include "testkit/avi.h"
#include "testkit/drive.h"
#include "testkit/frame_bitmap.h"
#include "testkit/game_files.h"
#include "testkit/mp3.h"
#include "testkit/run_program.h"
#include "testkit/script_asm.h"
#include "testkit/testdir.h"
#include "testkit/wav.h"
#include "tests/media/surface/fixture.h"

namespace {

const char* const kScene =
    "logo:\n"
    " Background \"town\"\n"
    " FadeInBlack 5\n"
    " StandNoFade \"girl\"\n"
    " StandNoFade \"+boy\"\n"
    " Speaker \"リサ\"\n"
    " Face \"girlface\"\n"
    " Voice \"Li001\"\n"
    " \"(今日/きょう)は本当にいい(天気/てんき)ですねえ。みんなで(町/まち)の(広場/ひろば)へ(行/い)こう。\"\n"
    " WaitClick\n"
    " Speaker \"*\"\n"
    " \"どちらへ行きますか？\"\n"
    " Choice \"森へ行く\" \"海へ行く\"\n"
    " Switch \"*\" \"forest\" \"sea\"\n"
    "sea:\n"
    " Background \"sea\"\n"
    " Wait 100\n"
    "forest:\n"
    " Background \"forest\"\n Transition 1 10\n WaitClick\n"
    " Background \"sea\"\n Transition 2 5\n WaitClick\n"
    " Background \"town\"\n Transition 3 10\n WaitClick\n"
    " Background \"forest\"\n Transition 4 10 0\n WaitClick\n"
    " Background \"sea\"\n Transition 5 10\n WaitClick\n"
    " Background \"town\"\n Transition 6 10\n WaitClick\n"
    " FadeOutWhite 10\n ClearScreen 1\n Background \"forest\"\n FadeInWhite 10\n WaitClick\n"
    " Background \"sea\"\n sys.Crossfade 128 10\n"
    " sys.FallingSprite 100 50 \"petal\" 0\n sys.FallingSprite 300 50 \"petal\" 3\n sys.FallingSprite 500 50 \"petal\" 0\n"
    " Wait 3\n sys.FallSound 3\n Wait 20\n"
    " Movie \"m\" 0 0\n"
    " Wait 5\n"
    " \"おわり\"\n"
    " WaitClick\n"
    " Wait 100\n";

std::string InTest(const std::string& name) { return testkit::TestDir() + "/" + name; }

class AdventureE2E : public SurfaceTest {
 protected:
  void SetUp() override { Open(32); }  // the figures' edge maps are made by the surface library
  static uint32_t At(const testkit::PngImage& img, int x, int y) { return img.At(x, y + 20); }  // below the menu bar
  static bool Near(uint32_t a, uint32_t b, int slack) {
    for (int s = 0; s < 24; s += 8)
      if (std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF)) > slack) return false;
    return true;
  }
  static uint32_t Pic(const testkit::SpritePicture& p, int x, int y) { return p.pixels[static_cast<size_t>(y) * 640 + x]; }
  static int Count(const testkit::PngImage& img, int x0, int y0, int x1, int y1, uint32_t colour, int slack) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += Near(At(img, x, y), colour, slack);
    return n;
  }
};

TEST_F(AdventureE2E, ASceneWithFiguresTextChoiceTransitionsFadesPetalsAndAMovie) {
  ASSERT_TRUE(testkit::WriteFrameBitmap(testkit::GameDir()));
  ASSERT_TRUE(testkit::PutAdventureFiles());
  ASSERT_TRUE(testkit::PutScript("start", kScene));
  const std::vector<uint8_t> voice = testkit::Mp3Bytes(testkit::RampSamples(44100, 1, 5), 1, 22050);
  ASSERT_FALSE(voice.empty());
  ASSERT_TRUE(testkit::PutGameFile("voice/Li001.mp3", voice));
  ASSERT_TRUE(testkit::PutGameFile("sound/se817.wav", testkit::WavBytes(testkit::RampSamples(22050, 1, 1), 1, 44100)));
  testkit::AviOptions movie;
  movie.width = 160;
  movie.height = 120;
  movie.frames = 20;
  movie.rate = 10;
  ASSERT_TRUE(testkit::WriteAvi(testkit::GameDir() + "/movie/m.avi", movie));

  testkit::DriveWriter w;
  w.Limit(30000);
  w.Answer(100, "1001");
  w.Answer(200, "1");
  const struct {
    uint32_t at;
    const char* name;
  } dumps[] = {{2500, "page"},          {2900, "hidden"},        {3300, "shown"},     {4000, "choice"},
               {4800, "dither_half"},   {5700, "wipe"},          {6900, "alpha_half"}, {8300, "push_half"},
               {9700, "closing_half"},  {11100, "opening_half"}, {12500, "fade_white"}, {15500, "crossfade_half"},
               {16700, "petals_early"}, {17000, "petals"},       {19900, "movie"},        {21800, "end"}};
  // The drive file's steps go in time order.
  std::vector<std::pair<uint32_t, std::function<void()>>> steps;
  for (const auto& d : dumps) steps.push_back({d.at, [&w, &d] { w.Dump(d.at, InTest(std::string(d.name) + ".png")); }});
  steps.push_back({2700, [&w] { w.Click(2700, 320, 200, "right"); }});
  steps.push_back({3100, [&w] { w.Click(3100, 320, 200, "right"); }});
  steps.push_back({3500, [&w] { w.Key(3500, "RETURN"); }});
  steps.push_back({4200, [&w] { w.Move(4200, 300, 274); }});
  steps.push_back({4300, [&w] { w.Click(4300, 300, 274); }});
  for (uint32_t t : {5600u, 6400u, 7800u, 9200u, 10600u, 12000u, 15000u})
    steps.push_back({t, [&w, t] { w.Click(t, 320, 200); }});
  std::stable_sort(steps.begin(), steps.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& step : steps) step.second();
  w.Quit(22500);
  w.Answer(22700, "YES");
  const std::string drive = InTest("run.drive");
  ASSERT_TRUE(w.Save(drive));
  EXPECT_EQ(testkit::RunProgram("quillon", {}, {"QUILLON_HOST=headless", "QUILLON_DRIVE=" + drive}), 0);
  const std::string log = testkit::ReadLog();
  EXPECT_EQ(log.find("script:"), std::string::npos) << log;

  const char* keep = std::getenv("QUILLON_FRAME_DUMPS");
  std::map<std::string, testkit::PngImage> f;
  for (const auto& d : dumps) {
    ASSERT_TRUE(testkit::ReadPng(InTest(std::string(d.name) + ".png"), &f[d.name])) << d.name;
    if (keep) std::system(("cp '" + InTest(std::string(d.name) + ".png") + "' '" + keep + "/e2e_" + d.name + ".png'").c_str());
  }
  const auto town = testkit::AdventureBackground(0, "町"), forest = testkit::AdventureBackground(1, "森"),
             sea = testkit::AdventureBackground(2);
  // The page: both figures, the speaker in light cyan, white text, the face.
  EXPECT_TRUE(Near(At(f["page"], 160, 250), 0xD04070, 16));
  EXPECT_TRUE(Near(At(f["page"], 480, 250), 0x3060D0, 16));
  EXPECT_GT(Count(f["page"], 180, 322, 260, 348, 0x80FFFF, 40), 20);  // "リサ" at (26 + 156 + 13, 309 + 13)
  EXPECT_GT(Count(f["page"], 182, 360, 560, 386, 0xFFFFFF, 40), 200);
  EXPECT_GT(Count(f["page"], 182 + 14 * 26, 360, 182 + 15 * 26, 386, 0xFFFFFF, 40), 5);  // "。" hangs as the 15th
  EXPECT_TRUE(Near(At(f["page"], 79, 395), 0xF0C8A0, 48));
  // Hidden: the band and text are gone, the picture under them shows; shown again.
  EXPECT_EQ(Count(f["hidden"], 182, 360, 560, 386, 0xFFFFFF, 40), 0);
  EXPECT_GT(Count(f["shown"], 182, 360, 560, 386, 0xFFFFFF, 40), 200);
  // The choice's frame in the middle.
  EXPECT_GT(Count(f["choice"], 268, 264, 380, 320, 0xFFFFFF, 40), 50);
  // Transitions half way: parts of the old and the new picture.
  EXPECT_TRUE(Near(At(f["push_half"], 100, 470), Pic(town, 100, 470), 2));  // rows without shapes
  EXPECT_TRUE(Near(At(f["push_half"], 600, 470), Pic(forest, 600, 470), 2));
  EXPECT_TRUE(Near(At(f["closing_half"], 320, 200), Pic(forest, 320, 200), 2));
  EXPECT_TRUE(Near(At(f["closing_half"], 10, 200), Pic(sea, 10 + 320 - 160, 200), 40));
  EXPECT_TRUE(Near(At(f["opening_half"], 320, 200), Pic(town, 320, 200), 2));
  EXPECT_GT(Count(f["petals_early"], 0, 0, 640, 480, 0xFAB4C8, 24), 40);
  // The white fade half way is brighter than the picture; the end frame shows the movie's
  // last picture as the background with the last text.
  EXPECT_GT(At(f["fade_white"], 100, 100) & 0xFF, Pic(town, 100, 100) & 0xFF);
  EXPECT_TRUE(Near(At(f["end"], 320, 100), testkit::AviFrameColour(19, true), 12));
  EXPECT_TRUE(Near(At(f["movie"], 320, 100), testkit::AviFrameColour(10, true), 60));
}

}  // namespace
