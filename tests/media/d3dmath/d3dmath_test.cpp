// Vectors and matrices: products in the documented order, in-place use and the builders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "media/d3dmath.h"

namespace {

// Checks the maths helpers mostly by effect: a test builds a matrix, sends a point through it with
// Apply and compares the result with ExpectNear, so row or column mistakes show up as a wrong
// point. Raw elements or bytes are compared only where a point would not tell enough, as for
// in-place products, rotation about a free axis and vertex layouts. The tests share no state and
// can run in any order.
const float kPi = 3.14159265358979f;

void ExpectNear(const Vec3& got, float x, float y, float z) {
  EXPECT_NEAR(got.x, x, 1e-5f);
  EXPECT_NEAR(got.y, y, 1e-5f);
  EXPECT_NEAR(got.z, z, 1e-5f);
}

// Source and destination are the same vector, so every use also tests the in-place transform; p is
// a copy, so the caller's point stays as it was.
Vec3 Apply(const D3DMATRIX& m, Vec3 p) {
  D3D_TransformCoord(&p, &p, &m);
  return p;
}

TEST(MatrixMultiply, SecondArgumentAppliesFirst) {
  D3DMATRIX t, s, m;
  Mat_Translation(&t, 1, 0, 0);
  Mat_Scaling(&s, 2, 2, 2);
  D3D_MatrixMultiply(&m, &t, &s);  // scale, then translate
  // 1 * 2 + 1 = 3; the other order below gives (1 + 1) * 2 = 4.
  ExpectNear(Apply(m, Vec3(1, 0, 0)), 3, 0, 0);
  D3D_MatrixMultiply(&m, &s, &t);  // translate, then scale
  ExpectNear(Apply(m, Vec3(1, 0, 0)), 4, 0, 0);
}

TEST(MatrixMultiply, WorksInPlaceOnEitherOperand) {
  D3DMATRIX a, b, expected;
  Mat_RotationZ(&a, 0.3f);
  // The offsets here and in b make the fourth row matter as well.
  a._41 = 5;
  Mat_Scaling(&b, 1, 2, 3);
  b._42 = -1;
  D3D_MatrixMultiply(&expected, &a, &b);

  D3DMATRIX m = a;
  D3D_MatrixMultiply(&m, &m, &b);
  // A byte comparison leaves no tolerance: the in-place product must give the very same floats as
  // the one with a separate destination.
  EXPECT_EQ(0, std::memcmp(&m, &expected, sizeof m));
  m = b;
  D3D_MatrixMultiply(&m, &a, &m);
  EXPECT_EQ(0, std::memcmp(&m, &expected, sizeof m));
}

TEST(TransformCoord, DividesByWAndReadsBeforeWriting) {
  D3DMATRIX m;
  Mat_Translation(&m, 2, 4, 6);
  m._44 = 2;
  // x = 2 + 2 = 4, y = 4, z = 6 and w = 2, so the point is halved to (2, 2, 3).
  ExpectNear(Apply(m, Vec3(2, 0, 0)), 2, 2, 3);

  // w from the input's components: _14 makes w = x + 1.
  Mat_Identity(&m);
  m._14 = 1;
  // w = 3 + 1 = 4. As Apply works in place, w must come from the old x, not from the 0.75 that
  // replaces it.
  ExpectNear(Apply(m, Vec3(3, 6, 9)), 0.75f, 1.5f, 2.25f);
}

struct RotationCase {
  const char* name;
  void (*build)(D3DMATRIX*, float);
  float angle;
  Vec3 in, out;
};

TEST(Rotations, TurnPointsTheDocumentedWay) {
  const RotationCase cases[] = {
      {"Z by pi/2", Mat_RotationZ, kPi / 2, Vec3(1, 0, 0), Vec3(0, 1, 0)},
      {"X by pi/2", Mat_RotationX, kPi / 2, Vec3(0, 1, 0), Vec3(0, 0, 1)},
      {"Y by pi/2", Mat_RotationY, kPi / 2, Vec3(1, 0, 0), Vec3(0, 0, -1)},
      {"Y by -pi/2", Mat_RotationY, -kPi / 2, Vec3(0, 0, 1), Vec3(-1, 0, 0)},
  };
  for (const RotationCase& c : cases) {
    SCOPED_TRACE(c.name);
    D3DMATRIX m;
    c.build(&m, c.angle);
    ExpectNear(Apply(m, c.in), c.out.x, c.out.y, c.out.z);
  }
}

TEST(Rotations, AxisRotationNormalisesAndMatchesNegatedY) {
  for (float a : {0.0f, 0.4f, -1.3f, 2.9f}) {
    SCOPED_TRACE(a);
    D3DMATRIX axis, y;
    // Length 2 on purpose: an axis that is not normalised first would give wrong elements.
    Vec3 up(0, 2, 0);
    D3D_SetRotationMatrix(&axis, &up, a);
    // The angle is negated because the axis version turns the opposite way to Mat_RotationY.
    Mat_RotationY(&y, -a);
    const float* pa = &axis._11;
    const float* py = &y._11;
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(pa[i], py[i], 1e-6f) << "element " << i;
  }
}

TEST(Rotations, AxisRotationAboutZeroAxisStaysFinite) {
  D3DMATRIX m;
  Vec3 zero(0, 0, 0);
  D3D_SetRotationMatrix(&m, &zero, 1.0f);
  const float* p = &m._11;
  // Only finiteness is required; which matrix a zero axis yields is left open.
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isfinite(p[i])) << "element " << i;
}

TEST(Rotations, YFromDirection) {
  // The matrix turns +x towards dir, and the length of dir does not count.
  struct Case {
    Vec3 dir, in, out;
  } cases[] = {
      {Vec3(0, 0, 1), Vec3(1, 0, 0), Vec3(0, 0, 1)},
      {Vec3(0, 9, 3), Vec3(1, 0, 0), Vec3(0, 0, 1)},  // y plays no part
      {Vec3(-2, 0, 0), Vec3(1, 0, 0), Vec3(-1, 0, 0)},
      {Vec3(0, 5, 0), Vec3(1, 2, 3), Vec3(1, 2, 3)},  // vertical: identity
      {Vec3(0, 0, 0), Vec3(1, 2, 3), Vec3(1, 2, 3)},
  };
  for (const Case& c : cases) {
    D3DMATRIX m;
    D3D_SetRotateYFromDirection(&m, &c.dir);
    ExpectNear(Apply(m, c.in), c.out.x, c.out.y, c.out.z);
  }
}

TEST(Vectors, NormalCrossAndHelpers) {
  Vec3 o(0, 0, 0), n;
  Vec3 a(1, 0, 0), b(0, 1, 0), a2(2, 0, 0), b2(0, 2, 0);
  D3D_ComputeNormal(&n, &o, &a, &b);
  ExpectNear(n, 0, 0, 1);
  // The normal is the plain cross product, not unit length: edges of 2 and 2 give 4, and swapped
  // edges flip the sign.
  D3D_ComputeNormal(&n, &o, &a2, &b2);
  ExpectNear(n, 0, 0, 4);
  D3D_ComputeNormal(&n, &o, &b, &a);
  ExpectNear(n, 0, 0, -1);

  ExpectNear(Vec3_Normalize(Vec3(3, 0, 4)), 0.6f, 0, 0.8f);
  ExpectNear(Vec3_Normalize(Vec3(0, 0, 0)), 0, 0, 0);
  EXPECT_FLOAT_EQ(Vec3_Dot(Vec3(1, 2, 3), Vec3(4, -5, 6)), 12.0f);

  Vec3 v;
  EXPECT_EQ(Vec3_SetAll(&v, 0.5f), &v);
  ExpectNear(v, 0.5f, 0.5f, 0.5f);
  // The float's bits are taken over unchanged, not converted to an integer.
  EXPECT_EQ(FloatToDword(1.0f), 0x3F800000u);
  EXPECT_EQ(FloatToDword(-2.0f), 0xC0000000u);
}

TEST(VertexRecords, FieldsLandInTheirFormatOffsets) {
  Vec3 p(1, 2, 3), nrm(0, 1, 0);
  MapVertex mv;
  MapVertex_Init(&mv, &p, &nrm, 0xFF112233u, 0.25f, 0.75f);
  // Nine 4-byte slots: position 0-2, normal 3-5, colour 6, texture 7-8. Slot 6 holds integer bits,
  // so it is read separately at byte 24.
  float f[9];
  std::memcpy(f, &mv, sizeof f);
  EXPECT_EQ(f[0], 1.0f);
  EXPECT_EQ(f[4], 1.0f);
  DWORD color;
  std::memcpy(&color, reinterpret_cast<const char*>(&mv) + 24, 4);
  EXPECT_EQ(color, 0xFF112233u);
  EXPECT_EQ(f[8], 0.75f);
  EXPECT_EQ(MAPVERTEX_FVF, 0x152u);

  LVertex2 lv;
  // The fill pattern proves that the init writes the reserved field itself.
  std::memset(&lv, 0xAB, sizeof lv);
  LVertex2_Init(&lv, &p, 0x80FFFFFFu, 0x00102030u, 1, 2, 3, 4);
  EXPECT_EQ(lv.reserved, 0u);
  EXPECT_EQ(lv.specular, 0x00102030u);
  EXPECT_EQ(lv.tu2, 3.0f);
  EXPECT_EQ(lv.tv2, 4.0f);
}

}  // namespace
