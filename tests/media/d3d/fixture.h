// The Direct3D wrapper on the headless host: a 640 × 480 main window, the log, and Direct3D set
// up in the window mode at the desktop depth the test asks for.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/log.h"
#include "media/d3d_state.h"
#include "platform/d3d/raster.h"
#include "platform/host/headless.h"
#include "platform/win/win.h"
#include "testkit/game_files.h"
#include "testkit/bmp.h"
#include "testkit/test_window.h"
#include "testkit/testdir.h"

class D3DWrapperTest : public testing::Test {
 protected:
  host::HeadlessHost host_;
  HWND window_ = nullptr;
  std::vector<IDDSurface*> held_;

  // Window, log and D3D_Init; no display mode yet.
  void Start(int bits) {
    window_ = testkit::OpenTestWindow(&host_, bits);
    ASSERT_NE(D3D_Init(window_, nullptr), nullptr);
  }
  // The whole start-up of the display: D3D_Init, then the window mode.
  void Open(int bits, uint32_t hardware = 1) {
    Start(bits);
    ASSERT_EQ(D3D_ChangeDisplayMode(0, 640, 480, (uint32_t)bits, hardware), 0);
    g_D3D = D3D_State();
    d3d::SetRenderThreads(g_D3D->device, 1);
  }
  void TearDown() override {
    for (IDDSurface* s : held_) s->Release();
    held_.clear();
    D3D_Term();
    g_D3D = nullptr;
    testkit::CloseTestWindow();
  }
  static std::string LogText() { return testkit::ReadLog(); }
  static bool Logged(const std::string& line) { return LogText().find(line + "\r\n") != std::string::npos; }
  // Writes a file below the program folder (folders made as needed).
  static void Put(const std::string& relative, const std::vector<uint8_t>& bytes) {
    testkit::PutGameFile(relative, bytes);
  }
  // A bitmap in the texture folder; returns the path the game would load it by.
  static std::string PutTexture(const std::string& name, int w, int h, int bits, const std::vector<uint32_t>& px) {
    testkit::BmpDesc desc;
    desc.width = w;
    desc.height = h;
    desc.bitCount = bits;
    if (bits <= 8)
      for (int i = 0; i < 256; ++i) desc.palette.push_back((uint32_t)(i * 0x010101));
    Put("texture/" + name, testkit::WriteBmp(desc, px));
    return ResolvePath(13, name.c_str());
  }
  static PixelKind KindOf(IDDSurface* s) {
    PixelView v;
    return s && s->surface && ddraw::SurfacePixels(s->surface, &v) ? v.kind : PixelKind::Unknown;
  }
};
