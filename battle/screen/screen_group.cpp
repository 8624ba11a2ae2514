// The screen element group: registration, suspend and resume of sprites, menus and frames.
#include "battle/screen/screen_group.h"

#include <cstdint>
#include <new>

#include "core/util.h"
#include "media/sprite.h"
#include "platform/win/win.h"
#include "ui/frame.h"
#include "ui/menu.h"

// Registers sprites, menus and frames in three pointer lists and can hide or freeze them together,
// then put them back as they were. Suspend records states in arrays indexed like the lists while
// it changes the elements; Resume writes the states back and drops the arrays. Because the arrays
// follow list positions, Add, Remove and Sort go through AroundResume, which lifts a suspension
// for the change and then renews it. The create and free helpers pair an element's lifetime with
// its registration.
IScreenGroup g_ScreenGroup;

namespace {

// Pointers compare as unsigned pointer-sized values: 32-bit signed comparison would cut them.
int ComparePointerKey(PtrElem key, const PtrElem* element) {
  const uintptr_t a = (uintptr_t)key, b = (uintptr_t)*element;
  return a < b ? -1 : a > b ? 1 : 0;
}
int ComparePointerKeyEqual(PtrElem key, const PtrElem* element) { return key == *element ? 0 : 1; }
int ComparePointers(const PtrElem* a, const PtrElem* b) { return ComparePointerKey(*a, b); }

bool ValidList(int list) { return list >= 0 && list < SCREEN_LIST_COUNT; }

// The ...Ref forms: free the pointed-to element and null the pointer when that succeeded.
template <class T, class Free>
BOOL FreeAndNull(T** p, Free free) {
  if (!p) return FALSE;
  const BOOL ok = free(*p);
  if (ok) *p = nullptr;
  return ok;
}

}  // namespace

IScreenGroup::IScreenGroup() {
  for (int i = 0; i < SCREEN_LIST_COUNT; ++i) {
    sorted[i] = 0;
    savedFirst[i] = nullptr;
    savedCount[i] = 0;
    suspendFlags[i] = -1;
  }
  savedSecond[0] = savedSecond[1] = nullptr;
}

IScreenGroup::~IScreenGroup() { Close(); }

// The suspendFlags are left alone, since AroundResume needs them after Resume has dropped the
// arrays.
void IScreenGroup::DropSaved() {
  for (int i = 0; i < SCREEN_LIST_COUNT; ++i) {
    delete[] savedFirst[i];
    savedFirst[i] = nullptr;
    savedCount[i] = 0;
  }
  for (DWORD*& s : savedSecond) {
    delete[] s;
    s = nullptr;
  }
}

// The saved arrays themselves are the mark of a suspension, so a Suspend while all three lists
// were empty does not count as one.
BOOL IScreenGroup::IsSuspended() const {
  for (DWORD* s : savedFirst)
    if (s) return TRUE;
  return savedSecond[0] || savedSecond[1];
}

BOOL IScreenGroup::Free() {
  DropSaved();
  for (int i = 0; i < SCREEN_LIST_COUNT; ++i) {
    lists[i].Free();
    sorted[i] = 0;
  }
  return IObject::Free();
}

BOOL IScreenGroup::Reset() {
  for (PtrArray& l : lists) {
    l.Free();
    l.Reset();
  }
  return IObject::Reset();
}

BOOL IScreenGroup::Suspend(int32_t spriteFlags, int32_t menuFlags, int32_t frameFlags) {
  // Replaces an earlier snapshot without restoring it, so Resume has to come between two calls or
  // the states already hidden become the saved ones.
  DropSaved();
  suspendFlags[SCREEN_LIST_SPRITES] = spriteFlags;
  suspendFlags[SCREEN_LIST_MENUS] = menuFlags;
  suspendFlags[SCREEN_LIST_FRAMES] = frameFlags;

  // All arrays are allocated before an element is touched, so running out of memory here leaves
  // the elements as they were. Frames have no second array because only their shown state is
  // saved.
  for (int i = 0; i < SCREEN_LIST_COUNT; ++i) {
    const int n = lists[i].GetCount();
    if (n <= 0) continue;
    savedFirst[i] = new (std::nothrow) DWORD[(size_t)n]();
    if (i < 2) savedSecond[i] = new (std::nothrow) DWORD[(size_t)n]();
    if (!savedFirst[i] || (i < 2 && !savedSecond[i])) {
      DropSaved();
      return FALSE;
    }
    savedCount[i] = n;
  }

  for (int i = 0; i < savedCount[SCREEN_LIST_SPRITES]; ++i) {
    auto* s = static_cast<ISprite*>(lists[SCREEN_LIST_SPRITES].ElementAt(i));
    // Read before the freeze, which would otherwise be what gets saved.
    savedSecond[SCREEN_LIST_SPRITES][i] = s->IsAnimating() ? 1 : 0;
    if (spriteFlags & SCREEN_FREEZE) s->SetAnimating(FALSE);
    savedFirst[SCREEN_LIST_SPRITES][i] = s->IsVisible() ? 1 : 0;
    if (spriteFlags & SCREEN_HIDE) s->SetVisible(FALSE);
  }
  for (int i = 0; i < savedCount[SCREEN_LIST_MENUS]; ++i) {
    auto* m = static_cast<IMenu*>(lists[SCREEN_LIST_MENUS].ElementAt(i));
    // The shown state is taken before disabling hides the menu, so Resume shows a command
    // window again after a battle script.
    savedFirst[SCREEN_LIST_MENUS][i] = m->frame.IsShown() ? 1 : 0;
    savedSecond[SCREEN_LIST_MENUS][i] = m->listWindow && IsWindowEnabled(m->listWindow) ? 1 : 0;
    if (menuFlags & SCREEN_FREEZE) m->Enable(FALSE);
    if (menuFlags & SCREEN_HIDE) m->frame.SetShown(FALSE);
  }
  for (int i = 0; i < savedCount[SCREEN_LIST_FRAMES]; ++i) {
    auto* f = static_cast<IFrame*>(lists[SCREEN_LIST_FRAMES].ElementAt(i));
    savedFirst[SCREEN_LIST_FRAMES][i] = f->IsShown() ? 1 : 0;
    if (frameFlags & SCREEN_HIDE) f->SetShown(FALSE);
  }
  return TRUE;
}

BOOL IScreenGroup::Resume() {
  const BOOL any = IsSuspended();
  const int32_t sf = suspendFlags[SCREEN_LIST_SPRITES], mf = suspendFlags[SCREEN_LIST_MENUS],
                ff = suspendFlags[SCREEN_LIST_FRAMES];
  // The saved arrays were made for the lists as they were; a list never changes while they
  // exist, but the counts keep any surprise inside the arrays.
  auto count = [this](int list) { return MinInt(savedCount[list], lists[list].GetCount()); };
  if (savedFirst[SCREEN_LIST_SPRITES])
    for (int i = 0; i < count(SCREEN_LIST_SPRITES); ++i) {
      auto* s = static_cast<ISprite*>(lists[SCREEN_LIST_SPRITES].ElementAt(i));
      // Only what the flags made Suspend change is written back; with SCREEN_HIDE alone, a change
      // of animation made meanwhile is not overwritten.
      if (sf & SCREEN_FREEZE) s->SetAnimating(savedSecond[SCREEN_LIST_SPRITES][i]);
      if (sf & SCREEN_HIDE) s->SetVisible(savedFirst[SCREEN_LIST_SPRITES][i]);
    }
  if (savedFirst[SCREEN_LIST_MENUS])
    for (int i = 0; i < count(SCREEN_LIST_MENUS); ++i) {
      auto* m = static_cast<IMenu*>(lists[SCREEN_LIST_MENUS].ElementAt(i));
      if (mf & SCREEN_FREEZE) m->Enable(savedSecond[SCREEN_LIST_MENUS][i]);
      if (mf & SCREEN_HIDE) m->frame.SetShown(savedFirst[SCREEN_LIST_MENUS][i]);
    }
  if (savedFirst[SCREEN_LIST_FRAMES])
    for (int i = 0; i < count(SCREEN_LIST_FRAMES); ++i) {
      auto* f = static_cast<IFrame*>(lists[SCREEN_LIST_FRAMES].ElementAt(i));
      if (ff & SCREEN_HIDE) f->SetShown(savedFirst[SCREEN_LIST_FRAMES][i]);
    }
  DropSaved();
  return any;
}

template <class Change>
auto IScreenGroup::AroundResume(Change change) {
  // Changing a list under a live snapshot would shift states onto the wrong elements: with three
  // saved, removing the second puts the third at index 1, where the second's state lies.
  // Suspending again also applies the flags to a newly added element.
  const BOOL resumed = Resume();
  auto result = change();
  if (resumed)
    Suspend(suspendFlags[SCREEN_LIST_SPRITES], suspendFlags[SCREEN_LIST_MENUS],
            suspendFlags[SCREEN_LIST_FRAMES]);
  return result;
}

int IScreenGroup::Add(int list, void* element) {
  if (!ValidList(list) || !element) return 0;
  return AroundResume([&] {
    const int index = lists[list].Add(element);
    // Index 0 is the first element of a list, and a list of one is in order, so the flag may
    // stand.
    if (index != 0) sorted[list] = 0;
    return index;
  });
}

BOOL IScreenGroup::Remove(int list, void* element) {
  if (!ValidList(list) || !element) return FALSE;
  // Binary search needs the ascending order that the sorted flag records. The index stays valid
  // through AroundResume, since Resume does not move elements.
  const int index = sorted[list] ? lists[list].BSearch(element, ComparePointerKey)
                                 : lists[list].LFind(element, ComparePointerKeyEqual);
  if (index < 0) return FALSE;
  return AroundResume([&] { return lists[list].RemoveAt(index); });
}

BOOL IScreenGroup::Sort() {
  return AroundResume([&] {
    for (int i = 0; i < SCREEN_LIST_COUNT; ++i) {
      lists[i].Sort(ComparePointers);
      // Cleared again by Free and by an Add whose result is not 0; Remove leaves it set.
      sorted[i] = 1;
    }
    return TRUE;
  });
}

ISprite* IScreenGroup::LoadSprite(const char* name) {
  // The qualifier is needed because the member of the same name hides the free function.
  ISprite* s = ::LoadSprite(name, 1);
  if (s) AddSprite(s);
  return s;
}

ISprite* IScreenGroup::CopySprite(ISprite* sprite) {
  if (!sprite) return nullptr;
  ISprite* copy = sprite->Clone();
  if (copy) AddSprite(copy);
  return copy;
}

BOOL IScreenGroup::FreeSprite(ISprite* sprite) {
  if (!sprite) return FALSE;
  // Must come before Release: during a suspension Remove resumes the whole group first and so
  // calls into this sprite. Its result is ignored, so an unregistered sprite is released as well.
  RemoveSprite(sprite);
  sprite->Release();
  return TRUE;
}

BOOL IScreenGroup::FreeSpriteRef(ISprite** sprite) {
  return FreeAndNull(sprite, [this](ISprite* s) { return FreeSprite(s); });
}

IMenu* IScreenGroup::NewMenu(HWND parent, LONG x, LONG y, LONG widthChars, LONG rows, LONG count,
                             const MenuItem* items, MenuHandler handler) {
  IMenu* m = IMenu::New(parent, x, y, widthChars, rows, count, items, handler);
  if (m) AddMenu(m);
  return m;
}

BOOL IScreenGroup::DeleteMenu(IMenu* menu) {
  if (!menu) return FALSE;
  // As with sprites, the menu leaves the group while it still exists, because a resume inside
  // Remove may call into it.
  RemoveMenu(menu);
  IMenu::Delete(menu);
  return TRUE;
}

BOOL IScreenGroup::DeleteMenuRef(IMenu** menu) {
  return FreeAndNull(menu, [this](IMenu* m) { return DeleteMenu(m); });
}

IFrame* IScreenGroup::NewFrame(LONG x, LONG y, LONG width, LONG height) {
  IFrame* f = new (std::nothrow) IFrame();
  if (!f) return nullptr;
  if (!f->Register(x, y, width, height)) {
    // The frame is not yet in the group, so it is deleted directly rather than through
    // DeleteFrame.
    IFrame::Delete(f);
    return nullptr;
  }
  AddFrame(f);
  return f;
}

BOOL IScreenGroup::DeleteFrame(IFrame* frame) {
  if (!frame) return FALSE;
  RemoveFrame(frame);
  IFrame::Delete(frame);
  return TRUE;
}

BOOL IScreenGroup::DeleteFrameRef(IFrame** frame) {
  return FreeAndNull(frame, [this](IFrame* f) { return DeleteFrame(f); });
}

// These work on the global group and take the address of the caller's pointer, which is nulled on
// success, so a second call finds null and returns FALSE.
BOOL ScreenGroup_FreeSprite(ISprite** sprite) { return g_ScreenGroup.FreeSpriteRef(sprite); }
BOOL ScreenGroup_DeleteMenu(IMenu** menu) { return g_ScreenGroup.DeleteMenuRef(menu); }
BOOL ScreenGroup_DeleteFrame(IFrame** frame) { return g_ScreenGroup.DeleteFrameRef(frame); }
