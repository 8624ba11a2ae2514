// Terrain maps on the display: the load into textures, buffers, models and water targets, the
// placed models' order and matrices, lighting, the frame's saved states, the water set-ups and the
// reflection on the recorder, and pixels of keyed materials and water on small targets.
#include <cmath>

#include "tests/world/world_fixture.h"

namespace {

using testkit::MapWriter;
using testkit::ModelWriter;
using Call = d3d::RecordedCall;

// Adds a call recorder to the world fixture. A test switches recording on around one load or draw
// and then searches the list for the device calls it expects or forbids.
class MapDeviceTest : public WorldTest {
 protected:
  std::vector<Call> log_;
  void Record() {
    // Each recording starts empty, so counts never include calls from an earlier one.
    log_.clear();
    d3d::SetRecorder(g_D3D->device, &log_);
  }
  // Detaching also keeps the device from writing to the list while a test goes through it or after
  // the fixture is gone.
  void StopRecording() { d3d::SetRecorder(g_D3D->device, nullptr); }
  int Count(Call::Kind kind) const {
    int n = 0;
    for (const Call& c : log_) n += c.kind == kind;
    return n;
  }
  // A map of w × h cells of grass at height 0 with a pool of water over the cells of `wet`.
  static MapWriter Pool(int w, int h, const std::vector<std::pair<int, int>>& wet) {
    MapWriter m(w, h);
    m.Material("g.bmp");
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) m.Cell(c, r).Top(1, 0, 8, 8);
    for (auto [c, r] : wet) {
      m.Cell(c, r).Top(1, -1, 8, 8);
      m.Cell(c, r).waterFlag = 1;
    }
    m.waterHeight = -0.5f;
    return m;
  }
};

// Also asks for the water texture, which is set from outside through SetWaterTexture and must be
// dropped with the rest.
bool MapEmpty(const IMap& m) {
  return !m.modelSlots && !m.materials && !m.instances && !m.heightCopy && !m.cells && !m.water && m.width == 0 &&
         !m.waterTexture;
}

// Follows one demo map through everything the load creates on the device, then loads it a second
// time and releases it.
TEST_F(MapDeviceTest, LoadBuildsTexturesBuffersModelsAndWaterTargets) {
  Open(32);
  ASSERT_TRUE(testkit::PutWorldDemo());
  IMap map;
  ASSERT_EQ(map.Load(ResolvePath(PATH_MAP, testkit::kDemoSmallMap), 0, 0.0f), 1) << LogText();
  EXPECT_EQ(map.width, 8);
  EXPECT_EQ(map.materialCount, 5);
  // Index 0 is the built-in default material. It has neither picture nor faces, so the loop below
  // starts at 1.
  EXPECT_EQ(map.materials[0].texture, nullptr);
  EXPECT_EQ(map.materials[0].vertexBuffer, nullptr);
  for (int i = 1; i < 5; ++i) {
    const MapMaterial& m = map.materials[i];
    ASSERT_NE(m.texture, nullptr);
    // Starts at 1 so that a call which leaves the value untouched fails the comparison with 0.
    uint32_t key = 1;
    m.texture->GetColorKey(&key);
    EXPECT_EQ(key, 0u);
    ASSERT_NE(m.vertexBuffer, nullptr) << i;
    D3DVERTEXBUFFERDESC d{};
    m.vertexBuffer->GetVertexBufferDesc(&d);
    EXPECT_EQ(d.dwNumVertices, (DWORD)m.vertexCount);
    EXPECT_EQ(d.dwFVF, (DWORD)MAPVERTEX_FVF);
    EXPECT_TRUE(d.dwCaps & D3DVBCAPS_OPTIMIZED);
    // Each face adds two triangles, so a count that is no multiple of 6 would mean a face was cut
    // apart.
    EXPECT_EQ(m.vertexCount % 6, 0);
  }
  EXPECT_EQ(map.materials[4].flags, 1);  // the lattice is keyed
  ASSERT_EQ(map.modelSlotCount, 2);
  EXPECT_EQ(map.modelSlots[0].id, 1);
  EXPECT_EQ(map.modelSlots[1].id, 2);
  EXPECT_EQ(map.modelSlots[0].blendMode, 1);
  EXPECT_EQ(map.modelSlots[0].faceCameraYaw, 1);
  EXPECT_EQ(map.modelSlots[1].blendMode, 2);
  EXPECT_EQ(map.modelSlots[1].optimized, 1);
  ASSERT_EQ(map.instanceCount, 4);
  // The four instances are grouped by model: two of model 1, then two of model 2.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(map.instances[i].model->id, i < 2 ? 1 : 2);
  ASSERT_NE(map.water, nullptr);
  ASSERT_NE(map.water->target, nullptr);
  EXPECT_EQ(map.water->target->width, 512u);
  EXPECT_EQ(map.water->texture->height, 512u);
  EXPECT_NE(ddraw::AttachedZBuffer(map.water->target->surface), nullptr);
  // The target takes the display's format; the tests opened with 16 bits get RGB565.
  EXPECT_EQ(KindOf(map.water->texture), PixelKind::XRGB8888);
  // Loading again releases the old contents first; Release leaves an empty, usable map.
  ASSERT_EQ(map.Load(ResolvePath(PATH_MAP, testkit::kDemoSmallMap), 0, 0.0f), 1);
  map.Release();
  EXPECT_TRUE(MapEmpty(map));
  // Release does not hide the map: it can be loaded again and drawn without setting the flag.
  EXPECT_EQ(map.drawFlag, 1);
}

// A model's id is its slot number, or 0 if it failed to load. The cells' slots 2, 3, 1, 4, 1 give
// ids 0, 3, 1, 0, 1, and the sorted order is 1, 1, 3, 0, 0: zeros go last although they are the
// smallest. One missing or refused model does not fail the load.
TEST_F(MapDeviceTest, InstancesSortByModelWithFailedModelsLast) {
  Open(16);
  PutModel("a.m", testkit::SquareModel());
  PutModel("c.m", testkit::SquareModel());
  MapWriter w(5, 1);
  w.Model("a.m", 7).Model("missing.m").Model("c.m", 4).Model("..\\..\\a.m");
  const int slots[5] = {2, 3, 1, 4, 1};
  for (int c = 0; c < 5; ++c) w.Cell(c, 0).modelSlot = slots[c];
  IMap map;
  ASSERT_EQ(map.Load(PutMap("i", w).c_str(), 0, 0.0f), 1) << LogText();
  ASSERT_EQ(map.instanceCount, 5);
  const int ids[5] = {1, 1, 3, 0, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(map.instances[i].model->id, ids[i]) << i;
  // The instances of one model keep the cells' order; a failed model's slot stays empty.
  EXPECT_EQ(map.instances[0].position.x, 2.5f);
  EXPECT_EQ(map.instances[1].position.x, 4.5f);
  EXPECT_EQ(map.modelSlots[1].vertexCount, 0);
  EXPECT_EQ(map.modelSlots[0].blendMode, 0);  // 7 is no blend mode
  EXPECT_EQ(map.modelSlots[2].blendMode, 4);
  EXPECT_TRUE(Logged("IMap::Load: blend mode 7 of model 1 taken as 0: \"" + std::string(ResolvePath(PATH_MAP, "i")) + "\""))
      << LogText();
  EXPECT_TRUE(Logged("Refused data file name: ..\\..\\a.m"));
}

// Checks the stored position, angle and scale and the matrix made from them at load time. The
// first case has a heading of its own, the other two leave it to the camera.
TEST_F(MapDeviceTest, InstanceMatricesWithAndWithoutFacingTheCamera) {
  Open(32);
  ModelWriter sq = testkit::SquareModel();
  PutModel("s.m", sq);
  const float angle = 0.5f;
  struct Case {
    int faceYaw, facePitch;
  } cases[] = {{0, 0}, {1, 0}, {1, 1}};
  for (const Case& c : cases) {
    MapWriter w(3, 3);
    w.Model("s.m", 0, c.faceYaw, c.facePitch);
    testkit::MapCellSpec& cell = w.Cell(1, 2);
    cell.modelSlot = 1;
    // Only corner 1 is raised, so the height of 0.25 shows which corner the model stands on.
    cell.Heights(0, 0.25f, 0, 0);
    cell.modelOffset[0] = 0.1f, cell.modelOffset[2] = 0.2f;
    cell.modelAngle[1] = 90;
    cell.modelScale = 2;
    IMap map;
    ASSERT_EQ(map.Load(PutMap("m", w).c_str(), 0, angle), 1) << LogText();
    ASSERT_EQ(map.instanceCount, 1);
    const MapModelInstance& in = map.instances[0];
    // The cell's centre at the height of corner 1, not turned by the angle here.
    EXPECT_NEAR(in.position.x, 1.6f, 1e-6);
    EXPECT_NEAR(in.position.y, 0.25f, 1e-6);
    EXPECT_NEAR(in.position.z, -2.3f, 1e-6);
    // Degrees in the file become radians with the sign turned round: 90 gives -pi/2.
    EXPECT_NEAR(in.rotation[1], -1.5707964f, 1e-6);
    EXPECT_EQ(in.scale, 2.0f);
    // Sending the unit x vector through the matrix tests scale, turn and translation at once: less
    // the position, the result has length 2.
    Vec3 x(1, 0, 0), out;
    D3D_TransformCoord(&out, &x, &in.world);
    // Turned about y by the model's angle (x goes to +z), or back by the map's angle when the
    // orientation is left to the camera.
    Vec3 want = c.faceYaw ? Vec3(2 * std::cos(angle), 0, 2 * std::sin(angle)) : Vec3(0, 0, 2);
    EXPECT_NEAR(out.x, in.position.x + want.x, 1e-5) << c.faceYaw;
    EXPECT_NEAR(out.y, in.position.y + want.y, 1e-5) << c.faceYaw;
    EXPECT_NEAR(out.z, in.position.z + want.z, 1e-5) << c.faceYaw;
  }
}

// The matrix for facing models depends on the camera, so it is checked in the recorded calls of a
// draw and not in the instance.
TEST_F(MapDeviceTest, FacingModelsTurnToTheCameraWhenDrawn) {
  Open(32);
  PutModel("s.m", testkit::SquareModel());
  // Camera on the -z side, raised by 45 degrees: d = (0, 10, -10).
  for (int pitchToo = 0; pitchToo < 2; ++pitchToo) {
    MapWriter w(1, 1);
    w.Model("s.m", 0, 1, pitchToo);
    w.Cell(0, 0).modelSlot = 1;
    IMap map;
    ASSERT_EQ(map.Load(PutMap("f", w).c_str(), 0, 0.0f), 1);
    Vec3 eye(0.5f, 10, -10.5f), at(0.5f, 0, -0.5f), up(0, 1, 0);
    D3D_SetCamera(&eye, &at, &up);
    D3DMATRIX id;
    Mat_Identity(&id);
    D3D_SetTransform(D3DTRANSFORMSTATE_WORLD, &id);
    Record();
    ASSERT_EQ(map.Render(1.0f, 1), 1);
    StopRecording();
    const D3DMATRIX* drawn = nullptr;
    // Looks for a world matrix that is followed by a model draw before the next transform of any
    // kind. That ties the matrix to the draw that used it; matrices set for the terrain or
    // restored at the end are passed over.
    for (size_t i = 0; i < log_.size(); ++i)
      if (log_[i].kind == Call::kTransform && log_[i].a == D3DTRANSFORMSTATE_WORLD && i + 1 < log_.size())
        for (size_t j = i + 1; j < log_.size() && log_[j].kind != Call::kTransform; ++j)
          if (log_[j].kind == Call::kDraw && log_[j].fvf == D3DFVF_LVERTEX) drawn = &log_[i].matrix;
    // The pointer is used below, so a missing draw ends the test here.
    ASSERT_NE(drawn, nullptr);
    // yawB = -atan2(-10, 0) - pi/2 = 0: the square keeps its heading; with the pitch it tilts by
    // atan2(10, 10) = 45 degrees about x, so its +z edge rises.
    Vec3 z(0, 0, 1), out;
    D3D_TransformCoord(&out, &z, drawn);
    // x stays at the cell's centre in both cases, which shows that no yaw was added.
    EXPECT_NEAR(out.x, 0.5f, 1e-5);
    EXPECT_NEAR(out.y, pitchToo ? -std::sin(0.7853982f) : 0.0f, 1e-5) << pitchToo;
  }
}

// Loads with the lighting argument on, once for each value of the header's light switch, and then
// without the argument.
TEST_F(MapDeviceTest, SetLightingFollowsTheHeader) {
  Open(16);
  for (int on : {1, 0}) {
    MapWriter w(1, 1);
    w.lightOn = on;
    w.ambient[0] = 1.0f, w.ambient[1] = 0.5f, w.ambient[2] = 0.25f;
    std::string path = PutMap("l", w);
    IMap map;
    Record();
    ASSERT_EQ(map.Load(path.c_str(), 1, 0.0f), 1);
    StopRecording();
    // Parts are truncated: 0.5 × 255 = 127.5 gives 0x7F, and 0.25 gives 0x3F. The ambient colour
    // is set even if the light is off.
    EXPECT_EQ(g_D3D->ambient, 0xFFFF7F3Fu);
    int lights = 0, enables = 0;
    // 9 is neither on nor off, so the test fails if the light is never switched.
    DWORD lastEnable = 9;
    bool lighting = false;
    for (const Call& c : log_) {
      if (c.kind == Call::kLight) {
        ++lights;
        EXPECT_EQ(c.light.dvAttenuation0, 1.0f);
      }
      if (c.kind == Call::kLightEnable) {
        ++enables;
        lastEnable = c.b;
      }
      if (c.kind == Call::kRenderState && c.a == D3DRENDERSTATE_LIGHTING) lighting = c.b == 1;
    }
    // The light itself is sent only if the header has it on, but the enable call comes either way,
    // so that a light left on by an earlier map goes out.
    EXPECT_EQ(lights, on);
    EXPECT_GE(enables, 1);
    EXPECT_EQ(lastEnable, (DWORD)on);  // light 0 ends switched by the header's word
    // Direct3D's lighting state is on in both cases, as the ambient colour needs it.
    EXPECT_TRUE(lighting);
    // Without the lighting argument the load leaves the device's lights alone.
    Record();
    ASSERT_EQ(map.Load(path.c_str(), 0, 0.0f), 1);
    StopRecording();
    EXPECT_EQ(Count(Call::kLightEnable), 0);
  }
}

// Each way of drawing nothing must return 0 and make no device call for a draw or a target switch.
// The null and empty arguments and the ways of destroying a map are checked on the same object.
TEST_F(MapDeviceTest, RenderDrawsNothingWhenHiddenEmptyOrUnscaled) {
  Open(32);
  PutSolid("texture", "g.bmp", 8, 8, 0x00FF00);
  std::string path = PutMap("p", Pool(2, 2, {{0, 0}}));
  // Made with new because SafeDeleteMap deletes it at the end.
  IMap* map = new IMap();
  Record();
  EXPECT_EQ(map->Render(1.0f, 1), 0);  // not loaded
  ASSERT_EQ(map->Load(path.c_str(), 0, 0.0f), 1);
  map->SetDrawFlag(0);
  EXPECT_EQ(map->GetDrawFlag(), 0);
  // Reflections are on, so a pass that was not skipped would show up as a target switch.
  map->SetWaterReflect(1);
  EXPECT_EQ(map->Render(1.0f, 1), 0);
  map->SetDrawFlag(1);
  EXPECT_EQ(map->Render(0.0f, 1), 0);
  StopRecording();
  EXPECT_EQ(Count(Call::kDraw), 0);
  EXPECT_EQ(Count(Call::kRenderTarget), 0);
  // A hidden map also skips its reflection when asked directly.
  map->SetDrawFlag(0);
  D3DMATRIX world;
  Mat_Identity(&world);
  D3DVIEWPORT7 vp{0, 0, 640, 480, 0, 1};
  Record();
  map->RenderReflection(&world, &vp);
  StopRecording();
  EXPECT_EQ(Count(Call::kRenderTarget), 0);
  // A null or empty path changes nothing.
  EXPECT_EQ(map->Load(nullptr, 0, 0), 0);
  EXPECT_EQ(map->Load("", 0, 0), 0);
  // A path that cannot name a file is refused before the old map is released. A file that is
  // missing or broken, in contrast, leaves the map empty.
  EXPECT_EQ(map->width, 2);
  IMap::Delete(nullptr);
  SafeDeleteMap(&map);
  EXPECT_EQ(map, nullptr);
  // The first call has set the pointer to null; a second one must do nothing.
  SafeDeleteMap(&map);
  IMap stack;
  ASSERT_EQ(stack.Load(path.c_str(), 0, 0.0f), 1);
  // The compiler runs the destructor again at the end of the scope, so a map that has been
  // destroyed has to be empty enough to be destroyed twice.
  stack.DeletingDtor(0);  // destroyed in place, memory kept
  EXPECT_TRUE(MapEmpty(stack));
}

// The caller's states are set to values that the drawing has to change, among them z writes off
// and colour keying on. Each must be back after a frame with reflection, terrain and water.
TEST_F(MapDeviceTest, RenderRestoresWhatItChanges) {
  Open(32);
  PutSolid("texture", "g.bmp", 8, 8, 0x00FF00);
  IMap map;
  ASSERT_EQ(map.Load(PutMap("p", Pool(2, 2, {{0, 0}})).c_str(), 0, 0.0f), 1);
  D3DMATERIAL7 mat{};
  // The value marks the caller's material, so it can be recognised after the draw.
  mat.dcvEmissive = {0.25f, 0, 0, 0};
  D3D_SetMaterial(&mat);
  D3DMATRIX world;
  Mat_Translation(&world, 1, 2, 3);
  D3D_SetTransform(D3DTRANSFORMSTATE_WORLD, &world);
  D3D_SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 0);
  D3D_SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, 1);
  D3D_SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
  D3D_SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
  map.SetWaterReflect(1);
  Record();
  ASSERT_EQ(map.Render(1.0f, 1), 1);
  StopRecording();
  // Terrain drawn with z writes on and the caller's filters on both stages.
  bool zOn = false;
  // Restored states alone would also be found if nothing had been changed. These two prove that
  // the draw did set z writes and did copy the filter to stage 1.
  DWORD stage1Mag = 0;
  for (const Call& c : log_) {
    if (c.kind == Call::kRenderState && c.a == D3DRENDERSTATE_ZWRITEENABLE && c.b == 1) zOn = true;
    if (c.kind == Call::kStageState && c.a == 1 && c.b == D3DTSS_MAGFILTER) stage1Mag = c.c;
  }
  EXPECT_TRUE(zOn);
  EXPECT_EQ(stage1Mag, (DWORD)D3DTFG_POINT);
  // A value none of the states takes, in case the read fails without writing.
  DWORD v = 9;
  D3D_GetRenderState(D3DRENDERSTATE_ZWRITEENABLE, &v);
  EXPECT_EQ(v, 0u);
  D3D_GetRenderState(D3DRENDERSTATE_COLORKEYENABLE, &v);
  EXPECT_EQ(v, 1u);
  g_D3D->device->GetTextureStageState(0, D3DTSS_MAGFILTER, &v);
  EXPECT_EQ(v, (DWORD)D3DTFG_POINT);
  g_D3D->device->GetTextureStageState(0, D3DTSS_MINFILTER, &v);
  EXPECT_EQ(v, (DWORD)D3DTFN_LINEAR);
  D3DMATRIX now;
  D3D_GetTransform(D3DTRANSFORMSTATE_WORLD, &now);
  EXPECT_EQ(memcmp(&now, &world, sizeof now), 0);
  EXPECT_EQ(g_D3D->material.dcvEmissive.r, 0.25f);
  IDirectDrawSurface7* t = nullptr;
  g_D3D->device->GetTexture(0, &t);
  // No texture may stay bound, since the device would keep a reference to a surface of the map.
  EXPECT_EQ(t, nullptr);
  IDirectDrawSurface7* target = nullptr;
  g_D3D->device->GetRenderTarget(&target);
  EXPECT_EQ(target, g_D3D->dd->backBuffer->surface);
  // GetRenderTarget adds a reference, which has to be given back.
  if (target) target->Release();
}

// The stage set-up of the water draw: stage 0's texture and coordinate pair, stage 1's texture.
struct WaterSetup {
  IDirectDrawSurface7* stage0 = nullptr;
  DWORD pair0 = 99;
  IDirectDrawSurface7* stage1 = nullptr;
  DWORD colourOp0 = 0;
};

// Finds the last draw in the water's vertex format, goes back to the last time colour keying was
// switched off before it, and replays the texture and stage calls in between. Later calls
// overwrite earlier ones, so the result is what the device held at the draw. The terrain's calls
// come before the start and do not count.
WaterSetup SetupOfWaterDraw(const std::vector<Call>& log) {
  size_t start = 0, draw = 0;
  for (size_t i = 0; i < log.size(); ++i)
    if (log[i].kind == Call::kDraw && log[i].fvf == LVERTEX2_FVF) draw = i;
  for (size_t i = 0; i < draw; ++i)
    if (log[i].kind == Call::kRenderState && log[i].a == D3DRENDERSTATE_COLORKEYENABLE && log[i].b == 0) start = i;
  WaterSetup s;
  for (size_t i = start; i < draw; ++i) {
    const Call& c = log[i];
    // A call that sets no texture is replayed too, so a stage that was cleared ends as null.
    if (c.kind == Call::kTexture) (c.a == 0 ? s.stage0 : s.stage1) = c.surface;
    if (c.kind == Call::kStageState && c.a == 0 && c.b == D3DTSS_TEXCOORDINDEX) s.pair0 = c.c;
    if (c.kind == Call::kStageState && c.a == 0 && c.b == D3DTSS_COLOROP) s.colourOp0 = c.c;
  }
  return s;
}

// Bump mapping needs reflection, the bump switch, a bump map and two stages. With an ordinary
// texture and two stages the reflection and the wave are layered, whatever the bump switch says.
// Everything else falls back to the wave alone, also a bump map whose switch is off.
TEST_F(MapDeviceTest, WaterSetUpsFromTheSwitchesTextureAndStages) {
  Open(16);
  ASSERT_TRUE(testkit::PutWorldDemo());
  PutSolid("texture", "g.bmp", 8, 8, 0x00FF00);
  enum Kind { kBump, kTwoLayers, kWaveOnly };
  struct Case {
    int reflect, bump;
    bool bumpMap;
    int stages;
    Kind want;
  } cases[] = {
      {1, 1, true, 2, kBump},      {1, 0, false, 2, kTwoLayers}, {1, 1, false, 2, kTwoLayers},
      {1, 0, false, 1, kWaveOnly}, {0, 0, false, 2, kWaveOnly},  {1, 0, true, 2, kWaveOnly},
      {0, 1, true, 2, kWaveOnly},
  };
  const WORD stages = g_D3D->caps.wMaxTextureBlendStages;
  for (const Case& c : cases) {
    IMap map;
    ASSERT_EQ(map.Load(PutMap("p", Pool(3, 3, {{1, 1}})).c_str(), 0, 0.0f), 1);
    IDDSurface* wave = nullptr;
    if (c.bumpMap) ASSERT_EQ(D3D_LoadEnvBump(ResolvePath(PATH_TEXTURE, "wave01.bmp"), &wave), 0);
    else ASSERT_EQ(D3D_LoadTexture(ResolvePath(PATH_TEXTURE, "wave02.bmp"), &wave), S_OK);
    map.SetWaterTexture(wave);
    EXPECT_EQ(map.GetWaterTexture(), wave);
    // The limit is lowered only for the draw, so that loading the map and its textures works with
    // the real one.
    g_D3D->caps.wMaxTextureBlendStages = (WORD)c.stages;
    map.SetWaterReflect(c.reflect);
    map.SetWaterBump(c.bump);
    Record();
    ASSERT_EQ(map.Render(1.0f, 1), 1);
    StopRecording();
    g_D3D->caps.wMaxTextureBlendStages = stages;
    const WaterSetup s = SetupOfWaterDraw(log_);
    const std::string what = std::to_string(c.reflect) + std::to_string(c.bump) + std::to_string(c.bumpMap) +
                             std::to_string(c.stages);
    // Read from the map itself, because each load makes its own target.
    IDirectDrawSurface7* reflection = map.water->texture->surface;
    switch (c.want) {
      case kBump:
        EXPECT_EQ(s.stage0, wave->surface) << what;
        EXPECT_EQ(s.pair0, 1u) << what;
        EXPECT_EQ(s.colourOp0, (DWORD)D3DTOP_BUMPENVMAP) << what;
        EXPECT_EQ(s.stage1, reflection) << what;
        break;
      case kTwoLayers:
        EXPECT_EQ(s.stage0, reflection) << what;
        EXPECT_EQ(s.pair0, 0u) << what;
        EXPECT_EQ(s.stage1, wave->surface) << what;
        break;
      case kWaveOnly:
        EXPECT_EQ(s.stage0, wave->surface) << what;
        EXPECT_EQ(s.pair0, 1u) << what;
        EXPECT_EQ(s.stage1, nullptr) << what;
        break;
    }
    // The reflection pass runs exactly when reflections are on.
    EXPECT_EQ(Count(Call::kRenderTarget), c.reflect ? 2 : 0) << what;
  }
}

// The level of -2 lies under the pool's ground at -1, so the load builds no water and the switch
// has nothing to reflect. The one draw is the terrain.
TEST_F(MapDeviceTest, NoWaterMeansNoReflectionPass) {
  Open(32);
  PutSolid("texture", "g.bmp", 8, 8, 0x00FF00);
  MapWriter w = Pool(2, 2, {{0, 0}});
  w.waterHeight = -2;
  IMap map;
  ASSERT_EQ(map.Load(PutMap("p", w).c_str(), 0, 0.0f), 1);
  EXPECT_EQ(map.water, nullptr);
  map.SetWaterReflect(1);
  Record();
  ASSERT_EQ(map.Render(1.0f, 1), 1);
  StopRecording();
  EXPECT_EQ(Count(Call::kRenderTarget), 0);
  EXPECT_EQ(Count(Call::kDraw), 1);
}

// With the mirror on, the reflection is drawn from a mirrored camera and its picture is read
// upside down. With it off, neither happens.
TEST_F(MapDeviceTest, MirrorMovesTheCameraAndFlipsTheReflectionCoordinates) {
  Open(32);
  PutSolid("texture", "g.bmp", 8, 8, 0x00FF00);
  for (int mirror : {0, 1}) {
    MapWriter w = Pool(3, 3, {{1, 1}});
    w.mirror = mirror;
    IMap map;
    ASSERT_EQ(map.Load(PutMap("p", w).c_str(), 0, 0.0f), 1);
    testkit::ApplyFieldStates();
    testkit::SetFieldCamera(Vec3(1.5f, 0, -1.5f), 4.0f, 0.5f, 40);
    const Vec3 eye = g_D3D->eye;
    map.SetWaterReflect(1);
    Record();
    ASSERT_EQ(map.Render(1.0f, 1), 1);
    StopRecording();
    // View changes between the switch to the target and back: the mirrored camera and its restore.
    int views = 0, switches = 0;
    // Counting starts at the first target switch and ends at the second, so view changes of the
    // main scene stay out.
    for (const Call& c : log_) {
      if (c.kind == Call::kRenderTarget) ++switches;
      if (switches == 1 && c.kind == Call::kTransform && c.a == D3DTRANSFORMSTATE_VIEW) ++views;
    }
    EXPECT_EQ(views, mirror ? 2 : 1) << mirror;
    // The mirrored camera must not outlive the pass, or the rest of the frame would be seen from
    // below.
    EXPECT_EQ(g_D3D->eye.y, eye.y);
    for (int i = 0; i < map.water->vertexCount; ++i) {
      const LVertex2& v = map.water->vertices[i];
      Vec3 p(v.x, v.y, v.z), s;
      D3D_WorldToScreen(&s, &p, nullptr);
      // The reflection is laid over the water by screen position on a display of 640 × 480: a
      // vertex at y = 120 reads v = 0.25, or 0.75 with the mirror.
      EXPECT_NEAR(v.tu1, s.x / 640, 1e-5);
      EXPECT_NEAR(v.tv1, mirror ? 1 - s.y / 480 : s.y / 480, 1e-5) << mirror;
    }
  }
}

// The wave's coordinates are the grid point divided by 8, plus the scroll, plus a sway in u that
// changes sign from row 2 to row 3. The vertex at (1, 3) gets u = 0.125 + 0.5 - 0.0071 and v =
// 0.375 - 2.25 = -1.875.
TEST_F(MapDeviceTest, TheWaveSwaysRowByRow) {
  Open(32);
  PutSolid("texture", "g.bmp", 8, 8, 0x00FF00);
  IMap map;
  ASSERT_EQ(map.Load(PutMap("p", Pool(4, 4, {{1, 2}})).c_str(), 0, 0.0f), 1);
  map.SetWaterScroll(0.5f, -2.25f);
  map.SetWaterReflect(0);
  ASSERT_EQ(map.Render(1.0f, 1), 1);
  int checked = 0;
  for (int i = 0; i < map.water->vertexCount; ++i) {
    const MapWaterSource& s = map.water->sources[i];
    const int gx = s.column + s.corner / 2, gy = s.row + 1 - s.corner % 2;
    const float sway = gy == 3 ? 0.01f * std::sin(3.14159265f * 1.25f) : 0.01f * std::sin(3.14159265f * 0.25f);
    EXPECT_NEAR(map.water->vertices[i].tu2, gx / 8.0f + 0.5f + sway, 1e-6);
    EXPECT_NEAR(map.water->vertices[i].tv2, gy / 8.0f - 2.25f, 1e-6);
    checked += gy == 3;
  }
  EXPECT_EQ(checked, 2);
}

// The side is 512 or, if the device allows less, the largest power of two within its smaller
// limit: a height limit of 100 gives 64.
TEST_F(MapDeviceTest, WaterTargetFollowsTheLargestTexture) {
  Open(16);
  PutSolid("texture", "g.bmp", 8, 8, 0x00FF00);
  std::string path = PutMap("p", Pool(2, 2, {{0, 0}}));
  struct Case {
    DWORD maxW, maxH;
    uint32_t size;
  } cases[] = {{256, 4096, 256}, {4096, 100, 64}, {4096, 4096, 512}};
  for (const Case& c : cases) {
    g_D3D->caps.dwMaxTextureWidth = c.maxW;
    g_D3D->caps.dwMaxTextureHeight = c.maxH;
    IMap map;
    ASSERT_EQ(map.Load(path.c_str(), 0, 0.0f), 1);
    ASSERT_NE(map.water->target, nullptr);
    EXPECT_EQ(map.water->target->width, c.size);
    EXPECT_EQ(map.water->texture->width, c.size);
    EXPECT_EQ(KindOf(map.water->target), PixelKind::RGB565);
  }
}

// The water's target needs a depth buffer like the back buffer's. Without one the targets are
// missing, but the load succeeds and keeps the mesh.
TEST_F(MapDeviceTest, ABackBufferWithoutDepthLeavesWaterWithoutTargets) {
  Open(32);
  PutSolid("texture", "g.bmp", 8, 8, 0x00FF00);
  IDirectDrawSurface7* back = g_D3D->dd->backBuffer->surface;
  IDirectDrawSurface7* z = g_D3D->zBuffer;
  // Detaching drops the reference held by the attachment; this one keeps the surface alive until
  // it is attached again.
  z->AddRef();
  ASSERT_EQ(back->DeleteAttachedSurface(0, z), DD_OK);
  IMap map;
  const int32_t ok = map.Load(PutMap("p", Pool(2, 2, {{0, 0}})).c_str(), 0, 0.0f);
  // The depth buffer goes back before the first check, so that a failing test leaves the display
  // whole.
  back->AddAttachedSurface(z);
  z->Release();
  ASSERT_EQ(ok, 1);
  ASSERT_NE(map.water, nullptr);
  EXPECT_EQ(map.water->target, nullptr);
  EXPECT_EQ(map.water->texture, nullptr);
  const std::string log = LogText();
  const size_t first = log.find("CreateWaterTexture: ");
  EXPECT_NE(first, std::string::npos) << log;
  // Searched from the first line on, so the cause has to be logged before the summary.
  EXPECT_NE(log.find("Failed create water texture.\r\n", first), std::string::npos) << log;
  // The map still draws, without the reflection pass.
  map.SetWaterReflect(1);
  Record();
  EXPECT_EQ(map.Render(1.0f, 1), 1);
  StopRecording();
  EXPECT_EQ(Count(Call::kRenderTarget), 0);
  EXPECT_EQ(SetupOfWaterDraw(log_).stage0, nullptr);  // the reflection's stage gets no texture
}

// The frame saves the current target with a reference before it switches. If the switch fails,
// that reference still has to be released and the rest of the frame drawn.
TEST_F(MapDeviceTest, AFailedTargetSwitchStillReleasesTheSavedTarget) {
  Open(32);
  PutSolid("texture", "g.bmp", 8, 8, 0x00FF00);
  IMap map;
  ASSERT_EQ(map.Load(PutMap("p", Pool(2, 2, {{0, 0}})).c_str(), 0, 0.0f), 1);
  // A depth surface cannot be rendered into: the switch fails.
  IDDSurface* target = map.water->target;
  IDDSurface bad;
  DDSURFACEDESC2 zd = ddraw::DescribeSurface(64, 64, PixelKind::Z16, DDSCAPS_ZBUFFER);
  ASSERT_EQ(bad.CreateSurface(&zd), DD_OK);
  map.water->target = &bad;
  IDirectDrawSurface7* back = g_D3D->dd->backBuffer->surface;
  // Release returns the new count, so adding and dropping a reference reads it without changing
  // it.
  const ULONG before = (back->AddRef(), back->Release());
  map.SetWaterReflect(1);
  Record();
  EXPECT_EQ(map.Render(1.0f, 1), 1);
  StopRecording();
  EXPECT_EQ((back->AddRef(), back->Release()), before);
  int draws = Count(Call::kDraw);
  EXPECT_EQ(draws, 2);  // the reflection's scene is skipped; terrain and water are drawn
  // The map gets its own target back before it is destroyed; the local surface is released here by
  // hand.
  map.water->target = target;
  bad.surface->Release();
  bad.surface = nullptr;
}

// A load can fail at the file, at a texture or in the parse. In each case the map must be empty
// afterwards, also of the parts that were built before the failure.
TEST_F(MapDeviceTest, HostileLoadsLeaveTheMapEmpty) {
  Open(16);
  PutSolid("texture", "g.bmp", 8, 8, 0x00FF00);
  struct Case {
    const char* name;
    MapWriter w;
    const char* line;
  } cases[] = {
      {"missing", Pool(1, 1, {}), nullptr},
      {"texture", Pool(1, 1, {}), "d3dlib:LoadTexture: "},
      {"leaving", Pool(1, 1, {}), "Refused data file name: "},
      {"header", Pool(1, 1, {}), "IMap::Load: Header cut short: "},
  };
  // The pools in the table are valid, and three of them are broken here: a picture that does not
  // exist, a name that leaves the data folder and a header that is too short.
  cases[1].w.materials[0].name = "nothing.bmp";
  cases[2].w.materials[0].name = "..\\..\\g.bmp";
  cases[3].w.TruncateTo(0x100);
  for (Case& c : cases) {
    MarkLog();
    // The first case writes no file at all. Its null line means that only the result is checked
    // and not the log.
    if (std::string(c.name) != "missing") PutMap(c.name, c.w);
    IMap map;
    EXPECT_EQ(map.Load(ResolvePath(PATH_MAP, c.name), 0, 0.0f), 0) << c.name;
    EXPECT_TRUE(MapEmpty(map)) << c.name;
    if (c.line) {
      EXPECT_NE(LogText().find(c.line), std::string::npos) << c.name << "\n" << LogText();
    }
  }
}

// A map may outlive the display. Release must then free its textures, buffers and targets without
// using the global Direct3D state, which is null here.
TEST_F(MapDeviceTest, ReleaseAfterTheDisplayEnds) {
  Open(32);
  ASSERT_TRUE(testkit::PutWorldDemo());
  IMap map;
  ASSERT_EQ(map.Load(ResolvePath(PATH_MAP, testkit::kDemoSmallMap), 0, 0.0f), 1);
  map.SetWaterTexture(FieldWaterTexture(1, 1));
  D3D_Term();
  g_D3D = nullptr;
  map.Release();
  EXPECT_TRUE(MapEmpty(map));
}

// ---- pixels on 64 × 64 targets ----

class MapPixelTest : public MapDeviceTest {
 protected:
  // Looking straight down at a 1 × 1 map through the Direct3D state's camera (which the
  // reflection restores): the cell spans the whole target, heights nearer the eye in front.
  void TopDown() {
    // The projection has no perspective: x and y are doubled, so a cell reaching 0.5 to each side
    // of the eye fills -1 to 1. Depth is 0.05 per unit: ground at 0 gets 0.5 and a floor at -1
    // gets 0.55, behind it.
    UseSmallTarget();
    D3DMATRIX p{};
    p._11 = 2, p._22 = 2, p._33 = 0.05f, p._44 = 1;
    // Set in the global state as well as on the device, because the reflection pass restores the
    // camera from there.
    g_D3D->projection = p;
    g_D3D->device->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &p);
    // The view runs along y, so y cannot serve as the up direction; +z is used instead.
    Vec3 eye(0.5f, 10, -0.5f), at(0.5f, 0, -0.5f), up(0, 0, 1);
    D3D_SetCamera(&eye, &at, &up);
    D3D_SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 0);
  }
  uint32_t DrawAndRead(IMap* map, int x, int y) {
    // A known background, so that a hole in the terrain can be told from a black texel. The
    // picture stays on the target, and further pixels of the same draw can be read afterwards.
    ClearSmall(0x204060);
    map->Render(1.0f, 1);
    return SmallPixel(x, y);
  }
};

// The picture is one coloured and one black texel. Black is the colour key, but it becomes a hole
// only if the material has the flag; otherwise it is drawn black.
TEST_F(MapPixelTest, KeyedMaterialsLetTheBackgroundThrough) {
  Open(32);
  PutTwoTexels("texture/k.bmp", 0xC08040, 0x000000);
  for (int keyed : {0, 1}) {
    MapWriter w(1, 1);
    w.Material("k.bmp", keyed);
    w.Cell(0, 0).Top(1, 0, 2, 1);
    IMap map;
    ASSERT_EQ(map.Load(PutMap("k", w).c_str(), 0, 0.0f), 1);
    TopDown();
    // The picture's left and right halves land on either side of the target.
    const uint32_t a = DrawAndRead(&map, 10, 32), b = SmallPixel(54, 32);
    // Either side may hold the coloured texel, so the pair is sorted by colour before the
    // comparison.
    const uint32_t texel = a == 0xC08040u ? a : b, hole = a == 0xC08040u ? b : a;
    EXPECT_EQ(texel, 0xC08040u) << keyed;
    EXPECT_EQ(hole, keyed ? 0x204060u : 0x000000u) << keyed;
    // TopDown makes a new target in each round, so the old one is released first.
    small_->Release();
    small_ = nullptr;
  }
}

TEST_F(MapPixelTest, WaterWithAndWithoutTheReflection) {
  Open(32);
  PutSolid("texture", "floor.bmp", 4, 4, 0xC00000);
  PutSolid("texture", "wave.bmp", 4, 4, 0x80FF80);
  // In the second case red is 0xC0 × 0x80 / 255 = 0x60 and the floor has no green or blue to
  // reflect. In the third, red is half of 0x80 plus half of 0xC0 = 0xA0.
  struct Case {
    int reflect;
    float alpha;
    uint32_t want;
  } cases[] = {
      {0, 1.0f, 0x80FF80},  // the wave texture alone
      {1, 1.0f, 0x600000},  // the floor's reflection times the wave
      {0, 0.5f, 0xA07F40},  // half the wave over the floor
  };
  for (const Case& c : cases) {
    MapWriter w(1, 1);
    w.Material("floor.bmp");
    w.Cell(0, 0).Top(1, -1, 4, 4);
    w.Cell(0, 0).waterFlag = 1;
    w.waterHeight = 0;
    // Without the mirror the reflection is drawn with the camera looking down, so the floor fills
    // it.
    w.mirror = 0;
    w.waterColour[0] = w.waterColour[1] = w.waterColour[2] = 1;
    w.waterColour[3] = c.alpha;
    IMap map;
    ASSERT_EQ(map.Load(PutMap("w", w).c_str(), 0, 0.0f), 1);
    ASSERT_NE(map.water->target, nullptr);
    IDDSurface* wave = nullptr;
    ASSERT_EQ(D3D_LoadTexture(ResolvePath(PATH_TEXTURE, "wave.bmp"), &wave), S_OK);
    map.SetWaterTexture(wave);
    map.SetWaterReflect(c.reflect);
    TopDown();
    const uint32_t got = DrawAndRead(&map, 32, 32);
    // Compares one colour channel at a time and allows a difference of 1 for the rounding in
    // blending.
    for (int s = 0; s < 24; s += 8)
      EXPECT_LE(std::abs((int)((got >> s) & 0xFF) - (int)((c.want >> s) & 0xFF)), 1)
          << c.reflect << " " << c.alpha << std::hex << " " << got;
    small_->Release();
    small_ = nullptr;
  }
}

}  // namespace
