// A DirectDraw object on the headless host with a small render target, its Z buffer, the
// Direct3D object and a device on the target.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/d3d/d3d.h"
#include "platform/d3d/raster.h"
#include "platform/host/headless.h"

namespace d3dtest {

// A made-up non-null handle to give SetCooperativeLevel; no real window stands behind it.
inline HWND FakeWindow() { return reinterpret_cast<HWND>(uintptr_t{0x1234}); }

// Holds the objects a test works with and releases them at its end. Tests call MakeDevice
// themselves, since size, format and thread count differ; until then dev_ and target_ are null.
class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.SetDesktopMode(1024, 768, 32);
    host::SetCurrent(&host_);
    ASSERT_EQ(DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&dd_), IID_IDirectDraw7, nullptr), DD_OK);
    ASSERT_EQ(dd_->SetCooperativeLevel(FakeWindow(), DDSCL_NORMAL), DD_OK);
    ASSERT_EQ(dd_->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&d3d_)), D3D_OK);
  }
  // Runs even when an assertion in SetUp stopped halfway, hence the null checks. The device goes
  // before the surfaces it draws to, then the two parent objects, and the host is withdrawn last.
  void TearDown() override {
    if (dev_) dev_->Release();
    for (IUnknown* s : made_) s->Release();
    if (d3d_) d3d_->Release();
    if (dd_) dd_->Release();
    host::SetCurrent(nullptr);
  }

  // The reference belongs to made_, so callers must not release the surface. A failed creation
  // marks the test as failed and returns null.
  IDirectDrawSurface7* Make(int w, int h, PixelKind kind, DWORD caps = DDSCAPS_OFFSCREENPLAIN) {
    DDSURFACEDESC2 d = ddraw::DescribeSurface(w, h, kind, caps);
    IDirectDrawSurface7* s = nullptr;
    EXPECT_EQ(dd_->CreateSurface(&d, &s, nullptr), DD_OK);
    if (s) made_.push_back(s);
    return s;
  }
  // A render target with an attached Z16 buffer.
  IDirectDrawSurface7* MakeTarget(int w, int h, PixelKind kind, bool withZ = true) {
    IDirectDrawSurface7* t = Make(w, h, kind, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_SYSTEMMEMORY);
    if (withZ) {
      IDirectDrawSurface7* z = Make(w, h, PixelKind::Z16, DDSCAPS_ZBUFFER | DDSCAPS_SYSTEMMEMORY);
      EXPECT_EQ(t->AddAttachedSurface(z), DD_OK);
    }
    return t;
  }
  // Overwrites dev_ without releasing it, so a test that makes a second device must release the
  // first. A failed assertion leaves just this method, not the calling test.
  void MakeDevice(int w, int h, PixelKind kind, const GUID& guid = IID_IDirect3DRGBDevice, int threads = 1) {
    target_ = MakeTarget(w, h, kind);
    ASSERT_EQ(d3d_->CreateDevice(guid, target_, &dev_), D3D_OK);
    d3d::SetRenderThreads(dev_, threads);
  }
  // The view points into the surface's own memory, so writing through it, as Fill does, changes
  // the surface.
  static PixelView View(IDirectDrawSurface7* s) {
    PixelView v;
    EXPECT_TRUE(ddraw::SurfacePixels(s, &v));
    return v;
  }
  static uint32_t Argb(IDirectDrawSurface7* s, int x, int y) {
    PixelView v = View(s);
    return d3d::UnpackPixel(v.kind, d3d::ReadRaw(v, x, y));
  }
  static uint32_t Rgb(IDirectDrawSurface7* s, int x, int y) { return Argb(s, x, y) & 0xFFFFFF; }
  static void Fill(IDirectDrawSurface7* s, uint32_t argb) {
    PixelView v = View(s);
    for (int y = 0; y < v.height; ++y)
      for (int x = 0; x < v.width; ++x) d3d::WriteRaw(v, x, y, d3d::PackPixel(v.kind, argb));
  }
  // Returns the raw stored depth, 0 to 65535 for Z16, from the buffer attached to target_, even if
  // the device currently renders elsewhere.
  uint32_t Depth(int x, int y) { return d3d::ReadRaw(View(ddraw::AttachedZBuffer(target_)), x, y); }

  host::HeadlessHost host_;
  IDirectDraw7* dd_ = nullptr;
  IDirect3D7* d3d_ = nullptr;
  IDirect3DDevice7* dev_ = nullptr;
  IDirectDrawSurface7* target_ = nullptr;
  std::vector<IUnknown*> made_;
};

}  // namespace d3dtest
