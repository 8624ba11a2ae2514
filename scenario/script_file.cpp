// Script files and the script stack: pushing a file at a label, the label lookup, the operand
// readers with their bounds, the pop, and the reset of the whole engine.
#include <cstring>

#include "core/app_globals.h"
#include "core/files.h"
#include "core/log.h"
#include "core/util.h"
#include "media/sprite.h"
#include "platform/sys/text.h"
#include "scenario/adventure_calls.h"
#include "scenario/adventure_state.h"
#include "scenario/script.h"

ScriptFrame g_ScriptStack[SCRIPT_STACK_SIZE];
int32_t g_ScriptDepth = 0;

namespace {

constexpr char kMagic[4] = {'B', 'S', 'F', '1'};
BOOL s_OperandFault = 0;

// Marks the top script broken: it ends as at its end of file.
void OperandPastEnd(ScriptFrame* top) {
  if (!s_OperandFault)
    WriteLog("%s%s: %s ends inside a command at offset %u.", "script", ":ScriptRun:", top->path,
             top->position);
  s_OperandFault = 1;
  top->position = top->size;
}

}  // namespace

ScriptFrame* ScriptTop() { return g_ScriptDepth > 0 ? &g_ScriptStack[g_ScriptDepth - 1] : nullptr; }

BOOL ScriptOperandFault() { return s_OperandFault; }
void ScriptClearOperandFault() { s_OperandFault = 0; }

namespace {

// The next n bytes of the top script, advancing past them; null (the script broken) when they
// do not fit.
const BYTE* Take(uint32_t n) {
  ScriptFrame* top = ScriptTop();
  if (!top) return nullptr;
  if (top->position > top->size || top->size - top->position < n) {
    OperandPastEnd(top);
    return nullptr;
  }
  const BYTE* p = top->buffer + top->position;
  top->position += n;
  return p;
}

}  // namespace

int16_t ScriptReadWord() {
  const BYTE* p = Take(2);
  return p ? static_cast<int16_t>(p[0] | (p[1] << 8)) : 0;
}

int32_t ScriptReadLong() {
  const BYTE* p = Take(4);
  return p ? static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24)) : 0;
}

const char* ScriptReadString() {
  ScriptFrame* top = ScriptTop();
  if (!top) return "";
  if (top->position >= top->size) {
    OperandPastEnd(top);
    return "";
  }
  const BYTE* start = top->buffer + top->position;
  const void* end = std::memchr(start, 0, top->size - top->position);
  if (!end) {
    OperandPastEnd(top);
    return "";
  }
  top->position += static_cast<uint32_t>(static_cast<const BYTE*>(end) - start) + 1;
  return reinterpret_cast<const char*>(start);
}

namespace {

inline BYTE FoldAscii(BYTE c) { return c >= 'A' && c <= 'Z' ? static_cast<BYTE>(c + 32) : c; }
inline bool IsLeadByte(BYTE c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

}  // namespace

// One pass over each directory name finds its end and compares it with the label (ASCII letters
// folded, the trail bytes of double-byte characters exact), so long directories stay cheap.
BOOL GotoLabel(const char* label) {
  ScriptFrame* top = ScriptTop();
  if (!top || !label) return 0;
  const uint32_t size = top->size;
  const BYTE* buf = top->buffer;
  const BYTE* want = reinterpret_cast<const BYTE*>(label);
  const size_t labelLength = std::strlen(label);
  uint32_t pos = 4;
  while (pos < size && buf[pos] != 0) {
    uint32_t i = 0;
    bool trail = false;
    for (; i < labelLength && pos + i < size; ++i) {
      const BYTE c = buf[pos + i];
      if (c == 0 || (trail ? c != want[i] : FoldAscii(c) != FoldAscii(want[i]))) break;
      trail = !trail && IsLeadByte(c);
    }
    const bool match = i == labelLength && pos + i < size && buf[pos + i] == 0;
    if (!match && pos + i < size && buf[pos + i] != 0) {  // the rest of a name that differs
      const void* nul = std::memchr(buf + pos + i, 0, size - (pos + i));
      i = nul ? static_cast<uint32_t>(static_cast<const BYTE*>(nul) - (buf + pos)) : size - pos;
    }
    const uint32_t after = pos + i + 1;  // past the name's terminator
    if (pos + i >= size || size - after < 4) break;  // a name or offset that runs off the file
    if (match) {
      const uint32_t offset = buf[after] | (buf[after + 1] << 8) | (buf[after + 2] << 16) |
                              (static_cast<uint32_t>(buf[after + 3]) << 24);
      if (offset < size) {  // an entry that points outside the file names no code
        top->position = offset;
        top->inText = 0;
        return 1;
      }
    }
    pos = after + 4;
  }
  top->position = pos < size ? pos : size;
  return 0;
}

void ScriptPopFrame() {
  if (g_ScriptDepth <= 0) return;
  ScriptFrame* top = &g_ScriptStack[--g_ScriptDepth];
  SafeLocalFree(&top->buffer);
  top->size = 0;
  top->position = 0;
}

int ExecScript(const char* path, const char* label) {
  if (!path && g_ScriptDepth == 0) return 0;
  if (g_ScriptDepth >= SCRIPT_STACK_SIZE) {
    WriteLog("%s%s: the script stack is full (%s).", "script", ":ExecScript:", path ? path : "*");
    return 0;
  }
  ScriptFrame* frame = &g_ScriptStack[g_ScriptDepth];
  char fullPath[SCRIPT_PATH_MAX];
  lstrcpynA(fullPath, path ? path : ScriptTop()->path, SCRIPT_PATH_MAX);
  DWORD size = 0;
  BYTE* buffer = fullPath[0] ? LoadFile(fullPath, &size, 0) : nullptr;
  if (!buffer) {
    WriteLog("%s%s: %s is not found.", "script", ":ExecScript:", fullPath);
    return 0;
  }
  if (size < 4 || std::memcmp(buffer, kMagic, 4) != 0) {
    WriteLog("%s%s: Illegal file.", "script", ":ExecScript:");
    LocalFree(buffer);
    return 0;
  }
  lstrcpyA(frame->path, fullPath);
  frame->buffer = buffer;
  frame->size = size;
  frame->position = 4;
  frame->inText = 0;
  frame->savedMode = static_cast<int32_t>(g_GameMode);
  ++g_ScriptDepth;
  if (!GotoLabel(label)) {
    --g_ScriptDepth;
    SafeLocalFree(&frame->buffer);
    frame->size = 0;
    return 0;
  }
  g_MessagePos = 0;
  if (!g_WaitCursor) g_WaitCursor = LoadSprite("dibo.spk", 1);
  if (g_WaitCursor) {
    g_WaitCursor->SetPosition2D(611, 461);
    g_WaitCursor->SetBlendMode(4);
    g_WaitCursor->SetVisible(0);
  }
  g_ClickWait = 0;
  g_LeftButtonHeld = 0;
  g_RightButtonHeld = 0;
  g_SkipMode = 0;
  g_GameMode = 1;
  SetCapture(g_hWndMain);
  ReleaseCapture();
  return 1;
}

namespace {

void ReleaseSprite(ISprite** sprite) {
  if (*sprite) {
    (*sprite)->Release();
    *sprite = nullptr;
  }
}

}  // namespace

void ResetScriptEngine() {
  while (g_ScriptDepth > 0) ScriptPopFrame();
  ReleaseAdventureSurfaces();
  ReleaseSprite(&g_WaitCursor);
  ReleaseSprite(&g_FaceSprite);
  ReleaseSprite(&g_StandSprites[0]);
  ReleaseSprite(&g_StandSprites[1]);
  g_FaceShown = 0;
  g_SkipMode = 0;
  g_ForbidSkip = 0;
  g_ClickWait = 0;
  g_LeftButtonHeld = 0;
  g_RightButtonHeld = 0;
  g_WaitTime = 0;
  g_ModalCount = 0;
  g_ScreenFadeKind = 0;
  g_TransitionKind = 0;
  g_WaitForSound = 0;
  g_MessagePos = 0;
  g_SpeakerName[0] = 0;
  SafeReleaseCom(&g_ScriptSound);
  StopVoice();
  ScriptClearOperandFault();
}
