// The result screen of a won battle: the arithmetic's lines shown three at a time in a list
// menu, each page closed by a press and release of a mouse button or Enter, then the win.
#include <cstdlib>
#include <cstring>

#include "battle/battle_units.h"
#include "battle/command.h"
#include "battle/screen/screen_group.h"
#include "core/app_globals.h"
#include "core/log.h"
#include "platform/win/win.h"

namespace {

ResultRecord* Record() {
  return g_BattleObject ? static_cast<ResultRecord*>(g_BattleObject->modeData[BATTLE_MODE_RESULT]) : nullptr;
}

// The next page of at most three lines; 0 when its menu cannot be made.
BOOL ShowPage(ResultRecord* r) {
  int n = r->lines.count - r->shown;
  if (n > RESULT_PAGE_ROWS) n = RESULT_PAGE_ROWS;
  if (n <= 0) return FALSE;
  r->menu = IMenu::New(g_hWndMain, 32, 340, 54, n, n, &r->rows[r->shown], ResultMenuEvent);
  if (!r->menu) return FALSE;
  r->shown += n;
  return TRUE;
}

bool PageKeyDown() {
  return (GetAsyncKeyState(VK_LBUTTON) & 0x8000) || (GetAsyncKeyState(VK_RBUTTON) & 0x8000) ||
         (GetAsyncKeyState(VK_RETURN) & 0x8000);
}

}  // namespace

BOOL ResultMenuEvent(IMenu*, int, int, UINT_PTR) { return TRUE; }

void ClearResult(void* data) {
  ResultRecord* r = static_cast<ResultRecord*>(data);
  if (!r) return;
  ScreenGroup_DeleteMenu(&r->menu);
  std::memset(r->rows, 0, sizeof r->rows);
  std::memset(&r->lines, 0, sizeof r->lines);
  r->shown = 0;
  r->keyDown = FALSE;
  r->showing = FALSE;
}

BOOL ResultEnter(intptr_t, intptr_t) {
  BattleObject* b = g_BattleObject;
  if (!b) return TRUE;
  ResultRecord* r = Record();
  if (!r) {
    r = static_cast<ResultRecord*>(std::calloc(1, sizeof(ResultRecord)));
    if (!r) {
      WriteLog("ResultEnter: out of memory; the battle ends without its result");
      return TRUE;
    }
    b->modeData[BATTLE_MODE_RESULT] = r;
  }
  ClearResult(r);
  int rose = MakeResultLines(&r->lines);
  for (int i = 0; i < r->lines.count; i++)
    MenuItem_Init(&r->rows[i], r->lines.texts[i], MENUITEM_DISABLED, 0xffffff, 0);
  if (r->lines.count) r->showing = ShowPage(r);
  if (rose) PlayBattleSe("se810");
  return TRUE;
}

void ResultFrame() {
  BattleObject* b = g_BattleObject;
  ResultRecord* r = Record();
  if (!b) return;
  if (r && r->showing) {
    bool down = PageKeyDown();
    if (!r->keyDown) {
      if (down) r->keyDown = TRUE;
    } else if (!down) {
      r->keyDown = FALSE;
      PlayBattleSe("se001");
      if (r->shown < r->lines.count) {
        ScreenGroup_DeleteMenu(&r->menu);
        r->showing = ShowPage(r);
      } else {
        r->showing = FALSE;
      }
    }
  }
  if (!r || !r->showing) b->endRequest = 0x10000;
}
