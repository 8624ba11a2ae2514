// Three-dimensional arithmetic of the game: Vec3, matrix builders over D3DMATRIX (row vectors
// multiplied from the left, translation in _41.._43), point transformation and vertex records.
#pragma once

#include "platform/d3d/d3dtypes.h"

// A vector in Direct3D's layout, so a Vec3* goes wherever a D3DVECTOR* is taken.
struct Vec3 : D3DVECTOR {
  Vec3() = default;  // leaves the components unset, like Vec3_Init
  Vec3(float vx, float vy, float vz) : D3DVECTOR{vx, vy, vz} {}

  Vec3 operator+(const Vec3& o) const { return Vec3(x + o.x, y + o.y, z + o.z); }
  Vec3 operator-(const Vec3& o) const { return Vec3(x - o.x, y - o.y, z - o.z); }
  Vec3 operator*(float s) const { return Vec3(x * s, y * s, z * s); }
  Vec3 operator/(float s) const { return Vec3(x / s, y / s, z / s); }
  Vec3 operator-() const { return Vec3(-x, -y, -z); }
  Vec3& operator+=(const Vec3& o) { x += o.x; y += o.y; z += o.z; return *this; }
  Vec3& operator-=(const Vec3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  Vec3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
};
static_assert(sizeof(Vec3) == sizeof(D3DVECTOR), "Vec3 layout");

float Vec3_Dot(const Vec3& a, const Vec3& b);
Vec3 Vec3_Cross(const Vec3& a, const Vec3& b);
float Vec3_Length(const Vec3& v);
// v / length(v); a zero vector stays zero instead of turning into NaNs.
Vec3 Vec3_Normalize(const Vec3& v);

Vec3* Vec3_Init(Vec3* self);             // sets nothing
Vec3* Vec3_SetAll(Vec3* self, float v);  // x = y = z = v

// Every builder overwrites the whole output matrix.
void Mat_Identity(D3DMATRIX* out);
void Mat_Translation(D3DMATRIX* out, float x, float y, float z);
void Mat_TranslationV(D3DMATRIX* out, const Vec3* v);
void Mat_Scaling(D3DMATRIX* out, float sx, float sy, float sz);
void Mat_RotationX(D3DMATRIX* out, float angle);
void Mat_RotationY(D3DMATRIX* out, float angle);
void Mat_RotationZ(D3DMATRIX* out, float angle);
// Rotation about an axis (normalised here); about +Y it equals Mat_RotationY of -angle.
void D3D_SetRotationMatrix(D3DMATRIX* out, const Vec3* axis, float angle);
// Rotation about Y turning +X toward the direction's horizontal part; identity when it has none.
void D3D_SetRotateYFromDirection(D3DMATRIX* out, const Vec3* direction);
// The point times m, divided by w; out may be in. w is not tested.
void D3D_TransformCoord(Vec3* out, const Vec3* in, const D3DMATRIX* m);
// out = b × a: a point goes through b first, then a. out may be a or b.
void D3D_MatrixMultiply(D3DMATRIX* out, const D3DMATRIX* a, const D3DMATRIX* b);
// (b - a) × (c - a), not normalised.
void D3D_ComputeNormal(Vec3* out, const Vec3* a, const Vec3* b, const Vec3* c);
// The float's bits, for render and texture-stage states that take floats.
DWORD FloatToDword(float f);

// Vertex of the terrain maps (D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1).
struct MapVertex {
  float x, y, z;
  float nx, ny, nz;
  D3DCOLOR color;
  float tu, tv;
};
static_assert(sizeof(MapVertex) == 36, "MapVertex layout");
#define MAPVERTEX_FVF (D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1)

// Lit vertex with two texture-coordinate sets (the water surface of the maps).
struct LVertex2 {
  float x, y, z;
  DWORD reserved;
  D3DCOLOR color;
  D3DCOLOR specular;
  float tu1, tv1;
  float tu2, tv2;
};
static_assert(sizeof(LVertex2) == 40, "LVertex2 layout");
#define LVERTEX2_FVF (D3DFVF_XYZ | D3DFVF_RESERVED1 | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2)

MapVertex* MapVertex_Init(MapVertex* self, const Vec3* pos, const Vec3* normal, D3DCOLOR color, float u,
                          float v);
LVertex2* LVertex2_Init(LVertex2* self, const Vec3* pos, D3DCOLOR color, D3DCOLOR specular, float u1,
                        float v1, float u2, float v2);
