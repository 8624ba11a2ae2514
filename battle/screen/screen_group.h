// The screen element group: the register of the battle screen's sprites, list menus and framed
// windows, which hides and freezes all of them at once while a battle script runs.
#pragma once

#include "core/object.h"
#include "platform/sys/types.h"
#include "ui/menu.h"

class ISprite;

enum : int {
  SCREEN_LIST_SPRITES = 0,
  SCREEN_LIST_MENUS = 1,
  SCREEN_LIST_FRAMES = 2,
  SCREEN_LIST_COUNT = 3,
};

// Bits of the suspend flag words.
enum : int32_t {
  SCREEN_HIDE = 0x1,    // sprites, menus and frames
  SCREEN_FREEZE = 0x2,  // sprites stop animating, menus are disabled
};

class IScreenGroup : public IObject {
 public:
  IScreenGroup();
  ~IScreenGroup() override;

  BOOL Free() override;   // drops the saved states unrestored and empties the lists
  BOOL Reset() override;  // also returns the lists' storage
  void Destroy() override { delete this; }

  // Index in the list, -1 when the list refused; 0 for a bad list number or a null element.
  int Add(int list, void* element);
  BOOL Remove(int list, void* element);
  BOOL Sort();
  BOOL Suspend(int32_t spriteFlags, int32_t menuFlags, int32_t frameFlags);
  BOOL Resume();  // 1 when anything had been saved

  int AddSprite(ISprite* s) { return Add(SCREEN_LIST_SPRITES, s); }
  BOOL RemoveSprite(ISprite* s) { return Remove(SCREEN_LIST_SPRITES, s); }
  int AddMenu(IMenu* m) { return Add(SCREEN_LIST_MENUS, m); }
  BOOL RemoveMenu(IMenu* m) { return Remove(SCREEN_LIST_MENUS, m); }
  int AddFrame(IFrame* f) { return Add(SCREEN_LIST_FRAMES, f); }
  BOOL RemoveFrame(IFrame* f) { return Remove(SCREEN_LIST_FRAMES, f); }

  // Create and register; the registration result is not checked, so an element the group
  // could not take is still returned.
  ISprite* LoadSprite(const char* name);
  ISprite* CopySprite(ISprite* sprite);
  BOOL FreeSprite(ISprite* sprite);
  BOOL FreeSpriteRef(ISprite** sprite);
  IMenu* NewMenu(HWND parent, LONG x, LONG y, LONG widthChars, LONG rows, LONG count,
                 const MenuItem* items, MenuHandler handler);
  BOOL DeleteMenu(IMenu* menu);
  BOOL DeleteMenuRef(IMenu** menu);
  IFrame* NewFrame(LONG x, LONG y, LONG width, LONG height);
  BOOL DeleteFrame(IFrame* frame);
  BOOL DeleteFrameRef(IFrame** frame);

  BOOL IsSuspended() const;

  PtrArray lists[SCREEN_LIST_COUNT];  // pointers not owned
  DWORD sorted[SCREEN_LIST_COUNT];    // 1 while the list is in ascending pointer order
  // Index-aligned with the lists while suspended: visible/shown, and animating/enabled.
  DWORD* savedFirst[SCREEN_LIST_COUNT];
  DWORD* savedSecond[2];
  int savedCount[SCREEN_LIST_COUNT];
  int32_t suspendFlags[SCREEN_LIST_COUNT];  // of the last Suspend; -1 after construction

 private:
  void DropSaved();
  // Resume, then the change, then Suspend again with the stored words when anything was saved.
  template <class Change>
  auto AroundResume(Change change);
};

extern IScreenGroup g_ScreenGroup;

BOOL ScreenGroup_FreeSprite(ISprite** sprite);
BOOL ScreenGroup_DeleteMenu(IMenu** menu);
BOOL ScreenGroup_DeleteFrame(IFrame** frame);
