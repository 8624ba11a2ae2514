// The effect model object: a model file's data with a placement of its own (position, scale and
// an orientation matrix) and the operations that move, turn, scale and draw it.
#include <cstring>
#include <new>

#include "core/files.h"
#include "effects/toolkit/fx_core.h"

// Keeps a loaded model together with its position, scale and orientation matrix, which stay apart
// and are joined only when it is drawn. Turning either replaces the matrix or multiplies into it,
// and a local move passes its step through the same matrix. In the products used here the
// right-hand matrix acts on a vertex first. Drawing borrows the device's world transform, lighting
// flag and material and puts them back afterwards.
IEffectModel::IEffectModel() : position(0, 0, 0), scale(1, 1, 1) { Mat_Identity(&matrix); }

// A zero result can still leave an object in *out: with a null name or a failed load it exists and
// the caller has to Delete it. Only when the allocation itself fails is *out null.
int Fx_CreateModel(const char* name, IEffectModel** out) {
  if (!out) return 0;
  *out = new (std::nothrow) IEffectModel();
  if (!*out) return 0;
  return name ? (*out)->base.Load(name) : 0;
}

// The object must have come from new, as Fx_CreateModel makes it, and the pointer must not be used
// after this call.
void IEffectModel::Delete() { delete this; }

int IEffectModel::Draw() {
  D3DState* d = D3D_State();
  // Copied by value, because drawing the model may replace the material held in the shared state.
  const D3DMATERIAL7 material = d->material;
  D3DMATRIX oldWorld, world, s, t;
  D3D_GetTransform(D3DTRANSFORMSTATE_WORLD, &oldWorld);
  DWORD lighting = 0;
  D3D_GetRenderState(D3DRENDERSTATE_LIGHTING, &lighting);
  // A vertex is scaled, turned, then moved.
  Mat_Scaling(&s, scale.x, scale.y, scale.z);
  Mat_TranslationV(&t, &position);
  D3D_MatrixMultiply(&world, &matrix, &s);
  // The destination is also an operand, here and in Combine, so D3D_MatrixMultiply must go on
  // supporting that.
  D3D_MatrixMultiply(&world, &t, &world);
  D3D_SetTransform(D3DTRANSFORMSTATE_WORLD, &world);
  // The model is always drawn lit, whatever was set before; the earlier flag returns at the end.
  D3D_SetRenderState(D3DRENDERSTATE_LIGHTING, 1);
  const int result = base.Draw(1);
  D3D_SetTexture(0, nullptr);
  D3DMATERIAL7 m = material;
  D3D_SetMaterial(&m);
  D3D_SetTransform(D3DTRANSFORMSTATE_WORLD, &oldWorld);
  D3D_SetRenderState(D3DRENDERSTATE_LIGHTING, lighting);
  return result;
}

void IEffectModel::GetPosition(Vec3* out) const {
  if (out) *out = position;
}
void IEffectModel::SetPosition(float x, float y, float z) { position = Vec3(x, y, z); }
void IEffectModel::SetPositionXYZ(float x, float y, float z) { SetPosition(x, y, z); }
void IEffectModel::GetScale(Vec3* out) const {
  if (out) *out = scale;
}
void IEffectModel::SetScale(float x, float y, float z) { scale = Vec3(x, y, z); }
void IEffectModel::SetScaleXYZ(float x, float y, float z) { SetScale(x, y, z); }
// The scale is added to, not multiplied: two calls with 0.5 take a scale of 1 to 2.
void IEffectModel::AddScale(float x, float y, float z) { scale += Vec3(x, y, z); }
void IEffectModel::GrowScale(const Vec3* v) {
  if (v) scale += *v;
}
void IEffectModel::GetMatrix(float* out16) const {
  // Copies the sixteen floats of the orientation alone; position and scale are not part of them.
  if (out16) std::memcpy(out16, &matrix, sizeof matrix);
}
void IEffectModel::SetMatrix(const float* m16) {
  if (m16) std::memcpy(&matrix, m16, sizeof matrix);
}
// Replaces the orientation, dropping earlier turns; Rotate adds to it instead.
void IEffectModel::RotateAxis(const Vec3* axis, float angle) { D3D_SetRotationMatrix(&matrix, axis, angle); }
void IEffectModel::SetRotationVectors(const Vec3* modelForward, const Vec3* modelUp, const Vec3* direction,
                                      const Vec3* up) {
  Fx_OrientMatrix(&matrix, modelForward, modelUp, direction, up);
}

// post: the matrix, then r (r turns about the world axes); else r, then the matrix.
static void Combine(D3DMATRIX* matrix, BOOL post, const D3DMATRIX& r) {
  if (post)
    D3D_MatrixMultiply(matrix, &r, matrix);
  else
    D3D_MatrixMultiply(matrix, matrix, &r);
}

// Builds the turn on its own first, so that it can be joined to the existing orientation on either
// side.
void IEffectModel::Rotate(BOOL post, const Vec3* axis, float angle) {
  D3DMATRIX r;
  D3D_SetRotationMatrix(&r, axis, angle);
  Combine(&matrix, post, r);
}

void IEffectModel::Orient(BOOL post, const Vec3* modelForward, const Vec3* modelUp, const Vec3* direction,
                          const Vec3* up) {
  D3DMATRIX r;
  Fx_OrientMatrix(&r, modelForward, modelUp, direction, up);
  Combine(&matrix, post, r);
}

// Applies only the matrix, so neither the scale nor the position affects the result.
void IEffectModel::TransformVector(Vec3* out, float x, float y, float z) const {
  const Vec3 v(x, y, z);
  D3D_TransformCoord(out, &v, &matrix);
}

// A world step is added as it is. A local step is first turned with the model but not scaled, so a
// model drawn at twice its size still moves by the length given.
void IEffectModel::Move(BOOL world, const Vec3* v) {
  if (!v) return;
  Vec3 d = *v;
  if (!world) TransformVector(&d, v->x, v->y, v->z);
  position += d;
}

void IEffectModel::MoveXYZ(BOOL world, float x, float y, float z) {
  const Vec3 v(x, y, z);
  Move(world, &v);
}
