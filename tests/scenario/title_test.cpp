// The title screen and gallery: hit tests and lights per page, press and release, each page's
// actions through a testkit "title" script whose labels record themselves, the locks of the
// gallery file, the music room, the rebuild after a loss, and the script stack over many pages.
#include <cstring>
#include <filesystem>

#include "media/music.h"
#include "platform/ddraw/ddraw.h"
#include "scenario/gallery.h"
#include "testkit/game_data.h"
#include "testkit/wav.h"
#include "tests/scenario/scenario_fixture.h"
#include "tests/scenario/screens_fixture.h"

namespace {

// The labels of the title script record their start in VAR[300] (the last label) and count
// the "start" presentations in VAR[301]; a new game sets VAR[302] in the frame that resumes.
constexpr int kLast = 300, kShows = 301, kResumed = 302;

const char* const kTitleScript = R"(
start:
  AddVar 301, 1
  Goto "enter"
change:
  SetVar 300, 2
  Goto "enter"
change_v:
  SetVar 300, 3
  Goto "enter"
cg:
  SetVar 300, 4
  Goto "view"
v002b:
  SetVar 300, 5
  Goto "view"
replay1:
  SetVar 300, 11
  Goto "enter"
replay2:
  SetVar 300, 12
  Goto "enter"
replay3:
  SetVar 300, 13
  Goto "enter"
replay4:
  SetVar 300, 14
  Goto "enter"
replay5:
  SetVar 300, 15
  Goto "enter"
replay6:
  SetVar 300, 16
  Goto "enter"
view:
  sys.Title 1
  Goto "enter"
enter:
  sys.Title 0
  SetVar 302, 1
hold:
  Yield
  Goto "hold"
)";

class TitleTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    g_hMainMenu = LoadMenuA(g_hInstance, MAKEINTRESOURCEA(102));
    ASSERT_TRUE(testkit::WriteTitlePictures(testkit::GameDir()));
    ASSERT_TRUE(testkit::WriteCgPictures(testkit::GameDir(), {"v001a", "v002b"}));
    Put("title", kTitleScript);
  }
  void TearDown() override {
    if (g_hMainMenu) DestroyMenu(g_hMainMenu);
    g_hMainMenu = nullptr;
    ScreensTest::TearDown();
  }
  // Runs frames until the title takes input again.
  static bool Settle() {
    for (int i = 0; i < 40; ++i) {
      if (g_GameMode == MODE_TITLE && g_TitleFirstShow == 0 && g_TitleSurfaces[TITLE_WORK]) return true;
      Pass();
    }
    return false;
  }
  // The script "title" started at "start", as the first entry of a run does.
  void EnterFirst() {
    ASSERT_TRUE(Start("title", "start"));
    ASSERT_TRUE(Settle());
  }
  // A page shown in place, ready for input.
  void Show(int page) {
    EnterFirst();
    if (page != 0) ShowTitlePage(page);
    ASSERT_TRUE(Settle());
    Pass();  // the reset request
  }
  static LPARAM At(int x, int y) { return MAKELPARAM(x, y); }
  static void MoveTo(int x, int y) { TitleOnMessage(nullptr, WM_MOUSEMOVE, 0, At(x, y)); }
  static void Click(int x, int y) {
    MoveTo(x, y);
    TitleOnMessage(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, At(x, y));
    TitleOnMessage(nullptr, WM_LBUTTONUP, 0, At(x, y));
  }
  IDDSurface* Work() const { return g_TitleSurfaces[TITLE_WORK]; }
};

TEST_P(TitleTest, CursorPointsHoverLightAndShapeThePointerOnEveryPage) {
  g_GalleryFlags.cgSeen[0] = 1;  // CG page 1, slot 0 seen; slot 1 locked
  g_GalleryFlags.replaySeen[0][0] = 1;
  struct Case {
    int page, x, y;
    int hover;
    uint32_t colour;  // of the work surface at the point after the move
    int cursor;
  } cases[] = {
      {0, 400, 40, 0, testkit::kTitleButton, 106},     // title buttons light from the page itself
      {0, 400, 28 + 48 * 5 + 3, 5, testkit::kTitleButton, 106},
      {0, 100, 300, -1, 0, 123},
      {1, 51, 43, 0, testkit::ThumbColour(0, 0) + 0x404040, 106},  // a seen CG, lit from the sheet
      {1, 163, 43, -1, testkit::kLockedSlot, 123},                 // locked: no button
      {1, 397, 394, 22, testkit::kPageButtonLit, 106},
      {1, 165, 394, 20, testkit::kPageButtonLit, 106},
      {2, 91, 35, 0, testkit::ThumbColour(0, 0) + 0x404040, 106},
      {2, 283, 416, 10, testkit::kPageButtonLit, 106},
      {3, 35, 27, 0, 0x283048, 106},  // a track shows no light of its own under the cursor
      {3, 203, 419, 20, testkit::kPageButtonLit, 106},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "page " << c.page << " at " << c.x << "," << c.y);
    Show(c.page);
    MoveTo(c.x, c.y);
    EXPECT_EQ(g_TitleHover, c.hover);
    if (c.colour) {
      EXPECT_EQ(Pixel(Work(), c.x, c.y), Native(c.colour));
    }
    EXPECT_TRUE(CursorIs(c.cursor));
    MoveTo(5, 470);  // away: the light goes out again
    EXPECT_EQ(g_TitleHover, -1);
    if (c.hover >= 0 && c.page != 0 && !(c.page == 3 && c.hover < 20)) {
      EXPECT_NE(Pixel(Work(), c.x, c.y), Native(c.colour));
    }
    ResetScriptEngine();
    ResetTitleState();
  }
}

TEST_P(TitleTest, PressAndReleaseMustMeetOnOneButton) {
  g_GalleryFlags.cgSeen[0] = g_GalleryFlags.cgSeen[2] = 1;
  Show(1);
  const int depth = g_ScriptDepth;
  // Pressed on slot 0, released over slot 2: nothing.
  MoveTo(51, 43);
  TitleOnMessage(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, At(51, 43));
  MoveTo(275, 43);
  EXPECT_EQ(g_TitleHover, -1);
  TitleOnMessage(nullptr, WM_LBUTTONUP, 0, At(275, 43));
  EXPECT_EQ(g_ScriptDepth, depth);
  EXPECT_EQ(g_GameMode, (DWORD)MODE_TITLE);
  EXPECT_EQ(Var(kLast), 0);
  // Pressed outside, moved over slot 0: nothing lights until the release.
  MoveTo(5, 5);
  TitleOnMessage(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, At(5, 5));
  EXPECT_EQ(g_TitlePressed, TITLE_NO_BUTTON);
  MoveTo(51, 43);
  EXPECT_EQ(g_TitleHover, -1);
  EXPECT_EQ(Pixel(Work(), 51, 43), Native(testkit::ThumbColour(0, 0)));
  TitleOnMessage(nullptr, WM_LBUTTONUP, 0, At(51, 43));
  EXPECT_EQ(g_TitlePressed, -1);
  MoveTo(52, 44);
  EXPECT_EQ(g_TitleHover, 0);
}

TEST_P(TitleTest, TitleButtonsStartANewGameOpenPagesAndQuit) {
  struct Case {
    int button;
    int page;       // after the click settles
    int label;      // VAR[300]
  } cases[] = {{2, 1, 2}, {3, 2, 2}, {4, 3, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    Show(0);
    g_ScriptVars[kLast] = 0;
    Click(400, 28 + 48 * c.button + 10);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(g_TitlePage, c.page);
    EXPECT_EQ(Var(kLast), c.label);
    ResetScriptEngine();
    ResetTitleState();
  }
  // Quit: the command 40001 is posted to the main window.
  Show(0);
  g_MusicTrack = 3;
  Click(400, 28 + 48 * 5 + 10);
  EXPECT_EQ(g_MusicTrack, 0);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, window_, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  EXPECT_EQ(LOWORD(m.wParam), 40001);
  // New game: the title is gone and the waiting frame goes on.
  Click(400, 40);
  EXPECT_EQ(g_GameMode, (DWORD)MODE_ADVENTURE);
  EXPECT_EQ(g_TitleSurfaces[TITLE_WORK], nullptr);
  Pass();
  EXPECT_EQ(Var(kResumed), 1);
}

TEST_P(TitleTest, LoadOpensTheSlotsAtTheCursorAndSendsTheChosenOne) {
  testkit::SaveSpec save;
  save.vars[VAR_TIME] = 3;
  ASSERT_TRUE(testkit::PutSaveFile(2, testkit::SaveBytes(save)));
  g_SaveSlotsRead = 0;
  Show(0);
  // The pop-up's own loop takes this click: centred at the cursor, its third row is slot 02.
  const int x = 400, y = 28 + 48 + 10;
  for (host::EventType t : {host::EventType::MouseDown, host::EventType::MouseUp}) {
    host::Event e;
    e.type = t;
    e.x = x;
    e.y = y + 3 + 18 * 2 + 9;
    e.button = host::kLeft;
    host_.PushEvent(e);
  }
  Click(x, y);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, window_, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  EXPECT_EQ(LoadMenuSlot(LOWORD(m.wParam)), 2);
  EXPECT_EQ(g_GameMode, (DWORD)MODE_TITLE);
}

TEST_P(TitleTest, GalleryFileDecidesLockedSeenAndEmptySlots) {
  // A fresh install: every used slot shows the locked picture and takes no click.
  Show(1);
  for (int i = 0; i < 20; ++i) {
    const RECT& r = g_TitleButtons[i].screen;
    EXPECT_TRUE(r.right == r.left) << i;
  }
  EXPECT_EQ(Pixel(Work(), 48 + 3, 40 + 3), Native(testkit::kLockedSlot));
  ResetScriptEngine();
  ResetTitleState();
  // From a gallery file: seen pictures copied from the sheet and lit there; page 2's last three
  // slots are empty and show the page itself.
  GalleryFlags flags = {};
  flags.cgSeen[20 + 1] = 1;
  flags.cgSeen[20 + 18] = 1;  // an empty slot's flag lights nothing
  ASSERT_TRUE(testkit::PutSaveFile(99, testkit::GalleryBytes(flags)));
  ASSERT_TRUE(LoadGalleryFlags());
  g_CgPage = 1;
  Show(1);
  const int x1 = 112 + 48 + 3, y1 = 40 + 3;
  EXPECT_EQ(Pixel(Work(), x1, y1), Native(testkit::ThumbColour(1, 1)));
  EXPECT_EQ(Pixel(g_TitleSurfaces[TITLE_SHEET], 96 + 3, 3), Native(testkit::ThumbColour(1, 1) + 0x404040));
  EXPECT_EQ(Pixel(g_TitleSurfaces[TITLE_SHEET], 3, 3), Native(testkit::ThumbColour(1, 0)));  // unseen: as drawn
  EXPECT_GT(g_TitleButtons[1].screen.right, g_TitleButtons[1].screen.left);
  const int x18 = 3 * 112 + 48 + 3, y18 = 3 * 88 + 40 + 3;
  EXPECT_EQ(g_TitleButtons[18].screen.right, g_TitleButtons[18].screen.left);
  EXPECT_NE(Pixel(Work(), x18, y18), Native(testkit::kLockedSlot));
  EXPECT_EQ(Pixel(Work(), x18, y18), Pixel(g_TitleSurfaces[TITLE_PAGE_PIC], x18, y18));
}

TEST_P(TitleTest, PageButtonsWrapAndPreviousOnTheFirstShowsTheLast) {
  Show(1);
  Click(165, 394);  // previous
  EXPECT_EQ(g_CgPage, 5);
  EXPECT_EQ(g_TitlePage, 1);
  EXPECT_EQ(g_GameMode, (DWORD)MODE_TITLE);
  EXPECT_NE(std::string(g_TitleSurfaces[TITLE_SHEET]->GetName()).find("cgsam06"), std::string::npos);
  Click(397, 394);  // next
  EXPECT_EQ(g_CgPage, 0);
  ResetScriptEngine();
  ResetTitleState();
  Show(2);
  Click(397, 416);
  EXPECT_EQ(g_ReplayPage, 1);
  Click(165, 416);
  Click(165, 416);
  EXPECT_EQ(g_ReplayPage, 5);
}

TEST_P(TitleTest, CgViewsStartTheirOwnLabelOrCgAndAMissingPictureNothing) {
  g_GalleryFlags.cgSeen[0] = g_GalleryFlags.cgSeen[1] = g_GalleryFlags.cgSeen[2] = 1;
  struct Case {
    int slot;
    int label;  // 0: nothing started
  } cases[] = {{2, 5}, {0, 4}, {1, 0}};  // v002b has a label; v001a is seen through "cg"; v001b has no picture
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    Show(1);
    g_ScriptVars[kLast] = 0;
    const int depth = g_ScriptDepth;
    Click(c.slot * 112 + 48 + 3, 43);
    if (c.label == 0) {
      EXPECT_EQ(g_ScriptDepth, depth);
      EXPECT_EQ(g_GameMode, (DWORD)MODE_TITLE);
      EXPECT_EQ(GetGalleryCg(), nullptr);
    } else {
      EXPECT_EQ(g_GameMode, (DWORD)MODE_ADVENTURE);
      EXPECT_EQ(g_TitleFirstShow, 1);
      ASSERT_NE(GetGalleryCg(), nullptr);
      EXPECT_NE(std::string(GetGalleryCg()->GetName()).find(g_CgNames[c.slot].name), std::string::npos);
      Pass();
      EXPECT_EQ(Var(kLast), c.label);
      ASSERT_TRUE(Settle());  // the view enters the title again, presented anew
      EXPECT_EQ(g_TitlePage, 1);
    }
    ResetScriptEngine();
    ResetTitleState();
  }
}

TEST_P(TitleTest, ReplaySlotsSetSelectAndStartTheirPagesLabel) {
  for (int page = 0; page < 6; ++page) {
    SCOPED_TRACE(page);
    g_ReplayPage = page;
    g_GalleryFlags.replaySeen[page][0] = 1;
    const int last = g_ReplayRowScenes[page] - 1;
    g_GalleryFlags.replaySeen[page][last] = 1;
    Show(2);
    Click((last % 3) * 168 + 88 + 3, (last / 3) * 128 + 32 + 3);
    EXPECT_EQ(Var(VAR_SELECT), last);
    EXPECT_EQ(g_TitleFirstShow, 1);
    Pass();
    EXPECT_EQ(Var(kLast), 11 + page);
    ResetScriptEngine();
    ResetTitleState();
  }
}

TEST_P(TitleTest, EachHeroinesSceneShowsOnTheReplayPageOfHerRow) {
  const struct {
    int heroine, page;
  } heroines[] = {{2, 0}, {3, 4}, {4, 2}, {5, 1}, {6, 3}, {7, 5}, {8, 5}};
  for (const auto& h : heroines) {
    SCOPED_TRACE(h.heroine);
    std::memset(&g_GalleryFlags, 0, sizeof g_GalleryFlags);
    UnlockReplay(h.heroine, 0);
    g_ReplayPage = h.page;
    Show(2);
    EXPECT_GT(g_TitleButtons[0].screen.right, g_TitleButtons[0].screen.left);
    EXPECT_EQ(g_TitleButtons[1].screen.right, g_TitleButtons[1].screen.left);
    EXPECT_EQ(Pixel(Work(), 88 + 3, 32 + 3), Native(testkit::ThumbColour(h.page, 0)));
    ResetScriptEngine();
    ResetTitleState();
  }
}

TEST_P(TitleTest, TracksPlayOnceEvery500MillisecondsWithRepeatTwoAndStayLit) {
  DS_Init(window_, nullptr);
  Music_Create(window_, MUSIC_DEVICE_PCM);
  for (int n : {1, 2, 3})
    ASSERT_TRUE(testkit::WriteMediaFile(testkit::GameDir() + "/music/bgm0" + std::to_string(n) + "a.wav",
                                        testkit::WavBytes(testkit::RampSamples(44100, 2, 7), 2, 44100)));
  Show(3);
  Click(35, 27);  // track 1
  EXPECT_EQ(g_MusicTrack, 1);
  EXPECT_EQ(Music_GetRepeatMode(), 2u);
  EXPECT_NE(std::string(g_MusicRequestPath).find("bgm01a.wav"), std::string::npos);
  EXPECT_EQ(Pixel(Work(), 35, 27), Native(testkit::kTrackLit));
  Wait(499);
  Click(35, 67);  // track 2, too soon
  EXPECT_EQ(g_MusicTrack, 1);
  Wait(1);
  Click(35, 67);
  EXPECT_EQ(g_MusicTrack, 2);
  EXPECT_EQ(Pixel(Work(), 35, 67), Native(testkit::kTrackLit));
  EXPECT_NE(Pixel(Work(), 35, 27), Native(testkit::kTrackLit));
  EXPECT_NE(std::string(g_MusicRequestPath).find("bgm02a.wav"), std::string::npos);
  Music_Stop();
  Music_Destroy();
}

TEST_P(TitleTest, RightClickGoesBackToTheTitleWithThePagesLabel) {
  struct Case {
    int page, label;
  } cases[] = {{1, 2}, {2, 2}, {3, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    Show(c.page);
    g_ScriptVars[kLast] = 0;
    TitleOnMessage(nullptr, WM_RBUTTONDOWN, MK_RBUTTON, At(300, 300));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(g_TitlePage, 0);
    EXPECT_EQ(Var(kLast), c.label);
    ResetScriptEngine();
    ResetTitleState();
  }
  Show(0);
  const int depth = g_ScriptDepth;
  TitleOnMessage(nullptr, WM_RBUTTONDOWN, MK_RBUTTON, At(300, 300));  // the title page: nothing
  EXPECT_EQ(g_ScriptDepth, depth);
  EXPECT_EQ(g_GameMode, (DWORD)MODE_TITLE);
}

TEST_P(TitleTest, ALostSurfaceIsRebuiltOnPaintInFullScreen) {
  ASSERT_EQ(DD_ChangeDisplayMode(1, 640, 480, (uint32_t)bits_, 0), S_OK);
  g_GalleryFlags.cgSeen[0] = 1;
  Show(1);
  const uint32_t lit = Pixel(g_TitleSurfaces[TITLE_SHEET], 3, 3);
  ddraw::TestLoseSurfaces(DD_GetState()->directDraw);
  DD_RestoreAllSurfaces();
  EXPECT_TRUE(g_TitleRestored);
  // The reload gave the sheet back unlit; the paint composes the page again.
  TitleOnMessage(nullptr, WM_PAINT, 0, 0);
  EXPECT_FALSE(g_TitleRestored);
  EXPECT_EQ(Pixel(g_TitleSurfaces[TITLE_SHEET], 3, 3), lit);
  EXPECT_EQ(Pixel(Work(), 51, 43), Native(testkit::ThumbColour(0, 0)));
  EXPECT_EQ(Pixel(Work(), 397, 394), Pixel(g_TitleSurfaces[TITLE_PAGE_PIC], 397, 394));
}

TEST_P(TitleTest, AMissingPagePictureResetsTheTitleAndKeepsTheMode) {
  Show(0);
  std::filesystem::remove(testkit::GameDir() + "/bmp/re_a.bmp");
  g_TitlePage = 2;
  g_TitleFirstShow = 0;
  EXPECT_FALSE(EnterTitle());
  EXPECT_EQ(g_GameMode, (DWORD)MODE_TITLE);
  EXPECT_EQ(g_TitlePage, 0);
  EXPECT_EQ(g_TitleFirstShow, 1);
  for (IDDSurface* s : g_TitleSurfaces) EXPECT_EQ(s, nullptr);
  EXPECT_TRUE(scenario_test::LogHas("title:BuildTitleScreen: a picture of page 2 is missing."));
}

TEST_P(TitleTest, PicturesSmallerThanTheirPagesBuildWithoutFault) {
  for (const char* name : {"title", "cg_a", "cg_b", "cgsam01", "re_a", "re_b", "resam01", "mu_a", "mu_b", "musam"}) {
    testkit::Canvas tiny(8, 6, 0x123456);
    ASSERT_TRUE(tiny.Save(testkit::GameDir() + "/bmp/" + name + ".bmp"));
  }
  for (int i = 0; i < GALLERY_CG_COUNT; ++i) g_GalleryFlags.cgSeen[i] = 1;
  for (auto& row : g_GalleryFlags.replaySeen)
    for (uint32_t& seen : row) seen = 1;
  g_MusicTrack = 20;
  for (int page = 0; page < 4; ++page) {
    SCOPED_TRACE(page);
    g_TitlePage = page;
    EXPECT_TRUE(BuildTitleScreen());
    MoveTo(500, 420);
    MoveTo(60, 50);
    TitleOnMessage(nullptr, WM_PAINT, 0, 0);
  }
}

TEST_P(TitleTest, HundredPageChangesKeepTheStackAndANewGameGoesOnInTheNewest) {
  // A caller below the title, as the start script is.
  Put("base", "start:\n  Call \"title\", \"start\"\n  SetVar 303, 1\nhold:\n  Yield\n  Goto \"hold\"\n");
  ASSERT_TRUE(Start("base", "start"));
  ASSERT_TRUE(Settle());
  Pass();
  const int entered = g_ScriptDepth;
  EXPECT_EQ(entered, 2);
  int afterOne = 0;
  for (int i = 0; i < 100; ++i) {
    Click(400, 28 + 48 * 2 + 10);  // the CG page
    ASSERT_TRUE(Settle()) << i;
    ASSERT_EQ(g_TitlePage, 1);
    TitleOnMessage(nullptr, WM_RBUTTONDOWN, MK_RBUTTON, At(300, 300));  // back
    ASSERT_TRUE(Settle()) << i;
    Pass();
    if (i == 0) afterOne = g_ScriptDepth;
    ASSERT_EQ(g_ScriptDepth, afterOne) << i;
  }
  EXPECT_EQ(afterOne, entered);
  EXPECT_EQ(Var(kShows), 202);  // the first entry presents twice: the caller's, then its own
  Click(400, 40);  // a new game
  Pass();
  EXPECT_EQ(Var(kResumed), 1);
  EXPECT_EQ(Var(303), 0);  // the caller still waits
  EXPECT_EQ(g_ScriptDepth, entered);
}

TEST_P(TitleTest, ALabelThatDoesNotStartKeepsTheWaitingFrame) {
  Show(0);
  Put("title", std::string(kTitleScript).replace(std::string(kTitleScript).find("change:"), 7, "chang:"));
  const int depth = g_ScriptDepth;
  Click(400, 28 + 48 * 2 + 10);  // the CG page: "change" is missing
  EXPECT_EQ(g_ScriptDepth, depth);
  EXPECT_TRUE(scenario_test::LogHas("title:StartTitleLabel: title at change did not start."));
  ASSERT_TRUE(Settle());  // the new page presents itself through "start" instead
  EXPECT_EQ(g_TitlePage, 1);
  EXPECT_EQ(g_ScriptDepth, depth);
}

INSTANTIATE_TEST_SUITE_P(Depths, TitleTest, testing::Values(16, 32));

}  // namespace
