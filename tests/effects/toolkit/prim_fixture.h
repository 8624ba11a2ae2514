// The effect stage for the primitives' tests: what one task's draw asked of the device, the
// vertices of a recorded draw, and update functions that keep, end or fade a primitive.
#pragma once

#include <vector>

#include "effects/toolkit/fx_prim.h"
#include "tests/effects/toolkit/fx_fixture.h"
#include "testkit/prim_scenes.h"

class PrimTest : public FxTest {
 protected:
  // The stage with its camera in place: one frame sets the view the primitives project through.
  void Open(const testkit::EffectStageOptions& o = testkit::EffectStageOptions()) {
    FxTest::Open(o);
    stage_.Step(16);
  }
  void Open(int bits, bool threeD) {
    testkit::EffectStageOptions o;
    o.bits = bits;
    o.threeD = threeD;
    Open(o);
  }

  // The device calls of one draw message of the task, inside a scene of its own.
  static std::vector<d3d::RecordedCall> RecordDraw(TaskSlot* task) {
    std::vector<d3d::RecordedCall> log;
    d3d::SetRecorder(g_D3D->device, &log);
    D3D_BeginScene();
    task->proc(task, TASK_DRAW, 0);
    D3D_EndScene();
    d3d::SetRecorder(g_D3D->device, nullptr);
    return log;
  }
  static std::vector<d3d::RecordedCall> DrawsOf(const std::vector<d3d::RecordedCall>& log) {
    std::vector<d3d::RecordedCall> out;
    for (const d3d::RecordedCall& c : log)
      if (c.kind == d3d::RecordedCall::kDraw) out.push_back(c);
    return out;
  }
  static std::vector<D3DTLVERTEX> TlVertices(const d3d::RecordedCall& c) {
    std::vector<D3DTLVERTEX> v(c.vertices.size() / sizeof(D3DTLVERTEX));
    std::memcpy(v.data(), c.vertices.data(), v.size() * sizeof(D3DTLVERTEX));
    return v;
  }
  // The last value a recorded log set for a render state, or `none`.
  static DWORD LastState(const std::vector<d3d::RecordedCall>& log, DWORD state, DWORD none = 0xDEADu) {
    DWORD v = none;
    for (const d3d::RecordedCall& c : log)
      if (c.kind == d3d::RecordedCall::kRenderState && c.a == state) v = c.b;
    return v;
  }
  static bool Live(TaskSlot* t, TaskProc proc) { return t && t->active && t->proc == proc; }

  static int Keep(TaskSlot*, EffectPrimitive*, DWORD) { return 1; }
  static int End(TaskSlot*, EffectPrimitive*, DWORD) { return 0; }
  // A heap block handed to a primitive as its user data.
  static void* UserBlock() { return std::malloc(24); }
};
