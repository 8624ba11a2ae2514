// Object root and pointer containers: release-once, refusals while a release callback runs,
// moving, sorting and searching, queue and stack order, the most-recently-used cache.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/object.h"

namespace {

// Small integers are cast to element pointers, so the containers can be tested without allocating
// anything and their order read back as numbers through Contents. Release callbacks are plain
// functions without a context argument, so they report through globals that the tests set or clear
// beforehand. The tests pin down return values as well as contents, because a refused call is told
// apart from a successful one only by its result.
PtrElem Int(intptr_t v) { return reinterpret_cast<PtrElem>(v); }
intptr_t AsInt(PtrElem e) { return reinterpret_cast<intptr_t>(e); }

std::vector<intptr_t> Contents(PtrArray& a) {
  std::vector<intptr_t> out;
  for (int i = 0; i < a.GetCount(); ++i) out.push_back(AsInt(a.GetAt(i)));
  return out;
}

void Fill(PtrArray& a, std::initializer_list<intptr_t> values) {
  // Add returns the new element's index, and -1 when it is refused.
  for (intptr_t v : values) ASSERT_GE(a.Add(Int(v)), 0);
}

// Counts how Free and Reset run, through the class's own overrides.
struct Counted : IObject {
  int* frees;
  int* resets;
  Counted(int* f, int* r) : frees(f), resets(r) {}
  // Close has to be called from this destructor. Once the base destructor runs, virtual calls no
  // longer reach the overrides here, and the counters would miss the release.
  ~Counted() override { Close(); }
  BOOL Free() override {
    ++*frees;
    return IObject::Free();
  }
  BOOL Reset() override {
    ++*resets;
    return IObject::Reset();
  }
};

TEST(IObject, CloseRunsMostDerivedFreeAndResetOnce) {
  int frees = 0, resets = 0;
  {
    Counted c(&frees, &resets);
    EXPECT_TRUE(c.Clear());  // usable afterwards
    EXPECT_TRUE(c.IsOpen());
    c.Close();
    c.Close();
    EXPECT_FALSE(c.IsOpen());
  }
  // Clear accounts for one run and the first Close for the other. The second Close and the one in
  // the destructor find the object closed and add nothing.
  EXPECT_EQ(frees, 2);
  EXPECT_EQ(resets, 2);

  frees = resets = 0;
  IObject* heap = new Counted(&frees, &resets);
  heap->Destroy();
  EXPECT_EQ(frees, 1);
  EXPECT_EQ(resets, 1);
}

// Each release tries every mutation on the array that calls it and records the results.
struct ReentryLog {
  std::vector<intptr_t> released;
  std::vector<int> results;
};
// The callback has no parameter for user data, so the running test publishes its log here.
ReentryLog* g_reentry;

// Removing or sorting from inside a release would change the array under the loop that is
// releasing it, so each of these calls has to fail. The order of the calls matters, as the test
// compares the results by position.
void ReleaseAndMeddle(PtrElem element, PtrArray* array) {
  g_reentry->released.push_back(AsInt(element));
  EXPECT_TRUE(array->IsBusy());
  g_reentry->results.push_back(array->Add(Int(99)));
  g_reentry->results.push_back(array->RemoveAt(0));
  g_reentry->results.push_back(array->Swap(0, 0));
  g_reentry->results.push_back(array->Move(0, 0));
  g_reentry->results.push_back(array->Reserve(100));
  g_reentry->results.push_back(array->Sort(PtrArray::CompareInts));
  g_reentry->results.push_back(array->Free());
  g_reentry->results.push_back(array->Reset());
}

TEST(PtrArray, RefusesEveryChangeWhileItsReleaseCallbackRuns) {
  ReentryLog log;
  g_reentry = &log;
  PtrArray a;
  Fill(a, {10, 20, 30});
  a.SetReleaseFunc(ReleaseAndMeddle);

  ASSERT_TRUE(a.RemoveAt(1));  // the callback sees the array already without 20
  EXPECT_EQ(log.released, (std::vector<intptr_t>{20}));
  // The refusal value depends on the method: Add, Move and Sort give -1, because 0 is a valid
  // result for them, and the others give FALSE.
  EXPECT_EQ(log.results, (std::vector<int>{-1, 0, 0, -1, 0, -1, 0, 0}));
  EXPECT_EQ(Contents(a), (std::vector<intptr_t>{10, 30}));
  EXPECT_FALSE(a.IsBusy());

  log = {};
  // The callback calls Free again for each element. Both elements are still released exactly once,
  // so the nested call neither recurses nor clears the list early.
  EXPECT_TRUE(a.Free());
  EXPECT_EQ(log.released, (std::vector<intptr_t>{10, 30}));
  EXPECT_EQ(a.GetCount(), 0);
  EXPECT_GT(a.GetCapacity(), 0);  // storage kept
  g_reentry = nullptr;
}

struct Record {
  int v;
};

TEST(PtrArray, ReleaseDeleteFreesEachElementOnceOnFree) {
  PtrArray a;
  a.SetReleaseFunc(PtrArray::ReleaseDelete);
  for (int i = 0; i < 5; ++i) a.Add(new Record{i});
  EXPECT_TRUE(a.Free());
  EXPECT_EQ(a.GetCount(), 0);
  // The first Add made room for 1 + 16 elements, and Free drops the elements but not that storage.
  EXPECT_EQ(a.GetCapacity(), 17);
  EXPECT_EQ(a.GetAt(0), nullptr);
  // Leak or double free shows under the sanitizer build.
}

TEST(PtrArray, GrowthKeepsSixteenSpareSlots) {
  PtrArray a;
  a.Add(Int(1));
  EXPECT_EQ(a.GetCapacity(), 17);
  for (int i = 1; i < 17; ++i) a.Add(Int(i));
  // This is the 18th element and the 17 slots are full, so the array grows to 18 + 16 = 34.
  a.Add(Int(17));
  EXPECT_EQ(a.GetCapacity(), 34);
  EXPECT_TRUE(a.Reserve(3));  // shrinking cuts the elements beyond
  EXPECT_EQ(Contents(a), (std::vector<intptr_t>{1, 1, 2}));
}

TEST(PtrArray, BoundsTestedAccessors) {
  PtrArray a;
  EXPECT_EQ(a.Find(Int(5)), -1);
  EXPECT_EQ(a.GetPtr(0), nullptr);
  Fill(a, {5, 6});
  // Covers a negative index, the index equal to the count and one far beyond; each is refused with
  // the method's own failure value.
  for (int i : {-1, 2, 1000}) {
    EXPECT_EQ(a.GetAt(i), nullptr) << i;
    EXPECT_EQ(a.GetPtr(i), nullptr) << i;
    EXPECT_FALSE(a.RemoveAt(i)) << i;
    EXPECT_EQ(a.Take(i), nullptr) << i;
    EXPECT_EQ(a.Move(0, i), -1) << i;
  }
  EXPECT_EQ(a.Find(Int(6)), 1);
}

// The target comes first and the source second, and the result is the index where the element
// lands. With five elements a target of 10 becomes 4 and -3 becomes 0. The others close up in
// their old order.
TEST(PtrArray, MoveClampsTheTarget) {
  struct Case {
    int to, from, result;
    std::vector<intptr_t> after;
  } cases[] = {
      {10, 2, 4, {0, 1, 3, 4, 2}},
      {-3, 2, 0, {2, 0, 1, 3, 4}},
      {2, 2, 2, {0, 1, 2, 3, 4}},
      {1, 4, 1, {0, 4, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    PtrArray a;
    Fill(a, {0, 1, 2, 3, 4});
    EXPECT_EQ(a.Move(c.to, c.from), c.result) << c.to << "," << c.from;
    EXPECT_EQ(Contents(a), c.after) << c.to << "," << c.from;
  }
}

int g_compares;
int CountingCompare(const PtrElem* a, const PtrElem* b) {
  ++g_compares;
  return PtrArray::CompareInts(a, b);
}

TEST(PtrArray, SortsRangesAndSearchesSortedArrays) {
  PtrArray a;
  Fill(a, {42});
  g_compares = 0;
  // Sort returns 1 when the range is in order, even if a single element needed no comparison, and
  // 0 for an empty array.
  EXPECT_EQ(a.Sort(CountingCompare), 1);
  EXPECT_EQ(g_compares, 0);

  PtrArray empty;
  EXPECT_EQ(empty.Sort(PtrArray::CompareInts), 0);

  PtrArray b;
  Fill(b, {9, -3, 7, 0, 7, -100, 5});
  // The end index is exclusive: -3, 7, 0 become -3, 0, 7 and the other four elements stay put.
  EXPECT_EQ(b.Sort(PtrArray::CompareInts, 1, 4), 1);  // only indices 1..3
  EXPECT_EQ(Contents(b), (std::vector<intptr_t>{9, -3, 0, 7, 7, -100, 5}));
  EXPECT_EQ(b.SortInts(), 1);
  EXPECT_EQ(Contents(b), (std::vector<intptr_t>{-100, -3, 0, 5, 7, 7, 9}));

  for (intptr_t key : {-100, -3, 0, 5, 9}) {
    int at = b.BSearch(Int(key), PtrArray::CompareInt);
    ASSERT_GE(at, 0) << key;
    EXPECT_EQ(AsInt(b.GetAt(at)), key);
  }
  // 7 is stored twice and a binary search may land on either, so the value is checked and not the
  // index. LFind, by contrast, returns the first match from its start index.
  EXPECT_EQ(AsInt(b.GetAt(b.BSearch(Int(7), PtrArray::CompareInt))), 7);
  for (intptr_t key : {-101, 1, 8, 10}) EXPECT_EQ(b.BSearch(Int(key), PtrArray::CompareInt), -1) << key;
  // 9 sits at index 6, just past the exclusive end of this range.
  EXPECT_EQ(b.BSearch(Int(9), PtrArray::CompareInt, 0, 6), -1);  // outside the range
  EXPECT_EQ(b.LFind(Int(7), PtrArray::CompareEqual), 4);
  EXPECT_EQ(b.LFind(Int(7), PtrArray::CompareEqual, 5), 5);
  EXPECT_EQ(b.LFind(Int(7), nullptr), -1);
}

// Returns -1, 0, 1 in turn whatever it is given, so its answers contradict each other. With such a
// comparator std::sort has undefined behaviour and may run outside its range.
int Inconsistent(const PtrElem*, const PtrElem*) {
  static int n = 0;
  return (n++ % 3) - 1;
}

TEST(PtrArray, InconsistentComparatorStaysInsideTheArray) {
  PtrArray a;
  for (int i = 0; i < 200; ++i) a.Add(Int(i));
  EXPECT_EQ(a.Sort(Inconsistent), 1);
  EXPECT_EQ(a.GetCount(), 200);
  std::vector<intptr_t> v = Contents(a);
  // The order after such a sort means nothing. Sorting a copy shows that all 200 elements are
  // still there, none lost or doubled.
  std::sort(v.begin(), v.end());
  for (int i = 0; i < 200; ++i) EXPECT_EQ(v[i], i);
}

TEST(PtrArray, TagsRenumberAndCompare) {
  IObject x, y, z;
  PtrArray a;
  a.Add(static_cast<IObject*>(&x));
  a.Add(nullptr);
  a.Add(static_cast<IObject*>(&y));
  a.Add(static_cast<IObject*>(&z));
  // Each object's tag becomes its index. The null at index 1 is skipped but still uses up its
  // number, so y gets 2 and z gets 3.
  EXPECT_TRUE(a.Renumber());
  EXPECT_EQ(y.GetTag(), 2u);
  // For the tag comparators the key is the tag number itself, cast to an element, and not a
  // pointer to an object.
  EXPECT_EQ(a.LFind(Int(3), PtrArray::CompareTagEqual), 3);
  x.SetTag(50);
  EXPECT_EQ(a.Sort(PtrArray::CompareTags), 1);  // null counts as 0x7fffffff
  EXPECT_EQ(a.GetAt(0), static_cast<IObject*>(&y));
  EXPECT_EQ(a.GetAt(2), static_cast<IObject*>(&x));
  EXPECT_EQ(a.GetAt(3), nullptr);
  EXPECT_EQ(a.BSearch(Int(50), PtrArray::CompareTag), 2);
}

TEST(PtrArray, CopyFromReplacesContentsAndSurvivesSelfCopy) {
  PtrArray a, b;
  Fill(a, {1, 2, 3});
  Fill(b, {7});
  EXPECT_TRUE(b.CopyFrom(a));
  EXPECT_EQ(Contents(b), (std::vector<intptr_t>{1, 2, 3}));
  // A copy that emptied the target first would lose the source here, as both are the same array.
  EXPECT_TRUE(a.CopyFrom(a));
  EXPECT_EQ(Contents(a), (std::vector<intptr_t>{1, 2, 3}));
}

TEST(QueueAndStack, PopFromOppositeEnds) {
  PtrQueue q;
  PtrStack s;
  EXPECT_EQ(q.Pop(), nullptr);
  EXPECT_EQ(s.Pop(), nullptr);
  EXPECT_EQ(s.Peek(), nullptr);
  // Both add at the end; the queue then takes from the front and the stack from the back.
  for (intptr_t v : {1, 2, 3}) {
    q.Add(Int(v));
    s.Add(Int(v));
  }
  EXPECT_EQ(AsInt(q.Peek()), 1);
  EXPECT_EQ(AsInt(s.Peek()), 3);
  std::vector<intptr_t> fromQueue, fromStack;
  while (q.GetCount()) fromQueue.push_back(AsInt(q.Pop()));
  while (s.GetCount()) fromStack.push_back(AsInt(s.Pop()));
  EXPECT_EQ(fromQueue, (std::vector<intptr_t>{1, 2, 3}));
  EXPECT_EQ(fromStack, (std::vector<intptr_t>{3, 2, 1}));
}

std::vector<intptr_t> g_evicted;
void NoteEviction(PtrElem e, PtrArray*) { g_evicted.push_back(AsInt(e)); }

TEST(MruCache, KeepsRecentFirstAndEvictsTheOldest) {
  // The list is global, so it is emptied first in case the test is run more than once in a
  // process.
  g_evicted.clear();
  MruCache c(3);
  c.SetReleaseFunc(NoteEviction);
  // Each miss inserts the key at the front and returns it, which leaves the last one looked up
  // first.
  for (intptr_t k : {1, 2, 3}) EXPECT_EQ(AsInt(c.Lookup(Int(k), nullptr)), k);
  EXPECT_EQ(Contents(c), (std::vector<intptr_t>{3, 2, 1}));
  c.Lookup(Int(1), nullptr);  // hit moves to the front
  EXPECT_EQ(Contents(c), (std::vector<intptr_t>{1, 3, 2}));
  // The cache is full, so adding 4 pushes out the last element, 2. Had the lookup of 1 not moved
  // it to the front, 1 would have gone instead.
  c.Lookup(Int(4), nullptr);
  EXPECT_EQ(Contents(c), (std::vector<intptr_t>{4, 1, 3}));
  EXPECT_EQ(g_evicted, (std::vector<intptr_t>{2}));
  // Lowering the capacity trims from the old end at once, without waiting for the next lookup.
  EXPECT_TRUE(c.SetCapacity(1));
  EXPECT_EQ(Contents(c), (std::vector<intptr_t>{4}));
  EXPECT_FALSE(c.SetCapacity(-1));
}

TEST(PtrArray, InsertAtAddsAndMovesToThePosition) {
  PtrArray a;
  for (intptr_t v : {1, 2, 3}) a.Add(reinterpret_cast<PtrElem>(v));
  const struct {
    intptr_t value;
    int position, index;
  } cases[] = {{9, 0, 0}, {8, 2, 2}, {7, 99, 5}, {6, -4, 0}};
  // The cases build on each other, so their order matters: by the third the array holds five
  // elements, and position 99 is clamped to 5, the end. A negative position inserts at the front.
  for (const auto& c : cases) EXPECT_EQ(a.InsertAt(reinterpret_cast<PtrElem>(c.value), c.position), c.index);
  std::vector<intptr_t> order;
  for (int i = 0; i < a.GetCount(); ++i) order.push_back(reinterpret_cast<intptr_t>(a.GetAt(i)));
  EXPECT_EQ(order, (std::vector<intptr_t>{6, 9, 1, 8, 2, 3, 7}));
}

}  // namespace
