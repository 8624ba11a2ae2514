// The field menu: the one-row "Menu" at the top right corner, its six rows when open, and the
// request of an entry that the field frame carries out after drawing the sprites.
#include "core/app_globals.h"
#include "core/files.h"
#include "core/messages.h"
#include "core/settings.h"
#include "media/sound.h"
#include "ui/menu.h"
#include "world/field.h"

IMenu* g_FieldMenu;
MenuItem g_FieldMenuItems[1];
MenuItem g_FieldMenuItemsOpen[6];
const char* g_FieldPendingFile;
const char* g_FieldPendingLabel;

namespace {

bool g_itemsBuilt;

void BuildItems() {
  if (g_itemsBuilt) return;
  MenuItem_InitText(&g_FieldMenuItems[0], const_cast<char*>(g_MessageText[55]));
  static const int kOpen[6] = {58, 48, 56, 59, 51, 57};  // Close, Items, Status, Equipment, Change Team, Go out
  for (int i = 0; i < 6; ++i) MenuItem_InitText(&g_FieldMenuItemsOpen[i], const_cast<char*>(g_MessageText[kOpen[i]]));
  g_itemsBuilt = true;
}

}  // namespace

IMenu* Field_NewMenu(BOOL open) {
  BuildItems();
  return open ? IMenu::New(g_hWndMain, 640, 0, -1, -1, 6, g_FieldMenuItemsOpen, Field_MenuHandler)
              : IMenu::New(g_hWndMain, 640, 0, -1, 1, 1, g_FieldMenuItems, Field_MenuHandler);
}

BOOL Field_MenuHandler(IMenu* menu, int event, int, UINT_PTR) {
  BuildItems();
  if (event != MENU_LEFT_CLICK) return 1;
  const LONG sel = menu->hover, n = menu->count;
  IMenu::Delete(menu);
  if (g_FieldMenu == menu) g_FieldMenu = nullptr;
  DS_PlayFile(ResolvePath(PATH_SOUND, "se001"), (LONG)g_SoundVolume * 10000 / 100 - 10000, nullptr, nullptr);
  static const char* const kLabels[6] = {nullptr, "item", "status", "equip", "form", "evacuate"};
  switch (sel) {
    case 0: g_FieldMenu = Field_NewMenu(n <= 1); break;
    case 1:
    case 2:
    case 3:
    case 4:
      g_FieldPendingFile = "Battle";
      g_FieldPendingLabel = kLabels[sel];
      break;
    case 5:
      g_FieldPendingFile = nullptr;
      g_FieldPendingLabel = kLabels[sel];
      break;
    default: break;
  }
  return 0;
}
