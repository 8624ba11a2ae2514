// System sub-commands (command 0): movies, variables, the menu switches, one-line messages, the
// hand-over to the logo, title, town map, field, battle and staff roll, the screen shatter,
// skipping, and the return to a caller's label. The party's and items' sub-commands are in
// script_party.cpp.
#include <string>

#include "core/app_globals.h"
#include "core/files.h"
#include "core/log.h"
#include "core/messages.h"
#include "core/settings.h"
#include "core/task.h"
#include "core/util.h"
#include "effects/toolkit/toolkit_calls.h"
#include "battle/battle_calls.h"
#include "media/movie.h"
#include "media/music.h"
#include "media/sound.h"
#include "media/sprite.h"
#include "platform/gdi/gdi.h"
#include "platform/sys/text.h"
#include "scenario/adventure_calls.h"
#include "scenario/adventure_state.h"
#include "scenario/menu_calls.h"
#include "scenario/save.h"
#include "scenario/script.h"
#include "scenario/script_internal.h"
#include "scenario/title_calls.h"
#include "scenario/varlist.h"
#include "ui/menu.h"
#include "world/field_calls.h"
#include "world/townmap_calls.h"
#include "world/world_calls.h"

// Carries out one system sub-command: ScriptSystem reads its operands by the shape table, then
// acts on them here or passes them to ScriptPartySystem. A nonzero result means that the frame
// should end and be drawn, zero that the next command may follow at once. Hand-overs to other
// screens work through shared globals such as g_GameMode, g_ModalCount, g_ClickWait and
// g_ShatterTask, which ScriptRun and CommandLoop test on later passes. Operand strings live in the
// top script's buffer, so they must be used or copied before that frame is popped.
BOOL ScriptPartySystem(int sub, const int32_t* l, DWORD* ms);

namespace {

constexpr BOOL kEnds = 1;
constexpr BOOL kGoOn = 0;

void LeaveAdventure() {
  g_MessageShown = 0;
  HideWaitCursor();
}

BOOL OpeningMovie(int32_t music) {
  g_ScriptVars[VAR_MUSICNO] = static_cast<WORD>(music);
  // The music number is stored before this test, so a skipped movie still leaves it for the
  // script.
  if (ScriptSkipping()) return kGoOn;
  if (g_ScriptMovie.stream) AVI_Close(&g_ScriptMovie);
  if (AVI_Open(ResolvePath(PATH_MOVIE, "opn"), nullptr, &g_ScriptMovie) != 0) return kEnds;
  const int n = g_ScriptVars[VAR_MUSICNO];
  Music_SetVolume(static_cast<LONG>(g_MusicVolume));
  Music_Play(n, ResolvePath(PATH_MUSIC, n), MUSIC_ONCE, 0);
  g_MovieHasMusic = 1;
  g_MovieFrame = -1.0f;
  g_SkipMode = 0;
  // Holds CommandLoop at this point while the movie is drawn, until the wait is cleared or the
  // player skips. A movie that fails to open returns earlier and sets no wait.
  g_ClickWait = 1;
  SetCursor(LoadCursorA(g_hInstance, MAKEINTRESOURCEA(101)));
  return kEnds;
}

void ClearVars(int16_t all) {
  // With all at 0, variables 0 to 6 keep their values.
  for (int i = all ? 0 : 7; i < SCRIPT_VAR_COUNT; ++i) g_ScriptVars[i] = 0;
  // Set again after the loop because it follows from the current display settings and must not
  // stay cleared.
  g_ScriptVars[VAR_NORENDER] = (g_NoRendering || g_UseEmulation) ? 1 : 0;
}

void EnableMenu(int16_t which, int32_t on) {
  switch (which) {
    case 0: g_MenuLoadEnabled = on; break;
    case 1: g_MenuSaveEnabled = on; break;
    case 2: g_MenuTitleEnabled = on; break;
    default: WriteLog("%s%s: no menu switch %d.", "script", ":EnableMenu:", which); break;
  }
}

BOOL EnterField(const char* map, int32_t column, int32_t row) {
  if (!Field_Load(map, static_cast<int16_t>(column), static_cast<int16_t>(row))) {
    WriteLog("%s%s: the field %s did not load; the scenario goes on.", "script", ":EnterField:", map);
    return kEnds;
  }
  // Popped only after a successful load, because map points into this frame's buffer and a failed
  // load must leave the script able to go on.
  ScriptPopFrame();
  g_GameMode = 8;
  g_AdventureRedraw = 0;
  return kEnds;
}

void Shatter(DWORD* ms) {
  TaskSlot* task = g_NoRendering ? nullptr : FxShatter_Start(g_AdventureWork);
  if (task) {
    // The task's own procedure is kept before the hook replaces it. While g_ShatterTask is set,
    // ScriptRun returns without running commands or drawing. If no task starts, a plain transition
    // stands in for the effect.
    g_ShatterSavedProc = task->proc;
    task->proc = ShatterHookProc;
    g_ShatterTask = task;
  } else {
    g_TransitionDuration = 300;
    BeginTransition(2);
  }
  *ms = 0;
}

void JobCountdown() {
  WORD& working = g_ScriptVars[VAR_JOBWORKING];
  // The counter is unsigned, so 0 must be caught before the decrement or it would wrap to 65535.
  if (working == 0) return;
  if (--working > 0) return;
  // Stays 15 when no job is in state 2, which gives the label Work16. Otherwise the first such job
  // moves to state 3 and index 4, for example, gives Work05.
  int job = 15;
  for (int i = 0; i < 15; ++i) {
    if (g_ScriptVars[VAR_JOBSTATE + i] == 2) {
      g_ScriptVars[VAR_JOBSTATE + i] = 3;
      job = i;
      break;
    }
  }
  char label[16];
  wsprintfA(label, "Work%02d", job + 1);
  ExecScript(ResolvePath(PATH_SCRIPT, "contract"), label);
}

void ReturnTo(const char* operand) {
  // The bottom script has no caller, so at least two frames are needed. If the caller lacks the
  // label, ScriptJump puts its position back and it goes on from there.
  if (g_ScriptDepth < 2) {
    WriteLog("%s%s: no caller to return to at %s.", "script", ":ReturnTo:", operand);
    return;
  }
  const std::string label = operand;  // the operand lives in the buffer that the pop frees
  ScriptPopFrame();
  ScriptJump(label.c_str(), ":ReturnTo:");
}

void ResetToTitle() {
  StopRunningScreens();
  ExecScript(ResolvePath(PATH_SCRIPT, "title"), "start");
}

}  // namespace

void ScriptShowMessage(const char* text, BOOL sound, BOOL redraw) {
  // While this handle is set, CommandLoop runs no commands but the screen is still drawn.
  g_MessageMenu = IMenu::ShowMessage(g_hWndMain, -1, -1, text, 0);
  // DirectSound counts volume in hundredths of a decibel below full, so a setting of 100 gives 0,
  // 80 gives -2000 and 0 gives -10000, which is silence.
  if (sound)
    DS_PlayFile(ResolvePath(PATH_SOUND, "se810"), static_cast<LONG>(g_SoundVolume) * 100 - 10000, nullptr, nullptr);
  if (redraw) {
    g_SkipMode = 0;
    g_AdventureRedraw = 1;
  }
}

BOOL ScriptSystem(int sub, DWORD* ms) {
  if (sub >= SCRIPT_SYSTEM_COUNT || !g_ScriptSystemShapes[sub].name) return kEnds;
  // Every operand first, as the shape table gives them.
  const char* operands = g_ScriptSystemShapes[sub].operands;
  // Four is the most numbers any entry in the shape table has; a longer shape would need a larger
  // array. Operands that a shape lacks stay 0.
  int32_t l[4] = {};
  const char* s = "";
  // Numbers are counted apart from the string: for "llsl" the value after the string lands in
  // l[2], not l[3]. There is one s, so a shape can hold just one string.
  for (int i = 0, li = 0; operands[i]; ++i) {
    if (operands[i] == 'l')
      l[li++] = ScriptReadLong();
    else
      s = ScriptReadString();
  }
  // Nothing runs on operands that could not be read; CommandLoop clears the fault before its next
  // item.
  if (ScriptOperandFault()) return kGoOn;
  const int16_t w0 = static_cast<int16_t>(l[0]);
  switch (sub) {
    case 0x00: return OpeningMovie(l[0]);
    case 0x01:
      if (g_ScriptMovie.stream) AVI_Close(&g_ScriptMovie);
      return kEnds;
    case 0x02: SnapshotScreen(g_AdventureWork); return kGoOn;
    case 0x03: g_GameMode = 9; return kEnds;
    case 0x04: ClearVars(w0); return kGoOn;
    case 0x08: EnableMenu(w0, l[1]); return kGoOn;
    case 0x09:
      if (w0 == 0) {
        LeaveAdventure();
        EnterTitle();
        // Keeps the drawing stage from composing the adventure picture again in this pass.
        g_AdventureRedraw = 0;
        return kEnds;
      }
      SnapshotScreen(GetGalleryCg());
      return kGoOn;
    case 0x0A:
      LeaveAdventure();
      TownMap_Enter(g_AdventureBackground);
      g_AdventureRedraw = 0;
      return kEnds;
    case 0x0B: TownMap_AddSymbol(l[0], l[1], static_cast<int16_t>(l[2]), s); return kGoOn;
    case 0x0C: TownMap_SetFace(w0, l[1]); return kGoOn;
    case 0x0D: return SYS_Shop2(ms);
    case 0x0E: return SYS_Shop1(ms);
    case 0x0F:
      // Counted only if the screen opened, since ScriptRun runs no commands while the count is
      // above 0.
      if (OpenGrowthScreen()) ++g_ModalCount;
      return kGoOn;
    case 0x10: DrawStatusPanels(); return kGoOn;
    case 0x11:
      DrawTeamScreen();
      ++g_ModalCount;
      return kGoOn;
    case 0x13: OpenTeamView(); return kGoOn;
    case 0x14: return EnterField(s, l[0], l[1]);
    case 0x15: Field_RequestLeave(); return kGoOn;
    case 0x16: Field_AddEvent(w0, static_cast<int16_t>(l[1]), static_cast<int16_t>(l[2]), l[3]); return kGoOn;
    case 0x17: Field_RemoveEvent(w0); return kEnds;
    case 0x18: Field_Free(l[0]); return kEnds;
    case 0x19: Field_SetEncounter(w0, static_cast<int16_t>(l[1]), s); return kGoOn;
    case 0x1A: Field_PlaceParty(); return kEnds;
    case 0x1B: {
      const int16_t var = static_cast<int16_t>(l[2]);
      // Each variable is a 16-bit word, so bits 0 to 15 are the ones that exist.
      if (var < 0 || var >= SCRIPT_VAR_COUNT || l[3] < 0 || l[3] > 15) {
        WriteLog("%s%s: no variable %d or bit %d.", "script", ":FieldAddEventEx:", var, l[3]);
        return kGoOn;
      }
      Field_AddEventEx(w0, static_cast<int16_t>(l[1]), var, l[3]);
      return kGoOn;
    }
    case 0x1C: Shatter(ms); return kEnds;
    case 0x1D: ScriptShowMessage(s, 0, 1); return kEnds;
    case 0x1E:
      LeaveAdventure();
      g_SkipMode = 0;
      // A refused battle leaves 100 in VAR_SELECT, where the script can test for it.
      if (!ExecuteBattle(w0, s)) {
        WriteLog("%s%s: the battle %s was refused.", "script", ":Battle:", s);
        g_ScriptVars[VAR_SELECT] = 100;
      }
      return kEnds;
    case 0x27: g_RecordCg = l[0]; return kGoOn;
    case 0x28: return SYS_JobList(ms);
    case 0x29: JobCountdown(); return kEnds;
    case 0x2C: OpenItemUse(); return kGoOn;
    case 0x2D: return SYS_Crossfade(w0, l[1], ms);
    case 0x2E: Field_SetCameraYaw(l[0]); return kEnds;
    case 0x2F: ReturnTo(s); return kGoOn;
    case 0x30: Field_TurnCamera(l[0]); return kEnds;
    case 0x31: Field_AddCellSprite(l[0], l[1], s); return kGoOn;
    case 0x33:
      if (ScriptSkipping()) return kGoOn;
      LeaveAdventure();
      // The operand is a variable's index, not the value itself; an index out of range is logged
      // and gives 0.
      StartStaffRoll(ScriptGetVar(w0, "StaffRoll"));
      return kEnds;
    case 0x34:
    case 0x37:
      // Both sub-commands end skip mode, but only 0x34 also makes ScriptSkipping ignore the Ctrl
      // key.
      g_ForbidSkip = sub == 0x34;
      g_SkipMode = 0;
      return kGoOn;
    case 0x35: ResetToTitle(); return kEnds;
    case 0x36: return SYS_DimScreen(ms);
    case 0x38: return SYS_FallingSprite(l[0], l[1], s, l[2], ms);
    case 0x39: g_FallCue = static_cast<DWORD>(l[0]); return kEnds;
    case 0x3A: return SYS_Marker(l[0], l[1], ms);
    case 0x3D: return SYS_InfoList(ms);
    case 0x40:
      g_AdventureRedraw = 1;
      g_MessagePos = -1;
      return kEnds;
    default: return ScriptPartySystem(sub, l, ms);
  }
}
