// Vector and matrix arithmetic of the game and the constructors of its vertex records.
#include "media/d3dmath.h"

#include <cmath>
#include <cstring>

// Plain arithmetic on vectors and 4 x 4 matrices, with no state between calls. The matrix builders
// mostly start from Mat_Identity and overwrite the few cells that differ; their results are
// chained with D3D_MatrixMultiply and applied to points by D3D_TransformCoord. Points are row
// vectors, so row 1 of a matrix is where +X ends up.
float Vec3_Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Order matters: X cross Y gives +Z, and swapping the arguments flips the sign.
Vec3 Vec3_Cross(const Vec3& a, const Vec3& b) {
  return Vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

float Vec3_Length(const Vec3& v) { return std::sqrt(Vec3_Dot(v, v)); }

Vec3 Vec3_Normalize(const Vec3& v) {
  float len = Vec3_Length(v);
  // Written as a negated test so that a NaN length also yields the zero vector.
  if (!(len > 0.0f)) return Vec3(0.0f, 0.0f, 0.0f);
  return v / len;
}

Vec3* Vec3_Init(Vec3* self) { return self; }

Vec3* Vec3_SetAll(Vec3* self, float v) {
  self->x = self->y = self->z = v;
  return self;
}

void Mat_Identity(D3DMATRIX* out) {
  *out = D3DMATRIX{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

void Mat_Translation(D3DMATRIX* out, float x, float y, float z) {
  Mat_Identity(out);
  out->_41 = x;
  out->_42 = y;
  out->_43 = z;
}

void Mat_TranslationV(D3DMATRIX* out, const Vec3* v) { Mat_Translation(out, v->x, v->y, v->z); }

void Mat_Scaling(D3DMATRIX* out, float sx, float sy, float sz) {
  Mat_Identity(out);
  out->_11 = sx;
  out->_22 = sy;
  out->_33 = sz;
}

// A positive angle turns +Y toward +Z: at 90 degrees (0,1,0) becomes (0,0,1).
void Mat_RotationX(D3DMATRIX* out, float angle) {
  float c = std::cos(angle), s = std::sin(angle);
  Mat_Identity(out);
  out->_22 = c;
  out->_23 = s;
  out->_32 = -s;
  out->_33 = c;
}

// A positive angle turns +Z toward +X, hence the minus sign on _13 and not on _31.
void Mat_RotationY(D3DMATRIX* out, float angle) {
  float c = std::cos(angle), s = std::sin(angle);
  Mat_Identity(out);
  out->_11 = c;
  out->_13 = -s;
  out->_31 = s;
  out->_33 = c;
}

// A positive angle turns +X toward +Y.
void Mat_RotationZ(D3DMATRIX* out, float angle) {
  float c = std::cos(angle), s = std::sin(angle);
  Mat_Identity(out);
  out->_11 = c;
  out->_12 = s;
  out->_21 = -s;
  out->_22 = c;
}

// The sine terms have the opposite sign to the single-axis builders. For axis (0,0,1) and 90
// degrees _12 is -1, so +X goes to -Y, where Mat_RotationZ sends it to +Y. The axis needs a length
// above zero.
void D3D_SetRotationMatrix(D3DMATRIX* out, const Vec3* axis, float angle) {
  Vec3 n = Vec3_Normalize(*axis);
  float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
  out->_11 = t * n.x * n.x + c;
  out->_12 = t * n.x * n.y - n.z * s;
  out->_13 = t * n.x * n.z + n.y * s;
  out->_21 = t * n.y * n.x + n.z * s;
  out->_22 = t * n.y * n.y + c;
  out->_23 = t * n.y * n.z - n.x * s;
  out->_31 = t * n.z * n.x - n.y * s;
  out->_32 = t * n.z * n.y + n.x * s;
  out->_33 = t * n.z * n.z + c;
  out->_14 = out->_24 = out->_34 = 0.0f;
  out->_41 = out->_42 = out->_43 = 0.0f;
  out->_44 = 1.0f;
}

void D3D_SetRotateYFromDirection(D3DMATRIX* out, const Vec3* direction) {
  Mat_Identity(out);
  // Without this return the normalised vector would be zero and the matrix would flatten x and z.
  if (direction->x == 0.0f && direction->z == 0.0f) return;
  // Height is dropped before normalising, so a steep direction still gives a pure rotation:
  // (0,5,3) becomes (0,0,1), and +X turns to +Z.
  Vec3 n = Vec3_Normalize(Vec3(direction->x, 0.0f, direction->z));
  out->_11 = n.x;
  out->_13 = n.z;
  out->_31 = -n.z;
  out->_33 = n.x;
}

void D3D_TransformCoord(Vec3* out, const Vec3* in, const D3DMATRIX* m) {
  float x = in->x, y = in->y, z = in->z;
  float w = x * m->_14 + y * m->_24 + z * m->_34 + m->_44;
  float ox = (x * m->_11 + y * m->_21 + z * m->_31 + m->_41) / w;
  float oy = (x * m->_12 + y * m->_22 + z * m->_32 + m->_42) / w;
  float oz = (x * m->_13 + y * m->_23 + z * m->_33 + m->_43) / w;
  // Stored after the three results are complete, which is what lets out and in be the same vector.
  out->x = ox;
  out->y = oy;
  out->z = oz;
}

void D3D_MatrixMultiply(D3DMATRIX* out, const D3DMATRIX* a, const D3DMATRIX* b) {
  float fa[16], fb[16], r[16];
  std::memcpy(fa, a, sizeof fa);
  std::memcpy(fb, b, sizeof fb);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = 0.0f;
      // Row i of b times column j of a. With b scaling by 2 and a moving by 10, x = 1 becomes 2
      // and then 12.
      for (int k = 0; k < 4; ++k) sum += fb[i * 4 + k] * fa[k * 4 + j];
      r[i * 4 + j] = sum;
    }
  std::memcpy(out, r, sizeof r);
}

// Swapping b and c turns the normal round; three points on one line give zero.
void D3D_ComputeNormal(Vec3* out, const Vec3* a, const Vec3* b, const Vec3* c) {
  *out = Vec3_Cross(*b - *a, *c - *a);
}

// Copies the bits without converting the value: 1.0f becomes 0x3F800000, not 1.
DWORD FloatToDword(float f) {
  DWORD d;
  std::memcpy(&d, &f, sizeof d);
  return d;
}

MapVertex* MapVertex_Init(MapVertex* self, const Vec3* pos, const Vec3* normal, D3DCOLOR color, float u,
                          float v) {
  self->x = pos->x;
  self->y = pos->y;
  self->z = pos->z;
  self->nx = normal->x;
  self->ny = normal->y;
  self->nz = normal->z;
  self->color = color;
  self->tu = u;
  self->tv = v;
  return self;
}

LVertex2* LVertex2_Init(LVertex2* self, const Vec3* pos, D3DCOLOR color, D3DCOLOR specular, float u1,
                        float v1, float u2, float v2) {
  self->x = pos->x;
  self->y = pos->y;
  self->z = pos->z;
  // Zeroed because the vertex format includes this slot although it carries no data.
  self->reserved = 0;
  self->color = color;
  self->specular = specular;
  self->tu1 = u1;
  self->tv1 = v1;
  self->tu2 = u2;
  self->tv2 = v2;
  return self;
}
