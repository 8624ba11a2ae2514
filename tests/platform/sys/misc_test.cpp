// The 15-bit generator, clocks and memory blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "platform/host/headless.h"
#include "platform/sys/clock.h"
#include "platform/sys/heap.h"
#include "platform/sys/random.h"

// Checks three small services by what a caller can observe: the random sequence is replayed from
// its seed and its spread counted, the millisecond clocks are moved by a headless host, and memory
// blocks are filled, grown and freed. The clock test makes its local host current and has to take
// it off again before that host is destroyed.
TEST(Random, SequenceFollowsTheSeedAndStaysInRange) {
  sys::SeedRandom(12345);
  std::vector<int> first;
  for (int i = 0; i < 1000; ++i) first.push_back(sys::NextRandom());
  sys::SeedRandom(12345);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(sys::NextRandom(), first[i]);
  sys::SeedRandom(12346);
  int same = 0;
  for (int i = 0; i < 1000; ++i) same += sys::NextRandom() == first[i];
  // Unrelated sequences agree about 1000 / 32768 times, well under once, so 10 leaves ample room.
  EXPECT_LT(same, 10);

  // Every result in 0..32767, both ends of the range reached, and the low bits do not follow
  // a short cycle (the fault of taking a generator's low bits).
  sys::SeedRandom(0);
  int lo = 32767, hi = 0;
  std::set<int> lowNibbles[16];
  int prev = sys::NextRandom();
  for (int i = 0; i < 200000; ++i) {
    int r = sys::NextRandom();
    ASSERT_GE(r, 0);
    ASSERT_LE(r, sys::kRandomMax);
    lo = std::min(lo, r);
    hi = std::max(hi, r);
    // Files each result's low four bits under those of the result before it. With about 12500
    // draws per set, all 16 followers should turn up; a short cycle would leave sets incomplete.
    lowNibbles[prev & 15].insert(r & 15);
    prev = r;
  }
  // About 98 of the 200000 draws should fall below 16, so missing them all would mean a skewed
  // range.
  EXPECT_LT(lo, 16);
  EXPECT_GT(hi, 32750);
  for (auto& next : lowNibbles) EXPECT_EQ(next.size(), 16u);
}

TEST(Clock, MillisecondsComeFromTheHostAndTheCounterFromRealTime) {
  host::HeadlessHost h;
  host::SetCurrent(&h);
  EXPECT_EQ(timeGetTime(), host::HeadlessHost::kStartMs);
  h.AdvanceClock(16);
  EXPECT_EQ(timeGetTime(), host::HeadlessHost::kStartMs + 16);
  EXPECT_EQ(GetTickCount(), host::HeadlessHost::kStartMs + 16);
  host::SetCurrent(nullptr);

  LARGE_INTEGER f, a, b;
  ASSERT_TRUE(QueryPerformanceFrequency(&f));
  EXPECT_EQ(f.QuadPart, 10000000);
  ASSERT_TRUE(QueryPerformanceCounter(&a));
  Sleep(2);
  ASSERT_TRUE(QueryPerformanceCounter(&b));
  // At 10000000 ticks a second, 2 ms is 20000 ticks.
  EXPECT_GE(b.QuadPart - a.QuadPart, 20000);  // the counter moves with real time

  SYSTEMTIME t;
  GetLocalTime(&t);
  EXPECT_GE(t.wMonth, 1);
  EXPECT_LE(t.wMonth, 12);
  EXPECT_LE(t.wDayOfWeek, 6);
}

TEST(Heap, ZeroFillResizeAndForeignHandles) {
  HLOCAL m = LocalAlloc(LPTR, 64);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(LocalSize(m), 64u);
  auto* p = static_cast<uint8_t*>(LocalLock(m));
  for (int i = 0; i < 64; ++i) ASSERT_EQ(p[i], 0);
  std::memset(p, 0xAB, 64);
  EXPECT_EQ(LocalReAlloc(m, 4096, LMEM_ZEROINIT), nullptr);  // a fixed block cannot move
  // The refused call above must leave m and its contents intact, since this one grows the same
  // block.
  HLOCAL g = LocalReAlloc(m, 4096, LMEM_MOVEABLE | LMEM_ZEROINIT);
  ASSERT_NE(g, nullptr);
  p = static_cast<uint8_t*>(LocalLock(g));
  EXPECT_EQ(p[63], 0xAB);
  for (int i = 64; i < 4096; ++i) ASSERT_EQ(p[i], 0) << i;
  EXPECT_EQ(LocalFree(g), nullptr);

  // A movable block moves on growth without being asked again.
  HLOCAL mv = LocalAlloc(LHND, 20);
  ASSERT_NE(mv, nullptr);
  HLOCAL grown = LocalReAlloc(mv, 1 << 20, LMEM_ZEROINIT);
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(static_cast<uint8_t*>(grown)[(1 << 20) - 1], 0);
  EXPECT_EQ(LocalFree(grown), nullptr);

  // Adding even a few bytes to this size would wrap around to a tiny allocation.
  EXPECT_EQ(LocalAlloc(LPTR, SIZE_MAX - 4), nullptr);
  EXPECT_EQ(LocalFree(nullptr), nullptr);
  // Pointing 32 bytes into the array keeps a look at the bytes just before the pointer inside it.
  alignas(16) static uint8_t notABlock[64] = {};
  EXPECT_EQ(LocalFree(notABlock + 32), notABlock + 32);  // refused, not freed

  HGLOBAL gm = GlobalAlloc(GHND, 10);
  ASSERT_NE(gm, nullptr);
  EXPECT_EQ(GlobalSize(gm), 10u);
  EXPECT_EQ(GlobalFree(gm), nullptr);
  HLOCAL odd = LocalAlloc(0, 3);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(odd) % 16, 0u);
  LocalFree(odd);
}
