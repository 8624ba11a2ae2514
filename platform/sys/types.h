// Base types of the platform layer: fixed-width integers under their Win32 names, handles,
// geometry records and HRESULT tests. Every platform header and all game code include this.
#pragma once

#include <cstddef>
#include <cstdint>

// Sets the integer widths, record layouts and packing macros that the platform layer and the game
// code share. Plain integer names have one width on every build, so LONG and DWORD stay at 32 bits
// even where the compiler's own long has 64, while the names that may carry a pointer are as wide
// as a pointer. Handles are told apart at compile time, results carry failure in their sign bit,
// and the word macros cut and join values by masking them first.
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef uint64_t QWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef int32_t INT;
typedef uint32_t UINT;
typedef int32_t BOOL;
typedef char CHAR;
typedef unsigned char UCHAR;
typedef float FLOAT;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef BYTE* LPBYTE;
typedef DWORD* LPDWORD;
typedef LONG* LPLONG;
typedef int32_t HRESULT;
typedef WORD ATOM;
typedef DWORD COLORREF;

// Pointer-sized words: message parameters, user words and callback parameters carry pointers.
typedef uintptr_t UINT_PTR;
typedef intptr_t INT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;

// Handles are distinct opaque pointer types so that a wrong handle kind does not compile.
#define QN_DECLARE_HANDLE(name) \
  struct name##__;              \
  typedef struct name##__* name
QN_DECLARE_HANDLE(HWND);
QN_DECLARE_HANDLE(HDC);
QN_DECLARE_HANDLE(HBITMAP);
QN_DECLARE_HANDLE(HFONT);
QN_DECLARE_HANDLE(HPEN);
QN_DECLARE_HANDLE(HBRUSH);
QN_DECLARE_HANDLE(HRGN);
QN_DECLARE_HANDLE(HPALETTE);
QN_DECLARE_HANDLE(HMENU);
QN_DECLARE_HANDLE(HACCEL);
QN_DECLARE_HANDLE(HINSTANCE);
QN_DECLARE_HANDLE(HICON);
QN_DECLARE_HANDLE(HCURSOR);
QN_DECLARE_HANDLE(HKEY);
QN_DECLARE_HANDLE(HMONITOR);
// Each declared handle kind converts to these untyped names without a cast, but the way back needs
// one in C++.
typedef void* HANDLE;
typedef void* HGDIOBJ;
typedef void* HGLOBAL;
typedef void* HLOCAL;
typedef HINSTANCE HMODULE;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#define MAX_PATH 260
#define INFINITE 0xFFFFFFFFu

struct RECT {
  LONG left, top, right, bottom;
};
struct POINT {
  LONG x, y;
};
struct SIZE {
  LONG cx, cy;
};
typedef RECT* LPRECT;
typedef const RECT* LPCRECT;
typedef POINT* LPPOINT;

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
typedef const GUID& REFGUID;
typedef GUID IID;
typedef const GUID& REFIID;
typedef GUID CLSID;
typedef const GUID& REFCLSID;
inline bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }

// The halves overlay QuadPart in memory order, so LowPart is the low half on a little-endian host:
// 0x100000002 reads as LowPart 2, HighPart 1.
union LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
};
union ULARGE_INTEGER {
  struct {
    DWORD LowPart;
    DWORD HighPart;
  } u;
  ULONGLONG QuadPart;
};

// Only the sign counts, so a positive code such as 1 is a success too.
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
// The fields are joined without masks, so code must fit in 16 bits: (1, 4, 5) gives 0x80040005.
#define MAKE_HRESULT(sev, fac, code) \
  ((HRESULT)(((uint32_t)(sev) << 31) | ((uint32_t)(fac) << 16) | ((uint32_t)(code))))

#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xFFFF))
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xFFFF))
#define LOBYTE(w) ((BYTE)(((DWORD_PTR)(w)) & 0xFF))
#define HIBYTE(w) ((BYTE)((((DWORD_PTR)(w)) >> 8) & 0xFF))
// Both halves are masked, so a negative low part cannot spill upwards: (-1, 2) gives 0x0002FFFF.
#define MAKELONG(a, b) ((LONG)(((WORD)((DWORD_PTR)(a) & 0xFFFF)) | ((DWORD)((WORD)((DWORD_PTR)(b) & 0xFFFF))) << 16))
#define MAKEWORD(a, b) ((WORD)(((BYTE)((DWORD_PTR)(a) & 0xFF)) | ((WORD)((BYTE)((DWORD_PTR)(b) & 0xFF))) << 8))
// The step through DWORD stops sign extension: with 0x8000 as the high word the LONG is negative,
// yet the 64-bit result is 0x80000000.
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
// Red sits in the lowest byte: (1, 2, 3) gives 0x00030201.
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(c) ((BYTE)(c))
#define GetGValue(c) ((BYTE)(((WORD)(c)) >> 8))
#define GetBValue(c) ((BYTE)((c) >> 16))

// The COM-shaped root of the DirectX-like interfaces: reference counted, queried by GUID.
struct IUnknown {
  virtual HRESULT QueryInterface(REFIID riid, void** out) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  // Protected, so a holder of an interface pointer cannot delete it and has to call Release.
  virtual ~IUnknown() = default;
};
typedef IUnknown* LPUNKNOWN;
