// The operand shapes and names of the 48 script commands and 65 system sub-commands, read by the
// interpreter's tests, the assembler and the disassembler, and the lookups by name.
#include <iterator>

#include "platform/sys/text.h"
#include "scenario/script.h"
#include "scenario/varlist.h"

const ScriptShape g_ScriptCommandShapes[SCRIPT_COMMAND_COUNT] = {
    /* 0x00 */ {"System", "w", SHAPE_SYSTEM, 0},
    /* 0x01 */ {"Face", "s", SHAPE_PLAIN, 0},
    /* 0x02 */ {"Speaker", "s", SHAPE_PLAIN, 0},
    /* 0x03 */ {"WaitClick", "", SHAPE_PLAIN, 1},
    /* 0x04 */ {"Background", "s", SHAPE_BACKGROUND, 0},
    /* 0x05 */ {"Stand", "s", SHAPE_PLAIN, 0},
    /* 0x06 */ {"FadeInBlack", "w", SHAPE_PLAIN, 1},
    /* 0x07 */ {"FadeOutBlack", "w", SHAPE_PLAIN, 1},
    /* 0x08 */ {"FadeInWhite", "w", SHAPE_PLAIN, 1},
    /* 0x09 */ {"FadeOutWhite", "w", SHAPE_PLAIN, 1},
    /* 0x0A */ {"Wait", "w", SHAPE_PLAIN, 1},
    /* 0x0B */ {"Return", "s", SHAPE_PLAIN, 0},
    /* 0x0C */ {"Goto", "s", SHAPE_PLAIN, 0},
    /* 0x0D */ {"GotoEq", "s", SHAPE_PLAIN, 0},
    /* 0x0E */ {"GotoNe", "s", SHAPE_PLAIN, 0},
    /* 0x0F */ {"GotoLt", "s", SHAPE_PLAIN, 0},
    /* 0x10 */ {"GotoGe", "s", SHAPE_PLAIN, 0},
    /* 0x11 */ {"Call", "ss", SHAPE_PLAIN, 0},
    /* 0x12 */ {"Choice", "w", SHAPE_LIST, 1},
    /* 0x13 */ {"SetVar", "ww", SHAPE_PLAIN, 0},
    /* 0x14 */ {"CopyVar", "ww", SHAPE_PLAIN, 0},
    /* 0x15 */ {"AddVar", "ww", SHAPE_PLAIN, 0},
    /* 0x16 */ {"SubVar", "ww", SHAPE_PLAIN, 0},
    /* 0x17 */ {"CmpVar", "ww", SHAPE_PLAIN, 0},
    /* 0x18 */ {"CmpVarVar", "ww", SHAPE_PLAIN, 0},
    /* 0x19 */ {"Switch", "w", SHAPE_LIST, 0},
    /* 0x1A */ {"Jump", "ss", SHAPE_PLAIN, 0},
    /* 0x1B */ {"Transition", "ww", SHAPE_TRANSITION, 1},
    /* 0x1C */ {"PlayMusic", "ww", SHAPE_PLAIN, 0},
    /* 0x1D */ {"StopMusic", "", SHAPE_PLAIN, 0},
    /* 0x1E */ {"Sound", "s", SHAPE_PLAIN, 0},
    /* 0x1F */ {"WaitSound", "w", SHAPE_PLAIN, 0},
    /* 0x20 */ {"ClearScreen", "w", SHAPE_PLAIN, 0},
    /* 0x21 */ {"FadeMusic", "ww", SHAPE_PLAIN, 0},
    /* 0x22 */ {"RegLoad", "s", SHAPE_PLAIN, 0},
    /* 0x23 */ {"RegSave", "sw", SHAPE_PLAIN, 0},
    /* 0x24 */ {"Random", "w", SHAPE_PLAIN, 0},
    /* 0x25 */ {"Voice", "s", SHAPE_PLAIN, 0},
    /* 0x26 */ {"StandNoFade", "s", SHAPE_PLAIN, 0},
    /* 0x27 */ {"Movie", "sww", SHAPE_PLAIN, 1},
    /* 0x28 */ {"StopMovie", "", SHAPE_PLAIN, 1},
    /* 0x29 */ {"Yield", "", SHAPE_PLAIN, 1},
    /* 0x2A */ {"SaveBackground", "", SHAPE_PLAIN, 0},
    /* 0x2B */ {"RestoreBackground", "", SHAPE_PLAIN, 0},
    /* 0x2C */ {"RememberMusic", "", SHAPE_PLAIN, 0},
    /* 0x2D */ {"ResumeMusic", "w", SHAPE_PLAIN, 0},
    /* 0x2E */ {"AddVarVar", "ww", SHAPE_PLAIN, 0},
    /* 0x2F */ {"SubVarVar", "ww", SHAPE_PLAIN, 0},
};

const ScriptShape g_ScriptSystemShapes[SCRIPT_SYSTEM_COUNT] = {
    /* 0x00 */ {"OpeningMovie", "l", SHAPE_PLAIN, 0},
    /* 0x01 */ {"StopMovie", "", SHAPE_PLAIN, 1},
    /* 0x02 */ {"Snapshot", "", SHAPE_PLAIN, 0},
    /* 0x03 */ {"Logo", "", SHAPE_PLAIN, 1},
    /* 0x04 */ {"ClearVars", "l", SHAPE_PLAIN, 0},
    /* 0x05 */ {"SavePoint", "l", SHAPE_PLAIN, 0},
    /* 0x06 */ {nullptr, "", SHAPE_PLAIN, 1},
    /* 0x07 */ {"UnlockReplay", "ll", SHAPE_PLAIN, 0},
    /* 0x08 */ {"EnableMenu", "ll", SHAPE_PLAIN, 0},
    /* 0x09 */ {"Title", "l", SHAPE_PLAIN, 0},
    /* 0x0A */ {"TownMap", "", SHAPE_PLAIN, 1},
    /* 0x0B */ {"TownMapSymbol", "llls", SHAPE_PLAIN, 0},
    /* 0x0C */ {"TownMapFace", "ll", SHAPE_PLAIN, 0},
    /* 0x0D */ {"Shop2", "", SHAPE_PLAIN, 1},
    /* 0x0E */ {"Shop1", "", SHAPE_PLAIN, 1},
    /* 0x0F */ {"GrowthScreen", "", SHAPE_PLAIN, 0},
    /* 0x10 */ {"TeamPanels", "", SHAPE_PLAIN, 0},
    /* 0x11 */ {"TeamScreen", "", SHAPE_PLAIN, 0},
    /* 0x12 */ {"GiveCredit", "l", SHAPE_PLAIN, 1},
    /* 0x13 */ {"TeamView", "", SHAPE_PLAIN, 0},
    /* 0x14 */ {"EnterField", "sll", SHAPE_PLAIN, 1},
    /* 0x15 */ {"FieldLeave", "", SHAPE_PLAIN, 0},
    /* 0x16 */ {"FieldAddEvent", "llll", SHAPE_PLAIN, 0},
    /* 0x17 */ {"FieldRemoveEvent", "l", SHAPE_PLAIN, 1},
    /* 0x18 */ {"FieldFree", "l", SHAPE_PLAIN, 1},
    /* 0x19 */ {"FieldEncounter", "lls", SHAPE_PLAIN, 0},
    /* 0x1A */ {"FieldPlaceParty", "", SHAPE_PLAIN, 1},
    /* 0x1B */ {"FieldAddEventEx", "llll", SHAPE_PLAIN, 0},
    /* 0x1C */ {"Shatter", "", SHAPE_PLAIN, 1},
    /* 0x1D */ {"MessageBox", "s", SHAPE_PLAIN, 1},
    /* 0x1E */ {"Battle", "ls", SHAPE_PLAIN, 1},
    /* 0x1F */ {"InitPlayers", "l", SHAPE_PLAIN, 0},
    /* 0x20 */ {"RecoverPlayers", "", SHAPE_PLAIN, 0},
    /* 0x21 */ {"SetVaryParty", "ll", SHAPE_PLAIN, 0},
    /* 0x22 */ {"SetParty", "lll", SHAPE_PLAIN, 0},
    /* 0x23 */ {"LearnCombination", "l", SHAPE_PLAIN, 0},
    /* 0x24 */ {"GetItemCount", "l", SHAPE_PLAIN, 0},
    /* 0x25 */ {"SetItem", "ll", SHAPE_PLAIN, 0},
    /* 0x26 */ {"AddItem", "ll", SHAPE_PLAIN, 0},
    /* 0x27 */ {"RecordCg", "l", SHAPE_PLAIN, 0},
    /* 0x28 */ {"JobList", "", SHAPE_PLAIN, 0},
    /* 0x29 */ {"JobCountdown", "", SHAPE_PLAIN, 1},
    /* 0x2A */ {"AddMoney", "l", SHAPE_PLAIN, 1},
    /* 0x2B */ {"FindItem", "l", SHAPE_PLAIN, 1},
    /* 0x2C */ {"UseItem", "", SHAPE_PLAIN, 0},
    /* 0x2D */ {"Crossfade", "ll", SHAPE_PLAIN, 1},
    /* 0x2E */ {"FieldSetYaw", "l", SHAPE_PLAIN, 1},
    /* 0x2F */ {"ReturnTo", "s", SHAPE_PLAIN, 0},
    /* 0x30 */ {"FieldTurn", "l", SHAPE_PLAIN, 1},
    /* 0x31 */ {"FieldCellSprite", "lls", SHAPE_PLAIN, 0},
    /* 0x32 */ {nullptr, "", SHAPE_PLAIN, 1},
    /* 0x33 */ {"StaffRoll", "l", SHAPE_PLAIN, 0},
    /* 0x34 */ {"ForbidSkip", "", SHAPE_PLAIN, 0},
    /* 0x35 */ {"ResetToTitle", "", SHAPE_PLAIN, 1},
    /* 0x36 */ {"DimScreen", "", SHAPE_PLAIN, 0},
    /* 0x37 */ {"AllowSkip", "", SHAPE_PLAIN, 0},
    /* 0x38 */ {"FallingSprite", "llsl", SHAPE_PLAIN, 1},
    /* 0x39 */ {"FallSound", "l", SHAPE_PLAIN, 1},
    /* 0x3A */ {"Marker", "ll", SHAPE_PLAIN, 1},
    /* 0x3B */ {nullptr, "", SHAPE_PLAIN, 1},
    /* 0x3C */ {"SellInfo", "l", SHAPE_PLAIN, 0},
    /* 0x3D */ {"InfoList", "", SHAPE_PLAIN, 0},
    /* 0x3E */ {"MarkInfo", "l", SHAPE_PLAIN, 0},
    /* 0x3F */ {"HasItem", "l", SHAPE_PLAIN, 1},
    /* 0x40 */ {"NewPage", "", SHAPE_PLAIN, 1},
};

namespace {

int FindShape(const ScriptShape* table, int count, const char* name) {
  if (!name) return -1;
  for (int i = 0; i < count; ++i)
    if (table[i].name && lstrcmpiA(table[i].name, name) == 0) return i;
  return -1;
}

}  // namespace

int ScriptFindCommand(const char* name) {
  return FindShape(g_ScriptCommandShapes, SCRIPT_COMMAND_COUNT, name);
}

int ScriptFindSystem(const char* name) {
  return FindShape(g_ScriptSystemShapes, SCRIPT_SYSTEM_COUNT, name);
}

int ScriptFindVariable(const char* name) {
  if (!name || !*name) return -1;
  for (int i = 0; i < VAR_NAME_COUNT; ++i)
    if (g_VarNames[i][0] && lstrcmpiA(g_VarNames[i], name) == 0) return i;
  return -1;
}
