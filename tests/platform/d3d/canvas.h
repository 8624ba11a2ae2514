// Small render targets and textures in plain memory (pitch wider than the row) and a helper that
// draws vertex arrays through the device's vertex pipeline and rasteriser.
#pragma once

#include <cstring>
#include <vector>

#include "platform/d3d/pipeline.h"
#include "platform/d3d/raster.h"

namespace d3dtest {

struct Picture {
  std::vector<uint8_t> mem;
  PixelView view;
  Picture() = default;
  Picture(int w, int h, PixelKind kind, uint32_t fillRaw = 0) { Make(w, h, kind, fillRaw); }
  void Make(int w, int h, PixelKind kind, uint32_t fillRaw = 0) {
    int pitch = w * PixelKind_Bytes(kind) + 12;  // never width × bytes
    mem.assign((size_t)pitch * h, 0);
    view.bits = mem.data();
    view.width = w;
    view.height = h;
    view.pitch = pitch;
    view.kind = kind;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) d3d::WriteRaw(view, x, y, fillRaw);
  }
  uint32_t Raw(int x, int y) const { return d3d::ReadRaw(view, x, y); }
  uint32_t Argb(int x, int y) const { return d3d::UnpackPixel(view.kind, Raw(x, y)); }
  uint32_t Rgb(int x, int y) const { return Argb(x, y) & 0xFFFFFF; }
  void Set(int x, int y, uint32_t argb) { d3d::WriteRaw(view, x, y, d3d::PackPixel(view.kind, argb)); }
};

inline D3DMATRIX Identity() {
  D3DMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1;
  return m;
}

// A target with a Z buffer, states as the game's start-up leaves them but without textures.
struct Scene {
  Picture color, depth;
  d3d::Rasterizer r;
  d3d::RasterState rs;
  d3d::PipelineState ps;

  Scene(int w, int h, PixelKind kind, int threads = 1) : color(w, h, kind), depth(w, h, PixelKind::Z16, 0xFFFF) {
    r.SetThreads(threads);
    r.SetTarget({color.view, depth.view});
    rs.clipRight = w;
    rs.clipBottom = h;
    rs.stage[0].colorOp = D3DTOP_MODULATE;
    rs.stage[0].colorArg1 = D3DTA_TEXTURE;
    rs.stage[0].colorArg2 = D3DTA_CURRENT;
    rs.stage[0].alphaOp = D3DTOP_MODULATE;
    rs.stage[0].alphaArg1 = D3DTA_TEXTURE;
    rs.stage[0].alphaArg2 = D3DTA_CURRENT;
    ps.world = ps.view = ps.projection = Identity();
    ps.viewport = {0, 0, (DWORD)w, (DWORD)h, 0.0f, 1.0f};
    ps.cull = D3DCULL_NONE;
  }

  void Draw(D3DPRIMITIVETYPE type, DWORD fvf, const void* v, DWORD n, const WORD* idx = nullptr,
            DWORD ni = 0) {
    d3d::RasterState s = rs;
    d3d::RasterState_Finish(&s);
    d3d::VertexFormat f;
    if (!d3d::DecodeFVF(fvf, &f)) return;
    d3d::DrawBatch(r, r.Keep(s), ps, type, f, (const uint8_t*)v, n, idx, ni);
    r.Flush();
  }
  // An axis-aligned pre-transformed quad as two triangles of a strip.
  void Quad(float x0, float y0, float x1, float y1, DWORD color, float z = 0.5f, float u0 = 0,
            float v0 = 0, float u1 = 1, float v1 = 1) {
    D3DTLVERTEX q[4] = {{x0, y0, z, 1, color, 0, u0, v0},
                        {x1, y0, z, 1, color, 0, u1, v0},
                        {x0, y1, z, 1, color, 0, u0, v1},
                        {x1, y1, z, 1, color, 0, u1, v1}};
    Draw(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, q, 4);
  }
};

}  // namespace d3dtest
