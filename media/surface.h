// The program's pictures: the DirectDraw display state and its presentation, the surface record
// IDDSurface with its list, bitmaps, colour keys and text, the blits and fills, the software
// blenders and the anti-alias maps.
#pragma once

#include <cstdarg>

#include "platform/ddraw/ddraw.h"
#include "platform/gdi/gdi.h"
#include "platform/sys/types.h"

// GDI's LoadBitmap is a name of the surface record here.
#ifdef LoadBitmap
#undef LoadBitmap
#endif
#ifdef DrawText
#undef DrawText
#endif

struct IDDSurface;

// ---- the display ----

// Order fixed: other parts read the first four fields through the Direct3D state.
struct DDState {
  HWND window;
  IDirectDraw7* directDraw;
  IDirectDrawSurface7* primary;
  IDDSurface* backBuffer;
  uint32_t desktopWidth, desktopHeight;
  uint32_t desktopBitsPerPixel;
  uint32_t desktopRefresh;
  uint32_t fullWidth, fullHeight, fullBitsPerPixel, fullRefresh;
  uint32_t width, height;
  uint32_t windowClientWidth, windowClientHeight;
  uint32_t fullScreen;
};

// One driver record of DD_Enumerate.
struct DDDriverRecord {
  GUID guid;
  DDCAPS hardwareCaps;
  DDCAPS emulationCaps;
  char description[512];
};

#define DD_DRIVER_MAX 5
// The driver value that asks for DirectDraw's emulation-only mode.
#define DD_DRIVER_EMULATION ((GUID*)(uintptr_t)2)

DDState* DD_Init(HWND window, GUID* driver);
HRESULT DD_ChangeDisplayMode(uint32_t fullScreen, uint32_t width, uint32_t height,
                             uint32_t bitsPerPixel, uint32_t refresh);
HRESULT DD_SetClipper(HWND window);
HRESULT DD_Flip(uint32_t forceBlit);
HRESULT DD_FlipToGDISurface();
IDDSurface* DD_GetBackBuffer();
uint32_t DD_IsFullScreen();
HRESULT DD_GetAvailableVidMem(uint32_t caps, uint32_t* total, uint32_t* free);
HRESULT DD_RestoreAllSurfaces();
IDDSurface* DD_FindSurface(IDDSurface* start, const char* name);
HRESULT DD_Term();
int DD_Enumerate(DDDriverRecord** out);
// The one display state (zero before DD_Init).
DDState* DD_GetState();

// Head of the list of every live surface record.
extern IDDSurface* g_SurfaceList;

// ---- the surface record ----

typedef int32_t (*DDRestoreCallback)(IDDSurface* surface, uintptr_t param);

struct IDDSurface {
  uint32_t refCount;
  char name[260];
  IDDSurface* next;
  IDDSurface* prev;
  HDC textDC;
  HFONT font;
  COLORREF textColour;
  COLORREF bkColour;
  int32_t bkMode;
  uint8_t* antiMap;
  DDRestoreCallback restoreCallback;
  uintptr_t restoreParam;  // pointer-sized: callers hand objects through it
  IDirectDrawSurface7* surface;
  uint32_t width, height;
  uint32_t antiMapSize;  // bytes of antiMap: its codes are decoded within them

  IDDSurface();
  ~IDDSurface();
  IDDSurface(const IDDSurface&) = delete;
  IDDSurface& operator=(const IDDSurface&) = delete;

  uint32_t AddRef();
  uint32_t Release();
  HRESULT CreateSurface(DDSURFACEDESC2* desc);
  HRESULT Create(uint32_t width, uint32_t height, uint32_t caps);
  HRESULT DuplicateSurface(IDDSurface* source);
  HRESULT LoadBitmap(const char* name, uint32_t caps);
  HRESULT CaptureSurface();
  HRESULT ColorMatch(uint32_t* out, uint32_t colour);
  HRESULT ColorMatchRGB(uint32_t* out, COLORREF colour);
  HRESULT SetColorKey(uint32_t colour);
  HRESULT SetColorKeyRGB(COLORREF colour);
  HRESULT GetColorKey(uint32_t* out);
  int ClipBlit(int32_t* x, int32_t* y, RECT* source, uint32_t mirror);
  HRESULT SetFont(const LOGFONTA* font, int32_t height);
  HRESULT ReleaseFont();
  BOOL GetTextExtent(const char* text, SIZE* size);
  // Formatted like wvsprintfA; data text goes through "%s", never as the format.
  static int DrawText(IDDSurface* self, int32_t x, int32_t y, const char* format, ...);
  static int DrawTextV(IDDSurface* self, int32_t x, int32_t y, const char* format, va_list args);
  COLORREF SetTextColor(COLORREF colour);
  int32_t SetBkMode(int32_t mode);
  void SetRestoreCallback(DDRestoreCallback callback, uintptr_t param);
  const char* GetName() { return name; }
  IDirectDrawSurface7* GetSurface() { return surface; }
  uint8_t* GetAntiMap() { return antiMap; }
  HRESULT GetSurfaceDesc(DDSURFACEDESC2* desc);
  HRESULT GetDC(HDC* out);
  HRESULT ReleaseDC(HDC dc);
  HRESULT Lock(RECT* rect, DDSURFACEDESC2* desc, uint32_t flags, HANDLE event);
  HRESULT Unlock(RECT* rect);
  HRESULT IsLost();
  HRESULT BltSurface(RECT* dest, IDirectDrawSurface7* source, RECT* sourceRect, uint32_t flags,
                     DDBLTFX* fx);

  // Copies and fills.
  HRESULT Blt(RECT* dest, IDDSurface* source, RECT* sourceRect, uint32_t flags, DDBLTFX* fx);
  HRESULT BltFast(int32_t x, int32_t y, IDDSurface* source, RECT* sourceRect, uint32_t flags);
  HRESULT Transfer(int32_t x, int32_t y, IDirectDrawSurface7* source, RECT* sourceRect);
  HRESULT Restore();
  HRESULT Fill(RECT* rect, COLORREF colour);
  HRESULT FillAdd(RECT* rect, COLORREF colour);
  HRESULT FillSub(RECT* rect, COLORREF colour);

  // Software blenders.
  HRESULT BltAlpha(int32_t x, int32_t y, IDDSurface* source, RECT* sourceRect, DDBLTFX* fx);
  HRESULT BltAdd(int32_t x, int32_t y, IDDSurface* source, RECT* sourceRect, DDBLTFX* fx);
  HRESULT BltSub(int32_t x, int32_t y, IDDSurface* source, RECT* sourceRect, DDBLTFX* fx);

  // Anti-alias maps.
  HRESULT CreateAntiMap();
  HRESULT LoadAntiMap(const char* path);
  HRESULT BltAnti(int32_t x, int32_t y, IDDSurface* source, RECT* sourceRect);
  // Takes ownership of a LocalAlloc block of `size` code bytes as the map (null frees it).
  void SetAntiMap(uint8_t* map, uint32_t size);
};

// Releases the surface of a non-null pointer and nulls the pointer.
inline void SafeReleaseSurface(IDDSurface** p) {
  if (*p) {
    (*p)->Release();
    *p = nullptr;
  }
}

HRESULT DD_CreateSurface(uint32_t width, uint32_t height, uint32_t caps, IDDSurface** out);
HRESULT DD_LoadBitmap(const char* name, uint32_t caps, IDDSurface** out);
HRESULT DD_DuplicateSurface(IDDSurface* source, IDDSurface** out);
int32_t DD_ReloadBitmap(IDDSurface* surface, uintptr_t param);
const char* DD_ResourceName(int number);
int AnyNonZeroByte(const uint8_t* bytes, uint32_t count);

// Whether the vector pixel loops run (SSE2 on this build and processor, and not switched off).
int HasMMX();
// Tests and benchmarks run both loop families: 0 forces the plain loops, 1 allows the vector
// loops again where the processor has them.
void DD_SetVectorLoops(int enabled);

// Anti-alias map tracers of CreateAntiMap: a column (V) or row (H) walk from a seed's neighbour.
// pixels/pitch/bytesPerPixel/width/height describe the locked picture; cells is the work map.
void TraceAntiEdgeV(const uint8_t* pixels, const DDSURFACEDESC2* desc, uint8_t* cells, int x,
                    int y, int direction, int opaque);
void TraceAntiEdgeH(const uint8_t* pixels, const DDSURFACEDESC2* desc, uint8_t* cells, int x,
                    int y, int direction, int opaque);
