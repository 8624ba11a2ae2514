// The Direct3D wrapper as the shell uses it. Until the wrapper (media/d3d_state.h) is part of
// the build, app/d3d_fallback.cpp gives the few calls the shell makes on DirectDraw alone.
#pragma once

#if __has_include("media/d3d_state.h")
#include "media/d3d_state.h"
#else
#include "core/d3d_calls.h"
#include "media/surface.h"
#include "platform/d3d/d3d.h"

struct D3DState {
  DDState* dd;
  IDirect3D7* direct3D;
  IDirect3DDevice7* device;
  D3DDEVICEDESC7 caps;
};
extern D3DState* g_D3D;
D3DState* D3D_Init(HWND window, GUID* driver);
HRESULT D3D_ChangeDisplayMode(uint32_t fullScreen, uint32_t width, uint32_t height,
                              uint32_t bitsPerPixel, uint32_t hardware);
HRESULT D3D_Term();
HRESULT D3D_BeginScene();
HRESULT D3D_Clear(DWORD count, D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil);
HRESULT D3D_EndScene();
uint32_t D3D_IsInScene();
uint32_t IsEqualGUID(const GUID* a, const GUID* b);
#endif
