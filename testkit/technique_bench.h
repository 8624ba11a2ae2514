// The bench every technique effect is tested and shown on: the effect stage with casters and
// 0 to 16 targets placed on the two sides as the battle places them, a start by effect id with
// the battle's arguments, and a trace of the run taken without touching the effect: its steps
// (read from the record's timing words around every message its task gets), the hits it
// reports, the sounds it plays, stops and gives back, and per frame the effect flags, the
// camera, colour and projection globals and the units' state. A leak check compares the stage's
// counts after a settle period with those before the start.
#pragma once

#include <string>
#include <vector>

#include "media/d3dmath.h"
#include "platform/dsound/dsound.h"
#include "testkit/effect_stage.h"

class ISprite;
struct TaskSlot;

namespace testkit {

// Effect ids besides the table's: the two the battle starts directly.
constexpr int kBenchSpellHit = -1;
constexpr int kBenchHitSpark = -2;

// Sprite numbers of bench units: 1 to 8 (player characters), 9, 66, 68; number 9's sprite has
// neither "BAKE" nor "FADEOUT". Every unit sprite has STAND (2 x 200 ms looping), DAMAGE, BAKE,
// FADEOUT, FADEIN, FAINT, FREEZE, STONE, CAST1, ARIA1..10 and CAST1..10, 300 ms each.
constexpr int kBenchUnitNumbers[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 66, 68};
constexpr int kBenchUnitLabelMs = 300;
// "unit%02d.spk"
std::string BenchUnitFile(int spriteNumber);

// The bench's tests are of what a score does, so by default its triangles write no pixel (most
// of a 3D frame's cost); tests and pages of pictures set stage.fill, or the stage's SetFill.
struct TechniqueBenchOptions {
  TechniqueBenchOptions() { stage.fill = false; }
  EffectStageOptions stage;  // its assets get every technique's files besides the toolkit's
  bool writeAssets = true;   // false: no technique files at all (units and toolkit files stay)
};

struct BenchStepMark {
  DWORD step;
  DWORD startMs;  // the record's total ms when the step began
};
struct BenchImpact {
  DWORD totalMs, step;
};
struct BenchSound {
  int event;          // SoundFileEvent
  std::string name;   // the file's name without folder and ".wav"; empty for stop and release
  LONG volume;
  bool held;          // played with its buffer kept
  int result;
  DWORD totalMs, step;  // of the running effect (0 outside)
  LPDIRECTSOUNDBUFFER buffer;
};
struct BenchUnitState {
  bool visible;
  DWORD blend;
  int alpha;
  std::string label;
  Vec3 position;
};
// One frame, taken after the stage's step.
struct BenchFrame {
  DWORD benchMs;        // since the start
  bool effectLive;      // the effect's task still runs
  DWORD totalMs, step;  // of the record (last seen)
  DWORD running, paused, movie;
  Vec3 lookAt;
  float yaw, pitch, distance;
  float colour[4];
  float nearZ, farZ, fov;
  std::vector<LONG> loopVolumes;  // of every held buffer still held
  std::vector<BenchUnitState> casters, targets;
};

struct BenchTrace {
  std::vector<BenchStepMark> steps;
  std::vector<BenchImpact> impacts;
  std::vector<BenchSound> sounds;
  std::vector<BenchFrame> frames;
  std::vector<DWORD> updateMs;  // every ms the effect's update got, 0s included
  bool ended = false;           // the effect's task ended on its own
  DWORD endMs = 0;              // record total ms at the destroy

  // Sounds played (by name) in a step, in order.
  std::vector<std::string> SoundsInStep(DWORD step) const;
  int CountSound(const std::string& name) const;
  const BenchStepMark* Step(DWORD step) const;
  std::string Dump() const;
};

class TechniqueBench {
 public:
  EffectStage stage;
  std::vector<ISprite*> casters, targets;
  TaskSlot* task = nullptr;  // the effect's, while it runs
  BenchTrace trace;

  bool Open(const TechniqueBenchOptions& options = TechniqueBenchOptions());
  void Close();
  // Replaces the units: casters on the party side, targets on the enemy side, each by sprite
  // number (its user word). The stage's own two units are hidden.
  bool Place(const std::vector<int>& casterNumbers, const std::vector<int>& targetNumbers);
  // Starts an effect as the battle does: ids 1 to 21 through the table (targets, n, 0, casters,
  // n, 0x10000 when `combination`), 100 to 120 with the targets, the spell hit at the first
  // target (+0.5, or +1.5 for sprite numbers 66 and 68) and the hit spark at the first target.
  // Clears the trace; the task, or null when the effect refused.
  TaskSlot* Start(int effectId, int colour = 0, bool combination = false);
  // One battle frame; traced.
  void Step(DWORD dt);
  // Steps until the effect's task ends (or limitMs passes); the bench ms at the end.
  DWORD RunToEnd(DWORD dt, DWORD limitMs = 20000);
  // Steps for ms more and gives the sound slots their timer.
  void Settle(DWORD ms, DWORD dt = 16);
  // The stage's counts now against those before the start; empty when equal.
  std::string Leaks() const;
  EffectStageCounts Baseline() const { return baseline_; }
  DWORD BenchMs() const { return benchMs_; }

 private:
  void Snapshot();
  EffectStageCounts baseline_;
  DWORD benchMs_ = 0;
  std::vector<ISprite*> placed_;
  std::vector<ISprite*> block_;
};

}  // namespace testkit
