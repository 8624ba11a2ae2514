// The battle screen objects on the headless host: Direct3D in the window mode at a desktop depth,
// the main window, the frame bitmap, and the shared group, cache and sprite pool emptied after
// every test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "battle/screen/image_cache.h"
#include "battle/screen/screen_group.h"
#include "core/app_globals.h"
#include "core/files.h"
#include "media/d3d_state.h"
#include "media/sprite.h"
#include "platform/host/headless.h"
#include "platform/win/win.h"
#include "res/resources.h"
#include "testkit/bmp.h"
#include "testkit/frame_bitmap.h"
#include "testkit/game_files.h"
#include "testkit/test_window.h"
#include "testkit/testdir.h"
#include "ui/frame.h"
#include "ui/menu.h"

class ScreenTest : public testing::Test {
 protected:
  host::HeadlessHost host_;
  HWND window_ = nullptr;
  int bits_ = 32;

  void Open(int bits) {
    bits_ = bits;
    window_ = testkit::OpenTestWindow(&host_, bits);
    g_D3D = D3D_Init(window_, nullptr);
    ASSERT_NE(g_D3D, nullptr);
    ASSERT_EQ(D3D_ChangeDisplayMode(0, 640, 480, (uint32_t)bits, 1), S_OK);
    ASSERT_NE(g_D3D->device, nullptr);
    d3d::SetRenderThreads(g_D3D->device, 1);
    Res_RegisterAll();
    g_hWndMain = window_;
    ASSERT_TRUE(testkit::WriteFrameBitmap(testkit::GameDir()));
    std::filesystem::create_directories(testkit::GameDir() + "/sprite");
  }
  void TearDown() override {
    if (g_D3D) d3d::SetRecorder(g_D3D->device, nullptr);
    // The group never frees its elements: what a test left registered is deleted here.
    g_ScreenGroup.Resume();
    for (PtrArray* l = &g_ScreenGroup.lists[SCREEN_LIST_MENUS]; l->GetCount() > 0;)
      IMenu::Delete(static_cast<IMenu*>(l->Take(0)));
    for (PtrArray* l = &g_ScreenGroup.lists[SCREEN_LIST_FRAMES]; l->GetCount() > 0;)
      IFrame::Delete(static_cast<IFrame*>(l->Take(0)));
    g_ScreenGroup.Clear();
    g_ImageCache.Clear();
    ReleaseAllSprites();
    for (IFrame*& f : g_FrameSlots) f = nullptr;
    if (g_FrameBitmap) g_FrameBitmap->Release();
    g_FrameBitmap = nullptr;
    g_hWndMain = nullptr;
    D3D_Term();
    g_D3D = nullptr;
    testkit::CloseTestWindow();
  }

  // A camera under which a world point (x, y, 1) lands on the pixel (320 + 320 x, 240 - 240 y)
  // with w = 1, and a point at z 0 or less lies at or behind the eye.
  static void FlatCamera() {
    D3DState* s = D3D_State();
    Mat_Identity(&s->view);
    Mat_Identity(&s->projection);
    s->projection._34 = 1.0f;
    s->projection._44 = 0.0f;
  }
  static Vec3 WorldAt(double sx, double sy) { return Vec3((float)((sx - 320) / 320), (float)((240 - sy) / 240), 1.0f); }

  // A 24-bit picture below the program folder; pixels 0xRRGGBB, top row first.
  static void PutPicture(const std::string& relative, int w, int h, const std::vector<uint32_t>& px) {
    testkit::BmpDesc d;
    d.width = w;
    d.height = h;
    d.bitCount = 24;
    ASSERT_TRUE(testkit::PutGameFile(relative, testkit::WriteBmp(d, px)));
  }
  static std::vector<uint32_t> Gradient(int w, int h) {
    std::vector<uint32_t> px((size_t)w * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) px[(size_t)y * w + x] = (uint32_t)(((x * 8) & 0xF8) << 16 | ((y * 4) & 0xFC) << 8 | 0x40);
    return px;
  }

  static uint32_t Px(IDDSurface* s, int x, int y) {
    PixelView v;
    EXPECT_TRUE(ddraw::SurfacePixels(s->surface, &v));
    uint32_t p = 0;
    std::memcpy(&p, v.Row(y) + x * PixelKind_Bytes(v.kind), (size_t)PixelKind_Bytes(v.kind));
    return p;
  }
  // 0xRRGGBB of a pixel of a 565 or 8888 surface; 565 channels with their low bits zero, so a
  // colour that is exact in 565 reads back as itself.
  static uint32_t Rgb(IDDSurface* s, int x, int y) {
    PixelView v;
    EXPECT_TRUE(ddraw::SurfacePixels(s->surface, &v));
    const uint32_t p = Px(s, x, y);
    if (PixelKind_Bytes(v.kind) == 2) return ((p >> 11) & 31) << 19 | ((p >> 5) & 63) << 10 | (p & 31) << 3;
    return p & 0xFFFFFF;
  }
};
