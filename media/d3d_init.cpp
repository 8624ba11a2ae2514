// Direct3D set-up: the one state object, the device on the back buffer with the best kind there
// is, its depth buffer, the texture-format table with its default row, the capability log and
// the default states.
#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "media/d3d_state.h"

// Brings Direct3D up in two steps and takes it down again. D3D_Init starts DirectDraw and stores
// default camera, projection, material and ambient values while no device exists;
// D3D_ChangeDisplayMode then creates the device and replays those values on it, and does so again
// at each mode change. All of this works on g_state, whereas the device-kind queries read the
// pointer below and answer 0 while it is null. Texture formats are gathered by a callback into a
// fixed table that is refilled with each new device. D3D_Term releases everything and then ends
// DirectDraw.
D3DState* g_D3D = nullptr;

namespace {

constexpr const char* kModule = "d3dlib";

// Static storage, so a pointer to it stays valid after D3D_Term, which merely resets the contents.
D3DState g_state;

DDPIXELFORMAT g_formats[D3D_TEXTURE_FORMAT_MAX];
int32_t g_formatCount = 0;
// Index into g_formats, or -1 while no format has qualified.
int32_t g_defaultFormat = -1;
// Red plus green bits of the chosen format once its depth equals the display's. While it is 0, the
// callback may still move to a nearer deeper format.
int32_t g_defaultRedGreen = 0;

void LogFailure(const char* format, HRESULT hr) { WriteLog(format, kModule, GetHresultText(hr)); }

// Clears the pointer after the release, so a second call does nothing.
template <class T>
void SafeRelease(T** p) {
  if (*p) {
    (*p)->Release();
    *p = nullptr;
  }
}

// Enumeration context of the device log: the kind taken, for its marker.
HRESULT D3D_EnumDevicesCallback(char* description, char* name, D3DDEVICEDESC7* desc, void* context) {
  const GUID* taken = static_cast<const GUID*>(context);
  // The marker is padded to two columns, which keeps names aligned whether or not a row has the
  // star.
  WriteLog("%-2s%s(%s)", desc && IsEqualGUID(&desc->deviceGUID, taken) ? "*" : "", description ? description : "",
           name ? name : "");
  return D3DENUMRET_OK;
}

// Takes the first format that is purely a depth format and stops there. The bit depth in the
// description starts at 0, so the driver's order decides and not the greatest depth: 16 listed
// before 24 gives 16. Comparing the flags for equality leaves out formats that also carry stencil
// bits.
HRESULT EnumZBufferCallback(DDPIXELFORMAT* format, void* context) {
  auto* desc = static_cast<DDSURFACEDESC2*>(context);
  if (format->dwFlags == DDPF_ZBUFFER && format->dwZBufferBitDepth > desc->ddpfPixelFormat.dwZBufferBitDepth) {
    desc->ddpfPixelFormat = *format;
    return D3DENUMRET_CANCEL;
  }
  return D3DENUMRET_OK;
}

// A comparison of all bytes works because the taken format was itself copied whole from an
// enumeration of the same kind.
HRESULT D3D_LogTextureFormatCallback(DDPIXELFORMAT* format, void* context) {
  const auto* taken = static_cast<const DDPIXELFORMAT*>(context);
  WriteLog("%-2s%s", memcmp(format, taken, sizeof *format) == 0 ? "*" : "", D3D_PixelFormatText(format));
  return D3DENUMRET_OK;
}

// Stores each format up to the limit, candidate or not, and picks the default on the way. Only
// uncompressed RGB without alpha can become the default, and 8 bits only with a palette.
HRESULT D3D_EnumTextureFormatsCallback(DDPIXELFORMAT* format, void* context) {
  const uint32_t display = *static_cast<const uint32_t*>(context);
  if (g_formatCount >= D3D_TEXTURE_FORMAT_MAX) return D3DENUMRET_CANCEL;  // the first 32 are kept
  const int32_t row = g_formatCount++;
  g_formats[row] = *format;
  const DWORD f = format->dwFlags, depth = format->dwRGBBitCount;
  bool candidate = (f & DDPF_RGB) && !(f & (DDPF_ALPHAPIXELS | DDPF_ALPHA)) && depth >= 8 &&
                   (depth != 8 || (f & DDPF_PALETTEINDEXED8));
  if (!candidate) return D3DENUMRET_OK;
  const int32_t rg = CountBits(format->dwRBitMask) + CountBits(format->dwGBitMask);
  bool take;
  if (g_defaultFormat < 0) {
    take = true;
  } else {
    // A format replaces the default in three cases: it has the display's depth and the default has
    // not; both have it and it has more red and green bits, as 565 (11) over 555 (10); or no match
    // has been recorded and it is deeper than the display but nearer. The subtraction is unsigned
    // on purpose of the last case: at display 16 a default of 8 wraps to a huge distance, so 24
    // (distance 8) wins, and 32 (distance 16) then loses.
    const uint32_t d = g_formats[g_defaultFormat].dwRGBBitCount;
    take = (depth == display && d != display) ||
           (depth == display && d == display && rg > g_defaultRedGreen) ||
           (g_defaultRedGreen == 0 && depth > display && (uint32_t)(depth - display) < (uint32_t)(d - display));
  }
  if (take) {
    g_defaultFormat = row;
    if (depth == display) g_defaultRedGreen = rg;
  }
  return D3DENUMRET_OK;
}

void D3D_LogVidMem(uint32_t caps, const char* label) {
  uint32_t total = 0, free = 0;
  DD_GetAvailableVidMem(caps, &total, &free);
  // The size texts share one buffer, so the first is copied before the second is made.
  char totalText[32];
  snprintf(totalText, sizeof totalText, "%s", FormatByteSize(total));
  WriteLog("%-24s: %s(free: %s)", label, totalText, FormatByteSize(free));
}

// A new device starts from Direct3D's own defaults, so this must run after each creation.
void SetDefaultStates(IDirect3DDevice7* d) {
  d->SetRenderState(D3DRENDERSTATE_TEXTUREPERSPECTIVE, TRUE);
  // With reference 1 and greater-or-equal, pixels of alpha 0 are dropped and all others pass.
  d->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, TRUE);
  d->SetRenderState(D3DRENDERSTATE_ALPHAREF, 1);
  d->SetRenderState(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATEREQUAL);
  d->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
  // With lighting off, the vertices' own colours are used. Stage 0 has no earlier stage, so its
  // current colour is that diffuse colour, and the stage multiplies it with the texture.
  d->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
  d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
  d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_POINT);
  d->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
}

bool IsHardwareKind(const GUID& g) { return g == IID_IDirect3DTnLHalDevice || g == IID_IDirect3DHALDevice; }

}  // namespace

// Each step clears the lowest set bit, so the loop runs once per set bit: 0xF800 takes 5 steps and
// 0 takes none.
uint16_t CountBits(uint32_t mask) {
  uint16_t n = 0;
  for (; mask; mask &= mask - 1) ++n;
  return n;
}

// Compares the 16 bytes behind both pointers, so neither may be null.
uint32_t IsEqualGUID(const GUID* a, const GUID* b) { return memcmp(a, b, sizeof(GUID)) == 0 ? 1 : 0; }
uint32_t IsNotEqualGUID(const GUID* a, const GUID* b) { return IsEqualGUID(a, b) ? 0 : 1; }

// Returns one static buffer that the next call overwrites: use or copy the text before calling
// again, and do not call from two threads at once. The order of the tests matters, as palette
// formats also carry the RGB flag and stencil formats the depth flag.
const char* D3D_PixelFormatText(const DDPIXELFORMAT* f) {
  static char text[128];
  const DWORD fl = f->dwFlags;
  const int bits = (int)f->dwRGBBitCount;
  if (fl & DDPF_PALETTEINDEXED1) snprintf(text, sizeof text, "%2dbit       RGB PAL1", bits);
  else if (fl & DDPF_PALETTEINDEXED2) snprintf(text, sizeof text, "%2dbit       RGB PAL2", bits);
  else if (fl & DDPF_PALETTEINDEXED4) snprintf(text, sizeof text, "%2dbit       RGB PAL4", bits);
  else if (fl & DDPF_PALETTEINDEXED8) snprintf(text, sizeof text, "%2dbit       RGB PAL8", bits);
  else if (fl & DDPF_FOURCC) {
    // A FourCC holds its first character in the lowest byte, so 0x31545844 prints as DXT1.
    DWORD c = f->dwFourCC;
    snprintf(text, sizeof text, "%c%c%c%c        FOURCC", (char)(c & 0xFF), (char)((c >> 8) & 0xFF),
             (char)((c >> 16) & 0xFF), (char)((c >> 24) & 0xFF));
  } else if (fl & DDPF_ALPHA) snprintf(text, sizeof text, "%2dbit       ALPHA", bits);
  else if ((fl & DDPF_BUMPLUMINANCE) && (fl & DDPF_BUMPDUDV))
    snprintf(text, sizeof text, "%2dbit  %1d%1d%1d  BUMPLUMINANCE BUMPDUDV", bits,
             CountBits(f->dwBumpLuminanceBitMask), CountBits(f->dwBumpDuBitMask), CountBits(f->dwBumpDvBitMask));
  else if (fl & DDPF_BUMPLUMINANCE)
    snprintf(text, sizeof text, "%2dbit   %2d  BUMPLUMINANCE", bits, CountBits(f->dwBumpLuminanceBitMask));
  else if (fl & DDPF_BUMPDUDV)
    snprintf(text, sizeof text, "%2dbit   %1d%1d  BUMPDUDV", bits, CountBits(f->dwBumpDuBitMask),
             CountBits(f->dwBumpDvBitMask));
  else if ((fl & DDPF_LUMINANCE) && f->dwLuminanceAlphaBitMask == 0)
    snprintf(text, sizeof text, "%2dbit    %1d  LUMINANCE", bits, bits);
  else if (fl & DDPF_LUMINANCE) {
    // The luminance width is what alpha leaves of the total: 16 bits with 8 of alpha print as 88.
    int a = CountBits(f->dwLuminanceAlphaBitMask);
    snprintf(text, sizeof text, "%2dbit   %1d%1d  LUMINANCE ALPHA", bits, bits - a, a);
  } else if (fl & DDPF_STENCILBUFFER) snprintf(text, sizeof text, "%2dbit       STENCIL", bits);
  else if (fl & DDPF_ZBUFFER) snprintf(text, sizeof text, "%2dbit       ZBUFFER", bits);
  else if (fl & DDPF_RGB) {
    // Makes one decimal digit per channel, alpha first: masks of 5, 6 and 5 bits give 565, and one
    // alpha bit with 5, 5 and 5 gives 1555.
    int code = CountBits(f->dwRGBAlphaBitMask) * 1000 + CountBits(f->dwRBitMask) * 100 +
               CountBits(f->dwGBitMask) * 10 + CountBits(f->dwBBitMask);
    snprintf(text, sizeof text, "%2dbit %4d  RGB%s", bits, code, (fl & DDPF_ALPHAPIXELS) ? " ALPHAPIXELS" : "");
  } else snprintf(text, sizeof text, "Unknown (Flag:%02x)", (unsigned)fl);
  return text;
}

// Hands out the table itself, not a copy. Rows from the count onwards may hold leftovers of an
// earlier device, and a mode change rewrites the table under a kept pointer.
DDPIXELFORMAT* D3D_GetTextureFormats(int32_t* count) {
  if (count) *count = g_formatCount;
  return g_formats;
}

int32_t D3D_GetDefaultTextureFormat() { return g_defaultFormat; }

uint32_t D3D_IsTnLHalDevice() { return g_D3D && g_D3D->caps.deviceGUID == IID_IDirect3DTnLHalDevice ? 1 : 0; }
uint32_t D3D_IsHalDevice() { return g_D3D && g_D3D->caps.deviceGUID == IID_IDirect3DHALDevice ? 1 : 0; }
// Any identifier other than the two hardware ones counts as software, including the cleared one
// before a device has been chosen.
uint32_t D3D_IsSoftwareDevice() {
  return g_D3D && !IsHardwareKind(g_D3D->caps.deviceGUID) ? 1 : 0;
}

// Clears the state without releasing what it held, so an earlier start must have been ended with
// D3D_Term. Returns null on failure.
D3DState* D3D_Init(HWND window, GUID* driver) {
  g_state = D3DState{};
  g_state.dd = DD_Init(window, driver);
  if (!g_state.dd) return nullptr;
  WriteLog("\r\n[Direct3D]");
  HRESULT hr = g_state.dd->directDraw->QueryInterface(IID_IDirect3D7, (void**)&g_state.direct3D);
  if (FAILED(hr)) {
    g_state.direct3D = nullptr;
    LogFailure("%s:D3D_Init: %s", hr);
    return nullptr;
  }
  // No device exists yet, so these two calls just store: planes 1 and 200, a field of view of 90
  // degrees, and a camera at the origin looking along +z.
  D3D_SetProjection(1.0f, 200.0f, 1.5707964f);
  Vec3 eye(0, 0, 0), at(0, 0, 10), up(0, 1, 0);
  D3D_SetCamera(&eye, &at, &up);
  g_state.material = D3DMATERIAL7{};
  g_state.material.dcvAmbient = {1.0f, 1.0f, 1.0f, 0.0f};
  g_state.ambient = 0xFFFFFFFFu;
  return &g_state;
}

HRESULT D3D_ChangeDisplayMode(uint32_t fullScreen, uint32_t width, uint32_t height, uint32_t bitsPerPixel,
                              uint32_t hardware) {
  D3DState& s = g_state;
  HRESULT hr = DD_ChangeDisplayMode(fullScreen, width, height, bitsPerPixel, 0);
  // Leaves before anything of Direct3D is released, so the present device pointer is still in
  // place.
  if (FAILED(hr)) return hr;
  if (!s.direct3D || !s.dd || !s.dd->backBuffer || !s.dd->backBuffer->surface) {
    LogFailure("%s:D3D_ChangeDisplayMode: %s", E_FAIL);
    return E_FAIL;
  }
  IDirectDrawSurface7* back = s.dd->backBuffer->surface;
  // The old device and depth buffer belong to the old display.
  SafeRelease(&s.device);

  // 2. The best kind that can be created.
  const GUID* kinds[3] = {&IID_IDirect3DTnLHalDevice, &IID_IDirect3DHALDevice, &IID_IDirect3DRGBDevice};
  // Without the hardware wish the search starts at the last entry, the software rasterizer;
  // otherwise it falls back from kind to kind.
  int first = hardware ? 0 : 2;
  IDirect3DDevice7* probe = nullptr;
  const GUID* taken = nullptr;
  hr = E_FAIL;
  for (int i = first; i < 3 && !probe; ++i) {
    // This first device serves to find out the kind and its caps, which decide whether and where a
    // depth buffer is made. The lasting device comes later, because the depth buffer has to be
    // attached to the back buffer before its creation.
    hr = s.direct3D->CreateDevice(*kinds[i], back, &probe);
    if (SUCCEEDED(hr)) taken = kinds[i];
    else probe = nullptr;
  }
  if (!probe) {
    LogFailure("%s:D3D_ChangeDisplayMode: %s", hr);
    return hr;
  }
  // 3, 4. Caps with the kind's identifier, the device log.
  s.caps = D3DDEVICEDESC7{};
  probe->GetCaps(&s.caps);
  // The kind queries compare this field, so it is set to the identifier the device was created
  // with.
  s.caps.deviceGUID = *taken;
  WriteLog("Enumerate Devices.");
  s.direct3D->EnumDevices(D3D_EnumDevicesCallback, const_cast<GUID*>(taken));
  probe->Release();

  // 5, 6. The depth buffer.
  WriteLog("%s", "");
  WriteLog("Enumerate ZBuffer Formats.");
  if (s.zBuffer) {
    back->DeleteAttachedSurface(0, s.zBuffer);
    SafeRelease(&s.zBuffer);
  }
  // Such hardware removes hidden surfaces without a depth buffer, so none is made and zBuffer
  // stays null.
  if (s.caps.dpcTriCaps.dwRasterCaps & D3DPRASTERCAPS_ZBUFFERLESSHSR) {
    WriteLog("  detected HSR Feature.");
  } else {
    DDSURFACEDESC2 zd{};
    zd.dwSize = sizeof zd;
    zd.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    zd.dwWidth = s.dd->width;
    zd.dwHeight = s.dd->height;
    // The depth buffer must lie where the device can reach it: video memory for the hardware
    // kinds, system memory for the software one.
    zd.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | (IsHardwareKind(*taken) ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY);
    zd.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    // Fills in the pixel format of zd, so it has to come before CreateSurface.
    s.direct3D->EnumZBufferFormats(*taken, EnumZBufferCallback, &zd);
    IDirectDrawSurface7* z = nullptr;
    hr = s.dd->directDraw->CreateSurface(&zd, &z, nullptr);
    if (SUCCEEDED(hr)) {
      hr = back->AddAttachedSurface(z);
      if (FAILED(hr)) SafeRelease(&z);
    } else {
      z = nullptr;
    }
    // Not fatal: set-up goes on with a device that has no depth buffer.
    if (FAILED(hr)) {
      LogFailure("%s:EnumZBufferCallback: %s", hr);
    } else {
      s.zBuffer = z;
      s.direct3D->EnumZBufferFormats(*taken, D3D_LogTextureFormatCallback, &zd.ddpfPixelFormat);
    }
  }

  // 7. The device itself, now with its depth buffer.
  hr = s.direct3D->CreateDevice(*taken, back, &s.device);
  if (FAILED(hr)) {
    s.device = nullptr;
    LogFailure("%s:D3D_ChangeDisplayMode: %s", hr);
    return hr;
  }
  WriteLog("%s", "");
  // Also rebuilds the projection, since D3D_SetViewport ends by calling D3D_SetProjection.
  D3D_SetViewportSize(s.dd->backBuffer->width, s.dd->backBuffer->height);

  // 9. Texture formats and the default one.
  g_formatCount = 0;
  // The callback appends and compares with the current default, so count and default must start
  // afresh or formats of the old device would take part.
  g_defaultFormat = -1;
  g_defaultRedGreen = 0;
  WriteLog("Enumerate Texture Formats.");
  uint32_t display = bitsPerPixel;
  hr = s.device->EnumTextureFormats(D3D_EnumTextureFormatsCallback, &display);
  if (FAILED(hr)) LogFailure("%s:D3D_ChangeDisplayMode: %s", hr);
  // Listed after the enumeration, because a later format can still take the default from an
  // earlier one.
  for (int32_t i = 0; i < g_formatCount; ++i)
    WriteLog("%-2s%s", i == g_defaultFormat ? "*" : "", D3D_PixelFormatText(&g_formats[i]));
  WriteLog("%s", "");

  // 10, 11. Memory and limits.
  if (*taken != IID_IDirect3DRGBDevice) {
    D3D_LogVidMem(DDSCAPS_VIDEOMEMORY, "Video Memory");
    D3D_LogVidMem(DDSCAPS_LOCALVIDMEM, "Local Video Memory");
    D3D_LogVidMem(DDSCAPS_NONLOCALVIDMEM, "Non-Local Video Memory");
    D3D_LogVidMem(DDSCAPS_TEXTURE, "Texture Memory");
  }
  WriteLog("Max Texture Stages: %d", (int)s.caps.wMaxTextureBlendStages);
  WriteLog("Max Texture Size: %d x %d", (int)s.caps.dwMaxTextureWidth, (int)s.caps.dwMaxTextureHeight);

  // 12. The stored camera, projection, material and ambient on the new device.
  D3D_SetProjection(s.nearPlane, s.farPlane, s.fov);
  // Null arguments keep the stored vectors; the call rebuilds the view matrix and sends it to the
  // new device.
  D3D_SetCamera(nullptr, nullptr, nullptr);
  hr = s.device->SetRenderTarget(back, 0);
  if (FAILED(hr)) LogFailure("%s:D3D_ChangeDisplayMode: %s", hr);
  s.device->SetMaterial(&s.material);
  D3D_SetAmbient(s.ambient);
  SetDefaultStates(s.device);
  return 0;
}

// Goes from the dependent to the base: device, depth buffer, Direct3D, then DirectDraw. Without a
// Direct3D interface it returns E_FAIL and does nothing, so a second call is harmless.
HRESULT D3D_Term() {
  D3DState& s = g_state;
  if (!s.direct3D) return E_FAIL;
  SafeRelease(&s.device);
  SafeRelease(&s.zBuffer);
  SafeRelease(&s.direct3D);
  s = D3DState{};
  g_formatCount = 0;
  g_defaultFormat = -1;
  g_defaultRedGreen = 0;
  return DD_Term();
}

// The state object the wrappers of the other files work on (the one D3D_Init returns).
D3DState* D3D_State() { return &g_state; }
