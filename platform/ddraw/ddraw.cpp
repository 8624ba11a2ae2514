// DirectDraw object and entry points (being written).
#include "platform/ddraw/ddraw.h"

const GUID IID_IDirectDraw7 = {0xdb978adc, 0x414a, 0x4543, {0xba, 0xa3, 0xac, 0x10, 0x44, 0x91, 0xee, 0x56}};
const GUID IID_IDirectDrawSurface7 = {0x1fcd78e9, 0x0478, 0x46ec, {0xbb, 0x63, 0x3e, 0x1a, 0x3b, 0x07, 0xf8, 0x45}};
const GUID IID_IDirectDrawClipper = {0xb01e44a6, 0xe418, 0x4479, {0x9b, 0xd3, 0x2b, 0x71, 0xf1, 0x52, 0x4b, 0xb5}};
const GUID IID_IDirectDrawPalette = {0xf8ba37ba, 0x10c7, 0x42c5, {0xab, 0xf0, 0x83, 0xd1, 0x64, 0x39, 0x6b, 0xd7}};
const GUID GUID_QuillonSoftwareDisplay = {0xdab7b618, 0xf402, 0x4402, {0xbe, 0x9d, 0xc0, 0x5c, 0x33, 0x69, 0x96, 0xa2}};

HRESULT DirectDrawCreateEx(GUID*, void** out, REFIID, IUnknown*) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}
HRESULT DirectDrawEnumerateA(LPDDENUMCALLBACKA, void*) { return E_NOTIMPL; }
HRESULT DirectDrawEnumerateExA(LPDDENUMCALLBACKEXA, void*, DWORD) { return E_NOTIMPL; }

namespace ddraw {
bool SurfacePixels(IDirectDrawSurface7*, PixelView*) { return false; }
IDirectDrawSurface7* AttachedZBuffer(IDirectDrawSurface7*) { return nullptr; }
PixelKind KindOfFormat(const DDPIXELFORMAT&) { return PixelKind::Unknown; }
void FormatOfKind(PixelKind, DDPIXELFORMAT* out) { *out = DDPIXELFORMAT{}; }
void RegisterInterface(const GUID&, InterfaceFactory) {}
void SetClientScreenRectQuery(ClientScreenRectQuery) {}
void TestFailModeChanges(int) {}
void TestLoseSurfaces(IDirectDraw7*) {}
DWORD VideoMemoryBudget() { return 64u << 20; }
}  // namespace ddraw
