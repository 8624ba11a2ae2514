// Video for Windows: reading the video stream of AVI files and drawing its frames into a DC.
// Files open through the platform file layer, read by the AVI demuxer alone (nothing is
// probed and no protocol is opened), decoded by the decoders of the codecs AVI files of that
// time use: Cinepak, Indeo 2 to 5, Microsoft Video 1, Motion JPEG, uncompressed and RLE.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/sys/lz.h"  // OF_READ and the other open modes
#include "platform/sys/types.h"

#define mmioFOURCC(a, b, c, d) \
  ((DWORD)(BYTE)(a) | ((DWORD)(BYTE)(b) << 8) | ((DWORD)(BYTE)(c) << 16) | ((DWORD)(BYTE)(d) << 24))
#define streamtypeVIDEO mmioFOURCC('v', 'i', 'd', 's')
#define streamtypeAUDIO mmioFOURCC('a', 'u', 'd', 's')

// Open modes besides those of the LZ calls (only reading exists).
#ifndef OF_SHARE_EXCLUSIVE
#define OF_SHARE_EXCLUSIVE 0x0010u
#endif
#ifndef OF_SHARE_DENY_WRITE
#define OF_SHARE_DENY_WRITE 0x0020u
#endif

// Errors: HRESULTs of our own numbering; AVIERR_OK is S_OK.
#define AVIERR_OK 0
#define QN_AVIERR(n) MAKE_HRESULT(1, 4, 0x4000 + (n))
#define AVIERR_UNSUPPORTED QN_AVIERR(101)
#define AVIERR_BADFORMAT QN_AVIERR(102)
#define AVIERR_MEMORY QN_AVIERR(103)
#define AVIERR_INTERNAL QN_AVIERR(104)
#define AVIERR_BADFLAGS QN_AVIERR(105)
#define AVIERR_BADPARAM QN_AVIERR(106)
#define AVIERR_BADSIZE QN_AVIERR(107)
#define AVIERR_BADHANDLE QN_AVIERR(108)
#define AVIERR_FILEREAD QN_AVIERR(109)
#define AVIERR_FILEWRITE QN_AVIERR(110)
#define AVIERR_FILEOPEN QN_AVIERR(111)
#define AVIERR_COMPRESSOR QN_AVIERR(112)
#define AVIERR_NOCOMPRESSOR QN_AVIERR(113)
#define AVIERR_READONLY QN_AVIERR(114)
#define AVIERR_NODATA QN_AVIERR(115)
#define AVIERR_BUFFERTOOSMALL QN_AVIERR(116)
#define AVIERR_CANTCOMPRESS QN_AVIERR(117)
#define AVIERR_USERABORT QN_AVIERR(198)
#define AVIERR_ERROR QN_AVIERR(199)

struct AVISTREAMINFOA {
  DWORD fccType;
  DWORD fccHandler;
  DWORD dwFlags;
  DWORD dwCaps;
  WORD wPriority;
  WORD wLanguage;
  DWORD dwScale;  // frames per second = dwRate / dwScale
  DWORD dwRate;
  DWORD dwStart;
  DWORD dwLength;  // frames
  DWORD dwInitialFrames;
  DWORD dwSuggestedBufferSize;
  DWORD dwQuality;
  DWORD dwSampleSize;
  RECT rcFrame;
  DWORD dwEditCount;
  DWORD dwFormatChangeCount;
  CHAR szName[64];
};
typedef AVISTREAMINFOA* LPAVISTREAMINFOA;

struct AviStreamObject;
struct AviGetFrameObject;
typedef AviStreamObject* PAVISTREAM;
typedef AviGetFrameObject* PGETFRAME;
QN_DECLARE_HANDLE(HDRAWDIB);
typedef BITMAPINFOHEADER* LPBITMAPINFOHEADER;

void AVIFileInit();
void AVIFileExit();

// Opens the first stream of `type` in a file (a program path, CP932). `param` picks the n-th
// stream of that type. AVIERR_FILEOPEN for a missing file, AVIERR_BADFORMAT for one that is
// not an AVI, AVIERR_NODATA without such a stream, AVIERR_NOCOMPRESSOR for another codec.
HRESULT AVIStreamOpenFromFileA(PAVISTREAM* out, LPCSTR file, DWORD type, LONG param, UINT mode,
                               CLSID* handler);
ULONG AVIStreamAddRef(PAVISTREAM stream);
ULONG AVIStreamRelease(PAVISTREAM stream);
// The stream's BITMAPINFOHEADER; with format null only *size (its size in bytes) is set.
HRESULT AVIStreamReadFormat(PAVISTREAM stream, LONG position, LPVOID format, LONG* size);
HRESULT AVIStreamInfoA(PAVISTREAM stream, LPAVISTREAMINFOA info, LONG size);
LONG AVIStreamStart(PAVISTREAM stream);
// Frames in the stream; -1 for a bad stream.
LONG AVIStreamLength(PAVISTREAM stream);

// Decompression to 32-bit bottom-up BI_RGB frames (`wanted` must be null or ask for that).
PGETFRAME AVIStreamGetFrameOpen(PAVISTREAM stream, LPBITMAPINFOHEADER wanted);
// A packed DIB (header, then bits) of frame `position`, valid until the next call; a position
// past the end gives the last frame; null on a decoding failure or a negative position.
LPVOID AVIStreamGetFrame(PGETFRAME getFrame, LONG position);
HRESULT AVIStreamGetFrameClose(PGETFRAME getFrame);

HDRAWDIB DrawDibOpen();
BOOL DrawDibClose(HDRAWDIB hdd);
// Draws a DIB (bits null: they follow the header and its colour table) stretched into the
// destination rectangle. A negative destination size takes the source's; a negative source
// size takes the whole DIB.
BOOL DrawDibDraw(HDRAWDIB hdd, HDC hdc, int xDst, int yDst, int dxDst, int dyDst, LPBITMAPINFOHEADER header,
                 LPVOID bits, int xSrc, int ySrc, int dxSrc, int dySrc, UINT flags);
