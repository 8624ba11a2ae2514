// The technique bench as a test fixture over the two drawing paths and two frame lengths, with
// the checks every technique's score shares: when each step starts, how it ends, what it
// restores and that nothing is left once its parts have settled.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "effects/techniques/ice_pillars.h"
#include "effects/techniques/protocol.h"
#include "effects/toolkit/fx_prim.h"
#include "effects/toolkit/fx.h"
#include "media/d3d_state.h"
#include "media/sprite.h"
#include "platform/d3d/d3d.h"
#include "testkit/technique_bench.h"
#include "testkit/testdir.h"

// The ice and earth pillars standing on the task pool.
inline std::vector<SphereRecord*> LivePillars() {
  std::vector<SphereRecord*> out;
  for (int i = 0; i < TASK_POOL_SIZE; ++i) {
    TaskSlot* t = &g_TaskPool[i];
    if (t->active && t->proc == FxPrim_SphereProc && t->user) {
      auto* s = reinterpret_cast<SphereRecord*>(t->user);
      if (s->fn == Fx_PillarUpdate) out.push_back(s);
    }
  }
  return out;
}

// The 640 x 480 pixels of a scene over a cleared frame holding only what `draw` draws.
template <typename Fn>
std::vector<uint32_t> DrawnFrame(const testkit::EffectStage& stage, Fn draw) {
  D3D_Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000u, 1.0f, 0);
  D3D_BeginScene();
  draw();
  D3D_EndScene();
  d3d::FlushDevice(D3D_State()->device);
  std::vector<uint32_t> px;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) px.push_back(stage.Pixel(x, y));
  return px;
}

struct BenchPath {
  bool threeD;
  DWORD dt;
};

inline std::string BenchPathName(const testing::TestParamInfo<BenchPath>& p) {
  return std::string(p.param.threeD ? "ThreeD" : "TwoD") + "_" + std::to_string(p.param.dt) + "ms";
}

class TechniqueTest : public testing::TestWithParam<BenchPath> {
 protected:
  testkit::TechniqueBench bench_;
  bool open_ = false;
  bool fill_ = false;  // set by tests that read pixels, before they (re)open

  void Open(bool writeAssets = true) {
    testkit::TechniqueBenchOptions o;
    o.stage.threeD = GetParam().threeD;
    o.stage.fill = fill_;
    o.writeAssets = writeAssets;
    open_ = true;
    ASSERT_TRUE(bench_.Open(o));
  }
  void SetUp() override { Open(); }
  void TearDown() override {
    if (open_) bench_.Close();
  }
  void Reopen(bool writeAssets) {
    bench_.Close();
    Open(writeAssets);
  }
  DWORD dt() const { return GetParam().dt; }
  bool threeD() const { return GetParam().threeD; }

  // Steps until the effect's record reaches the step (or the effect ends).
  void RunToStep(DWORD step) {
    for (int i = 0; i < 2000 && bench_.task; ++i) {
      if (!bench_.trace.frames.empty() && bench_.trace.frames.back().step >= step) return;
      bench_.Step(dt());
    }
  }

  // The score's shape: durations of steps 0.. (0 for an immediate step, -1 for one the score
  // skips), the last being the closing wait. Each step starts between the sum of the durations
  // before it and that sum plus a frame per step; the effect ends after its closing wait with the
  // camera and colour of the battle, the casters' labels replayed, the flags clear and, once its
  // parts have run out, nothing left behind.
  void CheckScore(const std::vector<int>& durations) {
    SCOPED_TRACE(bench_.trace.Dump());
    ASSERT_TRUE(bench_.trace.ended);
    DWORD sum = 0, steps = 0;
    for (size_t k = 0; k < durations.size(); ++k) {
      if (durations[k] < 0) {
        EXPECT_EQ(bench_.trace.Step((DWORD)k), nullptr) << "step " << k << " is skipped";
        continue;
      }
      if (k > 0) {
        const testkit::BenchStepMark* m = bench_.trace.Step((DWORD)k);
        ASSERT_NE(m, nullptr) << "step " << k;
        EXPECT_GE(m->startMs, sum) << "step " << k;
        EXPECT_LE(m->startMs, sum + steps * dt()) << "step " << k;
      }
      sum += (DWORD)durations[k];
      ++steps;
    }
    EXPECT_GE(bench_.trace.endMs, sum);
    EXPECT_LE(bench_.trace.endMs, sum + (steps + 1) * dt());
    EXPECT_FALSE(Fx_IsRunning());
    EXPECT_FALSE(Fx_IsPaused());
    const testkit::BenchFrame& f = bench_.trace.frames.back();
    EXPECT_FLOAT_EQ(f.lookAt.x, g_FxCamDefaults.lookAt.x);
    EXPECT_FLOAT_EQ(f.lookAt.z, g_FxCamDefaults.lookAt.z);
    EXPECT_FLOAT_EQ(f.yaw, g_FxCamDefaults.yaw);
    EXPECT_FLOAT_EQ(f.distance, g_FxCamDefaults.distance);
    for (float c : f.colour) EXPECT_FLOAT_EQ(c, 1.0f);
    for (ISprite* c : bench_.casters) EXPECT_STREQ(c->GetAnimName(), "STAND");
    bench_.Settle(2600, dt());
    EXPECT_EQ(bench_.Leaks(), "");
  }

  // Impacts' times in the step's own milliseconds.
  std::vector<DWORD> ImpactsInStep(DWORD step) const {
    std::vector<DWORD> out;
    const testkit::BenchStepMark* m = bench_.trace.Step(step);
    for (const testkit::BenchImpact& i : bench_.trace.impacts)
      if (m && i.step == step) out.push_back(i.totalMs - m->startMs);
    return out;
  }
  int CountLabel(const std::string& label, bool targets) const {
    int n = 0;
    for (const testkit::BenchFrame& f : bench_.trace.frames)
      for (const testkit::BenchUnitState& u : targets ? f.targets : f.casters) n += u.label == label;
    return n;
  }
  // Frames in which a unit first shows the label, per unit.
  std::vector<int> LabelStarts(const std::string& label, bool targets) const {
    const size_t n = targets ? bench_.targets.size() : bench_.casters.size();
    std::vector<int> starts(n, 0);
    std::vector<std::string> last(n);
    for (const testkit::BenchFrame& f : bench_.trace.frames)
      for (size_t i = 0; i < n; ++i) {
        const std::string& l = (targets ? f.targets : f.casters)[i].label;
        if (l == label && last[i] != label) ++starts[i];
        last[i] = l;
      }
    return starts;
  }
};

#define INSTANTIATE_BENCH_PATHS(Suite)                                                                    \
  INSTANTIATE_TEST_SUITE_P(Paths, Suite,                                                                 \
                           testing::Values(BenchPath{true, 16}, BenchPath{true, 33}, BenchPath{false, 16}, \
                                           BenchPath{false, 33}),                                        \
                           BenchPathName)

inline void PrintTo(const BenchPath& p, std::ostream* os) { *os << (p.threeD ? "3D" : "2D") << " " << p.dt << " ms"; }
