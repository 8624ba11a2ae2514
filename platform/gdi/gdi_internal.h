// Inside the GDI family: the handle table, the object records and pixel access shared by its files.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

namespace gdi {

enum class Kind : uint8_t { None, Dc, Bitmap, Font, Pen, Brush, Cursor, Icon };

struct Object {
  Kind kind = Kind::None;
  bool stock = false;          // never freed
  int selections = 0;          // DCs holding it selected
  bool deletePending = false;  // DeleteObject while selected: freed when last deselected
  virtual ~Object() = default;
};

// Colours inside the family are 0x00RRGGBB; COLORREF is 0x00BBGGRR.
inline uint32_t FromColorRef(COLORREF c) {
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
inline COLORREF ToColorRef(uint32_t rgb) {
  return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

// Pixel memory with the colour table that 8-bit memory needs to mean colours.
struct Target {
  PixelView view;
  const RGBQUAD* colours = nullptr;
  int colourCount = 0;
  bool Valid() const { return view.Valid(); }
};

bool KindDrawable(PixelKind k);
uint32_t ReadPixel(const Target& t, int x, int y);  // 0x00RRGGBB
void WritePixel(const Target& t, int x, int y, uint32_t rgb);
// Whole runs of a row, converting through 0x00RRGGBB.
void ReadRow(const Target& t, int x, int y, int n, uint32_t* out);
void WriteRow(const Target& t, int x, int y, int n, const uint32_t* in);
uint8_t NearestIndex(const RGBQUAD* colours, int count, uint32_t rgb);
// The 8-bit screen's fixed colour table.
const RGBQUAD* DefaultPalette();

struct Bitmap : Object {
  std::vector<uint32_t> storage;  // word-aligned pixel memory
  PixelView view;                 // rows top first; negative pitch for bottom-up DIB sections
  uint8_t* bits = nullptr;        // first byte in memory (DIB sections hand this out)
  int bitsPixel = 0;
  bool dibSection = false;
  BITMAPINFOHEADER dib{};  // DIB sections: the header they were made from
  DWORD masks[3] = {};
  std::vector<RGBQUAD> colours;  // 8-bit bitmaps
  Bitmap() { kind = Kind::Bitmap; }
  Target AsTarget() const {
    Target t;
    t.view = view;
    if (!colours.empty()) {
      t.colours = colours.data();
      t.colourCount = (int)colours.size();
    }
    return t;
  }
};

struct FontFace;
struct Font : Object {
  LOGFONTA log{};
  int em = 12;
  Font() { kind = Kind::Font; }
};

struct Pen : Object {
  int style = PS_SOLID;
  int width = 1;
  uint32_t rgb = 0;
  Pen() { kind = Kind::Pen; }
};

struct Brush : Object {
  bool null = false;
  uint32_t rgb = 0;
  Brush() { kind = Kind::Brush; }
};

struct CursorObj : Object {
  std::vector<uint32_t> argb;
  int width = 0, height = 0, hotX = 0, hotY = 0;
  CursorObj(Kind k) { kind = k; }
};

enum class DcType : uint8_t { Screen, Memory, Pixel };
enum class PathState : uint8_t { None, Open, Closed };

struct DcState {
  uint32_t textRgb = 0;
  uint32_t bkRgb = 0xFFFFFF;
  int bkMode = OPAQUE;
  int stretchMode = BLACKONWHITE;
  POINT pos{0, 0};
  POINT origin{0, 0};
  bool hasClip = false;
  RECT clip{};  // device pixels
  HGDIOBJ font = nullptr, pen = nullptr, brush = nullptr, bitmap = nullptr;
};

struct Dc : Object {
  DcType type = DcType::Memory;
  PixelKind deviceKind = PixelKind::XRGB8888;  // what compatible bitmaps are made of
  PixelView view;                             // screen and pixel DCs
  std::vector<RGBQUAD> palette;               // 8-bit pixel DCs
  DcState s;
  std::vector<DcState> saved;
  PathState pathState = PathState::None;
  std::vector<POINT> pathPoints;
  std::vector<BYTE> pathTypes;
  Dc() { kind = Kind::Dc; }
};

// Handle table. A handle is a slot number and a generation, never a pointer into memory.
HGDIOBJ AddObject(std::unique_ptr<Object> obj);
Object* Lookup(HGDIOBJ h, Kind kind);  // null when stale, foreign or another kind
Object* LookupAny(HGDIOBJ h);
void FreeObject(HGDIOBJ h);  // drops the table entry and the object
template <class T>
T* As(HGDIOBJ h, Kind k) {
  return static_cast<T*>(Lookup(h, k));
}
inline Dc* GetDcObj(HDC h) { return As<Dc>((HGDIOBJ)h, Kind::Dc); }

// The DC's drawing target and its bounds (clip intersected with the pixels), device pixels.
bool DcTarget(Dc* dc, Target* t, RECT* bounds);
Font* DcFont(Dc* dc);
Pen* DcPen(Dc* dc);
Brush* DcBrush(Dc* dc);

// Fills a device rectangle (already clipped to bounds by the caller or not) with a colour.
void FillDeviceRect(const Target& t, const RECT& bounds, RECT r, uint32_t rgb);

// Adds a path point in logical coordinates (types PT_*).
void PathAdd(Dc* dc, int x, int y, BYTE type);

// Text (text.cpp): draws into a path when one is open.
bool TextDraw(Dc* dc, int x, int y, const char* text, int length);
bool TextExtent(Dc* dc, const char* text, int length, SIZE* size);

// CP932 -> UTF-32 of one string; each double-byte character gives one code point.
std::vector<uint32_t> DecodeCp932(const char* text, int length);
std::string Cp932ToUtf8(const char* text, size_t length);

PixelKind ScreenKind();
int KindBits(PixelKind k);
// A zeroed bitmap of that kind (pitch a multiple of 4); 8-bit ones get `colours` or the default.
std::unique_ptr<Bitmap> MakeBitmap(PixelKind kind, int width, int height,
                                   const std::vector<RGBQUAD>* colours);
// Copies a decoded picture (0x00RRGGBB, `w` wide, top row first) stretched into a DC.
struct DibImage;
bool BlitPixels(Dc* dc, int x, int y, int w, int h, const uint32_t* pixels, int pw, int ph, int sx,
                int sy, int sw, int shh, DWORD rop);

// Coordinates are held to +-2^27 on the way in, so that offsets, sums and the stretch
// arithmetic never overflow, whatever a caller passes.
constexpr int kCoordLimit = 1 << 27;
inline int Coord(int64_t v) {
  return v < -kCoordLimit ? -kCoordLimit : v > kCoordLimit ? kCoordLimit : (int)v;
}

void Log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace gdi
