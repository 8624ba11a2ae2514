// The shell's Direct3D calls on DirectDraw alone, compiled only while the Direct3D wrapper is not
// part of the build: the display comes up, the target is cleared, scenes open and close, and the
// device reported is the transform-and-lighting kind the real wrapper would take.
#include "app/d3d_link.h"

#if !__has_include("media/d3d_state.h")
#include <cstring>

D3DState* g_D3D = nullptr;

namespace {
D3DState g_state;
}

D3DState* D3D_Init(HWND window, GUID* driver) {
  g_state = D3DState{};
  g_state.dd = DD_Init(window, driver);
  return g_state.dd ? &g_state : nullptr;
}

HRESULT D3D_ChangeDisplayMode(uint32_t fullScreen, uint32_t width, uint32_t height,
                              uint32_t bitsPerPixel, uint32_t hardware) {
  HRESULT hr = DD_ChangeDisplayMode(fullScreen, width, height, bitsPerPixel, 0);
  if (FAILED(hr)) return hr;
  g_state.caps = D3DDEVICEDESC7{};
  g_state.caps.deviceGUID = hardware ? IID_IDirect3DTnLHalDevice : IID_IDirect3DRGBDevice;
  return 0;
}

HRESULT D3D_Term() {
  if (!g_state.dd) return E_FAIL;
  g_state = D3DState{};
  return DD_Term();
}

namespace {
uint32_t g_inScene = 0;
}

HRESULT D3D_BeginScene() {
  g_inScene = 1;
  return 0;
}
HRESULT D3D_EndScene() {
  g_inScene = 0;
  return 0;
}
uint32_t D3D_IsInScene() { return g_inScene; }

HRESULT D3D_Clear(DWORD, D3DRECT*, DWORD flags, D3DCOLOR colour, float, DWORD) {
  IDDSurface* back = DD_GetBackBuffer();
  if ((flags & D3DCLEAR_TARGET) && back) {
    COLORREF rgb = ((colour >> 16) & 0xFF) | (colour & 0xFF00) | ((colour & 0xFF) << 16);
    back->Fill(nullptr, rgb);
  }
  return 0;
}

uint32_t IsEqualGUID(const GUID* a, const GUID* b) {
  return std::memcmp(a, b, sizeof(GUID)) == 0 ? 1 : 0;
}
#endif
