// Text of our drawn parts, through GDI on a pixel DC over the surface: the layer's one font,
// IPAGothic at a 12-pixel em, whose half-width cells are 6 pixels.
#include <cstring>

#include "platform/win/internal.h"

namespace win {

namespace {

constexpr int kEm = 12;
HFONT g_font = nullptr;
HFONT g_bold = nullptr;
HDC g_measure = nullptr;
// The single pixel under g_measure. The DC keeps drawing access to it, so it has to live as long
// as the DC.
uint32_t g_measurePixel = 0;

HFONT MakeFont(int weight) {
  LOGFONTA lf = {};
  lf.lfHeight = kEm;
  lf.lfWeight = weight;
  lf.lfCharSet = SHIFTJIS_CHARSET;
  return CreateFontIndirectA(&lf);
}

// Made on first use and shared by every DC here, so callers must not delete it; ResetText does.
HFONT Font() {
  if (!g_font) g_font = MakeFont(FW_NORMAL);
  return g_font;
}

// The view points at the canvas's own pixels and copies nothing. Rows follow each other without
// padding: a width of 100 gives a pitch of 400 bytes.
PixelView ViewOf(const Canvas& c) {
  PixelView v;
  v.bits = reinterpret_cast<uint8_t*>(c.px);
  v.width = c.w;
  v.height = c.h;
  v.pitch = c.w * 4;
  v.kind = PixelKind::XRGB8888;
  return v;
}

// COLORREF holds red in its lowest byte, so 0xFF8000 becomes 0x0080FF.
inline COLORREF ToColorRef(uint32_t rgb) {
  return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

}  // namespace

int TextHeight() { return kEm; }

int TextWidth(const char* s, int len) {
  if (!s || len <= 0) return 0;
  if (!g_measure) {
    PixelView v;
    v.bits = reinterpret_cast<uint8_t*>(&g_measurePixel);
    v.width = v.height = 1;
    v.pitch = 4;
    v.kind = PixelKind::XRGB8888;
    g_measure = Gdi_CreatePixelDC(v);
    if (g_measure) SelectObject(g_measure, Font());
  }
  SIZE sz = {0, 0};
  if (g_measure && GetTextExtentPoint32A(g_measure, s, len, &sz) && sz.cx > 0) return sz.cx;
  // Without a measured font every byte is a half-width cell.
  return len * kEm / 2;
}

// With the origin at (ox, oy), callers draw in the canvas's own coordinates and the clip bounds
// the result. The caller owns the DC and hands it to DestroyCanvasDC; null means there is nothing
// to draw on.
HDC CreateCanvasDC(const Canvas& c, Window*) {
  if (!c.px || c.w <= 0 || c.h <= 0) return nullptr;
  HDC dc = Gdi_CreatePixelDC(ViewOf(c));
  if (!dc) return nullptr;
  SetViewportOrgEx(dc, c.ox, c.oy, nullptr);
  Gdi_SetDCClip(dc, &c.clip);
  SelectObject(dc, Font());
  return dc;
}

void DestroyCanvasDC(HDC dc) {
  if (dc) DeleteDC(dc);
}

void PaintText(const Canvas& c, int x, int y, const char* s, int len, uint32_t rgb, bool bold) {
  if (!s || len <= 0) return;
  HDC dc = CreateCanvasDC(c, nullptr);
  if (!dc) return;
  if (bold) {
    if (!g_bold) g_bold = MakeFont(FW_BOLD);
    // Replaces the normal font that CreateCanvasDC has selected.
    SelectObject(dc, g_bold);
  }
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ToColorRef(rgb));
  TextOutA(dc, x, y, s, len);
  DeleteDC(dc);
}

void ResetText() {
  // The DC goes before the fonts because g_font is selected in it, and GDI does not delete a font
  // in use. The cleared pointers make the next call build everything again.
  if (g_measure) DeleteDC(g_measure);
  g_measure = nullptr;
  if (g_font) DeleteObject(g_font);
  if (g_bold) DeleteObject(g_bold);
  g_font = g_bold = nullptr;
}

}  // namespace win
