// The world tests' display: the Direct3D wrapper's fixture plus model and map files written
// through the writers, the demo world, and one field-style frame of a map.
#pragma once

#include <string>
#include <vector>

#include "tests/media/d3d/fixture.h"
#include "testkit/map_writer.h"
#include "testkit/model_writer.h"
#include "testkit/world_demo.h"
#include "world/map.h"

class WorldTest : public D3DWrapperTest {
 protected:
  IDDSurface* small_ = nullptr;

  void TearDown() override {
    if (small_) {
      if (g_D3D && g_D3D->device) g_D3D->device->SetRenderTarget(g_D3D->dd->backBuffer->surface, 0);
      small_->Release();
      small_ = nullptr;
    }
    D3DWrapperTest::TearDown();
  }
  // Renders into a 64 × 64 surface of the display's format with its own z-buffer from now on,
  // with an identity world, view and projection, so that x and y from -1 to 1 span the target.
  void UseSmallTarget() {
    ASSERT_EQ(DD_CreateSurface(64, 64, DDSCAPS_3DDEVICE, &small_), S_OK);
    DDSURFACEDESC2 zd = ddraw::DescribeSurface(64, 64, PixelKind::Z16, DDSCAPS_ZBUFFER);
    IDirectDrawSurface7* z = nullptr;
    ASSERT_EQ(g_D3D->dd->directDraw->CreateSurface(&zd, &z, nullptr), DD_OK);
    ASSERT_EQ(small_->surface->AddAttachedSurface(z), DD_OK);
    z->Release();
    ASSERT_EQ(g_D3D->device->SetRenderTarget(small_->surface, 0), D3D_OK);
    D3DVIEWPORT7 vp{0, 0, 64, 64, 0, 1};
    ASSERT_EQ(g_D3D->device->SetViewport(&vp), D3D_OK);
    D3DMATRIX id;
    Mat_Identity(&id);
    for (D3DTRANSFORMSTATETYPE t : {D3DTRANSFORMSTATE_WORLD, D3DTRANSFORMSTATE_VIEW, D3DTRANSFORMSTATE_PROJECTION})
      g_D3D->device->SetTransform(t, &id);
    g_D3D->device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    g_D3D->device->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
  }
  // 0xRRGGBB of a pixel of the small target.
  uint32_t SmallPixel(int x, int y) {
    PixelView v;
    d3d::FlushDevice(g_D3D->device);
    if (!ddraw::SurfacePixels(small_->surface, &v)) return 0xDEADBEEF;
    return d3d::UnpackPixel(v.kind, d3d::ReadRaw(v, x, y)) & 0xFFFFFF;
  }
  // Clears the small target to a colour and its depth to 1.
  void ClearSmall(uint32_t rgb) {
    g_D3D->device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u | rgb, 1.0f, 0);
  }
  // Starts the log afresh, so that later checks see only what follows.
  static void MarkLog() {
    RestartLog();
    WriteLog("--");
  }
  static void PutModel(const std::string& name, const testkit::ModelWriter& w) { Put("model/" + name, w.Build()); }
  static std::string PutMap(const std::string& name, const testkit::MapWriter& w) {
    Put("map/" + name + ".map", w.Build());
    return ResolvePath(PATH_MAP, name.c_str());
  }
  // A solid-colour 24-bit texture (rgb 0xRRGGBB) of the size in the folder ("texture" or "model").
  static void PutSolid(const std::string& folder, const std::string& name, int w, int h, uint32_t rgb) {
    testkit::BmpDesc d;
    d.width = w;
    d.height = h;
    Put(folder + "/" + name, testkit::WriteBmp(d, std::vector<uint32_t>((size_t)w * h, rgb)));
  }
  // A 2 × 1 picture: its left and right texels (0xRRGGBB).
  static void PutTwoTexels(const std::string& path, uint32_t left, uint32_t right) {
    testkit::BmpDesc d;
    d.width = 2;
    d.height = 1;
    Put(path, testkit::WriteBmp(d, {left, right}));
  }
  // The field's set-up of one frame of the map: states, camera, water switches and scroll.
  static void FieldFrame(IMap* map, int reflect, int bump, const Vec3& at, float yaw) {
    D3D_BeginScene();
    D3D_Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF304060u, 1.0f, 0);
    testkit::ApplyFieldStates();
    testkit::SetFieldCamera(at, yaw, 0.5235988f, 40.0f);
    map->SetWaterScroll(0, -0.3f);
    map->SetWaterReflect(reflect);
    map->SetWaterBump(bump);
    map->Render(1.0f, 1);
    D3D_EndScene();
  }
  // The water texture the field would give the map for the switches: the bump map of wave01
  // when both are on, else wave02.
  static IDDSurface* FieldWaterTexture(int reflect, int bump) {
    IDDSurface* t = nullptr;
    if (reflect && bump) D3D_LoadEnvBump(ResolvePath(PATH_TEXTURE, "wave01.bmp"), &t);
    else D3D_LoadTexture(ResolvePath(PATH_TEXTURE, "wave02.bmp"), &t);
    return t;
  }
};
