// The field walk's tests: Direct3D in the window mode with the main window, cursors and frame
// bitmap, the script engine and the field reset around each test, the field kit's files, whole
// frames through the frame routine, and mouse input through the host as a player's would come.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "core/app_globals.h"
#include "core/files.h"
#include "core/log.h"
#include "core/random.h"
#include "core/settings.h"
#include "media/d3d_state.h"
#include "media/sound.h"
#include "media/sprite.h"
#include "platform/d3d/d3d.h"
#include "platform/host/headless.h"
#include "platform/sys/random.h"
#include "platform/win/win.h"
#include "res/resources.h"
#include "scenario/adventure_state.h"
#include "scenario/party.h"
#include "scenario/script.h"
#include "testkit/app_png.h"
#include "testkit/field_kit.h"
#include "testkit/frame_bitmap.h"
#include "testkit/game_files.h"
#include "testkit/test_window.h"
#include "testkit/testdir.h"
#include "testkit/world_demo.h"
#include "ui/frame.h"
#include "ui/menu.h"
#include "world/field.h"
#include "world/map.h"

class FieldTest : public testing::Test {
 protected:
  host::HeadlessHost host_;
  HWND window_ = nullptr;

  void Open(int bits = 32) {
    window_ = testkit::OpenTestWindow(&host_, bits);
    g_D3D = D3D_Init(window_, nullptr);
    ASSERT_NE(g_D3D, nullptr);
    ASSERT_EQ(D3D_ChangeDisplayMode(0, 640, 480, (uint32_t)bits, 1), S_OK);
    ASSERT_NE(g_D3D->device, nullptr);
    d3d::SetRenderThreads(g_D3D->device, 1);
    Res_RegisterAll();
    g_hWndMain = window_;
    // Messages reach the field through the game's own window procedure.
    SetWindowLongPtrA(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Main_WndProc));
    g_Paused = 0;
    g_AppActive = 1;
    ASSERT_TRUE(testkit::WriteFrameBitmap(testkit::GameDir()));
    ResetScriptEngine();
    for (WORD& v : g_ScriptVars) v = 0;
    g_GameMode = 10;
    g_SoundVolume = 100;
    g_NoRendering = g_UseEmulation = 0;
    g_WaterReflect = 1;
    g_WaterBump = 0;
    g_FieldReso = 2;
    // The camera and facing keep their values from one field to the next: start from the
    // initial ones.
    g_FieldCamYaw = g_FieldGoalYaw = 7 * 3.14159265f / 4;
    g_FieldCamPitch = g_FieldGoalPitch = 3.14159265f / 6;
    g_FieldCamDist = g_FieldGoalDist = 40;
    g_FieldEasing[0] = g_FieldEasing[1] = g_FieldEasing[2] = 4;
    g_FieldFacing = 0;
    g_FieldFootToggle = 0;
    Pump();  // the first paint of the shown window, before any script
  }
  void TearDown() override {
    if (g_D3D) d3d::SetRecorder(g_D3D->device, nullptr);
    Field_Free(1);
    ResetScriptEngine();
    if (g_MessageMenu) IMenu::Delete(g_MessageMenu);
    g_MessageMenu = nullptr;
    ReleaseAllSprites();
    if (g_DirectSound) DS_Term();
    for (IFrame*& f : g_FrameSlots) f = nullptr;
    if (g_FrameBitmap) g_FrameBitmap->Release();
    g_FrameBitmap = nullptr;
    g_hWndMain = nullptr;
    D3D_Term();
    g_D3D = nullptr;
    testkit::CloseTestWindow();
  }

  static std::string LogText() { return testkit::ReadLog(); }
  static void ClearLog() {
    RestartLog();
    std::ofstream(testkit::GameDir() + "/qlon.log", std::ios::binary | std::ios::trunc);
  }
  static bool Logged(const std::string& part) { return LogText().find(part) != std::string::npos; }

  // The kit in the program folder, the script "field" entering `map` at (column, row).
  static void PutKit(const std::string& map = std::string("*") + testkit::kDemoSmallMap, int column = 1,
                     int row = 1, const std::string& mapBody = "") {
    ASSERT_TRUE(testkit::PutFieldKit("field", map, column, row, mapBody));
  }
  // The kit's sprites and sound with the demo world's textures, without scripts.
  static void PutSpritesAndTextures() {
    ASSERT_TRUE(testkit::PutWorldDemo());
    ASSERT_TRUE(testkit::PutFieldSprites());
    ASSERT_TRUE(testkit::PutFieldSounds());
  }
  // A map of w × h flat walkable cells at height 0 (no textures), to be edited before PutMap.
  static testkit::MapWriter FlatMap(int w, int h) { return testkit::MapWriter(w, h); }
  static void PutMap(const std::string& name, const testkit::MapWriter& m) {
    ASSERT_TRUE(testkit::PutGameFile("map/" + name + ".map", m.Build()));
  }
  // Starts the script "field" and runs it until it has entered the field (mode 8).
  void Enter() {
    ASSERT_TRUE(ExecScript(ResolvePath(PATH_SCRIPT, "field"), "start"));
    for (int i = 0; i < 10 && g_GameMode != MODE_FIELD; ++i) Frame();
    ASSERT_EQ(g_GameMode, (DWORD)MODE_FIELD) << LogText();
  }
  // Enters, then runs frames until the map's label has run and the field is back in mode 8.
  void EnterAndSettle() {
    Enter();
    for (int i = 0; i < 20 && (g_GameMode != MODE_FIELD || g_FieldLabelRequest || g_ScriptVars[100] == 0); ++i)
      Frame();
    ASSERT_EQ(g_GameMode, (DWORD)MODE_FIELD) << LogText();
    ASSERT_EQ(g_ScriptVars[testkit::kFieldVarMapLabel], 1) << LogText();
  }
  // One whole frame of the game: the frame routine with the host's clock moved on by ms.
  void Frame(DWORD ms = 16) {
    host_.AdvanceClock(ms);
    Pump();
    Main_Frame(ms);
  }
  // Field_Frame alone inside a scene, as the frame routine calls it; its answer on the flip.
  static int FieldFrame(DWORD ms = 16) {
    D3D_BeginScene();
    UpdateAllSprites(ms);
    const int flip = Field_Frame(ms);
    D3D_EndScene();
    return flip;
  }
  void Frames(int n, DWORD ms = 16) {
    for (int i = 0; i < n; ++i) Frame(ms);
  }
  void Pump() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }
  void Mouse(host::EventType type, int x, int y, int button = host::kLeft) {
    host::Event e;
    e.type = type;
    e.x = x;
    e.y = y;
    e.button = button;
    host_.PushEvent(e);
    Pump();
  }
  void Move(int x, int y) { Mouse(host::EventType::MouseMove, x, y); }
  void Down(int x, int y, int button = host::kLeft) { Mouse(host::EventType::MouseDown, x, y, button); }
  void Up(int x, int y, int button = host::kLeft) { Mouse(host::EventType::MouseUp, x, y, button); }
  void Click(int x, int y) {
    Down(x, y);
    Up(x, y);
  }

  // The party's screen position as last drawn.
  static POINT PartyOnScreen() {
    int32_t x = 0, y = 0;
    Sprite_GetPosInt(g_FieldParty, &x, &y);
    return POINT{x, y};
  }
  // A screen point away from the party in the direction that makes facing `facing` at the
  // default camera yaw (the grid lies diagonally on the screen).
  static POINT Toward(int facing, int distance = 120) {
    const POINT p = PartyOnScreen();
    static const int dx[4] = {1, 1, -1, -1}, dy[4] = {-1, 1, 1, -1};
    const int k = (facing / 90) & 3;
    return POINT{p.x + dx[k] * distance, p.y + dy[k] * distance};
  }
  // Players 1..8 with plain records; `available` for the first n.
  static void Players(int available) {
    InitializePlayerData(TRUE);
    for (int i = 0; i < PLAYER_COUNT; ++i) {
      PlayerRecord& p = g_Players[i];
      p.id = (int16_t)(i + 1);
      p.available = i < available;
      p.maxHp = 100;
      p.hp = 100;
      p.status = 0;
      p.arm = p.body = p.leg = 0;
    }
  }
  static void Seed(uint32_t seed) {
    sys::SeedRandom(seed);
    g_RandomSeeded = TRUE;
  }
  void Dump(const std::string& name) { ASSERT_TRUE(host_.DumpFrame(testkit::TestDir() + "/" + name)); }
};
