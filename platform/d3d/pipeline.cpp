// Vertex processing: transform with row vectors, fixed-function lighting in view space, clipping
// of every primitive against the planes it crosses, then screen mapping for the rasteriser.
#include "platform/d3d/pipeline.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace d3d {

namespace {

// Takes a batch of raw vertices to triangles and lines on the rasteriser. DrawBatch has Prepare
// fold the matrices, lights and viewport into one Prepared, sets up a plane set for rejecting and
// one for cutting, then turns each vertex once into a CV with an outcode for both. Primitive
// assembly passes references into that array to EmitTriangle and EmitLine, which reject, cut and
// map to the screen; triangles are also culled by winding there. ProcessVertex runs the same
// Prepare and Process on a single vertex, without clipping. The byte offsets read throughout come
// from DecodeFVF, so a format has to be decoded first.
constexpr float kGuard = 8192.0f;  // pixels beyond the viewport that still go to the rasteriser

void Mul(const D3DMATRIX& a, const D3DMATRIX& b, D3DMATRIX* out) {  // out = a × b
  const float* x = &a._11;
  const float* y = &b._11;
  // The product is gathered in a local array, so out may be the same matrix as a or b.
  float r[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += x[i * 4 + k] * y[k * 4 + j];
      r[i * 4 + j] = s;
    }
  memcpy(out, r, sizeof r);
}

struct V3 {
  float x, y, z;
};
inline V3 Sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline float Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// A zero-length vector comes back as zero instead of NaN, so a light without a direction adds
// nothing through the dot products.
inline V3 Norm(V3 a) {
  float l = std::sqrt(Dot(a, a));
  return l > 0 ? V3{a.x / l, a.y / l, a.z / l} : V3{0, 0, 0};
}
// Treats p as having w = 1, so the fourth row is the translation. The fourth column is ignored,
// which suits world and view matrices but not a projection.
inline V3 Point(const D3DMATRIX& m, V3 p) {
  return {p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41, p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42,
          p.x * m._13 + p.y * m._23 + p.z * m._33 + m._43};
}
// Leaves out the translation row. The result keeps any scale in the matrix, so callers that need
// unit length normalise it themselves.
inline V3 Dir(const D3DMATRIX& m, V3 p) {
  return {p.x * m._11 + p.y * m._21 + p.z * m._31, p.x * m._12 + p.y * m._22 + p.z * m._32,
          p.x * m._13 + p.y * m._23 + p.z * m._33};
}

struct Light {
  DWORD type;
  float diffuse[3], specular[3], ambient[3];
  V3 pos, dir;  // view space; dir normalised
  // cosTheta and cosPhi belong to half the inner and outer cone angles, ready to compare with a
  // dot product without an arc cosine per vertex.
  float range, falloff, a0, a1, a2, cosTheta, cosPhi;
};

// Everything a batch needs, computed once per draw.
struct Prepared {
  // Both pointers are borrowed from the caller of Prepare and must outlive this struct.
  const PipelineState* ps;
  const VertexFormat* fmt;
  // Filled only for untransformed formats; Process and Light read them, so they must not run on
  // screen-space vertices.
  D3DMATRIX wv, wvp;
  std::vector<Light> lights;
  float ambient[3];
  float gx, gy;  // guard band in clip units
  float halfW, halfH, cx, cy, minZ, dz;
};

inline void ColorToFloats(DWORD c, float out[4]) {  // 0..1, r g b a
  out[0] = ((c >> 16) & 0xFF) / 255.0f;
  out[1] = ((c >> 8) & 0xFF) / 255.0f;
  out[2] = (c & 0xFF) / 255.0f;
  out[3] = (c >> 24) / 255.0f;
}

void Prepare(const PipelineState& ps, const VertexFormat& fmt, Prepared* p) {
  p->ps = &ps;
  p->fmt = &fmt;
  if (!fmt.transformed) {  // screen-space vertices never meet the matrices
    Mul(ps.world, ps.view, &p->wv);
    Mul(p->wv, ps.projection, &p->wvp);
  }
  float a[4];
  ColorToFloats(ps.ambient, a);
  p->ambient[0] = a[0];
  p->ambient[1] = a[1];
  p->ambient[2] = a[2];
  p->lights.clear();
  if (ps.lighting && !fmt.transformed) {
    for (const D3DLIGHT7& l : ps.lights) {
      Light o;
      o.type = l.dltType;
      const D3DCOLORVALUE* src[3] = {&l.dcvDiffuse, &l.dcvSpecular, &l.dcvAmbient};
      float* dst[3] = {o.diffuse, o.specular, o.ambient};
      for (int i = 0; i < 3; ++i) {
        dst[i][0] = src[i]->r;
        dst[i][1] = src[i]->g;
        dst[i][2] = src[i]->b;
      }
      // Lights are given in world space, so they pass through the view matrix alone, while
      // vertices pass through world × view. Both then meet in view space, where Light compares
      // them.
      o.pos = Point(ps.view, {l.dvPosition.x, l.dvPosition.y, l.dvPosition.z});
      o.dir = Norm(Dir(ps.view, {l.dvDirection.x, l.dvDirection.y, l.dvDirection.z}));
      o.range = l.dvRange;
      o.falloff = l.dvFalloff;
      o.a0 = l.dvAttenuation0;
      o.a1 = l.dvAttenuation1;
      o.a2 = l.dvAttenuation2;
      o.cosTheta = std::cos(l.dvTheta * 0.5f);
      o.cosPhi = std::cos(l.dvPhi * 0.5f);
      p->lights.push_back(o);
    }
  }
  const D3DVIEWPORT7& vp = ps.viewport;
  p->halfW = vp.dwWidth * 0.5f;
  p->halfH = vp.dwHeight * 0.5f;
  p->cx = vp.dwX + p->halfW;
  p->cy = vp.dwY + p->halfH;
  p->minZ = vp.dvMinZ;
  p->dz = vp.dvMaxZ - vp.dvMinZ;
  // Clip x runs from -w to w across halfW pixels each way, so the band is widened in that ratio:
  // 640 pixels give halfW 320 and gx = 8512 / 320 = 26.6. An empty viewport takes 1 to avoid
  // dividing by zero.
  p->gx = p->halfW > 0 ? (p->halfW + kGuard) / p->halfW : 1.0f;
  p->gy = p->halfH > 0 ? (p->halfH + kGuard) / p->halfH : 1.0f;
}

// Copied bytewise because an offset into the vertex stream need not be aligned for a DWORD.
inline DWORD ReadColor(const uint8_t* v, int off) {
  DWORD c;
  memcpy(&c, v + off, 4);
  return c;
}

inline float ReadF(const uint8_t* v, int off) {
  float f;
  memcpy(&f, v + off, 4);
  return f;
}

// The material colour a lighting term takes from its source.
void Source(const Prepared& p, const uint8_t* v, DWORD source, const D3DCOLORVALUE& material,
            float out[4]) {
  const PipelineState& ps = *p.ps;
  // A vertex colour is used only if the format carries it and colorVertex is on; otherwise the
  // term falls back to the material.
  if (ps.colorVertex && source == D3DMCS_COLOR1 && p.fmt->diffuse >= 0) {
    ColorToFloats(ReadColor(v, p.fmt->diffuse), out);
  } else if (ps.colorVertex && source == D3DMCS_COLOR2 && p.fmt->specular >= 0) {
    ColorToFloats(ReadColor(v, p.fmt->specular), out);
  } else {
    out[0] = material.r;
    out[1] = material.g;
    out[2] = material.b;
    out[3] = material.a;
  }
}

// Stays a fraction (0.5 gives 127.5) so that clipping can interpolate it without an early rounding
// step.
inline float Byte(float f) { return std::clamp(f, 0.0f, 1.0f) * 255.0f; }

// Sums the ambient, diffuse and specular light reaching the vertex over all prepared lights in
// view space, and multiplies in the material colours only at the end. This needs p.wv, and
// p.lights as Prepare converted them.
void Light(const Prepared& p, const uint8_t* v, V3 pos, LitVertex* out) {
  const PipelineState& ps = *p.ps;
  const VertexFormat& f = *p.fmt;
  float dm[4], am[4], sm[4], em[4];
  Source(p, v, ps.diffuseSource, ps.material.dcvDiffuse, dm);
  Source(p, v, ps.ambientSource, ps.material.dcvAmbient, am);
  Source(p, v, ps.specularSource, ps.material.dcvSpecular, sm);
  Source(p, v, ps.emissiveSource, ps.material.dcvEmissive, em);
  float amb[3] = {p.ambient[0], p.ambient[1], p.ambient[2]};
  float dif[3] = {0, 0, 0}, spe[3] = {0, 0, 0};
  const bool hasNormal = f.normal >= 0;
  V3 pv = Point(p.wv, pos);
  V3 n{0, 0, 0};
  // The normal is not rescaled after the transform, so scale in world × view carries through to
  // the dot products below.
  if (hasNormal) n = Dir(p.wv, {ReadF(v, f.normal), ReadF(v, f.normal + 4), ReadF(v, f.normal + 8)});
  const float power = ps.material.dvPower;
  // auto is needed here: from its definition on, the function Light hides the struct of the same
  // name.
  for (const auto& l : p.lights) {
    V3 L;
    float atten = 1.0f;
    if (l.type == D3DLIGHT_DIRECTIONAL) {
      // L points from the vertex towards the light, hence the sign change.
      L = {-l.dir.x, -l.dir.y, -l.dir.z};
    } else {
      V3 d = Sub(l.pos, pv);
      float dist = std::sqrt(Dot(d, d));
      // Past its range a light adds nothing, not even its ambient part.
      if (dist > l.range) continue;
      L = dist > 0 ? V3{d.x / dist, d.y / dist, d.z / dist} : V3{0, 0, 0};
      // With factors 1, 0.1 and 0 at distance 10 the denominator is 2 and the light is halved. A
      // denominator of zero or less means no attenuation.
      float den = l.a0 + l.a1 * dist + l.a2 * dist * dist;
      atten = den > 0 ? 1.0f / den : 1.0f;
      if (l.type == D3DLIGHT_SPOT) {
        // L points to the light and l.dir away from it, so the negated product is the cosine of
        // the angle off the spot's axis.
        float rho = -Dot(L, l.dir);
        // Dark outside the outer cone, full strength inside the inner one, and a falloff curve
        // between. With cosPhi 0.7, cosTheta 0.9 and rho 0.8 the base is 0.5, so a falloff of 2
        // gives 0.25. When both cones coincide the division is skipped.
        if (rho <= l.cosPhi) atten = 0;
        else if (rho <= l.cosTheta && l.cosTheta > l.cosPhi)
          atten *= std::pow((rho - l.cosPhi) / (l.cosTheta - l.cosPhi), l.falloff);
      }
    }
    if (atten == 0) continue;
    for (int i = 0; i < 3; ++i) amb[i] += l.ambient[i] * atten;
    // Without a normal only the ambient part can be worked out.
    if (!hasNormal) continue;
    float nl = Dot(n, L);
    // A surface turned away from the light gets no highlight either, since this skips the specular
    // part below.
    if (nl <= 0) continue;
    for (int i = 0; i < 3; ++i) dif[i] += l.diffuse[i] * nl * atten;
    // A power of zero must be kept out, as pow would then return 1 and give every lit vertex a
    // full highlight.
    if (ps.specular && power > 0) {
      // Without localViewer the eye direction is one constant for all vertices, pointing back
      // along the view axis.
      V3 eye = ps.localViewer ? Norm({-pv.x, -pv.y, -pv.z}) : V3{0, 0, -1};
      V3 h = Norm({L.x + eye.x, L.y + eye.y, L.z + eye.z});
      float nh = Dot(n, h);
      if (nh > 0) {
        float k = std::pow(nh, power) * atten;
        for (int i = 0; i < 3; ++i) spe[i] += l.specular[i] * k;
      }
    }
  }
  // Output b g r a.
  for (int i = 0; i < 3; ++i) {
    // Index 2 - i turns r g b into b g r. With no emission, ambient 1 × 0.2 and diffuse 0.5 × 0.8
    // the sum is 0.6, stored as 153; sums above 1 saturate.
    out->diffuse[2 - i] = Byte(em[i] + am[i] * amb[i] + dm[i] * dif[i]);
    out->specular[2 - i] = ps.specular ? Byte(sm[i] * spe[i]) : 0.0f;
  }
  // Alpha comes from the diffuse source alone; lights do not change it.
  out->diffuse[3] = Byte(dm[3]);
}

void Process(const Prepared& p, const uint8_t* v, LitVertex* out) {
  const VertexFormat& f = *p.fmt;
  // The position sits at offset 0 in every format DecodeFVF accepts.
  V3 pos{ReadF(v, 0), ReadF(v, 4), ReadF(v, 8)};
  const D3DMATRIX& m = p.wvp;
  out->clip[0] = pos.x * m._11 + pos.y * m._21 + pos.z * m._31 + m._41;
  out->clip[1] = pos.x * m._12 + pos.y * m._22 + pos.z * m._32 + m._42;
  out->clip[2] = pos.x * m._13 + pos.y * m._23 + pos.z * m._33 + m._43;
  out->clip[3] = pos.x * m._14 + pos.y * m._24 + pos.z * m._34 + m._44;
  if (p.ps->lighting) {
    Light(p, v, pos, out);
    return;
  }
  // A missing diffuse colour counts as opaque white and a missing specular colour as black, so
  // neither changes what it is combined with.
  DWORD d = f.diffuse >= 0 ? ReadColor(v, f.diffuse) : 0xFFFFFFFFu;
  DWORD s = f.specular >= 0 ? ReadColor(v, f.specular) : 0;
  // Taking bytes from the low end of an ARGB value gives b g r a: 0xFF804020 becomes 32, 64, 128,
  // 255. The specular alpha is dropped.
  for (int i = 0; i < 4; ++i) out->diffuse[i] = (float)((d >> (i * 8)) & 0xFF);
  for (int i = 0; i < 3; ++i) out->specular[i] = (float)((s >> (i * 8)) & 0xFF);
}

// A vertex on its way to the rasteriser: homogeneous position and attributes, all of which are
// linear in homogeneous space, so clipping interpolates them alike.
struct CV {
  float p[4];
  // Offsets 0, 4, 7 and 9 start the four groups; DrawBatch fills them and ToScreen reads them by
  // these numbers.
  float a[4 + 3 + 4];  // diffuse bgra, specular bgr, uv of stages 0 and 1
  unsigned view, guard;  // outcodes against the view volume and against the clip planes
};
// Must equal the length of CV::a, or Cut would leave attributes uninterpolated.
constexpr int kAttr = 11;

// Planes as coefficients of (x, y, z, w); a point is inside when the dot product is >= 0.
struct ClipPlanes {
  // Row i corresponds to bit i of an outcode, so masks built from outcodes only fit the plane set
  // that produced them.
  float eq[7][4];
  int count;
};

unsigned Outcode(const ClipPlanes& planes, const float p[4]) {
  // An empty plane set gives code 0, which is how the common-exclusion test is switched off for
  // screen-space vertices.
  unsigned code = 0;
  for (int i = 0; i < planes.count; ++i) {
    const float* e = planes.eq[i];
    float d = e[0] * p[0] + e[1] * p[1] + e[2] * p[2] + e[3] * p[3];
    if (!(d >= 0)) code |= 1u << i;  // NaN counts as outside
  }
  return code;
}

struct Batch {
  const Prepared* prep;
  Rasterizer* r;
  const RasterState* rs;
  ClipPlanes view;   // planes whose common exclusion rejects a primitive
  ClipPlanes guard;  // planes a primitive is cut against
  bool transformed;
};

RasterVertex ToScreen(const Batch& b, const CV& v) {
  const Prepared& p = *b.prep;
  RasterVertex o;
  float w = v.p[3];
  // Only vertices with an empty guard code, or ones already cut, should get here, because the
  // mapping divides by w.
  float iw = 1.0f / w;
  if (b.transformed) {
    o.x = v.p[0] * iw;
    o.y = v.p[1] * iw;
    o.z = v.p[2] * iw;
  } else {
    // For a 640-pixel viewport at 0, x / w = 0.5 lands on 320 + 0.5 × 320 = 480. The y term is
    // subtracted because screen y grows downwards.
    o.x = p.cx + v.p[0] * iw * p.halfW;
    o.y = p.cy - v.p[1] * iw * p.halfH;
    o.z = p.minZ + v.p[2] * iw * p.dz;
  }
  o.rhw = iw;
  for (int i = 0; i < 4; ++i) o.diffuse[i] = v.a[i];
  for (int i = 0; i < 3; ++i) o.specular[i] = v.a[4 + i];
  o.uv[0][0] = v.a[7];
  o.uv[0][1] = v.a[8];
  o.uv[1][0] = v.a[9];
  o.uv[1][1] = v.a[10];
  return o;
}

// The point where the edge a-b meets plane e. The plane's own coordinate is set exactly, so
// that far-away vertices (1e20 and the like) cannot pull the new point off the plane.
CV Cut(const CV& a, const CV& b, double da, double db, const float* e) {
  // The ends lie on opposite sides, so the divisor is not zero and t stays within 0..1: da = 3 and
  // db = -1 give 0.75.
  double t = da / (da - db);
  CV o;
  for (int i = 0; i < 4; ++i) o.p[i] = (float)(a.p[i] + ((double)b.p[i] - a.p[i]) * t);
  for (int i = 0; i < kAttr; ++i) o.a[i] = (float)(a.a[i] + ((double)b.a[i] - a.a[i]) * t);
  // Solves the plane equation for its one spatial axis; for {1, 0, 0, gx} that makes x = -gx × w.
  // The plane on w alone has no such axis and keeps the interpolated point.
  for (int axis = 0; axis < 3; ++axis)
    if (e[axis] != 0) {
      o.p[axis] = -(e[3] * o.p[3]) / e[axis];
      break;
    }
  return o;
}

// Cuts a convex polygon by every plane in mask; returns the new vertex count.
int ClipPolygon(const ClipPlanes& planes, unsigned mask, CV* poly, int n, CV* scratch) {
  for (int i = 0; i < planes.count && n > 0; ++i) {
    // Planes with no vertex outside can be skipped: new points lie on edges between existing ones
    // and so stay inside them too.
    if (!(mask & (1u << i))) continue;
    const float* e = planes.eq[i];
    int m = 0;
    for (int k = 0; k < n; ++k) {
      const CV& a = poly[k];
      const CV& b = poly[(k + 1) % n];
      double da = (double)e[0] * a.p[0] + (double)e[1] * a.p[1] + (double)e[2] * a.p[2] + (double)e[3] * a.p[3];
      double db = (double)e[0] * b.p[0] + (double)e[1] * b.p[1] + (double)e[2] * b.p[2] + (double)e[3] * b.p[3];
      bool ina = da >= 0, inb = db >= 0;
      // Walks the edges in order, keeping each inside start point and adding a crossing wherever
      // an edge changes side. The winding is therefore preserved.
      if (ina) scratch[m++] = a;
      // An infinite or NaN distance would make t meaningless, so such an edge yields no point and
      // the polygon may shrink.
      if (ina != inb && std::isfinite(da) && std::isfinite(db)) scratch[m++] = Cut(a, b, da, db, e);
    }
    std::copy(scratch, scratch + m, poly);
    n = m;
  }
  return n;
}

// sv[k] is the screen vertex of v[k] when no clip plane cuts it (mapped once per vertex, since
// meshes share each vertex among several triangles).
void EmitTriangle(const Batch& b, const CV* v[3], const RasterVertex* sv[3]) {
  // A bit shared by all three codes means the whole triangle lies beyond one plane. Codes 1, 3 and
  // 5 share bit 0 and are rejected; 1, 2 and 0 share none and go on.
  if (v[0]->view & v[1]->view & v[2]->view) return;
  unsigned cut = v[0]->guard | v[1]->guard | v[2]->guard;
  RasterVertex s[16];
  int n = 3;
  if (cut) {
    // Each plane adds at most one corner to a convex polygon, so seven planes make at most 3 + 7 =
    // 10 points, within the 16 available.
    CV poly[16], scratch[16];
    for (int i = 0; i < 3; ++i) poly[i] = *v[i];
    n = ClipPolygon(b.guard, cut, poly, n, scratch);
    if (n < 3) return;
    for (int i = 0; i < n; ++i) s[i] = ToScreen(b, poly[i]);
  } else {
    // No vertex has a guard bit here, which is the condition under which DrawBatch filled its sv
    // entry.
    for (int i = 0; i < 3; ++i) s[i] = *sv[i];
  }
  // Winding on screen (y down): positive area is clockwise.
  double area = 0;
  // Shoelace sum, twice the signed area: (0,0), (10,0), (0,10) gives +100. It is taken after
  // cutting, because screen winding means nothing for points behind the eye. A sum of zero passes
  // both cull tests.
  for (int i = 0; i < n; ++i) {
    const RasterVertex &a = s[i], &c = s[(i + 1) % n];
    area += (double)a.x * c.y - (double)c.x * a.y;
  }
  DWORD cull = b.prep->ps->cull;
  if ((cull == D3DCULL_CCW && area < 0) || (cull == D3DCULL_CW && area > 0)) return;
  // A convex polygon splits into a fan around its first point, n - 2 triangles in all.
  for (int i = 1; i + 1 < n; ++i) b.r->Triangle(b.rs, s[0], s[i], s[i + 1]);
}

void EmitLine(const Batch& b, const CV& v0, const CV& v1) {
  if (v0.view & v1.view) return;
  CV a = v0, c = v1;
  unsigned cut = v0.guard | v1.guard;
  for (int i = 0; i < b.guard.count; ++i) {
    if (!(cut & (1u << i))) continue;
    const float* e = b.guard.eq[i];
    double da = (double)e[0] * a.p[0] + (double)e[1] * a.p[1] + (double)e[2] * a.p[2] + (double)e[3] * a.p[3];
    double dc = (double)e[0] * c.p[0] + (double)e[1] * c.p[1] + (double)e[2] * c.p[2] + (double)e[3] * c.p[3];
    // Distances are taken from the ends as already shortened, so a line that passes outside a
    // corner can vanish here even though the outcode test let it through.
    if (!(da >= 0) && !(dc >= 0)) return;
    if (!std::isfinite(da) || !std::isfinite(dc)) return;
    // At most one end is outside by now; it alone moves onto the plane and the other keeps its
    // exact values.
    if (da < 0) a = Cut(a, c, da, dc, e);
    else if (dc < 0) c = Cut(a, c, da, dc, e);
  }
  b.r->Line(b.rs, ToScreen(b, a), ToScreen(b, c));
}

}  // namespace

// Walks the components in the order they lie in memory, with off as the running byte offset. XYZ,
// a normal and one texture set give the normal at 12, the texture pair at 24 and a stride of 32.
// On failure out is left untouched.
bool DecodeFVF(DWORD fvf, VertexFormat* out) {
  VertexFormat f;
  f.fvf = fvf;
  DWORD pos = fvf & D3DFVF_POSITION_MASK;
  int off;
  if (pos == D3DFVF_XYZ) off = 12;
  else if (pos == D3DFVF_XYZRHW) {
    off = 16;
    f.transformed = true;
  } else {
    return false;  // no position, or blend weights the device does not do
  }
  if (fvf & D3DFVF_NORMAL) {
    if (f.transformed) return false;
    f.normal = off;
    off += 12;
  }
  // The reserved field is never read, but its four bytes shift everything after it.
  if (fvf & D3DFVF_RESERVED1) off += 4;
  if (fvf & D3DFVF_DIFFUSE) {
    f.diffuse = off;
    off += 4;
  }
  if (fvf & D3DFVF_SPECULAR) {
    f.specular = off;
    off += 4;
  }
  f.texCount = (int)((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
  // The limit has to be checked before the loop, since tex holds eight entries and the count field
  // can express more.
  if (f.texCount > 8 || (fvf & D3DFVF_TEXCOORDSIZE_MASK)) return false;  // two floats per set only
  for (int i = 0; i < f.texCount; ++i) {
    f.tex[i] = off;
    off += 8;
  }
  // An unknown flag could stand for bytes that the stride does not count, so it is refused.
  if (fvf & ~(D3DFVF_POSITION_MASK | D3DFVF_NORMAL | D3DFVF_RESERVED1 | D3DFVF_DIFFUSE |
              D3DFVF_SPECULAR | D3DFVF_TEXCOUNT_MASK))
    return false;
  f.stride = off;
  *out = f;
  return true;
}

int FVFStride(DWORD fvf) {
  VertexFormat f;
  return DecodeFVF(fvf, &f) ? f.stride : 0;
}

// Prepares afresh on every call, matrix products and lights included, so it suits single vertices
// and not whole meshes. The format must be untransformed.
void ProcessVertex(const PipelineState& ps, const VertexFormat& fmt, const uint8_t* vertex,
                   LitVertex* out) {
  Prepared p;
  Prepare(ps, fmt, &p);
  Process(p, vertex, out);
}

bool DrawBatch(Rasterizer& r, const RasterState* rs, const PipelineState& ps, D3DPRIMITIVETYPE type,
               const VertexFormat& fmt, const uint8_t* vertices, DWORD vertexCount,
               const WORD* indices, DWORD indexCount) {
  if (type != D3DPT_TRIANGLELIST && type != D3DPT_TRIANGLESTRIP && type != D3DPT_TRIANGLEFAN &&
      type != D3DPT_LINELIST && type != D3DPT_LINESTRIP)
    return false;
  Prepared prep;
  Prepare(ps, fmt, &prep);
  Batch b;
  b.prep = &prep;
  b.r = &r;
  b.rs = rs;
  b.transformed = fmt.transformed;
  if (fmt.transformed) {
    // Screen-space vertices are rebuilt as homogeneous points with w = 1 / rhw; the planes keep
    // w positive and the coordinates inside the guard band around the viewport.
    const D3DVIEWPORT7& vp = ps.viewport;
    // Limits are in pixels: a 640-wide viewport at 0 allows -8192 to 8832. Since x is stored times
    // w, x - l × w >= 0 is the same test as x / w >= l.
    float l = (float)vp.dwX - kGuard, t = (float)vp.dwY - kGuard;
    float rt = (float)(vp.dwX + vp.dwWidth) + kGuard, bt = (float)(vp.dwY + vp.dwHeight) + kGuard;
    b.view.count = 0;
    float g[5][4] = {{0, 0, 0, 1}, {1, 0, 0, -l}, {-1, 0, 0, rt}, {0, 1, 0, -t}, {0, -1, 0, bt}};
    b.guard.count = 5;
    memcpy(b.guard.eq, g, sizeof g);
  } else {
    // View volume: -w <= x, y <= w, 0 <= z <= w. Cut against near, far, w > 0 and the guard band.
    float v[6][4] = {{1, 0, 0, 1}, {-1, 0, 0, 1}, {0, 1, 0, 1}, {0, -1, 0, 1}, {0, 0, 1, 0}, {0, 0, -1, 1}};
    b.view.count = 6;
    memcpy(b.view.eq, v, sizeof v);
    // Rejection uses the true edges of the view, but cutting in x and y uses the wider band. A
    // triangle that merely crosses the screen edge thus stays whole and needs no new vertices.
    float gx = prep.gx, gy = prep.gy;
    float g[7][4] = {{0, 0, 1, 0}, {0, 0, -1, 1}, {0, 0, 0, 1}, {1, 0, 0, gx}, {-1, 0, 0, gx},
                     {0, 1, 0, gy}, {0, -1, 0, gy}};
    b.guard.count = 7;
    memcpy(b.guard.eq, g, sizeof g);
  }
  // Transform every vertex once.
  static thread_local std::vector<CV> cv;
  // Both buffers are kept per thread so their memory is reused between batches. They are sized
  // before any reference into them is taken and must not be resized while primitives are
  // assembled.
  static thread_local std::vector<RasterVertex> sv;
  cv.resize(vertexCount);
  sv.resize(vertexCount);
  for (DWORD i = 0; i < vertexCount; ++i) {
    const uint8_t* v = vertices + (size_t)i * fmt.stride;
    CV& o = cv[i];
    if (fmt.transformed) {
      float rhw = ReadF(v, 12);
      float w = 1.0f / rhw;  // rhw <= 0 or NaN fails the w plane
      // The fixed negative w makes the w plane reject the vertex whatever the division gave.
      if (!(rhw > 0)) w = -1.0f;
      // With rhw 0.5 and x 100, w is 2 and 200 is stored; ToScreen multiplies by 0.5 and gets 100
      // back.
      o.p[0] = ReadF(v, 0) * w;
      o.p[1] = ReadF(v, 4) * w;
      o.p[2] = ReadF(v, 8) * w;
      o.p[3] = w;
      DWORD d = fmt.diffuse >= 0 ? ReadColor(v, fmt.diffuse) : 0xFFFFFFFFu;
      DWORD s = fmt.specular >= 0 ? ReadColor(v, fmt.specular) : 0;
      for (int k = 0; k < 4; ++k) o.a[k] = (float)((d >> (k * 8)) & 0xFF);
      for (int k = 0; k < 3; ++k) o.a[4 + k] = (float)((s >> (k * 8)) & 0xFF);
    } else {
      LitVertex lv;
      Process(prep, v, &lv);
      memcpy(o.p, lv.clip, sizeof o.p);
      memcpy(o.a, lv.diffuse, 4 * sizeof(float));
      memcpy(o.a + 4, lv.specular, 3 * sizeof(float));
    }
    for (int st = 0; st < 2; ++st) {
      int set = ps.texIndex[st];
      // A stage pointing at a coordinate set the format lacks reads (0, 0) instead of bytes from
      // outside the set.
      bool ok = set >= 0 && set < fmt.texCount;
      o.a[7 + st * 2] = ok ? ReadF(v, fmt.tex[set]) : 0.0f;
      o.a[8 + st * 2] = ok ? ReadF(v, fmt.tex[set] + 4) : 0.0f;
    }
    o.view = Outcode(b.view, o.p);
    o.guard = Outcode(b.guard, o.p);
    // Otherwise sv[i] may still hold a value from an earlier batch, so it must only be read when
    // the guard code is empty.
    if (!o.guard) sv[i] = ToScreen(b, o);
  }
  auto at = [&](DWORD k, bool* ok) -> const CV& {
    // Every index is checked here against the vertex count. A bad one clears the flag, and the
    // caller must then drop the primitive.
    DWORD i = indices ? indices[k] : k;
    if (i >= vertexCount) {
      *ok = false;
      return cv[0];
    }
    return cv[i];
  };
  auto tri = [&](const CV& a, const CV& c, const CV& d) {
    const CV* v[3] = {&a, &c, &d};
    const RasterVertex* s[3];
    // The index is recovered from the address, so the arguments must be references into cv and not
    // copies.
    for (int k = 0; k < 3; ++k) s[k] = &sv[(size_t)(v[k] - cv.data())];
    EmitTriangle(b, v, s);
  };
  DWORD n = indices ? indexCount : vertexCount;
  bool ok = true;
  switch (type) {
    case D3DPT_TRIANGLELIST:
      // Written as k + 2 < n because n - 2 would wrap around for fewer than two vertices.
      // Leftovers are ignored: seven vertices make two triangles.
      for (DWORD k = 0; k + 2 < n; k += 3) {
        // Reset for each primitive, so one bad index costs only the triangles that use it.
        ok = true;
        const CV &a = at(k, &ok), &c = at(k + 1, &ok), &d = at(k + 2, &ok);
        if (ok) tri(a, c, d);
      }
      break;
    case D3DPT_TRIANGLESTRIP:
      for (DWORD k = 0; k + 2 < n; ++k) {
        ok = true;
        const CV &a = at(k, &ok), &c = at(k + 1, &ok), &d = at(k + 2, &ok);
        if (!ok) continue;
        // At k = 1 the vertices 1, 2, 3 are sent as 2, 1, 3.
        if (k & 1) tri(c, a, d);  // odd triangles keep the strip's winding
        else tri(a, c, d);
      }
      break;
    case D3DPT_TRIANGLEFAN:
      // Five vertices give (0,1,2), (0,2,3) and (0,3,4). A bad index in first place drops the
      // whole fan.
      for (DWORD k = 1; k + 1 < n; ++k) {
        ok = true;
        const CV &a = at(0, &ok), &c = at(k, &ok), &d = at(k + 1, &ok);
        if (ok) tri(a, c, d);
      }
      break;
    case D3DPT_LINELIST:
      for (DWORD k = 0; k + 1 < n; k += 2) {
        ok = true;
        const CV &a = at(k, &ok), &c = at(k + 1, &ok);
        if (ok) EmitLine(b, a, c);
      }
      break;
    case D3DPT_LINESTRIP:
      // Neighbouring segments share an end, so five vertices give four lines, where a line list
      // gives two.
      for (DWORD k = 0; k + 1 < n; ++k) {
        ok = true;
        const CV &a = at(k, &ok), &c = at(k + 1, &ok);
        if (ok) EmitLine(b, a, c);
      }
      break;
  }
  return true;
}

}  // namespace d3d
