// The message queue: order, timers, painting, quitting, sending, stale handles.
#include <algorithm>

#include "tests/platform/win/win_fixture.h"

// Feeds the window layer's message queue from several sources and checks which messages come out,
// in what order and how often. Input reaches it as posted messages, host events, invalid areas and
// timers; time comes from the host's clock, which tests move by hand or, in the last one, by a
// drive script. Results are read from the retrieved MSG or from the fixture's record. The pointer
// defined here leads the static window procedure to the running test's record, so it is null
// outside a test.
std::vector<Seen>* WinTest::log_ = nullptr;

using QueueTest = WinTest;

TEST_F(QueueTest, PostedMessagesComeBeforeInputPaintAndTimers) {
  HWND h = MakeMain();
  // Empties the queue of what creating and showing the window left there, so the order below holds
  // only this test's messages.
  Pump();
  SetTimer(h, 7, 10, nullptr);
  host_.AdvanceClock(50);
  InvalidateRect(h, nullptr, TRUE);
  Mouse(host::EventType::MouseMove, 5, 5);
  // Posted after the mouse event and after the timer fell due, yet expected first: the order
  // follows the kind of message, not its arrival.
  PostMessageA(h, WM_USER + 1, 0, 0);
  PostMessageA(h, WM_USER + 2, 0, 0);
  PostQuitMessage(3);
  std::vector<UINT> order;
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    order.push_back(m.message);
    if (m.message == WM_QUIT) {
      EXPECT_EQ(m.wParam, 3u);
    }
    // The default procedure validates the window here. Without the dispatch it would stay invalid
    // and WM_PAINT would come back on the next peek.
    DispatchMessageA(&m);
    // Stops after eleven messages, so an endless source fails the comparison instead of hanging
    // the test.
    if (order.size() > 10) break;
  }
  std::vector<UINT> want = {WM_USER + 1, WM_USER + 2, WM_MOUSEMOVE, WM_QUIT, WM_PAINT, WM_TIMER};
  EXPECT_EQ(order, want);
}

TEST_F(QueueTest, OneTimerMessagePerTimerAndRearmedFromWhenTaken) {
  HWND h = MakeMain();
  Pump();
  ASSERT_EQ(SetTimer(h, 1, 100, nullptr), 1u);
  MSG m;
  host_.AdvanceClock(99);
  // One millisecond short of the interval. Filtering on WM_TIMER alone leaves other messages out
  // of the answer.
  EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  // Long overdue: still only one message, not one per elapsed interval.
  host_.AdvanceClock(1000);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  EXPECT_EQ(m.wParam, 1u);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  // The late message was taken at 1099 ms, so the next is due at 1199, exactly where this step
  // lands.
  host_.AdvanceClock(100);
  EXPECT_TRUE(PeekMessageA(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  // Setting it again restarts the interval; killing it ends the messages.
  host_.AdvanceClock(60);
  SetTimer(h, 1, 100, nullptr);
  // The timer was set again at 1259 ms and is now due at 1359. The clock stands at 1319, past the
  // 1299 that the earlier interval would have given.
  host_.AdvanceClock(60);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  EXPECT_TRUE(KillTimer(h, 1));
  host_.AdvanceClock(500);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  EXPECT_FALSE(KillTimer(h, 1));
}

static int g_procCalls = 0;
static UINT_PTR g_procId = 0;
static void CountingTimerProc(HWND, UINT msg, UINT_PTR id, DWORD) {
  if (msg == WM_TIMER) ++g_procCalls, g_procId = id;
}

TEST_F(QueueTest, TimerProceduresRunOnDispatchWithAndWithoutWindow) {
  HWND h = MakeMain();
  Pump();
  // The counter outlives a test, so it starts again from zero here.
  g_procCalls = 0;
  // Without a window the id passed in does not name the timer: the call makes a new id, and two
  // calls with 0 give two timers.
  UINT_PTR a = SetTimer(nullptr, 0, 20, CountingTimerProc);
  UINT_PTR b = SetTimer(nullptr, 0, 20, CountingTimerProc);
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, b);
  SetTimer(h, 5, 20, CountingTimerProc);
  // Exactly one interval: a timer is due once the full time has passed, not only after it.
  host_.AdvanceClock(20);
  seen_.clear();
  Pump();
  EXPECT_EQ(g_procCalls, 3);
  // The procedure replaces the window procedure for its timer's messages.
  EXPECT_TRUE(MessagesTo(h, WM_TIMER, WM_TIMER).empty());
}

TEST_F(QueueTest, DestroyedWindowsLoseTimersAndPostedMessages) {
  HWND h = MakeMain();
  Pump();
  SetTimer(h, 1, 10, nullptr);
  PostMessageA(h, WM_USER, 0, 0);
  DestroyWindow(h);
  host_.AdvanceClock(100);
  MSG m;
  // The peek has no filter, so a leftover post or an overdue timer would both show up here.
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(QueueTest, StaleHandlesAnswerFailureNeverCrash) {
  HWND h = MakeMain();
  Pump();
  DestroyWindow(h);
  RECT r;
  POINT p = {1, 2};
  EXPECT_FALSE(IsWindow(h));
  EXPECT_FALSE(DestroyWindow(h));
  EXPECT_FALSE(PostMessageA(h, WM_USER, 0, 0));
  EXPECT_EQ(SendMessageA(h, WM_USER, 0, 0), 0);
  EXPECT_FALSE(GetClientRect(h, &r));
  EXPECT_FALSE(GetWindowRect(h, &r));
  EXPECT_FALSE(ClientToScreen(h, &p));
  EXPECT_FALSE(ShowWindow(h, SW_SHOW));
  EXPECT_EQ(SetTimer(h, 1, 10, nullptr), 0u);
  EXPECT_EQ(GetWindowLongPtrA(h, GWLP_USERDATA), 0);
  // This call returns the previous value, so 0 is also its failure answer.
  EXPECT_EQ(SetWindowLongPtrA(h, GWLP_USERDATA, 5), 0);
  EXPECT_EQ(GetDlgItem(h, 1), nullptr);
  EXPECT_EQ(SetFocus(h), nullptr);
  EXPECT_FALSE(SetWindowPos(h, nullptr, 0, 0, 1, 1, 0));
  // The class is still registered by MakeMain, which leaves the dead parent as the reason for the
  // refusal.
  EXPECT_EQ(CreateWindowExA(0, "main", "", WS_CHILD, 0, 0, 1, 1, h, nullptr, nullptr, nullptr),
            nullptr);
  // Handles are never reused, so an old handle cannot reach a new window.
  HWND again = MakeMain();
  EXPECT_NE(again, h);
  EXPECT_FALSE(IsWindow((HWND)(uintptr_t)0x1234));
}

static int g_depth = 0;
static int g_maxDepth = 0;
// WM_USER sends itself again w times; the innermost call gives 100 and each outer one adds 1. The
// depth counter goes up before the nested send and down after it, so its maximum is w + 1.
static LRESULT ReentrantProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_USER) {
    ++g_depth;
    g_maxDepth = std::max(g_maxDepth, g_depth);
    LRESULT r = w > 0 ? SendMessageA(h, WM_USER, w - 1, l) + 1 : 100;
    --g_depth;
    return r;
  }
  if (m == WM_USER + 1) {
    DestroyWindow(h);  // a procedure may destroy its own window mid-call
    // The handle is already dead here. The call has to be harmless, and the 7 below still has to
    // reach the sender.
    SetWindowLongPtrA(h, GWLP_USERDATA, 1);
    return 7;
  }
  return DefWindowProcA(h, m, w, l);
}

TEST_F(QueueTest, SendMessageIsADirectReentrantCall) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = ReentrantProc;
  wc.lpszClassName = "re";
  ASSERT_TRUE(RegisterClassA(&wc));
  HWND h = CreateWindowExA(0, "re", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  g_maxDepth = 0;
  // w runs 3, 2, 1, 0: four calls deep, and 100 + 3 comes back.
  EXPECT_EQ(SendMessageA(h, WM_USER, 3, 0), 103);
  EXPECT_EQ(g_maxDepth, 4);
  EXPECT_EQ(SendMessageA(h, WM_USER + 1, 0, 0), 7);
  EXPECT_FALSE(IsWindow(h));
}

TEST_F(QueueTest, PaintOnlyForVisibleInvalidWindowsAndOnlyOnce) {
  HWND h = MakeMain();
  Pump();
  seen_.clear();
  MSG m;
  // The first paint was already handled by Pump, so nothing is left to draw.
  EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE));
  InvalidateRect(h, nullptr, TRUE);
  ShowWindow(h, SW_HIDE);
  // The window is still invalid, but hiding it holds the paint back until it is shown again.
  EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE));
  ShowWindow(h, SW_SHOW);
  Pump();
  // The recorder's default procedure validates; a second pump paints nothing.
  EXPECT_EQ(MessagesTo(h, WM_PAINT, WM_PAINT).size(), 1u);
  Pump();
  EXPECT_EQ(MessagesTo(h, WM_PAINT, WM_PAINT).size(), 1u);
}

TEST_F(QueueTest, GetMessageEndsWithQuitAndFailsWhenNothingCanArrive) {
  MSG m;
  PostQuitMessage(9);
  EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), FALSE);
  EXPECT_EQ(m.message, (UINT)WM_QUIT);
  // The exit code travels in wParam. The call above also used up the quit, so the next one has
  // nothing to return.
  EXPECT_EQ(m.wParam, 9u);
  // An undriven headless host never sends anything: no hang.
  EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), -1);
}

TEST_F(QueueTest, KeysBecomeCharactersThroughHostTextOrTheKey) {
  HWND h = MakeMain();
  Pump();
  seen_.clear();
  // The host's text wins over the key (a layout where this key types 'z').
  Key(host::EventType::KeyDown, 'Y', "z");
  Key(host::EventType::KeyUp, 'Y');
  // Scripted keys without text still type; Shift makes capitals.
  Key(host::EventType::KeyDown, 'Q');
  Key(host::EventType::KeyDown, VK_SHIFT);
  Key(host::EventType::KeyDown, 'Q');
  Key(host::EventType::KeyUp, VK_SHIFT);
  // Text without a key arrives as characters of its own, Shift-JIS for Japanese.
  host::Event t;
  t.type = host::EventType::Text;
  snprintf(t.text, sizeof t.text, "%s", "\xE3\x81\x82");  // HIRAGANA A
  host_.PushEvent(t);
  Pump();
  std::string chars;
  // WM_CHAR carries one byte at a time: the three UTF-8 bytes E3 81 82 arrive as two messages, 82
  // and A0.
  for (const Seen& s : seen_)
    if (s.hwnd == h && s.msg == WM_CHAR) chars += (char)s.wp;
  EXPECT_EQ(chars, "zqQ\x82\xA0");
  // Q was never released, so its high bit is still set; Y and Shift were.
  EXPECT_TRUE(GetAsyncKeyState('Q') & 0x8000);
  EXPECT_FALSE(GetAsyncKeyState('Y') & 0x8000);
  EXPECT_FALSE(GetAsyncKeyState(VK_SHIFT) & 0x8000);
}

TEST_F(QueueTest, F10AndAltCombinationsArriveAsSystemKeys) {
  HWND h = MakeMain();
  Pump();
  struct Case {
    std::vector<uint32_t> down;
    UINT want;
  } cases[] = {
      {{VK_F10}, WM_SYSKEYDOWN},
      {{VK_MENU, VK_F4}, WM_SYSKEYDOWN},
      {{VK_CONTROL, 'I'}, WM_KEYDOWN},
      {{VK_F8}, WM_KEYDOWN},
  };
  for (const Case& c : cases) {
    for (uint32_t vk : c.down) Key(host::EventType::KeyDown, vk);
    MSG m = {};
    // The messages are neither translated nor dispatched, so no character message can follow the
    // key and the last entry is the key under test.
    std::vector<MSG> got;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) got.push_back(m);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().message, c.want) << "key " << c.down.back();
    EXPECT_EQ(got.back().hwnd, h);
    for (auto it = c.down.rbegin(); it != c.down.rend(); ++it) Key(host::EventType::KeyUp, *it);
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
}

TEST_F(QueueTest, UnderADriveFileOnlyEmptyPeeksAdvanceTheClock16Ms) {
  HWND h = MakeMain();
  Pump();
  host::DriveScript s;
  std::string err;
  ASSERT_TRUE(host::ParseDrive("limit 1000\n32 key A\n", &s, &err));
  host_.LoadDrive(s);
  uint32_t t0 = host_.Milliseconds();
  MSG m;
  PostMessageA(h, WM_USER, 0, 0);
  EXPECT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  // A peek that finds a message costs no time.
  EXPECT_EQ(host_.Milliseconds(), t0);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(host_.Milliseconds(), t0 + 16);
  // The peek looks first and moves the clock after finding nothing, so it still fails while
  // bringing the time to 32; the next one gets the key.
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));  // 32: the key is due now
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, (UINT)WM_KEYDOWN);
  EXPECT_EQ(m.time, t0 + 32);
}
