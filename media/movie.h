// Movies: AVI files played frame by frame into a DirectDraw surface (no sound of their own).
// The caller owns the movie record, asks every frame for the picture at a frame number of its
// own clock, draws the surface where it likes and closes the movie.
#pragma once

#include "media/surface.h"
#include "platform/vfw/vfw.h"

struct AviMovie {
  PAVISTREAM stream;
  BITMAPINFOHEADER srcFormat;  // the stream's frame format
  BITMAPINFOHEADER dstFormat;  // srcFormat at the surface's bit count, BI_RGB
  HDRAWDIB drawDib;
  AVISTREAMINFOA info;  // info.dwLength is the frame count callers read
  int32_t frameCount;
  uint32_t ownsSurface;
  IDDSurface* surface;
  PGETFRAME getFrame;
};

extern DWORD g_AviReady;

void AVI_Init();
void AVI_Exit();
// 0 on success, else a nonzero code (logged with the path and the error's name).
int AVI_Open(const char* path, IDDSurface* surface, AviMovie* movie);
// Draws frame `frame` (the last for a number past the end) at (0, 0); 0, or 1 when a lost own
// surface cannot be made again. A negative number or a movie that is not open draws nothing.
int AVI_DrawFrame(AviMovie* movie, int32_t frame);
int AVI_Close(AviMovie* movie);
// "FILEOPEN" and the other names of the movie errors; "ERROR" for any other code.
const char* AVI_ErrorName(HRESULT code);
