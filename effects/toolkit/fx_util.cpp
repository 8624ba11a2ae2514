// Small shared operations of the effects: blend presets with a save and restore of the states
// they touch, element colours, random numbers and directions, easing and step timing, rotations
// between directions, orientation matrices and the projection of world points to the screen.
#include <cmath>

#include "core/random.h"
#include "effects/toolkit/fx_core.h"

namespace {
constexpr float kPi = 3.14159265358979f;
// Vectors shorter than this count as having no direction, which keeps near-zero lengths out of the
// normalising.
constexpr float kTiny = 0.000001f;

// Z enable, z write, alpha blending, source and destination blend.
const DWORD kBlendStates[5] = {D3DRENDERSTATE_ZENABLE, D3DRENDERSTATE_ZWRITEENABLE, D3DRENDERSTATE_ALPHABLENDENABLE,
                               D3DRENDERSTATE_SRCBLEND, D3DRENDERSTATE_DESTBLEND};
// There is a single set of saved states, so nested presets do not stack: a second Fx_SetBlendMode
// overwrites what the first one saved. The initial values are what a restore writes if no preset
// was ever set.
DWORD g_savedStates[5] = {1, 1, 0, D3DBLEND_ONE, D3DBLEND_ZERO};
int g_preset = 0;

const DWORD kElementRgb[8] = {0x661919, 0x0C3F0C, 0x191966, 0x3F3F0C, 0x4C194C, 0x593319, 0x4C4C4C, 0x000000};

float Radians(int degrees) { return (float)degrees * kPi / 180.0f; }

// Half the viewport's width and height, taken once from a device that has a viewport.
struct HalfViewport {
  bool known = false;
  float w = 0, h = 0;
  void Get() {
    if (known) return;
    IDirect3DDevice7* d = D3D_State()->device;
    D3DVIEWPORT7 vp = {};
    if (!d || FAILED(d->GetViewport(&vp)) || vp.dwWidth == 0 || vp.dwHeight == 0) return;
    w = (float)vp.dwWidth / 2;
    h = (float)vp.dwHeight / 2;
    known = true;
  }
};
HalfViewport g_scaleView, g_projectView;
}  // namespace

void Fx_SetBlendMode(int preset, BOOL zEnable) {
  for (int i = 0; i < 5; ++i) D3D_GetRenderState(kBlendStates[i], &g_savedStates[i]);
  // Only preset 0 writes depth, and then only with the depth test on. A preset outside 0 to 3
  // keeps the current blending but still changes both depth states.
  DWORD want[5] = {(DWORD)zEnable, preset == 0 ? (DWORD)zEnable : 0u, g_savedStates[2], g_savedStates[3], g_savedStates[4]};
  switch (preset) {
    case 0: want[2] = 0, want[3] = D3DBLEND_ONE, want[4] = D3DBLEND_ZERO; break;
    case 1: want[2] = 1, want[3] = D3DBLEND_SRCALPHA, want[4] = D3DBLEND_INVSRCALPHA; break;
    case 2: want[2] = 1, want[3] = D3DBLEND_SRCALPHA, want[4] = D3DBLEND_ONE; break;
    // Darkens: the picture is multiplied by one minus the source colour, so a source of 0.25 over
    // 0.8 leaves 0.6.
    case 3: want[2] = 1, want[3] = D3DBLEND_ZERO, want[4] = D3DBLEND_INVSRCCOLOR; break;
    default: break;
  }
  for (int i = 0; i < 5; ++i)
    if (want[i] != g_savedStates[i]) D3D_SetRenderState(kBlendStates[i], want[i]);
  // Restoring the states does not reset this, so Fx_GetBlendMode reports the preset last set and
  // not whether it is still in force.
  g_preset = preset;
}

int Fx_GetBlendMode() { return g_preset; }

void Fx_RestoreRenderStates() {
  for (int i = 0; i < 5; ++i) D3D_SetRenderState(kBlendStates[i], g_savedStates[i]);
}

DWORD Fx_ElementColour(int element, float alpha) {
  // An unknown element gives black with the wanted alpha. Element 1 at alpha 0.5 gives 0x7F0C3F0C.
  // Alpha is not clamped and must lie in 0 to 1 to fit the top byte.
  const DWORD rgb = element >= 0 && element < 8 ? kElementRgb[element] : 0;
  return (DWORD)(alpha * 255.0f) << 24 | rgb;
}

float Fx_Random01() { return (float)Random(1001) / 1000.0f; }

void Fx_RandomDirection(Vec3* out) {
  // The result has length 1. Because the elevation is drawn evenly by angle, directions gather
  // towards the vertical axis.
  const float a = Radians(Random(360)), b = Radians(Random(360));
  *out = Vec3(std::cos(a) * std::cos(b), std::sin(a), std::cos(a) * std::sin(b));
}

void Fx_RandomAxisDirection(Vec3* out, BOOL useX, BOOL useY, BOOL useZ) {
  if ((useX && useY && useZ) || (!useX && !useY && !useZ)) {
    Fx_RandomDirection(out);
    return;
  }
  // With two axes the result is a unit vector in their plane. With one axis it is only the cosine,
  // so its length varies between 0 and 1 and its sign may be either.
  const float t = Radians(Random(360)), c = std::cos(t), s = std::sin(t);
  if (useX && useY)
    *out = Vec3(c, s, 0);
  else if (useX && useZ)
    *out = Vec3(c, 0, s);
  else if (useX)
    *out = Vec3(c, 0, 0);
  else if (useY && useZ)
    *out = Vec3(0, s, c);
  else if (useY)
    *out = Vec3(0, c, 0);
  else
    *out = Vec3(0, 0, c);
}

float Fx_Ease(DWORD curve, float t) {
  // The curves run from 0 at t 0 to 1 at t 1, and t is not clamped. Curves 5 and 6 join two halves
  // at 0.5: curve 5 gives 0.125 at t 0.25 and 0.875 at t 0.75.
  switch (curve) {
    case 1: return t * t;
    case 2: return 1 - (1 - t) * (1 - t);
    case 3: return 1 - std::cos(kPi * t / 2);
    case 4: return std::sin(kPi * t / 2);
    case 5: {
      if (t < 0.5f) return (2 * t) * (2 * t) / 2;
      const float u = 1 - 2 * (t - 0.5f);
      return (1 - u * u) / 2 + 0.5f;
    }
    case 6: return t < 0.5f ? (1 - std::cos(kPi * t)) / 2 : std::sin(kPi * (t - 0.5f)) / 2 + 0.5f;
    default: return t;
  }
}

DWORD Fx_TicksCrossed(DWORD period, DWORD totalMs, DWORD ms) {
  if (period == 0) return 0;
  if (ms >= period) return ms / period;
  // totalMs already includes this update's ms. With period 21, total 50 and ms 10, the count goes
  // from 40 / 21 = 1 to 50 / 21 = 2, so one tick is due. The guard keeps the unsigned subtraction
  // from wrapping.
  const DWORD before = totalMs >= ms ? totalMs - ms : 0;
  return totalMs / period != before / period ? 1 : 0;
}

void Fx_RandomSpread(DWORD* times, DWORD spanMs, int n) {
  if (!times || n < 1) return;
  // Each time falls in its own slice, which keeps the list in order. For a span of 1000 and n 4,
  // entry 2 with a draw of 100 is 601. The added 1 keeps times from being 0, which Fx_TakeDueTime
  // reads as already taken.
  const DWORD step = spanMs / (DWORD)n;
  for (int i = 0; i < n; ++i) times[i] = step * (DWORD)i + (DWORD)Random((int)step) + 1;
}

int Fx_TakeDueTime(DWORD* times, int i, DWORD nowMs) {
  // Zeroing the entry makes it fire once only. The index is not checked against the list's length.
  if (!times || times[i] == 0 || nowMs <= times[i]) return 0;
  times[i] = 0;
  return 1;
}

int Fx_RotationBetween(Vec3* outAxis, float* outAngle, const Vec3* from, const Vec3* to) {
  const Vec3 a = Vec3_Normalize(*from), b = Vec3_Normalize(*to);
  Vec3 axis = Vec3_Cross(a, b);
  float len = Vec3_Length(axis), angle = 0;
  if (len >= kTiny) {
    // The arcsine only reaches 90 degrees, so a negative dot product turns it into the obtuse
    // angle: for 120 degrees it yields 60, then 180 - 60. The clamp guards against rounding above
    // 1.
    angle = std::asin(len > 1.0f ? 1.0f : len);
  } else {
    // Parallel or opposite directions have no cross product, so some perpendicular axis is chosen,
    // from the vertical first and from z if the direction is itself vertical. The angle ends as 0
    // or half a turn.
    axis = Vec3_Cross(Vec3(0, 1, 0), a);
    if (Vec3_Length(axis) < kTiny) axis = Vec3_Cross(Vec3(0, 0, 1), a);
    if (Vec3_Length(axis) < kTiny) return 1;
  }
  if (Vec3_Dot(a, b) < 0) angle = kPi - angle;
  *outAxis = axis;
  *outAngle = -angle;
  return 0;
}

void Fx_RotationMatrixBetween(D3DMATRIX* out, const Vec3* from, const Vec3* to) {
  Vec3 axis;
  float angle = 0;
  if (Fx_RotationBetween(&axis, &angle, from, to))
    Mat_Identity(out);
  else
    D3D_SetRotationMatrix(out, &axis, angle);
}

int Fx_OrthoBasis(Vec3* outDir, Vec3* outUp, const Vec3* dir, const Vec3* up) {
  const float dl = Vec3_Length(*dir);
  if (dl < kTiny) return 1;
  const Vec3 d = *dir / dl;
  *outDir = d;
  // Removes the part of `up` that lies along the direction. With dir (0, 0, 2) and up (0, 1, 1),
  // what remains is (0, 1, 0). If nothing remains, the y axis and then the z axis stand in. On
  // that late failure outDir is already written.
  Vec3 u = *up - d * Vec3_Dot(*up, d);
  if (Vec3_Length(u) < kTiny) u = Vec3(0, 1, 0) - d * d.y;
  if (Vec3_Length(u) < kTiny) u = Vec3(0, 0, 1) - d * d.z;
  if (Vec3_Length(u) < kTiny) return 1;
  *outUp = Vec3_Normalize(u);
  return 0;
}

void Fx_OrientMatrix(D3DMATRIX* out, const Vec3* modelForward, const Vec3* modelUp, const Vec3* direction,
                     const Vec3* up) {
  D3DMATRIX first, second;
  // Two turns: this one brings the model's forward onto the direction, and the second rolls it
  // until its up matches. The opposite-up case is handled apart because Fx_RotationBetween could
  // pick an axis that also reverses the direction.
  Fx_RotationMatrixBetween(&first, modelForward, direction);
  Vec3 turnedUp;
  D3D_TransformCoord(&turnedUp, modelUp, &first);
  Vec3 d, u;
  const Vec3 t = Vec3_Normalize(turnedUp);
  if (Fx_OrthoBasis(&d, &u, direction, up))
    Mat_Identity(&second);
  else if (Vec3_Length(Vec3_Cross(t, u)) < kTiny && Vec3_Dot(t, u) < 0)
    D3D_SetRotationMatrix(&second, &d, kPi);  // half a turn about the direction, which it keeps
  else
    Fx_RotationMatrixBetween(&second, &turnedUp, &u);
  D3D_MatrixMultiply(out, &second, &first);
}

void Fx_AxisAngleMatrix(D3DMATRIX* m, const Vec3* translation, const Vec3* axis, float angle, const Vec3* scale) {
  const Vec3 n = Vec3_Normalize(*axis);
  const float c = std::cos(angle), s = std::sin(angle), k = 1 - c, x = n.x, y = n.y, z = n.z;
  // The scale multiplies whole rows, so with row vectors it acts before the rotation. A quarter
  // turn about z takes (1, 0, 0) to (0, -1, 0).
  m->_11 = (k * x * x + c) * scale->x, m->_12 = (k * x * y - z * s) * scale->x, m->_13 = (k * x * z + y * s) * scale->x;
  m->_21 = (k * y * x + z * s) * scale->y, m->_22 = (k * y * y + c) * scale->y, m->_23 = (k * y * z - x * s) * scale->y;
  m->_31 = (k * z * x - y * s) * scale->z, m->_32 = (k * z * y + x * s) * scale->z, m->_33 = (k * z * z + c) * scale->z;
  m->_14 = m->_24 = m->_34 = 0;
  m->_41 = translation->x, m->_42 = translation->y, m->_43 = translation->z, m->_44 = 1;
}

BOOL Fx_ProjectToScreen(Vec3* out, const Vec3* point, const D3DMATRIX* world, float* outDepth) {
  D3DState* st = D3D_State();
  g_projectView.Get();
  Vec3 p = *point, v;
  if (world) D3D_TransformCoord(&p, &p, world);
  D3D_TransformCoord(&v, &p, &st->view);
  const D3DMATRIX& pr = st->projection;
  // The w before the perspective divide. It must be positive, since a point behind the camera
  // would otherwise land at a plausible place on the screen. The negated comparison below refuses
  // NaN too.
  const float w = v.x * pr._14 + v.y * pr._24 + v.z * pr._34 + pr._44;
  Vec3 c;
  D3D_TransformCoord(&c, &v, &pr);
  const float sx = g_projectView.w * c.x + g_projectView.w, sy = g_projectView.h - g_projectView.h * c.y;
  const float depth = v.z * pr._34;
  if (!(w > 0.0f) || !std::isfinite(sx) || !std::isfinite(sy) || !std::isfinite(c.z) || !std::isfinite(depth)) {
    *out = Vec3(0, 0, 0);
    if (outDepth) *outDepth = 0;
    return 0;
  }
  *out = Vec3(sx, sy, c.z);
  if (outDepth) *outDepth = depth;
  return 1;
}

void Fx_ScreenScale(float* out, const D3DMATRIX* m) {
  g_scaleView.Get();
  // x' / w' of the point (1, 1, 1 / e) under the projection, e its _34.
  const float iz = m->_34 != 0.0f ? 1.0f / m->_34 : 0.0f;
  // With _11 and _34 at 1 and 2 swapped in as _11 = 2, _34 = 1 and the rest 0, x is 2 and w is 1,
  // so a half width of 320 gives 640. A zero w or a result that is not finite gives 0, which is
  // also stored in the shared state.
  const float x = m->_11 + m->_21 + iz * m->_31 + m->_41, w = m->_14 + m->_24 + iz * m->_34 + m->_44;
  float s = w != 0.0f ? x / w * g_scaleView.w : 0.0f;
  if (!std::isfinite(s)) s = 0.0f;
  D3D_State()->screenScale = s;
  if (out) *out = s;
}
