// A battle fought on the headless host: the display and main window, the battle folder of
// testkit/battle_game written, the start script run, fixed-length frames through the frame
// routine, and the battle's mode changes recorded.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/app.h"
#include "battle/battle_calls.h"
#include "battle/battle_modes.h"
#include "battle/battle_units.h"
#include "battle/effect_calls.h"
#include "battle/stage.h"
#include "core/app_globals.h"
#include "core/settings.h"
#include "core/task.h"
#include "scenario/adventure_state.h"
#include "scenario/party.h"
#include "scenario/scenario_calls.h"
#include "testkit/battle_game.h"
#include "testkit/game_files.h"
#include "platform/host/compose.h"
#include "tests/battle/screen/fixture.h"

class BattleGameTest : public ScreenTest {
 protected:
  static inline std::vector<int> s_modes;
  static void Observe(int mode) { s_modes.push_back(mode); }

  void SetUp() override {
    for (WORD& v : g_ScriptVars) v = 0;
    g_GameMode = MODE_NONE;
    g_MenuLoadEnabled = g_MenuSaveEnabled = g_MenuTitleEnabled = 1;
    s_modes.clear();
    g_BattleModeObserver = Observe;
    g_FxRunning = 0;
  }
  void TearDown() override {
    TerminateBattle(0, 1);
    ReleaseBattleAtExit();
    g_BattleModeObserver = nullptr;
    ResetScriptEngine();
    Task_DestroyAll();
    g_NoRendering = 0;
    g_UseEmulation = 0;
    ResetCamEaseHistory();
    ScreenTest::TearDown();
  }

  // Writes the folder, opens the display and starts the script at "logo" (the party set by
  // the script itself).
  void Start(const testkit::BattleGameSpec& spec = testkit::BattleGameSpec(), int bits = 32) {
    Open(bits);
    ASSERT_TRUE(testkit::WriteBattleGame(spec));
    ASSERT_TRUE(ExecScript(ResolvePath(PATH_SCRIPT, "start"), "logo"));
  }
  // As Start, with the party made here and changed by `edit` before the script fights at
  // "fight".
  void StartWithParty(const testkit::BattleGameSpec& spec, const std::function<void()>& edit) {
    Open(32);
    ASSERT_TRUE(testkit::WriteBattleGame(spec));
    ASSERT_TRUE(InitializePlayerData(1));
    for (int id : spec.players) SetVaryParty(id, 1);
    SetParty(spec.party[0], spec.party[1], spec.party[2]);
    if (edit) edit();
    ASSERT_TRUE(ExecScript(ResolvePath(PATH_SCRIPT, "start"), "fight"));
  }

  void Frames(int n, DWORD ms = 16) {
    for (int i = 0; i < n; ++i) Frame(ms);
  }
  void Frame(DWORD ms = 16) {
    host_.AdvanceClock(ms);
    Main_Frame(ms);
  }
  // Frames until the condition holds; the number of frames run, or -1 when it never held.
  int RunUntil(const std::function<bool()>& done, int maxFrames = 2000, DWORD ms = 16) {
    for (int i = 0; i < maxFrames; ++i) {
      if (done()) return i;
      Frame(ms);
    }
    return done() ? maxFrames : -1;
  }
  static bool InMode(int mode) { return g_BattleObject && g_BattleObject->mode == mode; }
  static BattleSetupRecord* SetupRecord() {
    return g_BattleObject ? static_cast<BattleSetupRecord*>(g_BattleObject->modeData[BATTLE_MODE_SETUP]) : nullptr;
  }
  static bool InSetupState(int state) { return InMode(BATTLE_MODE_SETUP) && SetupRecord() && SetupRecord()->state == state; }
  // Runs until command input (the set-up, the first turn start); false when it never came.
  bool ToCommandInput() { return RunUntil([] { return InMode(BATTLE_MODE_COMMAND); }) >= 0; }
  static BattleUnit* Unit(int i) { return GetBattleUnit(i); }
  static int Var(int i) { return g_ScriptVars[i]; }
  // The back buffer (32 bits) as a PNG, for a person's look.
  static bool DumpBack(const std::string& path) {
    IDDSurface* back = DD_GetBackBuffer();
    DDSURFACEDESC2 d = {};
    d.dwSize = sizeof d;
    if (!back || FAILED(back->Lock(nullptr, &d, DDLOCK_WAIT, nullptr))) return false;
    std::vector<uint32_t> px((size_t)d.dwWidth * d.dwHeight);
    for (DWORD y = 0; y < d.dwHeight; ++y)
      std::memcpy(&px[(size_t)y * d.dwWidth], static_cast<uint8_t*>(d.lpSurface) + (size_t)y * d.lPitch, d.dwWidth * 4);
    back->Unlock(nullptr);
    return host::WritePng(path.c_str(), px.data(), (int)d.dwWidth, (int)d.dwHeight);
  }
};
