// Placeholder bodies so that users of gdi.h link while the family is being built.
#include "platform/gdi/gdi.h"

HDC GetDC(HWND /*hwnd*/) { return nullptr; }
int ReleaseDC(HWND /*hwnd*/, HDC /*hdc*/) { return 0; }
HDC CreateCompatibleDC(HDC /*hdc*/) { return nullptr; }
BOOL DeleteDC(HDC /*hdc*/) { return FALSE; }
int GetDeviceCaps(HDC /*hdc*/, int /*index*/) { return 0; }
HGDIOBJ SelectObject(HDC /*hdc*/, HGDIOBJ /*obj*/) { return nullptr; }
HGDIOBJ GetCurrentObject(HDC /*hdc*/, UINT /*type*/) { return nullptr; }
BOOL DeleteObject(HGDIOBJ /*obj*/) { return FALSE; }
HGDIOBJ GetStockObject(int /*index*/) { return nullptr; }
int GetObjectA(HGDIOBJ /*obj*/, int /*size*/, LPVOID /*out*/) { return 0; }
DWORD GetObjectType(HGDIOBJ /*obj*/) { return 0; }
BOOL SetViewportOrgEx(HDC /*hdc*/, int /*x*/, int /*y*/, POINT* /*old*/) { return FALSE; }
int IntersectClipRect(HDC /*hdc*/, int /*left*/, int /*top*/, int /*right*/, int /*bottom*/) { return 0; }
int SaveDC(HDC /*hdc*/) { return 0; }
BOOL RestoreDC(HDC /*hdc*/, int /*saved*/) { return FALSE; }
BOOL GdiFlush() { return FALSE; }
HBITMAP CreateCompatibleBitmap(HDC /*hdc*/, int /*width*/, int /*height*/) { return nullptr; }
HBITMAP CreateDIBSection(HDC /*hdc*/, const BITMAPINFO* /*info*/, UINT /*usage*/, void** /*bits*/, HANDLE /*section*/, DWORD /*offset*/) { return nullptr; }
HBITMAP CreateDIBitmap(HDC /*hdc*/, const BITMAPINFOHEADER* /*header*/, DWORD /*init*/, const void* /*bits*/, const BITMAPINFO* /*info*/, UINT /*usage*/) { return nullptr; }
HBITMAP CreateBitmap(int /*width*/, int /*height*/, UINT /*planes*/, UINT /*bitCount*/, const void* /*bits*/) { return nullptr; }
int GetDIBits(HDC /*hdc*/, HBITMAP /*bitmap*/, UINT /*start*/, UINT /*lines*/, void* /*bits*/, BITMAPINFO* /*info*/, UINT /*usage*/) { return 0; }
int SetDIBits(HDC /*hdc*/, HBITMAP /*bitmap*/, UINT /*start*/, UINT /*lines*/, const void* /*bits*/, const BITMAPINFO* /*info*/, UINT /*usage*/) { return 0; }
BOOL BitBlt(HDC /*dst*/, int /*x*/, int /*y*/, int /*width*/, int /*height*/, HDC /*src*/, int /*sx*/, int /*sy*/, DWORD /*rop*/) { return FALSE; }
BOOL StretchBlt(HDC /*dst*/, int /*x*/, int /*y*/, int /*width*/, int /*height*/, HDC /*src*/, int /*sx*/, int /*sy*/, int /*swidth*/, int /*sheight*/, DWORD /*rop*/) { return FALSE; }
BOOL PatBlt(HDC /*hdc*/, int /*x*/, int /*y*/, int /*width*/, int /*height*/, DWORD /*rop*/) { return FALSE; }
int SetStretchBltMode(HDC /*hdc*/, int /*mode*/) { return 0; }
int StretchDIBits(HDC /*hdc*/, int /*x*/, int /*y*/, int /*width*/, int /*height*/, int /*sx*/, int /*sy*/, int /*swidth*/, int /*sheight*/, const void* /*bits*/, const BITMAPINFO* /*info*/, UINT /*usage*/, DWORD /*rop*/) { return 0; }
int SetDIBitsToDevice(HDC /*hdc*/, int /*x*/, int /*y*/, DWORD /*width*/, DWORD /*height*/, int /*sx*/, int /*sy*/, UINT /*start*/, UINT /*lines*/, const void* /*bits*/, const BITMAPINFO* /*info*/, UINT /*usage*/) { return 0; }
COLORREF SetPixel(HDC /*hdc*/, int /*x*/, int /*y*/, COLORREF /*colour*/) { return CLR_INVALID; }
COLORREF GetPixel(HDC /*hdc*/, int /*x*/, int /*y*/) { return CLR_INVALID; }
HFONT CreateFontIndirectA(const LOGFONTA* /*font*/) { return nullptr; }
COLORREF SetTextColor(HDC /*hdc*/, COLORREF /*colour*/) { return CLR_INVALID; }
COLORREF GetTextColor(HDC /*hdc*/) { return CLR_INVALID; }
COLORREF SetBkColor(HDC /*hdc*/, COLORREF /*colour*/) { return CLR_INVALID; }
COLORREF GetBkColor(HDC /*hdc*/) { return CLR_INVALID; }
int SetBkMode(HDC /*hdc*/, int /*mode*/) { return 0; }
int GetBkMode(HDC /*hdc*/) { return 0; }
BOOL TextOutA(HDC /*hdc*/, int /*x*/, int /*y*/, LPCSTR /*text*/, int /*length*/) { return FALSE; }
int DrawTextA(HDC /*hdc*/, LPCSTR /*text*/, int /*length*/, RECT* /*rect*/, UINT /*format*/) { return 0; }
BOOL GetTextExtentPoint32A(HDC /*hdc*/, LPCSTR /*text*/, int /*length*/, SIZE* /*size*/) { return FALSE; }
BOOL GetTextMetricsA(HDC /*hdc*/, TEXTMETRICA* /*metrics*/) { return FALSE; }
HPEN CreatePen(int /*style*/, int /*width*/, COLORREF /*colour*/) { return nullptr; }
HBRUSH CreateSolidBrush(COLORREF /*colour*/) { return nullptr; }
BOOL MoveToEx(HDC /*hdc*/, int /*x*/, int /*y*/, POINT* /*old*/) { return FALSE; }
BOOL LineTo(HDC /*hdc*/, int /*x*/, int /*y*/) { return FALSE; }
BOOL GetCurrentPositionEx(HDC /*hdc*/, POINT* /*out*/) { return FALSE; }
BOOL Polyline(HDC /*hdc*/, const POINT* /*points*/, int /*count*/) { return FALSE; }
BOOL PolylineTo(HDC /*hdc*/, const POINT* /*points*/, int /*count*/) { return FALSE; }
BOOL PolyBezier(HDC /*hdc*/, const POINT* /*points*/, DWORD /*count*/) { return FALSE; }
BOOL PolyBezierTo(HDC /*hdc*/, const POINT* /*points*/, DWORD /*count*/) { return FALSE; }
int FillRect(HDC /*hdc*/, const RECT* /*rect*/, HBRUSH /*brush*/) { return 0; }
int FrameRect(HDC /*hdc*/, const RECT* /*rect*/, HBRUSH /*brush*/) { return 0; }
BOOL Rectangle(HDC /*hdc*/, int /*left*/, int /*top*/, int /*right*/, int /*bottom*/) { return FALSE; }
BOOL Ellipse(HDC /*hdc*/, int /*left*/, int /*top*/, int /*right*/, int /*bottom*/) { return FALSE; }
BOOL BeginPath(HDC /*hdc*/) { return FALSE; }
BOOL EndPath(HDC /*hdc*/) { return FALSE; }
BOOL AbortPath(HDC /*hdc*/) { return FALSE; }
BOOL CloseFigure(HDC /*hdc*/) { return FALSE; }
BOOL FlattenPath(HDC /*hdc*/) { return FALSE; }
int GetPath(HDC /*hdc*/, POINT* /*points*/, BYTE* /*types*/, int /*count*/) { return 0; }
HANDLE LoadImageA(HINSTANCE /*instance*/, LPCSTR /*name*/, UINT /*type*/, int /*width*/, int /*height*/, UINT /*flags*/) { return nullptr; }
HBITMAP LoadBitmapA(HINSTANCE /*instance*/, LPCSTR /*name*/) { return nullptr; }
HCURSOR LoadCursorA(HINSTANCE /*instance*/, LPCSTR /*name*/) { return nullptr; }
HICON LoadIconA(HINSTANCE /*instance*/, LPCSTR /*name*/) { return nullptr; }
BOOL DestroyCursor(HCURSOR /*cursor*/) { return FALSE; }
BOOL DestroyIcon(HICON /*icon*/) { return FALSE; }
BOOL OpenClipboard(HWND /*owner*/) { return FALSE; }
BOOL EmptyClipboard() { return FALSE; }
HANDLE SetClipboardData(UINT /*format*/, HANDLE /*data*/) { return nullptr; }
HANDLE GetClipboardData(UINT /*format*/) { return nullptr; }
BOOL IsClipboardFormatAvailable(UINT /*format*/) { return FALSE; }
BOOL CloseClipboard() { return FALSE; }
HINSTANCE ShellExecuteA(HWND /*hwnd*/, LPCSTR /*operation*/, LPCSTR /*file*/, LPCSTR /*parameters*/, LPCSTR /*directory*/, INT /*show*/) { return nullptr; }
HDC Gdi_CreatePixelDC(const PixelView& /*pixels*/) { return nullptr; }
BOOL Gdi_SetPixelDCView(HDC /*hdc*/, const PixelView& /*pixels*/) { return FALSE; }
BOOL Gdi_SetDCPalette(HDC /*hdc*/, const RGBQUAD* /*colours*/, int /*count*/) { return FALSE; }
bool Gdi_GetDCPixels(HDC /*hdc*/, PixelView* /*out*/) { return false; }
bool Gdi_GetBitmapPixels(HBITMAP /*bitmap*/, PixelView* /*out*/) { return false; }
BOOL Gdi_SetDCClip(HDC /*hdc*/, const RECT* /*clip*/) { return FALSE; }
void Gdi_SetScreenBits(int /*bits*/) {  }
int Gdi_ScreenBits() { return 0; }
void Gdi_SetWindowDCHooks(Gdi_WindowDCProc /*get*/, Gdi_WindowReleaseProc /*release*/) {  }
bool Gdi_RegisterBitmapResource(int /*id*/, const uint8_t* /*data*/, size_t /*size*/) { return false; }
bool Gdi_RegisterCursorResource(int /*id*/, const uint32_t* /*argb*/, int /*width*/, int /*height*/, int /*hotX*/, int /*hotY*/) { return false; }
bool Gdi_RegisterIconResource(int /*id*/, const uint32_t* /*argb*/, int /*width*/, int /*height*/) { return false; }
void Gdi_ClearResources() {  }
bool Gdi_GetCursorImage(HCURSOR /*cursor*/, Gdi_CursorImage* /*out*/) { return false; }
bool Gdi_GetIconImage(HICON /*icon*/, Gdi_CursorImage* /*out*/) { return false; }
void Gdi_SetFileReader(Gdi_FileReader /*reader*/) {  }
const char* Gdi_FontPath() { return ""; }
