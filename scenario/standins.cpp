// Stand-ins for the scenario engine's calls from the application shell: they do nothing, report
// "not consumed" for messages and "present" for passes, so the shell runs without a scenario.
#include "scenario/scenario_calls.h"

WORD g_ScriptVars[SCRIPT_VAR_COUNT];

// ---- the script menus and team screens, until each is built ----
// They do only what the interpreter needs: each command reports whether the frame ends as its
// table says when nothing is shown, and text passes whole.
#include "core/util.h"
#include "media/surface.h"
#include "scenario/adventure.h"
#include "scenario/adventure_state.h"
#include "scenario/menu_calls.h"
#include "scenario/script.h"
#include "ui/menu.h"

// The team change and growth screens take no messages until they are built.
LRESULT TeamScreenOnMessage(HWND, UINT, WPARAM, LPARAM) { return 1; }
LRESULT GrowthScreenOnMessage(HWND, UINT, WPARAM, LPARAM) { return 1; }

BOOL SYS_Shop1(DWORD*) { return 1; }
BOOL SYS_Shop2(DWORD*) { return 1; }
BOOL SYS_JobList(DWORD*) {  // no job offered
  g_ScriptVars[VAR_SELECT] = 2;
  return 0;
}
BOOL SYS_InfoList(DWORD*) {  // nothing to list
  g_ScriptVars[VAR_SELECT] = 0;
  return 0;
}
BOOL OpenGrowthScreen() { return 0; }
void DrawStatusPanels() {}
void DrawTeamScreen() {}
void OpenTeamView() {}
void OpenItemUse() {}
int ShatterHookProc(TaskSlot* task, UINT message, DWORD argument) {
  if (message == 2) g_ShatterTask = nullptr;
  return g_ShatterSavedProc ? g_ShatterSavedProc(task, message, argument) : 0;
}

