// The fixture of the menu and member-screen tests: the script engine's display and window, the
// game data, the panel art and the menu sounds in place; helpers to click menu rows through the
// host, draw the menus' frames, tell which sounds were started and dump frames to look at.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "media/sound.h"
#include "scenario/menus.h"
#include "testkit/game_data.h"
#include "testkit/menu_art.h"
#include "tests/scenario/script_fixture.h"

class MenuTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    ASSERT_TRUE(testkit::WriteMinimalGameData());
    ASSERT_TRUE(testkit::WritePanelArt());
    ASSERT_TRUE(testkit::WriteMenuSounds());
    ASSERT_NE(DS_Init(window_, nullptr), nullptr);
  }
  void TearDown() override {
    CloseScriptMenus();
    SafeReleaseSurface(&g_AdventureBackground);
    SafeReleaseSurface(&g_MessageSurface);
    g_ModalCount = 0;
    ScriptTest::TearDown();
  }

  // Replaces the item table (before the party's first use).
  static void PutItems(const std::vector<ItemRecord>& items) {
    ASSERT_TRUE(testkit::PutDataFile("item.dat", testkit::ItemBytes(items)));
  }
  static void PutRaces(const std::vector<RaceRecord>& races) {
    ASSERT_TRUE(testkit::PutDataFile("race.dat", testkit::RaceBytes(races)));
  }
  // A new game with players 1..n available, the first three in the party.
  static void NewGame(int available = 3) {
    ASSERT_TRUE(InitializePlayerData(1));
    for (int id = 1; id <= available; ++id) SetVaryParty(id, 1);
    SetParty(1, available > 1 ? 2 : 0, available > 2 ? 3 : 0);
  }

  static POINT RowPoint(const IMenu* m, int row) {
    return POINT{m->frame.x + 30, m->frame.y + 24 + 24 * (row - m->firstVisible) + 12};
  }
  // Two moves, as a player's pointer makes: the first may only end another list's capture.
  void HoverRow(const IMenu* m, int row) {
    const POINT p = RowPoint(m, row);
    Move(p.x, p.y);
    Move(p.x, p.y);
  }
  void ClickRow(const IMenu* m, int row) {
    HoverRow(m, row);
    const POINT p = RowPoint(m, row);
    Down(p.x, p.y);
    Up(p.x, p.y);
  }
  // A right press as the adventure hands it to the open script menu.
  static BOOL RightPress(IMenu* m) { return m->handler(m, MENU_RIGHT_DOWN, 0, m->user); }

  // One frame of what the adventure shows: background, message window, menus and sprites.
  void DrawFrame(DWORD dt = 16) {
    Wait(dt);
    IDDSurface* back = DD_GetBackBuffer();
    back->Fill(nullptr, 0);
    if (g_AdventureBackground) back->BltFast(0, 0, g_AdventureBackground, nullptr, DDBLTFAST_WAIT);
    if (g_MessageSurface && g_MessageShown)
      back->BltFast(34, 328, g_MessageSurface, nullptr, DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT);
    ClearSpriteDrawnFlags();
    UpdateAllSprites(dt);
    IFrame::DrawAll(dt);
    DrawAllSprites();
  }
  // Writes the back buffer as <name>.png into $QUILLON_FRAME_DUMP when it is set.
  void Dump(const std::string& name) {
    const char* dir = std::getenv("QUILLON_FRAME_DUMP");
    if (!dir) return;
    DrawFrame(0);  // what the menus drew into the message window shows from the next frame
    DD_Flip(1);
    host_.DumpFrame(std::string(dir) + "/" + name + ".png");
  }

  // The menu sounds started since the last ClearSounds, by name.
  static std::vector<std::string> Sounds() {
    std::vector<std::string> out;
    for (const SoundSlot& s : g_SoundSlots) {
      if (!s.buffer) continue;
      DSBCAPS caps = {};
      caps.dwSize = sizeof caps;
      s.buffer->GetCaps(&caps);
      for (const char* n : {"se001", "se002", "se003", "se810"})
        if (caps.dwBufferBytes == (DWORD)testkit::MenuSoundFrames(n) * 2) out.push_back(n);
    }
    return out;
  }
  static void ClearSounds() {
    for (SoundSlot& s : g_SoundSlots)
      if (s.buffer) DS_StopFile(s.buffer);
  }
  static bool Played(const char* name) {
    for (const std::string& s : Sounds())
      if (s == name) return true;
    return false;
  }

  // Pixels of a surface in the band of one text line, not black.
  static int InkIn(IDDSurface* s, int x0, int y0, int x1, int y1, uint32_t want = 0xffffffffu) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const uint32_t p = Px(s, x, y) & 0xffffff;
        if (want == 0xffffffffu ? p != 0 && p != 0x101010 : p == want) ++n;
      }
    return n;
  }
};
