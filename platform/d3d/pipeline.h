// Vertex processing of the Direct3D device: flexible vertex formats, world × view × projection,
// lighting, clipping in homogeneous space (near, far and a guard band, so that points behind the
// eye and huge screen coordinates never reach the rasteriser), culling and primitive assembly.
#pragma once

#include <vector>

#include "platform/d3d/d3dtypes.h"
#include "platform/d3d/raster.h"

namespace d3d {

struct VertexFormat {
  DWORD fvf = 0;
  int stride = 0;
  bool transformed = false;  // D3DFVF_XYZRHW
  int normal = -1, diffuse = -1, specular = -1;  // byte offsets, -1 when absent
  int texCount = 0;
  int tex[8] = {0};  // offsets of the coordinate pairs
};

// False for formats the device does not draw (no position, blend weights, odd coordinate sizes).
bool DecodeFVF(DWORD fvf, VertexFormat* out);
int FVFStride(DWORD fvf);  // 0 when not drawable

struct PipelineState {
  D3DMATRIX world, view, projection;
  D3DVIEWPORT7 viewport;
  bool lighting = false;
  bool clipping = true;
  bool colorVertex = true;
  bool localViewer = true;
  bool specular = false;
  DWORD ambient = 0;
  DWORD diffuseSource = D3DMCS_COLOR1, specularSource = D3DMCS_COLOR2;
  DWORD ambientSource = D3DMCS_MATERIAL, emissiveSource = D3DMCS_MATERIAL;
  D3DMATERIAL7 material{};
  std::vector<D3DLIGHT7> lights;  // the enabled ones
  DWORD cull = D3DCULL_CCW;
  int texIndex[2] = {0, 1};  // coordinate set each stage reads
};

// Transforms, lights, clips and draws one primitive batch. indices may be null.
// Returns false for a primitive type or vertex format the device does not draw.
bool DrawBatch(Rasterizer& r, const RasterState* rs, const PipelineState& ps, D3DPRIMITIVETYPE type,
               const VertexFormat& fmt, const uint8_t* vertices, DWORD vertexCount,
               const WORD* indices, DWORD indexCount);

// One vertex through the transform and lighting alone: clip-space position and lit colours
// (0..255, b g r a). Used by the device's own checks and by tests of the lighting rules.
struct LitVertex {
  float clip[4];
  float diffuse[4], specular[3];
};
void ProcessVertex(const PipelineState& ps, const VertexFormat& fmt, const uint8_t* vertex,
                   LitVertex* out);

}  // namespace d3d
