/*
 * Opens the video stream of an AVI file, decodes a frame on request and draws it into a DirectDraw
 * surface through DrawDib. AVI_Init must come first, because AVI_Open refuses to work until
 * g_AviReady is set. AVI_Open fills the record with the stream, decoder, drawing handle and
 * surface, AVI_DrawFrame uses them for a picture, and AVI_Close gives them back, also after an
 * open that failed halfway.
 */
#include "media/movie.h"

#include <cstdlib>
#include <cstring>

#include "core/log.h"

DWORD g_AviReady = 0;

namespace {

// Reads the surface's bit count into the target format.
void TakeSurfaceFormat(AviMovie* m) {
  DDSURFACEDESC2 d{};
  d.dwSize = sizeof(d);
  // On failure dstFormat stays as it was, which after AVI_Open is a plain copy of srcFormat.
  if (FAILED(m->surface->GetSurfaceDesc(&d))) return;
  m->dstFormat.biBitCount = (WORD)d.ddpfPixelFormat.dwRGBBitCount;
  m->dstFormat.biCompression = BI_RGB;
  // The height may be negative for a top-down picture, hence the abs. 320 x -240 at 16 bits gives
  // 153600 bytes.
  m->dstFormat.biSizeImage =
      (DWORD)((uint64_t)(uint32_t)m->dstFormat.biWidth * (uint32_t)std::abs(m->dstFormat.biHeight) *
              m->dstFormat.biBitCount / 8);
}

}  // namespace

const char* AVI_ErrorName(HRESULT code) {
  struct Name {
    HRESULT code;
    const char* name;
  };
  static const Name kNames[] = {
      {AVIERR_UNSUPPORTED, "UNSUPPORTED"},   {AVIERR_BADFORMAT, "BADFORMAT"},
      {AVIERR_MEMORY, "MEMORY"},             {AVIERR_INTERNAL, "INTERNAL"},
      {AVIERR_BADFLAGS, "BADFLAGS"},         {AVIERR_BADPARAM, "BADPARAM"},
      {AVIERR_BADSIZE, "BADSIZE"},           {AVIERR_BADHANDLE, "BADHANDLE"},
      {AVIERR_FILEREAD, "FILEREAD"},         {AVIERR_FILEWRITE, "FILEWRITE"},
      {AVIERR_FILEOPEN, "FILEOPEN"},         {AVIERR_COMPRESSOR, "COMPRESSOR"},
      {AVIERR_NOCOMPRESSOR, "NOCOMPRESSOR"}, {AVIERR_READONLY, "READONLY"},
      {AVIERR_NODATA, "NODATA"},             {AVIERR_BUFFERTOOSMALL, "BUFFERTOOSMALL"},
      {AVIERR_CANTCOMPRESS, "CANTCOMPRESS"}, {AVIERR_USERABORT, "USERABORT"},
  };
  for (const Name& n : kNames)
    if (n.code == code) return n.name;
  return "ERROR";
}

void AVI_Init() {
  AVIFileInit();
  g_AviReady = 1;
}

void AVI_Exit() {
  AVIFileExit();
  g_AviReady = 0;
}

int AVI_Open(const char* path, IDDSurface* surface, AviMovie* movie) {
  if (!movie) return 1;
  if (!g_AviReady) {
    WriteLog("AVI library is not initialized.");
    return 1;
  }
  // Zeroed handles let AVI_Close tell what was really opened. A record that is still open must be
  // closed first, or its handles are lost here.
  std::memset(movie, 0, sizeof(*movie));
  HRESULT hr = AVIStreamOpenFromFileA(&movie->stream, path, streamtypeVIDEO, 0, OF_READ | OF_SHARE_EXCLUSIVE, nullptr);
  if (SUCCEEDED(hr)) {
    LONG size = 0;
    hr = AVIStreamReadFormat(movie->stream, 0, nullptr, &size);
    if (SUCCEEDED(hr)) {
      if (size > (LONG)sizeof(BITMAPINFOHEADER)) size = (LONG)sizeof(BITMAPINFOHEADER);
      hr = AVIStreamReadFormat(movie->stream, 0, &movie->srcFormat, &size);
    }
    if (SUCCEEDED(hr)) hr = AVIStreamInfoA(movie->stream, &movie->info, sizeof(movie->info));
  }
  if (SUCCEEDED(hr)) {
    movie->dstFormat = movie->srcFormat;
    movie->ownsSurface = surface ? 0 : 1;
    if (surface) {
      movie->surface = surface;
    } else if (FAILED(DD_CreateSurface((uint32_t)movie->srcFormat.biWidth,
                                       (uint32_t)std::abs(movie->srcFormat.biHeight), 0, &movie->surface))) {
      movie->surface = nullptr;
      // 1 equals S_FALSE, which SUCCEEDED accepts, so the next test excludes it by value and the
      // last one compares with S_OK.
      hr = 1;
    }
  }
  if (SUCCEEDED(hr) && hr != 1) {
    TakeSurfaceFormat(movie);
    movie->getFrame = AVIStreamGetFrameOpen(movie->stream, nullptr);
    movie->frameCount = AVIStreamLength(movie->stream);
    movie->drawDib = DrawDibOpen();
    if (!movie->getFrame || !movie->drawDib || movie->frameCount < 0) hr = 1;
  }
  if (hr != S_OK) {
    AVI_Close(movie);
    WriteLog("AVI open error: %s -> AVIERR_%s", path ? path : "", AVI_ErrorName(hr));
    return hr == 1 ? 1 : (int)hr;
  }
  return 0;
}

int AVI_DrawFrame(AviMovie* movie, int32_t frame) {
  if (!movie || !movie->stream || !movie->getFrame || !movie->surface || frame < 0) return 0;
  // With 100 frames, a request for 250 draws frame 99. With none, this gives -1.
  if (frame > movie->frameCount - 1) frame = movie->frameCount - 1;
  if (frame < 0) return 0;  // a movie of no frames
  void* dib = AVIStreamGetFrame(movie->getFrame, frame);
  if (!dib) return 0;
  HDC dc = nullptr;
  HRESULT hr = movie->surface->GetDC(&dc);
  if (hr == DDERR_SURFACELOST) {
    if (movie->ownsSurface) {
      uint32_t w = movie->surface->width, h = movie->surface->height;
      movie->surface->Release();
      // Cleared before the new surface is made, so a failure leaves null and later calls stop at
      // the first check.
      movie->surface = nullptr;
      if (FAILED(DD_CreateSurface(w, h, 0, &movie->surface))) {
        movie->surface = nullptr;
        return 1;
      }
    } else {
      movie->surface->Restore();
    }
    // The new or restored surface may have another bit count.
    TakeSurfaceFormat(movie);
    dc = nullptr;
    hr = movie->surface->GetDC(&dc);
  }
  if (FAILED(hr) || !dc) return 0;
  BITMAPINFOHEADER* h = static_cast<BITMAPINFOHEADER*>(dib);
  // The decoder returns a packed DIB, so the null bits pointer tells DrawDib to find the pixels
  // right behind the header.
  DrawDibDraw(movie->drawDib, dc, 0, 0, movie->dstFormat.biWidth, std::abs(movie->dstFormat.biHeight), h, nullptr, 0,
              0, movie->srcFormat.biWidth, std::abs(movie->srcFormat.biHeight), 0);
  movie->surface->ReleaseDC(dc);
  return 0;
}

int AVI_Close(AviMovie* movie) {
  if (!movie) return 1;
  // A surface passed in by the caller is only forgotten, not released.
  if (movie->ownsSurface && movie->surface) movie->surface->Release();
  movie->surface = nullptr;
  movie->ownsSurface = 0;
  // The decoder works on the stream, so it is closed before the stream is released.
  if (movie->getFrame) AVIStreamGetFrameClose(movie->getFrame);
  movie->getFrame = nullptr;
  if (movie->drawDib) DrawDibClose(movie->drawDib);
  movie->drawDib = nullptr;
  if (movie->stream) AVIStreamRelease(movie->stream);
  movie->stream = nullptr;
  return 1;
}
