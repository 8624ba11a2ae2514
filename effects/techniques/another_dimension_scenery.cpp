// AnotherDimension's scenery: the endless line grid drawn as a line list or as GDI lines with
// their own near and screen clipping, the effect's own projection and view, the frozen capture
// of the sky, the star field with its looped sounds, the hum and the grid's ease curve.
#include <cmath>

#include "core/random.h"
#include "effects/techniques/another_dimension.h"
#include "media/d3d_state.h"
#include "media/surface.h"
#include "platform/gdi/gdi.h"

namespace {
constexpr float kPi = 3.14159265358979f;
constexpr float kScreenW = 640.0f, kScreenH = 480.0f;

// Half the viewport in whole pixels, kept once a device has given it; until then the screen's.
struct ClipViewport {
  bool known = false;
  int hw = 320, hh = 240;
  void Read() {
    if (known) return;
    IDirect3DDevice7* d = D3D_State()->device;
    D3DVIEWPORT7 vp = {};
    if (!d || FAILED(d->GetViewport(&vp)) || vp.dwWidth == 0 || vp.dwHeight == 0) return;
    hw = (int)vp.dwWidth / 2;
    hh = (int)vp.dwHeight / 2;
    known = true;
  }
};
ClipViewport g_clipView;

// Wraps the position by one cell of the scale (the grid seems endless) and builds the world
// matrix both drawings use.
void GridWorld(D3DMATRIX* world, Vec3* pos, const Vec3& axis, const Vec3& scale) {
  // Without the test a scale of 0 could loop for ever. With 50, a position of 130 becomes 80 and
  // then 30; exactly 50 stays.
  if (scale.x > 0)
    while (std::fabs(pos->x) > scale.x) pos->x += pos->x >= 0 ? -scale.x : scale.x;
  if (scale.z > 0)
    while (std::fabs(pos->z) > scale.z) pos->z += pos->z >= 0 ? -scale.z : scale.z;
  const Vec3 up(0, 1, 0);
  Vec3 turn(0, 1, 0);
  float angle = 0;
  if (Fx_RotationBetween(&turn, &angle, &up, &axis)) turn = up, angle = 0;
  D3DMATRIX rotation;
  D3D_SetRotationMatrix(&rotation, &turn, angle);
  Vec3 r;
  D3D_TransformCoord(&r, pos, &rotation);
  Vec3 target;
  FxCam_GetTarget(&target);
  // The position enters twice, as it is and turned. The effect's axes lie in the x-y plane and the
  // turn leaves z alone, so a wrap by 50 moves the grid two whole cells.
  const Vec3 at = *pos + r + target;
  Fx_AxisAngleMatrix(world, &at, &turn, angle, &scale);
}

DWORD VertexCount(IDirect3DVertexBuffer7* grid) {
  D3DVERTEXBUFFERDESC desc = {};
  desc.dwSize = sizeof desc;
  return SUCCEEDED(grid->GetVertexBufferDesc(&desc)) ? desc.dwNumVertices : 0;
}

// Moves end `move` onto the depth-1 plane along the segment towards `keep` (keep.z >= 1).
void CutAtDepthOne(Vec3* move, const Vec3& keep) {
  // move->z < 1 <= keep.z, so the divisor is above 0. From z = 0 towards z = 3, f is 1/3.
  const float f = (1.0f - move->z) / (keep.z - move->z);
  move->x += f * (keep.x - move->x);
  move->y += f * (keep.y - move->y);
  move->z = 1.0f;
}

int OutCode(const Vec3& p, bool second) {
  // One bit per edge: a point at (-5, 500) gives 1 + 8 = 9. A bit shared by both ends means that
  // the line runs wholly beyond that edge.
  int c = 0;
  if (p.x < 0) c |= 1;
  if (p.x >= kScreenW) c |= 2;
  if (p.y < 0) c |= 4;
  if (second ? p.y > kScreenH : p.y >= kScreenH) c |= 8;
  return c;
}

// The borders count as inside, since MoveOntoEdge puts ends on exactly 640 or 480 and they must
// pass here.
bool OnScreen(const Vec3& p) { return p.x >= 0 && p.x <= kScreenW && p.y >= 0 && p.y <= kScreenH; }

// Brings an end that lies outside the screen onto the first edge it is beyond; false when it
// lies within.
bool MoveOntoEdge(Vec3* p, const Vec3& other) {
  // The caller has ruled out two ends beyond the same edge, so the distance divided by is not 0.
  // From (-100, 100) towards (100, 300) the left edge is halfway and the end becomes (0, 200). An
  // end beyond two edges needs a second call.
  const float dx = std::fabs(other.x - p->x), dy = std::fabs(other.y - p->y);
  float edge;
  if (p->x < 0 || p->x > kScreenW) {
    edge = p->x < 0 ? 0.0f : kScreenW;
    p->y += (other.y - p->y) * (std::fabs(edge - p->x) / dx);
    p->x = edge;
    return true;
  }
  if (p->y < 0 || p->y > kScreenH) {
    edge = p->y < 0 ? 0.0f : kScreenH;
    p->x += (other.x - p->x) * (std::fabs(edge - p->y) / dy);
    p->y = edge;
    return true;
  }
  return false;
}
}  // namespace


IDirect3DVertexBuffer7* Fx_CreateLineGrid(int n, DWORD colour) {
  if (n < 0) return nullptr;
  D3DLVERTEX* v = nullptr;
  IDirect3DVertexBuffer7* vb = FxPrim_CreateLitBuffer((DWORD)(8 * (n + 1)), &v);
  if (!vb) return nullptr;
  const float h = (float)n / 2, fn = (float)n;
  for (int i = 0; i <= n; ++i) {
    const float fi = (float)i;
    // Two lines per i: the first two ends run along z at x = i - h, the last two along x at z = h
    // - i. With n = 50, x and z span -25 to 25 and the buffer holds 408 vertices.
    const float ends[4][2] = {{fi - h, h}, {fi - h, h - fn}, {-h, h - fi}, {fn - h, h - fi}};
    for (int k = 0; k < 8; ++k) {
      D3DLVERTEX& p = v[8 * i + k];
      p = D3DLVERTEX{};
      p.x = ends[k % 4][0];
      p.y = k < 4 ? 1.0f : -1.0f;
      p.z = ends[k % 4][1];
      p.color = colour;
    }
  }
  vb->Unlock();
  return vb;
}

void TechAnotherDimension_DrawLines3D(IDirect3DVertexBuffer7* grid, Vec3* pos, Vec3 axis, Vec3 scale) {
  IDirect3DDevice7* device = D3D_State()->device;
  if (!grid || !device) return;
  D3DMATRIX world, saved;
  GridWorld(&world, pos, axis, scale);
  const DWORD count = VertexCount(grid);
  Fx_SetBlendMode(0, 1);
  // The lines are lit vertices of their own colour: no texture of an earlier draw tints them.
  D3D_SetTexture(0, nullptr);
  // The caller's world matrix goes back after the draw, so the grid's scale does not reach later
  // draws.
  D3D_GetTransform(D3DTRANSFORMSTATE_WORLD, &saved);
  D3D_SetTransform(D3DTRANSFORMSTATE_WORLD, &world);
  device->DrawPrimitiveVB(D3DPT_LINELIST, grid, 0, count, 0);
  D3D_SetTransform(D3DTRANSFORMSTATE_WORLD, &saved);
}

void TechAnotherDimension_DrawLinesGDI(IDirect3DVertexBuffer7* grid, Vec3* pos, Vec3 axis, Vec3 scale,
                                       const D3DMATRIX* projection, const D3DMATRIX* view) {
  if (!grid) return;
  D3DMATRIX world;
  GridWorld(&world, pos, axis, scale);
  const DWORD count = VertexCount(grid);
  D3DState* d = D3D_State();
  // Fx_ClipLineNear takes its matrices from this state, so the given ones are lent to it for the
  // loop and the old ones go back at the end, even when the lock fails.
  const D3DMATRIX savedProjection = d->projection, savedView = d->view;
  d->projection = *projection;
  d->view = *view;
  void* data = nullptr;
  if (SUCCEEDED(grid->Lock(DDLOCK_WAIT, &data, nullptr)) && data) {
    const D3DLVERTEX* v = static_cast<const D3DLVERTEX*>(data);
    IDDSurface* back = DD_GetBackBuffer();
    HDC dc = nullptr;
    if (back && SUCCEEDED(back->GetDC(&dc))) {
      HPEN pen = CreatePen(PS_SOLID, 1, 0xFFFFFF);
      HGDIOBJ old = SelectObject(dc, pen);
      for (DWORD i = 0; i + 1 < count; i += 2) {
        Vec3 a(v[i].x, v[i].y, v[i].z), b(v[i + 1].x, v[i + 1].y, v[i + 1].z);
        POINT p, q;
        // The order matters: the near clipping turns the ends into screen pixels, which the screen
        // clipping expects.
        if (!Fx_ClipLineNear(&a, &b, &world) || !Fx_ClipLineScreen(&p, &q, &a, &b)) continue;
        MoveToEx(dc, p.x, p.y, nullptr);
        LineTo(dc, q.x, q.y);
      }
      // GDI does not delete a pen that is still selected, so the old one goes back first.
      SelectObject(dc, old);
      DeleteObject(pen);
      back->ReleaseDC(dc);
    }
    grid->Unlock();
  }
  d->projection = savedProjection;
  d->view = savedView;
}

int Fx_ClipLineNear(Vec3* a, Vec3* b, const D3DMATRIX* world) {
  const D3DState* d = D3D_State();
  D3D_TransformCoord(a, a, world);
  D3D_TransformCoord(b, b, world);
  D3D_TransformCoord(a, a, &d->view);
  D3D_TransformCoord(b, b, &d->view);
  // Cutting comes before the projection, whose divide by depth fails at 0 and mirrors points
  // behind the eye. With both ends nearer than 1 refused, at most one of the cuts runs.
  if (a->z < 1 && b->z < 1) return 0;
  if (b->z < 1) CutAtDepthOne(b, *a);
  if (a->z < 1) CutAtDepthOne(a, *b);
  D3D_TransformCoord(a, a, &d->projection);
  D3D_TransformCoord(b, b, &d->projection);
  g_clipView.Read();
  const float hw = (float)g_clipView.hw, hh = (float)g_clipView.hh;
  // Maps -1..1 to pixels with y turned over: with half sizes 320 and 240, (0, 0) becomes (320,
  // 240) and y = 1 becomes 0.
  a->x = hw * a->x + hw, a->y = hh - hh * a->y;
  b->x = hw * b->x + hw, b->y = hh - hh * b->y;
  return 1;
}

int Fx_ClipLineScreen(POINT* outA, POINT* outB, Vec3* a, Vec3* b) {
  for (int pass = 0;; ++pass) {
    if (OnScreen(*a) && OnScreen(*b)) {
      *outA = POINT{(LONG)a->x, (LONG)a->y};
      *outB = POINT{(LONG)b->x, (LONG)b->y};
      return 1;
    }
    // A ninth pass gives up: ends that never settle (not finite) are dropped.
    if (pass == 8 || (OutCode(*a, false) & OutCode(*b, true))) return 0;
    // One end moves per pass, b only once a lies inside.
    if (!MoveOntoEdge(a, *b)) MoveOntoEdge(b, *a);
  }
}

HRESULT TechAnotherDimension_ProjectionMatrix(D3DMATRIX* m, float nearZ, float farZ, float fov) {
  if (farZ - nearZ < 0.01f) return E_INVALIDARG;
  float ax = 1, ay = 1;
  D3DVIEWPORT7 vp = {};
  if (IDirect3DDevice7* d = D3D_State()->device; d && SUCCEEDED(d->GetViewport(&vp)) && vp.dwWidth && vp.dwHeight) {
    // The shorter side keeps the full angle: at 640 x 480 ax is 0.75 and ay 1.
    if (vp.dwHeight < vp.dwWidth)
      ax = (float)vp.dwHeight / (float)vp.dwWidth;
    else
      ay = (float)vp.dwWidth / (float)vp.dwHeight;
  }
  // The matrix is scaled by the sine, so w is s * z and x / w still carries the cotangent. q makes
  // depth 0 at nearZ and 1 at farZ.
  const float c = std::cos(fov / 2), s = std::sin(fov / 2), q = s / (1 - nearZ / farZ);
  *m = D3DMATRIX{};
  m->_11 = c * ax;
  m->_22 = c * ay;
  m->_33 = q;
  m->_34 = s;
  m->_43 = -q * nearZ;
  return 0;
}

void TechAnotherDimension_OrbitViewMatrix(D3DMATRIX* m, const Vec3* target, float yaw, float pitch, float distance) {
  const Vec3 eye = FxCam_EyeFromAngles(*target, yaw, pitch, distance);
  const Vec3 up(0, 1, 0);
  TechAnotherDimension_LookAtMatrix(m, &eye, target, &up);
}

int TechAnotherDimension_LookAtMatrix(D3DMATRIX* m, const Vec3* eye, const Vec3* at, const Vec3* up) {
  // eye and at must differ and the view must not run along up, or the cross product is 0 and
  // leaves no x axis.
  const Vec3 z = Vec3_Normalize(*at - *eye);
  const Vec3 x = Vec3_Normalize(Vec3_Cross(*up, z));
  const Vec3 y = Vec3_Normalize(Vec3_Cross(z, x));
  Mat_Identity(m);
  m->_11 = x.x, m->_12 = y.x, m->_13 = z.x;
  m->_21 = x.y, m->_22 = y.y, m->_23 = z.y;
  m->_31 = x.z, m->_32 = y.z, m->_33 = z.z;
  m->_41 = -Vec3_Dot(x, *eye), m->_42 = -Vec3_Dot(y, *eye), m->_43 = -Vec3_Dot(z, *eye);
  return 0;
}

HRESULT TechAnotherDimension_CaptureSky(TechAnotherDimensionRecord* r) {
  D3DMATRIX projection, view;
  D3D_GetTransform(D3DTRANSFORMSTATE_PROJECTION, &projection);
  D3D_GetTransform(D3DTRANSFORMSTATE_VIEW, &view);
  D3D_SetTransform(D3DTRANSFORMSTATE_PROJECTION, &r->projection);
  D3D_SetTransform(D3DTRANSFORMSTATE_VIEW, &r->view);
  // Scenes cannot nest, so one is opened here only when none is running.
  if (!D3D_IsInScene()) {
    D3D_BeginScene();
    FxPrim_DrawSphere(r->sphere, 0);
    D3D_EndScene();
  } else {
    FxPrim_DrawSphere(r->sphere, 0);
  }
  D3D_SetTransform(D3DTRANSFORMSTATE_PROJECTION, &projection);
  D3D_SetTransform(D3DTRANSFORMSTATE_VIEW, &view);
  SafeReleaseSurface(&r->capture);
  const HRESULT hr = DD_CreateSurface(640, 480, 0, &r->capture);
  IDDSurface* back = DD_GetBackBuffer();
  // Copied from the back buffer, so the sphere must have been drawn first; the result tells about
  // creating the surface alone.
  if (r->capture && back) r->capture->Blt(nullptr, back, nullptr, DDBLT_WAIT, nullptr);
  return hr;
}

int TechAnotherDimension_SphereAlive(TaskSlot*, EffectPrimitive* primitive, DWORD) {
  return (int)static_cast<SphereRecord*>(primitive)->params.lifetimeMs;
}

void TechAnotherDimension_InitStars(TechAnotherDimensionRecord* r) {
  IEffectModel* m = nullptr;
  if (Fx_CreateModel("EVIDENCE02.m", &m)) {
    m->SetScale(5, 5, 5);
    r->starModel = m;
  } else if (m) {
    m->Delete();
  }
  for (int i = 0; i < AD_STARS; ++i) {
    const float out = 2500 * (1 + Fx_Random01());
    Vec3 d;
    Fx_RandomAxisDirection(&d, 1, 1, 0);
    const float off = (1.5f + 20 * Fx_Random01()) * 25;
    r->starPos[i] = Vec3(0, 0, out) + d * off;
    // With gridSpeed at 200 this is -1200 to -1400 per second, so a star that starts 2500 away
    // passes after about 2 s.
    r->starSpeed[i] = -r->gridSpeed * (6 + Fx_Random01());
    r->starAngle[i] = (float)Random(360) * kPi / 180.0f;
    r->starSpin[i] = kPi / 16 * (1 + Fx_Random01());
  }
}

void TechAnotherDimension_UpdateStars(TechAnotherDimensionRecord* r, DWORD ms) {
  if (!r->starModel) return;
  const float s = (float)ms / 1000.0f;
  for (int i = 0; i < AD_STARS; ++i) {
    r->starPos[i].z += s * r->starSpeed[i];
    r->starAngle[i] += s * r->starSpin[i];
  }
  // Sound k follows star k, so there may not be more sounds than stars.
  for (int k = 0; k < AD_STAR_SOUNDS; ++k)
    if (r->starSounds[k]) r->starSounds[k]->SetPosition(&r->starPos[k]);
}

void TechAnotherDimension_DrawStars(TechAnotherDimensionRecord* r) {
  IEffectModel* m = r->starModel;
  if (!m) return;
  const Vec3 y(0, 1, 0), z(0, 0, 1), down(0, -1, 0);
  m->SetRotationVectors(&y, &z, &z, &down);
  float stored[16];
  // Each star starts from this stored matrix, otherwise the turns would add up from star to star.
  m->GetMatrix(stored);
  for (int i = 0; i < AD_STARS; ++i) {
    const Vec3& p = r->starPos[i];
    m->SetPosition(p.x, p.y, p.z);
    m->SetMatrix(stored);
    m->Rotate(1, &y, r->starAngle[i]);
    m->Draw();
  }
}

void TechAnotherDimension_FreeStars(TechAnotherDimensionRecord* r) {
  Tech_Release(&r->starModel);
  for (ISound3D*& s : r->starSounds) Tech_Release(&s);
}

void TechAnotherDimension_PlaceHum(TechAnotherDimensionRecord* r) {
  if (!r->hum) return;
  const float a = r->gridAngle;
  // A circle of radius 50 round the z axis: angle 0 gives (0, 50, 0), pi/2 gives (-50, 0, 0).
  r->hum->SetPositionXYZ(50 * std::sin(-a), 50 * std::cos(-a), 0);
}

float Fx_EaseThrough(float a, float b, float c, float t) {
  if (t < 0.5f) {
    // Both halves meet at b with speed 0, so there is no jerk. With a = c = 0, t = 0.25 gives 3/4
    // of b and t = 0.75 gives 15/16.
    const float u = 1 - 2 * t;
    return b + (a - b) * u * u;
  }
  const float u = 2 * t - 1;
  return b + (c - b) * u * u * u * u;
}
