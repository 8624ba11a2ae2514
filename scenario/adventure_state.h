// The state that the scenario's orders share: the interpreter, the adventure screen and its
// message handler, the script menus and the team screens read and write these globals, so each
// is declared once here.
#pragma once

#include <cstdint>

#include "core/app_globals.h"
#include "media/movie.h"
#include "platform/dsound/dsound.h"
#include "platform/sys/types.h"
#include "platform/win/win.h"

struct IDDSurface;
struct IMenu;
class ISprite;
struct TaskSlot;
typedef int (*TaskProc)(TaskSlot* task, UINT message, DWORD argument);


// ---- the scenario's variables and their fixed roles ----
#define VAR_CLR_FLAG 0
#define VAR_MONEY 6
#define VAR_SELECT 7
#define VAR_SYNC 9
#define VAR_NORENDER 10
#define VAR_PERSON 12
#define VAR_PLACE 13
#define VAR_CHAPTER 16
#define VAR_JOBWORKING 18
#define VAR_JOBSTATE 20   // 20 .. 34: jobs 1 to 15
#define VAR_INFOBITS 35   // 35 .. 39: information already sold
#define MONEY_MAX 32000

// ---- interpreter ----
extern BOOL g_CompareEqual;
extern BOOL g_CompareLess;
extern BOOL g_ForbidSkip;
extern BOOL g_ClickWait;
extern DWORD g_WaitTime;
extern BOOL g_WaitForSound;
extern LPDIRECTSOUNDBUFFER g_ScriptSound;
extern int32_t g_ModalCount;
extern DWORD g_PlayClock;
extern WORD g_RememberedMusic;
extern DWORD g_RememberedRepeat;
extern BOOL g_RecordCg;
// The left- and right-button-held flags of the adventure's message handler.
extern BOOL g_LeftButtonHeld;
extern BOOL g_RightButtonHeld;

// ---- adventure screen, message window, transitions ----
extern IMenu* g_ScriptMenu;
extern IMenu* g_MessageMenu;
extern BOOL g_ScriptMenuOpen;
extern BOOL g_MessageShown;
extern int32_t g_MessagePos;     // line of the page; -1 starts a new page
extern BOOL g_AdventureRedraw;
extern int32_t g_ScreenFadeKind;
extern int32_t g_TransitionKind;
extern DWORD g_TransitionDuration;
extern int32_t g_TransitionDirection;
// The scenario's movie: open while its stream is set.
extern AviMovie g_ScriptMovie;
extern BOOL g_MovieHasMusic;     // the movie runs on the music's position
extern float g_MovieFrame;       // -1 before its first frame
extern IDDSurface* g_AdventureWork;        // the composed screen (640 x 480)
extern IDDSurface* g_AdventureBackground;
extern IDDSurface* g_MessageSurface;       // 572 x 152, black transparent
extern ISprite* g_WaitCursor;
extern ISprite* g_FaceSprite;
extern ISprite* g_StandSprites[2];
extern BOOL g_FaceShown;
extern char g_SpeakerName[64];
extern LPDIRECTSOUNDBUFFER g_VoiceBuffer;
extern DWORD g_FallCue;

// ---- script menus, team and growth screens ----
extern BOOL g_TeamScreenOpen;
extern BOOL g_GrowthScreenOpen;
extern UINT_PTR g_TeamHint;        // the team screen's hint message (an IMenu*), or 1
extern ISprite* g_TeamSprites[6];     // the member change screen's six member sprites
extern ISprite* g_GrowthButtons[30];  // the growth screen's six rows of five
extern TaskProc g_ShatterSavedProc;
extern TaskSlot* g_ShatterTask;
