// Windows: geometry, hit-testing, capture, focus, activation, words, single instance.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "testkit/testdir.h"
#include "tests/platform/win/win_fixture.h"

using WindowTest = WinTest;

TEST_F(WindowTest, ClientAndScreenCoordinatesFollowTheFrame) {
  HWND h = MakeMain(640, 480);
  RECT c, w;
  ASSERT_TRUE(GetClientRect(h, &c));
  EXPECT_EQ(c.right, 640);
  EXPECT_EQ(c.bottom, 480);
  GetWindowRect(h, &w);
  POINT p = {0, 0};
  ClientToScreen(h, &p);
  // Adjusting an empty rectangle gives the frame's thickness alone: left and top come out
  // negative, so subtracting them moves inward from the window's corner to the client's.
  RECT adj = {0, 0, 0, 0};
  AdjustWindowRectEx(&adj, WS_CAPTION | WS_SYSMENU, FALSE, 0);
  EXPECT_EQ(p.x, w.left - adj.left);
  EXPECT_EQ(p.y, w.top - adj.top);
  ScreenToClient(h, &p);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 0);
  // With a menu bar the client's first row lies below it.
  RECT withMenu = {0, 0, 640, 480};
  AdjustWindowRectEx(&withMenu, WS_CAPTION | WS_SYSMENU, TRUE, 0);
  EXPECT_EQ(withMenu.top, adj.top - GetSystemMetrics(SM_CYMENU));
  // For a child window the menu argument carries the control id, here 9, and the position counts
  // from the parent's client corner.
  HWND child = CreateWindowExA(0, "main", "", WS_CHILD | WS_VISIBLE, 30, 40, 50, 60, h, (HMENU)9,
                               nullptr, nullptr);
  POINT q = {0, 0};
  MapWindowPoints(child, h, &q, 1);
  EXPECT_EQ(q.x, 30);
  EXPECT_EQ(q.y, 40);
  EXPECT_EQ(GetDlgCtrlID(child), 9);
  EXPECT_EQ(GetParent(child), h);
}

// A disabled child does not let the mouse through to a sibling below it. At 60,60 both children
// overlap, yet with b disabled the message goes to the parent h and not to a.
TEST_F(WindowTest, MouseGoesToTheNewestEnabledChildAndDisabledOnesPassItOn) {
  HWND h = MakeMain();
  HWND a = CreateWindowExA(0, "main", "", WS_CHILD | WS_VISIBLE, 10, 10, 100, 100, h, (HMENU)1,
                           nullptr, nullptr);
  HWND b = CreateWindowExA(0, "main", "", WS_CHILD | WS_VISIBLE, 50, 50, 100, 100, h, (HMENU)2,
                           nullptr, nullptr);
  Pump();
  struct Case {
    int x, y;
    bool disableB;
    HWND want;
    int wantX, wantY;
  } cases[] = {
      {60, 60, false, b, 10, 10},  // overlap: the newest is on top
      {20, 20, false, a, 10, 10},
      {5, 5, false, h, 5, 5},
      {60, 60, true, h, 60, 60},  // a disabled child gives the mouse to its parent
      {120, 120, true, h, 120, 120},
  };
  for (const Case& c : cases) {
    // Set on every round, since b keeps its state from the case before.
    EnableWindow(b, !c.disableB);
    Mouse(host::EventType::MouseDown, c.x, c.y);
    Mouse(host::EventType::MouseUp, c.x, c.y);
    // The events are only waiting in the host at this point, so clearing the record loses none of
    // them.
    seen_.clear();
    Pump();
    bool found = false;
    for (const Seen& s : seen_)
      if (s.msg == WM_LBUTTONDOWN) {
        found = true;
        EXPECT_EQ(s.hwnd, c.want) << c.x << "," << c.y;
        // Coordinates count from the receiver's own corner: 60,60 less b's 50,50 is 10,10, while
        // the parent h sees 60,60 unchanged.
        EXPECT_EQ(GET_X_LPARAM(s.lp), c.wantX);
        EXPECT_EQ(GET_Y_LPARAM(s.lp), c.wantY);
      }
    EXPECT_TRUE(found);
  }
}

TEST_F(WindowTest, CaptureGetsTheMouseOutsideWithItsOwnCoordinates) {
  HWND h = MakeMain();
  HWND a = CreateWindowExA(0, "main", "", WS_CHILD | WS_VISIBLE, 100, 100, 50, 50, h, (HMENU)1,
                           nullptr, nullptr);
  Pump();
  SetCapture(a);
  EXPECT_EQ(GetCapture(), a);
  struct Case {
    int x, y;
  } cases[] = {{0, 0}, {90, 95}, {639, 479}, {-30, 700}};
  for (const Case& c : cases) {
    Mouse(host::EventType::MouseMove, c.x, c.y);
    seen_.clear();
    Pump();
    ASSERT_EQ(MessagesTo(a, WM_MOUSEMOVE, WM_MOUSEMOVE).size(), 1u);
    for (const Seen& s : seen_)
      if (s.msg == WM_MOUSEMOVE) {
        // Points left of or above the window come out negative: x = -30 becomes -130. GET_X_LPARAM
        // keeps the sign, where LOWORD would give 65406.
        EXPECT_EQ(GET_X_LPARAM(s.lp), c.x - 100);
        EXPECT_EQ(GET_Y_LPARAM(s.lp), c.y - 100);
      }
  }
  ReleaseCapture();
  EXPECT_EQ(GetCapture(), nullptr);
  // This point lies outside a, so with the capture gone it belongs to the main window.
  Mouse(host::EventType::MouseMove, 5, 5);
  seen_.clear();
  Pump();
  EXPECT_EQ(MessagesTo(h, WM_MOUSEMOVE, WM_MOUSEMOVE).size(), 1u);
  // A capture window that is destroyed releases the capture.
  SetCapture(a);
  DestroyWindow(a);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(WindowTest, FocusFallsBackToTheParentOfADestroyedWindow) {
  HWND h = MakeMain();
  HWND a = CreateWindowExA(0, "main", "", WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, h, (HMENU)1, nullptr,
                           nullptr);
  HWND b = CreateWindowExA(0, "main", "", WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, a, (HMENU)2, nullptr,
                           nullptr);
  SetFocus(b);
  EXPECT_EQ(GetFocus(), b);
  // Drops the focus messages of the set-up, so the count below covers only what destroying b
  // causes.
  seen_.clear();
  DestroyWindow(b);
  EXPECT_EQ(GetFocus(), a);
  // No pump has run since the destroy, so the new owner was told by a direct call and not through
  // the queue.
  EXPECT_EQ(MessagesTo(a, WM_SETFOCUS, WM_SETFOCUS).size(), 1u);
  DestroyWindow(a);
  EXPECT_EQ(GetFocus(), h);
  // Keys go to whichever window has the focus, which shows that the fallback also steers input.
  Key(host::EventType::KeyDown, VK_F8);
  seen_.clear();
  Pump();
  EXPECT_EQ(MessagesTo(h, WM_KEYDOWN, WM_KEYDOWN).size(), 1u);
}

TEST_F(WindowTest, ShowingActivatesAndHostFocusSendsActivation) {
  RegisterRecorder("main");
  // Created by hand because MakeMain would show it at once, and the state between creating and
  // showing is checked first.
  HWND h = CreateWindowExA(0, "main", "Main", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr,
                           nullptr);
  EXPECT_EQ(win::MainWindow(), nullptr);
  EXPECT_EQ(GetActiveWindow(), nullptr);
  ShowWindow(h, SW_SHOW);
  EXPECT_EQ(win::MainWindow(), h);
  EXPECT_TRUE(host_.MainWindowShown());
  EXPECT_EQ(host_.Title(), "Main");
  EXPECT_EQ(GetActiveWindow(), h);
  // Read without pumping: activation reaches the procedure during ShowWindow itself.
  auto acts = MessagesTo(h, WM_ACTIVATEAPP, WM_ACTIVATEAPP);
  ASSERT_EQ(acts.size(), 1u);
  seen_.clear();
  host::Event e;
  e.type = host::EventType::FocusLost;
  host_.PushEvent(e);
  Pump();
  e.type = host::EventType::FocusGained;
  host_.PushEvent(e);
  Pump();
  std::vector<WPARAM> app;
  for (const Seen& s : seen_)
    if (s.msg == WM_ACTIVATEAPP) app.push_back(s.wp);
  // wParam is 0 when the application loses activation and 1 when it gains it.
  EXPECT_EQ(app, (std::vector<WPARAM>{0, 1}));
}

TEST_F(WindowTest, CloseButtonArrivesAsTheSystemCloseCommand) {
  HWND h = MakeMain();
  Pump();
  host::Event e;
  e.type = host::EventType::CloseRequest;
  host_.PushEvent(e);
  Pump();
  // The recorder leaves everything to the default procedure: close, destroy.
  bool sys = false, close = false;
  for (const Seen& s : seen_) {
    // The system uses the low four bits of the command itself, so they are masked off before
    // comparing.
    if (s.msg == WM_SYSCOMMAND && (s.wp & 0xFFF0) == SC_CLOSE) sys = true;
    // Takes the value of sys, so it becomes true only if the system command came before the close.
    if (s.msg == WM_CLOSE) close = sys;
  }
  EXPECT_TRUE(close);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_FALSE(host_.MainWindowShown());
}

TEST_F(WindowTest, ExtraWordsArePointerSizedAtFourByteSteps) {
  // Twelve bytes give three places, at offsets 0, 4 and 8, and each must hold a whole pointer.
  RegisterRecorder("words", 12);
  HWND h = CreateWindowExA(0, "words", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  LONG_PTR p = (LONG_PTR)&seen_;
  SetWindowLongPtrA(h, 0, p);
  SetWindowLongPtrA(h, 4, 1);
  SetWindowLongPtrA(h, 8, 2);
  // With 8-byte pointers laid out as plain bytes, the write at offset 4 would have overwritten
  // half of this one.
  EXPECT_EQ(GetWindowLongPtrA(h, 0), p);
  EXPECT_EQ(GetWindowLongPtrA(h, 4), 1);
  EXPECT_EQ(GetWindowLongPtrA(h, 8), 2);
  EXPECT_EQ(SetWindowLongPtrA(h, 12, 3), 0);  // past the class's words
  EXPECT_EQ(GetWindowLongPtrA(h, 12), 0);
  // Offset 2 lies inside the range but not on a four-byte step, so it reads as 0.
  EXPECT_EQ(GetWindowLongPtrA(h, 2), 0);
  // Subclassing: the old procedure comes back from the call that replaces it.
  WNDPROC old = (WNDPROC)SetWindowLongPtrA(h, GWLP_WNDPROC, (LONG_PTR)&DefWindowProcA);
  EXPECT_EQ(old, &WinTest::RecordProc);
  EXPECT_EQ((WNDPROC)GetWindowLongPtrA(h, GWLP_WNDPROC), &DefWindowProcA);
}

TEST_F(WindowTest, SetCursorPosPostsAMouseMove) {
  HWND h = MakeMain();
  Pump();
  POINT p = {10, 20};
  // SetCursorPos works in screen coordinates and the message in client ones, so 10,20 is converted
  // here and expected back below.
  ClientToScreen(h, &p);
  SetCursorPos(p.x, p.y);
  // The move is posted, not sent, so it is still waiting when the record is cleared.
  seen_.clear();
  Pump();
  bool moved = false;
  for (const Seen& s : seen_)
    if (s.msg == WM_MOUSEMOVE && s.hwnd == h)
      moved = GET_X_LPARAM(s.lp) == 10 && GET_Y_LPARAM(s.lp) == 20;
  EXPECT_TRUE(moved);
  POINT q;
  GetCursorPos(&q);
  EXPECT_EQ(q.x, p.x);
  EXPECT_EQ(q.y, p.y);
}

TEST_F(WindowTest, ASecondInstanceIsFoundThroughTheLock) {
  RegisterRecorder("qlon");
  EXPECT_EQ(FindWindowA("qlon", "Game"), nullptr);
  HWND h = CreateWindowExA(0, "qlon", "Game", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(FindWindowA("qlon", "Game"), h);
  DestroyWindow(h);
  EXPECT_EQ(FindWindowA("qlon", "Game"), nullptr);
  // Another process holding the lock: every lock file in the folder, held by a separate open
  // file, which flock treats like another process.
  h = CreateWindowExA(0, "qlon", "Game", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  std::string lockFile;
  // The lock file is found by its extension, so the test does not depend on its name.
  for (auto& e : std::filesystem::recursive_directory_iterator(testkit::ConfigDir()))
    if (e.path().extension() == ".lock") lockFile = e.path();
  ASSERT_FALSE(lockFile.empty());
  // The window's own lock has to go first, or the non-blocking flock below would fail against it.
  DestroyWindow(h);
  int fd = open(lockFile.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  HWND other = FindWindowA("qlon", "Game");
  // A non-null answer that is no window here stands for the other copy's window: callers may test
  // it but not use it as their own.
  EXPECT_NE(other, nullptr);
  EXPECT_FALSE(IsWindow(other));
  // flock belongs to the open file, so closing its only descriptor releases the lock.
  close(fd);  // the other process ends: its lock goes with it
  EXPECT_EQ(FindWindowA("qlon", "Game"), nullptr);
}

TEST_F(WindowTest, AMinimisedMainWindowComesBackWithTheHostFocus) {
  HWND h = MakeMain();
  Pump();
  ShowWindow(h, SW_SHOWMINNOACTIVE);
  EXPECT_TRUE(IsIconic(h));
  // Minimised still counts as visible; only hiding clears that.
  EXPECT_TRUE(IsWindowVisible(h));
  host::Event e;
  e.type = host::EventType::FocusGained;
  host_.PushEvent(e);
  Pump();
  EXPECT_FALSE(IsIconic(h));
  EXPECT_TRUE(host_.MainWindowShown());
}

TEST_F(WindowTest, OurControlsShowTheArrowWhereTheGameHidThePointer) {
  HWND h = MakeMain();
  // The button covers 100,100 to 180,124, so 120,110 below falls on it and 10,10 on the main
  // window's own client.
  CreateWindowExA(0, "Button", "OK", WS_CHILD | WS_VISIBLE, 100, 100, 80, 24, h, (HMENU)1, nullptr,
                  nullptr);
  Pump();
  // A null cursor hides the pointer.
  SetCursor(nullptr);
  EXPECT_TRUE(host_.CursorHidden());
  Mouse(host::EventType::MouseMove, 10, 10);  // the game's own client: its choice stands
  Pump();
  EXPECT_TRUE(host_.CursorHidden());
  Mouse(host::EventType::MouseMove, 120, 110);
  Pump();
  EXPECT_FALSE(host_.CursorHidden());
  // Comparing handles works because loading a stock cursor again gives the same shared handle.
  EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_ARROW));
}

// Where the settings' folder cannot be made, the lock moves to the user's runtime folder rather
// than letting a second copy run.
TEST_F(WindowTest, TheInstanceLockHoldsWhereTheSettingsFolderCannotBeMade) {
  // A plain file where a folder is needed: nothing can be created below it, whatever rights the
  // user running the test has.
  const std::string file = testkit::TestDir() + "/plain-file";
  { std::ofstream(file) << "x"; }
  setenv("XDG_CONFIG_HOME", (file + "/config").c_str(), 1);
  const std::string run = testkit::TestDir() + "/run";
  // The runtime folder is made beforehand, so the lock has somewhere to go.
  std::filesystem::create_directories(run);
  setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
  RegisterRecorder("qlon");
  HWND h = CreateWindowExA(0, "qlon", "Game", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  std::string lockFile;
  for (auto& e : std::filesystem::directory_iterator(run))
    if (e.path().extension() == ".lock") lockFile = e.path();
  ASSERT_FALSE(lockFile.empty());
  // Gives up the test's own lock, so that the flock below can take the file.
  DestroyWindow(h);
  int fd = open(lockFile.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);  // another process's copy holds it
  EXPECT_NE(FindWindowA("qlon", "Game"), nullptr);
  close(fd);
  EXPECT_EQ(FindWindowA("qlon", "Game"), nullptr);
  // The environment belongs to the whole process, so later tests would otherwise still see this
  // folder.
  unsetenv("XDG_RUNTIME_DIR");
}
