// The gadget list: ownership, the active top gadget, the update sweep, message routing and the
// depth of the 3D layers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/gadget.h"

namespace {

// Drives IGadgetList with probe gadgets that write their updates, messages, 2D draws and
// destruction into one shared log, so a test can compare the exact order of calls. Probes can also
// kill themselves or add another gadget from inside a callback, which is where the list's rules on
// lifetime matter. Index 0 is the bottom of the list, and -1 stands for the top when adding or
// removing. The log is global, so the fixture empties it before a test starts.
std::vector<std::string> g_events;

class Probe : public IGadget2D {
 public:
  explicit Probe(std::string n, DWORD m = GADGET_UPDATE | GADGET_MESSAGES | GADGET_LAYER0 | GADGET_DRAW2D)
      : name(std::move(n)) {
    // The mask is inherited, so it is set in the body; an initializer list can name only direct
    // bases and the class's own members.
    mask = m;
  }
  ~Probe() override {
    Close();
    g_events.push_back("destroy " + name);
  }
  void Update(DWORD) override {
    g_events.push_back("update " + name);
    // Members are still read after Kill here and in OnMessage, so Kill may only mark the gadget;
    // freeing it has to wait until the callback has returned.
    if (killInUpdate) Kill();
    if (addInUpdate) list->Add(addInUpdate, -1);
  }
  LRESULT OnMessage(HWND, UINT, WPARAM, LPARAM) override {
    g_events.push_back("message " + name);
    if (killOnMessage) Kill();
    return result;
  }
  void Draw3D(float z, DWORD) override { depths.push_back(z); }
  void Draw2D(IDDSurface*) override { g_events.push_back("draw " + name); }

  std::string name;
  bool killInUpdate = false;
  bool killOnMessage = false;
  // What OnMessage answers: 0 consumes the message, 1 declines it.
  LRESULT result = 0;
  // Must be set before addInUpdate is used, since Update calls through it unchecked.
  IGadgetList* list = nullptr;
  IGadget* addInUpdate = nullptr;
  // Kept per probe and not in the shared log, because the layer test compares the depth of single
  // gadgets.
  std::vector<float> depths;
};

bool Active(IGadget* g) { return g->IsActive() != 0; }

class GadgetListTest : public testing::Test {
 protected:
  void SetUp() override { g_events.clear(); }
  IGadgetList list;
};

TEST_F(GadgetListTest, AddKeepsTheTopActive) {
  auto* a = new Probe("a");
  auto* b = new Probe("b");
  auto* c = new Probe("c");
  EXPECT_EQ(list.Add(a, -1), 0);
  EXPECT_EQ(list.Add(b, -1), 1);
  EXPECT_EQ(list.Add(c, -1), 2);
  EXPECT_TRUE(Active(c));
  EXPECT_FALSE(Active(a));
  EXPECT_FALSE(Active(b));

  // Re-adding a listed gadget brings it to the top.
  EXPECT_EQ(list.Add(a, -1), 2);
  EXPECT_EQ(list.Top(), a);
  EXPECT_TRUE(Active(a));
  EXPECT_FALSE(Active(c));

  // Inserting at the bottom does not change the top.
  auto* d = new Probe("d");
  EXPECT_EQ(list.Add(d, 0), 0);
  EXPECT_TRUE(Active(a));
  EXPECT_FALSE(Active(d));
  EXPECT_EQ(list.Add(nullptr, -1), -1);
}

// Unlike Add, Swap and Move, a removal activates nothing: a lost its active state when b was added
// above it and does not get it back.
TEST_F(GadgetListTest, RemovingTheTopLeavesTheNewTopInactive) {
  auto* a = new Probe("a");
  auto* b = new Probe("b");
  list.Add(a, -1);
  list.Add(b, -1);
  EXPECT_TRUE(list.RemoveAt(-1));
  EXPECT_EQ(list.Top(), a);
  EXPECT_FALSE(Active(a));
  EXPECT_FALSE(list.RemoveAt(5));
  delete b;  // removed gadgets are the caller's again
}

TEST_F(GadgetListTest, SwapAndMoveActivateWhatEndsOnTop) {
  auto* a = new Probe("a");
  auto* b = new Probe("b");
  auto* c = new Probe("c");
  list.Add(a, -1);
  list.Add(b, -1);
  list.Add(c, -1);
  // a, b, c becomes c, b, a.
  EXPECT_TRUE(list.Swap(0, 2));
  EXPECT_EQ(list.Top(), a);
  EXPECT_TRUE(Active(a));
  EXPECT_FALSE(Active(c));
  EXPECT_FALSE(list.Swap(0, 3));

  // The destination comes first: c moves from index 0 to 9, which is cut to 2, giving b, a, c.
  EXPECT_EQ(list.Move(9, 0), 2);  // clamped to the last index
  EXPECT_EQ(list.Top(), c);
  EXPECT_TRUE(Active(c));
}

TEST_F(GadgetListTest, DeleteDestroysEvenWhenNotListed) {
  auto* stray = new Probe("stray");
  EXPECT_TRUE(list.Delete(stray));
  EXPECT_EQ(g_events, std::vector<std::string>{"destroy stray"});
  EXPECT_FALSE(list.Delete(nullptr));
}

TEST_F(GadgetListTest, DeadGadgetIsDrawnThatFrameAndSweptAtTheNextUpdate) {
  auto* a = new Probe("a");
  auto* b = new Probe("b");
  a->killInUpdate = true;
  list.Add(a, -1);
  list.Add(b, -1);
  list.Update(16);
  list.Draw2D(nullptr);  // a is dead but still listed: its mask is cleared, so it draws nothing
  EXPECT_EQ(list.GetCount(), 2);
  // The sweep runs before the updates, so "destroy a" is logged ahead of the second "update b".
  list.Update(16);
  EXPECT_EQ(list.GetCount(), 1);
  EXPECT_EQ(g_events, (std::vector<std::string>{"update a", "update b", "draw b", "destroy a", "update b"}));
}

TEST_F(GadgetListTest, GadgetAddedDuringUpdateWaitsForTheNextFrame) {
  auto* a = new Probe("a");
  auto* late = new Probe("late");
  a->list = &list;
  a->addInUpdate = late;
  list.Add(a, -1);
  list.Update(16);
  EXPECT_EQ(g_events, std::vector<std::string>{"update a"});
  // Without this, a would add late again on the next update too.
  a->addInUpdate = nullptr;
  list.Update(16);
  EXPECT_EQ(g_events, (std::vector<std::string>{"update a", "update a", "update late"}));
}

// The bottom probe takes messages as well, so a message passed on down the list would show up as
// an extra event.
TEST_F(GadgetListTest, MessagesReachOnlyTheTop) {
  const UINT kDestroy = 0x0002, kLButtonDown = 0x0201;
  struct Case {
    DWORD mask;
    LRESULT handlerResult;
    UINT message;
    LRESULT expected;
    bool heard;
  } cases[] = {
      {GADGET_UPDATE, 0, kLButtonDown, 1, false},    // no message bit: everything passes
      {GADGET_MESSAGES, 0, kLButtonDown, 0, true},   // consumed
      {GADGET_MESSAGES, 1, kLButtonDown, 1, true},   // declined
      {GADGET_MESSAGES, 0, kDestroy, 1, true},       // a destroy is never reported as consumed
  };
  for (const Case& c : cases) {
    IGadgetList l;
    auto* bottom = new Probe("bottom");
    auto* top = new Probe("top", c.mask);
    top->result = c.handlerResult;
    l.Add(bottom, -1);
    l.Add(top, -1);
    // Drops what the previous case logged, so the count below covers this dispatch alone.
    g_events.clear();
    EXPECT_EQ(l.DispatchMessage(nullptr, c.message, 0, 0), c.expected) << c.mask << " " << c.message;
    EXPECT_EQ(g_events.size(), c.heard ? 1u : 0u);
  }
  IGadgetList empty;
  EXPECT_EQ(empty.DispatchMessage(nullptr, kLButtonDown, 0, 0), 1);
}

TEST_F(GadgetListTest, TopThatKillsItselfOnAMessageIsDeletedAtOnce) {
  auto* a = new Probe("a");
  auto* b = new Probe("b");
  b->killOnMessage = true;
  list.Add(a, -1);
  list.Add(b, -1);
  // The handler's 0 is still returned although its gadget is gone, and no Update is needed for the
  // deletion.
  EXPECT_EQ(list.DispatchMessage(nullptr, 0x0201, 0, 0), 0);
  EXPECT_EQ(list.GetCount(), 1);
  EXPECT_EQ(g_events.back(), "destroy b");
}

TEST_F(GadgetListTest, LaterGadgetsDrawNearerInTheLayers) {
  std::vector<Probe*> probes;
  for (int i = 0; i < 20; ++i) {
    // Every other gadget skips the layer; the depth still steps for it.
    probes.push_back(new Probe("g", i % 2 ? GADGET_LAYER1 : GADGET_LAYER0));
    list.Add(probes.back(), -1);
  }
  list.Draw3D(GADGET_LAYER1);
  ASSERT_EQ(probes[19]->depths.size(), 1u);
  // The depth starts at 0.99999 and falls by 0.001 per list position: 0.99999 - 19 * 0.001 =
  // 0.98099. Counting only the ten gadgets in this layer would give 0.99099.
  EXPECT_NEAR(probes[19]->depths[0], 0.98099f, 1e-5);
  EXPECT_TRUE(probes[0]->depths.empty());
  EXPECT_FLOAT_EQ(probes[1]->depths[0], 0.99999f - 0.001f);
}

TEST_F(GadgetListTest, FreeDestroysEveryGadgetAndTheListStaysUsable) {
  list.Add(new Probe("a"), -1);
  list.Add(new Probe("b"), -1);
  EXPECT_TRUE(list.Free());
  // Gadgets are destroyed from the bottom up.
  EXPECT_EQ(g_events, (std::vector<std::string>{"destroy a", "destroy b"}));
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.Add(new Probe("c"), -1), 0);
}

TEST(Gadget3D, SingleCoordinateSettersKeepTheOthers) {
  IGadget3D g;
  Vec3 p;
  p.x = 1;
  p.y = 2;
  p.z = 3;
  g.SetPos(&p);
  EXPECT_TRUE(g.SetY(7));
  EXPECT_EQ(g.GetX(), 1.0f);
  EXPECT_EQ(g.GetY(), 7.0f);
  EXPECT_EQ(g.GetZ(), 3.0f);
  // A null target is refused by the return value.
  EXPECT_FALSE(g.GetPos(nullptr));
  g.Reset();
  EXPECT_EQ(g.GetY(), 0.0f);
  EXPECT_EQ(g.IsVisible(), 1);
}

}  // namespace
