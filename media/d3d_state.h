// The game's Direct3D wrapper: the one Direct3D state (device, caps, depth buffer, camera,
// projection, material), device set-up on a display mode, texture formats, viewport, camera,
// lights, thin state wrappers, scene brackets, textures and bump maps. Module name "d3dlib".
#pragma once

#include "media/d3dmath.h"
#include "media/surface.h"
#include "platform/d3d/d3d.h"

// Order fixed: other parts read these fields directly through g_D3D.
struct D3DState {
  DDState* dd;
  IDirect3D7* direct3D;
  IDirect3DDevice7* device;
  D3DDEVICEDESC7 caps;  // deviceGUID is the kind actually created
  IDirectDrawSurface7* zBuffer;
  uint32_t inScene;
  D3DMATERIAL7 material;
  uint32_t ambient;
  Vec3 eye, at, up;
  D3DMATRIX view;
  float nearPlane, farPlane, fov;
  D3DMATRIX projection;
  float screenScale;
};

// Null until the start-up stores the result of D3D_Init.
extern D3DState* g_D3D;
// The state object itself, which the wrappers work on whether or not g_D3D is stored yet.
D3DState* D3D_State();

#define D3D_TEXTURE_FORMAT_MAX 32

// ---- device set-up, display mode and texture formats ----

D3DState* D3D_Init(HWND window, GUID* driver);
HRESULT D3D_ChangeDisplayMode(uint32_t fullScreen, uint32_t width, uint32_t height,
                              uint32_t bitsPerPixel, uint32_t hardware);
HRESULT D3D_Term();
DDPIXELFORMAT* D3D_GetTextureFormats(int32_t* count);
int32_t D3D_GetDefaultTextureFormat();  // index into the table, -1 for none
uint32_t D3D_IsTnLHalDevice();
uint32_t D3D_IsHalDevice();
uint32_t D3D_IsSoftwareDevice();
const char* D3D_PixelFormatText(const DDPIXELFORMAT* format);
uint16_t CountBits(uint32_t mask);
uint32_t IsEqualGUID(const GUID* a, const GUID* b);
uint32_t IsNotEqualGUID(const GUID* a, const GUID* b);

// ---- viewport, camera, lights, states and scene ----

HRESULT D3D_SetViewport(D3DVIEWPORT7* viewport);
HRESULT D3D_SetViewportSize(uint32_t width, uint32_t height);
HRESULT D3D_SetViewportFromWindow(HWND window);
HRESULT D3D_ResetWindow(HWND window);
HRESULT D3D_SetProjection(float nearPlane, float farPlane, float fov);
HRESULT D3D_SetCamera(const Vec3* eye, const Vec3* at, const Vec3* up);
void D3D_WorldToScreen(Vec3* out, const Vec3* in, float* depth);
HRESULT D3D_GetLight(uint32_t index, D3DLIGHT7* light);
HRESULT D3D_SetLight(uint32_t index, D3DLIGHT7* light);
HRESULT D3D_AddLight(int32_t* index, D3DLIGHT7* light);
HRESULT D3D_SetMaterial(D3DMATERIAL7* material);
HRESULT D3D_SetAmbient(D3DCOLOR colour);
HRESULT D3D_SetTexture(uint32_t stage, IDDSurface* texture);
HRESULT D3D_SetTextureStageState(DWORD stage, DWORD type, DWORD value);
HRESULT D3D_SetRenderState(DWORD state, DWORD value);
HRESULT D3D_GetRenderState(DWORD state, DWORD* value);
HRESULT D3D_SetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* matrix);
HRESULT D3D_GetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* matrix);
HRESULT D3D_BeginScene();
HRESULT D3D_Clear(DWORD count, D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil);
HRESULT D3D_EndScene();
uint32_t D3D_IsInScene();

// ---- textures and bump maps ----

HRESULT D3D_LoadTexture(const char* name, IDDSurface** out);
HRESULT LoadTextureSurface(IDDSurface* record, const char* name);
int32_t D3D_ReloadTexture(IDDSurface* record, uintptr_t param);
HRESULT D3D_LoadEnvBump(const char* name, IDDSurface** out);
