// The 48 top-level script commands: flow (waits, jumps, calls, returns, switches), variables,
// registry values, music, sounds and movies; the adventure screen's own commands are passed on
// with their operands. Every command reads all its operands before it acts.
#include <cstring>
#include <string>

#include "core/app_globals.h"
#include "core/files.h"
#include "core/log.h"
#include "core/random.h"
#include "core/settings.h"
#include "core/util.h"
#include "media/movie.h"
#include "media/music.h"
#include "media/sound.h"
#include "media/sprite.h"
#include "platform/gdi/gdi.h"
#include "platform/sys/text.h"
#include "platform/win/win.h"
#include "scenario/adventure_calls.h"
#include "scenario/adventure_state.h"
#include "scenario/script.h"
#include "scenario/script_internal.h"
#include "scenario/varlist.h"

namespace {

// Runs one top-level script command for the interpreter. ScriptCommand pulls the operands from the
// top frame with the readers, which also move the position past them, and then either acts through
// the helpers here or hands the values to an OP_ function. Results travel between commands in
// shared state: comparisons leave g_CompareEqual and g_CompareLess for the conditional jumps,
// choices and random numbers leave VAR_SELECT for the switch, and the remembered music waits for
// its resume. Strings from the readers point into the frame's buffer, so whatever frees that
// buffer must finish with them first.
constexpr BOOL kEnds = 1;
// Also the answer after an operand fault: the reader has already moved the position to the end of
// the file, so no command has to end the script itself.
constexpr BOOL kGoOn = 0;

// Registry values of the engine itself, which a script's number must not overwrite.
const char* const kEngineValues[] = {"WindowRect", "WndColorApply", "WebPageUrl", "SupportMailUrl",
                                     "SafetyQuit"};

// Compares without regard to case because registry value names ignore it: a script writing
// "windowrect" would hit the same value as "WindowRect".
BOOL IsEngineValue(const char* name) {
  if (IsSettingName(name)) return 1;
  for (const char* v : kEngineValues)
    if (lstrcmpiA(v, name) == 0) return 1;
  return 0;
}

// The path of a called script: "*" is the top script's own file, any other name is a script of
// the script folder.
void CalledPath(const char* file, char* out) {
  if (lstrcmpA(file, "*") == 0 && ScriptTop())
    lstrcpynA(out, ScriptTop()->path, SCRIPT_PATH_MAX);
  else
    lstrcpynA(out, ResolvePath(PATH_SCRIPT, file), SCRIPT_PATH_MAX);
}

// The caller's position is already past both operands, so a later return with "*" resumes at the
// command after the call. A start that fails leaves the caller on top and is only logged.
void Call(const char* file, const char* label) {
  char path[SCRIPT_PATH_MAX];
  CalledPath(file, path);
  if (!ExecScript(path, label)) WriteLog("%s%s: %s at %s did not start.", "script", ":Call:", file, label);
}

// The jumper leaves the stack only once its target has started, so a missing target goes on
// after the command.
void Jump(const char* file, const char* label) {
  char path[SCRIPT_PATH_MAX];
  CalledPath(file, path);
  // The path is built first because "*" needs the jumper still on top. The frame is then copied by
  // value, since ExecScript fills the very slot that the lowered depth frees up; this also lets a
  // jump work on a full stack.
  ScriptFrame saved = *ScriptTop();
  --g_ScriptDepth;
  if (ExecScript(path, label)) {
    // Freed only now because file and label point into this buffer and ExecScript has just used
    // them.
    LocalFree(saved.buffer);
    return;
  }
  // Puts back the whole frame, as a target whose label is missing has already overwritten the
  // slot's path, buffer and position.
  g_ScriptStack[g_ScriptDepth++] = saved;
  WriteLog("%s%s: %s at %s did not start.", "script", ":Jump:", file, label);
}

BOOL Return(const char* operand) {
  const std::string label = operand;  // the operand lives in the buffer that the pop frees
  const int32_t savedMode = ScriptTop()->savedMode;
  ScriptPopFrame();
  if (g_ScriptDepth == 0) g_ClickWait = 0;
  g_MessageShown = 0;
  HideWaitCursor();
  // The mode is restored after the pop, from the value read before it. A script called by another
  // script was pushed in mode 1, so the caller goes on at once; any other saved mode ends the
  // frame.
  g_GameMode = static_cast<DWORD>(savedMode);
  if (g_ScriptDepth == 0) {
    SendMessageA(g_hWndMain, WM_DESTROY, 0, 0);
  } else if (label != "*") {
    ScriptJump(label.c_str(), ":Return:");
  }
  return g_GameMode == 1 ? kGoOn : kEnds;
}

// VAR[v] := r, with a result below 0 giving 0 and others kept to 16 bits.
void StoreFloored(int v, int32_t r, const char* what) {
  // For example 5 - 8 stores 0, while 65530 + 10 = 65540 wraps and stores 4.
  ScriptSetVar(v, r < 0 ? 0 : static_cast<WORD>(r), what);
  NotifyVarList();
}

void Sound(const char* name) {
  // The old sound goes before any test, so "*" or a volume of 0 serves as a plain stop.
  SafeReleaseCom(&g_ScriptSound);
  if (g_SoundVolume == 0 || lstrcmpA(name, "*") == 0) return;
  const BOOL loop = name[0] == '+';
  if (loop) ++name;
  g_ScriptSound = DS_LoadSoundBuffer(ResolvePath(PATH_SOUND, name), DSBCAPS_CTRLVOLUME, 0);
  if (!g_ScriptSound) return;
  // DirectSound counts attenuation in hundredths of a decibel: volume 100 gives 0, full loudness,
  // and 50 gives -5000.
  g_ScriptSound->SetVolume(static_cast<LONG>(g_SoundVolume) * 100 - 10000);
  DS_Play(g_ScriptSound, loop ? DSBPLAY_LOOPING : 0);
}

BOOL WaitSound(uint16_t t) {
  if (g_SoundVolume == 0) return kGoOn;
  if (g_MessagePos >= 0) g_MessageShown = 1;
  if ((!g_ForbidSkip && ScriptCtrlHeld()) || !g_ScriptSound) return kGoOn;
  // A count of 15 becomes 1500, and 0 becomes a limit of 100000. Without a loaded sound, or when
  // Ctrl may skip, this point is not reached.
  g_WaitTime = t == 0 ? 100000u : t * 100u;
  g_WaitForSound = 1;
  return kEnds;
}

void PlayMusic(uint16_t n, uint16_t repeat) {
  // The same number again changes nothing, not even the repeat mode.
  if (n == g_ScriptVars[VAR_MUSICNO]) return;
  g_ScriptVars[VAR_MUSICNO] = n;
  Music_Stop();
  Music_SetVolume(static_cast<LONG>(g_MusicVolume));
  Music_Play(n, ResolvePath(PATH_MUSIC, static_cast<int>(n)), repeat, 1);
  NotifyVarList();
}

void FadeMusic(uint16_t vol, uint16_t t, DWORD* ms) {
  // The script's volume is a percentage of the player's setting: 50 with a setting of 80 gives 40.
  // Outside music mode 1 there is no gradual fade, so that 40, being below 50, stops the music.
  const LONG target = static_cast<LONG>(vol * g_MusicVolume / 100);
  if (g_MusicMode == 1) {
    Music_Fade(ScriptSkipping() ? 0 : t * 100u, target);
  } else if (target < 50) {
    Music_Stop();
  } else {
    Music_Play(g_ScriptVars[VAR_MUSICNO], nullptr, MUSIC_SEQUEL, 1);
  }
  *ms = 0;
}

BOOL ResumeMusic(uint16_t t) {
  if (g_RememberedMusic == 0) return kEnds;
  // The remembered piece is still the current one, so it is left playing without a restart.
  if (g_RememberedMusic == g_ScriptVars[VAR_MUSICNO]) {
    g_RememberedMusic = 0;
    return kEnds;
  }
  Music_Stop();
  // Starts silent so that the fade below can raise it to the player's volume. The remembered
  // number is then cleared, so one remember serves one resume.
  Music_SetVolume(0);
  g_ScriptVars[VAR_MUSICNO] = g_RememberedMusic;
  Music_Play(g_RememberedMusic, ResolvePath(PATH_MUSIC, static_cast<int>(g_RememberedMusic)), g_RememberedRepeat, 1);
  Music_Fade(t * 100u, static_cast<LONG>(g_MusicVolume));
  g_RememberedMusic = 0;
  return kGoOn;
}

void Movie(const char* name, uint16_t music, uint16_t click) {
  if (g_ScriptMovie.stream) AVI_Close(&g_ScriptMovie);
  const BOOL opened = AVI_Open(ResolvePath(PATH_MOVIE, name), nullptr, &g_ScriptMovie) == 0;
  if (music) {
    Music_SetVolume(static_cast<LONG>(g_MusicVolume));
    Music_Play(music, ResolvePath(PATH_MUSIC, static_cast<int>(music)), MUSIC_ONCE, 0);
  }
  g_MovieHasMusic = music != 0;
  g_MovieFrame = -1.0f;
  g_SkipMode = 0;
  g_ClickWait = click;
  // Only an opened movie without click raises g_ModalCount; one that failed to open must not hold
  // up the scenario.
  if (click == 0) {
    if (opened)
      ++g_ModalCount;
    else
      WriteLog("%s%s: the movie %s did not open; the scenario goes on.", "script", ":Movie:", name);
  }
  SetCursor(LoadCursorA(g_hInstance, MAKEINTRESOURCEA(101)));
}

// Reads n strings of a list command and keeps the one at `wanted` (null when out of range).
const char* ReadList(int n, int wanted, const char** kept, int keptCount) {
  // All n strings are read even after the wanted one is found, because the position must land on
  // the next command. The results point into the script's buffer.
  const char* chosen = nullptr;
  for (int i = 0; i < n && !ScriptOperandFault(); ++i) {
    const char* s = ScriptReadString();
    if (i == wanted) chosen = s;
    if (i < keptCount) kept[i] = s;
  }
  return chosen;
}

BOOL Choice(int n, DWORD* ms) {
  const char* strings[5] = {};
  // A count of 7 still reads seven strings but keeps five, so the refusal below leaves the
  // position behind the command and the array within its bounds.
  ReadList(n, -1, strings, 5);
  if (ScriptOperandFault()) return kGoOn;
  if (n < 1 || n > 5) {
    WriteLog("%s%s: a choice of %d rows opens nothing.", "script", ":Choice:", n);
    g_ScriptVars[VAR_SELECT] = 0;
    return kEnds;
  }
  return OP_Choice(n, strings, ms);
}

void Switch(int n) {
  // VAR_SELECT counts from 0: with three labels, 2 takes the last one. A value of 3 or more finds
  // no label and the script goes on after the command, as it does for "*".
  const char* label = ReadList(n, g_ScriptVars[VAR_SELECT], nullptr, 0);
  if (ScriptOperandFault()) return;
  if (label && lstrcmpA(label, "*") != 0) ScriptJump(label, ":Switch:");
  NotifyVarList();
}

}  // namespace

// Each case checks ScriptOperandFault after its last read and before any effect, since a failed
// read yields 0 or "" that would otherwise be taken for real operands.
BOOL ScriptCommand(int code, DWORD* ms) {
  switch (code) {
    case 0x00: {
      // Read unsigned, so 0xFFFF reaches ScriptSystem as 65535 and not as -1.
      const uint16_t sub = static_cast<uint16_t>(ScriptReadWord());
      if (ScriptOperandFault()) return kGoOn;
      return ScriptSystem(sub, ms);
    }
    case 0x01: case 0x02: case 0x05: case 0x26: case 0x25: case 0x1E: case 0x22: {
      const char* s = ScriptReadString();
      if (ScriptOperandFault()) return kGoOn;
      switch (code) {
        case 0x01: return OP_Face(s, ms);
        case 0x02: return OP_Speaker(s, ms);
        case 0x05: return OP_Stand(s, ms);
        case 0x26: return OP_StandNoFade(s, ms);
        case 0x25: PlayVoice(s); return kGoOn;
        case 0x1E: Sound(s); return kGoOn;
        // Only the low 16 bits fit: a stored 70000 arrives as 4464.
        default: g_ScriptVars[VAR_SELECT] = static_cast<WORD>(RegReadDword(g_MainSection, s)); return kGoOn;
      }
    }
    case 0x03:
      if (ScriptSkipping())
        g_MessagePos = -1;
      else
        BeginClickWait();
      g_AdventureRedraw = 1;
      return kEnds;
    case 0x04: {
      const char* name = ScriptReadString();
      int32_t x = 0, y = 0;
      // The coordinates exist in the file only for these two prefixes, as SHAPE_BACKGROUND says.
      // Testing differently here would read eight bytes of coordinates as commands, or the
      // reverse.
      if (name[0] == '+' || name[0] == '*') {
        x = ScriptReadLong();
        y = ScriptReadLong();
      }
      if (ScriptOperandFault()) return kGoOn;
      return OP_Background(name, x, y, ms);
    }
    case 0x06: case 0x07: case 0x08: case 0x09: {
      const int16_t t = ScriptReadWord();
      if (ScriptOperandFault()) return kGoOn;
      return OP_Fade(code, t, ms);
    }
    case 0x0A: {
      const uint16_t t = static_cast<uint16_t>(ScriptReadWord());
      if (ScriptOperandFault()) return kGoOn;
      g_WaitTime = ScriptSkipping() ? 1 : t * 100u;
      *ms = 0;
      g_MessageShown = 0;
      g_AdventureRedraw = 1;
      return kEnds;
    }
    case 0x0B: {
      const char* label = ScriptReadString();
      if (ScriptOperandFault()) return kGoOn;
      return Return(label);
    }
    case 0x0C: case 0x0D: case 0x0E: case 0x0F: case 0x10: {
      const char* label = ScriptReadString();
      if (ScriptOperandFault()) return kGoOn;
      // The flags stay from the last 0x17 or 0x18. After comparing 3 with 5, equal is false and
      // less is true, so 0x0E and 0x0F jump while 0x0D and 0x10 go on.
      const BOOL taken = code == 0x0C || (code == 0x0D && g_CompareEqual) || (code == 0x0E && !g_CompareEqual) ||
                         (code == 0x0F && g_CompareLess) || (code == 0x10 && !g_CompareLess);
      if (taken) ScriptJump(label, ":Goto:");
      return kGoOn;
    }
    case 0x11: case 0x1A: {
      const char* file = ScriptReadString();
      const char* label = ScriptReadString();
      if (ScriptOperandFault()) return kGoOn;
      if (code == 0x11)
        Call(file, label);
      else
        Jump(file, label);
      return kGoOn;
    }
    case 0x12: {
      const int n = ScriptReadWord();
      if (ScriptOperandFault()) return kGoOn;
      return Choice(n, ms);
    }
    case 0x19: {
      const int n = ScriptReadWord();
      if (ScriptOperandFault()) return kGoOn;
      Switch(n);
      return kGoOn;
    }
    case 0x13: case 0x14: case 0x15: case 0x16: case 0x17: case 0x18: case 0x2E: case 0x2F: {
      const int v = ScriptReadWord();
      // A signed constant or, for 0x14, 0x18, 0x2E and 0x2F, the index of a second variable.
      // Variables read as 0 to 65535, so the sums run in 32 bits before they are floored.
      const int16_t k = ScriptReadWord();
      if (ScriptOperandFault()) return kGoOn;
      const char* what = g_ScriptCommandShapes[code].name;
      // 0x13 skips this read, so a bad index is logged once, by the write.
      const int32_t value = code == 0x13 ? 0 : ScriptGetVar(v, what);
      switch (code) {
        case 0x13: ScriptSetVar(v, static_cast<WORD>(k), what); NotifyVarList(); break;
        case 0x14: ScriptSetVar(v, ScriptGetVar(k, what), what); NotifyVarList(); break;
        case 0x15: StoreFloored(v, value + k, what); break;
        case 0x16: StoreFloored(v, value - k, what); break;
        case 0x17:
          g_CompareEqual = value == k;
          g_CompareLess = value < k;
          break;
        case 0x18: {
          const int32_t other = ScriptGetVar(k, what);
          g_CompareEqual = value == other;
          g_CompareLess = value < other;
          break;
        }
        case 0x2E: StoreFloored(v, (value + ScriptGetVar(k, what)) & 0xFFFF, what); break;
        default: StoreFloored(v, value - ScriptGetVar(k, what), what); break;
      }
      return kGoOn;
    }
    case 0x1B: {
      int kind = ScriptReadWord();
      const uint16_t t = static_cast<uint16_t>(ScriptReadWord());
      const int32_t direction = kind == 4 ? ScriptReadLong() : 0;
      if (ScriptOperandFault()) return kGoOn;
      g_TransitionDuration = t * 100u;
      if (kind == 4) g_TransitionDirection = direction;
      // Kind 3 needs g_VisualBlend and otherwise falls back to kind 1. This comes after the
      // operands, whose shape depends on the kind in the file.
      if (kind == 3 && !g_VisualBlend) kind = 1;
      BeginTransition(kind);
      *ms = 0;
      return kEnds;
    }
    case 0x1C: case 0x21: {
      const uint16_t a = static_cast<uint16_t>(ScriptReadWord());
      const uint16_t b = static_cast<uint16_t>(ScriptReadWord());
      if (ScriptOperandFault()) return kGoOn;
      if (code == 0x1C)
        PlayMusic(a, b);
      else
        FadeMusic(a, b, ms);
      return kGoOn;
    }
    case 0x1D:
      Music_Stop();
      // Clearing the number lets PlayMusic start the same piece again; otherwise it would take it
      // for already playing.
      g_ScriptVars[VAR_MUSICNO] = 0;
      NotifyVarList();
      return kGoOn;
    case 0x1F: case 0x20: case 0x24: case 0x2D: {
      const uint16_t w = static_cast<uint16_t>(ScriptReadWord());
      if (ScriptOperandFault()) return kGoOn;
      switch (code) {
        case 0x1F: return WaitSound(w);
        case 0x20: return OP_ClearScreen(static_cast<int16_t>(w), ms);
        case 0x24:
          g_ScriptVars[VAR_SELECT] = static_cast<WORD>(Random(w));
          NotifyVarList();
          return kGoOn;
        default: return ResumeMusic(w);
      }
    }
    case 0x23: {
      const char* name = ScriptReadString();
      const int v = ScriptReadWord();
      if (ScriptOperandFault()) return kGoOn;
      const WORD value = ScriptGetVar(v, "RegSave");
      if (IsEngineValue(name))
        WriteLog("%s%s: %s is the engine's own value; not written.", "script", ":RegSave:", name);
      else
        RegWriteDword(g_MainSection, name, value);
      return kGoOn;
    }
    case 0x27: {
      const char* name = ScriptReadString();
      const uint16_t music = static_cast<uint16_t>(ScriptReadWord());
      const uint16_t click = static_cast<uint16_t>(ScriptReadWord());
      if (ScriptOperandFault()) return kGoOn;
      Movie(name, music, click);
      return kEnds;
    }
    case 0x28:
      if (g_ScriptMovie.stream) AVI_Close(&g_ScriptMovie);
      return kEnds;
    case 0x29: return kEnds;
    case 0x2A: return OP_SaveBackground(ms);
    case 0x2B: return OP_RestoreBackground(ms);
    case 0x2C:
      // With no music this stores 0, which ResumeMusic reads as nothing to resume.
      g_RememberedMusic = g_ScriptVars[VAR_MUSICNO];
      g_RememberedRepeat = Music_GetRepeatMode();
      return kGoOn;
    default: return kEnds;
  }
}
