// What the interpreter's files share among themselves: the skipping test, the variable access
// with its bounds, label jumps that survive a missing label, and the two command tables' entries.
#pragma once

#include <cstdint>

#include "platform/sys/types.h"

// Whether the scenario skips now (dialog skip, or Ctrl while skipping is allowed).
BOOL ScriptSkipping();
// Whether Ctrl is held (the high byte of its key state).
BOOL ScriptCtrlHeld();
// VAR[index]; an index outside 0..511 is logged and reads 0.
WORD ScriptGetVar(int index, const char* what);
// VAR[index] := value; an index outside 0..511 is logged and the write dropped.
void ScriptSetVar(int index, WORD value, const char* what);
// GotoLabel in the top script; a missing label is logged and the position is left where it was.
BOOL ScriptJump(const char* label, const char* what);
// Hides the wait cursor when there is one.
void HideWaitCursor();
// Executes command `code` (0..47) whose code word has been read; nonzero ends the frame.
BOOL ScriptCommand(int code, DWORD* ms);
// Executes system sub-command `sub` whose code word has been read; nonzero ends the frame.
BOOL ScriptSystem(int sub, DWORD* ms);
// Shows a one-line message as the one-line message commands do; with the "se810" sound when
// asked; `redraw` also ends dialog skip and redraws the screen.
void ScriptShowMessage(const char* text, BOOL sound, BOOL redraw);
