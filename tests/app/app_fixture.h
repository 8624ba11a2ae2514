// The application's test fixture: a headless host, the window layer with the program's
// resources, and helpers to bring the window and display up as the start-up leaves them, to
// read the log and the registry, and to watch the frames through a task of the task pool.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "core/files.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/task.h"
#include "media/d3d_state.h"
#include "media/surface.h"
#include "platform/host/headless.h"
#include "res/resources.h"
#include "testkit/game_files.h"
#include "testkit/testdir.h"

class AppTest : public testing::Test {
 protected:
  host::HeadlessHost host_;

  void SetUp() override {
    host::SetCurrent(&host_);
    win::ResetForTests();
    Res_RegisterAll();
    g_hInstance = reinterpret_cast<HINSTANCE>(1);
    g_Argc = 0;
    g_Argv = nullptr;
    s_updates.clear();
    s_draws = 0;
  }
  void TearDown() override {
    Main_Shutdown(FALSE);
    if (OpenClipboard(nullptr)) {  // the clipboard's blocks go with it
      EmptyClipboard();
      CloseClipboard();
    }
    win::ResetForTests();
    host::SetCurrent(nullptr);
  }

  // The main window and a windowed (or full-screen) display, shown and active.
  void StartDisplay(bool fullScreen = false) {
    g_hWndMain = Main_CreateWindow();
    ASSERT_NE(g_hWndMain, nullptr);
    g_D3D = D3D_Init(g_hWndMain, nullptr);
    ASSERT_NE(g_D3D, nullptr);
    ASSERT_GE(D3D_ChangeDisplayMode(fullScreen, 640, 480, 32, 1), 0);
    g_FullScreen = fullScreen;
    Main_SetDisplayStyle(g_hWndMain, !fullScreen);
    Pump();
  }

  void Pump() {
    MSG m;
    for (int i = 0; i < 64 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }

  static std::string LogText() { return testkit::ReadLog(); }
  static bool LogExists() { return std::ifstream(testkit::GameDir() + "/qlon.log").good(); }

  // A "Main" value, or `missing` when it is not there.
  static DWORD Reg(const char* name, DWORD missing = 0xDEADBEEF, const char* section = "Main") {
    DWORD v = missing;
    RegReadValue(section, name, &v, sizeof v);
    return v;
  }

  // A task that records the time of each update and counts its draws.
  static std::vector<DWORD> s_updates;
  static int s_draws;
  static int WatchTask(TaskSlot*, UINT message, DWORD argument) {
    if (message == TASK_UPDATE) s_updates.push_back(argument);
    if (message == TASK_DRAW) ++s_draws;
    return 1;
  }
  static void Watch() {
    TaskSlot* t = Task_Alloc();
    ASSERT_NE(t, nullptr);
    t->proc = WatchTask;
  }
};

inline std::vector<DWORD> AppTest::s_updates;
inline int AppTest::s_draws = 0;
