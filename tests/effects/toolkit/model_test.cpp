// The effect model object: its placement in the world transform it draws with, turns and
// moves along its own or the world's axes, and the states it gives back.
#include "tests/effects/toolkit/fx_fixture.h"

#include <cstring>
#include <vector>

#include "platform/d3d/d3d.h"

namespace {

constexpr float kPi = 3.14159265358979f;

TEST_F(FxTest, AModelDrawsScaledThenTurnedThenMovedAndGivesTheStatesBack) {
  Open();
  IEffectModel* m = nullptr;
  ASSERT_EQ(Fx_CreateModel("fxcube.bqm", &m), 1);
  m->SetScale(2, 2, 2);
  m->SetPosition(0, 5, 0);
  D3DMATRIX world0;
  Mat_Translation(&world0, 9, 9, 9);
  D3D_SetTransform(D3DTRANSFORMSTATE_WORLD, &world0);
  D3D_SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
  const D3DMATERIAL7 material0 = g_D3D->material;
  std::vector<d3d::RecordedCall> log;
  d3d::SetRecorder(g_D3D->device, &log);
  D3D_BeginScene();
  EXPECT_EQ(m->Draw(), 1);
  D3D_EndScene();
  d3d::SetRecorder(g_D3D->device, nullptr);
  const d3d::RecordedCall* drawnWith = nullptr;
  int draws = 0;
  for (const d3d::RecordedCall& c : log) {
    if (c.kind == d3d::RecordedCall::kTransform && c.a == D3DTRANSFORMSTATE_WORLD && !draws) drawnWith = &c;
    if (c.kind == d3d::RecordedCall::kDraw) ++draws;
  }
  EXPECT_GT(draws, 0);
  ASSERT_NE(drawnWith, nullptr);
  Vec3 v;
  const Vec3 x(1, 0, 0);
  D3D_TransformCoord(&v, &x, &drawnWith->matrix);
  ExpectNear(v, Vec3(2, 5, 0));
  D3DMATRIX world;
  D3D_GetTransform(D3DTRANSFORMSTATE_WORLD, &world);
  EXPECT_EQ(std::memcmp(&world, &world0, sizeof world), 0);
  DWORD lighting = 1;
  D3D_GetRenderState(D3DRENDERSTATE_LIGHTING, &lighting);
  EXPECT_EQ(lighting, 0u);
  EXPECT_EQ(std::memcmp(&g_D3D->material, &material0, sizeof material0), 0);
  m->Delete();
}

TEST_F(FxTest, AModelTurnsAndMovesAlongItsOwnOrTheWorldsAxes) {
  IEffectModel* m = new IEffectModel();
  const Vec3 y(0, 1, 0), x(1, 0, 0);
  m->Rotate(0, &y, kPi / 2);
  Vec3 own;
  m->TransformVector(&own, 1, 0, 0);
  EXPECT_NEAR(own.y, 0.0f, 1e-6f);
  EXPECT_NEAR(std::fabs(own.z), 1.0f, 1e-6f);  // in the x-z plane, across the world's x
  m->Move(0, &x);
  ExpectNear(m->position, own);
  m->Move(1, &x);
  ExpectNear(m->position, own + x);
  // From the identity, pre and post turns agree.
  IEffectModel a, b;
  a.Rotate(0, &x, 0.7f);
  b.Rotate(1, &x, 0.7f);
  EXPECT_EQ(std::memcmp(&a.matrix, &b.matrix, sizeof a.matrix), 0);
  // After a first turn they differ: about the model's own axes or the world's.
  const Vec3 z(0, 0, 1);
  a.Rotate(0, &z, 0.5f);
  b.Rotate(1, &z, 0.5f);
  EXPECT_NE(std::memcmp(&a.matrix, &b.matrix, sizeof a.matrix), 0);
  m->Delete();
}

TEST_F(FxTest, AModelThatCannotLoadDrawsNothing) {
  Open();
  IEffectModel* m = nullptr;
  EXPECT_EQ(Fx_CreateModel("nosuch.bqm", &m), 0);
  ASSERT_NE(m, nullptr);
  std::vector<d3d::RecordedCall> log;
  d3d::SetRecorder(g_D3D->device, &log);
  m->Draw();
  d3d::SetRecorder(g_D3D->device, nullptr);
  for (const d3d::RecordedCall& c : log) EXPECT_NE(c.kind, d3d::RecordedCall::kDraw);
  m->Delete();
  EXPECT_EQ(Fx_CreateModel("fxcube.bqm", nullptr), 0);
}

}  // namespace
