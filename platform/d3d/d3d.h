// Direct3D 7 of our own: the Direct3D object (reached from a DirectDraw object through
// QueryInterface), its device that renders into DirectDraw surfaces with our software
// rasteriser, and vertex buffers. Declarations are ours; the values the game compares are kept.
#pragma once

#include <string>
#include <vector>

#include "platform/d3d/d3dtypes.h"
#include "platform/ddraw/ddraw.h"

struct IDirect3D7;
struct IDirect3DDevice7;
struct IDirect3DVertexBuffer7;
typedef IDirect3D7* LPDIRECT3D7;
typedef IDirect3DDevice7* LPDIRECT3DDEVICE7;
typedef IDirect3DVertexBuffer7* LPDIRECT3DVERTEXBUFFER7;

#define D3DENUMRET_CANCEL 0
#define D3DENUMRET_OK 1

typedef HRESULT (*LPD3DENUMDEVICESCALLBACK7)(char* description, char* name, D3DDEVICEDESC7* desc,
                                             void* context);
typedef HRESULT (*LPD3DENUMPIXELFORMATSCALLBACK)(DDPIXELFORMAT* format, void* context);

struct IDirect3D7 : IUnknown {
  // In order: transform-and-lighting hardware, hardware, the software rasteriser.
  virtual HRESULT EnumDevices(LPD3DENUMDEVICESCALLBACK7 callback, void* context) = 0;
  virtual HRESULT CreateDevice(REFCLSID kind, IDirectDrawSurface7* target,
                               IDirect3DDevice7** out) = 0;
  virtual HRESULT CreateVertexBuffer(D3DVERTEXBUFFERDESC* desc, IDirect3DVertexBuffer7** out,
                                     DWORD flags) = 0;
  virtual HRESULT EnumZBufferFormats(REFCLSID kind, LPD3DENUMPIXELFORMATSCALLBACK callback,
                                     void* context) = 0;
  virtual HRESULT EvictManagedTextures() = 0;
};

struct IDirect3DVertexBuffer7 : IUnknown {
  // DDLOCK_WAIT, DDLOCK_WRITEONLY, DDLOCK_READONLY, DDLOCK_DISCARDCONTENTS are accepted.
  virtual HRESULT Lock(DWORD flags, void** data, DWORD* size) = 0;
  virtual HRESULT Unlock() = 0;
  virtual HRESULT GetVertexBufferDesc(D3DVERTEXBUFFERDESC* out) = 0;
  // After a successful Optimize the buffer can be drawn but no longer locked.
  virtual HRESULT Optimize(IDirect3DDevice7* device, DWORD flags) = 0;
};

struct IDirect3DDevice7 : IUnknown {
  virtual HRESULT GetCaps(D3DDEVICEDESC7* out) = 0;
  virtual HRESULT EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, void* context) = 0;
  virtual HRESULT BeginScene() = 0;
  virtual HRESULT EndScene() = 0;
  virtual HRESULT GetDirect3D(IDirect3D7** out) = 0;
  virtual HRESULT SetRenderTarget(IDirectDrawSurface7* target, DWORD flags) = 0;
  virtual HRESULT GetRenderTarget(IDirectDrawSurface7** out) = 0;
  virtual HRESULT Clear(DWORD count, D3DRECT* rects, DWORD flags, D3DCOLOR color, D3DVALUE z,
                        DWORD stencil) = 0;
  virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* m) = 0;
  virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* m) = 0;
  virtual HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* m) = 0;
  virtual HRESULT SetViewport(D3DVIEWPORT7* viewport) = 0;
  virtual HRESULT GetViewport(D3DVIEWPORT7* viewport) = 0;
  virtual HRESULT SetMaterial(D3DMATERIAL7* material) = 0;
  virtual HRESULT GetMaterial(D3DMATERIAL7* material) = 0;
  virtual HRESULT SetLight(DWORD index, D3DLIGHT7* light) = 0;
  virtual HRESULT GetLight(DWORD index, D3DLIGHT7* light) = 0;
  virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
  virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
  virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, void* vertices, DWORD count,
                                DWORD flags) = 0;
  virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, void* vertices,
                                       DWORD count, WORD* indices, DWORD indexCount,
                                       DWORD flags) = 0;
  virtual HRESULT DrawPrimitiveVB(D3DPRIMITIVETYPE type, IDirect3DVertexBuffer7* vb, DWORD start,
                                  DWORD count, DWORD flags) = 0;
  virtual HRESULT DrawIndexedPrimitiveVB(D3DPRIMITIVETYPE type, IDirect3DVertexBuffer7* vb,
                                         DWORD start, DWORD count, WORD* indices,
                                         DWORD indexCount, DWORD flags) = 0;
  virtual HRESULT GetTexture(DWORD stage, IDirectDrawSurface7** out) = 0;
  virtual HRESULT SetTexture(DWORD stage, IDirectDrawSurface7* texture) = 0;
  virtual HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                       DWORD* value) = 0;
  virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                       DWORD value) = 0;
  virtual HRESULT ValidateDevice(DWORD* passes) = 0;
  virtual HRESULT LightEnable(DWORD index, BOOL enable) = 0;
  virtual HRESULT GetLightEnable(DWORD index, BOOL* enable) = 0;
};

// ---- our own seams (not part of the Direct3D surface of the API) ----

namespace d3d {

// Rasteriser threads of a device (1 draws at once on the caller's thread). Pictures are the same
// for every count as long as nothing else touches the target or a bound texture in the middle of
// a scene (more threads queue the draws until EndScene, a target switch or FlushDevice). New
// devices take the default, 1 until set.
void SetRenderThreads(IDirect3DDevice7* device, int threads);
void SetDefaultRenderThreads(int threads);
// The count for this machine: one per core, at most 16, or QUILLON_RENDER_THREADS (1 to 64).
int MachineRenderThreads();

// Draws whatever the device has queued (scene ends, target switches and releases do it too).
// Call before reading the target's pixels in the middle of a scene.
void FlushDevice(IDirect3DDevice7* device);

// A log of what a device was asked to do, so that tests of the drawing code can assert what they
// drew without comparing pixels.
struct RecordedCall {
  enum Kind {
    kRenderState,   // a = state, b = value
    kStageState,    // a = stage, b = type, c = value
    kTexture,       // a = stage, surface
    kTransform,     // a = type, matrix
    kViewport,      // viewport
    kMaterial,      // material
    kLight,         // a = index, light
    kLightEnable,   // a = index, b = enable
    kRenderTarget,  // surface
    kClear,         // a = flags, b = colour, z
    kBeginScene,
    kEndScene,
    kDraw,          // primitive, fvf, vertices (copied bytes), indices, result
  } kind;
  DWORD a = 0, b = 0, c = 0;
  float z = 0;
  IDirectDrawSurface7* surface = nullptr;  // not referenced; compare only
  D3DMATRIX matrix{};
  D3DVIEWPORT7 viewport{};
  D3DMATERIAL7 material{};
  D3DLIGHT7 light{};
  D3DPRIMITIVETYPE primitive = 0;
  DWORD fvf = 0;
  DWORD vertexCount = 0;
  std::vector<uint8_t> vertices;
  std::vector<WORD> indices;
  HRESULT result = 0;
};
// Starts (a non-null log) or stops recording; the device appends to the caller's vector.
void SetRecorder(IDirect3DDevice7* device, std::vector<RecordedCall>* log);

// Makes the Direct3D object of a DirectDraw object (what its QueryInterface of IID_IDirect3D7
// does); tests that put a stand-in Direct3D in front of it call it directly.
HRESULT CreateDirect3D(IDirectDraw7* directDraw, void** out);

// The device identifiers offered, in enumeration order.
const GUID* const* DeviceKinds(int* count);

}  // namespace d3d
