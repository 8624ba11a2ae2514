// The scenario script engine: compiled script files ("BSF1"), the stack of running scripts, the
// operand readers, the interpreter's commands and system sub-commands with their operand shapes.
#pragma once

#include <cstdint>

#include "platform/sys/types.h"
#include "scenario/scenario_calls.h"

#define SCRIPT_STACK_SIZE 40
#define SCRIPT_PATH_MAX 260
#define SCRIPT_COMMAND_COUNT 48     // codes 0 to 47; any other word begins a message text
#define SCRIPT_SYSTEM_COUNT 0x41    // sub-commands 0x00 to 0x40

struct ScriptFrame {
  char path[SCRIPT_PATH_MAX];  // the file a later "*" loads again
  BYTE* buffer;                // the whole file, owned by the frame
  uint32_t size;
  uint32_t position;           // next command or text
  int32_t savedMode;           // g_GameMode when pushed
  BOOL inText;                 // inside a message text laid out line by line
};

extern ScriptFrame g_ScriptStack[SCRIPT_STACK_SIZE];
extern int32_t g_ScriptDepth;

// The top frame, null when the stack is empty.
ScriptFrame* ScriptTop();
// Moves the top script to a label of its own directory; 0 (position on the directory's end)
// when missing.
BOOL GotoLabel(const char* label);
// Operand readers at the top script's position. An operand that does not fit in the file gives
// 0 (or "") and marks the frame broken (ScriptOperandFault); the run loop then ends the script.
int16_t ScriptReadWord();
int32_t ScriptReadLong();
const char* ScriptReadString();
// Whether a reader ran past the end of the top script since the last command began.
BOOL ScriptOperandFault();
void ScriptClearOperandFault();
// Pops the top frame and frees its buffer; the saved mode is left to the caller.
void ScriptPopFrame();

// ---- operand shapes, shared by the interpreter, the assembler and the disassembler ----

enum ScriptShapeKind {
  SHAPE_PLAIN = 0,       // the operands of `operands`, in order
  SHAPE_SYSTEM,          // w sub-command, then that sub-command's operands
  SHAPE_BACKGROUND,      // s, then l x, l y when the name begins with "+" or "*"
  SHAPE_TRANSITION,      // w kind, w t, then l direction when kind is 4
  SHAPE_LIST,            // w n, then n strings
};

struct ScriptShape {
  const char* name;      // without OP_ / SYS_; null for a code without meaning
  const char* operands;  // 'w' i16, 'l' i32, 's' string
  int kind;              // ScriptShapeKind
  BOOL endsFrame;        // as the command tables say (commands whose end depends on state: 0)
};

extern const ScriptShape g_ScriptCommandShapes[SCRIPT_COMMAND_COUNT];
extern const ScriptShape g_ScriptSystemShapes[SCRIPT_SYSTEM_COUNT];

// Code of a command or sub-command by name (ignoring case), -1 when unknown.
int ScriptFindCommand(const char* name);
int ScriptFindSystem(const char* name);
// Index of a named variable (the engine's fixed names: Money, Select, Time, ...), -1 if none.
int ScriptFindVariable(const char* name);
