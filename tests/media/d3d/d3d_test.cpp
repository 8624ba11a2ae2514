// The Direct3D wrapper: device choice and its log, depth buffer, texture formats, the projection
// and camera, world-to-screen, lights, scene brackets with their retry, textures and bump maps.
#include <cmath>

#include "tests/media/d3d/fixture.h"

namespace {

// ---- device set-up ----

class D3DInitTest : public D3DWrapperTest, public testing::WithParamInterface<int> {};

// Runs once for each display depth. Start leaves the mode change and the storing of g_D3D to the
// test, so the state before the change can be looked at too.
TEST_P(D3DInitTest, TakesTheTransformAndLightingKindWithADepthBuffer) {
  const int bits = GetParam();
  Start(bits);
  EXPECT_EQ(D3D_IsTnLHalDevice() + D3D_IsHalDevice() + D3D_IsSoftwareDevice(), 0u);  // not stored yet
  ASSERT_EQ(D3D_ChangeDisplayMode(0, 640, 480, (uint32_t)bits, 1), 0);
  g_D3D = D3D_State();
  EXPECT_EQ(D3D_IsTnLHalDevice(), 1u);
  EXPECT_EQ(D3D_IsSoftwareDevice(), 0u);
  ASSERT_NE(g_D3D->zBuffer, nullptr);
  // The depth buffer has to hang on the back buffer, since that is the surface the device draws
  // to.
  EXPECT_EQ(ddraw::AttachedZBuffer(g_D3D->dd->backBuffer->surface), g_D3D->zBuffer);
  EXPECT_TRUE(Logged("Enumerate Devices."));
  EXPECT_TRUE(Logged("* Quillon Transform and Lighting Device(Quillon T&L HAL)"));
  EXPECT_TRUE(Logged("  Quillon Software Rasterizer(Quillon RGB)"));
  EXPECT_TRUE(Logged("* 16bit       ZBUFFER"));
  EXPECT_NE(LogText().find("Video Memory            : "), std::string::npos);
  EXPECT_TRUE(Logged("Max Texture Stages: 2"));
  // The default texture format follows the display's depth.
  int32_t count = 0;
  DDPIXELFORMAT* rows = D3D_GetTextureFormats(&count);
  ASSERT_EQ(count, 7);
  int32_t def = D3D_GetDefaultTextureFormat();
  // The index is -1 when no row suits the display, so it must be checked before it picks a row.
  ASSERT_GE(def, 0);
  EXPECT_EQ(ddraw::KindOfFormat(rows[def]), bits == 16 ? PixelKind::RGB565 : PixelKind::XRGB8888);
  EXPECT_TRUE(Logged(bits == 16 ? "* 16bit  565  RGB" : "* 32bit  888  RGB"));
  // Default states of the start-up.
  DWORD v = 0;
  D3D_GetRenderState(D3DRENDERSTATE_ALPHAFUNC, &v);
  EXPECT_EQ(v, (DWORD)D3DCMP_GREATEREQUAL);
  D3D_GetRenderState(D3DRENDERSTATE_LIGHTING, &v);
  EXPECT_EQ(v, 0u);
  g_D3D->device->GetTextureStageState(0, D3DTSS_ALPHAOP, &v);
  EXPECT_EQ(v, (DWORD)D3DTOP_MODULATE);
}

// The second argument of Open takes the hardware devices away. The device choice must then fall
// back to the software rasterizer instead of failing.
TEST_P(D3DInitTest, WithoutHardwareOnlyTheSoftwareKind) {
  Open(GetParam(), 0);
  EXPECT_EQ(D3D_IsSoftwareDevice(), 1u);
  EXPECT_EQ(D3D_IsTnLHalDevice(), 0u);
  EXPECT_EQ(LogText().find("Video Memory"), std::string::npos);  // no memory lines for it
  EXPECT_TRUE(Logged("* Quillon Software Rasterizer(Quillon RGB)"));
}

// Runs each D3DInitTest case twice, with GetParam() giving 16 and then 32.
INSTANTIATE_TEST_SUITE_P(Depths, D3DInitTest, testing::Values(16, 32));

// A Direct3D object in front of ours that passes every call on; the doubles below change one.
class ForwardingDirect3D : public IDirect3D7 {
 public:
  // Takes over the caller's reference to the real object without adding one; the last Release
  // gives it back.
  explicit ForwardingDirect3D(IDirect3D7* real) : real_(real) {}
  // Answered by the real object, so an interface obtained this way bypasses the double and its
  // changed calls.
  HRESULT QueryInterface(REFIID iid, void** out) override { return real_->QueryInterface(iid, out); }
  ULONG AddRef() override { return ++refs_; }
  // The count is copied to a local first because refs_ is gone after delete this. The real object
  // is released just once, when the last reference to the double goes.
  ULONG Release() override {
    ULONG n = --refs_;
    if (!n) {
      real_->Release();
      delete this;
    }
    return n;
  }
  HRESULT EnumDevices(LPD3DENUMDEVICESCALLBACK7 cb, void* c) override { return real_->EnumDevices(cb, c); }
  // Overridden by ReportingDirect3D to wrap the device that comes back.
  HRESULT CreateDevice(REFCLSID k, IDirectDrawSurface7* t, IDirect3DDevice7** o) override {
    return real_->CreateDevice(k, t, o);
  }
  HRESULT CreateVertexBuffer(D3DVERTEXBUFFERDESC* d, IDirect3DVertexBuffer7** o, DWORD f) override {
    return real_->CreateVertexBuffer(d, o, f);
  }
  HRESULT EnumZBufferFormats(REFCLSID k, LPD3DENUMPIXELFORMATSCALLBACK cb, void* c) override {
    return real_->EnumZBufferFormats(k, cb, c);
  }
  HRESULT EvictManagedTextures() override { return D3D_OK; }

 protected:
  // Protected, so objects of this class are ended through Release. It overrides a virtual
  // destructor, so delete this in the base also destroys a derived double completely.
  ~ForwardingDirect3D() override = default;
  // Protected because ReportingDirect3D has to reach the real CreateDevice.
  IDirect3D7* real_;

 private:
  // Counts the reference that the factory hands out through its out pointer.
  ULONG refs_ = 1;
};

// Offers only a depth format with stencil bits.
class StencilOnlyDirect3D final : public ForwardingDirect3D {
 public:
  using ForwardingDirect3D::ForwardingDirect3D;
  // Reports a single 32 bit format in place of the real list: the mask 0xFFFFFF00 gives 24 bits of
  // depth and 0xFF gives 8 of stencil. With one row there is nothing left to stop, so the
  // callback's answer is not used. The format lives on the stack, so a callback must copy what it
  // wants to keep.
  HRESULT EnumZBufferFormats(REFCLSID, LPD3DENUMPIXELFORMATSCALLBACK cb, void* c) override {
    DDPIXELFORMAT f{};
    f.dwSize = sizeof f;
    f.dwFlags = DDPF_ZBUFFER | DDPF_STENCILBUFFER;
    f.dwZBufferBitDepth = 32;
    f.dwZBitMask = 0xFFFFFF00u;
    f.dwStencilBitMask = 0xFF;
    cb(&f, c);
    return D3D_OK;
  }
};

// Has the signature that RegisterInterface expects and builds the double around a real Direct3D
// object. On failure the error is passed on and the out pointer is not written. The cast to
// IDirect3D7 matters because the caller gets a bare void pointer and will read it as that
// interface.
HRESULT MakeStencilOnly(IDirectDraw7* dd, void** out) {
  IDirect3D7* real = nullptr;
  HRESULT hr = d3d::CreateDirect3D(dd, (void**)&real);
  if (FAILED(hr)) return hr;
  *out = static_cast<IDirect3D7*>(new StencilOnlyDirect3D(real));
  return D3D_OK;
}

// With stencil formats alone on offer, the wrapper must refuse them all, log it and still finish
// the mode change with a device.
TEST_F(D3DWrapperTest, OnlyStencilDepthFormatsLeaveNoDepthBuffer) {
  ddraw::RegisterInterface(IID_IDirect3D7, MakeStencilOnly);
  Start(16);
  HRESULT hr = D3D_ChangeDisplayMode(0, 640, 480, 16, 1);
  // The registration outlasts this test, so the normal factory goes back before the first ASSERT.
  // An ASSERT that fails leaves the body at once and would otherwise leave the double in place for
  // later tests.
  ddraw::RegisterInterface(IID_IDirect3D7, d3d::CreateDirect3D);
  ASSERT_EQ(hr, 0);
  EXPECT_EQ(D3D_State()->zBuffer, nullptr);
  EXPECT_NE(LogText().find("d3dlib:EnumZBufferCallback: "), std::string::npos);
  EXPECT_NE(D3D_State()->device, nullptr);  // the device goes on without the depth test
}

// The texts have fixed columns: the depth takes two places, so 8 is written with a leading blank,
// and a format without a channel pattern leaves that column empty.
TEST_F(D3DWrapperTest, PixelFormatTexts) {
  struct Case {
    PixelKind kind;
    const char* text;
  } cases[] = {
      {PixelKind::RGB565, "16bit  565  RGB"},         {PixelKind::ARGB1555, "16bit 1555  RGB ALPHAPIXELS"},
      {PixelKind::ARGB4444, "16bit 4444  RGB ALPHAPIXELS"}, {PixelKind::XRGB8888, "32bit  888  RGB"},
      {PixelKind::DuDv88, "16bit   88  BUMPDUDV"},    {PixelKind::L6V5U5, "16bit  655  BUMPLUMINANCE BUMPDUDV"},
      {PixelKind::Z16, "16bit       ZBUFFER"},      {PixelKind::Pal8, " 8bit       RGB PAL8"},
  };
  for (const Case& c : cases) {
    DDPIXELFORMAT f;
    ddraw::FormatOfKind(c.kind, &f);
    EXPECT_STREQ(D3D_PixelFormatText(&f), c.text);
  }
  // A flag that the text function does not know is shown as a hexadecimal number.
  DDPIXELFORMAT odd{};
  odd.dwFlags = 0x200;
  EXPECT_STREQ(D3D_PixelFormatText(&odd), "Unknown (Flag:200)");
  // 0xF800 is the red mask of a 565 format, bits 11 to 15.
  EXPECT_EQ(CountBits(0xF800), 5);
  // This test calls neither Start nor Open, so there is nothing to shut down yet.
  EXPECT_EQ(D3D_Term(), E_FAIL);  // before D3D_Init
}

// ---- viewport, camera, lights, scene ----

TEST_F(D3DWrapperTest, ProjectionFollowsTheViewport) {
  Open(16);
  // 0.785398 is a quarter of pi, so both values are about 0.7071. The matrix carries the cosine on
  // its diagonal and the sine in _34. The longer side of the viewport is narrowed by the aspect:
  // 480 / 640 = 0.75 makes _11 about 0.5303.
  const float c = std::cos(0.785398f), s = std::sin(0.785398f);
  EXPECT_NEAR(g_D3D->projection._11, 0.75f * c, 1e-6);
  EXPECT_NEAR(g_D3D->projection._22, c, 1e-6);
  EXPECT_NEAR(g_D3D->projection._34, s, 1e-6);
  D3DMATRIX onDevice;
  // The stored copy and the device's own matrix must agree, since world-to-screen results would
  // otherwise drift from what is drawn.
  g_D3D->device->GetTransform(D3DTRANSFORMSTATE_PROJECTION, &onDevice);
  EXPECT_EQ(onDevice._11, g_D3D->projection._11);
  // A refused projection must leave the stored planes as they were, near 1 and far 200.
  EXPECT_EQ(D3D_SetProjection(5.0f, 5.005f, 1.0f), E_INVALIDARG);
  EXPECT_EQ(g_D3D->nearPlane, 1.0f);
  EXPECT_EQ(g_D3D->farPlane, 200.0f);
  // The aspect factor changes sides: 240 / 320 = 0.75 now goes to _22 and _11 keeps the plain
  // cosine.
  ASSERT_EQ(D3D_SetViewportSize(240, 320), S_OK);  // taller than wide
  EXPECT_NEAR(g_D3D->projection._11, c, 1e-6);
  EXPECT_NEAR(g_D3D->projection._22, 0.75f * c, 1e-6);
  // The right edge would be 600 + 100 = 700, past the width of 640. The return value does not show
  // the failure, so the log is the place to look.
  D3DVIEWPORT7 bad{600, 0, 100, 100, 0, 1};  // beyond the back buffer: logged, reported as 0
  EXPECT_EQ(D3D_SetViewport(&bad), 0);
  EXPECT_NE(LogText().find("d3dlib:D3D_SetViewport: "), std::string::npos);
}

TEST_F(D3DWrapperTest, CameraAndWorldToScreen) {
  Open(32);
  D3DMATRIX first = g_D3D->view;
  // Null for all three vectors selects the default camera, which must be the very one set at
  // start-up; the views are compared byte by byte.
  D3D_SetCamera(nullptr, nullptr, nullptr);
  EXPECT_EQ(memcmp(&first, &g_D3D->view, sizeof first), 0);
  Vec3 p(0, 0, 5), out;
  float depth = 0;
  D3D_WorldToScreen(&out, &p, &depth);
  EXPECT_NEAR(out.x, 320, 1e-4);
  EXPECT_NEAR(out.y, 240, 1e-4);
  // The depth is the distance along the view times _34, not the distance itself: 5 * 0.7071 is
  // about 3.5355.
  EXPECT_NEAR(depth, 5 * std::sin(0.785398f), 1e-5);
  // A camera looking down +x from (0, 0, 0): a point ahead and up lands above the centre.
  Vec3 eye(0, 0, 0), at(10, 0, 0), up(0, 1, 0);
  D3D_SetCamera(&eye, &at, &up);
  Vec3 q(5, 1, 0);
  // The depth pointer may be null when the caller wants just the position. Screen y grows
  // downwards, so above the centre means less than 240.
  D3D_WorldToScreen(&out, &q, nullptr);
  EXPECT_NEAR(out.x, 320, 1e-3);
  EXPECT_LT(out.y, 240);
}

// Indices 0 and 1 are taken first, so the new light gets 2. Clearing 1 with a null light makes it
// the lowest free index again, and the next light must fill that gap rather than go to 3.
TEST_F(D3DWrapperTest, AddLightFindsTheFirstFreeIndex) {
  Open(16);
  D3DLIGHT7 l{};
  l.dltType = D3DLIGHT_DIRECTIONAL;
  l.dvDirection = {0, -1, 0};
  ASSERT_EQ(D3D_SetLight(0, &l), 0);
  ASSERT_EQ(D3D_SetLight(1, &l), 0);
  int32_t index = -1;
  ASSERT_EQ(D3D_AddLight(&index, &l), 0);
  EXPECT_EQ(index, 2);
  ASSERT_EQ(D3D_SetLight(1, nullptr), 0);
  ASSERT_EQ(D3D_AddLight(&index, &l), 0);
  EXPECT_EQ(index, 1);
  // Fills 3 to 7. With 0, 1 and 2 already in use all eight places are taken, and adding one more
  // has to fail.
  for (int i = 3; i < 8; ++i) D3D_SetLight((uint32_t)i, &l);
  EXPECT_EQ(D3D_AddLight(&index, &l), E_FAIL);
  D3DLIGHT7 back{};
  EXPECT_EQ(D3D_GetLight(2, &back), 0);
  EXPECT_EQ(back.dltType, (DWORD)D3DLIGHT_DIRECTIONAL);
  EXPECT_EQ(D3D_GetLight(40, &back), 0);  // never set: logged, reported as 0
  EXPECT_NE(LogText().find("d3dlib:D3D_GetLight: "), std::string::npos);
}

// Surfaces are lost once before the scene and once inside it, so both the opening and the closing
// call have to restore them and try again.
TEST_F(D3DWrapperTest, SceneBracketsRetryOnceAfterLostSurfaces) {
  Open(16);
  ddraw::TestLoseSurfaces(g_D3D->dd->directDraw);
  ASSERT_EQ(g_D3D->dd->backBuffer->surface->IsLost(), DDERR_SURFACELOST);
  EXPECT_EQ(D3D_BeginScene(), 0);
  EXPECT_EQ(D3D_IsInScene(), 1u);
  EXPECT_EQ(g_D3D->dd->backBuffer->surface->IsLost(), DD_OK);  // restored by the retry
  EXPECT_EQ(D3D_Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), 0);
  ddraw::TestLoseSurfaces(g_D3D->dd->directDraw);
  EXPECT_EQ(D3D_EndScene(), 0);
  EXPECT_EQ(D3D_IsInScene(), 0u);
  // A bracket that fails is logged under its name, while its return value is 0 either way. An
  // empty search therefore shows that the second try worked.
  EXPECT_EQ(LogText().find("D3D_BeginScene"), std::string::npos);
  EXPECT_EQ(LogText().find("D3D_EndScene"), std::string::npos);
  // A failing BeginScene still counts as in the scene until EndScene.
  ASSERT_EQ(g_D3D->device->BeginScene(), D3D_OK);
  // The device's own scene was opened directly just before, so this call is a nested one and the
  // device refuses it. The wrapper logs that, returns 0 and still marks the scene as open, which
  // lets a caller pair it with EndScene as usual.
  EXPECT_EQ(D3D_BeginScene(), 0);
  EXPECT_NE(LogText().find("d3dlib:D3D_BeginScene: "), std::string::npos);
  EXPECT_EQ(D3D_IsInScene(), 1u);
  // One EndScene closes the scene that was opened on the device and clears the wrapper's mark.
  EXPECT_EQ(D3D_EndScene(), 0);
  EXPECT_EQ(D3D_IsInScene(), 0u);
}

// ---- textures and bump maps ----

TEST_F(D3DWrapperTest, TexturesAreSharedByNameIgnoringCase) {
  Open(16);
  std::string path = PutTexture("Grass.bmp", 4, 4, 24, std::vector<uint32_t>(16, 0x336699));
  IDDSurface *a = nullptr, *b = nullptr;
  ASSERT_EQ(D3D_LoadTexture(path.c_str(), &a), S_OK);
  std::string upper = path;
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char may hold for letters outside ASCII.
  for (char& ch : upper) ch = (char)toupper((unsigned char)ch);
  ASSERT_EQ(D3D_LoadTexture(upper.c_str(), &b), S_OK);
  EXPECT_EQ(a, b);
  // The second load finds the first surface and adds a holder instead of reading the file again.
  EXPECT_EQ(a->refCount, 2u);
  EXPECT_EQ(a->restoreCallback, &D3D_ReloadTexture);
  // The result is not the number of holders left: it is 0 here although one remains, as the search
  // on the next line shows.
  EXPECT_EQ(a->Release(), 0u);
  EXPECT_EQ(DD_FindSurface(nullptr, path.c_str()), a);  // one holder left
  // The search above added no reference, so this is the last holder. After it the pointer may be
  // compared but no longer followed.
  a->Release();
  EXPECT_EQ(DD_FindSurface(nullptr, path.c_str()), nullptr);
  // A picture loaded as a plain surface is shared too.
  IDDSurface* pic = nullptr;
  ASSERT_EQ(DD_LoadBitmap(path.c_str(), 0, &pic), S_OK);
  // The reference of the plain surface goes to held_; the Release at the end gives back just the
  // one added by the texture load.
  held_.push_back(pic);
  IDDSurface* t = nullptr;
  ASSERT_EQ(D3D_LoadTexture(path.c_str(), &t), S_OK);
  EXPECT_EQ(t, pic);
  t->Release();
}

// The format follows the bitmap's depth, not the display alone: on a 16 bit display, 24 and 32 bit
// bitmaps still get 32 bit textures, while 16 and 8 bit ones get 565. Both kinds of device must
// choose alike and differ in where the texture is kept.
TEST_F(D3DWrapperTest, TextureFormatFitsTheBitmap) {
  for (uint32_t hardware : {1u, 0u}) {
    Open(16, hardware);
    struct Case {
      int bits;
      PixelKind want;
    } cases[] = {{24, PixelKind::XRGB8888}, {32, PixelKind::XRGB8888}, {16, PixelKind::RGB565}, {8, PixelKind::RGB565}};
    for (const Case& c : cases) {
      std::string name = "t" + std::to_string(c.bits) + ".bmp";
      // An 8 bit bitmap needs a value that fits in one byte, so it gets 7 instead of a full
      // colour.
      std::vector<uint32_t> px(8 * 2, c.bits <= 8 ? 7 : 0x204060);
      std::string path = PutTexture(name, 8, 2, c.bits, px);
      IDDSurface* t = nullptr;
      ASSERT_EQ(D3D_LoadTexture(path.c_str(), &t), S_OK) << c.bits;
      EXPECT_EQ(KindOf(t), c.want) << c.bits << " bits";
      DDSURFACEDESC2 d{};
      d.dwSize = sizeof d;
      t->GetSurfaceDesc(&d);
      EXPECT_TRUE(d.ddsCaps.dwCaps & DDSCAPS_TEXTURE);
      // On hardware Direct3D manages the texture and moves it in and out of video memory; the
      // software device draws from system memory.
      if (hardware) EXPECT_TRUE(d.ddsCaps.dwCaps2 & DDSCAPS2_TEXTUREMANAGE);
      else EXPECT_TRUE(d.ddsCaps.dwCaps & DDSCAPS_SYSTEMMEMORY);
      t->Release();
    }
    // Called by hand so that the next pass can open a fresh device. The test framework calls it
    // again after the body, so the fixture's TearDown has to bear being run twice.
    TearDown();
  }
}

// A failed load still hands out an object, one without a DirectDraw surface behind it. The caller
// owns it and has to release it just like a good one, which each part of this test does.
TEST_F(D3DWrapperTest, UnsupportedAndDamagedTexturesFailWithALogLine) {
  Open(32);
  // The file exists, so the refusal is about its kind and not about opening it; the log text
  // differs from the one for a missing file.
  Put("texture/sky.tga", std::vector<uint8_t>(64, 1));
  std::string tga = ResolvePath(13, "sky.tga");
  IDDSurface* t = nullptr;
  EXPECT_EQ(D3D_LoadTexture(tga.c_str(), &t), E_FAIL);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->surface, nullptr);
  t->Release();
  EXPECT_TRUE(Logged("d3dlib::LoadTextureSurface: \"" + tga + "\" is not supported."));
  std::string missing = ResolvePath(13, "none.bmp");
  EXPECT_EQ(D3D_LoadTexture(missing.c_str(), &t), E_FAIL);
  t->Release();
  EXPECT_TRUE(Logged("d3dlib:LoadTexture: \"" + missing + "\" open error."));
  testkit::BmpDesc desc;
  desc.width = 4;
  desc.height = 4;
  // A valid 4 by 4 bitmap; each pass damages a copy of it in one way, so the header check is the
  // sole reason for the failure.
  std::vector<uint8_t> good = testkit::WriteBmp(desc, std::vector<uint32_t>(16, 0));
  for (testkit::BmpDamage dmg : {testkit::BmpDamage::BadMagic, testkit::BmpDamage::ZeroWidth,
                                 testkit::BmpDamage::HugeSize, testkit::BmpDamage::BadBitCount}) {
    Put("texture/bad.bmp", testkit::DamageBmp(good, dmg));
    std::string bad = ResolvePath(13, "bad.bmp");
    // Cleared in each pass so that the check for a non-null object does not pass on the pointer
    // released before.
    t = nullptr;
    EXPECT_EQ(D3D_LoadTexture(bad.c_str(), &t), E_FAIL) << (int)dmg;
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->surface, nullptr);
    t->Release();
    EXPECT_TRUE(Logged("d3dlib:LoadTexture: \"" + bad + "\" has a bad bitmap header.")) << (int)dmg;
  }
}

// Each stored value is the height here minus the height of the next pixel, as a signed byte: du
// looks to the right and dv one row down. In rows.bmp the height grows by 1 for each row, so dv is
// -1, or 0xFF. In cols.bmp it grows by 2 for each column, so du is -2, or 0xFE. The last column
// and the last row have no neighbour and are expected to be 0.
TEST_F(D3DWrapperTest, BumpMapsFromHeightTextures) {
  Open(32);
  struct Case {
    const char* name;
    // A plain function pointer; the lambdas below convert to it because they capture nothing.
    uint32_t (*height)(int x, int y);
    uint8_t du, dv, lastRowDv, lastColumnDu;
  } cases[] = {
      {"flat.bmp", [](int, int) { return 0x505050u; }, 0, 0, 0, 0},
      {"rows.bmp", [](int, int y) { return (uint32_t)(y * 0x010101); }, 0, 0xFF, 0, 0},
      {"cols.bmp", [](int x, int) { return (uint32_t)(x * 2 * 0x010101); }, 0xFE, 0, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> px;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x) px.push_back(c.height(x, y));
    std::string path = PutTexture(c.name, 5, 4, 24, px);
    IDDSurface* bump = nullptr;
    ASSERT_EQ(D3D_LoadEnvBump(path.c_str(), &bump), 0) << c.name;
    ASSERT_NE(bump, nullptr);
    held_.push_back(bump);
    PixelView v;
    ASSERT_TRUE(ddraw::SurfacePixels(bump->surface, &v));
    ASSERT_EQ(v.kind, PixelKind::DuDv88);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x) {
        uint32_t raw = d3d::ReadRaw(v, x, y);
        // DuDv88 keeps du in the low byte and dv in the high byte of each 16 bit pixel.
        uint8_t du = raw & 0xFF, dv = raw >> 8;
        EXPECT_EQ(du, x == 4 ? c.lastColumnDu : c.du) << c.name << " " << x << "," << y;
        EXPECT_EQ(dv, y == 3 ? c.lastRowDv : c.dv) << c.name << " " << x << "," << y;
      }
    EXPECT_EQ(DD_FindSurface(nullptr, path.c_str()), nullptr);  // the height texture is released
  }
  // A marker that is compared but not followed; it shows whether the call wrote to the out
  // pointer.
  IDDSurface* none = reinterpret_cast<IDDSurface*>(1);
  std::string missing = ResolvePath(13, "nothing.bmp");
  EXPECT_EQ(D3D_LoadEnvBump(missing.c_str(), &none), E_FAIL);
  EXPECT_EQ(none, reinterpret_cast<IDDSurface*>(1));  // left alone when the height texture fails
}

}  // namespace

namespace {

// A device in front of ours that changes what it reports: caps with the hidden-surface feature,
// or a texture-format list of its own.
class ReportingDevice final : public IDirect3DDevice7 {
 public:
  // Takes over the caller's reference to the real device. An empty format list means that the real
  // list is reported.
  ReportingDevice(IDirect3DDevice7* real, bool hsr, std::vector<PixelKind> formats)
      : r_(real), hsr_(hsr), formats_(std::move(formats)) {}
  // Goes to the real device, so what comes back is not this double.
  HRESULT QueryInterface(REFIID iid, void** out) override { return r_->QueryInterface(iid, out); }
  ULONG AddRef() override { return ++refs_; }
  // As in the Direct3D double, the count is saved before the object deletes itself, and the real
  // device is given back with the last reference.
  ULONG Release() override {
    ULONG n = --refs_;
    if (!n) {
      r_->Release();
      delete this;
    }
    return n;
  }
  // The real caps are filled in first and the one bit is added on top, so device selection sees an
  // otherwise ordinary device.
  HRESULT GetCaps(D3DDEVICEDESC7* d) override {
    HRESULT hr = r_->GetCaps(d);
    if (hsr_) d->dpcTriCaps.dwRasterCaps |= D3DPRASTERCAPS_ZBUFFERLESSHSR;
    return hr;
  }
  // Walks the test's own list in its order, duplicates included, and stops when the callback asks
  // for it. A stop is no error, so D3D_OK is returned either way.
  HRESULT EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK cb, void* c) override {
    if (formats_.empty()) return r_->EnumTextureFormats(cb, c);
    for (PixelKind k : formats_) {
      DDPIXELFORMAT f;
      ddraw::FormatOfKind(k, &f);
      if (cb(&f, c) == D3DENUMRET_CANCEL) break;
    }
    return D3D_OK;
  }
  // From here to GetLightEnable the calls go through unchanged, so drawing and state behave as on
  // the real device.
  HRESULT BeginScene() override { return r_->BeginScene(); }
  HRESULT EndScene() override { return r_->EndScene(); }
  HRESULT GetDirect3D(IDirect3D7** o) override { return r_->GetDirect3D(o); }
  HRESULT SetRenderTarget(IDirectDrawSurface7* t, DWORD f) override { return r_->SetRenderTarget(t, f); }
  HRESULT GetRenderTarget(IDirectDrawSurface7** o) override { return r_->GetRenderTarget(o); }
  HRESULT Clear(DWORD n, D3DRECT* r, DWORD f, D3DCOLOR c, D3DVALUE z, DWORD s) override { return r_->Clear(n, r, f, c, z, s); }
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE t, D3DMATRIX* m) override { return r_->SetTransform(t, m); }
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE t, D3DMATRIX* m) override { return r_->GetTransform(t, m); }
  HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE t, D3DMATRIX* m) override { return r_->MultiplyTransform(t, m); }
  HRESULT SetViewport(D3DVIEWPORT7* v) override { return r_->SetViewport(v); }
  HRESULT GetViewport(D3DVIEWPORT7* v) override { return r_->GetViewport(v); }
  HRESULT SetMaterial(D3DMATERIAL7* m) override { return r_->SetMaterial(m); }
  HRESULT GetMaterial(D3DMATERIAL7* m) override { return r_->GetMaterial(m); }
  HRESULT SetLight(DWORD i, D3DLIGHT7* l) override { return r_->SetLight(i, l); }
  HRESULT GetLight(DWORD i, D3DLIGHT7* l) override { return r_->GetLight(i, l); }
  HRESULT SetRenderState(D3DRENDERSTATETYPE s, DWORD v) override { return r_->SetRenderState(s, v); }
  HRESULT GetRenderState(D3DRENDERSTATETYPE s, DWORD* v) override { return r_->GetRenderState(s, v); }
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE t, DWORD f, void* v, DWORD n, DWORD fl) override {
    return r_->DrawPrimitive(t, f, v, n, fl);
  }
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE t, DWORD f, void* v, DWORD n, WORD* i, DWORD ni, DWORD fl) override {
    return r_->DrawIndexedPrimitive(t, f, v, n, i, ni, fl);
  }
  HRESULT DrawPrimitiveVB(D3DPRIMITIVETYPE t, IDirect3DVertexBuffer7* vb, DWORD s, DWORD n, DWORD f) override {
    return r_->DrawPrimitiveVB(t, vb, s, n, f);
  }
  HRESULT DrawIndexedPrimitiveVB(D3DPRIMITIVETYPE t, IDirect3DVertexBuffer7* vb, DWORD s, DWORD n, WORD* i, DWORD ni,
                                 DWORD f) override {
    return r_->DrawIndexedPrimitiveVB(t, vb, s, n, i, ni, f);
  }
  HRESULT GetTexture(DWORD s, IDirectDrawSurface7** o) override { return r_->GetTexture(s, o); }
  HRESULT SetTexture(DWORD s, IDirectDrawSurface7* t) override { return r_->SetTexture(s, t); }
  HRESULT GetTextureStageState(DWORD s, D3DTEXTURESTAGESTATETYPE t, DWORD* v) override {
    return r_->GetTextureStageState(s, t, v);
  }
  HRESULT SetTextureStageState(DWORD s, D3DTEXTURESTAGESTATETYPE t, DWORD v) override {
    return r_->SetTextureStageState(s, t, v);
  }
  HRESULT ValidateDevice(DWORD* p) override { return r_->ValidateDevice(p); }
  HRESULT LightEnable(DWORD i, BOOL e) override { return r_->LightEnable(i, e); }
  HRESULT GetLightEnable(DWORD i, BOOL* e) override { return r_->GetLightEnable(i, e); }

 private:
  // Private, so the object can end only through its own Release. The class is final, so delete
  // this destroys the whole object.
  ~ReportingDevice() = default;
  IDirect3DDevice7* r_;
  bool hsr_;
  std::vector<PixelKind> formats_;
  ULONG refs_ = 1;
};

// The factory's signature has no room for settings, so OpenReporting leaves them here. They are
// read when the device is created and must be set before the mode change.
bool g_reportHsr = false;
std::vector<PixelKind> g_reportFormats;

class ReportingDirect3D final : public ForwardingDirect3D {
 public:
  using ForwardingDirect3D::ForwardingDirect3D;
  // Creates the real device and hands out the double around it. A failed creation is passed on
  // before anything is written to the out pointer. The thread count is set on the real device
  // here, while its pointer is still at hand; callers later hold the double.
  HRESULT CreateDevice(REFCLSID k, IDirectDrawSurface7* t, IDirect3DDevice7** o) override {
    IDirect3DDevice7* real = nullptr;
    HRESULT hr = real_->CreateDevice(k, t, &real);
    if (FAILED(hr)) return hr;
    d3d::SetRenderThreads(real, 1);
    *o = new ReportingDevice(real, g_reportHsr, g_reportFormats);
    return hr;
  }
};

// Same pattern as MakeStencilOnly: the double takes over the real object's reference, and a
// failure leaves the out pointer alone.
HRESULT MakeReporting(IDirectDraw7* dd, void** out) {
  IDirect3D7* real = nullptr;
  HRESULT hr = d3d::CreateDirect3D(dd, (void**)&real);
  if (FAILED(hr)) return hr;
  *out = static_cast<IDirect3D7*>(new ReportingDirect3D(real));
  return D3D_OK;
}

class ReportingTest : public D3DWrapperTest {
 protected:
  // The order matters: settings first, then the factory, then the mode change that creates the
  // device through it. The normal factory goes back before the ASSERT, so a failed change cannot
  // leave the double registered for later tests. An ASSERT here leaves this helper but not the
  // calling test.
  void OpenReporting(bool hsr, std::vector<PixelKind> formats) {
    g_reportHsr = hsr;
    g_reportFormats = std::move(formats);
    ddraw::RegisterInterface(IID_IDirect3D7, MakeReporting);
    Start(16);
    HRESULT hr = D3D_ChangeDisplayMode(0, 640, 480, 16, 1);
    ddraw::RegisterInterface(IID_IDirect3D7, d3d::CreateDirect3D);
    ASSERT_EQ(hr, 0);
    g_D3D = D3D_State();
  }
};

// With the hidden-surface bit in the caps the wrapper must neither create a depth buffer nor
// attach one to the back buffer. The empty list keeps the real texture formats.
TEST_F(ReportingTest, HiddenSurfaceRemovalNeedsNoDepthBuffer) {
  OpenReporting(true, {});
  EXPECT_EQ(g_D3D->zBuffer, nullptr);
  EXPECT_TRUE(Logged("  detected HSR Feature."));
  EXPECT_EQ(ddraw::AttachedZBuffer(g_D3D->dd->backBuffer->surface), nullptr);
}

TEST_F(ReportingTest, TheFormatTableKeepsTheFirst32Rows) {
  std::vector<PixelKind> many;
  // The one format that suits a 16 bit display stands at index 35, past the last kept index, 31.
  // It is dropped with the rest, so no default is found.
  for (int i = 0; i < 40; ++i) many.push_back(i == 35 ? PixelKind::RGB565 : PixelKind::ARGB4444);
  OpenReporting(false, many);
  int32_t count = 0;
  D3D_GetTextureFormats(&count);
  EXPECT_EQ(count, 32);
  EXPECT_EQ(D3D_GetDefaultTextureFormat(), -1);  // the 565 row came too late
}

// The height texture loads, but there is no format to hold the slopes.
TEST_F(ReportingTest, NoDuDvFormatGivesNoBumpMap) {
  OpenReporting(false, {PixelKind::RGB565, PixelKind::XRGB8888});
  std::string path = PutTexture("h.bmp", 4, 4, 24, std::vector<uint32_t>(16, 0x101010));
  // Starts as a marker to show that the call writes null here. That differs from a height texture
  // that fails to load, where the out pointer is not touched.
  IDDSurface* bump = reinterpret_cast<IDDSurface*>(1);
  EXPECT_TRUE(FAILED(D3D_LoadEnvBump(path.c_str(), &bump)));
  EXPECT_EQ(bump, nullptr);
  EXPECT_NE(LogText().find("d3dlib:D3D_LoadEnvBump: "), std::string::npos);
  EXPECT_EQ(DD_FindSurface(nullptr, path.c_str()), nullptr);  // the height texture went too
}

}  // namespace

namespace {

// Starts at 32 bits and switches to a 16 bit full-screen mode. The device, its target and the
// default texture format must all follow the new mode.
TEST_F(D3DWrapperTest, FullScreenFlipChainGetsTheDeviceAndDepthBuffer) {
  Start(32);
  ASSERT_EQ(D3D_ChangeDisplayMode(1, 640, 480, 16, 1), 0);
  g_D3D = D3D_State();
  ASSERT_NE(g_D3D->device, nullptr);
  ASSERT_NE(g_D3D->zBuffer, nullptr);
  IDirectDrawSurface7* target = nullptr;
  ASSERT_EQ(g_D3D->device->GetRenderTarget(&target), D3D_OK);
  EXPECT_EQ(target, g_D3D->dd->backBuffer->surface);
  // GetRenderTarget adds a reference, as COM getters do, so it has to be given back here.
  target->Release();
  int32_t count = 0;
  DDPIXELFORMAT* rows = D3D_GetTextureFormats(&count);
  EXPECT_EQ(ddraw::KindOfFormat(rows[D3D_GetDefaultTextureFormat()]), PixelKind::RGB565);
  EXPECT_EQ(D3D_BeginScene(), 0);
  EXPECT_EQ(D3D_Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030u, 1.0f, 0), 0);
  EXPECT_EQ(D3D_EndScene(), 0);
  // Failures are logged with this prefix even where the call returns 0, so its absence shows that
  // the whole sequence ran without one.
  EXPECT_EQ(LogText().find("d3dlib:"), std::string::npos);
}

}  // namespace
