// The stage every effect test and gallery page runs on: the headless display at 16 or 32 bits
// with Direct3D in window mode, 1 or 4 render threads, sound, the battle folder and the effect
// files written, a battle object in memory on the battle's stage with two unit sprites, the
// stage's default camera and a seeded generator. Step runs one battle frame the way the frame
// routine does; EndBattle does to effects what the battle's end does.
#pragma once

#include <string>

#include "platform/host/headless.h"
#include "platform/sys/types.h"
#include "testkit/effect_assets.h"

class ISprite;
struct BattleObject;

namespace testkit {

struct EffectStageOptions {
  int bits = 32;
  int threads = 1;
  bool threeD = true;  // real-time rendering and Fx_Set3D
  bool sound = true;
  bool fill = true;    // false: triangles are transformed and clipped but write no pixel
  uint32_t seed = 1;
  EffectAssetManifest assets = ToolkitAssetManifest();
};

struct EffectStageCounts {
  int tasks = 0, sprites = 0, surfaces = 0, soundSlots = 0, sounds3D = 0, listener = 0;
  bool operator==(const EffectStageCounts&) const = default;
};

class EffectStage {
 public:
  host::HeadlessHost host;
  BattleObject* battle = nullptr;
  ISprite* units[2] = {};  // a party member (race 1) and an enemy (race 21)

  // False (with the stage half open; Close still cleans up) when something fails.
  bool Open(const EffectStageOptions& options = EffectStageOptions());
  void Close();
  // One battle frame of dt ms: host clock, task updates, sprite updates, the stage (which eases
  // the camera), the task draw pass and the sprites, then the two-dimensional pass.
  void Step(DWORD dt);
  void Run(DWORD totalMs, DWORD dt = 16);
  // Turns the filling of triangles on or off from now on (it is on again after Close).
  void SetFill(bool on);
  // Task_DestroyAll and the toolkit's release, as at a battle's end; the stage stays.
  void EndBattle();
  EffectStageCounts Counts() const;
  // The back buffer as a PNG.
  bool Dump(const std::string& path) const;
  // 0xRRGGBB of a back-buffer pixel.
  uint32_t Pixel(int x, int y) const;

 private:
  EffectStageOptions options_;
  HWND window_ = nullptr;
};

}  // namespace testkit
