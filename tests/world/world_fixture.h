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
