// Loading Windows bitmaps into a surface record, from files (checked before use: a bitmap file
// is outside input) and from the program's numbered bitmap resources.
#include <cstdlib>
#include <cstring>
#include <vector>
#include <strings.h>

#include "core/files.h"
#include "media/surface_internal.h"
#include "platform/sys/heap.h"

using surf::LogFail;

namespace {

constexpr const char* kPrefix = ":LoadBitmap:";
constexpr int kMaxSide = 16384;

uint16_t U16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return (uint32_t)(p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24); }

}  // namespace

// Checks every offset, size, depth and count of a bitmap file against the file's size: the
// headers and the colour table lie before the pixel offset, the pixel bits inside the file.
bool surf::BitmapFits(const uint8_t* f, size_t size) {
  if (size < 14 + 12) return false;
  const uint32_t offBits = U32(f + 10);
  const uint32_t hs = U32(f + 14);
  if (hs != 12 && hs != 40 && hs != 52 && hs != 56 && hs != 108 && hs != 124) return false;
  if (14 + (uint64_t)hs > size) return false;
  int32_t w, h;
  uint16_t planes, bpp;
  uint32_t comp = BI_RGB, used = 0;
  uint64_t entrySize = 4;
  if (hs == 12) {  // the core header: 16-bit sizes, three-byte colour entries
    w = U16(f + 18), h = U16(f + 20), planes = U16(f + 22), bpp = U16(f + 24);
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24) return false;
    entrySize = 3;
  } else {
    w = (int32_t)U32(f + 18), h = (int32_t)U32(f + 22), planes = U16(f + 26), bpp = U16(f + 28);
    comp = U32(f + 30), used = U32(f + 46);
  }
  if (w <= 0 || h == 0 || h == INT32_MIN || w > kMaxSide || (h < 0 ? -h : h) > kMaxSide) return false;
  if (planes != 1) return false;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
  uint64_t tableAt = 14 + (uint64_t)hs;
  if (comp == BI_BITFIELDS) {
    if (bpp != 16 && bpp != 32) return false;
    if (hs == 40) tableAt += 12;  // the three masks follow the short header
  } else if (comp == BI_RLE8 || comp == BI_RLE4) {
    if (bpp != (comp == BI_RLE8 ? 8 : 4) || h < 0) return false;
  } else if (comp != BI_RGB) {
    return false;
  }
  uint64_t colours = used;
  if (bpp <= 8) {
    if (colours == 0) colours = 1u << bpp;
    if (colours > (1u << bpp)) return false;
  } else if (colours > 256) {
    return false;
  }
  if (tableAt + colours * entrySize > size) return false;
  // The loader hands the decoder the bytes before the pixel offset as the header block, so the
  // colour table it reads must lie there too.
  const uint64_t headEnd = tableAt + (bpp <= 8 ? colours * entrySize : 0);
  if (offBits < headEnd || offBits > size) return false;
  if (comp == BI_RLE8 || comp == BI_RLE4) return true;  // runs are decoded within the file's bits
  const uint64_t stride = ((uint64_t)w * bpp + 31) / 32 * 4;
  const uint64_t rows = (uint64_t)(h < 0 ? -(int64_t)h : h);
  return stride * rows <= size - offBits;
}

HRESULT IDDSurface::LoadBitmap(const char* nameIn, uint32_t caps) {
  if (!nameIn) return E_FAIL;
  char path[260];
  std::strncpy(path, nameIn, sizeof path - 1);
  path[sizeof path - 1] = 0;
  const char* dot = std::strrchr(path, '.');
  const char* ext = dot ? dot : path;
  const bool resource = path[0] == '#';
  if (!resource && strcasecmp(ext, ".bmp") != 0) return E_FAIL;  // no picture of this kind

  HBITMAP bitmap = nullptr;
  if (resource) {
    bitmap = static_cast<HBITMAP>(LoadImageA(nullptr, path, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (!bitmap) {
      WriteLog("%s%s \"%s\" open error.", surf::kModule, kPrefix, path);
      return E_FAIL;
    }
  } else {
    DWORD size = 0;
    BYTE* file = LoadFile(path, &size, 0);
    if (!file) {
      WriteLog("%s%s \"%s\" open error.", surf::kModule, kPrefix, path);
      return E_FAIL;
    }
    if (size < 2 || file[0] != 'B' || file[1] != 'M') {
      WriteLog("%s%s \"%s\" is not bitmap file.", surf::kModule, kPrefix, path);
      LocalFree(file);
      return E_FAIL;
    }
    if (!surf::BitmapFits(file, size)) {
      WriteLog("%s%s \"%s\" is a damaged bitmap file.", surf::kModule, kPrefix, path);
      LocalFree(file);
      return E_FAIL;
    }
    IDDSurface* back = DD_GetBackBuffer();
    HDC dc = nullptr;
    HRESULT hr = back ? back->GetDC(&dc) : DDERR_NODC;
    if (FAILED(hr)) {
      WriteLog("%s%s %s", surf::kModule, kPrefix, GetHresultText(hr));
      LocalFree(file);
      return E_FAIL;
    }
    // Header and pixel bits are copied out of the block so that no read is misaligned.
    const uint32_t offBits = U32(file + 10);
    std::vector<uint8_t> info(file + 14, file + offBits);
    const uint32_t comp = U32(file + 14) == 12 ? (uint32_t)BI_RGB : U32(file + 30);
    if (comp == BI_RLE8 || comp == BI_RLE4) {
      // The run stream is decoded within the image size it claims: no more than the file holds.
      const uint32_t avail = (uint32_t)(size - offBits);
      if (U32(file + 34) > avail) {
        for (int i = 0; i < 4; ++i) info[20 + (size_t)i] = (uint8_t)(avail >> (8 * i));
      }
    }
    bitmap = CreateDIBitmap(dc, reinterpret_cast<const BITMAPINFOHEADER*>(info.data()), CBM_INIT,
                            file + offBits, reinterpret_cast<const BITMAPINFO*>(info.data()),
                            DIB_RGB_COLORS);
    back->ReleaseDC(dc);
    LocalFree(file);
    if (!bitmap) {
      WriteLog("%s%s \"%s\" is a damaged bitmap file.", surf::kModule, kPrefix, path);
      return E_FAIL;
    }
  }

  BITMAP bm{};
  GetObjectA(bitmap, sizeof bm, &bm);
  HDC mem = CreateCompatibleDC(nullptr);
  if (!mem) {
    WriteLog("%s%s Can't create compatible DC.", surf::kModule, kPrefix);
    DeleteObject(bitmap);
    return E_FAIL;
  }
  HGDIOBJ oldBmp = SelectObject(mem, bitmap);
  IDirectDrawSurface7* staging = nullptr;
  HRESULT hr = S_OK;
  auto cleanup = [&]() {
    if (staging) staging->Release();
    SelectObject(mem, oldBmp);
    DeleteDC(mem);
    DeleteObject(bitmap);
  };
  if (!surface) {
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
    d.dwWidth = (DWORD)bm.bmWidth;
    d.dwHeight = (DWORD)bm.bmHeight;
    d.ddsCaps.dwCaps = caps;
    hr = CreateSurface(&d);
    if (FAILED(hr)) {
      WriteLog("%s%s %s", surf::kModule, kPrefix, GetHresultText(hr));
      cleanup();
      return hr;
    }
  }
  DDSURFACEDESC2 sd;
  hr = surf::Describe(surface, &sd);
  if (SUCCEEDED(hr)) {
    sd.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    sd.ddsCaps = DDSCAPS2{DDSCAPS_SYSTEMMEMORY | DDSCAPS_OFFSCREENPLAIN, 0, 0, 0};
    sd.dwWidth = (DWORD)bm.bmWidth;
    sd.dwHeight = (DWORD)bm.bmHeight;
    hr = DD_GetState()->directDraw ? DD_GetState()->directDraw->CreateSurface(&sd, &staging, nullptr) : E_FAIL;
  }
  if (FAILED(hr)) {
    WriteLog("%s%s %s", surf::kModule, kPrefix, GetHresultText(hr));
    cleanup();
    return hr;
  }
  if (sd.ddpfPixelFormat.dwRGBBitCount == 8) {
    RGBQUAD table[256] = {};
    int count = 0;
    // The bitmap's own colour table, as GDI keeps it for an 8-bit picture.
    BITMAPINFO* bi = static_cast<BITMAPINFO*>(std::calloc(1, sizeof(BITMAPINFOHEADER) + 256 * 4));
    if (bi) {
      bi->bmiHeader.biSize = 40;
      bi->bmiHeader.biWidth = bm.bmWidth;
      bi->bmiHeader.biHeight = bm.bmHeight;
      bi->bmiHeader.biPlanes = 1;
      bi->bmiHeader.biBitCount = 8;
      if (GetDIBits(mem, bitmap, 0, 0, nullptr, bi, DIB_RGB_COLORS)) {
        count = bi->bmiHeader.biClrUsed ? (int)bi->bmiHeader.biClrUsed : 256;
        if (count > 256) count = 256;
        std::memcpy(table, reinterpret_cast<uint8_t*>(bi) + 40, (size_t)count * 4);
      }
      std::free(bi);
    }
    PALETTEENTRY pe[256] = {};
    for (int i = 0; i < count; ++i) pe[i] = PALETTEENTRY{table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue, 0};
    IDirectDrawPalette* pal = nullptr;
    if (SUCCEEDED(DD_GetState()->directDraw->CreatePalette(DDPCAPS_8BIT, pe, &pal, nullptr))) {
      staging->SetPalette(pal);
      surface->SetPalette(pal);
      pal->Release();
    }
  }
  HDC sdc = nullptr;
  hr = staging->GetDC(&sdc);
  if (FAILED(hr)) {
    WriteLog("%s%s %s", surf::kModule, kPrefix, GetHresultText(hr));
    cleanup();
    return hr;
  }
  StretchBlt(sdc, 0, 0, bm.bmWidth, bm.bmHeight, mem, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
  staging->ReleaseDC(sdc);
  // The whole picture onto the whole surface: a surface of another size gets it stretched.
  hr = surface->Blt(nullptr, staging, nullptr, DDBLT_WAIT, nullptr);
  cleanup();
  if (FAILED(hr)) {
    WriteLog("%s%s %s", surf::kModule, kPrefix, GetHresultText(hr));
    return hr;
  }
  std::memcpy(name, path, sizeof name);
  SetRestoreCallback(DD_ReloadBitmap, 0);
  return S_OK;
}
