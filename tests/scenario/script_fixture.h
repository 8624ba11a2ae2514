// The scenario engine's test fixture: a display with a main window (whose WM_DESTROY is
// recorded rather than acted on), the script engine reset before and after, and helpers that
// put assembled scripts into the program folder and run frames of the interpreter.
#pragma once

#include <string>

#include "core/files.h"
#include "core/task.h"
#include "core/settings.h"
#include "media/sound.h"
#include "media/sprite.h"
#include "scenario/adventure_state.h"
#include "scenario/script.h"
#include "scenario/varlist.h"
#include "testkit/script_asm.h"
#include "tests/ui/ui_fixture.h"
#include "ui/menu.h"

class ScriptTest : public UiTest {
 protected:
  static inline int s_destroys = 0;

  static LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
      ++s_destroys;
      return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
  }

  void SetUp() override {
    OpenUi(32);
    SetWindowLongPtrA(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RecordingProc));
    s_destroys = 0;
    Reset();
  }
  void TearDown() override {
    Reset();
    ReleaseAllSprites();
    if (g_DirectSound) DS_Term();
    UiTest::TearDown();
  }
  static void Reset() {
    Task_DestroyAll();  // a transition a case started (the shatter's wait ends with it)
    ResetScriptEngine();
    if (g_MessageMenu) IMenu::Delete(g_MessageMenu);
    g_MessageMenu = nullptr;
    if (g_VarListDialog) DestroyWindow(g_VarListDialog);
    g_VarListDialog = nullptr;
    for (WORD& v : g_ScriptVars) v = 0;
    g_GameMode = 10;
    g_SkipMode = 0;
    g_PlayClock = 0;
    g_CompareEqual = g_CompareLess = 0;
    g_RecordCg = 1;
    g_SoundVolume = 100;
    g_RememberedMusic = 0;
  }

  // Assembles `source` into script\<name>.scr; every test script also survives the
  // disassembler's round trip.
  static void Put(const std::string& name, const std::string& source) {
    ASSERT_TRUE(testkit::PutScript(name, source)) << source;
    const std::vector<uint8_t> bytes = testkit::Script(source);
    EXPECT_EQ(testkit::Script(testkit::DisassembleScript(bytes)), bytes) << source;
  }
  static BOOL Start(const std::string& name, const char* label) {
    return ExecScript(ResolvePath(PATH_SCRIPT, name.c_str()), label);
  }
  // Puts a script "t" and starts it at "start".
  static void Run(const std::string& source) {
    Put("t", source);
    ASSERT_TRUE(Start("t", "start"));
  }
  static void Frame(DWORD ms = 16) { ScriptRun(ms); }
  void Ctrl(bool down) {
    host::Event e;
    e.type = down ? host::EventType::KeyDown : host::EventType::KeyUp;
    e.vk = VK_CONTROL;
    host_.PushEvent(e);
    Pump();
  }
  static WORD Var(int i) { return g_ScriptVars[i]; }
  static uint32_t Pos() { return ScriptTop() ? ScriptTop()->position : 0; }
};
