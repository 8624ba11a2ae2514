// The ChaoticGate scene's parts: the vortex of dust-cloud rings, the puffs and their circle and
// hexagram emitters, the magic circle and the demon picture drawn by the technique itself, the
// light columns on the circle's small circles, the funnel of falling light and the burst.
#include <cmath>
#include <cstdlib>

#include "core/random.h"
#include "core/task.h"
#include "effects/techniques/chaotic_gate.h"
#include "effects/toolkit/fx_parts.h"
#include "effects/toolkit/fx_strike.h"
#include "media/d3d_state.h"

namespace {
// Supplies the moving parts of a spell scene, some as toolkit primitives and some drawn on the
// spot. The Spawn functions hand back task handles, and puffs, columns and the funnel carry their
// own update callbacks. Rings are later changed through their handles, by way of LiveRing and, for
// vertex edits, EditRing. The puff emitters, magic circle and demon picture keep no state between
// calls: they work from the time, place or alpha passed in, so the caller has to call them again
// for each frame. One set of circle rows places the quads, the columns and the burst, which keeps
// the three lined up.
constexpr float kPi = 3.14159265358979f;
constexpr float kDeg = kPi / 180.0f;

// Unit vector in the ground plane: 0 points along +x and a quarter turn along +z.
Vec3 Dir(float a) { return Vec3(std::cos(a), 0, std::sin(a)); }
// Callers multiply the result by 255 and shift it into a colour byte, so a value outside 0 to 1
// would spill into the neighbouring channels.
float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
DWORD GreyRgb(float v) {
  // The fraction is cut off, not rounded: 0.22 gives 56.1, so 0x383838.
  const DWORD g = (DWORD)(Clamp01(v) * 255.0f);
  return g << 16 | g << 8 | g;
}

// The magic circle's pattern: small circles on two rings about C, and the centre circle.
struct CircleRow {
  // The size is a column's radius and half the side of a quad, so a column stands exactly within
  // its circle's picture.
  float reach, size;  // factors of r
  DWORD rgb;
  float firstDeg, stepDeg;
};
const CircleRow kOuter = {0.81f, 0.15f, 0x7F7FFF, 120, 60};
// Stepping back from 30 degrees gives 30, -30, -90 and so on, which puts the inner circles midway
// between the outer ones at multiples of 60.
const CircleRow kInner = {0.67f, 0.12f, 0xCC7F00, 30, -60};
const CircleRow kCentre = {0.0f, 0.4f, 0xCC0000, 270, 0};

float RowAngle(const CircleRow& row, int i) { return (row.firstDeg + row.stepDeg * (float)i) * kDeg; }

// A ring primitive the handle still drives, else null.
RingRecord* LiveRing(TaskSlot* task) {
  // The proc test has to come before the cast: a slot running some other procedure would have its
  // user data read as a ring.
  if (!task || !task->active || task->proc != FxPrim_RingProc || !task->user) return nullptr;
  return reinterpret_cast<RingRecord*>(task->user);
}

// Rewrites the diffuse colour of the inner (even) and outer (odd) vertices of a ring; false when
// its buffer cannot be locked.
template <class Fn>
bool EditRing(RingRecord* ring, Fn edit) {
  if (!ring || !ring->vb) return false;
  D3DVERTEXBUFFERDESC desc = {sizeof desc, 0, 0, 0};
  void* data = nullptr;
  // A ring has an inner and an outer vertex at each segment boundary, with the first pair repeated
  // to close it: 32 segments make 66 vertices. A buffer with room for fewer is refused, so the
  // loop cannot write past its end.
  const DWORD n = (DWORD)(2 * ring->params.segments + 2);
  if (FAILED(ring->vb->GetVertexBufferDesc(&desc)) || desc.dwNumVertices < n ||
      FAILED(ring->vb->Lock(DDLOCK_WAIT, &data, nullptr)) || !data)
    return false;
  D3DLVERTEX* v = static_cast<D3DLVERTEX*>(data);
  // The callback gets the whole vertex, so it may change more than the colour; the funnel also
  // moves its texture coordinate.
  for (DWORD i = 0; i < n; ++i) edit(v[i], (i & 1) == 0);
  ring->vb->Unlock();
  return true;
}

// Writes a flat square into the given slot, turned so that one axis follows the angle. The size is
// half the side, since the corners lie at plus and minus h and p. Slot n takes vertices 4n to 4n+3
// and indices 6n to 6n+5, so slots must be filled without gaps for a single draw call.
void Quad(D3DLVERTEX* v, WORD* index, int slot, Vec3 q, float angle, float size, DWORD colour) {
  const Vec3 h = Dir(angle) * size;
  const Vec3 p(-h.z, 0, h.x);
  const Vec3 corner[4] = {q + h + p, q + h - p, q - h + p, q - h - p};
  static const float kUv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (int k = 0; k < 4; ++k)
    v[4 * slot + k] = D3DLVERTEX{corner[k].x, corner[k].y, corner[k].z, 0, colour, 0, kUv[k][0], kUv[k][1]};
  static const WORD kOrder[6] = {0, 1, 2, 2, 1, 3};
  for (int k = 0; k < 6; ++k) index[6 * slot + k] = (WORD)(4 * slot + kOrder[k]);
}

DWORD AlphaOf(float a) { return (DWORD)(Clamp01(a) * 255.0f) << 24; }

TaskSlot* Column(Vec3 position, float radius, DWORD argb) {
  return TechChaoticGate_SpawnColumn(position, radius, 0, argb);
}

void SpawnRowColumns(const CircleRow& row, TaskSlot* columns[CHAOTIC_GATE_CIRCLES], Vec3 offsets[CHAOTIC_GATE_CIRCLES],
                     Vec3 c, float r, DWORD argb) {
  for (int i = 0; i < CHAOTIC_GATE_CIRCLES; ++i) {
    // Offsets are stored relative to the centre, so when the centre moves a column's new place is
    // just centre plus offset. With r = 10 the first outer column gets about (-4.05, 0, 7.01) and
    // radius 1.5.
    offsets[i] = Dir(RowAngle(row, i)) * (row.reach * r);
    columns[i] = Column(c + offsets[i], row.size * r, argb);
  }
}

}  // namespace

// ---- vortex and clouds ----

void TechChaoticGate_SpawnVortex(TaskSlot* rings[CHAOTIC_GATE_RINGS], Vec3 at, float size, float grey) {
  static const float kBands[CHAOTIC_GATE_RINGS][2] = {{0, 2}, {2, 4}, {4, 8}, {8, 16}, {16, -1}};
  for (int i = 0; i < CHAOTIC_GATE_RINGS; ++i) {
    // The -1 marks the band whose outer edge is the cloud's full size, so size needs to be above
    // 16 for that band to run outwards.
    const float outer = kBands[i][1] < 0 ? size : kBands[i][1];
    rings[i] = Fx_SpawnDustCloud(at.x, at.y, at.z, size, kBands[i][0], outer, grey, i == 4 ? 0.0f : grey);
    // With shown cleared, the rings are left for TechChaoticGate_DrawVortex to draw at the moment
    // the scene chooses.
    if (RingRecord* ring = LiveRing(rings[i])) ring->shown = 0;
  }
}

void TechChaoticGate_DrawVortex(TaskSlot* const rings[CHAOTIC_GATE_RINGS]) {
  for (int i = 0; i < CHAOTIC_GATE_RINGS; ++i) FxPrim_DrawRing(rings[i]);
}

void TechChaoticGate_TurnVortex(TaskSlot* const rings[CHAOTIC_GATE_RINGS], float g, float w) {
  // Entry i turns the inner edge of ring i and entry i + 1 its outer edge, so neighbouring rings
  // share a value and their common edge does not tear. The values are 8, 7, 6, 5, 4 and 0 degrees
  // in radians; at w = 0.5 the edge between the first two rings turns 0.061 for both.
  static const float kTurn[CHAOTIC_GATE_RINGS + 1] = {0.13962634f, 0.12217305f, 0.10471976f,
                                                      0.08726647f, 0.06981317f, 0.0f};
  for (int i = 0; i < CHAOTIC_GATE_RINGS; ++i)
    if (rings[i]) Fx_MoveDustCloud(rings[i], g, kTurn[i] * w, kTurn[i + 1] * w);
}

void TechChaoticGate_SetVortexLight(TechChaoticGateRecord* r, float b) {
  for (int i = 0; i < CHAOTIC_GATE_RINGS; ++i) {
    // Vortex B has three quarters of A's grey. The last ring's rim stays black at any brightness,
    // matching the shade it was spawned with.
    TechChaoticGate_SetRingShade(r->vortexA[i], 0.22f * b, i == 4 ? 0.0f : 0.22f * b);
    TechChaoticGate_SetRingShade(r->vortexB[i], 0.165f * b, i == 4 ? 0.0f : 0.165f * b);
  }
  TechChaoticGate_SetRingShade(r->cloudA, 0.22f * b, 0);
  TechChaoticGate_SetRingShade(r->cloudB, 0.11f * b, 0);
}

// Works on rings made by Fx_SpawnDustCloud: the user pointer is cast to DustCloudData unchecked,
// so a funnel, whose user data is a single float, must not be passed.
void TechChaoticGate_SetRingShade(TaskSlot* task, float gi, float go) {
  RingRecord* ring = LiveRing(task);
  if (!ring) return;
  const DustCloudData* d = static_cast<const DustCloudData*>(ring->params.user);
  const float S = d ? d->size : 0, G = d ? d->growth : 0;
  // A cloud of no size is as clear as a fully grown one.
  const float ti = S > 0 ? Clamp01((ring->params.innerRadius + G) / S) : 1.0f;
  // Alpha falls as an edge nears the cloud's size. With size 40, growth 4 and radii 8 and 16, the
  // edges are 0.3 and 0.5 of the way, giving alphas 178 and 127.
  const float to = S > 0 ? Clamp01((ring->params.outerRadius + G) / S) : 1.0f;
  const DWORD inner = (DWORD)((1 - ti) * 255.0f) << 24 | GreyRgb(gi);
  const DWORD outer = (DWORD)((1 - to) * 255.0f) << 24 | GreyRgb(go);
  EditRing(ring, [&](D3DLVERTEX& v, bool isInner) { v.color = isInner ? inner : outer; });
}

// ---- puffs and emitters ----

TaskSlot* TechChaoticGate_SpawnPuff(DWORD ms, Vec3 position, Vec3 velocity, Vec3 acceleration, DWORD colour,
                                    float size) {
  // The motion travels with the billboard as its user data, where TechChaoticGate_PuffUpdate
  // advances it on each update.
  MotionPair* m = static_cast<MotionPair*>(std::malloc(sizeof(MotionPair)));
  if (!m) return nullptr;
  m->velocity = velocity;
  m->acceleration = acceleration;
  // Values 0 to 8 are taken as table indices, so those near-black blues cannot be asked for as
  // literal colours.
  const DWORD rgb = colour <= 8 ? g_FxFlashRingColours[colour] : colour & 0xFFFFFF;
  const DWORD blend = colour == 8 ? 3 : 2;
  // It fades in from nothing: the darkening kind by all its bytes, the others by their alpha.
  const DWORD start = blend == 3 ? 0 : rgb;
  BillboardParams p;
  BillboardParams_Init(&p, start, 0, 0, 0, 1, 1, blend, 0, size, size, position.x, position.y, position.z, 1, 1, 1,
                       ms, m);
  return FxPrim_CreateBillboard(&p, TechChaoticGate_PuffUpdate, "shadow.bmp");
}

int TechChaoticGate_PuffUpdate(TaskSlot* task, EffectPrimitive* prim, DWORD dt) {
  BillboardParams& p = static_cast<Billboard*>(prim)->params;
  const DWORD e = task->elapsed, L = p.lifetimeMs;
  if (e > L) return 0;
  if (MotionPair* m = static_cast<MotionPair*>(p.user)) {
    // Velocity is advanced before position, so the new speed already counts in this step.
    m->velocity += m->acceleration * ((float)dt / 1000.0f);
    p.position += m->velocity * ((float)dt / 1000.0f);
  }
  const DWORD h = L / 2;
  float a = 0;
  // Brightness climbs to the middle of the life and falls again: for 800 ms it is 0.5 at both 200
  // and 600 ms. The cap at h keeps an odd lifetime's last millisecond from going below zero, and a
  // lifetime under 2 ms stays dark instead of dividing by zero.
  if (h > 0) a = e < h ? (float)e / (float)h : 1.0f - (float)(e - h < h ? e - h : h) / (float)h;
  const DWORD b = (DWORD)(Clamp01(a) * 255.0f);
  p.colour = p.blend == 3 ? (b << 24 | b << 16 | b << 8 | b) : (b << 24 | (p.colour & 0xFFFFFF));
  return 1;
}

void TechChaoticGate_EmitPuffs(Vec3 point, float s, DWORD colour, DWORD period, DWORD stepMs, DWORD dtMs) {
  // Offset, speed, rise and size all scale with s, so a larger scene gets the same puff enlarged;
  // the 800 ms life does not scale.
  for (DWORD n = Fx_TicksCrossed(period, stepMs, dtMs); n > 0; --n) {
    Vec3 d1, d2;
    Fx_RandomAxisDirection(&d1, 1, 0, 1);
    Fx_RandomAxisDirection(&d2, 1, 0, 1);
    const float speed = (Fx_Random01() + 0.5f) * s;
    const float size = (Fx_Random01() + 1.0f) * 0.6f * s;
    TechChaoticGate_SpawnPuff(800, point + d1 * (0.2f * s), (d2 * 0.5f + Vec3(0, 1, 0)) * speed, Vec3(0, s, 0),
                              colour, size);
  }
}

int TechChaoticGate_EmitCircle(Vec3 c, float s, float r, DWORD stepMs, DWORD dtMs) {
  const float full = 8.0f * r;
  // The full circle has 8r slots, of which a share is open by now: r = 5 gives 40 slots, 20 of
  // them at 1000 ms. A radius of zero returns on the next line, before the division by full.
  const int n = (int)(full * (float)(stepMs < 2000 ? stepMs : 2000) / 2000.0f);
  if (n <= 0) return 0;
  const float spacing = 2 * kPi / full;
  for (int i = 0; i < n; ++i) {
    // Slots are counted from 270 degrees, and the random part moves a point within its own slot,
    // so the arc looks uneven but leaves no large holes.
    const float a = 4.712389f + (float)i * spacing;
    TechChaoticGate_EmitPuffs(c + Dir(a + Fx_Random01() * spacing) * r, s, CHAOTIC_GATE_PUFF_RGB, 100, stepMs, dtMs);
  }
  return n;
}

int TechChaoticGate_EmitHexagram(Vec3 c, float s, float r, DWORD stepMs, DWORD dtMs) {
  // Corners of one triangle at 90, 210 and 330 degrees; negating them gives the second triangle,
  // so each point is emitted twice, mirrored through the centre.
  static const float kTheta[3] = {1.570796f, 3.665192f, 5.759587f};
  Vec3 v[3];
  for (int k = 0; k < 3; ++k) v[k] = Dir(kTheta[k]) * r;
  int points = 0;
  auto emit = [&](Vec3 at) {
    TechChaoticGate_EmitPuffs(at, s, CHAOTIC_GATE_PUFF_RGB, 100, stepMs, dtMs);
    ++points;
  };
  for (int k = 0; k < 3; ++k) {
    emit(c + v[k]);
    emit(c - v[k]);
  }
  // This return also protects the unsigned subtraction below, which would wrap round for times
  // under 1000.
  if (stepMs <= 1000) return points;
  const DWORD grown = stepMs - 1000 < 900 ? stepMs - 1000 : 900;
  // Points per edge, reaching 2r at 1900 ms. With r = 5 at 1450 ms, m is 5 and the total returned
  // is 6 + 6 * 5 = 36.
  const int m = (int)(2.0f * r * (float)grown / 900.0f);
  if (m <= 0) return points;
  for (int k = 0; k < 3; ++k) {
    const Vec3 a = v[k], edge = v[(k + 1) % 3] - v[k], e = edge / (float)m;
    for (int j = 0; j < m; ++j) {
      // Fixed steps of 1/(2r) of the edge make the line grow from its starting corner. The random
      // part spans 1/m of the edge, so early points scatter widely and settle into their own steps
      // as m nears 2r, without passing the far corner.
      const Vec3 p = a + edge * ((float)j / (2.0f * r));
      const Vec3 q = e * Fx_Random01();
      emit(c + p + q);
      emit(c - p - q);
    }
  }
  return points;
}

// ---- magic circle ----

int TechChaoticGate_BuildMagicCircle(D3DLVERTEX v[4 * CHAOTIC_GATE_QUADS], WORD index[6 * CHAOTIC_GATE_QUADS],
                                     Vec3 c, float r, DWORD stepMs) {
  int n = 0;
  for (int i = 0; i < 2 * CHAOTIC_GATE_CIRCLES; ++i) {
    const DWORD from = 200 * (DWORD)i;
    // Start times rise with i, so the first quad not yet due ends the loop and the slots stay
    // packed. At 500 ms two quads are opaque, the third is at alpha 127 and the count is 3.
    if (stepMs < from) break;
    const CircleRow& row = i < CHAOTIC_GATE_CIRCLES ? kOuter : kInner;
    const int k = i % CHAOTIC_GATE_CIRCLES;
    const float a = (float)(stepMs - from < 200 ? stepMs - from : 200) / 200.0f;
    const float angle = RowAngle(row, k);
    Quad(v, index, n++, c + Dir(angle) * (row.reach * r), angle, row.size * r, AlphaOf(a) | row.rgb);
  }
  // The twelfth small circle is fully in at 2400 ms; the centre then fades in until 3400 ms.
  if (stepMs > 2400) {
    const float a = (float)(stepMs - 2400 < 1000 ? stepMs - 2400 : 1000) / 1000.0f;
    Quad(v, index, n++, c, RowAngle(kCentre, 0), kCentre.size * r, AlphaOf(a) | kCentre.rgb);
  }
  return n;
}

void TechChaoticGate_DrawMagicCircle(IDDSurface* texture, Vec3 c, float r, DWORD stepMs) {
  D3DState* d = D3D_State();
  if (!d || !d->device) return;
  D3DLVERTEX v[4 * CHAOTIC_GATE_QUADS];
  WORD index[6 * CHAOTIC_GATE_QUADS];
  const int n = TechChaoticGate_BuildMagicCircle(v, index, c, r, stepMs);
  if (n == 0) return;
  D3DMATRIX identity, saved;
  Mat_Identity(&identity);
  DWORD cull = D3DCULL_CCW, lighting = 0;
  // The vertices are already in world space, hence the identity matrix. The old transform, culling
  // and lighting must be read before they are changed, as they are put back after drawing; culling
  // is off so the flat quads show from above and below.
  D3D_GetTransform(D3DTRANSFORMSTATE_WORLD, &saved);
  D3D_GetRenderState(D3DRENDERSTATE_CULLMODE, &cull);
  D3D_GetRenderState(D3DRENDERSTATE_LIGHTING, &lighting);
  D3D_SetTransform(D3DTRANSFORMSTATE_WORLD, &identity);
  D3D_SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  D3D_SetRenderState(D3DRENDERSTATE_LIGHTING, 0);  // the vertices carry their own colour
  Fx_SetBlendMode(2, 1);
  D3D_SetTexture(0, texture);
  d->device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DFVF_LVERTEX, v, (DWORD)(4 * n), index, (DWORD)(6 * n), 0);
  D3D_SetTexture(0, nullptr);
  Fx_RestoreRenderStates();
  D3D_SetRenderState(D3DRENDERSTATE_LIGHTING, lighting);
  D3D_SetRenderState(D3DRENDERSTATE_CULLMODE, cull);
  D3D_SetTransform(D3DTRANSFORMSTATE_WORLD, &saved);
}

// ---- light columns ----

TaskSlot* TechChaoticGate_SpawnColumn(Vec3 at, float radius, float height, DWORD argb) {
  RingParams p;
  // The ring has unit height and radii and gets its real measures from the scale, which lets
  // TechChaoticGate_SetColumn change the height without rebuilding vertices. The random turn keeps
  // the columns from all showing the texture at the same angle.
  RingParams_Init(&p, 32, 1.0f, 1.0f, 1.0f, argb, argb, 0, 0, 0.5f, 0.3f, 2, 0, at.x, at.y, at.z, 0, 1, 0,
                  (float)Random(360) * kDeg, radius, height, radius, 1, nullptr);
  return FxPrim_CreateRing(&p, TechChaoticGate_ColumnUpdate, "effect06.bmp");
}

int TechChaoticGate_ColumnUpdate(TaskSlot*, EffectPrimitive* ring, DWORD) {
  // The lifetime serves as a flag here, not a time: it is spawned as 1, so the column goes on
  // until it is stopped or the field is set to 0.
  return (int)static_cast<RingRecord*>(ring)->params.lifetimeMs;
}

void TechChaoticGate_SetColumn(TaskSlot* column, Vec3 at, float height) {
  if (RingRecord* ring = LiveRing(column)) {
    ring->params.position = at;
    ring->params.scale.y = height;
  }
}

void TechChaoticGate_SpawnOuterColumns(TaskSlot* columns[CHAOTIC_GATE_CIRCLES], Vec3 offsets[CHAOTIC_GATE_CIRCLES],
                                       Vec3 c, float r) {
  SpawnRowColumns(kOuter, columns, offsets, c, r, 0xFF7F7FFF);
}

void TechChaoticGate_SpawnInnerColumns(TaskSlot* columns[CHAOTIC_GATE_CIRCLES], Vec3 offsets[CHAOTIC_GATE_CIRCLES],
                                       Vec3 c, float r) {
  SpawnRowColumns(kInner, columns, offsets, c, r, 0xFFCC7F00);
}

void TechChaoticGate_SpawnCentreColumn(TaskSlot** column, Vec3 c, float r) {
  *column = Column(c, kCentre.size * r, 0xFFCC0000);
}

// ---- demon picture ----

void TechChaoticGate_BuildDemon(D3DLVERTEX v[4][4], Vec3 p, float s, float alpha) {
  // Per tile and vertex: x and y in halves of the size, then u and v; u runs against x and each
  // tile leaves out the eighth of its texture on the picture's outer edges.
  static const float kTiles[4][4][4] = {
      {{1, 2, 0.125f, 0.125f}, {0, 2, 1, 0.125f}, {1, 1, 0.125f, 1}, {0, 1, 1, 1}},
      {{0, 2, 0, 0.125f}, {-1, 2, 0.875f, 0.125f}, {0, 1, 0, 1}, {-1, 1, 0.875f, 1}},
      {{1, 1, 0.125f, 0}, {0, 1, 1, 0}, {1, 0, 0.125f, 0.875f}, {0, 0, 1, 0.875f}},
      {{0, 1, 0, 0}, {-1, 1, 0.875f, 0}, {0, 0, 0, 0.875f}, {-1, 0, 0.875f, 0.875f}},
  };
  const DWORD colour = AlphaOf(alpha) | 0xFFFFFF;
  for (int t = 0; t < 4; ++t)
    for (int k = 0; k < 4; ++k) {
      const float* e = kTiles[t][k];
      // Halves of the size put the top at p.y + s and the sides at p.x plus and minus s / 2. With
      // s = 8 the first tile covers x from p.x to p.x + 4 and y from p.y + 4 to p.y + 8.
      v[t][k] = D3DLVERTEX{p.x + e[0] * s / 2, p.y + e[1] * s / 2, p.z, 0, colour, 0, e[2], e[3]};
    }
}

void TechChaoticGate_DrawDemon(IDDSurface* const textures[4], Vec3 p, float s, float alpha) {
  D3DState* d = D3D_State();
  if (!d || !d->device) return;
  IDirect3DDevice7* dev = d->device;
  D3DLVERTEX v[4][4];
  TechChaoticGate_BuildDemon(v, p, s, alpha);
  D3DMATRIX identity, saved;
  Mat_Identity(&identity);
  DWORD lighting = 0;
  D3D_GetTransform(D3DTRANSFORMSTATE_WORLD, &saved);
  D3D_GetRenderState(D3DRENDERSTATE_LIGHTING, &lighting);
  D3D_SetTransform(D3DTRANSFORMSTATE_WORLD, &identity);
  D3D_SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
  Fx_SetBlendMode(2, 0);
  DWORD minF = 0, magF = 0;
  dev->GetTextureStageState(0, D3DTSS_MINFILTER, &minF);
  dev->GetTextureStageState(0, D3DTSS_MAGFILTER, &magF);
  // Linear filtering smooths the enlarged tiles. These states are set directly on the device, so
  // they are restored by hand below, and only where they were changed.
  if (minF != D3DTFN_LINEAR) dev->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
  if (magF != D3DTFG_LINEAR) dev->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
  for (int t = 0; t < 4; ++t) {
    D3D_SetTexture(0, textures[t]);
    dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_LVERTEX, v[t], 4, 0);
  }
  D3D_SetTexture(0, nullptr);
  if (minF != D3DTFN_LINEAR) dev->SetTextureStageState(0, D3DTSS_MINFILTER, minF);
  if (magF != D3DTFG_LINEAR) dev->SetTextureStageState(0, D3DTSS_MAGFILTER, magF);
  Fx_RestoreRenderStates();
  D3D_SetRenderState(D3DRENDERSTATE_LIGHTING, lighting);
  D3D_SetTransform(D3DTRANSFORMSTATE_WORLD, &saved);
}

// ---- funnel ----

TaskSlot* TechChaoticGate_SpawnFunnel(DWORD ms, Vec3 at, Vec3 axis, float h, float R, float k) {
  // Measures height against radius: h = 12 and R = 2 give 2. The scroll speed is multiplied by it
  // too, and a radius of zero falls back to 1 to avoid the division.
  const float q = R > 0 ? h / (3 * R) : 1.0f;
  float* scroll = static_cast<float*>(std::malloc(sizeof(float)));
  if (!scroll) return nullptr;
  *scroll = k * q;
  RingParams p;
  RingParams_Init(&p, 32, h, 0, R, 0x00FFFFFF, 0x00FFFFFF, 0, 0, q, q, 2, 0, at.x, at.y, at.z, axis.x, axis.y, axis.z,
                  0, 1, 1, 1, ms, scroll);
  return FxPrim_CreateRing(&p, TechChaoticGate_FunnelUpdate, "fall.bmp");
}

int TechChaoticGate_FunnelUpdate(TaskSlot* task, EffectPrimitive* prim, DWORD) {
  RingRecord* ring = static_cast<RingRecord*>(prim);
  const DWORD e = task->elapsed, L = ring->params.lifetimeMs;
  if (e > L) return 0;
  // A zero lifetime counts as finished instead of dividing by zero.
  const float t = L ? (float)e / (float)L : 1.0f;
  const DWORD alpha = (DWORD)(Fx_Ease(2, t) * 255.0f) << 24;
  const float* scroll = static_cast<const float*>(ring->params.user);
  // Once per update, not per millisecond: the fall quickens with the frame rate too.
  const float shift = Fx_Ease(1, t) / 7.0f * (scroll ? *scroll : 0.0f);
  // Both edges get the same shift, so the texture slides along the cone without stretching. The
  // shift adds up in the vertex buffer from update to update, while the alpha is replaced each
  // time and the colour bytes are kept.
  EditRing(ring, [&](D3DLVERTEX& v, bool) {
    v.color = alpha | (v.color & 0xFFFFFF);
    v.tv += shift;
  });
  return 1;
}

// ---- burst ----

void TechChaoticGate_Burst(DWORD ms, Vec3 c, float s) {
  if (Fx_Is3D()) {
    for (int i = 0; i < CHAOTIC_GATE_CIRCLES; ++i) {
      const Vec3 o = c + Dir(RowAngle(kOuter, i)) * (kOuter.reach * s);
      // Places come from the circle rows, but the radii here and below repeat the rows' sizes as
      // literals, so a change to a row's size has to be made here as well.
      Fx_SpawnFlashRing6(ms, o.x, o.y, o.z, 0.15f * s, 0.15f * s, 0.4f, 0, 10, (int)kOuter.rgb);
      const Vec3 n = c + Dir(RowAngle(kInner, i)) * (kInner.reach * s);
      Fx_SpawnFlashRing6(ms, n.x, n.y, n.z, 0.12f * s, 0.12f * s, 0.7f, 0, 10, (int)kInner.rgb);
    }
    Fx_SpawnFlashRing6(ms, c.x, c.y, c.z, 0.4f * s, 0.4f * s, 0.5f, 0, 5, (int)kCentre.rgb);
    Fx_SpawnFlashRing6(ms, c.x, c.y, c.z, 0.4f * s, 0.4f * s, 0.5f, 0, 5, 6);
    Fx_SpawnFlashRing6(ms, c.x, c.y, c.z, s, s, 0.2f, 0, 1, (int)CHAOTIC_GATE_PUFF_RGB);
    Fx_SpawnFlashRing6(ms, c.x, c.y, c.z, s, s, 0.2f, 0, 1, 6);
  } else {
    // Two rings stand in for the whole pattern, at the radius of the centre circle and at the full
    // radius s.
    Fx_SpawnTwinkleRingAt(c.x, c.y, c.z, 0, 0.5f, 0.4f * s, 0);
    Fx_SpawnTwinkleRingAt(c.x, c.y, c.z, 0, 0.2f, s, 4);
  }
  // The sounds lie outside the branch, so they play with or without Direct3D.
  for (const char* name : {"se929", "se937", "se062", "se077", "se078", "se079"}) Tech_PlaySound(name);
}
