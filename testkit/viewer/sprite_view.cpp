// The sprite viewer: plays animations of sprite files with every blend override side by side, so
// that a person can look at their timing and blends. It runs on either host; with
// QUILLON_HOST=headless and QUILLON_DRIVE=FILE the drive file's dump lines capture frames.
//
//   quillon-sprite-view [FILE.spk LABEL [FILE.spk LABEL ...]]
//
// Files are looked for in the sprite folder of the game folder (QUILLON_GAME_DIR). Without
// arguments the demonstration sprites of the tests are written there and played.
#include <string>
#include <utility>
#include <vector>

#include "core/app_globals.h"
#include "core/files.h"
#include "core/log.h"
#include "media/sprite.h"
#include "media/surface.h"
#include "platform/sys/clock.h"
#include "platform/sys/files.h"
#include "platform/win/win.h"
#include "res/resources.h"
#include "testkit/sprite_demo.h"
#include "testkit/viewer_window.h"
#include "ui/frame.h"

namespace {

constexpr int kColumns = 5;  // blend overrides 0 to 4
constexpr int kMaxRows = 4;
const char* const kOverrideNames[kColumns] = {"own kind", "alpha", "add", "subtract", "smoothed"};

bool OpenDisplay() {
  if (!testkit::OpenViewerWindow("QuillonSpriteView", "Quillon sprite viewer")) return false;
  HDC screen = GetDC(nullptr);
  int bits = GetDeviceCaps(screen, BITSPIXEL);
  ReleaseDC(nullptr, screen);
  if (!DD_Init(g_hWndMain, nullptr)) return false;
  return DD_ChangeDisplayMode(0, 640, 480, (uint32_t)(bits < 16 ? 16 : bits), 0) >= 0;
}

void DrawBackground(IDDSurface* back, const std::vector<std::pair<std::string, std::string>>& rows) {
  // Dark on the left, light on the right, so that every blend shows on both.
  RECT left{0, 0, 320, 480}, right{320, 0, 640, 480};
  back->Fill(&left, RGB(40, 44, 64));
  back->Fill(&right, RGB(176, 180, 196));
  for (int c = 0; c < kColumns; ++c)
    DrawShadowText(20 + 120 * c, 10, back, &g_TextFont, 14, 0xffffff, "%s", kOverrideNames[c]);
  for (size_t r = 0; r < rows.size(); ++r)
    DrawShadowText(8, 112 + 110 * (int)r, back, &g_TextFont, 12, 0xc0c0c0, "%s %s", rows[r].first.c_str(),
                   rows[r].second.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  g_hInstance = reinterpret_cast<HINSTANCE>(1);
  Res_RegisterAll();
  if (!OpenDisplay()) {
    WriteLog("The sprite viewer could not open its display.");
    return 1;
  }
  std::vector<std::pair<std::string, std::string>> rows;
  for (int i = 1; i + 1 < argc && (int)rows.size() < kMaxRows; i += 2) rows.emplace_back(argv[i], argv[i + 1]);
  if (rows.empty()) {
    if (!testkit::WriteDemoSprites(sys::ProgramFolderHost() + "/sprite")) {
      WriteLog("The sprite viewer could not write its demonstration sprites.");
      return 1;
    }
    rows = {{"ball0.spk", "SPIN"}, {"ball4.spk", "BLINK"}, {"ball2.spk", "WALK"}, {"ball1.spk", "SPIN"}};
  }
  int failures = 0;
  for (size_t r = 0; r < rows.size(); ++r)
    for (int c = 0; c < kColumns; ++c) {
      ISprite* s = LoadSprite(rows[r].first.c_str(), 1);
      if (!s || !s->SetAnimation(rows[r].second.c_str(), SPRITE_VISIBLE | SPRITE_ANIMATING | SPRITE_LOOP, 0)) {
        ++failures;
        continue;
      }
      s->SetBlendMode((DWORD)c);
      s->SetAlpha(c == 1 ? 128 : 255);
      s->SetPosition2D(60 + 120 * c, 80 + 110 * (int)r);
    }

  MSG m;
  DWORD last = timeGetTime();
  for (;;) {
    if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) break;
      TranslateMessage(&m);
      DispatchMessageA(&m);
      continue;
    }
    const DWORD now = timeGetTime();
    UpdateAllSprites(now - last);
    last = now;
    IDDSurface* back = DD_GetBackBuffer();
    if (!back) break;
    DrawBackground(back, rows);
    DrawAllSprites();
    DD_Flip(1);
  }
  ReleaseAllSprites();
  DD_Term();
  return failures ? 2 : 0;
}
