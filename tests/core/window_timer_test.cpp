// WindowTimer: runs only when fully set, follows changes of its settings while running, and
// stops when the object is released.
#include <gtest/gtest.h>

#include "core/window_timer.h"
#include "platform/host/headless.h"

namespace {

int g_fired;
void Tick(HWND, UINT msg, UINT_PTR, DWORD) {
  if (msg == WM_TIMER) ++g_fired;
}

class WindowTimerTest : public testing::Test {
 protected:
  host::HeadlessHost host_;
  void SetUp() override {
    host::SetCurrent(&host_);
    win::ResetForTests();
    g_fired = 0;
  }
  void TearDown() override {
    win::ResetForTests();
    host::SetCurrent(nullptr);
  }
  int Fired(uint32_t advanceMs) {
    g_fired = 0;
    host_.AdvanceClock(advanceMs);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    return g_fired;
  }
};

TEST_F(WindowTimerTest, RunsOnlyWhenSetAndFollowsChanges) {
  WindowTimer t;
  EXPECT_FALSE(t.Enable(TRUE));  // no period
  t.SetPeriod(100);
  EXPECT_FALSE(t.Enable(TRUE));  // neither a window with an id nor a procedure
  t.SetProc(Tick);
  EXPECT_TRUE(t.Enable(TRUE));
  EXPECT_EQ(Fired(100), 1);

  t.SetPeriod(300);  // restarted with the new period
  EXPECT_TRUE(t.IsRunning());
  EXPECT_EQ(Fired(150), 0);
  EXPECT_EQ(Fired(150), 1);

  EXPECT_FALSE(t.Enable(FALSE));
  EXPECT_EQ(Fired(1000), 0);
  t.SetPeriod(50);  // a stopped timer stays stopped
  EXPECT_FALSE(t.IsRunning());

  EXPECT_TRUE(t.Enable(TRUE));
  t.Close();
  EXPECT_FALSE(t.IsRunning());
  EXPECT_EQ(Fired(1000), 0);
}

}  // namespace
