// The element areas (effect ids 110 to 114): one creator, frame procedure and record for five
// variants that strike every unit of a group with earth, ice, green light, fire or thunder.
#pragma once

#include "effects/techniques/protocol.h"

struct IDDSurface;

// Variants in the order their setup and run functions are numbered.
#define TECH_AREA_GREEN 1
#define TECH_AREA_ROCK 2
#define TECH_AREA_FIRE 3
#define TECH_AREA_ICE 4
#define TECH_AREA_THUNDER 5

// The head's argument words stay 0; the setup chooses runMs, the length of the run step.
struct TechElementAreaRecord : EffectScript {
  DWORD variant;
  DWORD runMs;
  DWORD wave;  // earth and ice: waves struck so far, 0 to 3
  Vec3 positions[TECH_MAX_POSITIONS];
  DWORD count;
  IDDSurface* texture;
  ISprite* preloaded[4];  // hidden, so the parts' sprite files stay cached
};
TechElementAreaRecord* TechElementAreaRecord_Init(TechElementAreaRecord* r);

// The table's starters (ids 112, 110, 113, 111, 114).
TaskSlot* TechElementArea_StartGreen(ISprite** units, int nUnits);
TaskSlot* TechElementArea_StartRock(ISprite** units, int nUnits);
TaskSlot* TechElementArea_StartFire(ISprite** units, int nUnits);
TaskSlot* TechElementArea_StartIce(ISprite** units, int nUnits);
TaskSlot* TechElementArea_StartThunder(ISprite** units, int nUnits);
// The units' positions now (the first 16; more are logged and left out), then the creator.
TaskSlot* TechElementArea_StartFromUnits(ISprite** units, int n, DWORD variant);
// Refuses while an effect runs or without a task; null for a variant outside 1 to 5.
TaskSlot* TechElementArea_Create(const Vec3* positions, int n, DWORD variant);
TaskSlot* TechElementArea_CreateGreen(const Vec3* positions, int n);
TaskSlot* TechElementArea_CreateRock(const Vec3* positions, int n);
TaskSlot* TechElementArea_CreateFire(const Vec3* positions, int n);
TaskSlot* TechElementArea_CreateIce(const Vec3* positions, int n);
TaskSlot* TechElementArea_CreateThunder(const Vec3* positions, int n);
int TechElementArea_Frame(TaskSlot* task, UINT message, DWORD ms);

// The variants' setups (step 0) and their work on every update of the run step.
int TechElementArea_Setup1(TechElementAreaRecord* r);
int TechElementArea_Setup2(TechElementAreaRecord* r);
int TechElementArea_Setup3(TechElementAreaRecord* r);
int TechElementArea_Setup4(TechElementAreaRecord* r);
int TechElementArea_Setup5(TechElementAreaRecord* r);
void TechElementArea_Run1(TechElementAreaRecord* r, DWORD stepMs, DWORD ms);
void TechElementArea_Run2(TechElementAreaRecord* r, DWORD stepMs, DWORD ms);
void TechElementArea_Run3(TechElementAreaRecord* r, DWORD stepMs, DWORD ms);
void TechElementArea_Run4(TechElementAreaRecord* r, DWORD stepMs, DWORD ms);
void TechElementArea_Run5(TechElementAreaRecord* r, DWORD stepMs, DWORD ms);
