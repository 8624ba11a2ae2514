// Battle event scripts: scenario scripts queued by the battle and run at its next 2D pass over
// the frozen, hidden battle screen, with completion callbacks when the last has returned.
#include <cstdlib>
#include <cstring>

#include "battle/battle_modes.h"
#include "battle/screen/screen_group.h"
#include "core/app_globals.h"
#include "core/files.h"
#include "core/log.h"
#include "core/util.h"
#include "media/sprite.h"
#include "platform/sys/text.h"
#include "scenario/adventure_state.h"
#include "scenario/scenario_calls.h"

namespace {

// Runs scenario scripts for the battle while its screen is suspended. QueueBattleScript puts a
// record on the script stack and any callback on a second stack; PumpBattleScripts takes the last
// queued record first and starts at most one script per call. Once the stack is empty, Finish
// brings back screen and cursor and runs the callbacks. The script stack's tag is 1 until its
// first script has started, and the screen group's tag keeps the cursor state meanwhile.
constexpr DWORD kNoCursorState = 0x7fffffff;

struct BattleScriptRecord {
  char file[32];
  char label[32];
  int32_t selectValue;
};

struct BattleCallbackRecord {
  void (*function)(intptr_t);
  intptr_t parameter;
};

PtrStack* NewStack() {
  PtrStack* s = new (std::nothrow) PtrStack;
  if (s) SetBattleStackRelease(s);
  return s;
}

void StoreCursorState() {
  ISprite* cursor = g_BattleObject->cursorSprite;
  if (!cursor) {
    g_ScreenGroup.SetTag(kNoCursorState);
    return;
  }
  // Bit 16 holds visible and bit 0 animating, so a visible, animated cursor is stored as 0x10001.
  // No combination equals kNoCursorState.
  g_ScreenGroup.SetTag((cursor->IsVisible() ? 1u << 16 : 0u) | (cursor->IsAnimating() ? 1u : 0u));
  cursor->SetVisible(0);
  cursor->SetAnimating(0);
}

void RestoreCursorState() {
  ISprite* cursor = g_BattleObject->cursorSprite;
  const DWORD state = g_ScreenGroup.GetTag();
  if (!cursor || state == kNoCursorState) return;
  cursor->SetVisible((state >> 16) & 1);
  cursor->SetAnimating(state & 1);
}

BOOL Finish() {
  BattleObject* b = g_BattleObject;
  SetSpriteTextureMode(b->realTime3D);
  g_ScreenGroup.Resume();
  if (g_ScreenGroup.GetTag() != kNoCursorState) {
    RestoreCursorState();
    g_ScreenGroup.SetTag(kNoCursorState);
  }
  SafeDestroy(&b->scriptStack);
  if (PtrStack* callbacks = b->callbackStack) {
    // Both stacks leave the battle object before the callbacks run, so a callback that queues
    // another script starts fresh stacks and does not add to the one being emptied.
    b->callbackStack = nullptr;
    while (callbacks->GetCount() > 0) {
      BattleCallbackRecord* r = static_cast<BattleCallbackRecord*>(callbacks->GetAt(callbacks->GetCount() - 1));
      // Copied because RemoveAt frees the record, and removed before the call so that it cannot
      // run twice.
      BattleCallbackRecord copy = *r;
      callbacks->RemoveAt(callbacks->GetCount() - 1);  // frees the record
      if (copy.function) copy.function(copy.parameter);
    }
    callbacks->Destroy();
  }
  return TRUE;
}

}  // namespace

void CopyBattleName(char* out, const char* text) {
  size_t n = 0;
  while (text[n] && n < BATTLE_NAME_MAX) {
    // A double-byte character counts as one step of two. If it starts at byte 30 it would end at
    // 32, past the limit of 31, so the name is cut to 30 bytes.
    const size_t step = IsDBCSLeadByte((BYTE)text[n]) && text[n + 1] ? 2 : 1;
    if (n + step > BATTLE_NAME_MAX) break;
    n += step;
  }
  std::memcpy(out, text, n);
  out[n] = 0;
  if (text[n]) WriteLog("battle: the name %s is cut to %d characters.", text, BATTLE_NAME_MAX);
}

BOOL QueueBattleScript(const char* file, const char* label, void (*callback)(intptr_t), intptr_t parameter,
                       int32_t selectValue) {
  BattleObject* b = g_BattleObject;
  if (!b || !file || !label || !*label) return FALSE;
  if (!b->scriptStack) {
    b->scriptStack = NewStack();
    if (!b->scriptStack) return FALSE;
    b->scriptStack->SetTag(1);
  }
  BattleScriptRecord* r = static_cast<BattleScriptRecord*>(std::calloc(1, sizeof(BattleScriptRecord)));
  if (!r) return FALSE;
  CopyBattleName(r->file, file);
  CopyBattleName(r->label, label);
  r->selectValue = selectValue;
  if (callback) {
    if (!b->callbackStack) b->callbackStack = NewStack();
    BattleCallbackRecord* c = static_cast<BattleCallbackRecord*>(std::calloc(1, sizeof(BattleCallbackRecord)));
    if (!b->callbackStack || !c) {
      std::free(c);
      std::free(r);
      return FALSE;
    }
    c->function = callback;
    c->parameter = parameter;
    // A record belongs to its stack only after Add succeeds; until then each failure path must
    // free it here.
    if (b->callbackStack->Add(c) < 0) {
      std::free(c);
      std::free(r);
      return FALSE;
    }
  }
  if (b->scriptStack->Add(r) < 0) {
    std::free(r);
    return FALSE;
  }
  return TRUE;
}

BOOL PumpBattleScripts(BOOL start, int phase) {
  BattleObject* b = g_BattleObject;
  if (!b || !b->scriptStack || g_GameMode != MODE_BATTLE) return TRUE;
  const bool cursorStored = g_ScreenGroup.GetTag() != kNoCursorState;
  if (phase == 1 || phase == 2) {
    // The screens are resumed first so that each phase sets its own suspension: phase 1 freezes
    // them for the stage passes, phase 2 suspends them fully again and hides the cursor.
    g_ScreenGroup.Resume();
    const int32_t flags = phase == 1 ? SCREEN_FREEZE : -1;
    g_ScreenGroup.Suspend(flags, flags, flags);
    if (cursorStored && b->cursorSprite) {
      if (phase == 1) {
        RestoreCursorState();
      } else {
        b->cursorSprite->SetVisible(0);
        b->cursorSprite->SetAnimating(0);
      }
    }
    return TRUE;
  }
  if (phase != 0) return TRUE;
  // A nonzero start launches nothing: it returns FALSE while records wait and otherwise finishes.
  if (start) return b->scriptStack->GetCount() > 0 ? FALSE : Finish();
  PtrStack* stack = b->scriptStack;
  while (stack->GetCount() > 0) {
    BattleScriptRecord* r = static_cast<BattleScriptRecord*>(stack->GetAt(stack->GetCount() - 1));
    BattleScriptRecord record = *r;
    stack->RemoveAt(stack->GetCount() - 1);  // frees the record
    const char* path = record.file[0] ? ResolvePath(5, record.file) : nullptr;
    // A script that cannot be started is dropped and the next one tried; if none starts, the loop
    // ends in Finish.
    if (!ExecScript(path, record.label)) continue;
    SetSpriteTextureMode(0);
    if (record.selectValue != 0x7fffffff) g_ScriptVars[VAR_SELECT] = (WORD)record.selectValue;
    // Only the first script of a stack suspends the screen and stores the cursor. Storing again
    // for the second would record the cursor as already hidden, and Finish would leave it so.
    if (stack->GetTag() == 1) {
      g_ScreenGroup.Resume();
      g_ScreenGroup.Suspend(-1, -1, -1);
      StoreCursorState();
      stack->SetTag(0);
    }
    return FALSE;
  }
  return Finish();
}
