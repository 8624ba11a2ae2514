// The DirectDraw side of the display: the one display state, window and full-screen modes with
// their fall-backs, the display surfaces and clippers, presentation, the surface list's lookups
// and the recovery of lost surfaces.
#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>

#include "media/surface_internal.h"
#include "platform/win/win.h"

using surf::LogFail;

namespace {

// Holds the one display state and moves it between window and full-screen mode. DD_Init creates
// the DirectDraw object and records the desktop mode; DD_ChangeDisplayMode then builds the primary
// surface and back buffer, which DD_Flip needs in order to present. The size and mode fields
// change after a switch has succeeded, so a failed switch can still read from them which mode to
// go back to. Lost surfaces are restored through the surface list, and DD_Term releases the
// surfaces before the DirectDraw object.
DDState g_DDState;
// Filled from the start again by each DD_Enumerate, so a pointer to it shows the latest
// enumeration.
DDDriverRecord g_Drivers[DD_DRIVER_MAX];

// Passed through the driver enumeration. A match leaves its open DirectDraw object in kept, and
// that reference then belongs to DD_Init.
struct FindContext {
  const GUID* wanted;
  IDirectDraw7* kept;
};

// Splits the 64-bit version into four 16-bit parts, high to low: 0x0004000E000A0FA0 prints as
// 4.14.10.4000. The format must take one string and then four ints.
void LogVersion(const char* format, const char* description, const LARGE_INTEGER& v) {
  const uint32_t hi = (uint32_t)(v.QuadPart >> 32), lo = (uint32_t)v.QuadPart;
  WriteLog(format, description, (int)(hi >> 16), (int)(hi & 0xFFFF), (int)(lo >> 16),
           (int)(lo & 0xFFFF));
}

// Opens each driver to read its identifier, because the wanted GUID is compared with the device
// identifier and not with the GUID the enumeration passes in. It goes on after a match, so later
// drivers are logged too, but the first match is the one kept.
BOOL FindDriver(GUID* guid, char*, char*, void* context) {
  auto* fc = static_cast<FindContext*>(context);
  IDirectDraw7* dd = nullptr;
  if (FAILED(DirectDrawCreateEx(guid, reinterpret_cast<void**>(&dd), IID_IDirectDraw7, nullptr)))
    return TRUE;
  DDDEVICEIDENTIFIER2 id{};
  dd->GetDeviceIdentifier(&id, 0);
  LogVersion("  %s(%d.%02d.%02d.%04d)", id.szDescription, id.liDriverVersion);
  if (!fc->kept && fc->wanted && id.guidDeviceIdentifier == *fc->wanted)
    fc->kept = dd;
  else
    dd->Release();
  return TRUE;
}

struct EnumContext {
  int count;
};

BOOL RecordDriver(GUID* guid, char*, char*, void* context) {
  auto* ec = static_cast<EnumContext*>(context);
  if (ec->count >= DD_DRIVER_MAX) return FALSE;
  IDirectDraw7* dd = nullptr;
  // A driver that cannot be opened takes no slot in the table, and the enumeration carries on.
  if (FAILED(DirectDrawCreateEx(guid, reinterpret_cast<void**>(&dd), IID_IDirectDraw7, nullptr)))
    return TRUE;
  DDDriverRecord& r = g_Drivers[ec->count];
  std::memset(&r, 0, sizeof r);
  // DirectDraw checks dwSize, so both sizes must be set after the memset and before GetCaps.
  r.hardwareCaps.dwSize = sizeof(DDCAPS);
  r.emulationCaps.dwSize = sizeof(DDCAPS);
  dd->GetCaps(&r.hardwareCaps, &r.emulationCaps);
  DDDEVICEIDENTIFIER2 id{};
  dd->GetDeviceIdentifier(&id, 0);
  // The same identifier that FindDriver compares, so a GUID from this table can be handed to
  // DD_Init.
  r.guid = id.guidDeviceIdentifier;
  std::snprintf(r.description, sizeof r.description, "%s", id.szDescription);
  dd->Release();
  LogVersion("%s(%d.%02d.%02d.%04d) is detected.", id.szDescription, id.liDriverVersion);
  // The slot counts once it is complete; the result stops the enumeration as soon as the table is
  // full.
  return ++ec->count < DD_DRIVER_MAX;
}

// May be called with one or both surfaces absent. The pointers are cleared so that a second call
// does nothing and DD_Flip sees there is nothing to present.
HRESULT ReleaseSurfaces() {
  DDState& s = g_DDState;
  if (s.backBuffer) {
    s.backBuffer->Release();
    s.backBuffer = nullptr;
  }
  if (s.primary) {
    s.primary->Release();
    s.primary = nullptr;
  }
  return S_OK;
}

// Full screen gets a primary with one attached back buffer to flip; a window gets the plain
// primary and a separate off-screen surface to copy from. A failure can leave the primary or the
// back buffer in the state, so both callers follow it with ReleaseSurfaces.
HRESULT CreateSurfaces(HWND window, uint32_t width, uint32_t height, uint32_t fullScreen) {
  DDState& s = g_DDState;
  DDSURFACEDESC2 d{};
  d.dwSize = sizeof d;
  HRESULT hr;
  if (fullScreen) {
    d.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    d.dwBackBufferCount = 1;
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
    d.ddsCaps.dwCaps2 = DDSCAPS2_HINTANTIALIASING;
  } else {
    d.dwFlags = DDSD_CAPS;
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  }
  hr = s.directDraw->CreateSurface(&d, &s.primary, nullptr);
  if (FAILED(hr)) {
    s.primary = nullptr;
    return LogFail("%s:DD_Init:CreateSurfaces: %s", hr);
  }
  auto* back = new (std::nothrow) IDDSurface();
  if (!back) return LogFail("%s:DD_Init:CreateSurfaces: %s", E_OUTOFMEMORY);
  if (fullScreen) {
    DDSCAPS2 caps{DDSCAPS_BACKBUFFER, DDSCAPS2_HINTANTIALIASING, 0, 0};
    hr = s.primary->GetAttachedSurface(&caps, &back->surface);
    if (FAILED(hr)) {
      // Cleared so that releasing the record does not touch a surface that was not obtained.
      back->surface = nullptr;
      back->Release();
      return LogFail("%s:DD_Init:CreateSurfaces: %s", hr);
    }
    // The surface came from the flip chain and not from the record's CreateSurface, so count and
    // size are filled in here.
    back->refCount = 1;
    back->width = width;
    back->height = height;
  } else {
    DDSURFACEDESC2 bd{};
    bd.dwSize = sizeof bd;
    bd.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    bd.dwWidth = width;
    bd.dwHeight = height;
    bd.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
    bd.ddsCaps.dwCaps2 = DDSCAPS2_HINTANTIALIASING;
    hr = back->CreateSurface(&bd);
    if (FAILED(hr)) {
      back->Release();
      return LogFail("%s:DD_Init:CreateSurfaces: %s", hr);
    }
  }
  s.backBuffer = back;
  // Has to follow the creation of the primary, since that is the surface this clipper is attached
  // to.
  DD_SetClipper(window);

  DDSURFACEDESC2 bd;
  hr = surf::Describe(back->surface, &bd);
  IDirectDrawClipper* clipper = nullptr;
  if (SUCCEEDED(hr)) hr = s.directDraw->CreateClipper(0, &clipper, nullptr);
  if (SUCCEEDED(hr)) {
    // A region header directly followed by its single rectangle, the memory layout of RGNDATA. It
    // covers the whole back buffer, so copies that reach over the edge are cut off there instead
    // of being refused.
    struct {
      RGNDATAHEADER header;
      RECT rect;
    } list{};
    list.header.dwSize = sizeof(RGNDATAHEADER);
    list.header.iType = RDH_RECTANGLES;
    list.header.nCount = 1;
    list.header.nRgnSize = sizeof(RECT);
    list.rect = RECT{0, 0, (LONG)bd.dwWidth, (LONG)bd.dwHeight};
    list.header.rcBound = list.rect;
    hr = clipper->SetClipList(reinterpret_cast<RGNDATA*>(&list), 0);
    if (SUCCEEDED(hr)) hr = back->surface->SetClipper(clipper);
    // Attaching a clipper gives the surface its own reference, so the local one can go.
    clipper->Release();
  }
  if (FAILED(hr)) return LogFail("%s:DD_Init:CreateSurfaces: %s", hr);
  return S_OK;
}

// If the window gives no rectangle, the caller's values stay as they were.
void ClientSize(HWND window, uint32_t* w, uint32_t* h) {
  RECT r{};
  if (GetClientRect(window, &r)) {
    *w = (uint32_t)(r.right - r.left);
    *h = (uint32_t)(r.bottom - r.top);
  }
}

HRESULT SetDesktopMode() {
  DDState& s = g_DDState;
  return s.directDraw->SetDisplayMode(s.desktopWidth, s.desktopHeight, s.desktopBitsPerPixel,
                                      s.desktopRefresh, 0);
}

// The order is fixed: exclusive access first, then the display mode, then surfaces that fit that
// mode. Any failed step skips the rest and leads to the common undo below.
HRESULT SetFullScreenMode(uint32_t width, uint32_t height, uint32_t bits, uint32_t refresh) {
  DDState& s = g_DDState;
  // The client size is saved when coming from a window. Between two full-screen modes it would
  // record the screen and lose the size to return to.
  if (!s.fullScreen) ClientSize(s.window, &s.windowClientWidth, &s.windowClientHeight);
  HRESULT hr = s.directDraw->SetCooperativeLevel(s.window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN | DDSCL_ALLOWREBOOT);
  if (SUCCEEDED(hr)) hr = s.directDraw->SetDisplayMode(width, height, bits, refresh, 0);
  if (SUCCEEDED(hr)) hr = CreateSurfaces(s.window, width, height, 1);
  // Puts the desktop back but leaves s.fullScreen alone, because DD_ChangeDisplayMode reads it to
  // pick the mode to return to.
  if (FAILED(hr)) {
    ReleaseSurfaces();
    WriteLog("%s: Change display mode failed.", surf::kModule);
    s.directDraw->SetCooperativeLevel(s.window, DDSCL_NORMAL);
    SetDesktopMode();
    return hr;
  }
  WriteLog("\r\n%s: Change fullscreen mode (%d x %d x %dbit)", surf::kModule, (int)width, (int)height, (int)bits);
  s.width = width;
  s.height = height;
  s.fullWidth = width;
  s.fullHeight = height;
  s.fullBitsPerPixel = bits;
  s.fullRefresh = refresh;
  s.fullScreen = 1;
  return S_OK;
}

HRESULT SetWindowMode(uint32_t width, uint32_t height) {
  DDState& s = g_DDState;
  HRESULT hr;
  // Exclusive mode is given up and the desktop resolution set before the window is sized, so the
  // sizing happens on the final desktop.
  if (s.fullScreen) {
    hr = s.directDraw->SetCooperativeLevel(s.window, DDSCL_NORMAL | DDSCL_FPUSETUP);
    if (SUCCEEDED(hr)) hr = SetDesktopMode();
    if (FAILED(hr)) {
      ReleaseSurfaces();
      return hr;
    }
  }
  // The signed test lets zero, or a value such as -1 passed as unsigned, mean "keep the current
  // client area".
  if ((int32_t)width < 1 || (int32_t)height < 1) {
    ClientSize(s.window, &width, &height);
  } else {
    // The requested size is for the client area. With 8-pixel side borders, 640 grows to -8..648,
    // so the window is made 656 wide.
    RECT r{0, 0, (LONG)width, (LONG)height};
    AdjustWindowRectEx(&r, (DWORD)GetWindowLongA(s.window, GWL_STYLE), GetMenu(s.window) != nullptr,
                       (DWORD)GetWindowLongA(s.window, GWL_EXSTYLE));
    SetWindowPos(s.window, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Takes the window out of the topmost group without moving, sizing or activating it.
    SetWindowPos(s.window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
  }
  hr = CreateSurfaces(s.window, width, height, 0);
  if (FAILED(hr)) {
    ReleaseSurfaces();
    return hr;
  }
  WriteLog("%s: Change window mode (%d x %d x %dbit)", surf::kModule, (int)width, (int)height,
           (int)s.desktopBitsPerPixel);
  s.width = width;
  s.height = height;
  s.fullScreen = 0;
  return S_OK;
}

}  // namespace

DDState* DD_GetState() { return &g_DDState; }

DDState* DD_Init(HWND window, GUID* driver) {
  WriteLog("\r\n[DirectDraw]");
  DDState& s = g_DDState;
  // Forgets earlier pointers without releasing them, so a display that is still open has to go
  // through DD_Term first.
  std::memset(&s, 0, sizeof s);
  s.window = window;
  IDirectDraw7* dd = nullptr;
  // DD_DRIVER_EMULATION is a marker and not a GUID to compare, so it must not reach FindDriver.
  if (driver && driver != DD_DRIVER_EMULATION) {
    WriteLog("Enumerate Display Drivers.");
    FindContext fc{driver, nullptr};
    DirectDrawEnumerateA(FindDriver, &fc);
    dd = fc.kept;
  }
  // Also reached when no driver matched the wanted GUID; the default display is then used.
  if (!dd) {
    HRESULT hr = DirectDrawCreateEx(driver == DD_DRIVER_EMULATION ? DDCREATE_EMULATIONONLY : nullptr,
                                    reinterpret_cast<void**>(&dd), IID_IDirectDraw7, nullptr);
    if (FAILED(hr)) {
      LogFail("%s:DD_Init: %s", hr);
      return nullptr;
    }
  }
  s.directDraw = dd;
  DDDEVICEIDENTIFIER2 id{};
  dd->GetDeviceIdentifier(&id, 0);
  // Our display has no driver file with a version resource: the identifier's version stands.
  WriteLog("Display Driver Name: %s", id.szDescription);
  WriteLog("Driver File Name: %s", id.szDriver);
  const uint32_t hi = (uint32_t)(id.liDriverVersion.QuadPart >> 32);
  const uint32_t lo = (uint32_t)id.liDriverVersion.QuadPart;
  WriteLog("Driver Version: %d.%02d.%02d.%04d", (int)(hi >> 16), (int)(hi & 0xFFFF), (int)(lo >> 16),
           (int)(lo & 0xFFFF));
  if (id.dwWHQLLevel) WriteLog("WHQL Certified.");
  dd->SetCooperativeLevel(window, DDSCL_NORMAL);
  s.desktopWidth = (uint32_t)GetSystemMetrics(SM_CXSCREEN);
  s.desktopHeight = (uint32_t)GetSystemMetrics(SM_CYSCREEN);
  HDC screen = ::GetDC(nullptr);
  s.desktopBitsPerPixel = (uint32_t)GetDeviceCaps(screen, BITSPIXEL);
  ::ReleaseDC(nullptr, screen);
  // A depth below 8 is not accepted as the desktop's, and the current display mode is asked
  // instead.
  if (s.desktopBitsPerPixel < 8) {
    DDSURFACEDESC2 mode{};
    mode.dwSize = sizeof mode;
    if (SUCCEEDED(dd->GetDisplayMode(&mode))) s.desktopBitsPerPixel = mode.ddpfPixelFormat.dwRGBBitCount;
  }
  ClientSize(window, &s.windowClientWidth, &s.windowClientHeight);
  return &s;
}

// The old surfaces go first, as the new mode makes its own. If the switch fails, the previous mode
// is set up again from the saved sizes, yet the first error is still returned, so the caller
// learns that the requested mode is not active.
HRESULT DD_ChangeDisplayMode(uint32_t fullScreen, uint32_t width, uint32_t height,
                             uint32_t bitsPerPixel, uint32_t refresh) {
  DDState& s = g_DDState;
  if (!s.directDraw) return E_FAIL;
  ReleaseSurfaces();
  HRESULT hr = fullScreen ? SetFullScreenMode(width, height, bitsPerPixel, refresh)
                          : SetWindowMode(width, height);
  if (FAILED(hr)) {
    if (s.fullScreen)
      SetFullScreenMode(s.fullWidth, s.fullHeight, s.fullBitsPerPixel, s.fullRefresh);
    else
      SetWindowMode(s.windowClientWidth, s.windowClientHeight);
  }
  return hr;
}

// Ties the primary to the window, so that copies to the screen stay within the window's visible
// part. Fails until a primary exists.
HRESULT DD_SetClipper(HWND window) {
  DDState& s = g_DDState;
  if (!s.directDraw || !s.primary) return LogFail("%s:DD_SetClipper: %s", DDERR_INVALIDOBJECT);
  IDirectDrawClipper* c = nullptr;
  HRESULT hr = s.directDraw->CreateClipper(0, &c, nullptr);
  if (SUCCEEDED(hr)) hr = c->SetHWnd(0, window);
  if (SUCCEEDED(hr)) hr = s.primary->SetClipper(c);
  // Released on success and on failure alike; an attached clipper stays alive through the
  // primary's reference.
  if (c) c->Release();
  if (FAILED(hr)) return LogFail("%s:DD_SetClipper: %s", hr);
  return hr;
}

HRESULT DD_Flip(uint32_t forceBlit) {
  DDState& s = g_DDState;
  // A minimised window has nothing to show, so this counts as success.
  if (IsIconic(s.window)) return S_OK;
  if (!s.primary || !s.backBuffer || !s.backBuffer->surface)
    return LogFail("%s:DD_Flip: %s", DDERR_INVALIDOBJECT);
  IDirectDrawSurface7* back = s.backBuffer->surface;
  HRESULT hr;
  // Flipping needs the full-screen chain. A window, or a caller that forces it, gets a copy of the
  // back buffer.
  if (!forceBlit && s.fullScreen) {
    while (back->GetBltStatus(DDGBS_ISBLTDONE) == DDERR_WASSTILLDRAWING) {
    }
    hr = s.primary->Flip(nullptr, 0);
    // A lost surface is restored and the flip tried once more; a second failure is logged and
    // returned.
    if (hr == DDERR_SURFACELOST) {
      s.primary->Restore();
      hr = s.primary->Flip(nullptr, 0);
    }
  } else {
    RECT src{};
    GetClientRect(s.window, &src);
    // An empty client area falls back to the back buffer's size.
    if (src.right <= src.left || src.bottom <= src.top)
      src = RECT{0, 0, (LONG)s.backBuffer->width, (LONG)s.backBuffer->height};
    POINT o{0, 0};
    ClientToScreen(s.window, &o);
    // The primary spans the screen, so the target is shifted by the client origin: 640 x 480 at
    // (100,50) becomes (100,50) to (740,530).
    RECT dst{src.left + o.x, src.top + o.y, src.right + o.x, src.bottom + o.y};
    while (back->GetBltStatus(DDGBS_ISBLTDONE) == DDERR_WASSTILLDRAWING) {
    }
    hr = s.primary->Blt(&dst, back, &src, 0, nullptr);
    if (hr == DDERR_SURFACELOST) {
      DD_RestoreAllSurfaces();
      hr = s.primary->Blt(&dst, back, &src, 0, nullptr);
    }
  }
  if (FAILED(hr)) return LogFail("%s:DD_Flip: %s", hr);
  return hr;
}

HRESULT DD_FlipToGDISurface() {
  DDState& s = g_DDState;
  return s.directDraw ? s.directDraw->FlipToGDISurface() : E_FAIL;
}

IDDSurface* DD_GetBackBuffer() { return g_DDState.backBuffer; }
uint32_t DD_IsFullScreen() { return g_DDState.fullScreen; }

// Either output may be null, and both stay untouched when the query fails.
HRESULT DD_GetAvailableVidMem(uint32_t caps, uint32_t* total, uint32_t* free) {
  DDState& s = g_DDState;
  if (!s.directDraw) {
    WriteLog("ddlib: %s", GetHresultText(E_FAIL));
    return E_FAIL;
  }
  DDSCAPS2 c{caps, 0, 0, 0};
  DWORD t = 0, f = 0;
  HRESULT hr = s.directDraw->GetAvailableVidMem(&c, &t, &f);
  if (FAILED(hr)) {
    WriteLog("ddlib: %s", GetHresultText(hr));
    return hr;
  }
  if (total) *total = t;
  if (free) *free = f;
  return hr;
}

// The primary comes first, ahead of the listed surfaces. The result is 0 even if some surface
// could not be restored.
HRESULT DD_RestoreAllSurfaces() {
  DDState& s = g_DDState;
  if (s.primary && s.primary->IsLost() == DDERR_SURFACELOST) s.primary->Restore();
  for (IDDSurface* r = g_SurfaceList; r;) {
    // Read before Restore, so the walk does not depend on the record afterwards.
    IDDSurface* next = r->next;
    if (r->surface && r->IsLost() == DDERR_SURFACELOST) r->Restore();
    r = next;
  }
  return 0;
}

// Ignores case. The search includes start itself, so looking for a further match means passing the
// next record of the last hit.
IDDSurface* DD_FindSurface(IDDSurface* start, const char* name) {
  if (!name) return nullptr;
  for (IDDSurface* r = start ? start : g_SurfaceList; r; r = r->next)
    if (strcasecmp(r->name, name) == 0) return r;
  return nullptr;
}

HRESULT DD_Term() {
  DDState& s = g_DDState;
  if (!s.directDraw) return E_FAIL;
  // Done while the DirectDraw object still exists, since it is the one that changes the mode back.
  if (s.fullScreen) s.directDraw->RestoreDisplayMode();
  // The record of the chain's back buffer is released too (its reference from the chain goes
  // with it), so that nothing of the display is left behind.
  if (s.backBuffer) s.backBuffer->Release();
  s.backBuffer = nullptr;
  // The primary is released as well, so that no display surface outlives the object.
  if (s.primary) s.primary->Release();
  s.primary = nullptr;
  s.directDraw->Release();
  // Cleared so that a second call returns E_FAIL and the other functions see that there is no
  // display.
  s.directDraw = nullptr;
  return S_OK;
}

// Returns how many records are valid. The table is static, so the caller must not free it.
int DD_Enumerate(DDDriverRecord** out) {
  WriteLog("\r\n[DirectDrawEmumerate]");
  EnumContext ec{0};
  DirectDrawEnumerateA(RecordDriver, &ec);
  if (out) *out = g_Drivers;
  return ec.count;
}
