// The main window: typed words, the menu's flags and greyed entries, the accelerators opening
// their dialogs, closing with its question, the window's place remembered, a second copy, the
// full-screen menu bar and the address settings.
#include <cstring>

#include "app_fixture.h"
#include "platform/sys/registry.h"
#include "scenario/scenario_calls.h"

namespace {

void Type(HWND w, const char* text) {
  for (const char* p = text; *p; ++p) SendMessageA(w, WM_CHAR, (BYTE)*p, 1);
}

TEST_F(AppTest, TypedWordsMatchAtTheEndIgnoringCaseAndAMatchEmptiesTheBuffer) {
  StartDisplay();
  // Rows run in order on the one buffer.
  struct {
    const char* typed;  // appended before the check
    const char* word;
    int result;
  } cases[] = {
      {"xyzDebug", "debug", 1},  // ignoring case; the match empties the buffer
      {"", "debug", 0},          // so the word must be typed again
      {"bug", "debug", 0},       // a word longer than the typed text
      {"de", "debug", 0},        // "bugde"
      {"bug", "DeBug", 1},       // "bugdebug"
  };
  for (const auto& c : cases) {
    Type(g_hWndMain, c.typed);
    EXPECT_EQ(CheckTypedWord(c.word), c.result) << c.typed << " / " << c.word;
  }
  Type(g_hWndMain, "debug");
  EXPECT_EQ(CheckTypedWord(nullptr), 0);  // a null word empties the buffer
  EXPECT_EQ(CheckTypedWord("debug"), 0);
}

TEST_F(AppTest, TheBufferKeepsTheLast79Characters) {
  StartDisplay();
  std::string typed;
  for (int i = 0; i < 100; ++i) typed += (char)('a' + i % 26);
  Type(g_hWndMain, typed.c_str());
  EXPECT_EQ(std::string(g_TypedChars), typed.substr(21));
  EXPECT_EQ(CheckTypedWord(typed.substr(21).c_str()), 1);
  Type(g_hWndMain, typed.c_str());
  EXPECT_EQ(CheckTypedWord(typed.substr(20).c_str()), 0);  // 80 characters were never kept
}

struct MenuCase {
  DWORD load, save, title;
  WORD time;
  bool loadOn, saveOn, titleOn;
};

TEST_F(AppTest, FileMenuEntriesFollowTheThreeFlagsAndSaveNeedsTheTimeOfDay) {
  StartDisplay();
  HMENU file = GetSubMenu(g_hMainMenu, 0);
  ASSERT_NE(file, nullptr);
  const MenuCase cases[] = {
      {0, 0, 0, 1, false, false, false},
      {1, 1, 1, 1, true, true, true},
      {1, 1, 1, 0, true, false, true},  // Save stays grey while Time is 0
      {0, 1, 0, 3, false, true, false},
  };
  auto on = [](HMENU m, UINT item, UINT by) { return (GetMenuState(m, item, by) & MF_GRAYED) == 0; };
  for (const MenuCase& c : cases) {
    g_MenuLoadEnabled = c.load;
    g_MenuSaveEnabled = c.save;
    g_MenuTitleEnabled = c.title;
    g_ScriptVars[VAR_TIME] = c.time;
    SendMessageA(g_hWndMain, WM_INITMENUPOPUP, (WPARAM)file, 0);
    EXPECT_EQ(on(file, 0, MF_BYPOSITION), c.loadOn);
    EXPECT_EQ(on(file, 1, MF_BYPOSITION), c.saveOn);
    EXPECT_EQ(on(file, IDM_TITLE, MF_BYCOMMAND), c.titleOn);
  }
  // The 21st save entry is always grey.
  EXPECT_FALSE(on(GetSubMenu(file, 1), IDM_SAVENONE, MF_BYCOMMAND));

  HMENU config = GetSubMenu(g_hMainMenu, 1);
  for (DWORD skip : {1u, 0u}) {
    g_SkipMode = skip;
    SendMessageA(g_hWndMain, WM_INITMENUPOPUP, (WPARAM)config, 0);
    EXPECT_EQ((GetMenuState(config, IDM_SKIP, MF_BYCOMMAND) & MF_CHECKED) != 0, skip != 0);
  }
}

// Runs the loop's dispatch with the accelerators, as the main loop does.
void RunMessages(HACCEL accel) {
  MSG m;
  for (int i = 0; i < 200 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
    if (!TranslateAcceleratorA(m.hwnd, accel, &m)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }
}

void Key(host::HeadlessHost& h, uint32_t vk, bool down) {
  host::Event e;
  e.type = down ? host::EventType::KeyDown : host::EventType::KeyUp;
  e.vk = vk;
  h.PushEvent(e);
}

TEST_F(AppTest, AcceleratorsOpenTheirDialogsAndToggleTheSwitches) {
  StartDisplay();
  HACCEL accel = LoadAcceleratorsA(g_hInstance, MAKEINTRESOURCEA(IDR_ACCEL));
  ASSERT_NE(accel, nullptr);
  // Each dialog is closed by its Close or Cancel button (2); what it writes shows it ran.
  struct {
    uint32_t vk;
    const char* written;  // a value the dialog writes when closed so, or null
  } dialogs[] = {{VK_F8, "MusicVolume"}, {VK_F9, "WndColor"}, {VK_F10, "FieldReso"},
                 {VK_F11, nullptr},      {VK_F7, nullptr}};
  for (const auto& d : dialogs) {
    host_.PushAnswer(2);
    Key(host_, d.vk, true);
    Key(host_, d.vk, false);
    RunMessages(accel);
    int left;
    EXPECT_FALSE(host_.TakeScriptedAnswer(&left)) << "no dialog took the answer for key " << d.vk;
    if (d.written) {
      EXPECT_NE(Reg(d.written), 0xDEADBEEFu) << d.written;
    }
  }
  Key(host_, VK_CONTROL, true);
  Key(host_, 'I', true);
  Key(host_, 'I', false);
  Key(host_, VK_CONTROL, false);
  Key(host_, VK_F3, true);
  Key(host_, VK_F3, false);
  RunMessages(accel);
  EXPECT_EQ(g_ShowFps, 1u);
  EXPECT_EQ(g_SkipMode, 1u);

  // Alt+F4 asks the close question; No keeps the game.
  host_.PushAnswer(IDNO);
  Key(host_, VK_MENU, true);
  Key(host_, VK_F4, true);
  Key(host_, VK_F4, false);
  Key(host_, VK_MENU, false);
  RunMessages(accel);
  int left;
  EXPECT_FALSE(host_.TakeScriptedAnswer(&left));
  EXPECT_TRUE(IsWindow(g_hWndMain));
  DestroyAcceleratorTable(accel);
}

TEST_F(AppTest, ClosingAnsweredNoKeepsTheGameWithoutALongFrame) {
  StartDisplay();
  g_LastFrameTime = 5;
  host_.PushAnswer(IDNO);
  SendMessageA(g_hWndMain, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(g_hWndMain));
  EXPECT_EQ(g_LastFrameTime, host_.Milliseconds());
}

TEST_F(AppTest, ClosingAnsweredYesInAWindowStoresItsRectangleAndQuits) {
  StartDisplay();
  RECT r;
  GetWindowRect(g_hWndMain, &r);
  host_.PushAnswer(IDYES);
  SendMessageA(g_hWndMain, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(g_hWndMain));
  int32_t saved[4] = {};
  ASSERT_TRUE(RegReadValue("Main", "WindowRect", saved, sizeof saved));
  EXPECT_EQ(saved[0], r.left);
  EXPECT_EQ(saved[1], r.top);
  EXPECT_EQ(saved[2], r.right);
  EXPECT_EQ(saved[3], r.bottom);
  MSG m;
  bool quit = false;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) quit |= m.message == WM_QUIT;
  EXPECT_TRUE(quit);
}

TEST_F(AppTest, ClosingInFullScreenStoresNoRectangle) {
  StartDisplay(true);
  host_.PushAnswer(IDYES);
  SendMessageA(g_hWndMain, WM_CLOSE, 0, 0);
  BYTE rect[16];
  EXPECT_FALSE(RegReadValue("Main", "WindowRect", rect, sizeof rect));
}

struct PlaceCase {
  int32_t left, top;
  int x, y;  // where the window is made (screen 1024 x 768)
};

TEST_F(AppTest, WindowIsPlacedFromTheStoredRectangleKeptOnTheScreen) {
  RECT outer = {0, 0, 640, 480};
  AdjustWindowRectEx(&outer, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, FALSE, WS_EX_APPWINDOW);
  const int w = outer.right - outer.left, h = outer.bottom - outer.top;
  const PlaceCase cases[] = {
      {100, 50, 100, 50}, {-30, -5, 0, 0}, {5000, 5000, 1024 - w, 768 - h}, {1024 - w, 0, 1024 - w, 0}};
  for (const PlaceCase& c : cases) {
    win::ResetForTests();
    Res_RegisterAll();
    const int32_t stored[4] = {c.left, c.top, c.left + w, c.top + h};
    RegWriteValue("Main", "WindowRect", REG_BINARY, stored, sizeof stored);
    HWND wnd = Main_CreateWindow();
    ASSERT_NE(wnd, nullptr);
    RECT r;
    GetWindowRect(wnd, &r);
    EXPECT_EQ(r.left, c.x) << c.left;
    EXPECT_EQ(r.top, c.y) << c.top;
    EXPECT_EQ(r.right - r.left, w);
    EXPECT_EQ(r.bottom - r.top, h);
    DestroyWindow(wnd);
  }
}

// The host's frame (menu bar and picture) of the shown main window, from the window layer.
POINT FrameOrigin() {
  POINT o = {0, 0};
  ClientToScreen(g_hWndMain, &o);
  return POINT{o.x, o.y - GetSystemMetrics(SM_CYMENU)};
}

// A stored place opens the window there on the desktop; a move the player makes is what
// GetWindowRect answers and what the next start opens at; without a stored place the window
// comes up centred.
TEST_F(AppTest, TheWindowOpensWhereItWasAndRemembersWhereThePlayerMovedIt) {
  const int32_t stored[4] = {100, 120, 100 + 646, 120 + 505};
  RegWriteValue("Main", "WindowRect", REG_BINARY, stored, sizeof stored);
  StartDisplay();
  RECT r;
  GetWindowRect(g_hWndMain, &r);
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.top, 120);
  POINT frame = FrameOrigin();
  EXPECT_EQ(host_.MainWindowX(), frame.x);
  EXPECT_EQ(host_.MainWindowY(), frame.y);

  host_.MoveMainWindow(frame.x + 200, frame.y + 90);
  Pump();
  RECT moved;
  GetWindowRect(g_hWndMain, &moved);
  EXPECT_EQ(moved.left, r.left + 200);
  EXPECT_EQ(moved.top, r.top + 90);
  EXPECT_EQ(moved.right - moved.left, r.right - r.left);
  POINT movedFrame = FrameOrigin();
  EXPECT_EQ(movedFrame.x, host_.MainWindowX());
  EXPECT_EQ(movedFrame.y, host_.MainWindowY());

  host_.PushAnswer(IDYES);
  SendMessageA(g_hWndMain, WM_CLOSE, 0, 0);
  int32_t saved[4] = {};
  ASSERT_TRUE(RegReadValue("Main", "WindowRect", saved, sizeof saved));
  EXPECT_EQ(saved[0], moved.left);
  EXPECT_EQ(saved[1], moved.top);

  // The next start.
  Main_Shutdown(FALSE);
  win::ResetForTests();
  Res_RegisterAll();
  StartDisplay();
  EXPECT_EQ(host_.MainWindowX(), movedFrame.x);
  EXPECT_EQ(host_.MainWindowY(), movedFrame.y);
}

TEST_F(AppTest, WithoutAStoredPlaceTheWindowIsCentredOnTheDesktop) {
  StartDisplay();
  RECT c;
  GetClientRect(g_hWndMain, &c);
  const int frameW = c.right, frameH = c.bottom + GetSystemMetrics(SM_CYMENU);
  EXPECT_EQ(host_.MainWindowX(), (1024 - frameW) / 2);
  EXPECT_EQ(host_.MainWindowY(), (768 - frameH) / 2);
  POINT frame = FrameOrigin();  // what the window layer answers follows the host
  EXPECT_EQ(frame.x, host_.MainWindowX());
  EXPECT_EQ(frame.y, host_.MainWindowY());
}

TEST_F(AppTest, ASecondCopyFindsTheFirstWindowAndMakesNone) {
  HWND first = Main_CreateWindow();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Main_CreateWindow(), nullptr);
}

TEST_F(AppTest, ASecondCopyLeavesTheRunningCopysLogAndMarkerAlone) {
  ASSERT_NE(Main_CreateWindow(), nullptr);
  WriteLog("the running copy's line");
  RegWriteDword("Main", "SafetyQuit", 1);
  host_.PushAnswer(1);  // would start the game if the information dialog came up
  EXPECT_EQ(WinMain(g_hInstance, nullptr, nullptr, SW_SHOWNORMAL), 0);
  EXPECT_NE(LogText().find("the running copy's line"), std::string::npos);
  EXPECT_EQ(LogText().find("[Information]"), std::string::npos);
  EXPECT_EQ(Reg("SafetyQuit"), 1u);
  int left;
  EXPECT_TRUE(host_.TakeScriptedAnswer(&left));
}

TEST_F(AppTest, FullScreenMenuBarShowsOnlyWhileTheCursorRestsOnTheTopRow) {
  StartDisplay(true);
  ASSERT_EQ(GetMenu(g_hWndMain), nullptr);
  struct {
    int y;
    WPARAM buttons;
    bool shown;
  } moves[] = {{0, MK_LBUTTON, false}, {0, 0, true}, {0, 0, false}, {0, 0, true}, {40, 0, false}};
  // On the top row it appears; the next move, anywhere, takes it away again.
  for (const auto& m : moves) {
    SendMessageA(g_hWndMain, WM_MOUSEMOVE, m.buttons, MAKELPARAM(100, m.y));
    EXPECT_EQ(GetMenu(g_hWndMain) != nullptr, m.shown) << m.y;
  }
}

TEST_F(AppTest, AddressSettingsOpenOnlyWebAndMailAddresses) {
  StartDisplay();
  struct {
    const char* address;
    bool opened;
  } cases[] = {{"", false},
               {"ftp://example.org/", false},
               {"file:///etc/passwd", false},
               {"https://example.org/", true},
               {"HTTP://example.org/", true},
               {"mailto:help@example.org", true}};
  for (const auto& c : cases) {
    const size_t before = host_.OpenedAddresses().size();
    EXPECT_EQ(OpenAddressSetting("web page", c.address) != 0, c.opened) << c.address;
    EXPECT_EQ(host_.OpenedAddresses().size(), before + (c.opened ? 1 : 0)) << c.address;
  }
  EXPECT_NE(LogText().find("No web page address is set."), std::string::npos);
}

TEST_F(AppTest, WebPageCommandOpensTheSetting) {
  StartDisplay();
  std::strcpy(g_WebPageUrl, "https://example.org/quillon");
  SendMessageA(g_hWndMain, WM_COMMAND, IDM_WEBPAGE, 0);
  ASSERT_EQ(host_.OpenedAddresses().size(), 1u);
  EXPECT_EQ(host_.OpenedAddresses()[0], "https://example.org/quillon");
}

}  // namespace

namespace {

TEST_F(AppTest, ActivationAndTheMenuLoopPauseTheGame) {
  StartDisplay();
  g_LastFrameTime = 5;
  const struct {
    UINT message;
    WPARAM wParam;
    DWORD paused, active;
  } steps[] = {{WM_ACTIVATEAPP, 0, 1, 0},  {WM_ACTIVATEAPP, 1, 0, 1}, {WM_ENTERMENULOOP, 0, 1, 1},
               {WM_EXITMENULOOP, 0, 0, 1}, {WM_KEYDOWN, VK_PAUSE, 1, 1}, {WM_ACTIVATEAPP, 1, 0, 1}};
  for (const auto& s : steps) {
    SendMessageA(g_hWndMain, s.message, s.wParam, 0);
    EXPECT_EQ(g_Paused, s.paused) << std::hex << s.message;
    EXPECT_EQ(g_AppActive, s.active) << std::hex << s.message;
  }
  EXPECT_EQ(g_LastFrameTime, host_.Milliseconds());  // the menu loop's end reset the time base
  EXPECT_FALSE(IsIconic(g_hWndMain));
}

TEST_F(AppTest, FullScreenMinimisesWhenLeftAndIgnoresMostSystemCommands) {
  StartDisplay(true);
  for (UINT command : {SC_MONITORPOWER, SC_MINIMIZE, SC_MAXIMIZE}) {
    SendMessageA(g_hWndMain, WM_SYSCOMMAND, command, 0);
    EXPECT_FALSE(IsIconic(g_hWndMain)) << std::hex << command;
  }
  SendMessageA(g_hWndMain, WM_ACTIVATEAPP, 0, 0);
  EXPECT_TRUE(IsIconic(g_hWndMain));
  // Minimised, the commands reach the default procedure again.
  SendMessageA(g_hWndMain, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(IsIconic(g_hWndMain));
}

TEST_F(AppTest, WindowedSystemCommandsReachTheDefaultProcedure) {
  StartDisplay();
  SendMessageA(g_hWndMain, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(IsIconic(g_hWndMain));
}

}  // namespace

namespace {

bool WebsiteEntryGrey() {
  HMENU help = GetSubMenu(g_hMainMenu, 2);
  SendMessageA(g_hWndMain, WM_INITMENUPOPUP, (WPARAM)help, 0);
  return (GetMenuState(help, IDM_WEBPAGE, MF_BYCOMMAND) & MF_GRAYED) != 0;
}

// The entry opens something only in a window and only when the game sets an address.
TEST_F(AppTest, WebsiteEntryIsUsableOnlyInAWindowWithAnAddress) {
  StartDisplay();
  g_WebPageUrl[0] = 0;
  EXPECT_TRUE(WebsiteEntryGrey());
  std::strcpy(g_WebPageUrl, "https://example.org/");
  EXPECT_FALSE(WebsiteEntryGrey());
  g_WebPageUrl[0] = 0;
}

TEST_F(AppTest, WebsiteEntryIsGreyInFullScreen) {
  StartDisplay(true);
  std::strcpy(g_WebPageUrl, "https://example.org/");
  EXPECT_TRUE(WebsiteEntryGrey());
  g_WebPageUrl[0] = 0;
}

}  // namespace
