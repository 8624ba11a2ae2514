// Stand-ins for the scenario engine's calls from the application shell: they do nothing, report
// "not consumed" for messages and "present" for passes, so the shell runs without a scenario.
#include "scenario/scenario_calls.h"

WORD g_ScriptVars[SCRIPT_VAR_COUNT];

LRESULT AdventureOnMessage(HWND, UINT, WPARAM, LPARAM) { return 1; }
void SnapshotScreen(IDDSurface*) {}
void InvalidateMessageShade() {}

void ResetTitleState() {}
int UpdateTitle(DWORD) { return 1; }
LRESULT TitleOnMessage(HWND, UINT, WPARAM, LPARAM) { return 1; }

void DrawStaffRoll() {}
void EndStaffRoll() {}
LRESULT StaffRollOnMessage(HWND, UINT, WPARAM, LPARAM) { return 1; }

void PlayOpeningLogo(DWORD) {}
LRESULT OpeningLogoOnMessage(HWND, UINT, WPARAM, LPARAM) { return 1; }


const SpeakerEntry* g_SpeakerTable = nullptr;
int g_SpeakerCount = 0;
void LoadVoiceSettings() {}
void SetSpeakerVoice(int, BOOL) {}

// ---- the adventure screen, script menus, title and staff roll, until each is built ----
// They do only what the interpreter needs: each command reports whether the frame ends as its
// table says when nothing is shown, and text passes whole.
#include "core/util.h"
#include "media/surface.h"
#include "scenario/adventure_calls.h"
#include "scenario/adventure_state.h"
#include "scenario/menu_calls.h"
#include "scenario/script.h"
#include "scenario/title_calls.h"
#include "ui/menu.h"

void DrawAdventure(IDDSurface*, DWORD) { g_AdventureRedraw = 0; }
BOOL DrawScriptMovie(IDDSurface*, DWORD) { return 0; }
void ReleaseAdventureSurfaces() {
  SafeReleaseCom(&g_AdventureWork);
  SafeReleaseCom(&g_AdventureBackground);
  SafeReleaseCom(&g_MessageSurface);
  if (g_ScriptMenu) {
    IMenu::Delete(g_ScriptMenu);
    g_ScriptMenu = nullptr;
  }
}
void DrawScreenFade(IDDSurface*, DWORD) { g_ScreenFadeKind = 0; }
void BeginTransition(int) {}

BOOL LayoutMessageText(IDDSurface*) {
  ScriptReadString();
  return 1;
}
void BeginClickWait() { g_ClickWait = 1; }
void WaitCursorAwake() {}
void WaitCursorSleep() {}

BOOL PlayVoice(const char*) { return 0; }
void StopVoice() { SafeReleaseCom(&g_VoiceBuffer); }

BOOL OP_Face(const char*, DWORD* ms) {
  *ms = 0;
  return 0;
}
BOOL OP_Speaker(const char*, DWORD*) { return 0; }
BOOL OP_Background(const char*, int32_t, int32_t, DWORD* ms) {
  g_AdventureRedraw = 1;
  *ms = 0;
  return 0;
}
BOOL OP_Stand(const char*, DWORD*) { return 0; }
BOOL OP_StandNoFade(const char*, DWORD*) { return 0; }
BOOL OP_ClearScreen(int16_t, DWORD*) { return 0; }
BOOL OP_SaveBackground(DWORD*) { return 1; }     // no background to keep
BOOL OP_RestoreBackground(DWORD*) { return 1; }  // no kept copy
BOOL OP_Fade(int, int16_t, DWORD* ms) {
  *ms = 0;
  return 1;
}
BOOL OP_Choice(int, const char* const*, DWORD*) { return 1; }
BOOL SYS_Crossfade(int32_t, int32_t, DWORD* ms) {
  *ms = 0;
  return 1;
}
BOOL SYS_DimScreen(DWORD*) { return 0; }
BOOL SYS_FallingSprite(int32_t, int32_t, const char*, int32_t, DWORD*) { return 1; }
BOOL SYS_Marker(int32_t, int32_t, DWORD*) { return 1; }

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

BOOL EnterTitle() { return 0; }
IDDSurface* GetGalleryCg() { return nullptr; }
BOOL StartStaffRoll(int) { return 0; }
