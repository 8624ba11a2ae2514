// Small helpers every subsystem uses: range tests, minimum, maximum, clamping, rounding and the
// safe-release functions, which act only on a non-null pointer and then set it to null.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <new>

#include "core/object.h"
#include "platform/gdi/gdi.h"
#include "platform/sys/heap.h"
#include "platform/sys/types.h"

inline BOOL IsValidIndex(int32_t i, int32_t n) { return i >= 0 && i < n; }
inline BOOL IsInvalidIndex(int32_t i, int32_t n) { return i < 0 || i >= n; }
inline BOOL IsValidIndex16(int16_t i, int16_t n) { return i >= 0 && i < n; }
inline BOOL InRange(int32_t v, int32_t lo, int32_t hi) { return lo <= v && v < hi; }
inline BOOL InRange16(int16_t v, int16_t lo, int16_t hi) { return lo <= v && v < hi; }
inline BOOL InRangeU16(uint16_t v, uint16_t lo, uint16_t hi) { return lo <= v && v < hi; }
inline BOOL OutOfRange(int32_t v, int32_t lo, int32_t hi) { return v < lo || v >= hi; }
inline BOOL OutOfRange16(int16_t v, int16_t lo, int16_t hi) { return v < lo || v >= hi; }
inline BOOL InRangeFloat(float v, float lo, float hi) { return lo <= v && v < hi; }
inline BOOL OutOfRangeFloat(float v, float lo, float hi) { return v < lo || v >= hi; }

inline int32_t MinInt(int32_t a, int32_t b) { return a < b ? a : b; }
inline int32_t MaxInt(int32_t a, int32_t b) { return a > b ? a : b; }
inline uint32_t MinUInt(uint32_t a, uint32_t b) { return a < b ? a : b; }
inline uint32_t MaxUInt(uint32_t a, uint32_t b) { return a > b ? a : b; }
inline int16_t Min16(int16_t a, int16_t b) { return a < b ? a : b; }
inline int16_t Max16(int16_t a, int16_t b) { return a > b ? a : b; }
// The second argument when equal.
inline float MinFloat(float a, float b) { return a < b ? a : b; }
inline float MaxFloat(float a, float b) { return a > b ? a : b; }
inline double MaxDouble(double a, double b) { return a > b ? a : b; }

inline int32_t ClampInt(int32_t v, int32_t lo, int32_t hi) { return MinInt(hi, MaxInt(lo, v)); }
inline int32_t ClampIndex(int32_t v, int32_t lo, int32_t n) { return MinInt(n - 1, MaxInt(lo, v)); }
inline int16_t Clamp16(int16_t v, int16_t lo, int16_t hi) { return Min16(hi, Max16(lo, v)); }
inline float ClampFloat(float v, float lo, float hi) { return MinFloat(hi, MaxFloat(lo, v)); }

// Nearest integer, halves away from zero; NaN gives 0 and values beyond the int range saturate.
int32_t RoundFloat(float f);
int32_t RoundDouble(double d);

// The last occurrence of the character in the text, stepping over double-byte characters (a trail
// byte is never taken for it); null when absent or for a null text.
const char* FindLastChar(const char* text, char c);

inline float AddSigned(float a, float b, float s) { return s >= 0.0f ? a + b : a - b; }

inline void Swap32(uint32_t* a, uint32_t* b) {
  uint32_t t = *a;
  *a = *b;
  *b = t;
}

// Frees what new made; for plain records, which have nothing else to release.
template <class T>
inline void SafeDelete(T** p) {
  if (*p) {
    delete *p;
    *p = nullptr;
  }
}

template <class T>
inline void SafeDestroy(T** p) {
  if (*p) {
    static_cast<IObject*>(*p)->Destroy();
    *p = nullptr;
  }
}

template <class T>
inline void SafeFree(T** p) {
  if (*p) {
    std::free(*p);
    *p = nullptr;
  }
}

template <class T>
inline void SafeFree2(T** p) {
  SafeFree(p);
}

// Blocks of LoadFile and other local-memory blocks.
template <class T>
inline void SafeLocalFree(T** p) {
  if (*p) {
    LocalFree(static_cast<HLOCAL>(*p));
    *p = nullptr;
  }
}

// Pens, brushes, fonts, bitmaps and regions.
template <class T>
inline void SafeDeleteGdiObject(T* p) {
  if (*p) {
    DeleteObject(static_cast<HGDIOBJ>(*p));
    *p = nullptr;
  }
}

inline HGDIOBJ SelectGdiObject(HDC dc, HGDIOBJ object) { return SelectObject(dc, object); }

template <class T>
inline void SafeReleaseCom(T** p) {
  if (*p) {
    (*p)->Release();
    *p = nullptr;
  }
}

// The interface's reference count (AddRef, then Release's result); 0 for null.
inline ULONG ComRefCount(IUnknown* p) {
  if (!p) return 0;
  p->AddRef();
  return p->Release();
}
