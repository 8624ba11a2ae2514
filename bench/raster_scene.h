// Test scenes for the Direct3D device at 640 × 480, shared by the rasteriser benchmark and the
// picture tests: battle-shaped (a lit, textured 32 × 32 terrain filling the lower two thirds,
// three textured models of about 500 triangles and 2,000 additive bilinear billboards),
// field-shaped (specular, colour-keyed bilinear models, bump-mapped reflecting water) and
// effect-shaped (full-screen additive layers, billboards and untextured ribbons).
#pragma once

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/d3d/d3d.h"
#include "platform/d3d/raster.h"

namespace rasterscene {

// Builds fixed geometry and textures for three kinds of frame and draws them through a Direct3D 7
// device, so the same object gives the same frame on every run. Free helpers make the textures,
// matrices, vertex buffers and spheres; each scene class owns what it makes from them. The calls
// go Create, then Render as often as wanted, then Release. Scattered sprites, colours and ribbons
// come from a linear congruential generator with a constant seed, so adding or reordering a draw
// from it changes everything drawn afterwards. Render leaves each device state either restored or
// set anew by the next frame.
struct Lcg {
  uint32_t s;
  // The step wraps modulo 2^32, and the shift drops the low eight bits, which repeat soonest in
  // such a generator. The result has 24 bits, enough for one RGB colour.
  uint32_t Next() { return (s = s * 1103515245u + 12345u) >> 8; }
  // Both ends can occur: 0 gives 0.0 and 0xFFFF gives exactly 1.0.
  float Unit() { return (float)(Next() & 0xFFFF) / 65535.0f; }
};

// The caller owns the returned reference; a failed creation gives null.
inline IDirectDrawSurface7* MakeSurface(IDirectDraw7* dd, int w, int h, PixelKind kind, DWORD caps) {
  DDSURFACEDESC2 d = ddraw::DescribeSurface(w, h, kind, caps);
  IDirectDrawSurface7* s = nullptr;
  return dd->CreateSurface(&d, &s, nullptr) == DD_OK ? s : nullptr;
}

// Calls argbAt(x, y) once per texel, row by row, with colours as 0xAARRGGBB, and PackPixel turns
// them into the surface's format. A null result means that the surface was not created, and the
// Create methods test for it.
template <class F>
IDirectDrawSurface7* MakeTexture(IDirectDraw7* dd, int w, int h, PixelKind kind, F argbAt) {
  IDirectDrawSurface7* s = MakeSurface(dd, w, h, kind, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
  PixelView v;
  if (!s || !ddraw::SurfacePixels(s, &v)) return s;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) d3d::WriteRaw(v, x, y, d3d::PackPixel(kind, argbAt(x, y)));
  return s;
}

// Builds a left-handed view matrix for row vectors, from the eye (ex, ey, ez) towards (ax, ay,
// az). The axes r, u and d fill the columns. The eye must differ from the target and the view must
// not run straight up or down, since either makes a length zero and norm divides by it.
inline D3DMATRIX LookAt(float ex, float ey, float ez, float ax, float ay, float az) {
  auto norm = [](float* v) {
    float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int i = 0; i < 3; ++i) v[i] /= l;
  };
  float d[3] = {ax - ex, ay - ey, az - ez};
  norm(d);
  float up[3] = {0, 1, 0};
  // Cross product of up and d, which points to the right: looking along +z, d = (0, 0, 1) gives r
  // = (1, 0, 0).
  float r[3] = {up[1] * d[2] - up[2] * d[1], up[2] * d[0] - up[0] * d[2], up[0] * d[1] - up[1] * d[0]};
  norm(r);
  float u[3] = {d[1] * r[2] - d[2] * r[1], d[2] * r[0] - d[0] * r[2], d[0] * r[1] - d[1] * r[0]};
  D3DMATRIX m{};
  m._11 = r[0], m._12 = u[0], m._13 = d[0];
  m._21 = r[1], m._22 = u[1], m._23 = d[1];
  m._31 = r[2], m._32 = u[2], m._33 = d[2];
  // The last row moves the eye to the origin. For the stage camera, d is (0, -10, 24) / 26, so _43
  // is about 14.92 and the point looked at lands at depth 26.
  m._41 = -(r[0] * ex + r[1] * ey + r[2] * ez);
  m._42 = -(u[0] * ex + u[1] * ey + u[2] * ez);
  m._43 = -(d[0] * ex + d[1] * ey + d[2] * ez);
  m._44 = 1;
  return m;
}

// The projection of the game's wrapper: fov pi/2, near 1, far 200, 640 × 480 aspect.
inline D3DMATRIX Projection() {
  // All terms carry the factor s, which cancels in the division by w = s * z. Depth becomes (1 -
  // 1/z) / 0.995: 0 at z = 1, 1 at z = 200 and about 0.966 at z = 26. So w is not the eye distance
  // itself but about 0.707 of it.
  float c = std::cos(0.785398f), s = std::sin(0.785398f), q = s / (1.0f - 1.0f / 200.0f);
  D3DMATRIX m{};
  // 0.75 is 480 / 640 and keeps shapes from being stretched on the wider axis.
  m._11 = c * 0.75f;
  m._22 = c;
  m._33 = q;
  m._34 = s;
  m._43 = -q;
  return m;
}

// The scenes' camera: above and behind the stage, looking across it; world identity.
inline void StageCamera(IDirect3DDevice7* d) {
  D3DMATRIX id{};
  id._11 = id._22 = id._33 = id._44 = 1;
  D3DMATRIX view = LookAt(0, 10, -12, 0, 0, 12), proj = Projection();
  d->SetTransform(D3DTRANSFORMSTATE_WORLD, &id);
  d->SetTransform(D3DTRANSFORMSTATE_VIEW, &view);
  d->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &proj);
}

// The field order is the one Direct3D fixes for these format flags, and sizeof, 36 bytes, is
// passed as the stride. A field added or moved here needs the flags changed at both terrain
// buffers.
struct MapVertex {  // D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1
  float x, y, z, nx, ny, nz;
  DWORD color;
  float u, v;
};

// Makes a vertex buffer and copies count vertices of stride bytes into it. stride must be the
// vertex size that fvf implies, because the buffer is sized from fvf and count while the copy uses
// stride. Null means that creation failed; otherwise the caller owns the reference.
inline IDirect3DVertexBuffer7* MakeBuffer(IDirect3D7* d3d, IDirect3DDevice7* dev, DWORD fvf, const void* data,
                                          DWORD count, size_t stride) {
  D3DVERTEXBUFFERDESC desc{sizeof desc, 0, fvf, count};
  IDirect3DVertexBuffer7* vb = nullptr;
  if (d3d->CreateVertexBuffer(&desc, &vb, 0) != D3D_OK) return nullptr;
  void* p = nullptr;
  if (vb->Lock(DDLOCK_WAIT | DDLOCK_WRITEONLY, &p, nullptr) == D3D_OK) {
    memcpy(p, data, count * stride);
    vb->Unlock();
  }
  // This must follow the copy: an optimised vertex buffer can no longer be locked.
  vb->Optimize(dev, 0);
  return vb;
}

// A UV sphere of 16 × 16 quads as lit vertices (D3DFVF_LVERTEX) and its indices.
inline void Sphere(float cx, float cy, float cz, float radius, DWORD tint, std::vector<D3DLVERTEX>* v,
                   std::vector<WORD>* idx) {
  // 17 × 17 = 289 vertices and 512 triangles. The last column repeats the first one's positions so
  // that u can run on to 2 instead of jumping back to 0 at the seam.
  const int rings = 16, segs = 16;
  for (int r = 0; r <= rings; ++r)
    for (int s = 0; s <= segs; ++s) {
      float th = 3.14159265f * r / rings, ph = 6.2831853f * s / segs;
      float x = std::sin(th) * std::cos(ph), y = std::cos(th), z = std::sin(th) * std::sin(ph);
      // Shading is baked into the colour, from 1.0 at the top pole to 0.55 at the bottom, as the
      // vertices carry no normals.
      float shade = 0.55f + 0.45f * (0.5f * y + 0.5f);
      // Scales one colour channel and puts it back in its place: 0xC0 at the bottom pole becomes
      // 192 * 0.55 = 105.
      auto ch = [&](int sh) { return (DWORD)(((tint >> sh) & 0xFF) * shade) << sh; };
      v->push_back({cx + radius * x, cy + radius * y, cz + radius * z, 0, 0xFF000000u | ch(16) | ch(8) | ch(0),
                    0x00202020u, (float)s / segs * 2, (float)r / rings});
    }
  // Spheres share one triangle layout, so a caller making several asks for the indices once and
  // passes null for the rest.
  if (!idx) return;
  for (int r = 0; r < rings; ++r)
    for (int s = 0; s < segs; ++s) {
      // Indices count from 0, so v has to be empty on entry. The first quad has a = 0, b = 1, e =
      // 17, f = 18; its triangles run clockwise seen from outside, which D3DCULL_CCW keeps.
      WORD a = (WORD)(r * (segs + 1) + s), b = (WORD)(a + 1), e = (WORD)(a + segs + 1), f = (WORD)(e + 1);
      WORD t[6] = {a, b, e, b, f, e};
      idx->insert(idx->end(), t, t + 6);
    }
}

// Holds the battle-shaped scene. Create fills the vectors by appending and Release does not empty
// them, so an object is meant for one Create. The vertex vectors stay after upload so that another
// renderer can draw the same geometry.
class BattleScene {
 public:
  // Set this before Create, which stores four vertices per billboard. Render indexes the stored
  // quads by this count, so raising it afterwards would read past their end.
  int billboards = 2000;

  // The textures' texels (ARGB), 256², 128² and 64².
  static uint32_t GroundTexel(int x, int y) {
    // The product wraps in 32 bits and the shift keeps its top five.
    uint32_t n = (uint32_t)(x * 7919 + y * 104729) * 2654435761u >> 27;  // 0..31 speckle
    // Squares of 32 texels, eight to a side.
    bool c = ((x >> 5) ^ (y >> 5)) & 1;
    // The largest values are 181, 105 and 65, so no channel carries into its neighbour. Texel (0,
    // 0) has n = 0 and a dark square, giving 0xFF467832.
    uint32_t g = (c ? 150 : 120) + n, r = (c ? 90 : 70) + n / 2, b = 50 + n / 2;
    return 0xFF000000u | r << 16 | g << 8 | b;
  }
  static uint32_t SkinTexel(int x, int y) {
    // Diagonal stripes 8 texels wide. Their period of 16 divides 128, so the repeated texture
    // shows no seam.
    bool stripe = ((x + y) >> 3) & 1;
    return stripe ? 0xFFE0C080u : 0xFF8050A0u;
  }
  static uint32_t GlowTexel(int x, int y) {
    // 31.5 is the middle of 64 texels, between 31 and 32. Alpha falls from 249 at texel (31, 31)
    // to 0 at radius 32, so under SRCALPHA blending the quad's corners add nothing.
    float dx = (x - 31.5f) / 32, dy = (y - 31.5f) / 32, r = std::sqrt(dx * dx + dy * dy);
    float a = r >= 1 ? 0 : 1 - r;
    uint32_t ai = (uint32_t)(a * 255), w = (uint32_t)(255 * (0.6f + 0.4f * (1 - r > 0 ? 1 - r : 0)));
    return ai << 24 | w << 16 | w << 8 | 255u;
  }

  // The geometry as drawn, for a peer renderer.
  const std::vector<MapVertex>& TerrainVertices() const { return terrainV_; }
  const std::vector<WORD>& TerrainIndices() const { return terrainIdx_; }
  const std::vector<D3DLVERTEX>& ModelVertices(int i) const { return modelV_[i]; }
  // One list serves all three models, which differ only in position and tint.
  const std::vector<WORD>& ModelIndices() const { return modelIdx_; }
  const std::vector<D3DTLVERTEX>& Billboards() const { return quads_; }

  // target must have a Z buffer attached.
  bool Create(IDirectDraw7* dd, IDirectDrawSurface7* target) {
    if (dd->QueryInterface(IID_IDirect3D7, (void**)&d3d_) != D3D_OK) return false;
    if (d3d_->CreateDevice(IID_IDirect3DTnLHalDevice, target, &dev_) != D3D_OK) return false;
    PixelView tv;
    ddraw::SurfacePixels(target, &tv);
    // The opaque textures follow the target: RGB565 on an RGB565 target, XRGB8888 on any other.
    // The glow needs alpha and is ARGB4444 on both.
    PixelKind k16 = tv.kind == PixelKind::RGB565 ? PixelKind::RGB565 : PixelKind::XRGB8888;
    ground_ = MakeTexture(dd, 256, 256, k16, GroundTexel);
    skin_ = MakeTexture(dd, 128, 128, k16, SkinTexel);
    glow_ = MakeTexture(dd, 64, 64, PixelKind::ARGB4444, GlowTexel);
    if (!ground_ || !skin_ || !glow_) return false;
    BuildTerrain();
    for (int i = 0; i < 3; ++i) BuildModel(i);
    Lcg rng{20261218};
    for (int i = 0; i < billboards; ++i) {
      // Multiplying two draws favours small sizes: the range is 8 to 32 pixels, the mean about 14.
      float size = 8 + 24 * rng.Unit() * rng.Unit();
      float x = rng.Unit() * 640, y = 120 + rng.Unit() * 340;
      // Each colour channel falls in 64 to 127. With alpha 0xC0, about 0.75, one billboard adds at
      // most some 95 to a channel, which leaves room for overlaps before the picture saturates.
      DWORD c = 0xC0000000u | (rng.Next() & 0x7F7F7F) | 0x404040;
      // Under Projection these depths match eye distances of about 6.5 to 67, the span of the
      // stage, so the terrain and models can hide some billboards.
      float z = 0.85f + 0.14f * rng.Unit();
      // Already in screen space, with rhw 1, so no transform or perspective applies. The corners
      // go top left, top right, bottom left, bottom right, as a two-triangle strip needs.
      D3DTLVERTEX q[4] = {{x, y, z, 1, c, 0, 0, 0},
                          {x + size, y, z, 1, c, 0, 1, 0},
                          {x, y + size, z, 1, c, 0, 0, 1},
                          {x + size, y + size, z, 1, c, 0, 1, 1}};
      quads_.insert(quads_.end(), q, q + 4);
    }
    return true;
  }

  // Buffers and textures go before the device, and the device before the interface that made it.
  // Null checks let this run after a Create that stopped halfway.
  void Release() {
    for (IDirect3DVertexBuffer7* vb : {terrainVB_, modelVB_[0], modelVB_[1], modelVB_[2]})
      if (vb) vb->Release();
    for (IDirectDrawSurface7* s : {ground_, skin_, glow_})
      if (s) s->Release();
    if (dev_) dev_->Release();
    if (d3d_) d3d_->Release();
    dev_ = nullptr;
    d3d_ = nullptr;
  }

  IDirect3DDevice7* Device() { return dev_; }
  // After Create with 2,000 billboards: 2048 for the terrain, 3 × 512 for the models and 4000 for
  // the billboards, 7584 in all.
  int Triangles() const { return (int)terrainIdx_.size() / 3 + 3 * (int)modelIdx_.size() / 3 + 2 * billboards; }

  // One frame; clearTarget false keeps a 2D picture already in the target.
  void Render(bool clearTarget) {
    IDirect3DDevice7* d = dev_;
    d->BeginScene();
    // Depth is cleared to the far value even when the colour is kept, or the last frame's depths
    // would hide this one.
    d->Clear(0, nullptr, D3DCLEAR_ZBUFFER | (clearTarget ? D3DCLEAR_TARGET : 0), 0xFF203050u, 1.0f, 0);
    StageCamera(d);
    // The stage's states: lighting with vertex colours, Z on, opaque.
    d->SetRenderState(D3DRENDERSTATE_LIGHTING, TRUE);
    d->SetRenderState(D3DRENDERSTATE_ZENABLE, TRUE);
    d->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
    d->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
    // Ambient light is multiplied by the vertex colour, which is how the models' tint and baked
    // shading reach the screen.
    d->SetRenderState(D3DRENDERSTATE_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1);
    d->SetRenderState(D3DRENDERSTATE_AMBIENT, 0xFF505050u);
    D3DMATERIAL7 m{};
    m.dcvDiffuse = {1, 1, 1, 1};
    m.dcvAmbient = {1, 1, 1, 1};
    d->SetMaterial(&m);
    D3DLIGHT7 sun{};
    sun.dltType = D3DLIGHT_DIRECTIONAL;
    sun.dcvDiffuse = {0.9f, 0.85f, 0.7f, 1};
    // The direction in which the light travels, so negative y shines downwards.
    sun.dvDirection = {0.4f, -0.8f, 0.45f};
    d->SetLight(0, &sun);
    d->LightEnable(0, TRUE);
    D3DLIGHT7 lamp{};
    lamp.dltType = D3DLIGHT_POINT;
    lamp.dcvDiffuse = {1.0f, 0.4f, 0.2f, 1};
    lamp.dvPosition = {6, 3, 8};
    // Strength is 1 / (0.3 + 0.15 * distance): about 1.67 at distance 2 and 0.42 at 14, beyond
    // which the range cuts the light off.
    lamp.dvRange = 14;
    lamp.dvAttenuation0 = 0.3f;
    lamp.dvAttenuation1 = 0.15f;
    d->SetLight(1, &lamp);
    d->LightEnable(1, TRUE);
    d->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
    d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
    d->SetTexture(0, ground_);
    d->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, terrainVB_, 0, terrainCount_, terrainIdx_.data(),
                              (DWORD)terrainIdx_.size(), 0);
    d->SetTexture(0, skin_);
    d->SetRenderState(D3DRENDERSTATE_AMBIENT, 0xFFC0C0C0u);  // the models have no normals
    for (int i = 0; i < 3; ++i)
      d->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, modelVB_[i], 0, modelCount_, modelIdx_.data(),
                                (DWORD)modelIdx_.size(), 0);
    // Billboards: additive, bilinear, tested against the stage but not written.
    d->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
    d->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
    d->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
    d->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    // Multiplies the glow's alpha by the vertex alpha. Selecting the texture alone would ignore
    // the 0xC0 in the billboards.
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d->SetTexture(0, glow_);
    for (int i = 0; i < billboards; ++i)
      d->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, &quads_[(size_t)i * 4], 4, 0);
    // Culling and the alpha operation are not set at the top of Render, so the next frame's
    // terrain and models rely on their being put back here.
    d->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CCW);
    d->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
    d->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d->SetTexture(0, nullptr);
    d->EndScene();
  }

 private:
  // Stays within -0.8 to 0.8.
  static float Height(float x, float z) { return 0.8f * std::sin(x * 0.35f) * std::cos(z * 0.27f); }

  // Makes a grid of 33 × 33 = 1089 vertices over x -32 to 32 and z -8 to 56, few enough for 16-bit
  // indices.
  void BuildTerrain() {
    const int n = 32;
    const float cell = 2.0f, x0 = -32, z0 = -8;
    std::vector<MapVertex> v;
    for (int r = 0; r <= n; ++r)
      for (int c = 0; c <= n; ++c) {
        float x = x0 + c * cell, z = z0 + r * cell, y = Height(x, z);
        // Slopes by central difference, 0.1 to either side. The normal is (-hx, 1, -hz) divided by
        // its length l; flat ground gives (0, 1, 0).
        float hx = (Height(x + 0.1f, z) - Height(x - 0.1f, z)) / 0.2f;
        float hz = (Height(x, z + 0.1f) - Height(x, z - 0.1f)) / 0.2f;
        float l = std::sqrt(hx * hx + 1 + hz * hz);
        // A texture step of 0.25 per cell repeats the ground every four cells, or 8 units.
        v.push_back({x, y, z, -hx / l, 1 / l, -hz / l, 0xFFFFFFFFu, c * 0.25f, r * 0.25f});
      }
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n; ++c) {
        WORD a = (WORD)(r * (n + 1) + c), b = (WORD)(a + 1), e = (WORD)(a + n + 1), f = (WORD)(e + 1);
        WORD t[6] = {a, e, b, b, e, f};  // clockwise seen from above
        terrainIdx_.insert(terrainIdx_.end(), t, t + 6);
      }
    terrainCount_ = (DWORD)v.size();
    terrainV_ = v;
    terrainVB_ = Buffer(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1, v.data(),
                        (DWORD)v.size(), sizeof(MapVertex));
  }

  // which is 0 to 2. The spheres stand at x = -9, 0 and 9, the middle one 6 units further back,
  // each with its centre one radius above y = 0. The call with 0 also makes the indices and the
  // vertex count that the others are drawn with.
  void BuildModel(int which) {
    const int rings = 16, segs = 16;
    const float cx = -9.0f + 9.0f * which, cz = 10.0f + (which == 1 ? 6.0f : 0.0f), radius = 2.6f;
    const DWORD tint[3] = {0xFFFFC0C0u, 0xFFC0FFC0u, 0xFFC0C0FFu};
    std::vector<D3DLVERTEX> v;
    for (int r = 0; r <= rings; ++r)
      for (int s = 0; s <= segs; ++s) {
        float th = 3.14159265f * r / rings, ph = 6.2831853f * s / segs;
        float x = std::sin(th) * std::cos(ph), y = std::cos(th), z = std::sin(th) * std::sin(ph);
        float shade = 0.55f + 0.45f * (0.5f * y + 0.5f);
        DWORD t = tint[which];
        auto ch = [&](int sh) { return (DWORD)(((t >> sh) & 0xFF) * shade) << sh; };
        v.push_back({cx + radius * x, 2.6f + radius * y, cz + radius * z, 0, 0xFF000000u | ch(16) | ch(8) | ch(0),
                     1, (float)s / segs * 2, (float)r / rings});
      }
    if (which == 0) {
      for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segs; ++s) {
          WORD a = (WORD)(r * (segs + 1) + s), b = (WORD)(a + 1), e = (WORD)(a + segs + 1), f = (WORD)(e + 1);
          WORD t[6] = {a, b, e, b, f, e};
          modelIdx_.insert(modelIdx_.end(), t, t + 6);
        }
      modelCount_ = (DWORD)v.size();
    }
    modelV_[which] = v;
    modelVB_[which] = Buffer(D3DFVF_LVERTEX, v.data(), (DWORD)v.size(), sizeof(D3DLVERTEX));
  }

  IDirect3DVertexBuffer7* Buffer(DWORD fvf, const void* data, DWORD count, size_t stride) {
    return MakeBuffer(d3d_, dev_, fvf, data, count, stride);
  }

  IDirect3D7* d3d_ = nullptr;
  IDirect3DDevice7* dev_ = nullptr;
  IDirectDrawSurface7 *ground_ = nullptr, *skin_ = nullptr, *glow_ = nullptr;
  IDirect3DVertexBuffer7* terrainVB_ = nullptr;
  IDirect3DVertexBuffer7* modelVB_[3] = {};
  DWORD terrainCount_ = 0, modelCount_ = 0;
  std::vector<WORD> terrainIdx_, modelIdx_;
  std::vector<D3DTLVERTEX> quads_;
  std::vector<MapVertex> terrainV_;
  std::vector<D3DLVERTEX> modelV_[3];
};

// States every draw of the game starts from: alpha test at 1, alpha blending, lighting off.
inline void GameStartStates(IDirect3DDevice7* d) {
  d->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, TRUE);
  // With GREATEREQUAL, a reference of 1 rejects only alpha 0, so fully transparent pixels write
  // neither colour nor depth.
  d->SetRenderState(D3DRENDERSTATE_ALPHAREF, 1);
  d->SetRenderState(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATEREQUAL);
  d->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
  d->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
  d->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
  d->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
  d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
}

// A scene's own device on the target, begun with the game's starting states.
class SceneDevice {
 public:
  IDirect3DDevice7* Device() { return dev_; }

 protected:
  // If the device cannot be made, d3d_ is already held; Close copes with that half-open state.
  bool Open(IDirectDraw7* dd, IDirectDrawSurface7* target) {
    return dd->QueryInterface(IID_IDirect3D7, (void**)&d3d_) == D3D_OK &&
           d3d_->CreateDevice(IID_IDirect3DTnLHalDevice, target, &dev_) == D3D_OK;
  }
  void Close() {
    if (dev_) dev_->Release();
    if (d3d_) d3d_->Release();
    dev_ = nullptr;
    d3d_ = nullptr;
  }
  // Leaves the scene open: the caller must finish with EndScene.
  IDirect3DDevice7* Begin(DWORD clearColor) {
    dev_->BeginScene();
    dev_->Clear(0, nullptr, D3DCLEAR_ZBUFFER | D3DCLEAR_TARGET, clearColor, 1.0f, 0);
    GameStartStates(dev_);
    return dev_;
  }
  IDirect3D7* d3d_ = nullptr;
  IDirect3DDevice7* dev_ = nullptr;
};

// The field's frame: lit specular terrain, three colour-keyed bilinear models and a pool of
// bump-mapped reflecting water drawn over them with alpha blending.
class FieldScene : public SceneDevice {
 public:
  bool Create(IDirectDraw7* dd, IDirectDrawSurface7* target) {
    if (!Open(dd, target)) return false;
    PixelView tv;
    ddraw::SurfacePixels(target, &tv);
    PixelKind k = tv.kind == PixelKind::RGB565 ? PixelKind::RGB565 : PixelKind::XRGB8888;
    ground_ = MakeTexture(dd, 256, 256, k, [](int x, int y) {
      uint32_t n = (uint32_t)(x * 7919 + y * 104729) * 2654435761u >> 27;
      bool c = ((x >> 5) ^ (y >> 5)) & 1;
      return 0xFF000000u | (c ? 110 + n : 90 + n) << 16 | (c ? 100 + n : 80 + n) << 8 | (60 + n / 2);
    });
    skin_ = MakeTexture(dd, 128, 128, k, [](int x, int y) {  // black stripes are the colour key
      return (((x + y) >> 3) & 1) ? 0xFF000000u : 0xFFE0C080u;
    });
    sky_ = MakeTexture(dd, 128, 128, k, [](int x, int y) {
      return 0xFF000000u | (uint32_t)(60 + y / 2) << 16 | (uint32_t)(90 + y / 2) << 8 | (uint32_t)(180 + x / 4);
    });
    bump_ = MakeSurface(dd, 64, 64, PixelKind::DuDv88, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
    if (!ground_ || !skin_ || !sky_ || !bump_) return false;
    // The low and high ends are both 0, so the key is one raw pixel value rather than a range.
    DDCOLORKEY black{0, 0};
    skin_->SetColorKey(DDCKEY_SRCBLT, &black);
    PixelView bv;
    ddraw::SurfacePixels(bump_, &bv);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        // 0.19635 is about 2 pi / 32, so the waves repeat twice over 64 texels and tile. The swing
        // of 100 fits a signed byte.
        int du = (int)(100 * std::sin(x * 0.19635f)), dv = (int)(100 * std::cos(y * 0.19635f));
        // du takes the low byte and dv the high byte, negatives in two's complement. At (24, 0),
        // du = -100 is 0x9C and dv = 100 is 0x64, so the raw texel is 0x649C. WriteRaw is used
        // directly because these are offsets, not a colour to pack.
        d3d::WriteRaw(bv, x, y, (uint32_t)(uint8_t)du | (uint32_t)(uint8_t)dv << 8);
      }
    // Terrain as the battle's, the models of the battle's shape, and a 12 × 6 pool in front.
    const int n = 32;
    std::vector<MapVertex> tv2;
    for (int r = 0; r <= n; ++r)
      for (int c = 0; c <= n; ++c) {
        float x = -32 + c * 2.0f, z = -8 + r * 2.0f, y = 0.8f * std::sin(x * 0.35f) * std::cos(z * 0.27f);
        tv2.push_back({x, y, z, 0.1f * std::cos(x * 0.35f), 1, 0.1f * std::sin(z * 0.27f), 0xFFFFFFFFu, c * 0.25f, r * 0.25f});
      }
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n; ++c) {
        WORD a = (WORD)(r * (n + 1) + c), b = (WORD)(a + 1), e = (WORD)(a + n + 1), f = (WORD)(e + 1);
        WORD t[6] = {a, e, b, b, e, f};
        terrainIdx_.insert(terrainIdx_.end(), t, t + 6);
      }
    terrainVB_ = MakeBuffer(d3d_, dev_, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1, tv2.data(),
                            (DWORD)tv2.size(), sizeof(MapVertex));
    const DWORD tint[3] = {0xFFFFC0C0u, 0xFFC0FFC0u, 0xFFC0C0FFu};
    for (int i = 0; i < 3; ++i) {
      std::vector<D3DLVERTEX> mv;
      // Only the first sphere produces indices, and all three are drawn with them.
      Sphere(-9.0f + 9.0f * i, 2.6f, 10.0f + (i == 1 ? 6.0f : 0.0f), 2.6f, tint[i], &mv, i == 0 ? &modelIdx_ : nullptr);
      modelCount_ = (DWORD)mv.size();
      modelVB_[i] = MakeBuffer(d3d_, dev_, D3DFVF_LVERTEX, mv.data(), modelCount_, sizeof(D3DLVERTEX));
    }
    const int wc = 12, wr = 6;
    for (int r = 0; r <= wr; ++r)
      for (int c = 0; c <= wc; ++c) {
        float x = -12 + c * 2.0f, z = -2 + r * 1.5f;
        // Height 0.9 clears the terrain's highest possible 0.8, so the ground never cuts through
        // the water. The first coordinate pair spreads the reflection once over the pool; the
        // second, c / 8 and r / 8, places the ripples. Alpha 0xB0 lets the scene beneath show
        // through.
        water_.push_back({x, 0.9f, z, 0, 0xB0FFFFFFu, 0, c / (float)wc, 1 - r / (float)wr, c / 8.0f, r / 8.0f});
      }
    for (int r = 0; r < wr; ++r)
      for (int c = 0; c < wc; ++c) {
        WORD a = (WORD)(r * (wc + 1) + c), b = (WORD)(a + 1), e = (WORD)(a + wc + 1), f = (WORD)(e + 1);
        WORD t[6] = {a, e, b, b, e, f};
        waterIdx_.insert(waterIdx_.end(), t, t + 6);
      }
    return true;
  }

  void Release() {
    for (IDirect3DVertexBuffer7* vb : {terrainVB_, modelVB_[0], modelVB_[1], modelVB_[2]})
      if (vb) vb->Release();
    for (IDirectDrawSurface7* s : {ground_, skin_, sky_, bump_})
      if (s) s->Release();
    Close();
  }

  void Render() {
    IDirect3DDevice7* d = Begin(0xFF405070u);
    StageCamera(d);
    // The field's states: lighting, colour key, specular, depth, alpha blending.
    d->SetRenderState(D3DRENDERSTATE_LIGHTING, TRUE);
    d->SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, TRUE);
    d->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, TRUE);
    d->SetRenderState(D3DRENDERSTATE_ZENABLE, TRUE);
    d->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
    // Vertex colour feeds diffuse as well, and with it the alpha of lit vertices, which the water
    // needs because lighting stays on while it is drawn.
    d->SetRenderState(D3DRENDERSTATE_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
    d->SetRenderState(D3DRENDERSTATE_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1);
    d->SetRenderState(D3DRENDERSTATE_AMBIENT, 0xFFCCCCCCu);
    D3DMATERIAL7 m{};
    m.dcvDiffuse = {1, 1, 1, 1};
    m.dcvAmbient = {1, 1, 1, 1};
    m.dcvSpecular = {0.6f, 0.6f, 0.6f, 1};
    m.dvPower = 12;
    d->SetMaterial(&m);
    D3DLIGHT7 sun{};
    sun.dltType = D3DLIGHT_DIRECTIONAL;
    sun.dcvDiffuse = {0.5f, 0.5f, 0.45f, 1};
    sun.dcvSpecular = {1, 1, 0.9f, 1};
    sun.dvDirection = {0.3f, -0.7f, 0.6f};
    d->SetLight(0, &sun);
    d->LightEnable(0, TRUE);
    d->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
    d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
    d->SetTexture(0, ground_);
    d->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, terrainVB_, 0, 33 * 33, terrainIdx_.data(),
                              (DWORD)terrainIdx_.size(), 0);
    d->SetTexture(0, skin_);
    for (int i = 0; i < 3; ++i)
      d->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, modelVB_[i], 0, modelCount_, modelIdx_.data(),
                                (DWORD)modelIdx_.size(), 0);
    // Water: the du/dv map bends the reflection's coordinates; no colour key on it.
    d->SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, FALSE);
    d->SetTexture(0, bump_);
    // The two stages use the coordinate pairs crosswise: the bump map reads pair 1, the reflection
    // pair 0.
    d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 1);
    // The matrix is in the order 00, 01, 10, 11. With du = 100/127 and dv = -100/127, u moves by
    // about 0.031, or four texels of the 128-wide reflection.
    const float bm[4] = {0.02f, -0.02f, -0.02f, 0.02f};
    for (int k = 0; k < 4; ++k) {
      DWORD bits;
      // The state takes a DWORD holding the float's bits. A plain conversion would turn 0.02 into
      // 0.
      memcpy(&bits, &bm[k], 4);
      d->SetTextureStageState(0, (D3DTEXTURESTAGESTATETYPE)(D3DTSS_BUMPENVMAT00 + k), bits);
    }
    // This stage adds no colour of its own; it shifts the coordinates with which stage 1 samples
    // the sky.
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_BUMPENVMAP);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d->SetTexture(1, sky_);
    d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    d->SetTextureStageState(1, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
    d->SetTextureStageState(1, D3DTSS_MINFILTER, D3DTFN_LINEAR);
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    d->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DFVF_XYZ | D3DFVF_RESERVED1 | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2,
                            water_.data(), (DWORD)water_.size(), waterIdx_.data(), (DWORD)waterIdx_.size(), 0);
    // The scene stage setup again.
    d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    d->SetTexture(0, nullptr);
    d->SetTexture(1, nullptr);
    d->EndScene();
  }

 private:
  // Field order follows the format flags, as Direct3D reads these vertices straight from memory.
  // ru and rv are coordinate pair 0, wu and wv pair 1.
  struct WaterVertex {  // D3DFVF_XYZ | D3DFVF_RESERVED1 | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2
    float x, y, z;
    DWORD reserved, diffuse, specular;
    float ru, rv, wu, wv;
  };
  IDirectDrawSurface7 *ground_ = nullptr, *skin_ = nullptr, *sky_ = nullptr, *bump_ = nullptr;
  IDirect3DVertexBuffer7* terrainVB_ = nullptr;
  IDirect3DVertexBuffer7* modelVB_[3] = {};
  DWORD modelCount_ = 0;
  std::vector<WORD> terrainIdx_, modelIdx_, waterIdx_;
  std::vector<WaterVertex> water_;
};

// An effect's frame: eight full-screen additive bilinear layers, 2,000 additive billboards and
// untextured additive ribbons.
class EffectScene : public SceneDevice {
 public:
  bool Create(IDirectDraw7* dd, IDirectDrawSurface7* target) {
    if (!Open(dd, target)) return false;
    glow_ = MakeTexture(dd, 64, 64, PixelKind::ARGB4444, [](int x, int y) {
      float dx = (x - 31.5f) / 32, dy = (y - 31.5f) / 32, r = std::sqrt(dx * dx + dy * dy);
      uint32_t a = (uint32_t)((r >= 1 ? 0 : 1 - r) * 255);
      return a << 24 | 0xFFE0C0u;
    });
    haze_ = MakeTexture(dd, 128, 128, PixelKind::ARGB4444, [](int x, int y) {
      // Adding 40 inside the cast keeps the wave from going negative before it becomes unsigned,
      // so alpha runs from 40 to 120. The sine steps give about two waves across and one down the
      // 128 texels, which lets the haze tile.
      uint32_t a = 40 + (uint32_t)(40 * std::sin(x * 0.098f) * std::sin(y * 0.049f) + 40);
      return a << 24 | (uint32_t)(128 + x) << 16 | 0x6000u | (uint32_t)(255 - y);
    });
    if (!glow_ || !haze_) return false;
    // One generator feeds billboards, layers and ribbons in turn, so changing the billboard count
    // also recolours the other two.
    Lcg rng{77};
    for (int i = 0; i < 2000; ++i) {
      float size = 8 + 24 * rng.Unit() * rng.Unit();
      float x = rng.Unit() * 640, y = rng.Unit() * 480;
      DWORD c = 0xC0000000u | (rng.Next() & 0x7F7F7F) | 0x404040;
      D3DTLVERTEX q[4] = {{x, y, 0.5f, 1, c, 0, 0, 0}, {x + size, y, 0.5f, 1, c, 0, 1, 0},
                          {x, y + size, 0.5f, 1, c, 0, 0, 1}, {x + size, y + size, 0.5f, 1, c, 0, 1, 1}};
      quads_.insert(quads_.end(), q, q + 4);
    }
    for (int k = 0; k < 8; ++k) {
      DWORD c = 0x30000000u | (rng.Next() & 0xFFFFFF);
      // Each layer is shifted by another half texture. Spanning 2.5 repeats over 640 pixels and
      // 1.9 over 480 enlarges a texel to about two pixels, so the bilinear filter has work to do.
      float s = 0.5f * k;
      D3DTLVERTEX q[4] = {{0, 0, 0.5f, 1, c, 0, s, s}, {640, 0, 0.5f, 1, c, 0, s + 2.5f, s},
                          {0, 480, 0.5f, 1, c, 0, s, s + 1.9f}, {640, 480, 0.5f, 1, c, 0, s + 2.5f, s + 1.9f}};
      layers_.insert(layers_.end(), q, q + 4);
    }
    for (int k = 0; k < 24; ++k) {  // ribbons: strips of 40 segments sweeping across the frame
      DWORD c = 0x80000000u | (rng.Next() & 0xFFFFFF);
      float y0 = rng.Unit() * 480, amp = 20 + 60 * rng.Unit(), ph = 6.28f * rng.Unit();
      // 41 points, 16 pixels apart, reach from 0 to 640. Each gives an upper and a lower vertex 12
      // pixels apart: 82 vertices and 80 triangles per ribbon, the stride that Render uses.
      for (int i = 0; i <= 40; ++i) {
        float x = i * 16.0f, y = y0 + amp * std::sin(ph + i * 0.2f);
        ribbons_.push_back({x, y - 6, 0.5f, 1, c, 0, 0, 0});
        ribbons_.push_back({x, y + 6, 0.5f, 1, c, 0, 0, 0});
      }
    }
    return true;
  }

  void Release() {
    for (IDirectDrawSurface7* s : {glow_, haze_})
      if (s) s->Release();
    Close();
  }

  void Render() {
    IDirect3DDevice7* d = Begin(0xFF102030u);
    d->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    d->SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE);
    d->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
    d->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
    d->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
    d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
    d->SetTexture(0, haze_);
    for (int k = 0; k < 8; ++k) d->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, &layers_[(size_t)k * 4], 4, 0);
    // Depth is now tested but still not written, so at 0.5 every billboard and ribbon passes
    // against the cleared 1.0, whatever the overlap.
    d->SetRenderState(D3DRENDERSTATE_ZENABLE, TRUE);
    d->SetTexture(0, glow_);
    for (size_t i = 0; i < quads_.size(); i += 4) d->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, &quads_[i], 4, 0);
    d->SetTexture(0, nullptr);
    for (size_t i = 0; i < ribbons_.size(); i += 82)
      d->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, &ribbons_[i], 82, 0);
    d->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CCW);
    d->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
    d->EndScene();
  }

 private:
  IDirectDrawSurface7 *glow_ = nullptr, *haze_ = nullptr;
  std::vector<D3DTLVERTEX> quads_, layers_, ribbons_;
};

}  // namespace rasterscene
