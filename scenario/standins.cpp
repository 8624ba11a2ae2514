// Stand-ins for the scenario engine's calls from the application shell: they do nothing, report
// "not consumed" for messages and "present" for passes, so the shell runs without a scenario.
#include "scenario/scenario_calls.h"

WORD g_ScriptVars[SCRIPT_VAR_COUNT];

int ExecScript(const char*, const char*) { return 0; }
void ResetScriptEngine() {}
void ScriptRun(DWORD) {}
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
