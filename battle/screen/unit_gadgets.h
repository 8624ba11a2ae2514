// Gadgets that follow one battle unit or point: the motion timer that puts a unit back into its
// idle motion, the burst of light on a hit, and the ailment marks round a unit.
#pragma once

#include "media/d3dmath.h"
#include "platform/sys/types.h"
#include "ui/gadget.h"

struct BattleUnit;
class ISprite;

// Waits for a unit's motion to run its time, then restores the unit's idle motion and place.
class IMotionGadget : public IGadget {
 public:
  IMotionGadget();
  ~IMotionGadget() override { Close(); }

  BOOL Free() override;  // detaches
  void Destroy() override { delete this; }
  void Kill() override;  // forgets the unit without restoring it
  void Update(DWORD ms) override;

  BOOL Attach(BattleUnit* unit, DWORD durationMs);
  BOOL Restart(DWORD durationMs);
  void Detach();

  DWORD elapsed = 0;
  DWORD duration = 0;
  BattleUnit* unit = nullptr;
};

constexpr int kLightSparks = 20;
constexpr int kLightLights = 4;

// Four fading "LIGHT" sprites and twenty "SPARK" sprites flying outward from a point.
class ILightGadget : public IGadget3D {
 public:
  ILightGadget();
  ~ILightGadget() override { Close(); }

  BOOL Free() override;
  void Destroy() override { delete this; }
  void Update(DWORD ms) override;
  BOOL SetPos(const Vec3* p) override;

  // Kinds 0 and 1 show a light; the battle's other kinds are refused.
  BOOL Start(const Vec3* at, int kind);

  ISprite* sprites[kLightSparks + kLightLights] = {};  // sparks, then lights
  int sparkCount = 0;
  int lightCount = 0;
  D3DMATRIX orientations[kLightSparks] = {};
  float radii[kLightSparks] = {};
  float progress = 0.0f;
};

constexpr int kAilmentRows = 13;

// The ailment marks of one unit: up to three sprites per shown status row, each row in its own
// way (out of phase, appearing one after another, or circling). It draws nothing itself.
class IAilmentGadget : public IGadget3D {
 public:
  IAilmentGadget();
  ~IAilmentGadget() override { Close(); }

  BOOL Free() override;
  void Destroy() override { delete this; }
  BOOL SetPos(const Vec3* p) override;  // moves every sprite; 0 when the position is unchanged

  void SetStatus(uint16_t bits);

  uint16_t status = 0;
  ISprite* sprites[kAilmentRows][3] = {};
  // Appearing rows: timer and next slot; circling rows: their phases.
  DWORD rowWords[kAilmentRows][2] = {};
  int circlingCount = 0;

  static BOOL OnAnchor(ISprite* sprite, DWORD overMs, DWORD_PTR gadget);
  static BOOL OnAppear(ISprite* sprite, DWORD ms, DWORD_PTR gadget);
  static BOOL OnOrbit(ISprite* sprite, DWORD ms, DWORD_PTR gadget);

 private:
  void MakeRow(int row, int circling, int madeCircling);
  void Orbit(ISprite* sprite, int row, int slot);
};

// The status rows: bit, sprite file, slot labels (null: no sprite), slot timings and mode
// (0 none, 1 appear, 2 staggered, 3 circle).
struct AilmentRow {
  uint16_t bit;
  const char* file;
  const char* labels[3];
  DWORD timings[3];
  int mode;
};
extern const AilmentRow g_AilmentRows[kAilmentRows];
