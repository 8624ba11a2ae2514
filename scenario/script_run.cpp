// ScriptRun, the scenario's pass of game mode 1: the waits, the command loop over the top script,
// message texts one line per pass, and the drawing stage that composes the adventure screen.
#include "core/app_globals.h"
#include "core/log.h"
#include "core/messages.h"
#include "core/util.h"
#include "media/sound.h"
#include "media/sprite.h"
#include "media/surface.h"
#include "platform/win/win.h"
#include "scenario/adventure_calls.h"
#include "scenario/adventure_state.h"
#include "scenario/script.h"
#include "scenario/script_internal.h"
#include "scenario/varlist.h"
#include "ui/menu.h"

BOOL ScriptCtrlHeld() { return (GetAsyncKeyState(VK_CONTROL) & 0xFF00) != 0; }

BOOL ScriptSkipping() { return g_SkipMode || (!g_ForbidSkip && ScriptCtrlHeld()); }

WORD ScriptGetVar(int index, const char* what) {
  if (index < 0 || index >= SCRIPT_VAR_COUNT) {
    WriteLog("%s:%s: no variable %d.", "script", what, index);
    return 0;
  }
  return g_ScriptVars[index];
}

void ScriptSetVar(int index, WORD value, const char* what) {
  if (index < 0 || index >= SCRIPT_VAR_COUNT) {
    WriteLog("%s:%s: no variable %d.", "script", what, index);
    return;
  }
  g_ScriptVars[index] = value;
}

BOOL ScriptJump(const char* label, const char* what) {
  ScriptFrame* top = ScriptTop();
  if (!top) return 0;
  const uint32_t position = top->position;
  if (GotoLabel(label)) return 1;
  WriteLog("%s%s: label %s is not found in %s.", "script", what, label, top->path);
  top->position = position;
  return 0;
}

void HideWaitCursor() {
  if (g_WaitCursor) g_WaitCursor->SetVisible(0);
}

namespace {

enum LoopResult { LOOP_DRAW, LOOP_RETURN };

// A script that loops without ever ending a frame (a jump to itself) would hold the whole
// program; past this many items in one frame the frame ends and the loop goes on in the next.
// Moving to another script (which loads a file) counts as many items.
constexpr int kItemsPerFrame = 10000;
constexpr int kScriptChangeCost = 100;

// The cursor at its own position, so that a mouse move reaches a screen that has just opened.
void NudgeCursor() {
  POINT p;
  if (GetCursorPos(&p)) SetCursorPos(p.x, p.y);
}

void ShowTeamScreens() {
  if (g_TeamHint || g_ScreenFadeKind || g_TransitionKind) return;
  if (g_TeamScreenOpen) {
    g_TeamHint = reinterpret_cast<UINT_PTR>(IMenu::ShowMessage(g_hWndMain, 320, 0, g_MessageText[60], 0));
    for (ISprite* s : g_TeamSprites)
      if (s) s->SetVisible(1);
    NudgeCursor();
  } else if (g_GrowthScreenOpen) {
    g_TeamHint = 1;
    for (ISprite* s : g_GrowthButtons)
      if (s) s->SetVisible(1);
    NudgeCursor();
  }
}

// The end of the top script: back to the caller with the saved mode; the bottom script's end
// ends the game.
void EndOfScript() {
  ScriptFrame* top = ScriptTop();
  const int32_t savedMode = top->savedMode;
  ScriptPopFrame();
  if (g_ScriptDepth == 0) g_ClickWait = 0;
  g_GameMode = static_cast<DWORD>(savedMode);
  g_MessageShown = 0;
  HideWaitCursor();
  if (g_ScriptDepth == 0) SendMessageA(g_hWndMain, WM_DESTROY, 0, 0);
}

// One line of the message text at the top script's position.
void TextItem(ScriptFrame* top) {
  if (!g_MessageSurface) {
    if (DD_CreateSurface(572, 152, DDSCAPS_SYSTEMMEMORY, &g_MessageSurface) >= 0 && g_MessageSurface)
      g_MessageSurface->SetColorKeyRGB(0);
  }
  top->inText = !LayoutMessageText(g_MessageSurface);
  if (ScriptOperandFault()) top->inText = 0;
  g_MessageShown = 1;
}

LoopResult CommandLoop(DWORD* ms) {
  for (int items = 0;; ++items) {
    if (items >= kItemsPerFrame) {
      const ScriptFrame* top = ScriptTop();
      WriteLog("%s%s: %s ran %d commands without ending a frame.", "script", ":ScriptRun:",
               top ? top->path : "", kItemsPerFrame);
      return LOOP_DRAW;
    }
    if (g_ScriptMenu || g_MessageMenu || g_ScreenFadeKind || g_TransitionKind) return LOOP_DRAW;
    if (g_WaitForSound && !(DS_GetStatus(g_ScriptSound) & 1)) {
      SafeReleaseCom(&g_ScriptSound);
      g_WaitTime = 0;
      g_WaitForSound = 0;
    }
    const BOOL skipping = ScriptSkipping();
    if (skipping) {
      *ms = 0;
      g_WaitTime = 0;
      WaitCursorSleep();
    } else {
      WaitCursorAwake();
    }
    if (*ms < g_WaitTime) {
      g_WaitTime -= *ms;
      *ms = 0;
      return LOOP_DRAW;
    }
    *ms -= g_WaitTime;
    g_WaitTime = 0;
    if (g_WaitForSound) {
      SafeReleaseCom(&g_ScriptSound);
      g_WaitForSound = 0;
    }
    if (g_ClickWait) {
      if (!skipping) return LOOP_DRAW;
      g_MessagePos = -1;
      if (g_MessageSurface) g_MessageSurface->Fill(nullptr, 0);
      g_ClickWait = 0;
    }
    ScriptFrame* top = ScriptTop();
    if (!top) return LOOP_DRAW;
    if (top->position >= top->size) {
      EndOfScript();
      return LOOP_RETURN;
    }
    ScriptClearOperandFault();
    if (top->inText) {  // the rest of a text never runs as a command
      TextItem(top);
      continue;
    }
    const uint32_t start = top->position;
    const uint16_t code = static_cast<uint16_t>(ScriptReadWord());
    if (ScriptOperandFault()) continue;  // a lone byte at the end: the script ends
    if (code < SCRIPT_COMMAND_COUNT) {
      const BYTE* buffer = top->buffer;
      const int32_t depth = g_ScriptDepth;
      if (ScriptCommand(code, ms)) return LOOP_DRAW;
      if (g_ScriptDepth != depth || (ScriptTop() && ScriptTop()->buffer != buffer)) items += kScriptChangeCost;
    } else {
      top->position = start;
      TextItem(top);
    }
  }
}

void DrawingStage(DWORD ms) {
  IDDSurface* back = DD_GetBackBuffer();
  if (g_ScreenFadeKind) {
    DrawScreenFade(back, ms);
    return;
  }
  if (DrawScriptMovie(back, ms) || !g_AdventureWork) return;
  if (g_TransitionKind || g_AdventureRedraw) {
    g_AdventureWork->Fill(nullptr, 0);
    DrawAdventure(g_AdventureWork, ms);
  }
  if (back) back->BltFast(0, 0, g_AdventureWork, nullptr, DDBLTFAST_WAIT);
}

}  // namespace

void ScriptRun(DWORD ms) {
  if (!DD_IsFullScreen() && !g_VarListDialog && CheckTypedWord("tolbrine"))
    g_VarListDialog = CreateDialogParamA(g_hInstance, MAKEINTRESOURCEA(IDD_VARLIST), g_hWndMain, VarListDlgProc, 0);
  if (g_ShatterTask) return;
  if (!g_AdventureWork) {
    if (DD_CreateSurface(640, 480, 0, &g_AdventureWork) >= 0 && g_AdventureWork) g_AdventureWork->Fill(nullptr, 0);
  }
  ShowTeamScreens();
  g_PlayClock += ms;
  g_ScriptVars[VAR_SYNC] = static_cast<WORD>(g_PlayClock / 100);
  if (g_ForbidSkip) g_SkipMode = 0;
  if (g_ModalCount == 0 && CommandLoop(&ms) == LOOP_RETURN) return;
  DrawingStage(ms);
  if (g_GameMode != 1) ReleaseAdventureSurfaces();
}
