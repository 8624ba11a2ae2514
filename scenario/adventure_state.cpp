// The state the scenario's orders share (see adventure_state.h); zero at program start unless
// noted.
#include "scenario/adventure_state.h"

// Holds the flags and pointers through which clicks, script orders and drawing act on one another:
// a click ends g_ClickWait, and g_AdventureRedraw asks for a new composition until DrawAdventure
// clears it.
BOOL g_CompareEqual = 0;
BOOL g_CompareLess = 0;
BOOL g_ForbidSkip = 0;
BOOL g_ClickWait = 0;
DWORD g_WaitTime = 0;
BOOL g_WaitForSound = 0;
LPDIRECTSOUNDBUFFER g_ScriptSound = nullptr;
int32_t g_ModalCount = 0;
DWORD g_PlayClock = 0;
WORD g_RememberedMusic = 0;
DWORD g_RememberedRepeat = 0;
BOOL g_RecordCg = 1;
BOOL g_LeftButtonHeld = 0;
BOOL g_RightButtonHeld = 0;

IMenu* g_ScriptMenu = nullptr;
IMenu* g_MessageMenu = nullptr;
BOOL g_ScriptMenuOpen = 0;
BOOL g_MessageShown = 0;
int32_t g_MessagePos = 0;
BOOL g_AdventureRedraw = 0;
int32_t g_ScreenFadeKind = 0;
int32_t g_TransitionKind = 0;
DWORD g_TransitionDuration = 0;
int32_t g_TransitionDirection = 0;
AviMovie g_ScriptMovie = {};
BOOL g_MovieHasMusic = 0;
// While this is below 0, DrawScriptMovie starts at frame 0 instead of adding frame time, unless
// playing music already gives the position.
float g_MovieFrame = -1.0f;
IDDSurface* g_AdventureWork = nullptr;
IDDSurface* g_AdventureBackground = nullptr;
IDDSurface* g_MessageSurface = nullptr;
ISprite* g_WaitCursor = nullptr;
ISprite* g_FaceSprite = nullptr;
ISprite* g_StandSprites[2] = {};
BOOL g_FaceShown = 0;
char g_SpeakerName[64] = {};
LPDIRECTSOUNDBUFFER g_VoiceBuffer = nullptr;
// A hanging sprite whose cue equals this starts to fall and sets it back to 0, so one nonzero cue
// releases one sprite.
DWORD g_FallCue = 0;

BOOL g_TeamScreenOpen = 0;
BOOL g_GrowthScreenOpen = 0;
UINT_PTR g_TeamHint = 0;
ISprite* g_TeamSprites[6] = {};
ISprite* g_GrowthButtons[30] = {};
TaskSlot* g_ShatterTask = nullptr;
TaskProc g_ShatterSavedProc = nullptr;
