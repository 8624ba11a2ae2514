// The close-combat rushes: the warp rush (effect id 11), seventeen blows on a timeline that end
// with the target hurled into the sky and falling back, and the juggle (effect id 15), ten
// strikes, two loops round a keyframe path and a burn; with the spark burst both throw.
#pragma once

#include "effects/techniques/protocol.h"
#include "effects/toolkit/fx.h"

class ISprite;
struct TaskSlot;

// One burst of 32 light sparks flying out at right angles to the axis, half of them white, with
// two flash rings when Direct3D draws.
void Tech11_Sparks(float x, float y, float z, float dx, float dy, float dz, int colour);
// The caster's end callback while it fades: the toolkit's stop on the last pattern.
inline constexpr BOOL (*Tech11_OnAnimEnd)(ISprite*, DWORD, DWORD_PTR) = Fx_StopAtAnimEnd;

// The rushes' opening, steps 0 to 3: the chant with the caster's voice, the camera to the main
// target while the caster fades out, the caster back `side` units to the target's +x, the cast
// with its sound. Fills the caster's and the target's places (the target's twice) as the steps
// close.
struct TechRushOpening {
  const char* voice;
  float side;
  const char* castSound;
};
void TechRush_Opening(EffectScript* r, const TechRushOpening& o, Vec3* casterHome, Vec3* targetHome,
                      Vec3* targetCopy);
// The caster fades out once and stays on the fade's last pattern.
void TechRush_FadeOut(ISprite* caster);

// ---- warp rush (11) ----

// A blow of the rush: the step time it lands after, the direction of its burst (kind 0 to 3)
// and the burst's colour code.
struct WarpRushBlow {
  DWORD ms;
  DWORD kind;
  DWORD colour;
};
#define WARP_RUSH_BLOWS 17
extern const WarpRushBlow g_WarpRushTimeline[WARP_RUSH_BLOWS];

struct TechWarpRushRecord : EffectScript {
  Vec3 casterHome;
  Vec3 targetHome;
  DWORD launched;  // from blow 15 on the target flies upward
  Vec3 targetPos;  // where the target stands in the rush and the fall
  float fallSpeed;  // units per second, up positive
  DWORD falling;    // 100 from the fall's start until the landing
  DWORD damageShown;
  DWORD launchShown;  // later blows burst as explosions instead of shaking the camera
  DWORD hitDone[WARP_RUSH_BLOWS];
  ISprite* preloaded[10];
};
TechWarpRushRecord* TechWarpRushRecord_Init(TechWarpRushRecord* r);
TaskSlot* TechWarpRush_Start(ISprite** targets, int nTargets, int targetIndex, ISprite** casters, int nCasters,
                             int casterPair);
int TechWarpRush_Frame(TaskSlot* task, UINT message, DWORD ms);

// ---- juggle (15) ----

struct JuggleKey {
  DWORD ms;  // step time
  Vec3 offset;
};
#define JUGGLE_KEYS 19
// The two loops' path, built at program start.
extern JuggleKey g_JugglePath[JUGGLE_KEYS];

// A strike: the step time it fires after, its side (0 from +z, 1 from -z, 2 both) and colour.
struct JuggleStrike {
  DWORD ms;
  DWORD side;
  DWORD colour;
};
#define JUGGLE_STRIKES 10
extern const JuggleStrike g_JuggleStrikes[JUGGLE_STRIKES];

struct JuggleRecord : EffectScript {
  Vec3 home;    // the caster's place before it moves
  Vec3 origin;  // the main target's place at the start
  Vec3 base;    // the loop's centre
  Vec3 offset;  // the target's displacement from base
  DWORD voiceStage;  // 0 to 4
  DWORD burned;
  DWORD firstStrike;
  DWORD bigJolt;
  DWORD fired[JUGGLE_STRIKES];
  ISprite* preload[10];
};
TaskSlot* TechJuggle_Start(ISprite** targets, int nTargets, int targetIndex, ISprite** casters, int nCasters,
                           int casterPair);
int TechJuggle_Frame(TaskSlot* task, UINT message, DWORD ms);
