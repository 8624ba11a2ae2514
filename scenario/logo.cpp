// The opening logo's state machine: the fade-in over white, the figure's walk, the bobbing and
// pinching, the logo's fall and the figure's, then the hand-back to the scenario.
#include "scenario/logo.h"

#include <cmath>
#include <cstring>

#include "core/app_globals.h"
#include "core/files.h"
#include "core/settings.h"
#include "media/sound.h"
#include "media/sprite.h"
#include "media/surface.h"
#include "platform/sys/text.h"

// Plays a timed opening in which g_LogoState is the current step and g_LogoTime the milliseconds
// spent in it. Each PlayOpeningLogo call draws the sprites first and then runs the step, so a move
// shows on the next frame. Next starts the following step from zero. The last step, or a click,
// leads to Finish, which frees everything and switches to MODE_ADVENTURE.
DWORD g_LogoState = 0;
DWORD g_LogoTime = 0;
ISprite* g_LogoSprite = nullptr;
ISprite* g_LogoMascot = nullptr;
IDDSurface* g_LogoFadeSource = nullptr;
IDDSurface* g_LogoFadeWork = nullptr;

namespace {

constexpr DWORD kShown = 0x19;  // visible, animating, looping

void Next() {
  g_LogoTime = 0;
  ++g_LogoState;
}

void Sound(const char* name) {
  // A setting of 100 gives 0 and a setting of 0 gives -10000, the ends of DirectSound's volume
  // range.
  DS_PlayFile(ResolvePath(PATH_SOUND, name), static_cast<LONG>(g_SoundVolume) * 100 - 10000, nullptr, nullptr);
}

// A missing sprite file leaves both pointers null: every state then only keeps time.
void Play(ISprite* s, const char* label) {
  if (s) s->SetAnimation(label, kShown, 0);
}
void Place(ISprite* s, INT x, INT y) {
  if (s) s->SetPosition2D(x, y);
}
BOOL Playing(ISprite* s, const char* label) { return s && lstrcmpiA(s->GetAnimName(), label) == 0; }

void ReleaseSprite(ISprite** s) {
  if (*s) {
    (*s)->Release();
    *s = nullptr;
  }
}

void ReleaseFades() {
  SafeReleaseSurface(&g_LogoFadeSource);
  SafeReleaseSurface(&g_LogoFadeWork);
}

void Begin() {
  g_LogoSprite = LoadSprite("tsl.spk", 1);
  if (g_LogoSprite) {
    g_LogoSprite->SetPosition2D(LOGO_X, LOGO_Y);
    Play(g_LogoSprite, "logo0");
    g_LogoSprite->SetVisible(0);
  }
  g_LogoMascot = LoadSprite("tsl.spk", 1);
  if (g_LogoMascot) {
    Play(g_LogoMascot, "enter");
    g_LogoMascot->SetVisible(0);
    g_LogoMascot->SetBlendMode(4);
  }
  // Advances before the surfaces are made, so the early return on failure still leaves state 1 and
  // Begin is not run again.
  Next();
  if (FAILED(DD_CreateSurface(640, 480, DDSCAPS_SYSTEMMEMORY, &g_LogoFadeSource)) ||
      FAILED(DD_CreateSurface(640, 480, DDSCAPS_SYSTEMMEMORY, &g_LogoFadeWork)) || !g_LogoFadeSource ||
      !g_LogoFadeWork) {
    ReleaseFades();  // the fade-in then runs its time over white
    return;
  }
  g_LogoFadeSource->Fill(nullptr, RGB(255, 255, 255));
  if (g_LogoSprite) g_LogoSprite->Draw(g_LogoFadeSource);
}

// Brightens from black over the first 1000 ms, then holds the plain picture until LOGO_FADE_IN_MS.
// At t = 500, k is 127 and d is 128, so white shows as 127.
void FadeIn(IDDSurface* back, DWORD t) {
  const DWORD k = t * 255 / 1000 < 255 ? t * 255 / 1000 : 255;
  if (255 - k > 0 && g_LogoFadeSource && g_LogoFadeWork) {
    // Copied afresh each frame because FillSub darkens the work surface in place.
    g_LogoFadeWork->BltFast(0, 0, g_LogoFadeSource, nullptr, DDBLTFAST_NOCOLORKEY);
    const DWORD d = 255 - k;
    g_LogoFadeWork->FillSub(nullptr, RGB(d, d, d));
    back->BltFast(0, 0, g_LogoFadeWork, nullptr, DDBLTFAST_NOCOLORKEY);
  }
  if (t >= LOGO_FADE_IN_MS) {
    Next();
    Sound("logo00");
    ReleaseFades();
  }
}

void WalkIn(DWORD t) {
  // The offset shrinks by one pixel every 15 ms and reaches 0 at 3300 ms. At t = 1500 it is 120,
  // which puts the figure at (584, 102).
  const int v = static_cast<int>(t / 15) < 220 ? 220 - static_cast<int>(t / 15) : 0;
  Place(g_LogoMascot, LOGO_FIGURE_X + v, LOGO_FIGURE_Y - v / 2);
  if (g_LogoMascot) g_LogoMascot->SetVisible(1);
  // True from 3015 ms; the Playing test keeps "land" from restarting each frame.
  if (v < 20 && !Playing(g_LogoMascot, "land")) Play(g_LogoMascot, "land");
  if (v == 0) {
    Play(g_LogoMascot, "stand");
    Sound("logo01");
    Next();
  }
}

// The snapshot takes the back buffer with this frame's sprites already drawn. Zeroing the state
// lets a later run start at Begin.
void Finish(IDDSurface* back) {
  SnapshotScreen(back);
  ReleaseSprite(&g_LogoSprite);
  ReleaseSprite(&g_LogoMascot);
  ReleaseFades();
  g_LogoState = 0;
  g_LogoTime = 0;
  g_GameMode = MODE_ADVENTURE;
}

}  // namespace

void PlayOpeningLogo(DWORD dt) {
  IDDSurface* back = DD_GetBackBuffer();
  // Returns before time is added, so the sequence waits while there is no back buffer.
  if (!back) return;
  back->Fill(nullptr, RGB(255, 255, 255));
  if (g_LogoSprite) g_LogoSprite->Draw(back);
  if (g_LogoMascot && g_LogoMascot->IsVisible()) g_LogoMascot->Draw(back);
  g_LogoTime += dt;
  DWORD t = g_LogoTime;
  switch (g_LogoState) {
    case 0:
      Begin();
      // Begin has reset g_LogoTime, while t still holds the earlier value.
      FadeIn(back, g_LogoTime);
      break;
    case 1: FadeIn(back, t); break;
    case 2: WalkIn(t); break;
    case 3: {
      // The clamp ends the bob at half a sine wave, where j truncates to 0 and both sprites are
      // back at rest. At t = 125, j is 5.
      if (t > 500) t = g_LogoTime = 500;
      const int j = static_cast<int>(std::sin(t / 500.0 * 3.1415) * 8);
      Place(g_LogoSprite, LOGO_X, LOGO_Y + j);
      Place(g_LogoMascot, LOGO_FIGURE_X, LOGO_FIGURE_Y + j);
      if (t >= 500) Next();
      break;
    }
    case 4:
      if (t >= 1000) {
        Play(g_LogoSprite, "logo1");
        Next();
      }
      break;
    case 5:
      if (t > 200 && !Playing(g_LogoMascot, "pinch")) Play(g_LogoMascot, "pinch");
      if (t >= 1000) {
        Play(g_LogoSprite, "logo0");
        Play(g_LogoMascot, "stand");
        Next();
      }
      break;
    case 6:
      if (t >= 1000) {
        Play(g_LogoMascot, "rest");
        Next();
      }
      break;
    case 7:
      if (t >= 2000) {
        Play(g_LogoSprite, "logo1");
        Next();
      }
      break;
    case 8:
      if (t >= 1000) {
        Play(g_LogoSprite, "logo2");
        if (g_LogoMascot) g_LogoMascot->SetAnimating(0);
        Next();
        Sound("logo03");
      }
      break;
    case 9:
      // Falls with the square of time: after 500 ms it is 500 pixels down, at y = 740, below the
      // 480-line screen.
      Place(g_LogoSprite, LOGO_X, LOGO_Y + static_cast<INT>(t * t / 500));
      // State 8 stopped the figure; Play sets the animating flag again, so "pinch" is not
      // restarted on later frames.
      if (t > 1000 && g_LogoMascot && !g_LogoMascot->IsAnimating()) Play(g_LogoMascot, "pinch");
      if (t >= 3000) {
        Next();
        if (g_LogoMascot) g_LogoMascot->SetAnimating(0);
      }
      break;
    case 10:
      if (t >= 500) {
        Next();
        Play(g_LogoMascot, "land");
        Sound("logo04");
      }
      break;
    case 11:
      // Half the logo's acceleration: 250 pixels after 500 ms.
      Place(g_LogoMascot, LOGO_FIGURE_X, LOGO_FIGURE_Y + static_cast<INT>(t * t / 1000));
      if (t >= 2000) Next();
      break;
    default: Finish(back); break;
  }
}

LRESULT OpeningLogoOnMessage(HWND, UINT message, WPARAM, LPARAM) {
  if (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN) {
    // Only the state changes here; the next PlayOpeningLogo call that gets a back buffer does the
    // releasing.
    g_LogoState = LOGO_STATE_END;
    return 0;
  }
  return 1;
}
