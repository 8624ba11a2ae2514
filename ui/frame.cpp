// Framed windows and shadowed text.
#include "ui/frame.h"

#include <cstdarg>
#include <cstring>
#include <new>

#include "core/files.h"
#include "core/log.h"
#include "media/surface.h"
#include "platform/sys/text.h"

// Draws bordered windows over the game picture. Register enters a frame in a ten-entry table, and
// DrawAll walks that table, with Paint drawing the window through Draw and then running the
// frame's handler. Draw loads the shared tile bitmap when it is missing, and a destructor that
// finds the table empty releases it. The darkened background is captured when a frame first needs
// it and then kept, so a fresh capture requires dropping the cached surface.
IFrame* g_FrameSlots[FRAME_SLOT_COUNT];
IDDSurface* g_FrameBitmap;
BOOL g_FrameSkipInteriors;

LOGFONTA g_TextFont = {
    0, 0, 0, 0, 400,  // height set by each user, normal weight
    0, 0, 0,
    128,              // Shift-JIS
    0, 0,
    4,                // antialiased
    0, "IPAGothic",
};

namespace {

void ReleaseSurface(IDDSurface** s) {
  if (*s) {
    (*s)->Release();
    *s = nullptr;
  }
}

bool AnySlotTaken() {
  for (IFrame* f : g_FrameSlots)
    if (f) return true;
  return false;
}

RECT TileRect(int column, int row) {
  RECT r;
  r.left = column * FRAME_TILE_WIDTH;
  r.top = row * FRAME_TILE_HEIGHT;
  r.right = r.left + FRAME_TILE_WIDTH;
  r.bottom = r.top + FRAME_TILE_HEIGHT;
  return r;
}

void BlitTile(IDDSurface* target, int x, int y, int column, int row) {
  RECT r = TileRect(column, row);
  target->BltFast(x, y, g_FrameBitmap, &r, DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT);
}

}  // namespace

// Zeroing leaves no slot, surface or handler, so the destructor may run on a frame that was never
// registered. It suits the record only while it has no virtual methods and no members with
// constructors of their own.
IFrame::IFrame() { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }

IFrame::~IFrame() {
  ReleaseSurface(&interior);
  if (slot) {
    *slot = nullptr;
    slot = nullptr;
  }
  // Comes after the slot is cleared, so that this frame does not count itself as a user of the
  // bitmap.
  if (!AnySlotTaken()) ReleaseSurface(&g_FrameBitmap);
}

BOOL IFrame::Register(LONG nx, LONG ny, LONG w, LONG h) {
  for (IFrame*& entry : g_FrameSlots) {
    if (entry) continue;
    entry = this;
    slot = &entry;
    flags = FRAME_SHOWN;
    x = nx;
    y = ny;
    width = w;
    height = h;
    ReleaseSurface(&interior);
    // Stored as 0x3f7f7f, the amount Draw later subtracts from the captured picture.
    SetColor(0xc08080);
    return TRUE;
  }
  return FALSE;
}

void IFrame::SetColor(COLORREF c) { colour = c ^ 0xffffffu; }

void IFrame::SetHandler(FrameHandler h, void* ctx) {
  handler = h;
  context = ctx;
}

void IFrame::SetShown(BOOL on) {
  if (on)
    flags |= FRAME_SHOWN;
  else
    flags &= ~(DWORD)FRAME_SHOWN;
  ReleaseSurface(&interior);
}

// The handler runs even when the frame is hidden or failed to draw. It may delete the frame, so
// nothing after the call touches a member.
HRESULT IFrame::Paint(IDDSurface* target, DWORD dt) {
  HRESULT hr = 0;
  if ((flags & FRAME_SHOWN) && !(flags & FRAME_HIDDEN)) hr = Draw(target);
  if (handler) handler(this, target, dt, context);
  return hr;
}

HRESULT IFrame::Draw(IDDSurface* target) {
  if (!target) return DDERR_INVALIDPARAMS;
  if (!g_FrameBitmap) {
    HRESULT hr = DD_LoadBitmap(ResolvePath(4, "frame"), 0, &g_FrameBitmap);
    if (hr < 0) {
      WriteLog("%s:Draw: %s", "IFrame:", GetHresultText(hr));
      g_FrameBitmap = nullptr;
      return hr;
    }
    g_FrameBitmap->SetColorKeyRGB(0);
  }
  const LONG outerW = (width + 2) * FRAME_TILE_WIDTH;
  const LONG outerH = (height + 2) * FRAME_TILE_HEIGHT;
  if (colour != 0 && !g_FrameSkipInteriors) {
    if (!interior) {
      // For 10 by 3 tiles the outer size is 240 by 120 and the interior 228 by 88, which leaves
      // margins of 4 pixels left, 8 right and 16 above and below, inside the border tiles.
      const LONG iw = outerW - 12, ih = outerH - 32;
      if (iw > 0 && ih > 0 && DD_CreateSurface((uint32_t)iw, (uint32_t)ih, 0, &interior) >= 0) {
        // The capture must precede the border tiles, or they would be copied into the cached
        // picture.
        RECT under = {x + 4, y + 16, x + 4 + iw, y + 16 + ih};
        interior->BltFast(0, 0, target, &under, DDBLTFAST_WAIT);
        interior->FillSub(nullptr, colour);
      } else {
        interior = nullptr;
      }
    }
    if (interior) target->BltFast(x + 4, y + 16, interior, nullptr, DDBLTFAST_WAIT);
  }
  const LONG right = x + FRAME_TILE_WIDTH * (width + 1);
  const LONG bottom = y + FRAME_TILE_HEIGHT * (height + 1);
  BlitTile(target, x, y, 0, 0);
  for (LONG i = 1; i <= width; ++i) BlitTile(target, x + FRAME_TILE_WIDTH * i, y, 1, 0);
  BlitTile(target, right, y, 2, 0);
  for (LONG j = 1; j <= height; ++j) {
    BlitTile(target, x, y + FRAME_TILE_HEIGHT * j, 0, 1);
    BlitTile(target, right, y + FRAME_TILE_HEIGHT * j, 2, 1);
  }
  BlitTile(target, x, bottom, 0, 2);
  for (LONG i = 1; i <= width; ++i) BlitTile(target, x + FRAME_TILE_WIDTH * i, bottom, 1, 2);
  BlitTile(target, right, bottom, 2, 2);
  return 0;
}

void IFrame::DrawAll(DWORD dt) {
  IDDSurface* back = DD_GetBackBuffer();
  // Each entry is read when its turn comes: a handler may delete its own frame meanwhile.
  for (int i = 0; i < FRAME_SLOT_COUNT; ++i)
    if (g_FrameSlots[i]) g_FrameSlots[i]->Paint(back, dt);
  g_FrameSkipInteriors = FALSE;
}

void IFrame::Delete(IFrame* frame) { delete frame; }

IFrame* IFrame::DeletingDtor(IFrame* frame, unsigned f) {
  frame->~IFrame();
  if (f & 1) ::operator delete(frame);
  return frame;
}

IDDSurface* IFrame::GetSharedBitmap() { return g_FrameBitmap; }
void IFrame::SkipInteriorsOnce() { g_FrameSkipInteriors = TRUE; }

HRESULT DrawShadowText(LONG x, LONG y, IDDSurface* surface, const LOGFONTA* font, LONG height,
                       COLORREF colour, const char* format, ...) {
  if (!surface || !format) return DDERR_INVALIDPARAMS;
  char text[1025];  // wvsprintfA writes at most 1024 characters and the terminator
  va_list args;
  va_start(args, format);
  wvsprintfA(text, format, args);
  va_end(args);
  // Without transparent mode the background of the second string would cover the shadow.
  surface->SetBkMode(TRANSPARENT);
  surface->SetFont(font, height);
  surface->SetTextColor(0x101010);
  IDDSurface::DrawText(surface, x + 2, y + 2, "%s", text);
  surface->SetTextColor(colour);
  IDDSurface::DrawText(surface, x, y, "%s", text);
  return surface->ReleaseFont();
}
