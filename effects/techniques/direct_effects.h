// The records and operations of the effects the battle starts itself (200, 201, 203); their
// starters are the battle's calls (battle/effect_calls.h).
#pragma once

#include "effects/techniques/protocol.h"

struct Tech200Record : PositionsRecord {
  Vec3 side;  // the domes and rings turn along it
};
TaskSlot* Tech200_Create(const Vec3* positions, int n, Vec3 side);
int Tech200_Frame(TaskSlot* task, UINT message, DWORD ms);

struct Tech201Record : EffectScript {
  Vec3 centre;
  DWORD longestFlight;
  DWORD flightMs[TECH_MAX_POSITIONS];
  ISprite* lights[TECH_MAX_POSITIONS];
  Vec3 positions[TECH_MAX_POSITIONS];
  DWORD count;
  Vec3 aim;
  ISprite* twinkle;  // held so that the twinkles find the file cached
};
TaskSlot* Tech201_Create(const Vec3* positions, int n, Vec3 aim);
int Tech201_Frame(TaskSlot* task, UINT message, DWORD ms);

struct TechUnitRingRecord : EffectTiming {
  ISprite* unit;
  ISprite* lights[8][16];  // 8 arms of 16
  Vec3 centre;
  float radius;
};
int TechUnitRing_Frame(TaskSlot* task, UINT message, DWORD ms);
void TechUnitRing_BuildRing(TechUnitRingRecord* r, Vec3 centre, float radius);
void TechUnitRing_UpdateRing(TechUnitRingRecord* r, DWORD now, DWORD period);
void TechUnitRing_RotateY(Vec3* out, const Vec3& v, float angle);
