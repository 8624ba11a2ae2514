// A display for surface tests: the headless host, a 640 x 480 main window and DirectDraw in the
// window mode at the desktop depth the test asks for, with helpers for pixels and the log.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/log.h"
#include "media/surface.h"
#include "platform/host/headless.h"
#include "platform/win/win.h"
#include "testkit/game_files.h"
#include "testkit/test_window.h"
#include "testkit/testdir.h"

class SurfaceTest : public testing::Test {
 protected:
  host::HeadlessHost host_;
  HWND window_ = nullptr;
  std::vector<IDDSurface*> made_;

  void Open(int bits) {
    window_ = testkit::OpenTestWindow(&host_, bits, true);
    ASSERT_NE(DD_Init(window_, nullptr), nullptr);
    ASSERT_EQ(DD_ChangeDisplayMode(0, 640, 480, (uint32_t)bits, 0), S_OK);
    ClearLog();
  }
  void TearDown() override {
    for (IDDSurface* s : made_) s->Release();
    made_.clear();
    DD_Term();
    ddraw::TestFailModeChanges(0);
    DD_SetVectorLoops(1);
    testkit::CloseTestWindow();
  }

  IDDSurface* Make(int w, int h, uint32_t caps = 0) {
    IDDSurface* s = nullptr;
    EXPECT_EQ(DD_CreateSurface((uint32_t)w, (uint32_t)h, caps, &s), S_OK);
    if (s) made_.push_back(s);
    return s;
  }
  // A surface of an explicit layout (565, 555, 24- or 32-bit, 8-bit).
  IDDSurface* MakeKind(int w, int h, PixelKind kind) {
    auto* s = new IDDSurface();
    DDSURFACEDESC2 d = ddraw::DescribeSurface(w, h, kind, DDSCAPS_OFFSCREENPLAIN);
    EXPECT_EQ(s->CreateSurface(&d), S_OK);
    made_.push_back(s);
    return s;
  }
  static PixelView View(IDDSurface* s) {
    PixelView v;
    EXPECT_TRUE(ddraw::SurfacePixels(s->surface, &v));
    return v;
  }
  static uint32_t Px(IDDSurface* s, int x, int y) {
    PixelView v = View(s);
    uint32_t p = 0;
    std::memcpy(&p, v.Row(y) + x * PixelKind_Bytes(v.kind), (size_t)PixelKind_Bytes(v.kind));
    return p;
  }
  static void SetPx(IDDSurface* s, int x, int y, uint32_t p) {
    PixelView v = View(s);
    std::memcpy(v.Row(y) + x * PixelKind_Bytes(v.kind), &p, (size_t)PixelKind_Bytes(v.kind));
  }
  static void FillRaw(IDDSurface* s, uint32_t p) {
    PixelView v = View(s);
    for (int y = 0; y < v.height; ++y)
      for (int x = 0; x < v.width; ++x) SetPx(s, x, y, p);
  }
  // Every pixel tells where it came from: 1 + x + 64 * y (never 0, so never the black key).
  static void Pattern(IDDSurface* s) {
    PixelView v = View(s);
    for (int y = 0; y < v.height; ++y)
      for (int x = 0; x < v.width; ++x) SetPx(s, x, y, (uint32_t)(1 + x + 64 * y));
  }
  // Empties the log file, so that LogText shows only what follows.
  static void ClearLog() {
    RestartLog();
    std::ofstream(testkit::GameDir() + "/qlon.log", std::ios::binary | std::ios::trunc);
  }
  static std::string LogText() { return testkit::ReadLog(); }
};

// The same tests at 16 and 32 bits.
class SurfaceDepthTest : public SurfaceTest, public testing::WithParamInterface<int> {
 protected:
  void SetUp() override { Open(GetParam()); }
  int Bits() const { return GetParam(); }
  // A pure colour in the display format.
  uint32_t Colour(int r, int g, int b) const {
    if (Bits() == 16) return (uint32_t)((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
    return (uint32_t)(r << 16 | g << 8 | b);
  }
};
