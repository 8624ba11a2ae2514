// The adventure screen's own state and operations beyond what the interpreter calls
// (adventure_calls.h): the surface slots, the transition and fade timers, the message window's
// shade and choice rows, the speaker switches, the falling sprites and the adventure input.
#pragma once

#include <cstdint>

#include "platform/sys/types.h"
#include "platform/win/win.h"
#include "scenario/adventure_calls.h"
#include "scenario/adventure_state.h"
#include "scenario/scenario_calls.h"
#include "ui/menu.h"

// ---- surface slots (with g_AdventureWork, g_AdventureBackground, g_MessageSurface) ----
extern IDDSurface* g_MessageShade;     // the window's upper edge, built on first use
extern IDDSurface* g_TransitionFrom;   // A: the old picture
extern IDDSurface* g_TransitionTo;     // B
extern IDDSurface* g_TransitionMix;    // C
extern IDDSurface* g_KeptBackground;   // kept by OP_SaveBackground

void DrawStandPictures(IDDSurface* target);
// The message window over a composed screen (the last step of DrawAdventure).
void DrawMessageWindow(IDDSurface* target);
// Releases the face and both standing pictures (g_FaceShown := 0).
void ReleaseFaceAndStands();
BOOL FallingSpriteUpdate(ISprite* sprite, DWORD ms, DWORD_PTR cue);

// ---- transitions and fades ----
extern int32_t g_TransitionElapsed;    // -1 until the first frame with time
extern int32_t* g_TransitionRows;      // kind 2: 480 row lengths
extern IDDSurface* g_DitherSurface;    // kind 1's tiles
extern DWORD g_FadeElapsed;            // (DWORD)-1 until the first frame with time
extern DWORD g_FadeDuration;
// The transition command: t in tenths of a second (below 0 counts as 0); kind 3 becomes the
// dither dissolve while VisualBlend is off.
BOOL OP_Transition(int kind, int16_t t, int32_t direction, DWORD* ms);
// The running transition's step, drawn over the composed scene.
void DrawTransitionStep(IDDSurface* target, DWORD ms);
// Releases the transition's surfaces and rows and stops it.
void EndTransition();

// ---- message window ----
#define SPEAKER_NAME_MAX 128
#define MESSAGE_SURFACE_WIDTH 572
#define MESSAGE_SURFACE_HEIGHT 152
extern MenuItem g_ChoiceRows[5];
// One line of the text at buffer[*position] (size bytes in all), drawn onto surface (null draws
// nothing); 1 when the position moved past the text's end (its terminator, or the buffer's).
BOOL LayoutMessageLine(IDDSurface* surface, const BYTE* buffer, uint32_t size, uint32_t* position);
BOOL ChoiceHandler(IMenu* menu, int event, int reserved, UINT_PTR user);
// Whether c (one or two bytes) is a character that may not begin a line.
BOOL IsLineNonStarter(const char* c, int length);

// ---- voices ----
struct SpeakerSwitch {
  DWORD known;    // the registry value exists, or the speaker was heard in this run
  DWORD enabled;  // its voice plays
};
#define SPEAKER_COUNT 17
extern SpeakerSwitch g_SpeakerSwitches[SPEAKER_COUNT];
BOOL IsVoicePlaying();

// ---- input ----
void AdventureSetCursor();
// The team change and growth screens' message handlers (0 when consumed).
LRESULT TeamScreenOnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT GrowthScreenOnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
