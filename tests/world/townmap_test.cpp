// The town map: places replaced in place, news marks and exits, faces in rows beside a place,
// press and release, the clock by the time of day, the ambient sound, the limits of the tables,
// and the name plate's three pieces.
#include <cstring>

#include "core/settings.h"
#include "media/sound.h"
#include "media/sprite.h"
#include "scenario/adventure_state.h"
#include "scenario/scenario_calls.h"
#include "platform/sys/text.h"
#include "testkit/screen_pictures.h"
#include "testkit/wav.h"
#include "tests/ui/ui_fixture.h"
#include "world/townmap.h"

namespace {

// Fixture for driving the town map without a window procedure. Tests add places and faces, enter
// the map, then alternate posted mouse messages with Draw, because a choice made by a message is
// only carried out by the next Draw.
class TownMapTest : public UiTest {
 protected:
  IDDSurface* town_ = nullptr;

  void SetUp() override {
    OpenUi(32);
    ASSERT_TRUE(testkit::WriteScreenSprites(testkit::GameDir()));
    ASSERT_TRUE(testkit::WriteMapPlate(testkit::GameDir()));
    // With every variable at zero the clock stays hidden and no ambient sound starts, so tests
    // that set neither time nor job are not disturbed by them.
    for (WORD& v : g_ScriptVars) v = 0;
    g_SoundVolume = 100;
    g_GameMode = MODE_ADVENTURE;
    town_ = Make(640, 480);
    // White lets the plate test work out a shaded pixel by plain subtraction.
    town_->Fill(nullptr, RGB(255, 255, 255));
  }
  // The map goes first because it holds pointers to sprites that ReleaseAllSprites then destroys.
  // The leave flag is cleared so that a choice still pending cannot reach the next test.
  void TearDown() override {
    TownMap_Free();
    g_TownMapLeave = 0;
    ReleaseAllSprites();
    if (g_DirectSound) DS_Term();
    UiTest::TearDown();
  }
  static std::string Sjis(const std::string& utf8) {
    std::string s;
    sys::Utf8ToCp932(utf8, &s);
    return s;
  }
  // Clearing the drawn flags first makes each call stand for a new frame.
  static void Draw() {
    ClearSpriteDrawnFlags();
    TownMap_Draw();
  }
  static void Message(UINT m, int x, int y) { TownMap_OnMessage(nullptr, m, 0, MAKELPARAM(x, y)); }
  static POINT Pos(ISprite* s) {
    INT x = 0, y = 0;
    float z;
    s->GetScreenPos(&x, &y, &z);
    return POINT{x, y};
  }
  // LoadCursorA returns the same shared handle for the same resource, so comparing handles is
  // enough.
  static bool CursorIs(int id) { return GetCursor() == LoadCursorA(g_hInstance, MAKEINTRESOURCEA(id)); }
};

TEST_F(TownMapTest, PlacesMarksAndFacesAsTheScenarioPreparesThem) {
  TownMap_AddSymbol(100, 100, 1, Sjis("宿屋").c_str());
  TownMap_AddSymbol(300, 200, 2, Sjis("*ギルド").c_str());
  TownMap_AddSymbol(120, 110, 1, Sjis("港").c_str());  // the same id: replaced in place
  struct Case {
    int id;
    const char* mark;
  } exits[] = {{100, "arrow2"}, {101, "arrow3"}, {102, "arrow1"}};
  // All three exits share one position and name, so only the id can decide which arrow each one
  // gets.
  for (const Case& c : exits) TownMap_AddSymbol(600, 400, (int16_t)c.id, "exit");
  // Two places and three exits: the second use of id 1 took over slot 0 instead of adding a sixth
  // entry.
  ASSERT_EQ(g_TownMapSymbolCount, 5);
  EXPECT_EQ(g_TownMapSymbols[0].x, 120);
  EXPECT_STREQ(g_TownMapSymbols[0].name, Sjis("港").c_str());
  EXPECT_NE(g_TownMapSymbols[0].sprite, nullptr);
  EXPECT_STREQ(g_TownMapSymbols[0].sprite->GetAnimName(), "move");
  // The leading star becomes the notice flag and is dropped from the stored name.
  EXPECT_EQ(g_TownMapSymbols[1].notice, 1);
  EXPECT_STREQ(g_TownMapSymbols[1].name, Sjis("ギルド").c_str());
  EXPECT_STREQ(g_TownMapSymbols[1].sprite->GetAnimName(), "notice");
  for (int i = 0; i < 3; ++i) EXPECT_STREQ(g_TownMapSymbols[2 + i].sprite->GetAnimName(), exits[i].mark);
  for (int i = 0; i < g_TownMapSymbolCount; ++i) EXPECT_FALSE(g_TownMapSymbols[i].sprite->IsVisible()) << i;

  // One face: Person is its number; four: rows of three raised by 20, and Person 10.
  TownMap_SetFace(3, 2);
  EXPECT_EQ(g_TownMapSymbols[1].person, 3);
  EXPECT_STREQ(g_TownMapFaces[3]->GetAnimName(), "face03");
  for (int n : {4, 5, 6}) TownMap_SetFace((int16_t)n, 2);
  EXPECT_EQ(g_TownMapSymbols[1].person, 10);
  // Place 2 is at (300, 200). Columns start 40 to its right and step by 40, and rows start 20
  // above it and step by 40, so the fourth face wraps to (340, 220).
  const POINT want[4] = {{340, 180}, {380, 180}, {420, 180}, {340, 220}};
  for (int j = 0; j < 4; ++j) {
    EXPECT_EQ(Pos(g_TownMapFaces[3 + j]).x, want[j].x) << j;
    EXPECT_EQ(Pos(g_TownMapFaces[3 + j]).y, want[j].y) << j;
    EXPECT_TRUE(g_TownMapFaces[3 + j]->IsVisible());
  }
  TownMap_SetFace(2, 99);  // no such place: nothing
  EXPECT_EQ(g_TownMapFaces[2], nullptr);
}

TEST_F(TownMapTest, AClickChoosesOnlyWhenPressAndReleaseMeetOnOnePlace) {
  TownMap_AddSymbol(100, 100, 1, "a");
  TownMap_AddSymbol(300, 300, 2, "b");
  TownMap_SetFace(2, 2);
  TownMap_Enter(town_);
  EXPECT_EQ(g_GameMode, (DWORD)MODE_TOWNMAP);
  Draw();
  EXPECT_TRUE(g_TownMapSymbols[0].sprite->IsVisible());
  Message(WM_MOUSEMOVE, 105, 95);
  EXPECT_EQ(g_TownMapHover, &g_TownMapSymbols[0]);
  EXPECT_TRUE(CursorIs(106));
  Message(WM_LBUTTONDOWN, 105, 95);
  Message(WM_MOUSEMOVE, 300, 300);
  Message(WM_LBUTTONUP, 300, 300);  // released over another place
  EXPECT_FALSE(g_TownMapLeave);
  // Draw performs a pending leave, so still being in the map mode afterwards shows that the
  // mismatched release left nothing behind.
  Draw();
  EXPECT_EQ(g_GameMode, (DWORD)MODE_TOWNMAP);
  Message(WM_MOUSEMOVE, 10, 10);
  EXPECT_EQ(g_TownMapHover, nullptr);
  EXPECT_TRUE(CursorIs(123));
  Message(WM_MOUSEMOVE, 290, 310);
  Message(WM_LBUTTONDOWN, 290, 310);
  EXPECT_EQ(TownMap_OnMessage(nullptr, WM_LBUTTONUP, 0, MAKELPARAM(290, 310)), 0);
  // The release itself fills the script variables, before the Draw that leaves. Place 2 has a
  // single face, so the person is that face's number, 2.
  EXPECT_EQ(g_ScriptVars[VAR_SELECT], 2);
  EXPECT_EQ(g_ScriptVars[VAR_PLACE], 2);
  EXPECT_EQ(g_ScriptVars[VAR_PERSON], 2);
  EXPECT_EQ(TownMap_OnMessage(nullptr, WM_KEYDOWN, 0, 0), 1);
  Draw();  // the leave: freed, back to the scenario
  EXPECT_EQ(g_GameMode, (DWORD)MODE_ADVENTURE);
  EXPECT_EQ(g_TownMapSymbolCount, 0);
  EXPECT_EQ(g_TownMapBackground, nullptr);
}

TEST_F(TownMapTest, TheClockShowsTheHourOfTheTimeOfDay) {
  TownMap_Enter(town_);
  // All cases run on one map without entering it again, so the clock must follow the variable at
  // each Draw. The last case shows it coming back with the right label after being hidden.
  struct Case {
    WORD time;
    const char* label;  // null: hidden
  } cases[] = {{0, nullptr}, {3, "15"}, {1, "10"}, {10, "23"}, {11, nullptr}, {3, "15"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    g_ScriptVars[VAR_TIME] = c.time;
    Draw();
    ASSERT_NE(g_TownMapClock, nullptr);
    EXPECT_EQ(g_TownMapClock->IsVisible() != 0, c.label != nullptr);
    if (c.label) {
      EXPECT_STREQ(g_TownMapClock->GetAnimName(), c.label);
    }
  }
  EXPECT_EQ(Pos(g_TownMapClock).x, TOWNMAP_CLOCK_X);
}

TEST_F(TownMapTest, TheAmbientPlaysOnlyDuringAJobBeforeEveningAndStopsOnLeave) {
  ASSERT_NE(DS_Init(window_, nullptr), nullptr);
  ASSERT_TRUE(testkit::WriteMediaFile(testkit::GameDir() + "/sound/se809.wav",
                                      testkit::WavBytes(testkit::RampSamples(4410, 2, 5), 2, 44100)));
  struct Case {
    // Both conditions are needed: job 1 at time 4 plays, no job at time 4 is silent, and job 3 at
    // time 5 is silent, which puts the limit between 4 and 5.
    WORD job, time;
    bool plays;
  } cases[] = {{1, 4, true}, {0, 4, false}, {3, 5, false}, {2, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.job << " " << c.time);
    g_ScriptVars[VAR_JOBWORKING] = c.job;
    g_ScriptVars[VAR_TIME] = c.time;
    // Leaving empties the table, so each pass adds its place again.
    TownMap_AddSymbol(100, 100, 1, "a");
    TownMap_Enter(town_);
    ASSERT_EQ(g_TownMapAmbient != nullptr, c.plays);
    IDirectSoundBuffer* ambient = g_TownMapAmbient;
    if (ambient) {
      // This extra reference keeps the buffer valid after the map lets go of it, so its status can
      // still be read below.
      ambient->AddRef();
      EXPECT_EQ(DS_GetStatus(ambient) & 5, 5u);  // playing, looping
    }
    Draw();
    Message(WM_MOUSEMOVE, 100, 100);
    Message(WM_LBUTTONDOWN, 100, 100);
    Message(WM_LBUTTONUP, 100, 100);
    Draw();
    EXPECT_EQ(g_GameMode, (DWORD)MODE_ADVENTURE);
    EXPECT_EQ(g_TownMapAmbient, nullptr);
    if (ambient) {
      EXPECT_EQ(DS_GetStatus(ambient) & 1, 0u);
      ambient->Release();
    }
  }
}

TEST_F(TownMapTest, TablesRefuseWhatDoesNotFitAndNamesKeepWholeCharacters) {
  for (int i = 0; i < TOWNMAP_SYMBOL_MAX; ++i) TownMap_AddSymbol(i * 10, 50, (int16_t)i, "p");
  TownMap_AddSymbol(0, 0, 99, "one too many");
  EXPECT_EQ(g_TownMapSymbolCount, TOWNMAP_SYMBOL_MAX);
  EXPECT_NE(testkit::ReadLog().find("townmap:TownMap_AddSymbol: no room for place 99"), std::string::npos);
  // A full table still accepts a known id, since that reuses its entry. Ids were given in order
  // from 0, so id 31 sits at index 31.
  TownMap_AddSymbol(5, 5, 31, "still replaced");
  EXPECT_STREQ(g_TownMapSymbols[31].name, "still replaced");
  // Place 1 exists, so the face number alone causes the refusal.
  for (int16_t n : {(int16_t)-1, (int16_t)7, (int16_t)300}) TownMap_SetFace(n, 1);
  for (ISprite* f : g_TownMapFaces) EXPECT_EQ(f, nullptr);
  EXPECT_NE(testkit::ReadLog().find("townmap:TownMap_SetFace: no face slot 7."), std::string::npos);
  // 16 double-byte characters are 32 bytes: 15 are kept; 40 single bytes: 31.
  const std::string wide = Sjis("あいうえおかきくけこさしすせそた");
  TownMap_AddSymbol(1, 1, 0, wide.c_str());
  EXPECT_EQ(std::strlen(g_TownMapSymbols[0].name), 30u);
  EXPECT_EQ(std::string(g_TownMapSymbols[0].name), wide.substr(0, 30));
  // The star does not count towards the 31 bytes kept, and cutting the name does not lose the
  // flag.
  TownMap_AddSymbol(1, 1, 1, ("*" + std::string(40, 'x')).c_str());
  EXPECT_EQ(std::strlen(g_TownMapSymbols[1].name), 31u);
  EXPECT_EQ(g_TownMapSymbols[1].notice, 1);
}

TEST_F(TownMapTest, ThePlateIsThreePiecesUnderTheHoveredName) {
  const std::string name = Sjis("武器屋");
  TownMap_AddSymbol(320, 300, 5, name.c_str());
  TownMap_Enter(town_);
  ASSERT_NE(g_TownMapPlate, nullptr);
  Draw();
  Message(WM_MOUSEMOVE, 320, 300);
  ASSERT_NE(g_TownMapHover, nullptr);
  Draw();
  IDDSurface* back = DD_GetBackBuffer();
  // The name is measured in bold at size 16 to learn the width the middle piece must cover.
  LOGFONTA font = g_TextFont;
  font.lfWeight = 700;
  SIZE size;
  back->SetFont(&font, 16);
  back->GetTextExtent(name.c_str(), &size);
  back->ReleaseFont();
  const int w = size.cx, plateH = (int)g_TownMapPlate->height;
  // The text is centred on the place and the plate ends 8 above it. With a width of 48, bx is 296,
  // the left piece spans 280 to 296 and the right one 344 to 360.
  const int bx = 320 - w / 2, by = 300 - 8 - plateH;
  const uint32_t shaded = 0xFFFFFF - testkit::kPlateShade;
  EXPECT_EQ(BackPx(bx - 16 + 8, by + 2) & 0xFFFFFF, shaded);  // left piece
  EXPECT_EQ(BackPx(bx + w / 2, by + 1) & 0xFFFFFF, shaded);   // middle, above the text
  EXPECT_EQ(BackPx(bx + w + 8, by + 2) & 0xFFFFFF, shaded);   // right piece
  // Two pixels beyond either end the background is untouched, which fixes the end pieces at 16
  // wide.
  EXPECT_EQ(BackPx(bx - 16 - 2, by + 10) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(BackPx(bx + w + 16 + 2, by + 10) & 0xFFFFFF, 0xFFFFFFu);
  bool white = false;  // the name itself, in white over the shade
  // The whole middle row is scanned because the position of the strokes depends on the font.
  for (int x = bx; x < bx + w; ++x) white = white || (BackPx(x, by + plateH / 2) & 0xFFFFFF) == 0xFFFFFF;
  EXPECT_TRUE(white);
}

TEST_F(TownMapTest, AMissingBackgroundDrawsBlack) {
  // Green beforehand means a black pixel can only come from the map's own drawing.
  DD_GetBackBuffer()->Fill(nullptr, RGB(0, 200, 0));
  TownMap_Enter(nullptr);
  Draw();
  EXPECT_EQ(BackPx(5, 300) & 0xFFFFFF, 0u);
}

}  // namespace
