// The adventure screen: its surface slots, the composition of background, standing pictures,
// transition and message window, the picture commands, the snapshot that makes a new
// background, the scenario's movie and the falling sprites and marker.
#include <algorithm>
#include <cmath>

#include "core/files.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/util.h"
#include "media/music.h"
#include "media/sound.h"
#include "media/sprite.h"
#include "media/surface.h"
#include "platform/sys/text.h"
#include "scenario/adventure.h"
#include "scenario/gallery.h"
#include "scenario/menu_calls.h"
#include "scenario/script_internal.h"
#include "world/townmap_calls.h"

IDDSurface* g_MessageShade = nullptr;
IDDSurface* g_TransitionFrom = nullptr;
IDDSurface* g_TransitionTo = nullptr;
IDDSurface* g_TransitionMix = nullptr;
IDDSurface* g_KeptBackground = nullptr;

namespace {

constexpr BOOL kEnds = 1;
constexpr BOOL kGoOn = 0;

void ReleaseSpriteSlot(ISprite** sprite) {
  if (*sprite) {
    (*sprite)->Release();
    *sprite = nullptr;
  }
}

// Pictures are cleared from the screen by the commands that change them: the window and its
// cursor go with them.
void HideMessageWindow() {
  g_MessageShown = 0;
  HideWaitCursor();
}

// A sprite of "<name>.spk", shared; null when it cannot be loaded.
ISprite* LoadNamedSprite(const char* name) {
  char file[300];
  wnsprintfA(file, sizeof file, "%s.spk", name);
  return LoadSprite(file, 1);
}

// A new 640 x 480 background in place of the old one; 0 when it cannot be made.
BOOL NewBackground(DWORD caps) {
  SafeReleaseSurface(&g_AdventureBackground);
  return DD_CreateSurface(640, 480, caps, &g_AdventureBackground) >= 0 && g_AdventureBackground;
}

void PlaySoundEffect(const char* name) {
  DS_PlayFile(ResolvePath(PATH_SOUND, name), static_cast<LONG>(g_SoundVolume) * 100 - 10000, nullptr, nullptr);
}

}  // namespace

void ReleaseFaceAndStands() {
  ReleaseSpriteSlot(&g_FaceSprite);
  g_FaceShown = 0;
  ReleaseSpriteSlot(&g_StandSprites[0]);
  ReleaseSpriteSlot(&g_StandSprites[1]);
}

void DrawStandPictures(IDDSurface* target) {
  for (ISprite* s : g_StandSprites) {
    if (!s) continue;
    s->SetBlendMode(g_StandAnti ? SPRITE_BLEND_ANTI : SPRITE_BLEND_KEY);
    s->SetVisible(1);
    s->Draw(target);
    s->SetVisible(0);
  }
}

void DrawAdventure(IDDSurface* target, DWORD ms) {
  g_AdventureRedraw = 0;
  if (!target) return;
  if (g_TransitionKind != 3) {
    if (g_AdventureBackground) target->BltFast(0, 0, g_AdventureBackground, nullptr, DDBLTFAST_WAIT);
    if (g_StandSprites[0]) g_StandSprites[0]->SetPosition2D(g_StandSprites[1] ? 160 : 320, 480);
    if (g_StandSprites[1]) g_StandSprites[1]->SetPosition2D(480, 480);
    DrawStandPictures(target);
  }
  if (g_TransitionKind) DrawTransitionStep(target, ms);
  DrawMessageWindow(target);
}

HRESULT SnapshotScreen(IDDSurface* surface) {
  if (!surface) surface = DD_GetBackBuffer();
  ReleaseFaceAndStands();
  SafeReleaseSurface(&g_AdventureBackground);
  HRESULT hr = DD_CreateSurface(640, 480, 0, &g_AdventureBackground);
  if (hr < 0 || !g_AdventureBackground) return hr < 0 ? hr : E_FAIL;
  if (!surface) return E_FAIL;
  hr = g_AdventureBackground->BltFast(0, 0, surface, nullptr, DDBLTFAST_WAIT);
  if (hr >= 0) g_AdventureRedraw = 1;
  return hr;
}

void ReleaseAdventureSurfaces() {
  // A slot is forgotten even while the town map or the battle still holds the picture: the
  // release answers 0 either way, and a kept pointer would be released twice.
  IDDSurface** const slots[] = {&g_AdventureWork,  &g_MessageShade,   &g_AdventureBackground,
                                &g_MessageSurface, &g_TransitionFrom, &g_TransitionTo,
                                &g_TransitionMix,  &g_KeptBackground};
  for (IDDSurface** s : slots) SafeReleaseSurface(s);
  InvalidateMessageShade();  // and a missing shade is looked for again
  EndTransition();
  CloseScriptMenus();
  if (g_ScriptMenu) {
    IMenu::Delete(g_ScriptMenu);
    g_ScriptMenu = nullptr;
  }
}

BOOL OP_Background(const char* name, int32_t x, int32_t y, DWORD* ms) {
  HideMessageWindow();
  ReleaseFaceAndStands();
  if (name[0] == '+' || name[0] == '*') {
    if (!g_AdventureBackground && !NewBackground(DDSCAPS_SYSTEMMEMORY)) return kEnds;
    IDDSurface* overlay = nullptr;
    if (DD_LoadBitmap(ResolvePath(PATH_BMP, name + 1), 0, &overlay) < 0 || !overlay) {
      WriteLog("%s%s: the picture %s is missing.", "script", ":Background:", name + 1);
      return kEnds;
    }
    if (name[0] == '*') {
      overlay->SetColorKeyRGB(0);
      g_AdventureBackground->BltFast(x, y, overlay, nullptr, DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT);
    } else {
      g_AdventureBackground->BltFast(x, y, overlay, nullptr, DDBLTFAST_WAIT);
    }
    overlay->Release();
    if (g_RecordCg) UnlockCg(name + 1);
  } else {
    if (g_RecordCg) UnlockCg(name);
    SafeReleaseSurface(&g_AdventureBackground);
    if (DD_LoadBitmap(ResolvePath(PATH_BMP, name), 0, &g_AdventureBackground) < 0) g_AdventureBackground = nullptr;
  }
  TownMap_ClearSymbols();
  g_AdventureRedraw = 1;
  *ms = 0;
  return kGoOn;
}

BOOL OP_ClearScreen(int16_t colour, DWORD* ms) {
  HideMessageWindow();
  ReleaseFaceAndStands();
  if (!NewBackground(0)) return kEnds;
  static const COLORREF kColours[] = {0x000000, 0xFFFFFF, 0x0000FF};
  if (colour >= 0 && colour <= 2) g_AdventureBackground->Fill(nullptr, kColours[colour]);
  if (g_MessageSurface) g_MessageSurface->Fill(nullptr, 0);
  g_MessagePos = -1;
  g_AdventureRedraw = 1;
  *ms = 0;
  return kGoOn;
}

namespace {

BOOL Stand(const char* name, BOOL withFade, DWORD* ms) {
  const BOOL fade = withFade && g_StandFade;
  if (fade) {
    HideMessageWindow();
    if (g_AdventureWork) {
      g_AdventureWork->Fill(nullptr, 0);
      DrawAdventure(g_AdventureWork, 0);
    }
  }
  if (lstrcmpA(name, "*") == 0) {
    ReleaseSpriteSlot(&g_StandSprites[g_StandSprites[1] ? 1 : 0]);
  } else {
    int slot = 0;
    if (name[0] == '+') {
      ++name;
      if (g_StandSprites[0]) slot = 1;
    }
    ISprite* sprite = LoadNamedSprite(name);
    ReleaseSpriteSlot(&g_StandSprites[slot]);
    if (!sprite) return kGoOn;
    g_StandSprites[slot] = sprite;
    sprite->SetAnimation("stand", SPRITE_VISIBLE | SPRITE_ANIMATING | SPRITE_LOOP, 0);
    sprite->SetVisible(0);  // drawn only into the composed screen
  }
  if (fade && !ScriptSkipping()) {
    g_TransitionDuration = 200;
    BeginTransition(g_StandBlend ? 3 : 1);
    g_AdventureRedraw = 1;
    *ms = 0;
    return kEnds;
  }
  g_AdventureRedraw = 1;
  return kGoOn;
}

}  // namespace

BOOL OP_Stand(const char* name, DWORD* ms) { return Stand(name, 1, ms); }
BOOL OP_StandNoFade(const char* name, DWORD* ms) { return Stand(name, 0, ms); }

BOOL OP_SaveBackground(DWORD*) {
  if (!g_AdventureBackground) return kEnds;
  SafeReleaseSurface(&g_KeptBackground);
  if (DD_CreateSurface(640, 480, 0, &g_KeptBackground) < 0 || !g_KeptBackground) return kEnds;
  g_KeptBackground->BltFast(0, 0, g_AdventureBackground, nullptr, DDBLTFAST_WAIT);
  return kGoOn;
}

BOOL OP_RestoreBackground(DWORD* ms) {
  if (!g_KeptBackground) return kEnds;
  HideMessageWindow();
  ReleaseFaceAndStands();
  if (!NewBackground(0)) return kEnds;
  g_AdventureBackground->BltFast(0, 0, g_KeptBackground, nullptr, DDBLTFAST_WAIT);
  SafeReleaseSurface(&g_KeptBackground);
  g_AdventureRedraw = 1;
  *ms = 0;
  return kGoOn;
}

BOOL SYS_DimScreen(DWORD*) {
  if (g_AdventureBackground) g_AdventureBackground->FillSub(nullptr, 0x404040);
  return kGoOn;
}

// ---- the scenario's movie ----

namespace {

// Frames per second of the movie's stream (rate / scale); a stream without them counts 1.
double MovieRate(const AviMovie& movie) {
  const double rate = movie.info.dwRate, scale = movie.info.dwScale;
  if (rate <= 0) return 1.0;
  return scale > 0 ? rate / scale : rate;
}

}  // namespace

BOOL DrawScriptMovie(IDDSurface* backBuffer, DWORD ms) {
  if (!g_ScriptMovie.stream) return 0;
  Music_Pause(0);
  const double rate = MovieRate(g_ScriptMovie);
  // While its music plays the movie follows it; without it (no sound device, no file, piece
  // over) it runs on frame time from where it stands, so it always reaches its end.
  if (g_MovieHasMusic && Music_IsPlaying()) {
    const float onMusic = static_cast<float>(Music_GetPosition() * rate / 1000.0);
    g_MovieFrame = std::max(g_MovieFrame, onMusic);
  } else if (g_MovieFrame < 0) {
    g_MovieFrame = 0;
  } else {
    g_MovieFrame += static_cast<float>(ms * rate / 1000.0);
  }
  const int32_t length = static_cast<int32_t>(std::min<DWORD>(g_ScriptMovie.info.dwLength, 0x7FFFFFFF));
  const double whole = std::floor(g_MovieFrame);
  const int32_t frame = static_cast<int32_t>(std::min<double>(whole, length - 1));
  AVI_DrawFrame(&g_ScriptMovie, frame);
  if (backBuffer && g_ScriptMovie.surface) backBuffer->Blt(nullptr, g_ScriptMovie.surface, nullptr, DDBLT_WAIT, nullptr);
  if (whole < length) {
    g_AdventureRedraw = 1;
    return 1;
  }
  g_MessagePos = -1;
  g_ClickWait = 0;
  AVI_Close(&g_ScriptMovie);
  if (g_ModalCount > 0) --g_ModalCount;
  SnapshotScreen(backBuffer);
  return 1;
}

// ---- falling sprites and the marker ----

BOOL FallingSpriteUpdate(ISprite* sprite, DWORD ms, DWORD_PTR cue) {
  // Only a hanging sprite answers its cue, so a sprite of cue 0 falls once rather than being
  // started again on every update.
  if (sprite->user == 0 && g_FallCue == static_cast<DWORD>(cue)) {
    sprite->user = 1;
    g_FallCue = 0;
    PlaySoundEffect("se817");
  }
  const uint64_t t = sprite->user;
  if (t > 0) {
    int32_t x, y;
    Sprite_GetPosInt(sprite, &x, &y);
    const uint64_t step = (2 * t * ms + static_cast<uint64_t>(ms) * ms) / 1000;
    const int64_t ny = std::min<int64_t>(static_cast<int64_t>(y) + static_cast<int64_t>(std::min<uint64_t>(step, 1u << 30)), INT32_MAX);
    sprite->SetPosition2D(x, static_cast<INT>(ny));
    sprite->user = static_cast<DWORD_PTR>(std::min<uint64_t>(t + ms, 0xFFFFFFFFu));
    if (ny > 960) {
      sprite->Release();
      return 0;
    }
  }
  return 1;
}

BOOL SYS_FallingSprite(int32_t x, int32_t y, const char* label, int32_t cue, DWORD*) {
  ISprite* s = LoadSprite("flower.spk", 1);
  if (!s) return kEnds;
  s->user = 0;
  s->SetPosition2D(x, y);
  s->SetAnimation(label, SPRITE_VISIBLE | SPRITE_ANIMATING | SPRITE_LOOP, 0);
  s->SetUpdateCallback(FallingSpriteUpdate, static_cast<DWORD>(cue));
  return kEnds;
}

BOOL SYS_Marker(int32_t x, int32_t y, DWORD*) {
  ISprite* s = LoadSprite("flower.spk", 1);
  if (!s) return kEnds;
  s->SetPosition2D(x, y);
  s->SetEndCallback(ReleaseSpriteCallback, 0);
  s->SetAnimation("arrow", SPRITE_VISIBLE | SPRITE_ANIMATING, 0);
  return kEnds;
}
