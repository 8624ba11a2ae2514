// The surface record: its life on the surface list, creation, duplicates, colour matching and
// keys, GDI text, the copy to the clipboard, the pass-through operations and the factories.
#include <cstdio>
#include <cstring>
#include <new>

#include "media/surface_internal.h"
#include "platform/sys/heap.h"
#include "platform/sys/text.h"

using surf::LogFail;

// Wraps DirectDraw surfaces in records that stay on one global linked list from construction to
// destruction. The factories at the end allocate a record, fill it, and drop it again if that
// fails. Text follows a fixed order: SetFont takes the surface's device context and holds it, the
// text calls use it, and ReleaseFont gives it back. The thin pass-through calls return
// DDERR_INVALIDOBJECT when a record has no surface.
IDDSurface* g_SurfaceList = nullptr;

// A new record goes to the head of the list with a count of zero; creating or duplicating a
// surface brings the count to one.
IDDSurface::IDDSurface()
    : refCount(0), name{}, next(nullptr), prev(nullptr), textDC(nullptr), font(nullptr),
      textColour(0xFFFFFF), bkColour(0), bkMode(TRANSPARENT), antiMap(nullptr),
      restoreCallback(nullptr), restoreParam(0), surface(nullptr), width(0), height(0),
      antiMapSize(0) {
  next = g_SurfaceList;
  if (g_SurfaceList) g_SurfaceList->prev = this;
  g_SurfaceList = this;
}

// Only unlinks the record. The surface, font and map must already be gone, which Release sees to
// before it deletes.
IDDSurface::~IDDSurface() {
  if (prev) prev->next = next;
  if (next) next->prev = prev;
  if (g_SurfaceList == this) g_SurfaceList = next;
  next = prev = nullptr;
}

uint32_t IDDSurface::AddRef() { return ++refCount; }

// The count matters only while a surface exists: from 2 it drops to 1 and the record lives on.
// Without a surface the record is deleted at once, whatever its count. The result is 0 on every
// path, so it does not tell whether the record survived.
uint32_t IDDSurface::Release() {
  if (surface) {
    if (refCount > 0) --refCount;
    if (refCount > 0) return 0;
  }
  // A font still held keeps the surface's DC; give both back before the surface goes.
  if (textDC) ReleaseFont();
  SetAntiMap(nullptr, 0);
  if (surface) {
    surface->Release();
    surface = nullptr;
  }
  delete this;
  return 0;
}

HRESULT IDDSurface::CreateSurface(DDSURFACEDESC2* desc) {
  // Replacing a surface restarts the count, so references added earlier no longer count.
  if (surface) {
    surface->Release();
    surface = nullptr;
    refCount = 0;
  }
  DDState* dd = DD_GetState();
  HRESULT hr = dd->directDraw ? dd->directDraw->CreateSurface(desc, &surface, nullptr) : E_FAIL;
  if (FAILED(hr)) {
    surface = nullptr;
    LogFail("%s:CreateSurface: %s", hr);
  }
  // Size and count are recorded even after a failure; Release ignores the count when there is no
  // surface.
  width = desc->dwWidth;
  height = desc->dwHeight;
  ++refCount;
  return hr;
}

HRESULT IDDSurface::Create(uint32_t w, uint32_t h, uint32_t caps) {
  if (!DD_GetState()->directDraw) return E_FAIL;
  DDSURFACEDESC2 d{};
  d.dwSize = sizeof d;
  d.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
  d.dwWidth = w;
  d.dwHeight = h;
  d.ddsCaps.dwCaps = caps;
  return CreateSurface(&d);
}

// DirectDraw's duplicate shares the pixel memory of its source, so drawing on one shows in the
// other. Name, size, text colours and restore callback are copied, but the font, device context
// and anti-alias map stay with the source, since each record frees its own.
HRESULT IDDSurface::DuplicateSurface(IDDSurface* source) {
  if (surface) {
    surface->Release();
    surface = nullptr;
  }
  DDState* dd = DD_GetState();
  if (!source || !source->surface || !dd->directDraw)
    return LogFail("%s:DuplicateSurface: %s", DDERR_INVALIDOBJECT);
  std::memcpy(name, source->name, sizeof name);
  width = source->width;
  height = source->height;
  textColour = source->textColour;
  bkColour = source->bkColour;
  bkMode = source->bkMode;
  restoreCallback = source->restoreCallback;
  restoreParam = source->restoreParam;
  refCount = 1;
  HRESULT hr = dd->directDraw->DuplicateSurface(source->surface, &surface);
  if (FAILED(hr)) {
    surface = nullptr;
    return LogFail("%s:DuplicateSurface: %s", hr);
  }
  return hr;
}

// Copies the picture into a GDI bitmap, packs that as a header followed by pixel rows in one
// global block, and offers the block to the clipboard as CF_DIB.
HRESULT IDDSurface::CaptureSurface() {
  if (!surface) return LogFail("%s:CaptureSurface: %s", DDERR_INVALIDOBJECT);
  DDSURFACEDESC2 d;
  HRESULT hr = surf::Describe(surface, &d);
  if (FAILED(hr)) return LogFail("%s:CaptureSurface: %s", hr);
  HDC dc = nullptr;
  hr = surface->GetDC(&dc);
  if (FAILED(hr)) return LogFail("%s:CaptureSurface: %s", hr);
  const int w = (int)d.dwWidth, h = (int)d.dwHeight;
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bmp = CreateCompatibleBitmap(dc, w, h);
  HANDLE block = nullptr;
  if (mem && bmp) {
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, w, h, dc, 0, 0, SRCCOPY);
    // GetDIBits requires that the bitmap is not selected into a device context, so it is taken out
    // first.
    SelectObject(mem, old);
    BITMAP bm{};
    if (GetObjectA(bmp, sizeof bm, &bm) && bm.bmBitsPixel >= 1) {
      // Rows of a DIB are padded to four bytes; the block holds whichever row size is larger.
      const size_t dibRow = ((size_t)bm.bmWidth * bm.bmBitsPixel + 31) / 32 * 4;
      // For example, 5 pixels of 24 bits make 120 bits, and (120 + 31) / 32 * 4 gives a DIB row of
      // 16 bytes.
      const size_t row = dibRow > (size_t)bm.bmWidthBytes ? dibRow : (size_t)bm.bmWidthBytes;
      // The clipboard needs movable memory, which GHND gives, zero-filled. If the allocation
      // fails, the lock gives null and nothing is copied.
      block = GlobalAlloc(GHND, 44 + row * (size_t)bm.bmHeight);
      if (auto* p = static_cast<uint8_t*>(GlobalLock(block))) {
        BITMAPINFOHEADER bi{};
        bi.biSize = 40;
        bi.biWidth = bm.bmWidth;
        bi.biHeight = bm.bmHeight;
        bi.biPlanes = 1;
        bi.biBitCount = bm.bmBitsPixel;
        bi.biCompression = BI_RGB;
        std::memcpy(p, &bi, sizeof bi);
        GetDIBits(mem, bmp, 0, (UINT)bm.bmHeight, p + 40, reinterpret_cast<BITMAPINFO*>(p),
                  DIB_RGB_COLORS);
        GlobalUnlock(block);
      }
    }
  }
  if (mem) DeleteDC(mem);
  // The returned result is that of giving back the device context; a failed clipboard step does
  // not change it.
  hr = surface->ReleaseDC(dc);
  if (bmp) DeleteObject(bmp);
  if (block) {
    if (OpenClipboard(nullptr)) {
      EmptyClipboard();
      // Once the clipboard accepts the block the system owns it, so it is freed here only on
      // refusal.
      if (!SetClipboardData(CF_DIB, block)) GlobalFree(block);
      CloseClipboard();
    } else {
      GlobalFree(block);
    }
  }
  return hr;
}

// Turns a colour with red in its lowest byte, then green, blue and alpha, into a pixel value of
// this surface. Each byte is scaled to the width of its mask: red 128 with mask 0xF800 has shift
// 11 and maximum 31, so 128 * 31 / 255 = 15, stored as 0x7800. On failure the output is left
// untouched.
HRESULT IDDSurface::ColorMatch(uint32_t* out, uint32_t colour) {
  if (!surface) return LogFail("%s:ColorMatch: %s", DDERR_INVALIDOBJECT);
  DDPIXELFORMAT pf{};
  pf.dwSize = sizeof pf;
  HRESULT hr = surface->GetPixelFormat(&pf);
  if (FAILED(hr)) return LogFail("%s:ColorMatch: %s", hr);
  if (!(pf.dwFlags & DDPF_RGB)) return LogFail("%s:ColorMatch: %s", E_FAIL);
  const uint32_t masks[4] = {pf.dwRBitMask, pf.dwGBitMask, pf.dwBBitMask, pf.dwRGBAlphaBitMask};
  uint32_t v = 0;
  for (int c = 0; c < 4; ++c) {
    // A format without this channel has an empty mask, and its shift would run to 32, which is
    // undefined.
    if (!masks[c]) continue;
    int s = 0;
    while (s < 32 && !(masks[c] & (1u << s))) ++s;
    // The 64-bit type keeps the product with 255 from overflowing for a wide mask.
    const uint64_t max = masks[c] >> s;
    const uint64_t comp = (colour >> (8 * c)) & 0xFF;
    v |= (uint32_t)((comp * max / 255) << s);
  }
  *out = v;
  return S_OK;
}

HRESULT IDDSurface::ColorMatchRGB(uint32_t* out, COLORREF colour) {
  return ColorMatch(out, colour & 0xFFFFFF);
}

HRESULT IDDSurface::SetColorKey(uint32_t colour) {
  uint32_t v = 0;
  HRESULT hr = ColorMatch(&v, colour);
  if (FAILED(hr)) return hr;
  // DirectDraw takes a key as a range of pixel values; equal ends select a single colour.
  DDCOLORKEY k{v, v};
  hr = surface->SetColorKey(DDCKEY_SRCBLT, &k);
  if (FAILED(hr)) return LogFail("%s:SetColorKey: %s", hr);
  return hr;
}

HRESULT IDDSurface::SetColorKeyRGB(COLORREF colour) { return SetColorKey(colour & 0xFFFFFF); }

// Gives the key as a pixel value in the surface's own format, not the colour once passed to
// SetColorKey.
HRESULT IDDSurface::GetColorKey(uint32_t* out) {
  if (!surface) return DDERR_INVALIDOBJECT;
  DDCOLORKEY k{};
  HRESULT hr = surface->GetColorKey(DDCKEY_SRCBLT, &k);
  if (SUCCEEDED(hr)) *out = k.dwColorSpaceLowValue;
  return hr;
}

HRESULT IDDSurface::SetFont(const LOGFONTA* lf, int32_t h) {
  if (!lf) return E_POINTER;
  LOGFONTA copy = *lf;
  copy.lfHeight = h;
  // The font can be replaced while the device context is held, because the text calls select it
  // afresh each time.
  if (font) DeleteObject(font);
  font = CreateFontIndirectA(&copy);
  if (!surface) return LogFail("%s:SetFont: %s", DDERR_INVALIDOBJECT);
  if (textDC) return S_OK;  // the device context is held already
  // DirectDraw keeps the surface locked while its device context is out, so call ReleaseFont
  // before locking or blitting it.
  HRESULT hr = surface->GetDC(&textDC);
  if (FAILED(hr)) {
    textDC = nullptr;
    return LogFail("%s:SetFont: %s", hr);
  }
  return hr;
}

HRESULT IDDSurface::ReleaseFont() {
  if (!textDC) return E_FAIL;
  HRESULT hr = surface ? surface->ReleaseDC(textDC) : DDERR_INVALIDOBJECT;
  textDC = nullptr;
  if (font) DeleteObject(font);
  font = nullptr;
  if (FAILED(hr)) return LogFail("%s:ReleaseFont: %s", hr);
  return hr;
}

BOOL IDDSurface::GetTextExtent(const char* text, SIZE* size) {
  if (!textDC || !text || !size) return FALSE;
  HGDIOBJ old = SelectObject(textDC, font);
  BOOL ok = GetTextExtentPoint32A(textDC, text, (int)std::strlen(text), size);
  // The old font goes back in because GDI cannot properly delete a font that is still selected.
  SelectObject(textDC, old);
  return ok;
}

int IDDSurface::DrawText(IDDSurface* self, int32_t x, int32_t y, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int r = DrawTextV(self, x, y, format, args);
  va_end(args);
  return r;
}

// Returns 1 when the text was drawn or is empty, and 0 otherwise. The text is composed in a memory
// bitmap and copied over in one step.
int IDDSurface::DrawTextV(IDDSurface* self, int32_t x, int32_t y, const char* format, va_list args) {
  if (!self || !format) return 0;
  // wvsprintfA writes at most 1,024 bytes, so its output fits.
  char text[1025];
  wvsprintfA(text, format, args);
  const int len = (int)std::strlen(text);
  if (len == 0) return 1;
  if (!self->textDC) {
    WriteLog("%s:DrawText: Select Font.", surf::kModule);
    return 0;
  }
  HDC screen = ::GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  if (!mem) {
    ::ReleaseDC(nullptr, screen);
    return 0;
  }
  ::SetTextColor(mem, self->textColour);
  SetBkColor(mem, self->bkColour);
  ::SetBkMode(mem, self->bkMode);
  HGDIOBJ oldFont = SelectObject(mem, self->font);
  SIZE size{};
  GetTextExtentPoint32A(mem, text, len, &size);
  // Text without extent gets no bitmap, and the call then returns 0.
  HBITMAP bmp = size.cx > 0 && size.cy > 0 ? CreateCompatibleBitmap(screen, size.cx, size.cy) : nullptr;
  ::ReleaseDC(nullptr, screen);
  int result = 0;
  if (bmp) {
    HGDIOBJ oldBmp = SelectObject(mem, bmp);
    // The text is drawn over a copy of what lies beneath, so transparent text keeps it.
    BitBlt(mem, 0, 0, size.cx, size.cy, self->textDC, x, y, SRCCOPY);
    TextOutA(mem, 0, 0, text, len);
    BitBlt(self->textDC, x, y, size.cx, size.cy, mem, 0, 0, SRCCOPY);
    SelectObject(mem, oldBmp);
    DeleteObject(bmp);
    result = 1;
  }
  SelectObject(mem, oldFont);
  DeleteDC(mem);
  return result;
}

// Only stores the colour; the next DrawTextV applies it.
COLORREF IDDSurface::SetTextColor(COLORREF colour) {
  COLORREF old = textColour;
  textColour = colour;
  return old;
}

int32_t IDDSurface::SetBkMode(int32_t mode) {
  int32_t old = bkMode;
  bkMode = mode;
  return old;
}

void IDDSurface::SetRestoreCallback(DDRestoreCallback callback, uintptr_t param) {
  restoreCallback = callback;
  restoreParam = param;
}

HRESULT IDDSurface::GetSurfaceDesc(DDSURFACEDESC2* desc) {
  return surface ? surface->GetSurfaceDesc(desc) : DDERR_INVALIDOBJECT;
}
HRESULT IDDSurface::GetDC(HDC* out) { return surface ? surface->GetDC(out) : DDERR_INVALIDOBJECT; }
HRESULT IDDSurface::ReleaseDC(HDC dc) { return surface ? surface->ReleaseDC(dc) : DDERR_INVALIDOBJECT; }
HRESULT IDDSurface::Lock(RECT* rect, DDSURFACEDESC2* desc, uint32_t flags, HANDLE event) {
  return surface ? surface->Lock(rect, desc, flags, event) : DDERR_INVALIDOBJECT;
}
HRESULT IDDSurface::Unlock(RECT* rect) { return surface ? surface->Unlock(rect) : DDERR_INVALIDOBJECT; }
HRESULT IDDSurface::IsLost() { return surface ? surface->IsLost() : DDERR_INVALIDOBJECT; }
HRESULT IDDSurface::BltSurface(RECT* dest, IDirectDrawSurface7* source, RECT* sourceRect,
                               uint32_t flags, DDBLTFX* fx) {
  return surface ? surface->Blt(dest, source, sourceRect, flags, fx) : DDERR_INVALIDOBJECT;
}

// ---- factories ----

HRESULT DD_CreateSurface(uint32_t w, uint32_t h, uint32_t caps, IDDSurface** out) {
  if (!out) return E_POINTER;
  // The pointer should be null on entry: a record already there is logged, then overwritten
  // without being released.
  if (*out)
    WriteLog("%s:DD_CreateSurface: This class is already created?(%s)", surf::kModule, (*out)->name);
  *out = new (std::nothrow) IDDSurface();
  if (!*out) return E_FAIL;
  HRESULT hr = (*out)->Create(w, h, caps);
  // A failed creation leaves no surface, so this Release deletes the record and the caller gets
  // null.
  if (FAILED(hr)) {
    (*out)->Release();
    *out = nullptr;
  }
  return hr;
}

HRESULT DD_LoadBitmap(const char* name, uint32_t caps, IDDSurface** out) {
  // Unlike the other two factories, this one does not read the old pointer, so it may be
  // uninitialised.
  if (!out) return E_POINTER;
  *out = new (std::nothrow) IDDSurface();
  if (!*out) return E_FAIL;
  HRESULT hr = (*out)->LoadBitmap(name, caps);
  if (FAILED(hr)) {
    (*out)->Release();
    *out = nullptr;
  }
  return hr;
}

HRESULT DD_DuplicateSurface(IDDSurface* source, IDDSurface** out) {
  if (!out) return E_POINTER;
  if (*out)
    WriteLog("%s:DD_DuplicateSurface: This class is already created?(%s)", surf::kModule, (*out)->name);
  *out = new (std::nothrow) IDDSurface();
  if (!*out) return E_FAIL;
  HRESULT hr = (*out)->DuplicateSurface(source);
  if (FAILED(hr)) {
    (*out)->Release();
    *out = nullptr;
  }
  return hr;
}

// Has the shape of a restore callback. It reloads the picture under its stored name with the
// capabilities of the present surface, and returns 1 even when nothing could be reloaded.
int32_t DD_ReloadBitmap(IDDSurface* s, uintptr_t) {
  DDSURFACEDESC2 d;
  if (!s || !s->surface || FAILED(surf::Describe(s->surface, &d))) return 1;
  char name[260];
  // A local copy keeps LoadBitmap from being handed a pointer into the record it works on.
  std::memcpy(name, s->name, sizeof name);
  s->LoadBitmap(name, d.ddsCaps.dwCaps);
  return 1;
}

// Gives the "#12" form in which Windows accepts a numbered resource as a name. The buffer is
// shared, so the next call overwrites the earlier result.
const char* DD_ResourceName(int number) {
  static char buffer[16];
  std::snprintf(buffer, sizeof buffer, "#%d", number);
  return buffer;
}
