// GDI of the platform layer: device contexts over pixel memory, bitmaps and DIBs, fonts and text
// from Shift-JIS, pens, brushes, lines, paths, resources by number, the clipboard and shell open.
// Handles are checked against a table, so a stale or foreign handle fails instead of crashing.
#pragma once

#include "platform/sys/pixels.h"
#include "platform/sys/types.h"

// ---- resource names --------------------------------------------------------------------------
#ifndef MAKEINTRESOURCEA
#define MAKEINTRESOURCEA(i) ((LPSTR)(ULONG_PTR)((WORD)(i)))
#endif
#ifndef IS_INTRESOURCE
#define IS_INTRESOURCE(p) ((((ULONG_PTR)(p)) >> 16) == 0)
#endif

// ---- raster operations -----------------------------------------------------------------------
#define SRCCOPY 0x00CC0020u
#define SRCPAINT 0x00EE0086u
#define SRCAND 0x008800C6u
#define SRCINVERT 0x00660046u
#define NOTSRCCOPY 0x00330008u
#define DSTINVERT 0x00550009u
#define PATCOPY 0x00F00021u
#define BLACKNESS 0x00000042u
#define WHITENESS 0x00FF0062u

// StretchBlt always samples the nearest source pixel (see StretchBlt); the mode is kept only.
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4

// ---- background modes ------------------------------------------------------------------------
#define TRANSPARENT 1
#define OPAQUE 2

// ---- DIB formats -----------------------------------------------------------------------------
#define BI_RGB 0u
#define BI_RLE8 1u
#define BI_RLE4 2u
#define BI_BITFIELDS 3u
#define DIB_RGB_COLORS 0u
#define DIB_PAL_COLORS 1u
#define CBM_INIT 4u

// ---- images and resources --------------------------------------------------------------------
#define IMAGE_BITMAP 0u
#define IMAGE_ICON 1u
#define IMAGE_CURSOR 2u
#define LR_DEFAULTCOLOR 0x0000u
#define LR_LOADFROMFILE 0x0010u
#define LR_DEFAULTSIZE 0x0040u
#define LR_CREATEDIBSECTION 0x2000u
#define LR_SHARED 0x8000u

// ---- device capabilities ---------------------------------------------------------------------
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMCOLORS 24
#define RASTERCAPS 38
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define SIZEPALETTE 104
#define VREFRESH 116
#define RC_BITBLT 0x0001
#define RC_PALETTE 0x0100
#define RC_DIBTODEV 0x0200
#define RC_STRETCHBLT 0x0800
#define RC_STRETCHDIB 0x2000

// ---- objects ---------------------------------------------------------------------------------
#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_MEMDC 10

#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define SYSTEM_FONT 13
#define DEFAULT_GUI_FONT 17
#define DC_BRUSH 18
#define DC_PEN 19

#define PS_SOLID 0
#define PS_NULL 5
#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL

// ---- fonts -----------------------------------------------------------------------------------
#define FW_DONTCARE 0
#define FW_NORMAL 400
#define FW_BOLD 700
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SHIFTJIS_CHARSET 128
#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define PROOF_QUALITY 2
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY 4  // the only quality that blends grey levels
#define FIXED_PITCH 1
#define LF_FACESIZE 32

// ---- DrawTextA formats -----------------------------------------------------------------------
#define DT_TOP 0x0000u
#define DT_LEFT 0x0000u
#define DT_CENTER 0x0001u
#define DT_RIGHT 0x0002u
#define DT_VCENTER 0x0004u
#define DT_BOTTOM 0x0008u
#define DT_WORDBREAK 0x0010u
#define DT_SINGLELINE 0x0020u
#define DT_EXPANDTABS 0x0040u
#define DT_NOCLIP 0x0100u
#define DT_CALCRECT 0x0400u
#define DT_NOPREFIX 0x0800u

// ---- path point types ------------------------------------------------------------------------
#define PT_CLOSEFIGURE 0x01
#define PT_LINETO 0x02
#define PT_BEZIERTO 0x04
#define PT_MOVETO 0x06

// ---- clipboard and shell ---------------------------------------------------------------------
#define CF_TEXT 1u
#define CF_DIB 8u
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOW 5
// ShellExecuteA gives a value above 32 on success; these below it.
#define SE_ERR_FNF 2
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_NOASSOC 31

#define CLR_INVALID 0xFFFFFFFFu
#define GDI_ERROR 0xFFFFFFFFu

// ---- records ---------------------------------------------------------------------------------
// File records: exactly the byte layout of the BMP format (little-endian, no padding).
#pragma pack(push, 2)
struct BITMAPFILEHEADER {
  WORD bfType;  // "BM"
  DWORD bfSize;
  WORD bfReserved1;
  WORD bfReserved2;
  DWORD bfOffBits;  // from the start of the file to the pixel bits
};
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14, "BMP file header is 14 bytes");

struct BITMAPCOREHEADER {
  DWORD bcSize;  // 12
  WORD bcWidth;
  WORD bcHeight;
  WORD bcPlanes;
  WORD bcBitCount;
};
static_assert(sizeof(BITMAPCOREHEADER) == 12, "core header is 12 bytes");

struct BITMAPINFOHEADER {
  DWORD biSize;  // 40 (108 and 124 for the longer headers that begin alike)
  LONG biWidth;
  LONG biHeight;  // positive: bottom-up rows; negative: top-down
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40, "info header is 40 bytes");

struct CIEXYZ {
  LONG ciexyzX, ciexyzY, ciexyzZ;
};
struct CIEXYZTRIPLE {
  CIEXYZ ciexyzRed, ciexyzGreen, ciexyzBlue;
};

struct BITMAPV4HEADER {
  DWORD bV4Size;  // 108
  LONG bV4Width;
  LONG bV4Height;
  WORD bV4Planes;
  WORD bV4BitCount;
  DWORD bV4V4Compression;
  DWORD bV4SizeImage;
  LONG bV4XPelsPerMeter;
  LONG bV4YPelsPerMeter;
  DWORD bV4ClrUsed;
  DWORD bV4ClrImportant;
  DWORD bV4RedMask;
  DWORD bV4GreenMask;
  DWORD bV4BlueMask;
  DWORD bV4AlphaMask;
  DWORD bV4CSType;
  CIEXYZTRIPLE bV4Endpoints;
  DWORD bV4GammaRed;
  DWORD bV4GammaGreen;
  DWORD bV4GammaBlue;
};
static_assert(sizeof(BITMAPV4HEADER) == 108, "v4 header is 108 bytes");

struct BITMAPV5HEADER {
  DWORD bV5Size;  // 124
  LONG bV5Width;
  LONG bV5Height;
  WORD bV5Planes;
  WORD bV5BitCount;
  DWORD bV5Compression;
  DWORD bV5SizeImage;
  LONG bV5XPelsPerMeter;
  LONG bV5YPelsPerMeter;
  DWORD bV5ClrUsed;
  DWORD bV5ClrImportant;
  DWORD bV5RedMask;
  DWORD bV5GreenMask;
  DWORD bV5BlueMask;
  DWORD bV5AlphaMask;
  DWORD bV5CSType;
  CIEXYZTRIPLE bV5Endpoints;
  DWORD bV5GammaRed;
  DWORD bV5GammaGreen;
  DWORD bV5GammaBlue;
  DWORD bV5Intent;
  DWORD bV5ProfileData;
  DWORD bV5ProfileSize;
  DWORD bV5Reserved;
};
static_assert(sizeof(BITMAPV5HEADER) == 124, "v5 header is 124 bytes");

struct RGBQUAD {
  BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved;
};
struct RGBTRIPLE {
  BYTE rgbtBlue, rgbtGreen, rgbtRed;
};

// A header followed by its colour table (or its three BI_BITFIELDS masks) in memory.
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;  // bytes of one row, a multiple of 2 (4 for DIB sections)
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;  // the pixel bits of a DIB section; null for other bitmaps
};

struct DIBSECTION {
  BITMAP dsBm;
  BITMAPINFOHEADER dsBmih;
  DWORD dsBitfields[3];
  HANDLE dshSection;
  DWORD dsOffset;
};

struct LOGFONTA {
  LONG lfHeight;  // the em in pixels, whatever its sign; 0 takes 12, beyond 1024 is held at 1024
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;  // 700 and above emboldens the outline
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  CHAR lfFaceName[LF_FACESIZE];
};
static_assert(sizeof(LOGFONTA) == 60, "LOGFONTA is 60 bytes");
typedef LOGFONTA LOGFONT;

struct TEXTMETRICA {
  LONG tmHeight;  // ascent + descent
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  BYTE tmFirstChar;
  BYTE tmLastChar;
  BYTE tmDefaultChar;
  BYTE tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
};
typedef TEXTMETRICA TEXTMETRIC;

struct LOGPEN {
  UINT lopnStyle;
  POINT lopnWidth;
  COLORREF lopnColor;
};
struct LOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  ULONG_PTR lbHatch;
};

// ---- device contexts -------------------------------------------------------------------------
// The screen DC (GetDC(0)) is a desktop-sized picture of Gdi_ScreenBits() bits per pixel.
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC hdc);
HDC CreateCompatibleDC(HDC hdc);  // null: compatible with the screen
BOOL DeleteDC(HDC hdc);
int GetDeviceCaps(HDC hdc, int index);
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj);
HGDIOBJ GetCurrentObject(HDC hdc, UINT type);
// An object deleted while a DC holds it stays usable there and goes when it is deselected; it
// can no longer be selected anywhere. Stock objects are never deleted.
BOOL DeleteObject(HGDIOBJ obj);
HGDIOBJ GetStockObject(int index);
int GetObjectA(HGDIOBJ obj, int size, LPVOID out);
#define GetObject GetObjectA
DWORD GetObjectType(HGDIOBJ obj);
BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* old);
int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
int SaveDC(HDC hdc);
BOOL RestoreDC(HDC hdc, int saved);
BOOL GdiFlush();

// ---- bitmaps ---------------------------------------------------------------------------------
HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);
// 8-, 16-, 24- and 32-bit sections; 16 bits without BI_BITFIELDS is 5-5-5 (with them 5-6-5 or
// 5-5-5). Bottom-up sections hand out their bottom row first, as the format has it.
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset);
// Trusts the sizes the header gives, as for every DIB handed over in memory; bytes read from a
// file go through Gdi_CreateBitmapFromBmp, which checks them.
HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT usage);
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitCount, const void* bits);
// Rows from the bitmap into a DIB of the caller's header (1, 4, 8, 16, 24 or 32 bits, BI_RGB or
// BI_BITFIELDS); with bits null and biBitCount 0 it only fills the header.
int GetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info,
              UINT usage);
int SetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, const void* bits,
              const BITMAPINFO* info, UINT usage);

// Copies: clipped to the destination's clip and the source's bounds. Pixels convert through
// 8-8-8 colour; a 5-6-5 or 5-5-5 value widens by repeating its top bits, so 565 -> 888 -> 565
// gives back every value exactly. StretchBlt samples, for destination column dx of a
// destination width wd from a source width ws, the source column floor((2*dx + 1) * ws / (2*wd))
// (rows alike); a negative width or height mirrors that axis.
BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, DWORD rop);
BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, int swidth,
                int sheight, DWORD rop);
BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop);
int SetStretchBltMode(HDC hdc, int mode);
int StretchDIBits(HDC hdc, int x, int y, int width, int height, int sx, int sy, int swidth,
                  int sheight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);
// Source rows start, start+lines from the DIB's bottom row (bottom-up) or top row (top-down).
int SetDIBitsToDevice(HDC hdc, int x, int y, DWORD width, DWORD height, int sx, int sy,
                      UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF colour);
COLORREF GetPixel(HDC hdc, int x, int y);

// ---- text ------------------------------------------------------------------------------------
HFONT CreateFontIndirectA(const LOGFONTA* font);
#define CreateFontIndirect CreateFontIndirectA
COLORREF SetTextColor(HDC hdc, COLORREF colour);
COLORREF GetTextColor(HDC hdc);
COLORREF SetBkColor(HDC hdc, COLORREF colour);
COLORREF GetBkColor(HDC hdc);
int SetBkMode(HDC hdc, int mode);
int GetBkMode(HDC hdc);
// Text is Shift-JIS; a double-byte character is one glyph. (x, y) is the cell's top left.
BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int length);
#define TextOut TextOutA
int DrawTextA(HDC hdc, LPCSTR text, int length, RECT* rect, UINT format);
BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int length, SIZE* size);
#define GetTextExtentPoint32 GetTextExtentPoint32A
BOOL GetTextMetricsA(HDC hdc, TEXTMETRICA* metrics);
#define GetTextMetrics GetTextMetricsA

// ---- pens, brushes, lines and shapes -----------------------------------------------------------
HPEN CreatePen(int style, int width, COLORREF colour);
HBRUSH CreateSolidBrush(COLORREF colour);
BOOL MoveToEx(HDC hdc, int x, int y, POINT* old);
BOOL LineTo(HDC hdc, int x, int y);  // the end pixel is not drawn
BOOL GetCurrentPositionEx(HDC hdc, POINT* out);
BOOL Polyline(HDC hdc, const POINT* points, int count);
BOOL PolylineTo(HDC hdc, const POINT* points, int count);
BOOL PolyBezier(HDC hdc, const POINT* points, DWORD count);    // 1 + 3n points
BOOL PolyBezierTo(HDC hdc, const POINT* points, DWORD count);  // 3n points from the position
int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush);
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom);

// ---- paths -----------------------------------------------------------------------------------
// Between BeginPath and EndPath lines, Béziers and glyph outlines go into the path.
BOOL BeginPath(HDC hdc);
BOOL EndPath(HDC hdc);
BOOL AbortPath(HDC hdc);
BOOL CloseFigure(HDC hdc);
BOOL FlattenPath(HDC hdc);  // Béziers become line points; their end points are kept exactly
// With count 0 gives the number of points; else copies up to count points, -1 when too few.
int GetPath(HDC hdc, POINT* points, BYTE* types, int count);

// ---- images and resources --------------------------------------------------------------------
// Name: a file path with LR_LOADFROMFILE; otherwise a resource number (MAKEINTRESOURCEA or "#n").
HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int width, int height, UINT flags);
#define LoadImage LoadImageA
HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name);
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
// No LoadBitmap alias: the surface record has a member of that name.
#define LoadCursor LoadCursorA
#define LoadIcon LoadIconA
#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define IDC_IBEAM MAKEINTRESOURCEA(32513)
#define IDC_WAIT MAKEINTRESOURCEA(32514)
#define IDC_HAND MAKEINTRESOURCEA(32649)
#define IDI_APPLICATION MAKEINTRESOURCEA(32512)
BOOL DestroyCursor(HCURSOR cursor);
BOOL DestroyIcon(HICON icon);

// ---- clipboard -------------------------------------------------------------------------------
// Data blocks come from GlobalAlloc; the clipboard owns a block once it is set and frees it when
// emptied. CF_TEXT is also exported to the desktop (as UTF-8) through the host; a CF_DIB stays
// in this process.
BOOL OpenClipboard(HWND owner);
BOOL EmptyClipboard();
HANDLE SetClipboardData(UINT format, HANDLE data);
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
BOOL CloseClipboard();

// ---- shell -----------------------------------------------------------------------------------
// Opens http://, https:// and mailto: addresses only, through the host; anything else is refused.
HINSTANCE ShellExecuteA(HWND hwnd, LPCSTR operation, LPCSTR file, LPCSTR parameters,
                        LPCSTR directory, INT show);
#define ShellExecute ShellExecuteA

// ---- the layer's own operations ----------------------------------------------------------------
// A device context drawing straight into `pixels` (565, 555/1555, 4444, 8888, 888 or 8-bit);
// null for kinds GDI cannot draw (depth, bump maps). The memory must outlive the DC; DeleteDC
// (or ReleaseDC without a window) ends it. Alpha formats get opaque alpha where GDI writes.
HDC Gdi_CreatePixelDC(const PixelView& pixels);
// Points a pixel DC at moved or resized memory.
BOOL Gdi_SetPixelDCView(HDC hdc, const PixelView& pixels);
// The colour table of an 8-bit pixel DC (entries in RGBQUAD order); used for lookups and matches.
BOOL Gdi_SetDCPalette(HDC hdc, const RGBQUAD* colours, int count);
// The memory a DC draws into (the selected bitmap of a memory DC); false when it has none.
bool Gdi_GetDCPixels(HDC hdc, PixelView* out);
bool Gdi_GetBitmapPixels(HBITMAP bitmap, PixelView* out);
// Clip rectangle in device pixels (null: the whole target); drawing never leaves it.
BOOL Gdi_SetDCClip(HDC hdc, const RECT* clip);

// The screen DC's depth (8, 16 or 32); 0 follows the host's desktop depth (the default). A
// full-screen display mode of another depth sets it, as the screen then has that depth.
void Gdi_SetScreenBits(int bits);
int Gdi_ScreenBits();

// Window DCs are made by the window layer: GetDC(hwnd) and ReleaseDC(hwnd, dc) with a window go
// to these hooks (typically a pixel DC with an origin and a clip over the window's picture).
typedef HDC (*Gdi_WindowDCProc)(HWND hwnd);
typedef int (*Gdi_WindowReleaseProc)(HWND hwnd, HDC hdc);
void Gdi_SetWindowDCHooks(Gdi_WindowDCProc get, Gdi_WindowReleaseProc release);

// Numbered resources of the program, registered at start-up by res/. A bitmap is the bytes of a
// BMP file (with or without its 14-byte file header); the bytes are copied and checked on load.
bool Gdi_RegisterBitmapResource(int id, const uint8_t* data, size_t size);
// Cursors and icons: ARGB8888 images (w x h, top row first) with a hot spot.
bool Gdi_RegisterCursorResource(int id, const uint32_t* argb, int width, int height, int hotX,
                                int hotY);
bool Gdi_RegisterIconResource(int id, const uint32_t* argb, int width, int height);
void Gdi_ClearResources();

// The picture behind a cursor or icon handle (ARGB8888); false for a bad handle.
struct Gdi_CursorImage {
  PixelView argb;
  int hotX = 0, hotY = 0;
};
bool Gdi_GetCursorImage(HCURSOR cursor, Gdi_CursorImage* out);
bool Gdi_GetIconImage(HICON icon, Gdi_CursorImage* out);

// A bitmap from the bytes of a BMP file or a packed DIB (every size, count and offset checked;
// a bad file is logged with its reason and gives null): compatible with `hdc` (null: the
// screen), or a DIB section of the file's own depth (1- and 4-bit files give 8-bit sections).
HBITMAP Gdi_CreateBitmapFromBmp(HDC hdc, const uint8_t* file, size_t size, bool dibSection);

// Reads the file behind LR_LOADFROMFILE names. The default reader takes the program's DOS-style
// paths through the file layer (case-insensitive names), else the path as it stands.
typedef bool (*Gdi_FileReader)(LPCSTR path, uint8_t** data, size_t* size);  // data: malloc'd
void Gdi_SetFileReader(Gdi_FileReader reader);

// The font file: QUILLON_FONT, else the system's IPAGothic.
const char* Gdi_FontPath();
