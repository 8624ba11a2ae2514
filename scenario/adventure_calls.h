// The adventure screen's operations that the interpreter calls: composition, the message window
// and its text layout, the wait cursor, voices, transitions and fades, and the commands whose
// work is the screen's. Each command takes its operands as read, the frame's remaining
// milliseconds by pointer (some set them to 0), and returns nonzero when the frame's commands end.
#pragma once

#include <cstdint>

#include "platform/sys/types.h"

struct IDDSurface;

// ---- composition ----
void DrawAdventure(IDDSurface* target, DWORD ms);
// Draws the scenario's movie onto the back buffer; 0 when none is open.
BOOL DrawScriptMovie(IDDSurface* backBuffer, DWORD ms);
void ReleaseAdventureSurfaces();
// The step of a running screen fade, drawn to the back buffer instead of the adventure screen.
void DrawScreenFade(IDDSurface* backBuffer, DWORD ms);
void BeginTransition(int kind);

// ---- message window ----
// Lays out and draws one line of the text at the top script's position and advances it; 1 when
// the position moved past the text's terminator (the text is done).
BOOL LayoutMessageText(IDDSurface* messageSurface);
void BeginClickWait();
void WaitCursorAwake();
void WaitCursorSleep();

// ---- voices ----
BOOL PlayVoice(const char* name);
void StopVoice();

// ---- commands of the adventure screen ----
BOOL OP_Face(const char* name, DWORD* ms);
BOOL OP_Speaker(const char* name, DWORD* ms);
// x and y are read only for overlay names ("+" or "*" first).
BOOL OP_Background(const char* name, int32_t x, int32_t y, DWORD* ms);
BOOL OP_Stand(const char* name, DWORD* ms);
BOOL OP_StandNoFade(const char* name, DWORD* ms);
BOOL OP_ClearScreen(int16_t colour, DWORD* ms);
BOOL OP_SaveBackground(DWORD* ms);
BOOL OP_RestoreBackground(DWORD* ms);
// The fade commands 6 to 9 (the code is the fade kind).
BOOL OP_Fade(int code, int16_t t, DWORD* ms);
// n from 1 to 5 strings.
BOOL OP_Choice(int n, const char* const* strings, DWORD* ms);
BOOL SYS_Crossfade(int32_t alpha, int32_t t, DWORD* ms);
BOOL SYS_DimScreen(DWORD* ms);
BOOL SYS_FallingSprite(int32_t x, int32_t y, const char* label, int32_t cue, DWORD* ms);
BOOL SYS_Marker(int32_t x, int32_t y, DWORD* ms);
