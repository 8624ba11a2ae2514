// The opening logo (game mode 9): a timed sequence of thirteen states over the sprite file
// "tsl.spk" (the logo and a small figure), stepped by the frame's milliseconds.
#pragma once

#include "platform/win/win.h"
#include "scenario/scenario_calls.h"

class ISprite;
struct IDDSurface;

#define LOGO_STATE_END 12
#define LOGO_FADE_IN_MS 2000
#define LOGO_X 320
#define LOGO_Y 240
#define LOGO_FIGURE_X 464
#define LOGO_FIGURE_Y 162

extern DWORD g_LogoState;
extern DWORD g_LogoTime;
extern ISprite* g_LogoSprite;
extern ISprite* g_LogoMascot;
extern IDDSurface* g_LogoFadeSource;
extern IDDSurface* g_LogoFadeWork;
