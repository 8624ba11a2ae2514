// Model files and the model record: groups and their texture calls, the blend rows and their
// restoring, colours, optimisation, pixels of each blend mode, and hostile files.
#include <algorithm>
#include <cmath>

#include "tests/world/world_fixture.h"

namespace {

using testkit::ModelWriter;
using Call = d3d::RecordedCall;

// A quad spanning the whole identity-projected target at depth 0.5, in groups of the table.
ModelWriter FullQuad(const std::string& texture) {
  ModelWriter w;
  if (!texture.empty()) w.Texture(texture);
  w.Vertex(-1, -1, 0.5f, 0, 1).Vertex(-1, 1, 0.5f, 0, 0).Vertex(1, -1, 0.5f, 1, 1).Vertex(1, 1, 0.5f, 1, 0);
  w.Triangle(0, 1, 2).Triangle(2, 1, 3);
  w.Group(2, texture.empty() ? 0xFFFF : 0);
  return w;
}

bool ModelEmpty(const IModelBase& m) {
  return !m.textures && !m.materials && !m.groups && !m.indices && !m.vertexBuffer && m.textureCount == 0 &&
         m.groupCount == 0 && m.triangleCount == 0 && m.vertexCount == 0 && m.optimized == 0 && m.blendMode == 0 &&
         m.filter == 1;
}

class ModelTest : public WorldTest {
 protected:
  std::vector<Call> log_;
  void Record() { d3d::SetRecorder(g_D3D->device, &log_); }
  void StopRecording() { d3d::SetRecorder(g_D3D->device, nullptr); }
};

TEST_F(ModelTest, GroupsDrawTheirTrianglesWithTheirTextures) {
  Open(32);
  PutSolid("model", "a.bmp", 8, 8, 0xFF0000);
  struct Case {
    std::vector<std::pair<uint16_t, uint16_t>> groups;
    std::vector<bool> textureCalls;  // per texture call in order: true for texture 0, false for none
    std::vector<size_t> indexCounts;
  } cases[] = {
      // Each untextured group follows a textured one or is the first: no call is skipped.
      {{{3, 0xFFFF}, {5, 0}, {9, 0xFFFF}}, {false, true, false}, {9, 6, 12}},
      // A second untextured group in a row makes no texture call.
      {{{2, 0xFFFF}, {4, 0xFFFF}, {9, 0}}, {false, true}, {6, 6, 15}},
      // An empty group still makes its one draw, of no triangles.
      {{{3, 0}, {3, 0xFFFF}, {9, 0}}, {true, false, true}, {9, 0, 18}},
  };
  for (const Case& c : cases) {
    ModelWriter w;
    w.Texture("a.bmp");
    for (int i = 0; i < 12; ++i) w.Vertex((float)i, 0, 0);
    for (uint16_t t = 0; t < 9; ++t) w.Triangle(t, (uint16_t)(t + 1), (uint16_t)(t + 2));
    for (auto [end, tex] : c.groups) w.Group(end, tex);
    PutModel("g.m", w);
    IModelBase m;
    ASSERT_EQ(m.Load("g.m"), 1) << LogText();
    log_.clear();
    Record();
    EXPECT_EQ(m.Draw(0), 1);
    StopRecording();
    std::vector<bool> textures;
    std::vector<size_t> counts;
    for (const Call& call : log_) {
      if (call.kind == Call::kTexture && call.a == 0) textures.push_back(call.surface == m.textures[0]->surface);
      if (call.kind == Call::kDraw) {
        counts.push_back(call.indices.size());
        EXPECT_EQ(call.fvf, (DWORD)D3DFVF_LVERTEX);
        EXPECT_EQ(call.vertexCount, 12u);
      }
    }
    EXPECT_EQ(textures, c.textureCalls);
    EXPECT_EQ(counts, c.indexCounts);
  }
}

TEST_F(ModelTest, BlendRowsAreSetWhereTheyDifferAndRestored) {
  Open(32);
  PutModel("q.m", FullQuad(""));
  const DWORD S = D3DRENDERSTATE_SRCBLEND, D = D3DRENDERSTATE_DESTBLEND, ZW = D3DRENDERSTATE_ZWRITEENABLE,
              Z = D3DRENDERSTATE_ZENABLE, CK = D3DRENDERSTATE_COLORKEYENABLE, AB = D3DRENDERSTATE_ALPHABLENDENABLE;
  struct Case {
    int mode;
    DWORD before[6];  // SRCBLEND, DESTBLEND, ZWRITE, ZENABLE, COLORKEY, ALPHABLEND
    std::vector<DWORD> changed;
  } cases[] = {
      {0, {D3DBLEND_ONE, D3DBLEND_ZERO, 1, 1, 0, 0}, {}},
      {1, {D3DBLEND_ONE, D3DBLEND_ZERO, 1, 1, 0, 0}, {CK}},
      {2, {D3DBLEND_ONE, D3DBLEND_ZERO, 1, 1, 0, 0}, {S, D, ZW, AB}},
      {2, {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 1, 1, 0, 0}, {D, ZW, AB}},
      {3, {D3DBLEND_ONE, D3DBLEND_ZERO, 1, 1, 1, 1}, {S, D, ZW, CK}},
      {4, {D3DBLEND_SRCALPHA, D3DBLEND_ONE, 5, 0, 0, 7}, {D, ZW, Z}},  // on/off states compare as flags
  };
  const DWORD states[6] = {S, D, ZW, Z, CK, AB};
  for (const Case& c : cases) {
    IModelBase m;
    ASSERT_EQ(m.Load("q.m"), 1);
    m.SetBlendMode(c.mode);
    for (int i = 0; i < 6; ++i) D3D_SetRenderState(states[i], c.before[i]);
    log_.clear();
    Record();
    ASSERT_EQ(m.Draw(1), 1);
    StopRecording();
    std::vector<DWORD> set, restored;
    bool drawn = false;
    for (const Call& call : log_) {
      if (call.kind == Call::kDraw) drawn = true;
      if (call.kind != Call::kRenderState) continue;
      (drawn ? restored : set).push_back(call.a);
      int i = (int)(std::find(states, states + 6, call.a) - states);
      ASSERT_LT(i, 6);
      EXPECT_EQ(call.b, drawn ? c.before[i] : g_ModelBlendTable[c.mode][i]) << "mode " << c.mode;
    }
    EXPECT_EQ(set, c.changed) << "mode " << c.mode;
    EXPECT_EQ(restored, c.changed) << "mode " << c.mode;
  }
  // A state without its override flag is left alone; Draw (0) touches none; bad modes are ignored.
  IModelBase m;
  ASSERT_EQ(m.Load("q.m"), 1);
  m.SetBlendMode(2);
  m.SetBlendMode(5);
  m.SetBlendMode(-1);
  EXPECT_EQ(m.blendMode, 2);
  m.stateOverride[0] = 0;
  for (int i = 0; i < 6; ++i) D3D_SetRenderState(states[i], cases[0].before[i]);
  log_.clear();
  Record();
  m.Draw(1);
  m.Draw(0);
  StopRecording();
  int renderStates = 0;
  for (const Call& call : log_) {
    if (call.kind != Call::kRenderState) continue;
    EXPECT_NE(call.a, S);
    ++renderStates;
  }
  EXPECT_EQ(renderStates, 6);  // DESTBLEND, ZWRITE, ALPHABLEND set and restored once
}

TEST_F(ModelTest, LoadFillsLitVerticesAndReleaseEmpties) {
  Open(16);
  PutSolid("model", "t.bmp", 16, 8, 0x00FF00);
  PutModel("q.m", FullQuad("t.bmp"));
  IModelBase m;
  ASSERT_EQ(m.Load("q.m"), 1);
  EXPECT_EQ(m.textureCount, 1);
  EXPECT_EQ(m.groupCount, 1);
  EXPECT_EQ(m.triangleCount, 2);
  EXPECT_EQ(m.vertexCount, 4);
  EXPECT_EQ(m.indices[3], 2);
  EXPECT_EQ(m.materials[0].dcvDiffuse.r, 1.0f);
  uint32_t key = 1;
  ASSERT_EQ(m.textures[0]->GetColorKey(&key), S_OK);
  EXPECT_EQ(key, 0u);  // black texels are transparent
  void* mem = nullptr;
  ASSERT_EQ(m.vertexBuffer->Lock(DDLOCK_READONLY, &mem, nullptr), D3D_OK);
  const D3DLVERTEX* v = static_cast<const D3DLVERTEX*>(mem);
  EXPECT_EQ(v[3].x, 1.0f);
  EXPECT_EQ(v[3].z, 0.5f);
  EXPECT_EQ(v[3].color, 0xFFFFFFFFu);
  EXPECT_EQ(v[3].specular, 1u);
  EXPECT_EQ(v[3].tu, 1.0f);
  EXPECT_EQ(v[2].tv, 1.0f);
  m.vertexBuffer->Unlock();
  EXPECT_EQ(m.GetColor(), 0xFFFFFFFFu);
  EXPECT_EQ(m.SetColor(0x80FFFFFF), 1);
  EXPECT_EQ(m.GetColor(), 0x80FFFFFFu);
  m.id = 7;
  m.blendMode = 3;
  m.stateOverride[2] = 0;
  m.Release();
  EXPECT_TRUE(ModelEmpty(m));
  EXPECT_EQ(m.stateOverride[2], 1);
  EXPECT_EQ(m.id, 7);  // the map's slot number survives a release
  EXPECT_EQ(m.GetColor(), 0u);
  EXPECT_EQ(m.SetColor(0), 0);
  EXPECT_EQ(m.Optimize(), 0);
}

TEST_F(ModelTest, OptimizeSetsTheFlagAlsoWhenAlreadyOptimised) {
  Open(32);
  PutModel("q.m", FullQuad(""));
  IModelBase m;
  ASSERT_EQ(m.Load("q.m"), 1);
  EXPECT_EQ(m.Optimize(), 1);
  m.optimized = 0;  // the device now answers that the buffer is optimised already
  EXPECT_EQ(m.Optimize(), 1);
  EXPECT_EQ(m.optimized, 1);
  EXPECT_EQ(m.GetColor(), 0u);
  EXPECT_EQ(m.SetColor(0xFF00FF00), 0);
  EXPECT_EQ(m.Draw(1), 1);  // still drawn
}

TEST_F(ModelTest, BlendModesByPixel) {
  Open(32);
  // Left half grey 0x806040, right half black (transparent with the colour key).
  PutTwoTexels("model/h.bmp", 0x806040, 0x000000);
  PutModel("q.m", FullQuad("h.bmp"));
  UseSmallTarget();
  struct Case {
    int mode;
    uint32_t colour;  // vertex colour set, 0 to keep white
    uint32_t left, right;
  } cases[] = {
      {0, 0, 0x806040, 0x000000},
      {1, 0, 0x806040, 0x204060},  // black texels let the background through
      {2, 0, 0xA0A0A0, 0x204060},  // added to the background
      {3, 0, 0x102848, 0x204060},  // the background darkened by the inverse colour
      {4, 0x80FFFFFF, 0x505050, 0x102030},  // half transparent white: half texture, half background
  };
  for (const Case& c : cases) {
    IModelBase m;
    ASSERT_EQ(m.Load("q.m"), 1);
    m.filter = 0;
    m.SetBlendMode(c.mode);
    if (c.colour) {
      ASSERT_EQ(m.SetColor(c.colour), 1);
    }
    ClearSmall(0x204060);
    D3D_SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, 0);
    D3D_SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 0);
    D3D_SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
    D3D_SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ZERO);
    ASSERT_EQ(m.Draw(1), 1);
    auto near = [](uint32_t a, uint32_t b) {
      for (int s = 0; s < 24; s += 8)
        if (std::abs((int)((a >> s) & 0xFF) - (int)((b >> s) & 0xFF)) > 1) return false;
      return true;
    };
    EXPECT_TRUE(near(SmallPixel(10, 32), c.left)) << "mode " << c.mode << std::hex << " " << SmallPixel(10, 32);
    EXPECT_TRUE(near(SmallPixel(54, 32), c.right)) << "mode " << c.mode << std::hex << " " << SmallPixel(54, 32);
  }
}

TEST_F(ModelTest, HostileFilesFailWithALogLineAndLeaveTheModelEmpty) {
  Open(16);
  PutSolid("model", "t.bmp", 4, 4, 0xFFFFFF);
  using namespace testkit;
  auto base = [] { return FullQuad("t.bmp"); };
  struct Case {
    const char* why;
    ModelWriter w;
  } cases[] = {
      {"Header cut short", base().TruncateTo(0x30)},
      {"Negative count", base().Patch(kModelTextureCount, 0xFFFFFFFF)},
      {"Negative count", base().Patch(kModelGroupCount, 0x80000000)},
      {"Negative count", base().Patch(kModelVertexCount, 0xFFFFFFFE)},
      {"Negative count", base().Patch(kModelTriangleCount, 0xFFFFFFFF)},
      {"Too many vertices", base().Patch(kModelVertexCount, 65537)},
      {"Bad texture record stride", base().Stride(0)},
      {"Bad texture record stride", base().Patch(kModelTextureStride, 0xFFFFFFF0)},
      {"Texture records beyond the end of the file", base().Patch(kModelTextureAt, 0xFFFFFF00)},
      {"Texture records beyond the end of the file", base().Patch(kModelTextureCount, 0x7FFFFFFF)},
      {"Groups beyond the end of the file", base().Patch(kModelGroupCount, 1000)},
      {"Groups beyond the end of the file", base().Patch(kModelTableAt, 0xFFFFFFFC)},
      {"Vertices beyond the end of the file", base().Patch(kModelVertexAt, 0x7FFFFFF0)},
      {"Vertices beyond the end of the file", base().Patch(kModelVertexCount, 65536)},
      {"Triangles beyond the end of the file", base().TruncateTo(base().Build().size() - 1)},
      {"Triangles beyond the end of the file", base().Patch(kModelTriangleCount, 0x55555556)},
      {"Texture name without terminator", base().Stride(5)},
      {"Group end out of order", base().Group(1, 0xFFFF)},
      {"Group end out of order", ModelWriter(base()).Group(3, 0xFFFF)},
      {"Group texture out of range", ModelWriter(base()).Group(2, 1)},
      {"Vertex index out of range", ModelWriter(base()).Triangle(0, 1, 4)},
  };
  // A triangle past the groups is allowed; the last case's group must cover it to fault.
  cases[20].w.Group(3, 0);
  for (Case& c : cases) {
    MarkLog();
    PutModel("bad.m", c.w);
    IModelBase m;
    EXPECT_EQ(m.Load("bad.m"), 0) << c.why;
    EXPECT_TRUE(ModelEmpty(m)) << c.why;
    EXPECT_TRUE(Logged(std::string("IModelBase::Load: ") + c.why + ": \"bad.m\"")) << c.why << "\n" << LogText();
  }
  // A texture that does not load, or whose name leaves the model folder, fails through the loader.
  for (const char* name : {"missing.bmp", "..\\..\\t.bmp"}) {
    PutModel("tex.m", FullQuad(name));
    IModelBase m;
    EXPECT_EQ(m.Load("tex.m"), 0) << name;
    EXPECT_TRUE(ModelEmpty(m));
  }
  EXPECT_TRUE(Logged("Refused data file name: ..\\..\\t.bmp")) << LogText();
  // A foreign magic, a later version included, is refused without a word.
  MarkLog();
  for (const char* magic : {"BQM0101", "BQM010", "XQM0100"}) {
    PutModel("v.m", base().Magic(magic));
    IModelBase m;
    EXPECT_EQ(m.Load("v.m"), 0) << magic;
    EXPECT_TRUE(ModelEmpty(m));
  }
  EXPECT_EQ(LogText().find("IModelBase"), std::string::npos);
  IModelBase m;
  EXPECT_EQ(m.Load(nullptr), 0);
  EXPECT_EQ(m.Load("none.m"), 0);
}

TEST_F(ModelTest, LoadingAgainReplacesAndReleaseAfterTheDisplayEnds) {
  Open(32);
  PutSolid("model", "t.bmp", 4, 4, 0xFFFFFF);
  PutModel("a.m", FullQuad("t.bmp"));
  ModelWriter big = FullQuad("");
  big.Vertex(0, 0, 0).Triangle(0, 1, 4).Group(3, 0xFFFF);
  PutModel("b.m", big);
  IModelBase m;
  ASSERT_EQ(m.Load("a.m"), 1);
  ASSERT_EQ(m.Load("b.m"), 1);
  EXPECT_EQ(m.textureCount, 0);
  EXPECT_EQ(m.vertexCount, 5);
  EXPECT_EQ(m.groupCount, 2);
  ASSERT_EQ(m.Load("a.m"), 1);
  D3D_Term();
  g_D3D = nullptr;
  m.Release();  // textures and buffer outlive the display safely
  EXPECT_TRUE(ModelEmpty(m));
}

}  // namespace
