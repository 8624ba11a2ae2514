// The party's shadow: a one-cell texture turned with the party, laid over the top faces of the
// cells it covers so that it follows the ground's heights and diagonals.
#include <cmath>
#include <cstdlib>

#include "media/d3d_state.h"
#include "media/sprite.h"
#include "world/field.h"
#include "world/map.h"
#include "world/world_util.h"

namespace {

// Finds the map cells under a unit square around the party, gives their corners texture
// coordinates relative to the party and draws them in one call that darkens the ground. Position,
// facing and corner heights are read afresh on each call, so the shadow follows a step without
// state of its own. The ground has to be in the render target first, because the blend scales what
// is already there.
constexpr float kPi = 3.14159265358979f;

float Clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

void Field_DrawPartyShadow() {
  if (!g_FieldParty || !g_FieldMap || !g_FieldMap->cells) return;
  Vec3 p;
  g_FieldParty->GetPosition(&p);
  // A position that is not finite could not be turned into a cell index. The height needs no test,
  // as only x and z of the turned corners are read.
  if (!std::isfinite(p.x) || !std::isfinite(p.z)) return;
  const float yaw = g_FieldCamYaw;
  D3DMATRIX turn, move, square;
  Mat_RotationY(&turn, (g_FieldFacing + 90) * kPi / 180 + yaw);
  Mat_Translation(&move, p.x, p.y, p.z);
  WorldThen(&square, turn, move);
  // Only the square's bounding box is kept. Facing 0 and yaw 315 degrees turn it by 45 degrees, so
  // a party at (5.5, -3.5) gets x 4.79 to 6.21 and z -4.21 to -2.79.
  float minX = 1e30f, maxX = -1e30f, minZ = 1e30f, maxZ = -1e30f;
  for (int k = 0; k < 4; ++k) {
    const Vec3 corner((k & 1) ? 0.5f : -0.5f, 0, (k & 2) ? 0.5f : -0.5f);
    Vec3 w;
    D3D_TransformCoord(&w, &corner, &square);
    minX = std::fmin(minX, w.x);
    maxX = std::fmax(maxX, w.x);
    minZ = std::fmin(minZ, w.z);
    maxZ = std::fmax(maxZ, w.z);
  }
  const int32_t width = g_FieldMap->width, height = g_FieldMap->height;
  const int32_t c0 = (int32_t)Clamp(minX, 0, (float)(width - 1)), c1 = (int32_t)Clamp(maxX, 0, (float)(width - 1));
  // Rows grow towards negative z, so maxZ gives the first row: the example above yields rows 2 to
  // 4 and columns 4 to 6.
  const int32_t r0 = (int32_t)Clamp(-maxZ, 0, (float)(height - 1)), r1 = (int32_t)Clamp(-minZ, 0, (float)(height - 1));

  // World point -> texture: relative to the party, turned back by the facing, centred.
  D3DMATRIX toParty, unturn, centre, a, mapping;
  Mat_Translation(&toParty, -p.x, 0, -p.z);
  Mat_RotationY(&unturn, -g_FieldFacing * kPi / 180);
  Mat_Translation(&centre, 0.5f, 0, 0.5f);
  WorldThen(&a, toParty, unturn);
  WorldThen(&mapping, a, centre);

  const size_t cells = (size_t)(c1 - c0 + 1) * (size_t)(r1 - r0 + 1);
  D3DLVERTEX* vertices = (D3DLVERTEX*)calloc(cells * 4, sizeof(D3DLVERTEX));
  WORD* indices = (WORD*)calloc(cells * 6, sizeof(WORD));
  DWORD vn = 0, in = 0;
  if (vertices && indices) {
    for (int32_t r = r0; r <= r1; ++r)
      for (int32_t c = c0; c <= c1; ++c) {
        const MapCell* cell = Field_Cell(c, r);
        if (!cell || cell->topMaterial < 0) continue;
        const float cx[4] = {(float)c, (float)c, (float)(c + 1), (float)(c + 1)};
        const float cz[4] = {-(float)(r + 1), -(float)r, -(float)(r + 1), -(float)r};
        float u[4], v[4];
        bool uBelow1 = false, vBelow1 = false, uAbove0 = false, vAbove0 = false;
        for (int k = 0; k < 4; ++k) {
          const Vec3 w(cx[k], 0, cz[k]);
          Vec3 t;
          D3D_TransformCoord(&t, &w, &mapping);
          u[k] = t.x;
          v[k] = t.z;
          uBelow1 |= u[k] < 1;
          vBelow1 |= v[k] < 1;
          uAbove0 |= u[k] > 0;
          vAbove0 |= v[k] > 0;
        }
        // Drops a cell lying wholly beyond one side of the texture. For a party centred in its
        // cell at facing 0, the neighbours merely touch 0 or 1, so one cell remains.
        if (!(uBelow1 && vBelow1 && uAbove0 && vAbove0)) continue;
        for (int k = 0; k < 4; ++k)
          vertices[vn + k] = D3DLVERTEX{cx[k], cell->cornerHeight[k] + 0.01f, cz[k], 0, 0xFCFFFFFFu, 0, u[k], v[k]};
        // The diagonal has to match the one BuildGeometry chose, 0-3 when split and 1-2 otherwise,
        // or the shadow would cut through uneven ground.
        static const WORD kSplit[6] = {0, 1, 3, 3, 2, 0}, kPlain[6] = {2, 0, 1, 1, 3, 2};
        const WORD* order = cell->topSplit ? kSplit : kPlain;
        for (int k = 0; k < 6; ++k) indices[in + k] = (WORD)(vn + order[k]);
        vn += 4;
        in += 6;
      }
  }
  if (vn > 0 && g_FieldShadowTex && g_D3D && g_D3D->device) {
    D3DMATRIX identity;
    Mat_Identity(&identity);
    D3D_SetTransform(D3DTRANSFORMSTATE_WORLD, &identity);  // the vertices are in world space
    D3D_SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 0);
    // Wrapping would repeat the shadow across the rest of a partly covered cell.
    D3D_SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP);
    D3D_SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ZERO);
    // The ground is multiplied by one minus the texel: white blackens it, black leaves it
    // unchanged.
    D3D_SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCCOLOR);
    D3D_SetTexture(0, g_FieldShadowTex);
    g_D3D->device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DFVF_LVERTEX, vertices, vn, indices, in, 0);
    D3D_SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 1);
    D3D_SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
    D3D_SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ZERO);
    D3D_SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_WRAP);
  }
  free(vertices);
  free(indices);
}
