// The contract every technique effect follows: the starter's order, the frame head, the destroy
// path, sounds at a level, the hit report and the battle's sprite number; technique files build
// their starters and frame procedures from these pieces.
#pragma once

#include <cstddef>

#include "battle/effect_calls.h"
#include "core/task.h"
#include "effects/toolkit/fx_core.h"
#include "platform/dsound/dsound.h"

struct IDDSurface;
class ISprite;
class ISound3D;
class IEffectModel;

// The frame procedure of an effect's task: (task, message, ms) -> int (0 ends the task).
typedef int (*EffectFrameProc)(TaskSlot* task, UINT message, DWORD ms);

#define TECH_MAX_POSITIONS 16

// The record of the target-list effects: the script head (its argument words stay 0), the
// units' positions as they stood at the start, and how many are in use.
struct PositionsRecord : EffectScript {
  Vec3 positions[TECH_MAX_POSITIONS];
  DWORD count;
};

// The shared opening of the two-caster techniques (record, message, stepMs).
typedef int (*TechOpeningProc)(EffectScript* record, UINT message, DWORD stepMs);

// ---- starters ----

// The first steps of a six-argument starter: refuses while an effect runs or when no task is
// free; takes the task and a zeroed record of `recordBytes` (a failed allocation gives the task
// back), stores the six arguments, saves the camera and the units' labels. Null on refusal.
EffectScript* Tech_Begin(TaskSlot** outTask, size_t recordBytes, ISprite** targets, int nTargets, int targetIndex,
                         ISprite** casters, int nCasters, int casterPair);
// The starter's last steps: the task's user word and procedure, the running flag; the task.
TaskSlot* Tech_Finish(TaskSlot* task, void* record, EffectFrameProc proc);

// A creator of a target-list effect (positions, n).
typedef TaskSlot* (*TechPositionsCreator)(const Vec3* positions, int n);
// The target-list starter: the first 16 units' positions (more are logged and left out), then
// the creator.
TaskSlot* Tech_StartPositions(ISprite** units, int nUnits, TechPositionsCreator create);
// A creator's first steps: refusal, task, zeroed record with the positions and their count
// (at most 16). No camera or labels are saved.
PositionsRecord* Tech_BeginPositions(TaskSlot** outTask, size_t recordBytes, const Vec3* positions, int n);

// ---- frame head and destroy ----

// Adds ms to both counters of the task's record (null when the task holds none) and, for a
// two-caster technique, gives the message to its opening first.
EffectScript* Tech_FrameHead(TaskSlot* task, UINT message, DWORD ms, TechOpeningProc opening = nullptr);
// The end of a destroy message: frees the record, clears the user word and the running flag.
// The technique releases what its record holds first.
void Tech_Destroy(TaskSlot* task);

// Releases what the field holds, when anything, and clears it.
void Tech_Release(ISprite** sprite);
void Tech_Release(IDDSurface** surface);
void Tech_Release(IEffectModel** model);
void Tech_Release(ISound3D** sound);
// Stops a held sound and gives its buffer back.
void Tech_Release(LPDIRECTSOUNDBUFFER* loop);

// A one-caster technique's frame procedure by its parts: updates before the last step go to
// `update`; the last step, once its stepMs passes lastMs, restores (`restore`, or
// Tech_RestoreSix when null) and ends the task; draws go to `draw`; the destroy message gives the
// record to `release` and then to Tech_Destroy.
struct TechScore {
  DWORD lastStep;
  DWORD lastMs;
  void (*update)(EffectScript* r, DWORD ms);
  void (*release)(EffectScript* r);
  void (*draw)(EffectScript* r);
  void (*restore)(EffectScript* r);
};
int Tech_RunScore(TaskSlot* task, UINT message, DWORD ms, const TechScore& score);

// ---- resources ----

// A sprite of the sprite folder (sharing the cached file), hidden; null when it fails to load.
ISprite* Tech_LoadHidden(const char* file);
// A texture of the texture folder, only with Direct3D; null otherwise or when it fails.
IDDSurface* Tech_LoadTexture(const char* name);
// A texture with Direct3D, a plain surface in system memory without.
IDDSurface* Tech_LoadTextureOrSurface(const char* name);

// ---- sounds and hits ----

// Plays "sound\<name>.wav" once at level k per cent of the sound-effect volume.
void Tech_PlaySound(const char* name, DWORD k = 100);
// Plays "sound\<name>.wav" looping at level k and keeps its buffer; null when it cannot play.
LPDIRECTSOUNDBUFFER Tech_HoldLoop(const char* name, DWORD k = 100);
// The held sound's level as a factor of the sound-effect volume; a null buffer is left alone.
void Tech_SetLoopLevel(LPDIRECTSOUNDBUFFER buffer, float f);
// One hit the effect shows: the battle counts it.
void Tech_Impact();
// Tests see every hit reported; null stops watching.
typedef void (*TechImpactObserver)();
void Tech_SetImpactObserver(TechImpactObserver observer);

// ---- units ----

// The sprite number the battle keeps in a unit's sprite instance (1 to 8 are the player
// characters); 0 for none.
int TechSpriteNumber(const ISprite* sprite);
// A unit's world position, (0, 0, 0) for none.
Vec3 Tech_UnitPosition(const ISprite* sprite);
// The acting caster of a one-caster technique and the main target; null when the list is short.
ISprite* Tech_Caster(const EffectScript* r);
ISprite* Tech_Target(const EffectScript* r);
// Every unit of the list (nulls passed over) in the blend at the alpha: units fading in and out.
void Tech_SetUnitsBlend(ISprite** units, DWORD n, DWORD blend, int alpha);
// The chant that opens a combination's own steps: "se107" and "se104", both casters' aria and
// element aura, the scene greyed to `grey` over 500 ms; a null caster is passed over.
void Tech_ComboChant(ISprite* acting, ISprite* partner, float grey);
// Both casters' cast motion, the chant's close.
void Tech_ComboCast(ISprite* acting, ISprite* partner);
// A move to a point keeping the current yaw, pitch and distance.
void Tech_CameraTo(DWORD ms, const Vec3& target, DWORD curve);
// The step before the last: the camera back to the battle's default and the scene colour back
// to the saved colour, both over ms.
void Tech_BackToBattle(DWORD ms);
// A combination's casters back: shown, their saved labels replayed, camera and colour easing
// back to the battle's over 300 ms.
void Tech_ComboReturn(EffectScript* r);
// A combination's last step: the casters fade in over 300 ms; once 500 ms have passed the camera
// and the units' drawing are the battle's again and it returns true (the effect ends).
bool Tech_ComboFadeIn(EffectScript* r);
// The last step of a six-argument technique: camera, colour and projection from the battle and
// the saved copies, the casters' saved labels replayed.
void Tech_RestoreSix(EffectScript* r);
