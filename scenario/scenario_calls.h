// The scenario engine's calls that the application shell makes (script start and reset, the
// adventure, title, staff-roll and logo passes and message handlers, save and load from the
// menu, voices, the message shade). scenario/standins.cpp holds empty definitions until each
// is built in this folder; a later file replaces its stand-in there.
#pragma once

#include "platform/win/win.h"
#include "scenario/gallery.h"
#include "scenario/save.h"

struct IDDSurface;

#define SCRIPT_VAR_COUNT 512
#define VAR_MUSICNO 8
#define VAR_TIME 15
// The scenario's 512 variables; the menu reads Time, the sound dialog MusicNo.
extern WORD g_ScriptVars[SCRIPT_VAR_COUNT];

// Script engine.
int ExecScript(const char* path, const char* label);
void ResetScriptEngine();
void ScriptRun(DWORD dt);
LRESULT AdventureOnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The surface (null: the back buffer) becomes the adventure's background.
HRESULT SnapshotScreen(IDDSurface* surface);
void InvalidateMessageShade();

// Title screen and gallery (the gallery file: scenario/gallery.h).
void ResetTitleState();
int UpdateTitle(DWORD dt);  // nonzero: present the frame
LRESULT TitleOnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Staff roll.
void DrawStaffRoll();
void EndStaffRoll();
LRESULT StaffRollOnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Opening logo.
void PlayOpeningLogo(DWORD dt);
LRESULT OpeningLogoOnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Save and load from the File menu (scenario/save.h): SaveGame and LoadGame act only on the
// ids of their own submenu.

// Voices.
struct SpeakerEntry {
  int controlId;
  DWORD locked;     // unknown until the story has met the speaker
  DWORD female;     // the female group switch governs it
  const char* valueName;  // registry value of the section "Voice"
  const char* name;       // shown once the speaker is known
  const char* prefix = nullptr;  // the first two letters of its voice files ("Ar")
};
extern const SpeakerEntry* g_SpeakerTable;
extern int g_SpeakerCount;
void LoadVoiceSettings();
void SetSpeakerVoice(int controlId, BOOL on);
