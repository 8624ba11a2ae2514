// Copies between DCs and formats: exact 565 <-> 888 round trips, 5-5-5 DIB export, the
// nearest-sample stretch mapping, clipping, overlapping copies, raster operations, DIB sections,
// DIB drawing, screen depths, handle checks and window DCs.
#include "tests/platform/gdi/fixture.h"

using gditest::Surface;

namespace {

struct MemBitmap {
  HDC dc = nullptr;
  HBITMAP bm = nullptr;
  HGDIOBJ old = nullptr;
  MemBitmap(HDC like, int w, int h) {
    dc = CreateCompatibleDC(like);
    bm = CreateCompatibleBitmap(like, w, h);
    old = SelectObject(dc, bm);
  }
  ~MemBitmap() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bm);
  }
  uint32_t Rgb(int x, int y) const {
    COLORREF c = GetPixel(dc, x, y);
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
  }
};

}  // namespace

TEST(GdiBlit, Rgb565WidensTo888AndComesBackExactly) {
  Surface src(256, 256, PixelKind::RGB565), back(256, 256, PixelKind::RGB565);
  for (int v = 0; v < 65536; ++v) src.SetRaw(v & 255, v >> 8, (uint32_t)v);
  Surface wide(256, 256, PixelKind::XRGB8888);
  ASSERT_TRUE(BitBlt(wide.dc, 0, 0, 256, 256, src.dc, 0, 0, SRCCOPY));
  const struct {
    uint16_t in;
    uint32_t rgb;
  } table[] = {{0x0000, 0x000000}, {0xFFFF, 0xFFFFFF}, {0xF800, 0xFF0000}, {0x07E0, 0x00FF00},
               {0x001F, 0x0000FF}, {0x8410, 0x848284}, {0x0821, 0x080408}, {0x7BEF, 0x7B7D7B}};
  for (const auto& t : table)
    EXPECT_EQ(wide.Raw(t.in & 255, t.in >> 8) & 0xFFFFFF, t.rgb) << std::hex << t.in;
  ASSERT_TRUE(BitBlt(back.dc, 0, 0, 256, 256, wide.dc, 0, 0, SRCCOPY));
  for (int v = 0; v < 65536; ++v) ASSERT_EQ(back.Raw(v & 255, v >> 8), (uint32_t)v) << v;
}

TEST(GdiBlit, CaptureAs16BitDibIsFiveFiveFiveBottomUp) {
  // The stepped-frame capture: a bitmap compatible with the surface, then GetDIBits at the
  // bitmap's own depth with BI_RGB, which for 16 bits means 5-5-5.
  Surface surf(5, 3, PixelKind::RGB565);
  const uint16_t row0[5] = {0xFFFF, 0xF800, 0x07E0, 0x001F, 0x0840};
  const uint16_t want0[5] = {0x7FFF, 0x7C00, 0x03E0, 0x001F, 0x0420};
  for (int x = 0; x < 5; ++x) surf.SetRaw(x, 0, row0[x]);
  surf.SetRaw(0, 2, 0x0020);  // the lowest green bit has no place in 5-5-5
  MemBitmap mem(surf.dc, 5, 3);
  ASSERT_TRUE(BitBlt(mem.dc, 0, 0, 5, 3, surf.dc, 0, 0, SRCCOPY));
  BITMAP bm{};
  ASSERT_EQ(GetObjectA(mem.bm, sizeof bm, &bm), (int)sizeof bm);
  EXPECT_EQ(bm.bmBitsPixel, 16);
  EXPECT_EQ(bm.bmWidthBytes, 10);
  const int stride = 12;  // 5 * 2 rounded up to 4
  std::vector<uint8_t> block(44 + stride * 3, 0);
  auto* info = reinterpret_cast<BITMAPINFO*>(block.data());
  info->bmiHeader.biSize = 40;
  info->bmiHeader.biWidth = 5;
  info->bmiHeader.biHeight = 3;
  info->bmiHeader.biPlanes = 1;
  info->bmiHeader.biBitCount = 16;
  info->bmiHeader.biCompression = BI_RGB;
  ASSERT_EQ(GetDIBits(surf.dc, mem.bm, 0, 3, block.data() + 40, info, DIB_RGB_COLORS), 3);
  auto at = [&](int row, int x) {  // row counted from the bottom
    const uint8_t* p = block.data() + 40 + stride * row + 2 * x;
    return (uint16_t)(p[0] | (p[1] << 8));
  };
  for (int x = 0; x < 5; ++x) EXPECT_EQ(at(2, x), want0[x]) << x;  // the top row comes last
  EXPECT_EQ(at(0, 0), 0u);
  EXPECT_EQ(info->bmiHeader.biSizeImage, (DWORD)(stride * 3));
}

TEST(GdiBlit, StretchSamplesTheNearestSourcePixel) {
  // Source column for destination column i: floor((2i + 1) * ws / (2 * wd)).
  const struct {
    int wd;
    const char* want;  // source columns, in order of the destination's columns from the left
  } cases[] = {{10, "0011223344"}, {3, "024"}, {1, "2"}, {7, "0112334"}, {5, "01234"}, {-5, "43210"}};
  for (const auto& c : cases) {
    Surface src(5, 1, PixelKind::XRGB8888), dst(12, 1, PixelKind::XRGB8888);
    for (int x = 0; x < 5; ++x) src.SetRaw(x, 0, 0x100 + x);
    dst.FillRaw(0xABCDEF);
    int x0 = c.wd < 0 ? 5 : 0;  // a negative width mirrors the span that ends at x
    ASSERT_TRUE(StretchBlt(dst.dc, x0, 0, c.wd, 1, src.dc, 0, 0, 5, 1, SRCCOPY));
    std::string got;
    for (int x = 0; x < 12; ++x)
      if (dst.Raw(x, 0) != 0xABCDEF) got += (char)('0' + (dst.Raw(x, 0) & 0xFF));
    EXPECT_EQ(got, c.want) << "width " << c.wd;
  }
  // Rows follow the same rule; a 2 x 2 picture doubled gives 2 x 2 blocks.
  Surface src(2, 2, PixelKind::RGB565), dst(4, 4, PixelKind::RGB565);
  const uint16_t v[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
  for (int i = 0; i < 4; ++i) src.SetRaw(i & 1, i >> 1, v[i]);
  ASSERT_TRUE(StretchBlt(dst.dc, 0, 0, 4, 4, src.dc, 0, 0, 2, 2, SRCCOPY));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.Raw(x, y), v[(y / 2) * 2 + x / 2]) << x << "," << y;
}

TEST(GdiBlit, CopiesAreClippedToBothPicturesAndSelfCopiesDoNotSmear) {
  Surface src(4, 4, PixelKind::RGB565), dst(6, 6, PixelKind::RGB565);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) src.SetRaw(x, y, (uint32_t)(1 + x + 4 * y));
  // Destination partly off the left and top, source partly beyond its right and bottom.
  ASSERT_TRUE(BitBlt(dst.dc, -1, -1, 5, 5, src.dc, 0, 0, SRCCOPY));
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      int sx = x + 1, sy = y + 1;
      uint32_t want = (sx < 4 && sy < 4 && x < 4 && y < 4) ? (uint32_t)(1 + sx + 4 * sy) : 0u;
      EXPECT_EQ(dst.Raw(x, y), want) << x << "," << y;
    }
  // The padding beyond each row is never written.
  for (int y = 0; y < 6; ++y)
    for (int b = 6 * 2; b < dst.view.pitch; ++b) EXPECT_EQ(dst.view.Row(y)[b], 0) << y;
  // A copy onto itself, moved down and right by one, as a scroll.
  Surface s(4, 4, PixelKind::RGB565);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) s.SetRaw(x, y, (uint32_t)(1 + x + 4 * y));
  ASSERT_TRUE(BitBlt(s.dc, 1, 1, 3, 3, s.dc, 0, 0, SRCCOPY));
  for (int y = 1; y < 4; ++y)
    for (int x = 1; x < 4; ++x) EXPECT_EQ(s.Raw(x, y), (uint32_t)(1 + (x - 1) + 4 * (y - 1))) << x << "," << y;
}

TEST(GdiBlit, RasterOperations) {
  const uint32_t s = 0x00F0A05A, d = 0x003C3CC3, brush = 0x00123456;
  const struct {
    DWORD rop;
    uint32_t want;
  } cases[] = {{SRCCOPY, s},         {SRCAND, s & d},           {SRCPAINT, s | d},
               {SRCINVERT, s ^ d},   {NOTSRCCOPY, ~s & 0xFFFFFF}, {DSTINVERT, ~d & 0xFFFFFF},
               {BLACKNESS, 0},       {WHITENESS, 0xFFFFFF},     {PATCOPY, brush}};
  for (const auto& c : cases) {
    Surface a(1, 1, PixelKind::XRGB8888), b(1, 1, PixelKind::XRGB8888);
    a.SetRaw(0, 0, s);
    b.SetRaw(0, 0, d);
    HBRUSH br = CreateSolidBrush(RGB(0x12, 0x34, 0x56));
    HGDIOBJ old = SelectObject(b.dc, br);
    ASSERT_TRUE(BitBlt(b.dc, 0, 0, 1, 1, a.dc, 0, 0, c.rop)) << std::hex << c.rop;
    EXPECT_EQ(b.Raw(0, 0) & 0xFFFFFF, c.want) << std::hex << c.rop;
    SelectObject(b.dc, old);
    DeleteObject(br);
  }
  Surface a(1, 1, PixelKind::XRGB8888);
  EXPECT_FALSE(BitBlt(a.dc, 0, 0, 1, 1, a.dc, 0, 0, 0x00123456));  // unknown operation
  EXPECT_FALSE(PatBlt(a.dc, 0, 0, 1, 1, SRCCOPY));                 // needs a source
}

TEST(GdiBlit, DibSectionsExposeTheirBitsInTheirOwnRowOrder) {
  const struct {
    int bits;
    DWORD compression;
    DWORD masks[3];
    int height;
    PixelKind kind;
  } cases[] = {
      {32, BI_RGB, {}, 3, PixelKind::XRGB8888},
      {32, BI_RGB, {}, -3, PixelKind::XRGB8888},
      {24, BI_RGB, {}, 3, PixelKind::RGB888},
      {16, BI_RGB, {}, 3, PixelKind::XRGB1555},
      {16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, 3, PixelKind::RGB565},
      {8, BI_RGB, {}, 3, PixelKind::Pal8},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> mem(sizeof(BITMAPINFOHEADER) + 256 * 4, 0);
    auto* info = reinterpret_cast<BITMAPINFO*>(mem.data());
    info->bmiHeader.biSize = 40;
    info->bmiHeader.biWidth = 3;
    info->bmiHeader.biHeight = c.height;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = (WORD)c.bits;
    info->bmiHeader.biCompression = c.compression;
    if (c.compression == BI_BITFIELDS) std::memcpy(mem.data() + 40, c.masks, 12);
    if (c.bits == 8) {
      info->bmiHeader.biClrUsed = 2;
      info->bmiColors[1] = RGBQUAD{0, 0, 255, 0};  // red
    }
    void* bits = nullptr;
    HBITMAP bm = CreateDIBSection(nullptr, info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bm, nullptr) << c.bits;
    ASSERT_NE(bits, nullptr);
    PixelView pv;
    ASSERT_TRUE(Gdi_GetBitmapPixels(bm, &pv));
    EXPECT_EQ(pv.kind, c.kind);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bm);
    ASSERT_NE(SetPixel(dc, 0, 0, RGB(255, 0, 0)), CLR_INVALID);
    int stride = ((3 * c.bits + 31) / 32) * 4;
    const uint8_t* top = (const uint8_t*)bits + (c.height > 0 ? stride * 2 : 0);
    uint32_t raw = 0;
    std::memcpy(&raw, top, (size_t)(c.bits / 8));
    uint32_t want = c.kind == PixelKind::XRGB8888 ? 0xFF0000u
                    : c.kind == PixelKind::RGB888  ? 0xFF0000u
                    : c.kind == PixelKind::XRGB1555 ? 0x7C00u
                    : c.kind == PixelKind::RGB565  ? 0xF800u : 1u;
    EXPECT_EQ(raw, want) << c.bits << " bits, height " << c.height;
    if (c.bits == 8) {
      // Asking for the colour table alone, as the picture loader does for 8-bit surfaces.
      std::vector<uint8_t> q(40 + 256 * 4, 0);
      auto* qi = reinterpret_cast<BITMAPINFO*>(q.data());
      qi->bmiHeader = BITMAPINFOHEADER{40, 3, c.height, 1, 8, BI_RGB, 0, 0, 0, 0, 0};
      EXPECT_NE(GetDIBits(dc, bm, 0, 0, nullptr, qi, DIB_RGB_COLORS), 0);
      EXPECT_EQ(qi->bmiColors[1].rgbRed, 255);
      EXPECT_EQ(qi->bmiColors[1].rgbBlue, 0);
    }
    DIBSECTION ds{};
    ASSERT_EQ(GetObjectA(bm, sizeof ds, &ds), (int)sizeof ds);
    EXPECT_EQ(ds.dsBm.bmBits, bits);
    EXPECT_EQ(ds.dsBm.bmBitsPixel, c.bits);
    EXPECT_EQ(ds.dsBm.bmWidthBytes, stride);
    EXPECT_EQ(ds.dsBmih.biHeight, c.height);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bm);
  }
  // Masks that no DC can draw and 1- and 4-bit sections are refused.
  BITMAPINFO info{};
  info.bmiHeader = BITMAPINFOHEADER{40, 2, 2, 1, 4, BI_RGB, 0, 0, 0, 0, 0};
  EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
}

TEST(GdiBlit, DibsDrawnOntoDevices) {
  // A 3 x 2 24-bit bottom-up DIB: bottom row first in memory.
  std::vector<uint8_t> mem(40 + 2 * 12, 0);
  auto* info = reinterpret_cast<BITMAPINFO*>(mem.data());
  info->bmiHeader = BITMAPINFOHEADER{40, 3, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  uint8_t* bits = mem.data() + 40;
  const uint32_t top[3] = {0xFF0000, 0x00FF00, 0x0000FF}, bottom[3] = {0x111111, 0x222222, 0x333333};
  for (int x = 0; x < 3; ++x) {
    for (int i = 0; i < 3; ++i) {
      bits[3 * x + i] = (uint8_t)(bottom[x] >> (8 * i));
      bits[12 + 3 * x + i] = (uint8_t)(top[x] >> (8 * i));
    }
  }
  Surface s(8, 6, PixelKind::XRGB8888);
  ASSERT_EQ(SetDIBitsToDevice(s.dc, 1, 1, 3, 2, 0, 0, 0, 2, bits, info, DIB_RGB_COLORS), 2);
  for (int x = 0; x < 3; ++x) {
    EXPECT_EQ(s.Raw(1 + x, 1) & 0xFFFFFF, top[x]);
    EXPECT_EQ(s.Raw(1 + x, 2) & 0xFFFFFF, bottom[x]);
  }
  // Only the bottom DIB row handed over: it lands where the source rectangle puts it.
  Surface p(8, 6, PixelKind::XRGB8888);
  ASSERT_EQ(SetDIBitsToDevice(p.dc, 0, 0, 3, 2, 0, 0, 0, 1, bits, info, DIB_RGB_COLORS), 1);
  for (int x = 0; x < 3; ++x) {
    EXPECT_EQ(p.Raw(x, 0) & 0xFFFFFF, 0u);
    EXPECT_EQ(p.Raw(x, 1) & 0xFFFFFF, bottom[x]);
  }
  // Stretched to twice the size into a 5-6-5 picture.
  Surface t(6, 4, PixelKind::RGB565);
  ASSERT_EQ(StretchDIBits(t.dc, 0, 0, 6, 4, 0, 0, 3, 2, bits, info, DIB_RGB_COLORS, SRCCOPY), 2);
  EXPECT_EQ(t.Raw(0, 0), 0xF800u);
  EXPECT_EQ(t.Raw(3, 1), 0x07E0u);
  EXPECT_EQ(t.Raw(5, 3), 0x3186u);  // 0x333333 narrowed
}

TEST(GdiBlit, ScreenDepthDecidesCompatibleBitmapsAndCaps) {
  const struct {
    int bits;
    int numColors, sizePalette;
    bool palette;
  } cases[] = {{8, 256, 256, true}, {16, -1, 0, false}, {32, -1, 0, false}};
  for (const auto& c : cases) {
    Gdi_SetScreenBits(c.bits);
    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), c.bits);
    EXPECT_EQ(GetDeviceCaps(screen, PLANES), 1);
    EXPECT_EQ(GetDeviceCaps(screen, NUMCOLORS), c.numColors);
    EXPECT_EQ(GetDeviceCaps(screen, SIZEPALETTE), c.sizePalette);
    EXPECT_EQ((GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE) != 0, c.palette);
    EXPECT_EQ(GetDeviceCaps(screen, HORZRES), 1024);  // the headless desktop
    MemBitmap mem(screen, 4, 4);
    BITMAP bm{};
    GetObjectA(mem.bm, sizeof bm, &bm);
    EXPECT_EQ(bm.bmBitsPixel, c.bits);
    EXPECT_EQ(GetDeviceCaps(mem.dc, BITSPIXEL), c.bits);
    // Pure colours survive every depth.
    for (COLORREF col : {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 255), RGB(0, 0, 0)}) {
      SetPixel(mem.dc, 1, 1, col);
      EXPECT_EQ(GetPixel(mem.dc, 1, 1), col) << c.bits << " bits " << std::hex << col;
    }
    ReleaseDC(nullptr, screen);
  }
  Gdi_SetScreenBits(0);
  EXPECT_EQ(Gdi_ScreenBits(), 32);
}

TEST(GdiBlit, StaleAndWrongHandlesFailWithoutHarm) {
  Surface s(4, 4, PixelKind::RGB565);
  HDC gone = CreateCompatibleDC(nullptr);
  DeleteDC(gone);
  HBITMAP goneBm = CreateCompatibleBitmap(nullptr, 2, 2);
  DeleteObject(goneBm);
  HPEN pen = CreatePen(PS_SOLID, 1, 0);
  HDC asDc = (HDC)pen;  // a pen is not a DC
  HDC junk = (HDC)(uintptr_t)0x12345678;
  for (HDC bad : {gone, asDc, junk, (HDC) nullptr}) {
    EXPECT_FALSE(BitBlt(bad, 0, 0, 1, 1, s.dc, 0, 0, SRCCOPY));
    EXPECT_FALSE(BitBlt(s.dc, 0, 0, 1, 1, bad, 0, 0, SRCCOPY));
    EXPECT_FALSE(TextOutA(bad, 0, 0, "a", 1));
    EXPECT_FALSE(LineTo(bad, 1, 1));
    EXPECT_EQ(SelectObject(bad, pen), nullptr);
    EXPECT_EQ(SetTextColor(bad, 0), CLR_INVALID);
    EXPECT_EQ(GetPixel(bad, 0, 0), CLR_INVALID);
    EXPECT_FALSE(DeleteDC(bad));
  }
  EXPECT_EQ(SelectObject(s.dc, goneBm), nullptr);
  EXPECT_FALSE(DeleteObject(goneBm));
  EXPECT_EQ(GetObjectA(goneBm, sizeof(BITMAP), nullptr), 0);
  EXPECT_FALSE(DeleteObject((HGDIOBJ)s.dc));  // DCs go through DeleteDC
  DeleteObject(pen);
}

TEST(GdiBlit, ObjectsDeletedWhileSelectedLiveUntilDeselected) {
  HDC a = CreateCompatibleDC(nullptr), b = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateCompatibleBitmap(nullptr, 2, 2);
  HGDIOBJ first = SelectObject(a, bm);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(SelectObject(b, bm), nullptr);  // a bitmap lives in one DC at a time
  ASSERT_TRUE(DeleteObject(bm));
  EXPECT_NE(SetPixel(a, 1, 1, RGB(0, 255, 0)), CLR_INVALID);  // still drawable
  EXPECT_EQ(GetPixel(a, 1, 1), RGB(0, 255, 0));
  EXPECT_EQ(SelectObject(a, first), (HGDIOBJ)bm);
  EXPECT_EQ(GetObjectA(bm, sizeof(BITMAP), nullptr), 0);  // gone now
  // A DC deleted with a bitmap still in it releases the bitmap for other DCs.
  HBITMAP bm2 = CreateCompatibleBitmap(nullptr, 2, 2);
  SelectObject(a, bm2);
  DeleteDC(a);
  EXPECT_NE(SelectObject(b, bm2), nullptr);
  SelectObject(b, first);
  DeleteObject(bm2);
  // A font deleted while one DC holds it cannot be selected into another.
  HDC c = CreateCompatibleDC(nullptr);
  LOGFONTA lf{};
  lf.lfHeight = 12;
  HFONT font = CreateFontIndirectA(&lf);
  HGDIOBJ oldFont = SelectObject(b, font);
  ASSERT_TRUE(DeleteObject(font));
  EXPECT_EQ(SelectObject(c, font), nullptr);
  SIZE sz{};
  EXPECT_TRUE(GetTextExtentPoint32A(b, "ab", 2, &sz));  // still in use where it was
  EXPECT_EQ(sz.cx, 12);
  SelectObject(b, oldFont);
  EXPECT_EQ(SelectObject(c, font), nullptr);
  DeleteDC(c);
  DeleteDC(b);
}

namespace {
Surface* g_window = nullptr;
int g_released = 0;
HDC WindowDc(HWND) { return g_window->dc; }
int WindowRelease(HWND, HDC) { return ++g_released; }
}  // namespace

TEST(GdiBlit, WindowDcsComeFromTheWindowLayer) {
  Surface win(10, 10, PixelKind::XRGB8888);
  g_window = &win;
  HWND hwnd = (HWND)(uintptr_t)0x40;
  EXPECT_EQ(GetDC(hwnd), nullptr);  // no window layer yet
  Gdi_SetWindowDCHooks(WindowDc, WindowRelease);
  HDC dc = GetDC(hwnd);
  ASSERT_EQ(dc, win.dc);
  // The window layer gives origins and clips to child windows.
  POINT old{};
  SetViewportOrgEx(dc, 4, 4, &old);
  RECT clip{4, 4, 7, 7};
  Gdi_SetDCClip(dc, &clip);
  RECT r{0, 0, 100, 100};
  FillRect(dc, &r, (HBRUSH)GetStockObject(WHITE_BRUSH));
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x)
      EXPECT_EQ(win.Raw(x, y) & 0xFFFFFF, (x >= 4 && x < 7 && y >= 4 && y < 7) ? 0xFFFFFFu : 0u) << x << "," << y;
  EXPECT_EQ(ReleaseDC(hwnd, dc), 1);
  EXPECT_EQ(g_released, 1);
  Gdi_SetWindowDCHooks(nullptr, nullptr);
  g_window = nullptr;
}

TEST(GdiBlit, PixelDcsOverEveryDrawableFormat) {
  const struct {
    PixelKind kind;
    uint32_t red, white;  // raw values GDI writes
  } cases[] = {
      {PixelKind::RGB565, 0xF800, 0xFFFF},       {PixelKind::XRGB1555, 0x7C00, 0x7FFF},
      {PixelKind::ARGB1555, 0xFC00, 0xFFFF},     {PixelKind::ARGB4444, 0xFF00, 0xFFFF},
      {PixelKind::XRGB8888, 0xFF0000, 0xFFFFFF}, {PixelKind::ARGB8888, 0xFFFF0000, 0xFFFFFFFF},
      {PixelKind::RGB888, 0xFF0000, 0xFFFFFF},
  };
  for (const auto& c : cases) {
    Surface s(3, 2, c.kind);
    ASSERT_NE(s.dc, nullptr);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT r{0, 0, 2, 2};
    FillRect(s.dc, &r, red);
    SetPixel(s.dc, 2, 1, RGB(255, 255, 255));
    EXPECT_EQ(s.Raw(0, 0), c.red) << (int)c.kind;  // alpha formats are written opaque
    EXPECT_EQ(s.Raw(2, 1), c.white) << (int)c.kind;
    EXPECT_EQ(s.Raw(2, 0), 0u) << (int)c.kind;
    EXPECT_EQ(GetPixel(s.dc, 1, 1), RGB(255, 0, 0));
    DeleteObject(red);
  }
  // Formats that hold no colour have no DC.
  for (PixelKind k : {PixelKind::Z16, PixelKind::DuDv88, PixelKind::L6V5U5, PixelKind::Unknown}) {
    Surface s(2, 2, k == PixelKind::Unknown ? PixelKind::Z16 : k);
    PixelView v = s.view;
    v.kind = k;
    EXPECT_EQ(Gdi_CreatePixelDC(v), nullptr) << (int)k;
  }
  PixelView none{};
  EXPECT_EQ(Gdi_CreatePixelDC(none), nullptr);
}

TEST(GdiBlit, EightBitDcsMatchColoursThroughTheirPalette) {
  Surface s(4, 1, PixelKind::Pal8);
  const RGBQUAD pal[4] = {{0, 0, 0, 0}, {0, 0, 200, 0}, {0, 200, 0, 0}, {250, 250, 250, 0}};
  ASSERT_TRUE(Gdi_SetDCPalette(s.dc, pal, 4));
  const struct {
    COLORREF asked;
    uint8_t index;
    COLORREF got;
  } cases[] = {{RGB(255, 0, 0), 1, RGB(200, 0, 0)},
               {RGB(10, 180, 20), 2, RGB(0, 200, 0)},
               {RGB(255, 255, 255), 3, RGB(250, 250, 250)},
               {RGB(20, 20, 20), 0, RGB(0, 0, 0)}};
  int x = 0;
  for (const auto& c : cases) {
    SetPixel(s.dc, x, 0, c.asked);
    EXPECT_EQ(s.Raw(x, 0), c.index) << x;
    EXPECT_EQ(GetPixel(s.dc, x, 0), c.got) << x;
    ++x;
  }
  // Copies from true colour go through the same match; copies between 8-bit DCs with one palette
  // keep the indices.
  Surface t(4, 1, PixelKind::Pal8);
  Gdi_SetDCPalette(t.dc, pal, 4);
  ASSERT_TRUE(BitBlt(t.dc, 0, 0, 4, 1, s.dc, 0, 0, SRCCOPY));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(t.Raw(i, 0), s.Raw(i, 0));
}
