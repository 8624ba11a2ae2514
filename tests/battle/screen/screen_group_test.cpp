// The screen element group: what Suspend and Resume do to sprites, menus and frames under each
// flag word, elements added while suspended, and the sorted and linear searches of Remove.
#include <cstdint>

#include "testkit/sprite_writer.h"
#include "tests/battle/screen/fixture.h"
#include "ui/menu.h"

namespace {

char kRow[] = "Row";

class ScreenGroupTest : public ScreenTest {
 protected:
  void SetUp() override {
    Open(32);
    testkit::SpriteWriter w;
    w.Image("dot.bmp", 0);
    w.Frame({0, 1, 0, 0, 4, 4, 0, 0}).Frame({0, 2, 4, 0, 4, 4, 0, 0});
    w.Anim("SPIN", "s50p1-2");
    testkit::SpritePicture p;
    p.width = 8, p.height = 4;
    p.pixels.assign(32, 0xFF8040);
    w.Picture("dot.bmp", p);
    ASSERT_TRUE(w.WriteAll(testkit::GameDir() + "/sprite", "dot.spk"));
  }
  ISprite* Sprite(bool visible, bool animating) {
    ISprite* s = g_ScreenGroup.LoadSprite("dot.spk");
    EXPECT_NE(s, nullptr);
    if (!s) return nullptr;
    EXPECT_TRUE(s->SetAnimation("SPIN", SPRITE_LOOP, 0));
    s->SetVisible(visible);
    s->SetAnimating(animating);
    return s;
  }
  IMenu* Menu() {
    MenuItem item;
    MenuItem_InitText(&item, kRow);
    return g_ScreenGroup.NewMenu(window_, 300, 100, 8, 1, 1, &item, [](IMenu*, int, int, UINT_PTR) { return TRUE; });
  }
  static bool Enabled(IMenu* m) { return IsWindowEnabled(m->listWindow) != 0; }
};

// Expected states of the fixture's elements: sprites (visible, animating) A (1, 1), B (0, 1),
// C (1, 0); frames F shown, G hidden; menu M (enabled, shown).
struct GroupCase {
  int32_t s, m, f;
  int a[2], b[2], c[2];
  int frameF, frameG;
  int menu[2];
};

TEST_F(ScreenGroupTest, SuspendAppliesItsFlagWordsAndResumeRestoresTheSavedStates) {
  const GroupCase cases[] = {
      {-1, -1, -1, {0, 0}, {0, 0}, {0, 0}, 0, 0, {0, 0}},
      {2, 2, 2, {1, 0}, {0, 0}, {1, 0}, 1, 0, {0, 0}},
      {1, 1, 1, {0, 1}, {0, 1}, {0, 0}, 0, 0, {1, 0}},
      {0, 0, 0, {1, 1}, {0, 1}, {1, 0}, 1, 0, {1, 1}},
  };
  ISprite* a = Sprite(true, true);
  ISprite* b = Sprite(false, true);
  ISprite* c = Sprite(true, false);
  IFrame* f = g_ScreenGroup.NewFrame(10, 10, 4, 1);
  IFrame* g = g_ScreenGroup.NewFrame(10, 100, 4, 1);
  IMenu* m = Menu();
  ASSERT_TRUE(a && b && c && f && g && m);
  g->SetShown(FALSE);
  ASSERT_TRUE(Enabled(m));
  ASSERT_TRUE(m->frame.IsShown());

  for (const GroupCase& k : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << k.s << ", " << k.m << ", " << k.f);
    ASSERT_TRUE(g_ScreenGroup.Suspend(k.s, k.m, k.f));
    EXPECT_TRUE(g_ScreenGroup.IsSuspended());
    EXPECT_EQ(!!a->IsVisible(), k.a[0]);
    EXPECT_EQ(!!a->IsAnimating(), k.a[1]);
    EXPECT_EQ(!!b->IsVisible(), k.b[0]);
    EXPECT_EQ(!!b->IsAnimating(), k.b[1]);
    EXPECT_EQ(!!c->IsVisible(), k.c[0]);
    EXPECT_EQ(!!c->IsAnimating(), k.c[1]);
    EXPECT_EQ(!!f->IsShown(), k.frameF);
    EXPECT_EQ(!!g->IsShown(), k.frameG);
    EXPECT_EQ(Enabled(m), !!k.menu[0]);
    EXPECT_EQ(!!m->frame.IsShown(), k.menu[1]);

    EXPECT_TRUE(g_ScreenGroup.Resume());
    EXPECT_FALSE(g_ScreenGroup.IsSuspended());
    // Exactly what ran or showed before comes back; a hidden sprite and frame stay hidden, and a
    // menu hidden by being disabled is shown again.
    EXPECT_TRUE(a->IsVisible() && a->IsAnimating());
    EXPECT_TRUE(!b->IsVisible() && b->IsAnimating());
    EXPECT_TRUE(c->IsVisible() && !c->IsAnimating());
    EXPECT_TRUE(f->IsShown());
    EXPECT_FALSE(g->IsShown());
    EXPECT_TRUE(Enabled(m));
    EXPECT_TRUE(m->frame.IsShown());
    // The flag words are kept after Resume.
    EXPECT_EQ(g_ScreenGroup.suspendFlags[0], k.s);
  }
}

TEST_F(ScreenGroupTest, ResumeWithoutSuspendAndSuspendOfEmptyListsSaveNothing) {
  EXPECT_FALSE(g_ScreenGroup.Resume());
  EXPECT_TRUE(g_ScreenGroup.Suspend(-1, -1, -1));
  EXPECT_FALSE(g_ScreenGroup.IsSuspended());
  ISprite* a = Sprite(true, true);
  EXPECT_FALSE(g_ScreenGroup.Resume());
  EXPECT_TRUE(a->IsVisible() && a->IsAnimating());
}

TEST_F(ScreenGroupTest, AnElementAddedWhileSuspendedIsFrozenAtOnceAndComesBackOnResume) {
  ISprite* a = Sprite(true, true);
  ASSERT_TRUE(g_ScreenGroup.Suspend(-1, -1, -1));
  ISprite* d = LoadSprite("dot.spk", 1);
  ASSERT_TRUE(d);
  ASSERT_TRUE(d->SetAnimation("SPIN", SPRITE_VISIBLE | SPRITE_ANIMATING | SPRITE_LOOP, 0));
  EXPECT_EQ(g_ScreenGroup.AddSprite(d), 1);
  EXPECT_FALSE(d->IsVisible());
  EXPECT_FALSE(d->IsAnimating());
  EXPECT_TRUE(g_ScreenGroup.IsSuspended());

  // A frame made while suspended is hidden by the Add itself.
  IFrame* f = g_ScreenGroup.NewFrame(0, 0, 2, 1);
  ASSERT_TRUE(f);
  EXPECT_FALSE(f->IsShown());

  // Removing an element that is not registered changes nothing and keeps the group suspended.
  IFrame stray;
  EXPECT_FALSE(g_ScreenGroup.RemoveFrame(&stray));
  EXPECT_TRUE(g_ScreenGroup.IsSuspended());
  EXPECT_FALSE(a->IsVisible());

  // A registered removal keeps the group suspended with the others still hidden.
  EXPECT_TRUE(g_ScreenGroup.FreeSpriteRef(&a));
  EXPECT_EQ(a, nullptr);
  EXPECT_TRUE(g_ScreenGroup.IsSuspended());
  EXPECT_FALSE(d->IsVisible());

  EXPECT_TRUE(g_ScreenGroup.Resume());
  EXPECT_TRUE(d->IsVisible() && d->IsAnimating());
  EXPECT_TRUE(f->IsShown());
}

TEST_F(ScreenGroupTest, BadArgumentsAreRefused) {
  IFrame f;
  EXPECT_EQ(g_ScreenGroup.Add(3, &f), 0);
  EXPECT_EQ(g_ScreenGroup.Add(-1, &f), 0);
  EXPECT_EQ(g_ScreenGroup.Add(0, nullptr), 0);
  EXPECT_FALSE(g_ScreenGroup.Remove(3, &f));
  EXPECT_FALSE(g_ScreenGroup.Remove(2, nullptr));
  EXPECT_EQ(g_ScreenGroup.lists[2].GetCount(), 0);
  EXPECT_FALSE(g_ScreenGroup.FreeSprite(nullptr));
  EXPECT_FALSE(g_ScreenGroup.DeleteMenu(nullptr));
  EXPECT_FALSE(g_ScreenGroup.DeleteFrame(nullptr));
  EXPECT_EQ(g_ScreenGroup.CopySprite(nullptr), nullptr);
  EXPECT_EQ(g_ScreenGroup.LoadSprite("missing.spk"), nullptr);
  EXPECT_EQ(g_ScreenGroup.lists[0].GetCount(), 0);
}

TEST_F(ScreenGroupTest, AllTenFrameSlotsTakenGivesNoFrame) {
  IFrame* frames[FRAME_SLOT_COUNT];
  for (IFrame*& f : frames) ASSERT_NE(f = g_ScreenGroup.NewFrame(0, 0, 1, 1), nullptr);
  EXPECT_EQ(g_ScreenGroup.NewFrame(0, 0, 1, 1), nullptr);
  EXPECT_EQ(g_ScreenGroup.lists[2].GetCount(), FRAME_SLOT_COUNT);
  EXPECT_TRUE(ScreenGroup_DeleteFrame(&frames[0]));
  EXPECT_EQ(frames[0], nullptr);
  EXPECT_NE(g_ScreenGroup.NewFrame(0, 0, 1, 1), nullptr);
}

TEST_F(ScreenGroupTest, SortOrdersByTheWholeUnsignedPointerAndRemoveSearchesBinaryThenLinearly) {
  // Never dereferenced while the group is not suspended. A signed 32-bit comparison would put
  // 0x80000000 first and confuse the two values that share their low half.
  void* const p[] = {(void*)(uintptr_t)0x100000010ull, (void*)(uintptr_t)0x80000000ull,
                     (void*)(uintptr_t)0x10ull, (void*)(uintptr_t)0x7FFFFFF0ull};
  for (void* e : p) g_ScreenGroup.Add(SCREEN_LIST_FRAMES, e);
  EXPECT_EQ(g_ScreenGroup.sorted[SCREEN_LIST_FRAMES], 0u);
  g_ScreenGroup.Sort();
  EXPECT_EQ(g_ScreenGroup.sorted[SCREEN_LIST_FRAMES], 1u);
  PtrArray& l = g_ScreenGroup.lists[SCREEN_LIST_FRAMES];
  ASSERT_EQ(l.GetCount(), 4);
  EXPECT_EQ(l.GetAt(0), p[2]);
  EXPECT_EQ(l.GetAt(1), p[3]);
  EXPECT_EQ(l.GetAt(2), p[1]);
  EXPECT_EQ(l.GetAt(3), p[0]);

  // Binary search: an element moved out of its place behind the group's back is not found.
  l.Swap(0, 3);
  EXPECT_FALSE(g_ScreenGroup.Remove(SCREEN_LIST_FRAMES, p[2]));
  EXPECT_EQ(l.GetCount(), 4);
  // Adding clears the mark: the same removal now searches linearly and succeeds.
  g_ScreenGroup.Add(SCREEN_LIST_FRAMES, (void*)(uintptr_t)0x20);
  EXPECT_EQ(g_ScreenGroup.sorted[SCREEN_LIST_FRAMES], 0u);
  EXPECT_TRUE(g_ScreenGroup.Remove(SCREEN_LIST_FRAMES, p[2]));
  EXPECT_EQ(l.GetCount(), 4);

  // Sorted again, every element is found by the binary search.
  g_ScreenGroup.Sort();
  for (void* e : {p[0], p[1], p[3]}) EXPECT_TRUE(g_ScreenGroup.Remove(SCREEN_LIST_FRAMES, e));
  g_ScreenGroup.Free();  // the stand-in pointers must not reach the frame system
}

TEST_F(ScreenGroupTest, CopiesAreRegisteredAndClearLeavesElementsAlone) {
  ISprite* a = Sprite(true, true);
  ISprite* copy = g_ScreenGroup.CopySprite(a);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, a);
  EXPECT_EQ(g_ScreenGroup.lists[0].GetCount(), 2);
  // Clearing the group only forgets its elements: both sprites stay live.
  EXPECT_TRUE(g_ScreenGroup.Clear());
  EXPECT_EQ(g_ScreenGroup.lists[0].GetCount(), 0);
  EXPECT_NE(a->file, nullptr);
  EXPECT_NE(copy->file, nullptr);
}

}  // namespace
