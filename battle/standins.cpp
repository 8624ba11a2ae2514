// Stand-ins for the battle system's calls from the application shell and the scenario (no
// battle exists), and for the unit motion and stage-picture helpers the battle screen calls.
#include <cstring>

#include "battle/battle.h"
#include "battle/battle_calls.h"
#include "battle/unit_stage.h"
#include "media/sprite.h"
#include "media/surface.h"

BOOL ExecuteBattle(int, const char*) { return 0; }
void TerminateBattle(int, int) {}
void BattleUpdate(DWORD) {}
void BattleDraw(DWORD) {}
LRESULT BattleOnMessage(HWND, UINT, WPARAM, LPARAM) { return 1; }
int BattleClampsFrameTime() { return 1; }

// ---- the unit motion and stage-picture helpers, until the battle's own land ----

BOOL UnitSetIdleMotion(BattleUnit* unit, DWORD flags, BOOL) {
  if (!unit || !unit->sprite) return FALSE;
  return unit->sprite->SetAnimation("STAND", flags, 0);
}

HBITMAP SurfaceToDib(IDDSurface* surface, void** bits, BITMAPINFOHEADER* header) {
  if (bits) *bits = nullptr;
  if (header) memset(header, 0, sizeof *header);
  if (!surface || !surface->surface || surface->width == 0 || surface->height == 0) return nullptr;
  HDC dc = nullptr;
  if (FAILED(surface->GetDC(&dc)) || !dc) return nullptr;
  BITMAPINFO info{};
  BITMAPINFOHEADER& h = info.bmiHeader;
  h.biSize = sizeof h;
  h.biWidth = (LONG)surface->width;
  h.biHeight = (LONG)surface->height;
  h.biPlanes = 1;
  h.biBitCount = (WORD)GetDeviceCaps(dc, BITSPIXEL);
  if (h.biBitCount != 16 && h.biBitCount != 24 && h.biBitCount != 32) h.biBitCount = 32;
  h.biCompression = BI_RGB;
  h.biSizeImage = (((DWORD)h.biWidth * h.biBitCount / 8 + 3) & ~3u) * (DWORD)h.biHeight;
  void* pixels = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
  HDC memory = bitmap ? CreateCompatibleDC(dc) : nullptr;
  if (bitmap && !memory) {
    DeleteObject(bitmap);
    bitmap = nullptr;
  }
  if (memory) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, h.biWidth, h.biHeight, dc, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
    if (bits) *bits = pixels;
    if (header) *header = h;
  }
  surface->ReleaseDC(dc);
  return bitmap;
}

BOOL CopyDibToSurface(IDDSurface* surface, HBITMAP bitmap) {
  if (!surface || !bitmap) return FALSE;
  HDC dc = nullptr;
  if (FAILED(surface->GetDC(&dc)) || !dc) return FALSE;
  HDC memory = CreateCompatibleDC(dc);
  if (memory) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(dc, 0, 0, (int)surface->width, (int)surface->height, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
  }
  surface->ReleaseDC(dc);
  return memory != nullptr;
}

int32_t DibToSurface(IDDSurface* surface, uintptr_t bitmap) {
  CopyDibToSurface(surface, reinterpret_cast<HBITMAP>(bitmap));
  return 1;
}
