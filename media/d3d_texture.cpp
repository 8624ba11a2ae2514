// Textures loaded by name and shared by reference count, the texture format that best fits each
// bitmap, their reload after a loss, and the du/dv bump map built from a height texture.
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/files.h"
#include "core/log.h"
#include "media/d3d_state.h"
#include "platform/sys/heap.h"

namespace {

// Turns bitmap names into shared texture surfaces. D3D_LoadTexture looks the name up in the
// surface list and adds a reference on a hit; on a miss it makes a record, and LoadTextureSurface
// reads the bitmap's size and depth, picks a format, creates the surface and loads the pixels.
// D3D_ReloadTexture runs the same routine on a record that already has holders. D3D_LoadEnvBump
// takes its height texture by this route and turns it into slopes. The device and caps in
// D3D_State decide where textures live and how large a bitmap file may be.
constexpr const char* kModule = "d3dlib";
constexpr const char* kPrefix = ":LoadTexture:";
// ReadHeader looks no further than byte 29, so a header of this length covers the fields it needs.
constexpr int kHeaderBytes = 58;

// Little-endian and byte by byte, so p needs no alignment. The top byte is made unsigned before
// the shift, since 0x80 or more would otherwise run into the sign bit of an int.
uint32_t U32(const BYTE* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
uint16_t U16(const BYTE* p) { return (uint16_t)(p[0] | p[1] << 8); }

// Asks the device itself, not the caps kept in D3D_State. Without a device the answer is false,
// which sends textures to system memory.
bool HardwareKind() {
  IDirect3DDevice7* d = D3D_State()->device;
  if (!d) return false;
  D3DDEVICEDESC7 caps{};
  d->GetCaps(&caps);
  return caps.deviceGUID == IID_IDirect3DTnLHalDevice || caps.deviceGUID == IID_IDirect3DHALDevice;
}

// The smaller of the two limits, so one number can test both sides: caps of 2048 x 1024 give 1024.
// Caps that are still zero give 4096.
uint32_t MaxTextureSide() {
  uint32_t m = D3D_State()->caps.dwMaxTextureWidth;
  if (D3D_State()->caps.dwMaxTextureHeight < m) m = D3D_State()->caps.dwMaxTextureHeight;
  return m ? m : 4096;
}

// Width, height and bit count of a bitmap file's header; false (logged) for a header that
// cannot be a picture we would load.
bool ReadHeader(const char* name, int* w, int* h, int* bits) {
  DWORD size = 0;
  BYTE* head = LoadFile(name, &size, kHeaderBytes);
  if (!head) {
    WriteLog("%s%s \"%s\" open error.", kModule, kPrefix, name);
    return false;
  }
  // 26 bytes reach just past the core header's bit count at offset 24; the longer header keeps its
  // count at offset 28 and so needs 30.
  bool ok = size >= 26 && head[0] == 'B' && head[1] == 'M';
  int32_t width = 0, height = 0;
  int count = 0;
  if (ok) {
    uint32_t info = U32(head + 14);
    if (info == 12) {  // the old core header: 16-bit sizes
      width = U16(head + 18);
      height = (int16_t)U16(head + 20);
      count = U16(head + 24);
    } else if (info >= 40 && size >= 30) {
      width = (int32_t)U32(head + 18);
      height = (int32_t)U32(head + 22);
      count = U16(head + 28);
    } else {
      ok = false;
    }
  }
  LocalFree(head);
  // Widened to 64 bits before the sign is turned, because the lowest 32-bit value has no positive
  // counterpart.
  const int64_t absHeight = height < 0 ? -(int64_t)height : height;  // negative: top-down rows
  const uint32_t max = MaxTextureSide();
  ok = ok && width >= 1 && (uint32_t)width <= max && absHeight >= 1 && (uint64_t)absHeight <= max &&
       (count == 1 || count == 4 || count == 8 || count == 16 || count == 24 || count == 32);
  if (!ok) {
    WriteLog("%s%s \"%s\" has a bad bitmap header.", kModule, kPrefix, name);
    return false;
  }
  *w = width;
  *h = (int)absHeight;
  *bits = count;
  return true;
}

// The texture format nearest the bitmap's colour bits; -1 when none fits.
int ChooseFormat(int bitmapBits) {
  // Compares colour bits, not storage size. A 24-bit bitmap is 8 away from a 5-6-5 row and 0 away
  // from an 8-8-8 row, so 8-8-8 wins. On a tie a row stored at the bitmap's own bit count replaces
  // the earlier choice, and so does one with more colour bits. Bitmaps of 8 bits or fewer get -1,
  // and the caller falls back to the default format.
  int32_t count = 0;
  DDPIXELFORMAT* rows = D3D_GetTextureFormats(&count);
  int chosen = -1, best = 9999;
  if (bitmapBits <= 8) return -1;
  for (int i = 0; i < count; ++i) {
    const DDPIXELFORMAT& f = rows[i];
    // Rows with alpha are passed over because the bitmap's bits are matched against red, green and
    // blue alone.
    if (!(f.dwFlags & DDPF_RGB) || (f.dwFlags & (DDPF_ALPHAPIXELS | DDPF_ALPHA)) || f.dwRGBBitCount <= 8) continue;
    int distance = CountBits(f.dwRBitMask) + CountBits(f.dwGBitMask) + CountBits(f.dwBBitMask) - bitmapBits;
    int a = std::abs(distance);
    if (a < best || (a == best && chosen >= 0 &&
                     ((int)f.dwRGBBitCount == bitmapBits ||
                      (CountBits(rows[chosen].dwRBitMask) + CountBits(rows[chosen].dwGBitMask) +
                       CountBits(rows[chosen].dwBBitMask) - bitmapBits) < distance))) {
      chosen = i;
      best = a;
    }
  }
  return chosen;
}

HRESULT LockWait(IDirectDrawSurface7* s, DDSURFACEDESC2* d) {
  HRESULT hr;
  for (int tries = 0; tries < 1000; ++tries) {  // bounded: a surface that never settles fails
    *d = DDSURFACEDESC2{};
    d->dwSize = sizeof *d;
    hr = s->Lock(nullptr, d, 0, nullptr);
    if (hr != DDERR_WASSTILLDRAWING) break;
  }
  return hr;
}

}  // namespace

HRESULT LoadTextureSurface(IDDSurface* record, const char* name) {
  if (!record || !name) return E_FAIL;
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
  desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
  // Hardware devices get managed textures, which Direct3D moves in and out of video memory; the
  // software devices read textures from system memory.
  if (HardwareKind()) desc.ddsCaps.dwCaps2 = DDSCAPS2_TEXTUREMANAGE;
  else desc.ddsCaps.dwCaps |= DDSCAPS_SYSTEMMEMORY;

  const char* dot = strrchr(name, '.');
  const char* ext = dot ? dot : name;
  const bool resource = name[0] == '#';
  const bool hadSurface = record->surface != nullptr;
  // Taken before CreateSurface, so that the count can be put back on a record that is being
  // reloaded.
  const uint32_t refs = record->refCount;
  if (resource || strcasecmp(ext, ".bmp") == 0) {
    int w = 0, h = 0, bits = 0;
    if (resource) {
      // This bitmap is opened just for its size and depth and deleted again; the pixels come later
      // through LoadBitmap.
      HBITMAP bm = static_cast<HBITMAP>(LoadImageA(nullptr, name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
      if (!bm) {
        WriteLog("%s%s \"%s\" open error.", kModule, kPrefix, name);
        return E_FAIL;
      }
      BITMAP info{};
      GetObjectA(bm, sizeof info, &info);
      w = info.bmWidth;
      h = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
      bits = info.bmBitsPixel;
      DeleteObject(bm);
    } else if (!ReadHeader(name, &w, &h, &bits)) {
      return E_FAIL;
    }
    int row = ChooseFormat(bits);
    if (row < 0) row = D3D_GetDefaultTextureFormat();
    int32_t count = 0;
    DDPIXELFORMAT* rows = D3D_GetTextureFormats(&count);
    desc.dwWidth = (DWORD)w;
    desc.dwHeight = (DWORD)h;
    // The range test also covers a default of -1. In that case the format carries its size but no
    // pixel layout.
    if (row >= 0 && row < count) desc.ddpfPixelFormat = rows[row];
    else desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    HRESULT hr = record->CreateSurface(&desc);
    if (hadSurface) record->refCount = refs;  // a reload keeps its holders
    if (FAILED(hr)) return hr;
    hr = record->LoadBitmap(name, 0);
    if (FAILED(hr)) return hr;
  }
  // A name that is neither a resource nor a .bmp reaches this point with nothing created. A new
  // record then fails, while one that already holds a surface keeps it and succeeds.
  if (!record->surface) {
    WriteLog("d3dlib::LoadTextureSurface: \"%s\" is not supported.", name);
    return E_FAIL;
  }
  return S_OK;
}

// When loading fails, *out still holds the new record, and the caller has to release it, as
// D3D_LoadEnvBump does. Names are cut to 259 characters before the lookup, so lookup and load use
// the same text.
HRESULT D3D_LoadTexture(const char* nameIn, IDDSurface** out) {
  if (!out) return E_FAIL;
  *out = nullptr;
  if (!nameIn) return E_FAIL;
  char name[260];
  strncpy(name, nameIn, sizeof name - 1);
  name[sizeof name - 1] = 0;
  if (IDDSurface* found = DD_FindSurface(nullptr, name)) {
    found->AddRef();
    *out = found;
    return S_OK;
  }
  IDDSurface* record = new (std::nothrow) IDDSurface();
  if (!record) return E_FAIL;
  *out = record;
  HRESULT hr = LoadTextureSurface(record, name);
  // Registered after a successful load, so a record that failed has no reload attached to it here.
  if (SUCCEEDED(hr)) record->SetRestoreCallback(D3D_ReloadTexture, 0);
  return hr;
}

// Works from a copy of the name, because LoadTextureSurface rebuilds the very record the name is
// stored in. The result is 1 whatever the load returned.
int32_t D3D_ReloadTexture(IDDSurface* record, uintptr_t) {
  char name[260];
  memcpy(name, record->name, sizeof name);
  LoadTextureSurface(record, name);
  return 1;
}

// On success the caller owns one reference to the bump map. The height texture is released on each
// path, which drops just the reference taken here and leaves other holders untouched.
HRESULT D3D_LoadEnvBump(const char* name, IDDSurface** out) {
  IDDSurface* height = nullptr;
  HRESULT hr = D3D_LoadTexture(name, &height);
  if (FAILED(hr)) {
    if (height) height->Release();  // the loader's empty record is ours to drop
    return hr;
  }
  DDSURFACEDESC2 hd{};
  hd.dwSize = sizeof hd;
  height->GetSurfaceDesc(&hd);
  const DWORD w = hd.dwWidth, h = hd.dwHeight;

  DDSURFACEDESC2 bd{};
  bd.dwSize = sizeof bd;
  bd.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT | DDSD_TEXTURESTAGE;
  bd.dwWidth = w;
  bd.dwHeight = h;
  bd.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
  bd.ddsCaps.dwCaps2 = DDSCAPS2_TEXTUREMANAGE;
  bd.dwTextureStage = 0;
  bd.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
  int32_t count = 0;
  DDPIXELFORMAT* rows = D3D_GetTextureFormats(&count);
  // The flags must match exactly, so bump formats that add luminance are skipped. 16 bits means
  // one byte of du and one of dv, the layout the loop below writes.
  for (int32_t i = 0; i < count; ++i)
    if (rows[i].dwFlags == DDPF_BUMPDUDV && rows[i].dwBumpBitCount == 16) {
      bd.ddpfPixelFormat = rows[i];
      break;
    }
  IDDSurface* bump = new (std::nothrow) IDDSurface();
  hr = bump ? bump->CreateSurface(&bd) : E_OUTOFMEMORY;
  if (FAILED(hr)) {
    if (bump) bump->Release();
    *out = nullptr;
    height->Release();
    WriteLog("%s:D3D_LoadEnvBump: %s", kModule, GetHresultText(hr));
    return hr;  // no bump map: the caller is told so
  }
  *out = bump;

  DDSURFACEDESC2 hl, bl;
  hr = LockWait(height->surface, &hl);
  if (SUCCEEDED(hr)) {
    HRESULT hb = LockWait(bump->surface, &bl);
    if (SUCCEEDED(hb)) {
      // Heights are the first byte of each pixel at the picture's own pixel size; the last
      // column and row have no neighbour beyond and take a slope of 0.
      const int bytes = (int)(hl.ddpfPixelFormat.dwRGBBitCount / 8) > 0 ? (int)(hl.ddpfPixelFormat.dwRGBBitCount / 8) : 4;
      const uint8_t* src = static_cast<const uint8_t*>(hl.lpSurface);
      uint8_t* dst = static_cast<uint8_t*>(bl.lpSurface);
      // Limited to the smaller of the two surfaces, so neither is read or written past its edge.
      const DWORD bw = bl.dwWidth < w ? bl.dwWidth : w, bh = bl.dwHeight < h ? bl.dwHeight : h;
      for (DWORD y = 0; y < bh; ++y) {
        const uint8_t* row = src + (size_t)y * hl.lPitch;
        const uint8_t* below = src + (size_t)(y + 1 < h ? y + 1 : y) * hl.lPitch;
        uint8_t* out2 = dst + (size_t)y * bl.lPitch;
        for (DWORD x = 0; x < bw; ++x) {
          const DWORD xr = x + 1 < w ? x + 1 : x;
          int here = row[(size_t)x * bytes];
          // Slope toward the right-hand neighbour, kept as a signed byte: heights 100 then 110
          // give -10, stored as 246. dv does the same with the row below.
          int du = here - row[(size_t)xr * bytes];
          int dv = y + 1 < h ? here - below[(size_t)x * bytes] : 0;
          out2[x * 2] = (uint8_t)du;
          out2[x * 2 + 1] = (uint8_t)dv;
        }
      }
      bump->surface->Unlock(nullptr);
    }
    // Outside the inner test, so the height surface is unlocked even when the bump surface could
    // not be locked.
    height->surface->Unlock(nullptr);
  }
  height->Release();
  return 0;
}
