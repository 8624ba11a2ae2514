// The Direct3D object and device: enumeration, defaults, vertex buffers, targets, scenes, lights,
// transformation, lighting and clipping, textures from surfaces, recording.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <thread>

#include "platform/d3d/pipeline.h"
#include "tests/platform/d3d/device_fixture.h"

using d3dtest::DeviceTest;

namespace {

// The perspective matrix the game builds: fov pi/2, near 1, far 100, square viewport.
D3DMATRIX Projection() {
  D3DMATRIX m{};
  // Clip z is q * (z - 1) and w is s * z. At z = 1 the depth is 0, and at z = 100 it is (99 /
  // 0.99) / 100 = 1.
  float c = std::cos(0.785398f), s = std::sin(0.785398f), q = s / (1.0f - 1.0f / 100.0f);
  m._11 = c;
  m._22 = c;
  m._33 = q;
  m._34 = s;
  m._43 = -q * 1.0f;
  return m;
}

// The members must stay in this order without gaps, because the device reads the array by the FVF
// code alone.
struct ColorVertex {  // D3DFVF_XYZ | D3DFVF_DIFFUSE
  float x, y, z;
  DWORD color;
};

// The context is the caller's vector. Returning D3DENUMRET_OK asks for the next entry; a cancel
// value would end the list early.
HRESULT CollectDevice(char* desc, char* name, D3DDEVICEDESC7* d, void* ctx) {
  auto* v = static_cast<std::vector<std::pair<GUID, std::string>>*>(ctx);
  v->push_back({d->deviceGUID, std::string(desc) + "|" + name});
  return D3DENUMRET_OK;
}
HRESULT CollectFormat(DDPIXELFORMAT* f, void* ctx) {
  static_cast<std::vector<PixelKind>*>(ctx)->push_back(ddraw::KindOfFormat(*f));
  return D3DENUMRET_OK;
}

TEST_F(DeviceTest, EnumeratesThreeKindsAndTheirFormats) {
  std::vector<std::pair<GUID, std::string>> devices;
  ASSERT_EQ(d3d_->EnumDevices(CollectDevice, &devices), D3D_OK);
  ASSERT_EQ(devices.size(), 3u);
  EXPECT_TRUE(devices[0].first == IID_IDirect3DTnLHalDevice);
  EXPECT_TRUE(devices[1].first == IID_IDirect3DHALDevice);
  EXPECT_TRUE(devices[2].first == IID_IDirect3DRGBDevice);
  EXPECT_NE(devices[0].second, devices[2].second);
  std::vector<PixelKind> z;
  ASSERT_EQ(d3d_->EnumZBufferFormats(IID_IDirect3DTnLHalDevice, CollectFormat, &z), D3D_OK);
  ASSERT_FALSE(z.empty());
  EXPECT_EQ(z[0], PixelKind::Z16);
  MakeDevice(8, 8, PixelKind::RGB565, IID_IDirect3DTnLHalDevice);
  std::vector<PixelKind> tex;
  ASSERT_EQ(dev_->EnumTextureFormats(CollectFormat, &tex), D3D_OK);
  // Both contents and order are compared, so a caller that takes the first acceptable format keeps
  // getting the same one.
  std::vector<PixelKind> want = {PixelKind::ARGB1555, PixelKind::RGB565,   PixelKind::XRGB1555, PixelKind::ARGB4444,
                                 PixelKind::XRGB8888, PixelKind::ARGB8888, PixelKind::DuDv88};
  EXPECT_EQ(tex, want);
  D3DDEVICEDESC7 caps;
  ASSERT_EQ(dev_->GetCaps(&caps), D3D_OK);
  EXPECT_TRUE(caps.deviceGUID == IID_IDirect3DTnLHalDevice);
  EXPECT_TRUE(caps.dwTextureOpCaps & D3DTEXOPCAPS_BUMPENVMAP);
  EXPECT_GE(caps.wMaxTextureBlendStages, 2);
  EXPECT_GE(caps.dwMaxActiveLights, 8u);
  EXPECT_GE(caps.dwMaxTextureWidth, 512u);
  EXPECT_FALSE(caps.dpcTriCaps.dwRasterCaps & D3DPRASTERCAPS_ZBUFFERLESSHSR);
  IDirect3DDevice7* bad = nullptr;
  // A well-formed GUID that names an interface rather than a device kind. Creation must fail and
  // leave the output pointer null.
  GUID unknown = IID_IDirect3D7;
  EXPECT_EQ(d3d_->CreateDevice(unknown, target_, &bad), DDERR_INVALIDPARAMS);
  EXPECT_EQ(bad, nullptr);
}

TEST_F(DeviceTest, StartsWithDirect3DDefaults) {
  MakeDevice(8, 8, PixelKind::XRGB8888);
  struct Case {
    DWORD state, value;
  } rs[] = {{D3DRENDERSTATE_ZENABLE, D3DZB_TRUE},       {D3DRENDERSTATE_ZWRITEENABLE, TRUE},
            {D3DRENDERSTATE_CULLMODE, D3DCULL_CCW},      {D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL},
            {D3DRENDERSTATE_LIGHTING, TRUE},             {D3DRENDERSTATE_ALPHABLENDENABLE, FALSE},
            {D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE},     {D3DRENDERSTATE_DESTBLEND, D3DBLEND_ZERO},
            {D3DRENDERSTATE_ALPHAFUNC, D3DCMP_ALWAYS},   {D3DRENDERSTATE_COLORVERTEX, TRUE},
            {D3DRENDERSTATE_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1}, {D3DRENDERSTATE_AMBIENT, 0}};
  for (const Case& c : rs) {
    // The odd starting value exposes a getter that reports success without writing its result.
    DWORD v = 12345;
    EXPECT_EQ(dev_->GetRenderState(c.state, &v), D3D_OK);
    EXPECT_EQ(v, c.value) << "state " << c.state;
  }
  // Stage 0 starts active and stage 1 disabled, and a stage's coordinate index defaults to its own
  // number, which is why stage 1 expects 1.
  struct Stage {
    DWORD stage, type, value;
  } ts[] = {{0, D3DTSS_COLOROP, D3DTOP_MODULATE}, {0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1},
            {1, D3DTSS_COLOROP, D3DTOP_DISABLE},  {1, D3DTSS_TEXCOORDINDEX, 1},
            {0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP}, {0, D3DTSS_MAGFILTER, D3DTFG_POINT}};
  for (const Stage& c : ts) {
    DWORD v = 12345;
    EXPECT_EQ(dev_->GetTextureStageState(c.stage, c.type, &v), D3D_OK);
    EXPECT_EQ(v, c.value) << "stage " << c.stage << " type " << c.type;
  }
  D3DVIEWPORT7 vp;
  ASSERT_EQ(dev_->GetViewport(&vp), D3D_OK);
  EXPECT_EQ(vp.dwWidth, 8u);
  EXPECT_EQ(vp.dvMaxZ, 1.0f);
  // The count is the first render state number out of range, and 8 is the first stage out of
  // range, since stages run from 0 to 7.
  EXPECT_EQ(dev_->SetRenderState(D3DRENDERSTATE_COUNT, 1), DDERR_INVALIDPARAMS);
  EXPECT_EQ(dev_->SetTextureStageState(8, D3DTSS_COLOROP, 1), DDERR_INVALIDPARAMS);
  // ADDRESS sets both directions.
  EXPECT_EQ(dev_->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP), D3D_OK);
  DWORD v = 0;
  dev_->GetTextureStageState(0, D3DTSS_ADDRESSV, &v);
  EXPECT_EQ(v, (DWORD)D3DTADDRESS_CLAMP);
}

TEST_F(DeviceTest, VertexBuffersLockOptimizeAndDraw) {
  MakeDevice(8, 8, PixelKind::RGB565);
  D3DVERTEXBUFFERDESC desc{sizeof desc, D3DVBCAPS_SYSTEMMEMORY, D3DFVF_TLVERTEX, 4};
  IDirect3DVertexBuffer7* vb = nullptr;
  ASSERT_EQ(d3d_->CreateVertexBuffer(&desc, &vb, 0), D3D_OK);
  void* data = nullptr;
  DWORD size = 0;
  ASSERT_EQ(vb->Lock(DDLOCK_WAIT | DDLOCK_WRITEONLY, &data, &size), D3D_OK);
  // The reported size covers the whole buffer: four vertices of 32 bytes are 128 bytes.
  EXPECT_EQ(size, 4 * sizeof(D3DTLVERTEX));
  void* again = nullptr;
  EXPECT_EQ(vb->Lock(DDLOCK_WAIT, &again, nullptr), D3DERR_VERTEXBUFFERLOCKED);
  D3DTLVERTEX q[4] = {{0, 0, 0.5f, 1, 0xFFFF0000u, 0, 0, 0}, {8, 0, 0.5f, 1, 0xFFFF0000u, 0, 0, 0},
                      {0, 8, 0.5f, 1, 0xFFFF0000u, 0, 0, 0}, {8, 8, 0.5f, 1, 0xFFFF0000u, 0, 0, 0}};
  memcpy(data, q, sizeof q);
  // While the buffer is locked its contents may be half written, so a draw from it is refused just
  // like a second lock.
  EXPECT_EQ(dev_->DrawPrimitiveVB(D3DPT_TRIANGLESTRIP, vb, 0, 4, 0), D3DERR_VERTEXBUFFERLOCKED);
  ASSERT_EQ(vb->Unlock(), D3D_OK);
  // Locks do not nest: one unlock ends the lock, and another has nothing to undo.
  EXPECT_EQ(vb->Unlock(), D3DERR_VERTEXBUFFERUNLOCKFAILED);
  dev_->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  ASSERT_EQ(dev_->BeginScene(), D3D_OK);
  dev_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
  EXPECT_EQ(dev_->DrawPrimitiveVB(D3DPT_TRIANGLESTRIP, vb, 0, 4, 0), D3D_OK);
  // Four vertices from index 1 would need a fifth, and the buffer holds four.
  EXPECT_EQ(dev_->DrawPrimitiveVB(D3DPT_TRIANGLESTRIP, vb, 1, 4, 0), DDERR_INVALIDPARAMS);  // past the end
  ASSERT_EQ(dev_->EndScene(), D3D_OK);
  // This pixel lies in the strip's second triangle, below the diagonal from (8, 0) to (0, 8), so
  // the fourth vertex was used too.
  EXPECT_EQ(Rgb(target_, 7, 7), 0xFF0000u);
  // Optimising is one-way. Afterwards the buffer refuses both another optimise and any lock, so
  // its vertices must be written beforehand.
  ASSERT_EQ(vb->Optimize(dev_, 0), D3D_OK);
  EXPECT_EQ(vb->Optimize(dev_, 0), D3DERR_VERTEXBUFFEROPTIMIZED);
  EXPECT_EQ(vb->Lock(DDLOCK_WAIT, &data, nullptr), D3DERR_VERTEXBUFFEROPTIMIZED);
  D3DVERTEXBUFFERDESC got{};
  ASSERT_EQ(vb->GetVertexBufferDesc(&got), D3D_OK);
  EXPECT_EQ(got.dwFVF, D3DFVF_TLVERTEX);
  EXPECT_EQ(got.dwNumVertices, 4u);
  EXPECT_TRUE(got.dwCaps & D3DVBCAPS_OPTIMIZED);
  // An optimised buffer still draws, indexed too.
  Fill(target_, 0);
  WORD idx[6] = {0, 1, 2, 2, 1, 3};
  ASSERT_EQ(dev_->BeginScene(), D3D_OK);
  dev_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
  EXPECT_EQ(dev_->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, vb, 0, 4, idx, 6, 0), D3D_OK);
  dev_->EndScene();
  EXPECT_EQ(Rgb(target_, 0, 7), 0xFF0000u);
  // Vertex buffers are not kept in made_, so the test releases this one itself.
  vb->Release();
  // XYZRHW positions are already transformed and lit, so combining them with a normal makes no
  // valid vertex format.
  D3DVERTEXBUFFERDESC bad{sizeof bad, 0, D3DFVF_XYZRHW | D3DFVF_NORMAL, 4};
  EXPECT_EQ(d3d_->CreateVertexBuffer(&bad, &vb, 0), D3DERR_INVALIDVERTEXFORMAT);
}

TEST_F(DeviceTest, RenderTargetsSwitchWithTheirZBuffers) {
  MakeDevice(16, 16, PixelKind::RGB565);
  IDirectDrawSurface7* water = MakeTarget(8, 8, PixelKind::RGB565);
  dev_->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  ASSERT_EQ(dev_->BeginScene(), D3D_OK);
  ASSERT_EQ(dev_->SetRenderTarget(water, 0), D3D_OK);
  IDirectDrawSurface7* cur = nullptr;
  ASSERT_EQ(dev_->GetRenderTarget(&cur), D3D_OK);
  EXPECT_EQ(cur, water);
  // GetRenderTarget adds a reference for the caller. Without this release the surface would
  // outlive the fixture's own release.
  cur->Release();
  D3DVIEWPORT7 vp{0, 0, 8, 8, 0, 1};
  ASSERT_EQ(dev_->SetViewport(&vp), D3D_OK);
  // Depth 0.25 lies in front of the quad at 0.5, so the default LESSEQUAL test rejects the quad
  // and the blue stays.
  ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FFu, 0.25f, 0), D3D_OK);
  D3DTLVERTEX q[4] = {{0, 0, 0.5f, 1, 0xFFFFFFFFu, 0, 0, 0}, {8, 0, 0.5f, 1, 0xFFFFFFFFu, 0, 0, 0},
                      {0, 8, 0.5f, 1, 0xFFFFFFFFu, 0, 0, 0}, {8, 8, 0.5f, 1, 0xFFFFFFFFu, 0, 0, 0}};
  dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, q, 4, 0);  // behind the cleared depth
  ASSERT_EQ(dev_->SetRenderTarget(target_, 0), D3D_OK);
  // The viewport still covers 8 by 8 from the smaller target. Without setting it again, the clear
  // and the checks beyond that corner would not reach the full 16 by 16.
  vp = {0, 0, 16, 16, 0, 1};
  dev_->SetViewport(&vp);
  dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
  dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, q, 4, 0);
  ASSERT_EQ(dev_->EndScene(), D3D_OK);
  EXPECT_EQ(Rgb(water, 3, 3), 0x0000FFu);  // the water target's own Z kept the quad out
  EXPECT_EQ(Rgb(target_, 3, 3), 0xFFFFFFu);
  EXPECT_EQ(Rgb(target_, 12, 12), 0u);
  // 0.5 * 65535 is 32767.5, which lround takes up to 32768; the depth buffer must round the same
  // way rather than truncate.
  EXPECT_EQ(Depth(3, 3), (uint32_t)std::lround(0.5 * 65535));
  // A rectangle clear touches only its part, clipped to the viewport.
  D3DRECT r{10, 10, 40, 40};
  ASSERT_EQ(dev_->Clear(1, &r, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0), D3D_OK);
  EXPECT_EQ(Rgb(target_, 15, 15), 0x00FF00u);
  EXPECT_EQ(Rgb(target_, 9, 9), 0u);
  // Z16 has no stencil bits, so asking to clear them is an error rather than being ignored.
  EXPECT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0), D3DERR_STENCILBUFFER_NOTPRESENT);
}

TEST_F(DeviceTest, ScenesBracketAndReportLostTargets) {
  MakeDevice(8, 8, PixelKind::RGB565);
  EXPECT_EQ(dev_->EndScene(), D3DERR_SCENE_NOT_IN_SCENE);
  ASSERT_EQ(dev_->BeginScene(), D3D_OK);
  EXPECT_EQ(dev_->BeginScene(), D3DERR_SCENE_IN_SCENE);
  ASSERT_EQ(dev_->EndScene(), D3D_OK);
  // A target in video memory is lost with the display; the device reports it until restored.
  IDirectDrawSurface7* vid = Make(8, 8, PixelKind::RGB565, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY);
  ASSERT_EQ(dev_->SetRenderTarget(vid, 0), D3D_OK);
  // Marks the video memory surfaces as lost, as a display mode change would. The fixture's system
  // memory target is not the one bound here.
  ddraw::TestLoseSurfaces(dd_);
  EXPECT_EQ(dev_->BeginScene(), DDERR_SURFACELOST);
  EXPECT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), DDERR_SURFACELOST);
  ASSERT_EQ(vid->Restore(), DD_OK);
  // Success also shows that the refused BeginScene did not leave a scene open, which would have
  // given D3DERR_SCENE_IN_SCENE.
  EXPECT_EQ(dev_->BeginScene(), D3D_OK);
  EXPECT_EQ(dev_->EndScene(), D3D_OK);
}

TEST_F(DeviceTest, LightSlotsAndTheirLimit) {
  MakeDevice(8, 8, PixelKind::RGB565);
  BOOL on = TRUE;
  EXPECT_EQ(dev_->GetLightEnable(2, &on), E_INVALIDARG);  // never set
  D3DLIGHT7 l{};
  l.dltType = D3DLIGHT_POINT;
  l.dvRange = 10;
  l.dvAttenuation0 = 1;
  // Eight lights may be on at once, but more may be described. Slot 8 can therefore be set while
  // the others burn, and enabling it fails until one of them is switched off.
  for (DWORD i = 0; i < 8; ++i) {
    ASSERT_EQ(dev_->SetLight(i, &l), D3D_OK);
    ASSERT_EQ(dev_->LightEnable(i, TRUE), D3D_OK);
  }
  ASSERT_EQ(dev_->SetLight(8, &l), D3D_OK);
  EXPECT_EQ(dev_->LightEnable(8, TRUE), D3DERR_LIGHT_SET_FAILED);
  // Switching off light 1 frees a place, so light 8 can come on although its index is above 7. The
  // limit counts active lights and does not bound the index.
  ASSERT_EQ(dev_->LightEnable(1, FALSE), D3D_OK);
  EXPECT_EQ(dev_->GetLightEnable(1, &on), D3D_OK);
  EXPECT_FALSE(on);
  EXPECT_EQ(dev_->LightEnable(8, TRUE), D3D_OK);
  D3DLIGHT7 back{};
  ASSERT_EQ(dev_->GetLight(8, &back), D3D_OK);
  EXPECT_EQ(back.dvRange, 10.0f);
  // The value 7 names no light type, so the whole description is refused.
  l.dltType = 7;
  EXPECT_EQ(dev_->SetLight(0, &l), DDERR_INVALIDPARAMS);
}

// ---- transformation and lighting of single vertices ----

struct NormalVertex {  // D3DFVF_XYZ | D3DFVF_NORMAL
  float x, y, z, nx, ny, nz;
};

// With identity matrices the eye sits at the origin and vertex coordinates are camera coordinates.
// A white diffuse material lets the light's own colour come out unchanged, so expected values can
// be read straight from the light.
d3d::PipelineState LitState() {
  d3d::PipelineState ps;
  D3DMATRIX id{};
  id._11 = id._22 = id._33 = id._44 = 1;
  ps.world = ps.view = ps.projection = id;
  ps.viewport = {0, 0, 64, 64, 0, 1};
  ps.lighting = true;
  ps.material.dcvDiffuse = {1, 1, 1, 1};
  return ps;
}

TEST(Lighting, DirectionalPointAmbientAndEmissive) {
  d3d::VertexFormat nf, lf;
  ASSERT_TRUE(d3d::DecodeFVF(D3DFVF_XYZ | D3DFVF_NORMAL, &nf));
  ASSERT_TRUE(d3d::DecodeFVF(D3DFVF_LVERTEX, &lf));
  D3DLIGHT7 dir{};
  dir.dltType = D3DLIGHT_DIRECTIONAL;
  dir.dcvDiffuse = {1.0f, 0.5f, 0.25f, 1};
  // The direction is the way the light travels. A normal of (0, 0, -1) therefore faces it, and the
  // diffuse factor is the dot product of the normal with the reversed direction, here 1.
  dir.dvDirection = {0, 0, 1};
  D3DLIGHT7 point{};
  point.dltType = D3DLIGHT_POINT;
  point.dcvDiffuse = {1, 1, 1, 1};
  point.dvRange = 10;
  // Constant 1 and linear 0.5 give 1 / (1 + 2) = 1/3 at distance 4, and 255 / 3 = 85. The light's
  // position stays zero, so a vertex's z is its distance, and 14 exceeds the range of 10.
  point.dvAttenuation0 = 1;
  point.dvAttenuation1 = 0.5f;
  struct Case {
    const char* what;
    D3DLIGHT7 light;
    NormalVertex v;
    DWORD ambient;
    float expect[3];  // r g b, 0..255
  } cases[] = {
      {"facing the light", dir, {0, 0, 4, 0, 0, -1}, 0, {255, 127.5f, 63.75f}},
      {"a half-length normal is not normalised", dir, {0, 0, 4, 0, 0, -0.5f}, 0, {127.5f, 63.75f, 31.875f}},
      {"turned away", dir, {0, 0, 4, 0, 0, 1}, 0, {0, 0, 0}},
      {"point light at distance 4: 1 / (1 + 0.5 * 4)", point, {0, 0, 4, 0, 0, -1}, 0, {85, 85, 85}},
      {"out of range: ambient only", point, {0, 0, 14, 0, 0, -1}, 0x00404040, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    d3d::PipelineState ps = LitState();
    // One light replaces the list for each case. The global ambient of the last case adds nothing,
    // because the material's ambient colour is still zero.
    ps.lights = {c.light};
    ps.ambient = c.ambient;
    d3d::LitVertex out;
    d3d::ProcessVertex(ps, nf, reinterpret_cast<const uint8_t*>(&c.v), &out);
    // The vertex stores its colour as blue, green, red, alpha, so index 2 - i turns the table's
    // red-first order round.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(out.diffuse[2 - i], c.expect[i], 0.01) << c.what << " channel " << i;
    EXPECT_NEAR(out.diffuse[3], 255, 0.01) << c.what;
  }
  // Ambient reflection takes the global ambient (material ambient is zero unless set).
  d3d::PipelineState ps = LitState();
  // Each channel of 0x40 is 64, scaled by the material to 64, 32 and 0. Blue then gets its value
  // from the emissive part alone: 0.25 * 255 = 63.75.
  ps.ambient = 0x00404040;
  ps.material.dcvAmbient = {1, 0.5f, 0, 1};
  ps.material.dcvEmissive = {0, 0, 0.25f, 0};
  NormalVertex v{0, 0, 4, 0, 0, -1};
  d3d::LitVertex out;
  d3d::ProcessVertex(ps, nf, reinterpret_cast<const uint8_t*>(&v), &out);
  EXPECT_NEAR(out.diffuse[2], 64, 0.01);
  EXPECT_NEAR(out.diffuse[1], 32, 0.01);
  EXPECT_NEAR(out.diffuse[0], 63.75, 0.01);
  // Without a normal only ambient and emissive light a vertex; with the ambient source set to the
  // vertex colour the colour itself is what the ambient lights.
  D3DLVERTEX lv{0, 0, 4, 0, 0xFF806040u, 0, 0, 0};
  // The directional light is on but has no normal to act on, so it must add nothing. Full white
  // ambient then returns the vertex colour unscaled, and clearing the emissive part keeps the blue
  // channel free of the earlier 63.75.
  ps.lights = {dir};
  ps.ambientSource = D3DMCS_COLOR1;
  ps.ambient = 0x00FFFFFF;
  ps.material.dcvEmissive = {0, 0, 0, 0};
  d3d::ProcessVertex(ps, lf, reinterpret_cast<const uint8_t*>(&lv), &out);
  EXPECT_NEAR(out.diffuse[2], 0x80, 0.01);
  EXPECT_NEAR(out.diffuse[1], 0x60, 0.01);
  EXPECT_NEAR(out.diffuse[0], 0x40, 0.01);
  EXPECT_NEAR(out.diffuse[3], 255, 0.01);
}

TEST(Lighting, PositionsGoThroughWorldViewProjectionAsRowVectors) {
  d3d::PipelineState ps = LitState();
  ps.lighting = false;
  // Row vectors multiply from the left, so the translation sits in the fourth row.
  ps.world._41 = 1;  // translate by (1, 2, 3)
  ps.world._42 = 2;
  ps.world._43 = 3;
  ps.view._11 = 2;  // then scale x by 2
  ps.projection = Projection();
  d3d::VertexFormat f;
  ASSERT_TRUE(d3d::DecodeFVF(D3DFVF_XYZ, &f));
  // World takes (1, 0, 2) to (2, 2, 5), and the view doubles x to 4. Applying the scale before the
  // translation would give x = 3, so the check on clip x catches a swapped order.
  float p[3] = {1, 0, 2};
  d3d::LitVertex out;
  d3d::ProcessVertex(ps, f, reinterpret_cast<const uint8_t*>(p), &out);
  const float c = std::cos(0.785398f), s = std::sin(0.785398f);
  EXPECT_NEAR(out.clip[0], 4 * c, 1e-5);  // (1 + 1) * 2
  EXPECT_NEAR(out.clip[1], 2 * c, 1e-5);
  EXPECT_NEAR(out.clip[3], 5 * s, 1e-5);
  EXPECT_EQ(out.diffuse[3], 255.0f);  // no colour: white
}

// ---- clipping through the device ----

class ClipTest : public DeviceTest {
 protected:
  void SetUp() override {
    // The base set-up creates the Direct3D object that MakeDevice needs, so it has to run first.
    DeviceTest::SetUp();
    MakeDevice(64, 64, PixelKind::XRGB8888);
    D3DMATRIX p = Projection();
    dev_->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &p);
    dev_->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
    dev_->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
  }
  // Every triangle gets a scene of its own, so it is finished before Drawn reads the pixels.
  // Nothing is cleared between calls, so earlier triangles stay on the target and count again.
  void Tri(ColorVertex a, ColorVertex b, ColorVertex c) {
    ColorVertex v[3] = {a, b, c};
    dev_->BeginScene();
    EXPECT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_XYZ | D3DFVF_DIFFUSE, v, 3, 0), D3D_OK);
    dev_->EndScene();
  }
  // Counts pixels that are not black, so test shapes must use a visible colour on a black target.
  int Drawn() {
    int n = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) n += Rgb(target_, x, y) != 0;
    return n;
  }
};

TEST_F(ClipTest, TriangleCrossingTheEyePlaneKeepsWhatIsInFront) {
  // From z = 5 to a vertex behind the eye: the near plane (z = 1) cuts it into a trapezoid from
  // y = 38.4 (x 25.6 .. 38.4) up to y = 12.8 (x 12.8 .. 51.2).
  Tri({-1, -1, 5, 0xFFFFFFFF}, {1, -1, 5, 0xFFFFFFFF}, {0, 3, -5, 0xFFFFFFFF});
  // The samples lie inside and just outside each side of the trapezoid. Dividing by the negative w
  // of the vertex behind the eye without clipping would mirror that corner and put pixels in the
  // wrong places.
  EXPECT_EQ(Rgb(target_, 32, 20), 0xFFFFFFu);
  EXPECT_EQ(Rgb(target_, 32, 37), 0xFFFFFFu);
  EXPECT_EQ(Rgb(target_, 32, 40), 0u);
  EXPECT_EQ(Rgb(target_, 32, 10), 0u);
  EXPECT_EQ(Rgb(target_, 14, 14), 0xFFFFFFu);
  EXPECT_EQ(Rgb(target_, 5, 20), 0u);
  // The area is 25.6 * 51.2 / 2, about 655 pixels; the tolerance of 40 allows for pixels cut by
  // the edges.
  EXPECT_NEAR(Drawn(), (38.4 - 12.8) * (12.8 + 38.4) / 2, 40);
}

TEST_F(ClipTest, PointsBehindTheEyeAndBrokenPositionsDrawNothing) {
  Tri({-1, -1, -5, 0xFFFFFFFF}, {1, -1, -5, 0xFFFFFFFF}, {0, 3, -0.5f, 0xFFFFFFFF});
  EXPECT_EQ(Drawn(), 0);
  // Ordered comparisons with NaN are false, so such a vertex can slip past tests written as "is
  // outside". The whole triangle must be dropped.
  float nan = std::nanf("");
  Tri({nan, 0, 5, 0xFFFFFFFF}, {1, -1, 5, 0xFFFFFFFF}, {0, 1, 5, 0xFFFFFFFF});
  EXPECT_EQ(Drawn(), 0);
  // Beyond the far plane.
  Tri({-1, -1, 500, 0xFFFFFFFF}, {1, -1, 500, 0xFFFFFFFF}, {0, 3, 500, 0xFFFFFFFF});
  EXPECT_EQ(Drawn(), 0);
  // A huge but finite vertex in front of the eye: cut at the guard band, the rest drawn.
  Tri({-1, -1, 5, 0xFFFFFFFF}, {1, -1, 5, 0xFFFFFFFF}, {1e30f, 1e30f, 5, 0xFFFFFFFF});
  EXPECT_GT(Drawn(), 0);
  // Pre-transformed vertices with huge screen coordinates are cut at the guard band too.
  Fill(target_, 0);
  D3DTLVERTEX t[3] = {{10, 10, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0}, {1e20f, 10, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
                      {10, 1e20f, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0}};
  dev_->BeginScene();
  dev_->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, t, 3, 0);
  dev_->EndScene();
  // The slanted edge lies far beyond the screen, so what remains is the square from pixel 10 to 63
  // in both directions, 54 on a side. Precision lost while cutting 1e20 would show up as a
  // different count.
  EXPECT_EQ(Drawn(), 54 * 54);
}

TEST_F(ClipTest, CullingFollowsTheScreenWinding) {
  // Screen y grows downwards, so top left, top right, bottom left runs clockwise. Swapping the
  // last two vertices gives the same triangle with the opposite winding.
  D3DTLVERTEX cw[3] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0}, {64, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
                       {0, 64, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0}};
  D3DTLVERTEX ccw[3] = {cw[0], cw[2], cw[1]};
  // The cull mode names the winding that is removed: D3DCULL_CCW keeps the clockwise triangle.
  struct Case {
    DWORD cull;
    bool cwDrawn, ccwDrawn;
  } cases[] = {{D3DCULL_CCW, true, false}, {D3DCULL_CW, false, true}, {D3DCULL_NONE, true, true}};
  for (const Case& c : cases) {
    dev_->SetRenderState(D3DRENDERSTATE_CULLMODE, c.cull);
    for (int w = 0; w < 2; ++w) {
      // Resetting the colour is enough. Depth stays at 0.5 from earlier draws, and an equal depth
      // passes the LESSEQUAL test.
      Fill(target_, 0);
      dev_->BeginScene();
      dev_->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, w ? ccw : cw, 3, 0);
      dev_->EndScene();
      EXPECT_EQ(Drawn() > 0, w ? c.ccwDrawn : c.cwDrawn) << "cull " << c.cull << " winding " << w;
    }
  }
}

// ---- textures from surfaces ----

TEST_F(DeviceTest, SurfaceColourKeyAndUnboundStages) {
  for (PixelKind kind : {PixelKind::RGB565, PixelKind::XRGB8888}) {
    // MakeDevice would overwrite the pointer and leak the first device. Its surfaces remain in
    // made_ until the test ends.
    if (dev_) dev_->Release();
    dev_ = nullptr;
    MakeDevice(4, 2, kind);
    IDirectDrawSurface7* tex = Make(2, 1, kind);  // a plain picture as a texture
    PixelView tv = View(tex);
    d3d::WriteRaw(tv, 0, 0, d3d::PackPixel(kind, 0xFF000000u));
    d3d::WriteRaw(tv, 1, 0, d3d::PackPixel(kind, 0xFF20C040u));
    // Low and high ends are both 0, so the key matches just the black texel.
    DDCOLORKEY key{0, 0};
    ASSERT_EQ(tex->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
    Fill(target_, 0xFF0000FFu);
    dev_->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    dev_->SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, TRUE);
    dev_->SetTexture(0, tex);
    // The quad is four pixels wide over a texture of two texels, so columns 0 and 1 read the keyed
    // texel and columns 2 and 3 the coloured one. It covers row 0 alone.
    D3DTLVERTEX q[4] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0}, {4, 0, 0.5f, 1, 0xFFFFFFFF, 0, 1, 0},
                        {0, 1, 0.5f, 1, 0xFFFFFFFF, 0, 0, 1}, {4, 1, 0.5f, 1, 0xFFFFFFFF, 0, 1, 1}};
    dev_->BeginScene();
    dev_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, q, 4, 0);
    // Row 1 without a texture: the vertex colour.
    dev_->SetTexture(0, nullptr);
    // Moves the quad down to row 1 and turns it grey. The colour key is still enabled here, and
    // must have no effect on a stage without a texture.
    for (auto& v : q) {
      v.sy += 1;
      v.color = 0xFF808080u;
    }
    dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, q, 4, 0);
    dev_->EndScene();
    // Packing and unpacking the expected colour applies the same loss of low bits as the target,
    // which matters for RGB565.
    uint32_t texel = d3d::UnpackPixel(kind, d3d::PackPixel(kind, 0xFF20C040u)) & 0xFFFFFF;
    EXPECT_EQ(Rgb(target_, 0, 0), 0x0000FFu);  // key texels leave the target alone
    EXPECT_EQ(Rgb(target_, 1, 0), 0x0000FFu);
    EXPECT_EQ(Rgb(target_, 2, 0), texel);
    EXPECT_EQ(Rgb(target_, 2, 1), d3d::UnpackPixel(kind, d3d::PackPixel(kind, 0xFF808080u)) & 0xFFFFFF);
  }
}

TEST_F(DeviceTest, RecordsStatesAndDraws) {
  MakeDevice(8, 8, PixelKind::RGB565);
  std::vector<d3d::RecordedCall> log;
  // Attached after the device is made, so its creation adds no entries. The device writes into
  // this local vector, so it must be detached before the vector goes away.
  d3d::SetRecorder(dev_, &log);
  dev_->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
  dev_->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
  dev_->BeginScene();
  D3DTLVERTEX q[3] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0}, {8, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
                      {0, 8, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0}};
  dev_->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, q, 3, 0);
  // An invalid vertex format: the draw is refused but still recorded, and log[4] carries its
  // error.
  dev_->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_XYZRHW | D3DFVF_NORMAL, q, 3, 0);
  dev_->EndScene();
  d3d::SetRecorder(dev_, nullptr);
  // Made after detaching, so it must not appear. The six entries are two state changes, the
  // scene's start, two draws and the scene's end.
  dev_->SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE);
  ASSERT_EQ(log.size(), 6u);
  EXPECT_EQ(log[0].kind, d3d::RecordedCall::kRenderState);
  EXPECT_EQ(log[0].a, (DWORD)D3DRENDERSTATE_ALPHABLENDENABLE);
  EXPECT_EQ(log[1].kind, d3d::RecordedCall::kStageState);
  EXPECT_EQ(log[1].c, (DWORD)D3DTFG_LINEAR);
  EXPECT_EQ(log[2].kind, d3d::RecordedCall::kBeginScene);
  ASSERT_EQ(log[3].kind, d3d::RecordedCall::kDraw);
  EXPECT_EQ(log[3].vertexCount, 3u);
  ASSERT_EQ(log[3].vertices.size(), sizeof q);
  // The recording holds its own bytes, 3 * 32 = 96 of them. Copying them into real vertices avoids
  // reading a byte array through a pointer of another type.
  D3DTLVERTEX back[3];
  memcpy(back, log[3].vertices.data(), sizeof back);
  EXPECT_EQ(back[1].sx, 8.0f);
  EXPECT_EQ(log[4].result, D3DERR_INVALIDVERTEXTYPE);
  EXPECT_EQ(log[5].kind, d3d::RecordedCall::kEndScene);
}

TEST_F(DeviceTest, ThreadedDeviceMatchesOneThread) {
  std::vector<uint32_t> pictures[2];
  // The first run uses one thread and the second four, with the same draws; the pictures must
  // match exactly.
  for (int run = 0; run < 2; ++run) {
    if (dev_) dev_->Release();
    dev_ = nullptr;
    // 61 by 47 pixels does not divide evenly among four threads, so shares of unequal size are
    // covered too.
    MakeDevice(61, 47, PixelKind::RGB565, IID_IDirect3DRGBDevice, run ? 4 : 1);
    dev_->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    // Blending adds each triangle to what is already there, so a pixel drawn twice or skipped by
    // one thread changes the picture.
    dev_->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    dev_->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    dev_->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
    dev_->BeginScene();
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030u, 1.0f, 0);
    for (int i = 0; i < 40; ++i) {
      // The remainders scatter the triangles over the target: i = 1 starts at (37, 23), i = 2 at
      // (13, 46). Many overlap, and some run past the edges.
      float x = (float)((i * 37) % 61), y = (float)((i * 23) % 47);
      // The first corner's depth steps through 0 to 0.8 while the others stay at 0.5 and 0.9, so
      // triangles can cross in depth and the result depends on drawing order. The colour product
      // stays below 0x01000000 even for i = 39, so it does not spill into alpha.
      D3DTLVERTEX t[3] = {{x, y, 0.1f * (i % 9), 1, 0x40000000u | (DWORD)(i * 0x050301), 0, 0, 0},
                          {x + 20.5f, y + 3, 0.5f, 1, 0x80FF0000u, 0, 0, 0},
                          {x + 4, y + 18.25f, 0.9f, 1, 0x8000FF00u, 0, 0, 0}};
      dev_->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, t, 3, 0);
    }
    dev_->EndScene();
    for (int y = 0; y < 47; ++y)
      for (int x = 0; x < 61; ++x) pictures[run].push_back(Argb(target_, x, y));
  }
  EXPECT_EQ(pictures[0], pictures[1]);
}


TEST_F(DeviceTest, QueuedDrawsAreDoneBeforeOtherCodeTouchesTheTarget) {
  // With several threads draws wait for the scene's end; a copy out of the target in the middle
  // of the scene (a flash capturing the screen) must still see them.
  MakeDevice(32, 16, PixelKind::RGB565, IID_IDirect3DRGBDevice, 4);
  IDirectDrawSurface7* copy = Make(32, 16, PixelKind::RGB565);
  dev_->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  dev_->BeginScene();
  dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
  // Reaches to 64 in both directions, so its slanted edge passes outside the 32 by 16 target and
  // every pixel is covered.
  D3DTLVERTEX t[3] = {{0, 0, 0.5f, 1, 0xFFFFFFFFu, 0, 0, 0},
                      {64, 0, 0.5f, 1, 0xFFFFFFFFu, 0, 0, 0},
                      {0, 64, 0.5f, 1, 0xFFFFFFFFu, 0, 0, 0}};
  dev_->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, t, 3, 0);
  // Issued before EndScene on purpose: the copy has to make the queued triangle finish first,
  // otherwise it would pick up the black of the clear.
  ASSERT_EQ(copy->Blt(nullptr, target_, nullptr, DDBLT_WAIT, nullptr), DD_OK);
  EXPECT_EQ(Argb(copy, 2, 2), 0xFFFFFFFFu);
  dev_->EndScene();
}
}  // namespace

namespace {

// The water's vertex: position, reserved word, diffuse, specular and two coordinate sets.
struct WaterVertex {
  float x, y, z;
  // The reserved word takes up space between position and colour and must be matched by
  // D3DFVF_RESERVED1 in the format. Leaving out either one would shift the colours and coordinates
  // by four bytes.
  DWORD reserved, diffuse, specular;
  float u0, v0, u1, v1;
};

TEST_F(DeviceTest, TexCoordIndexPicksTheCoordinateSetOfEachStage) {
  MakeDevice(4, 4, PixelKind::XRGB8888);
  IDirectDrawSurface7* a = Make(2, 1, PixelKind::XRGB8888);
  IDirectDrawSurface7* b = Make(2, 1, PixelKind::XRGB8888);
  PixelView av = View(a), bv = View(b);
  d3d::WriteRaw(av, 0, 0, 0xFF0000FFu);  // stage 0: blue, then white
  d3d::WriteRaw(av, 1, 0, 0xFFFFFFFFu);
  d3d::WriteRaw(bv, 0, 0, 0xFF808080u);  // stage 1: grey, then white
  d3d::WriteRaw(bv, 1, 0, 0xFFFFFFFFu);
  dev_->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
  dev_->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  dev_->SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE);
  dev_->SetTexture(0, a);
  dev_->SetTexture(1, b);
  // Stage 1 is disabled by default; this makes it multiply its texture with the result of stage 0.
  dev_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
  dev_->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  dev_->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
  // Set 0 reads texel 0 of each texture, set 1 texel 1; an orthographic view of the unit square.
  D3DMATRIX ortho{};
  // Maps x to 2x - 1 and y to 1 - 2y, so (0, 0) lands at the top left of the target and (1, 1) at
  // the bottom right.
  ortho._11 = 2, ortho._22 = -2, ortho._33 = 1, ortho._44 = 1, ortho._41 = -1, ortho._42 = 1;
  dev_->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &ortho);
  // All four corners share the same coordinates, so the whole quad has one colour. On a texture
  // two texels wide, 0.1 falls in texel 0 and 0.9 in texel 1.
  WaterVertex q[4] = {{0, 0, 0.5f, 0, 0xFFFFFFFF, 0, 0.1f, 0.5f, 0.9f, 0.5f},
                      {1, 0, 0.5f, 0, 0xFFFFFFFF, 0, 0.1f, 0.5f, 0.9f, 0.5f},
                      {0, 1, 0.5f, 0, 0xFFFFFFFF, 0, 0.1f, 0.5f, 0.9f, 0.5f},
                      {1, 1, 0.5f, 0, 0xFFFFFFFF, 0, 0.1f, 0.5f, 0.9f, 0.5f}};
  const DWORD fvf = D3DFVF_XYZ | D3DFVF_RESERVED1 | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2;
  // The result is the product of the two chosen texels: blue times grey is 0x000080, blue times
  // white 0x0000FF, white times grey 0x808080. The four values differ, so mixed-up stages or sets
  // are noticed.
  struct Case {
    DWORD index0, index1;
    uint32_t expect;
  } cases[] = {{0, 0, 0x000080}, {0, 1, 0x0000FF}, {1, 0, 0x808080}, {1, 1, 0xFFFFFF}};
  for (const Case& c : cases) {
    dev_->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, c.index0);
    dev_->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, c.index1);
    dev_->BeginScene();
    ASSERT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, fvf, q, 4, 0), D3D_OK);
    dev_->EndScene();
    EXPECT_EQ(Rgb(target_, 2, 2), c.expect) << c.index0 << " " << c.index1;
  }
}

}  // namespace

namespace {

TEST(RenderThreads, OnePerCoreUpToSixteenUnlessTheEnvironmentSays) {
  // hardware_concurrency may return 0 when the count is unknown; the clamp turns that into one
  // thread.
  const int cores = (int)std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
  // A whole number from 1 to 64 is taken as it stands, even above the automatic limit of sixteen.
  // Values such as 0, 65 or a number with trailing text fall back to the core count.
  struct Case {
    const char* value;  // null: unset
    int expect;
  } cases[] = {{nullptr, cores}, {"3", 3}, {"64", 64}, {"1", 1}, {"0", cores}, {"65", cores}, {"4x", cores}, {"", cores}};
  for (const Case& c : cases) {
    if (c.value) setenv("QUILLON_RENDER_THREADS", c.value, 1);
    else unsetenv("QUILLON_RENDER_THREADS");
    EXPECT_EQ(d3d::MachineRenderThreads(), c.expect) << (c.value ? c.value : "unset");
  }
  // The environment belongs to the whole process, so a value left behind would change the thread
  // count for later tests.
  unsetenv("QUILLON_RENDER_THREADS");
}

}  // namespace
