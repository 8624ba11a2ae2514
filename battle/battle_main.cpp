// The battle object's life: entry by name, the mode machine, the per-frame passes and message
// handler of game mode 3, and the orderly end that hands the result to the waiting script.
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "battle/battle_calls.h"
#include "battle/battle_modes.h"
#include "battle/battle_units.h"
#include "battle/effect_calls.h"
#include "battle/screen/basic_gadgets.h"
#include "battle/screen/image_cache.h"
#include "battle/screen/screen_group.h"
#include "battle/screen/stage_gadgets.h"
#include "battle/screen/backdrop.h"
#include "battle/screen/status_gadgets.h"
#include "battle/screen/unit_gadgets.h"
#include "battle/stage.h"
#include "battle/turn.h"
#include "core/app_globals.h"
#include "core/files.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/task.h"
#include "core/util.h"
#include "media/sprite.h"
#include "media/surface.h"
#include "scenario/adventure_state.h"
#include "scenario/scenario_calls.h"
#include "world/map.h"

// Creates the one battle object, steps it through its modes and takes it down again. ExecuteBattle
// saves the shell's game mode and menu flags, enters the set-up and switches the shell to battle
// mode once that has succeeded. BattleUpdate then runs the gadgets and the current mode's frame
// routine, and BattleDraw runs the 2D pass, where queued event scripts start and a pending end
// request is carried out. EndBattle deletes the object, so the passes compare g_BattleObject with
// their own pointer after calls that may have ended the battle.
void (*g_BattleModeObserver)(int mode) = nullptr;

BOOL BattleModeEnterNop(intptr_t, intptr_t) { return TRUE; }
void BattleModeFrameNop() {}

void FillBattleModeTable(BattleObject* b, BOOL all) {
  b->enterRoutines[BATTLE_MODE_SETUP] = BattleSetupEnter;
  b->frameRoutines[BATTLE_MODE_SETUP] = BattleSetupFrame;
  if (!all) return;
  // Both lists are indexed by mode number, so their order must follow the BATTLE_MODE enum. Party
  // change has no enter work but still needs the no-op: ChangeBattleMode refuses an empty slot,
  // and the no-op's TRUE lets the change succeed.
  const BattleEnterFn enter[BATTLE_MODE_COUNT] = {
      BattleModeEnterNop, BattleSetupEnter, TurnStartEnter,    CommandEnter,      BattleModeEnterNop, PerformEnter,
      ResultEnter,        OpeningFadeEnter, OpeningFlyEnter,   OpeningSweepEnter, OpeningSkyEnter};
  const BattleFrameFn frame[BATTLE_MODE_COUNT] = {
      BattleModeFrameNop, BattleSetupFrame, TurnStartFrame,   CommandFrame,      PartyChangeFrame, PerformFrame,
      ResultFrame,        OpeningFadeFrame, OpeningFlyFrame,  OpeningSweepFrame, OpeningSkyFrame};
  for (int i = 0; i < BATTLE_MODE_COUNT; ++i) {
    b->enterRoutines[i] = enter[i];
    b->frameRoutines[i] = frame[i];
  }
  if (!b->realTime3D) {
    // Without real-time rendering the camera openings fade in instead.
    for (int i : {BATTLE_MODE_OPENING_FLY, BATTLE_MODE_OPENING_SWEEP}) {
      b->enterRoutines[i] = OpeningFadeEnter;
      b->frameRoutines[i] = OpeningFadeFrame;
    }
  }
}

BOOL ChangeBattleMode(int mode, intptr_t a, intptr_t bArg) {
  BattleObject* b = g_BattleObject;
  if (!b || mode < 0 || mode >= BATTLE_MODE_COUNT || !b->enterRoutines[mode]) {
    WriteLog("%s change mode.", "Failed");
    return FALSE;
  }
  // Mode and frame routine are set before the enter routine runs. An enter routine may change the
  // mode again itself, and setting them afterwards would overwrite that later choice.
  b->mode = mode;
  b->frame = b->frameRoutines[mode];
  if (g_BattleModeObserver) g_BattleModeObserver(mode);
  if (b->enterRoutines[mode](a, bArg)) return TRUE;
  WriteLog("%s change mode.", "Failed");
  // A refused enter must not leave its frame running without its data; an enter that moved
  // on to another mode (a refused opening goes back to the set-up) has handled itself.
  if (g_BattleObject == b && b->mode == mode) EndBattle(0, BATTLE_ERROR);
  return FALSE;
}

BOOL ExecuteBattle(int, const char* name) {
  if (g_BattleObject || !name || !*name) return FALSE;
  BattleObject* b = new (std::nothrow) BattleObject;
  if (!b) {
    WriteLog("%s execute battle.", "Failed");
    return FALSE;
  }
  g_BattleObject = b;
  // The shell's state is saved before anything can fail, because the failure path below goes
  // through EndBattle, which puts these values back.
  b->savedGameMode = (int32_t)g_GameMode;
  b->savedSaveFlag = (int32_t)g_MenuSaveEnabled;
  b->savedLoadFlag = (int32_t)g_MenuLoadEnabled;
  b->savedTitleFlag = (int32_t)g_MenuTitleEnabled;
  b->stagePasses = 1;
  b->realTime3D = !g_UseEmulation && !g_NoRendering;
  b->frameCounter = timeGetTime();
  Fx_Set3D(b->realTime3D);
  SetSpriteTextureMode(b->realTime3D);

  g_ScreenGroup.SetTag(0x7fffffff);  // no cursor state stored
  b->cursorSprite = g_ScreenGroup.LoadSprite("system.spk");
  if (b->cursorSprite) {
    b->cursorSprite->SetAnimation("CURSOR", SPRITE_LOOP, 0);
    g_ScreenGroup.Sort();
  }
  IImageGadget* marker = new (std::nothrow) IImageGadget(0);
  if (marker) {
    const Vec3 origin(0.0f, 0.0f, 0.0f);
    RECT source = {200, 160, 248, 200};
    POINT offset = {48, 40};
    // The gadget list takes the marker over only when Add returns an index of 0 or more; otherwise
    // it is still ours and is destroyed here.
    if (marker->Load(&origin, ResolvePath(3, "system.bmp"), &source, &offset) && b->gadgets.Add(marker, -1) >= 0) {
      marker->SetVisible(0);
      b->cursorImage = marker;
    } else {
      marker->Destroy();
    }
  }
  FillBattleModeTable(b, FALSE);

  // The battle's own name drops the extension; the set-up keeps the whole name for the
  // encounter file.
  const size_t length = std::strlen(name);
  b->name = static_cast<char*>(std::malloc(length + 1));
  if (b->name) {
    std::memcpy(b->name, name, length + 1);
    // Only the last dot counts, so "a.b.dat" becomes "a.b".
    if (char* dot = const_cast<char*>(FindLastChar(b->name, '.'))) *dot = 0;
  }
  if (b->name && ChangeBattleMode(BATTLE_MODE_SETUP, 0, reinterpret_cast<intptr_t>(name))) {
    // The game mode changes after the set-up has been entered, so PumpBattleScripts does nothing
    // during that enter: it returns early outside MODE_BATTLE.
    g_GameMode = MODE_BATTLE;
    g_MenuSaveEnabled = g_MenuLoadEnabled = g_MenuTitleEnabled = 0;
    POINT p;
    if (GetCursorPos(&p)) SetCursorPos(p.x, p.y);
    return TRUE;
  }
  // If ChangeBattleMode has already ended the battle, this finds no object and returns. It does
  // the work when the name could not be allocated, or when a refused enter had moved on to another
  // mode.
  EndBattle(0, BATTLE_ERROR);
  WriteLog("%s execute battle.", "Failed");
  return FALSE;
}

int BattleClampsFrameTime() { return !(g_GameMode == MODE_BATTLE && Fx_IsMoviePlaying()); }

// Without a script stack the frame runs. With records waiting the pump returns FALSE and holds the
// frame; with an emptied stack it finishes the scripts, runs their callbacks and returns TRUE.
static BOOL ComputeFrameMayRun() {
  BattleObject* b = g_BattleObject;
  return !b->scriptStack || PumpBattleScripts(1, 0);
}

void BattleUpdate(DWORD ms) {
  BattleObject* b = g_BattleObject;
  if (!b) return;
  b->frameSurface = DD_GetBackBuffer();
  b->frameMs = ms;
  b->frameCounter += 1;
  b->frameMayRun = ComputeFrameMayRun();
  if (b->frameMayRun) {
    b->gadgets.Update(ms);
    // A gadget's update may have ended the battle, which leaves b pointing at freed memory, so
    // only the pointer itself is compared. The same holds after the mode's frame below.
    if (g_BattleObject != b) return;
    b->hitDisplay.Update(ms);
    if (b->frame) b->frame();
    if (g_BattleObject != b) return;
    // Asked again because the frame routine may just have queued a script.
    b->frameMayRun = ComputeFrameMayRun();
  }
  if (b->scriptStack) PumpBattleScripts(1, 1);
  if (b->stagePasses) DrawStagePasses();
}

void BattleDraw(DWORD ms) {
  BattleObject* b = g_BattleObject;
  if (!b) return;
  b->frameSurface = DD_GetBackBuffer();
  b->frameMs = ms;
  b->gadgets.Draw2D(b->frameSurface);
  if (g_BattleObject != b) return;
  if (b->scriptStack) PumpBattleScripts(1, 2);
  // With start 0 the pump really starts the next script and returns FALSE, so the hit display and
  // the end request wait until the stack is used up.
  if (!b->scriptStack || PumpBattleScripts(0, 0)) {
    if (g_BattleObject != b) return;
    b->hitDisplay.Draw2D(b->frameSurface);
    if (b->endRequest) {
      SnapshotScreen(b->frameSurface);
      // The request packs keep into the low 16 bits and the result into the high ones: 0x00010001
      // means keep 1 and result 1, BATTLE_WIN. The snapshot comes first because EndBattle deletes
      // b and with it the surface pointer.
      EndBattle((int)(b->endRequest & 0xFFFF), (int)(b->endRequest >> 16));
      return;
    }
  }
  // Cleared at the end of the draw, so the update and draw that follow a reactivation can both see
  // the flag.
  if (g_BattleObject == b) b->reactivated = 0;
}

LRESULT BattleOnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  BattleObject* b = g_BattleObject;
  if (!b) return 1;
  // A return of 0 means the message has been used up, and the gadgets get the first chance at it.
  // A return of 1 hands it back to the caller.
  if (b->gadgets.DispatchMessage(window, message, wParam, lParam) == 0) return 0;
  switch (message) {
    case WM_DESTROY:
      EndBattle(0, BATTLE_ERROR);
      return 1;
    case WM_ACTIVATEAPP:
      if (wParam) b->reactivated = 1;
      return 1;
    case WM_MOUSEMOVE: {
      const bool pointer = b->mode == BATTLE_MODE_COMMAND || b->mode == BATTLE_MODE_RESULT;
      // A null cursor hides the system pointer, so it shows only during command input and the
      // result.
      SetCursor(pointer ? LoadCursorA(g_hInstance, MAKEINTRESOURCEA(123)) : nullptr);
      return 0;
    }
    default: return 1;
  }
}

// The mode's own clean-up, then its block is freed and the slot cleared in the same step.
static void FreeModeData(BattleObject* b, int mode) {
  void* data = b->modeData[mode];
  if (!data) return;
  // The slot is emptied before the clean-up runs, so a nested call for the same mode finds nothing
  // to free twice.
  b->modeData[mode] = nullptr;
  switch (mode) {
    case BATTLE_MODE_SETUP: {
      BattleSetupRecord* r = static_cast<BattleSetupRecord*>(data);
      ScreenGroup_FreeSprite(&r->smoke);
      FreeField(r);
      break;
    }
    case BATTLE_MODE_COMMAND: FreeCommandData(data); break;
    case BATTLE_MODE_PERFORM: FreeRunnerCommand(data, 1); break;
    case BATTLE_MODE_RESULT: ClearResult(data); break;
    case BATTLE_MODE_OPENING_FADE: OpeningFadeExit(data); break;
    case BATTLE_MODE_OPENING_FLY: OpeningFlyExit(data); break;
    case BATTLE_MODE_OPENING_SWEEP: OpeningSweepExit(data); break;
    case BATTLE_MODE_OPENING_SKY: OpeningSkyExit(data); break;
    default: break;
  }
  // The clean-ups above release only what the block refers to. The block itself is freed here, so
  // mode data must come from malloc or calloc.
  std::free(data);
}

void FreeBattleModeData(int mode) {
  if (g_BattleObject && mode >= 0 && mode < BATTLE_MODE_COUNT) FreeModeData(g_BattleObject, mode);
}

static void ReleaseScriptRecord(PtrElem element, PtrArray*) { std::free(element); }

void SafeDeleteBattleObject(BattleObject** battle) {
  if (!battle || !*battle) return;
  // The pointer is cleared after the delete, so the destructor still runs with g_BattleObject set.
  delete *battle;
  *battle = nullptr;
}

BOOL EndBattle(int keep, int result) {
  BattleObject* b = g_BattleObject;
  if (!b) return FALSE;
  g_GameMode = (DWORD)b->savedGameMode;
  g_MenuSaveEnabled = (DWORD)b->savedSaveFlag;
  g_MenuLoadEnabled = (DWORD)b->savedLoadFlag;
  g_MenuTitleEnabled = (DWORD)b->savedTitleFlag;
  SetSpriteTextureMode(1);
  Task_DestroyAll();
  // Mode data goes while the units, gadgets and sprites still exist, since the clean-ups may refer
  // to them.
  for (int mode = 0; mode < BATTLE_MODE_COUNT; ++mode) FreeModeData(b, mode);

  if (b->units) {
    // Bit 0 of flags blocks the write-back even when keep is set. It has to happen here, before
    // the unit array is freed.
    if (keep && !(b->flags & 0x1)) WriteUnitsBack(TRUE);
    if (g_SummonRace) g_SummonRace->id = SUMMON_RACE_ID;
    for (int i = 0; i < b->unitCount; ++i) {
      BattleUnit* u = &b->units[i];
      if (u->motion) {
        IMotionGadget* motion = u->motion;
        motion->Kill();
        b->gadgets.Delete(motion);
        u->motion = nullptr;
      }
      if (u->statusPanel) b->gadgets.Delete(u->statusPanel);
      u->statusPanel = nullptr;
      ScreenGroup_FreeSprite(&u->sprite);
      SafeDestroy(&u->ailments);
    }
    std::free(b->units);
    b->units = nullptr;
    b->unitCount = 0;
  }
  SafeDestroy(&b->shadowGadget);
  ScreenGroup_FreeSprite(&b->cursorSprite);
  if (b->cursorImage) b->gadgets.Delete(b->cursorImage);
  b->cursorImage = nullptr;
  if (b->panelGadget) b->gadgets.Delete(b->panelGadget);
  b->panelGadget = nullptr;
  // Gadgets that the battle or its units hold by pointer have been deleted and their pointers
  // nulled above; this removes whatever is left in the list.
  b->gadgets.Clear();
  b->actions.Free();

  // The stacks go without their callbacks.
  SafeDestroy(&b->scriptStack);
  SafeDestroy(&b->callbackStack);
  SafeFree(&b->name);
  SafeDestroy(&b->backdrop);
  SafeReleaseSurface(&b->stageSurface);
  SafeDeleteGdiObject(&b->stageBitmap);
  // FreeMapInfo reaches the table through g_BattleObject and would do nothing once the object is
  // deleted below.
  FreeMapInfo();
  FreeBattleMap();

  SafeDeleteBattleObject(&g_BattleObject);
  g_ImageCache.Clear();
  g_ScreenGroup.Clear();
  // The waiting script reads the outcome from Select; BATTLE_KEEP_SELECT leaves the old value in
  // place.
  if (result != BATTLE_KEEP_SELECT) g_ScriptVars[VAR_SELECT] = (WORD)result;
  return TRUE;
}

BOOL TerminateBattle(int keep, int restore) {
  if (!g_BattleObject) return FALSE;
  // EndBattle puts back the values saved at the battle's start, so the present ones are copied
  // first and written again when restore is 0.
  const DWORD mode = g_GameMode, save = g_MenuSaveEnabled, load = g_MenuLoadEnabled, title = g_MenuTitleEnabled;
  const BOOL ended = EndBattle(keep, BATTLE_KEEP_SELECT);
  if (!restore) {
    g_GameMode = mode;
    g_MenuSaveEnabled = save;
    g_MenuLoadEnabled = load;
    g_MenuTitleEnabled = title;
  }
  return ended;
}

void ReleaseBattleAtExit() {
  g_BattleMap.Release();
  EndBattle(0, BATTLE_ERROR);
  // The item and race tables go after the battle object that may still use them.
  FreeItemTables();
  FreeRaceTable();
}

void EffectImpact() { ApplyEffectHit(); }

// The release callback of the battle's script and callback stacks: plain blocks.
void SetBattleStackRelease(PtrStack* stack) { stack->SetReleaseFunc(ReleaseScriptRecord); }
