// The message window: its shade, band, face, wait cursor and text page; the layout of message
// texts into lines with hanging non-starters and readings (ruby); the speaker and face commands,
// the click wait, the wait cursor's moods and the choice menu.
#include <algorithm>
#include <cstring>

#include "core/files.h"
#include "core/log.h"
#include "core/messages.h"
#include "core/settings.h"
#include "media/sound.h"
#include "media/sprite.h"
#include "media/surface.h"
#include "platform/sys/text.h"
#include "scenario/adventure.h"
#include "scenario/script.h"
#include "scenario/script_internal.h"
#include "ui/frame.h"

MenuItem g_ChoiceRows[5];

namespace {

constexpr BOOL kEnds = 1;
constexpr BOOL kGoOn = 0;
constexpr COLORREF kTextColour = 0xFFFFFF;
constexpr COLORREF kSpeakerColour = 0xFFFF80;
constexpr int kWindowTop = 309;

// The choice rows' own copies: a row's text must outlive the script that gave it.
char g_ChoiceTexts[5][256];

void BuildShade() {
  IDDSurface* bitmap = nullptr;
  if (DD_LoadBitmap(ResolvePath(PATH_BMP, "shade"), 0, &bitmap) < 0 || !bitmap) return;
  if (DD_CreateSurface(bitmap->width, bitmap->height, DDSCAPS_SYSTEMMEMORY, &g_MessageShade) >= 0 && g_MessageShade) {
    g_MessageShade->Fill(nullptr, g_WndColor);
    g_MessageShade->BltSub(0, 0, bitmap, nullptr, nullptr);
  } else {
    g_MessageShade = nullptr;
  }
  bitmap->Release();
}

}  // namespace

void DrawMessageWindow(IDDSurface* target) {
  if (!g_MessageShown) {
    HideWaitCursor();
    return;
  }
  if (!g_MessageShade) BuildShade();
  if (g_MessageShade)
    target->BltSub(0, kWindowTop - static_cast<int32_t>(g_MessageShade->height), g_MessageShade, nullptr, nullptr);
  RECT band = {0, kWindowTop, 640, 480};
  target->FillSub(&band, g_WndColor);
  if (g_FaceSprite && g_FaceShown) {
    g_FaceSprite->SetBlendMode(g_StandAnti ? SPRITE_BLEND_ANTI : SPRITE_BLEND_KEY);
    g_FaceSprite->SetVisible(1);
    g_FaceSprite->Draw(target);
    g_FaceSprite->SetVisible(0);
  }
  if (g_WaitCursor) g_WaitCursor->SetVisible(1);
  if (g_MessageSurface) target->BltFast(26, kWindowTop, g_MessageSurface, nullptr, DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT);
}

void InvalidateMessageShade() {
  SafeReleaseSurface(&g_MessageShade);
  g_AdventureRedraw = 1;
}

// ---- text layout ----

BOOL IsLineNonStarter(const char* c, int length) {
  // Whole characters of the list: a byte search would find trail bytes such as "A" or "@".
  const char* p = g_MessageText[10];
  while (*p) {
    const int n = (IsDBCSLeadByte(static_cast<BYTE>(p[0])) && p[1]) ? 2 : 1;
    if (n == length && std::memcmp(p, c, static_cast<size_t>(n)) == 0) return 1;
    p += n;
  }
  return 0;
}

namespace {

// One character of [p, end): two bytes for a lead byte with a byte after it, else one.
int CharLength(const BYTE* p, const BYTE* end) {
  return (IsDBCSLeadByte(*p) && p + 1 < end) ? 2 : 1;
}

const BYTE* Find(const BYTE* p, const BYTE* end, BYTE c) {
  const void* f = std::memchr(p, c, static_cast<size_t>(end - p));
  return f ? static_cast<const BYTE*>(f) : nullptr;
}

struct Line {
  char bytes[64];
  int length = 0;
  void Append(const BYTE* p, int n) {
    n = std::min(n, static_cast<int>(sizeof bytes) - 1 - length);
    if (n <= 0) return;
    std::memcpy(bytes + length, p, static_cast<size_t>(n));
    length += n;
    bytes[length] = 0;
  }
};

// The longest prefix of [p, p + n) of at most room bytes that ends on a character boundary.
int FitPrefix(const BYTE* p, int n, int room) {
  int used = 0;
  while (used < n) {
    const int c = CharLength(p + used, p + n);
    if (used + c > room) break;
    used += c;
  }
  return used;
}

void DrawReading(IDDSurface* surface, int x, int y, const BYTE* reading, int length, COLORREF colour) {
  char text[256];
  const int n = FitPrefix(reading, length, static_cast<int>(sizeof text) - 1);
  std::memcpy(text, reading, static_cast<size_t>(n));
  text[n] = 0;
  DrawShadowText(x, y, surface, &g_TextFont, 10, colour, "%s", text);
}

}  // namespace

BOOL LayoutMessageLine(IDDSurface* surface, const BYTE* buffer, uint32_t size, uint32_t* position) {
  COLORREF colour = kTextColour;
  const uint32_t start = std::min(*position, size);
  const BOOL face = g_FaceSprite && g_FaceShown;
  const int limit = 2 * (face ? 15 : 21);
  if (g_MessagePos < 0) g_MessagePos = 0;
  if (g_MessagePos == 0) {
    if (surface) surface->Fill(nullptr, 0);
    if (!g_SpeakerName[0]) g_MessagePos = 1;
  }
  int x = face ? 156 : 0;
  const int64_t y64 = 13 + 38 * static_cast<int64_t>(g_MessagePos);
  const int y = static_cast<int>(std::min<int64_t>(y64, 1 << 20));
  // Lines below the page are laid out but not drawn: their top is past the surface.
  const BOOL visible = surface && y < static_cast<int>(surface->height);
  const BOOL speaker = g_MessagePos == 0;
  const BYTE* p;
  const BYTE* end;
  if (speaker) {
    p = reinterpret_cast<const BYTE*>(g_SpeakerName);
    end = p + strnlen(g_SpeakerName, SPEAKER_NAME_MAX - 1);
    colour = kSpeakerColour;
    x += 13;
  } else {
    p = buffer + start;
    end = buffer + size;
    if (const BYTE* nul = Find(p, end, 0)) end = nul;  // the text's terminator bounds every search
    if (p == end) {
      *position = std::min<uint32_t>(start + 1, size);
      return 1;
    }
  }
  BOOL done = 0;
  Line line;
  line.bytes[0] = 0;
  for (;;) {
    const BOOL atEnd = p >= end;
    if (!atEnd && line.length >= limit) break;
    if (atEnd) {
      if (!speaker) {
        *position = std::min<uint32_t>(static_cast<uint32_t>(end - buffer) + 1, size);
        done = 1;
      }
      break;
    }
    const int n = CharLength(p, end);
    if (n == 1 && *p == '(') {
      const BYTE* slash = Find(p + 1, end, '/');
      if (!slash) {  // not a group: the "(" is dropped
        ++p;
        continue;
      }
      const BYTE* base = p + 1;
      int baseLength = static_cast<int>(slash - base);
      if (line.length + baseLength > limit - 2) {
        if (line.length > 0) break;  // the whole group begins the next line
        // A base too long for any line would stop the text for ever: it is cut to the line.
        baseLength = FitPrefix(base, baseLength, limit - 2);
      }
      const BYTE* reading = slash + 1;
      const BYTE* close = Find(reading, end, ')');
      const BYTE* after = close ? close + 1 : end;  // no ")": the rest is the reading
      const BYTE* readingEnd = close ? close : end;
      if (reading < readingEnd && *reading == '*') ++reading;
      const int readingLength = static_cast<int>(readingEnd - reading);
      if (readingLength > 0 && visible) {
        const int xr = x + 13 * line.length + (13 * baseLength) / 2 - (5 * readingLength) / 2;
        DrawReading(surface, xr, y - 11, reading, readingLength, colour);
      }
      line.Append(base, baseLength);
      p = after;
      continue;
    }
    if (line.length >= limit - 2) {
      // At most one more character fits: only one that may not begin a line, and only when the
      // one after it may.
      const BYTE* next = p + n;
      const BOOL nextHangs = next < end && IsLineNonStarter(reinterpret_cast<const char*>(next), CharLength(next, end));
      if (!IsLineNonStarter(reinterpret_cast<const char*>(p), n) || nextHangs) break;
    }
    line.Append(p, n);
    p += n;
  }
  if (!speaker && !done) *position = static_cast<uint32_t>(p - buffer);
  if (visible && line.length > 0) DrawShadowText(x, y, surface, &g_TextFont, 26, colour, "%s", line.bytes);
  g_MessagePos = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(g_MessagePos) + 1, 1 << 20));
  if (speaker) *position = start;  // the text itself follows from line 1
  return done;
}

BOOL LayoutMessageText(IDDSurface* messageSurface) {
  ScriptFrame* top = ScriptTop();
  if (!top) return 1;
  const uint32_t at = std::min(top->position, top->size);
  const BOOL terminated = std::memchr(top->buffer + at, 0, top->size - at) != nullptr;
  const BOOL done = LayoutMessageLine(messageSurface, top->buffer, top->size, &top->position);
  // A text that runs off the file is a damaged script: the reader's fault ends it.
  if (done && !terminated) ScriptReadString();
  return done;
}

// ---- speaker, face, click wait, wait cursor ----

BOOL OP_Speaker(const char* name, DWORD*) {
  if (lstrcmpA(name, "*") == 0)
    g_SpeakerName[0] = 0;
  else
    lstrcpynA(g_SpeakerName, name, SPEAKER_NAME_MAX);
  g_FaceShown = 0;
  g_MessagePos = -1;
  if (g_MessageSurface) g_MessageSurface->Fill(nullptr, 0);
  return kGoOn;
}

BOOL OP_Face(const char* name, DWORD* ms) {
  if (lstrcmpA(name, "*") == 0) {
    g_FaceShown = 0;
    return kGoOn;
  }
  char file[300];
  wnsprintfA(file, sizeof file, "%s.spk", name);
  ISprite* face = LoadSprite(file, 1);
  if (g_FaceSprite) g_FaceSprite->Release();
  g_FaceSprite = face;
  if (!face) {
    g_FaceShown = 0;
    return kGoOn;
  }
  face->SetPosition2D(0, 480);
  face->SetAnimation("stand", SPRITE_VISIBLE | SPRITE_ANIMATING | SPRITE_LOOP, 0);
  face->SetVisible(0);  // drawn only by the message window
  g_FaceShown = 1;
  *ms = 0;
  return kGoOn;
}

void BeginClickWait() {
  g_ClickWait = 1;
  if (g_MessageShown) WaitCursorAwake();
}

namespace {

// The end of "awake" or "goodnight": the looping mood follows, once.
BOOL CursorMoodEnd(ISprite* sprite, DWORD, DWORD_PTR mood) {
  sprite->SetEndCallback(nullptr, 0);
  sprite->SetAnimation(reinterpret_cast<const char*>(mood), SPRITE_VISIBLE | SPRITE_ANIMATING | SPRITE_LOOP, 0);
  sprite->SetVisible(g_MessageShown);
  return 0;
}

void CursorMood(const char* passing, const char* lasting) {
  ISprite* c = g_WaitCursor;
  if (!c || !c->IsVisible()) return;
  if (lstrcmpiA(c->GetAnimName(), passing) == 0 || lstrcmpiA(c->GetAnimName(), lasting) == 0) return;
  c->SetEndCallback(CursorMoodEnd, reinterpret_cast<DWORD_PTR>(lasting));
  c->SetAnimation(passing, SPRITE_VISIBLE | SPRITE_ANIMATING | SPRITE_LOOP, 0);
}

}  // namespace

void WaitCursorAwake() { CursorMood("awake", "dibo"); }
void WaitCursorSleep() { CursorMood("goodnight", "sleep"); }

// ---- choices ----

BOOL OP_Choice(int n, const char* const* strings, DWORD*) {
  n = std::clamp(n, 1, 5);
  int widest = 0;
  for (int i = 0; i < n; ++i) {
    lstrcpynA(g_ChoiceTexts[i], strings[i] ? strings[i] : "", sizeof g_ChoiceTexts[i]);
    MenuItem_Init(&g_ChoiceRows[i], g_ChoiceTexts[i], 0, 0xFFFFFF, 0);
    widest = std::max(widest, lstrlenA(g_ChoiceTexts[i]));
  }
  const LONG x = (640 - (widest / 2) * 26) / 2;
  g_ScriptMenu = IMenu::New(g_hWndMain, x, 240, widest + 1, -1, n, g_ChoiceRows, ChoiceHandler);
  if (g_WaitCursor) g_WaitCursor->SetVisible(1);
  g_SkipMode = 0;
  g_AdventureRedraw = 1;
  return kEnds;
}

BOOL ChoiceHandler(IMenu* menu, int event, int, UINT_PTR) {
  switch (event) {
    case MENU_LEFT_CLICK:
      if (menu->hover < 0) return 1;
      g_ScriptVars[VAR_SELECT] = static_cast<WORD>(menu->hover + 1);
      DS_PlayFile(ResolvePath(PATH_SOUND, "se001"), static_cast<LONG>(g_SoundVolume) * 100 - 10000, nullptr, nullptr);
      IMenu::Delete(menu);
      g_MessagePos = -1;
      g_ScriptMenu = nullptr;
      return 0;
    case MENU_HOVER:
      if (menu->hover < 0)
        WaitCursorSleep();
      else
        WaitCursorAwake();
      if (g_WaitCursor) g_WaitCursor->SetVisible(g_MessageShown);
      return 1;
    case MENU_BEFORE_DRAW: return g_MessageShown;
    default: return 1;
  }
}
