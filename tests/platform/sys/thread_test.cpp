// Worker threads: stop requests wake waits at once, host-clock waits follow the headless
// clock, timed joins and detaching a worker that misses its deadline.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "platform/host/headless.h"
#include "platform/sys/thread.h"

namespace {

struct HeadlessScope {
  host::HeadlessHost h;
  HeadlessScope() { host::SetCurrent(&h); }
  ~HeadlessScope() { host::SetCurrent(nullptr); }
};

}  // namespace

TEST(Thread, StopRequestWakesAHostClockWaitAtOnce) {
  HeadlessScope hs;
  std::atomic<int> result{-1};
  sys::Thread t;
  ASSERT_TRUE(t.Start([&](const sys::StopToken& stop) {
    // The headless clock never moves here: only the stop can end this wait.
    result = stop.WaitFor(100000) ? 1 : 0;
  }));
  EXPECT_FALSE(t.Start([](const sys::StopToken&) {}));  // one worker per Thread
  t.RequestStop();
  ASSERT_TRUE(t.Join(0xFFFFFFFFu));
  EXPECT_EQ(result, 1);
  EXPECT_FALSE(t.Attached());
}

TEST(Thread, HostClockWaitEndsWhenTheTestClockPassesItsDeadline) {
  HeadlessScope hs;
  std::atomic<int> polls{0};
  std::atomic<bool> stopped{false};
  sys::Thread t;
  ASSERT_TRUE(t.Start([&](const sys::StopToken& stop) {
    // Ten minutes of host time per wait: only the test's clock can end these in time.
    while (!stop.WaitFor(600000)) ++polls;
    stopped = true;
  }));
  while (polls < 3) {
    hs.h.AdvanceClock(1000);
    std::this_thread::yield();
  }
  t.RequestStop();
  EXPECT_TRUE(t.Join(0xFFFFFFFFu));
  EXPECT_TRUE(stopped);
}

TEST(Thread, TimedJoinMissesAStuckWorkerWhichCanThenBeDetached) {
  auto release = std::make_shared<std::atomic<bool>>(false);
  auto ended = std::make_shared<std::atomic<bool>>(false);
  sys::Thread t;
  ASSERT_TRUE(t.Start([release, ended](const sys::StopToken&) {
    while (!*release) std::this_thread::yield();  // ignores its stop request
    *ended = true;
  }));
  t.RequestStop();
  EXPECT_FALSE(t.Join(20));
  EXPECT_TRUE(t.Attached());
  EXPECT_FALSE(t.Finished());
  t.Detach();
  EXPECT_FALSE(t.Attached());
  EXPECT_TRUE(t.Join(0));  // nothing attached any more
  // The detached worker still runs and ends by itself; its shared state outlives the Thread.
  std::weak_ptr<std::atomic<bool>> held = release;
  *release = true;
  while (!*ended) std::this_thread::yield();
  release.reset();
  while (!held.expired()) std::this_thread::yield();  // the worker released what it held
}

TEST(Thread, RealClockWaitAndDestructorStopsAndJoins) {
  std::atomic<bool> woke{false};
  {
    sys::Thread t;
    ASSERT_TRUE(t.Start([&](const sys::StopToken& stop) {
      woke = stop.WaitForReal(600000);
    }));
  }  // the destructor requests the stop and joins
  EXPECT_TRUE(woke);
  sys::StopToken none;
  EXPECT_FALSE(none.StopRequested());
  EXPECT_FALSE(none.WaitFor(0));
}
