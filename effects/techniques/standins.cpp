// The technique effects until they are built: every table entry is empty and every direct
// starter refuses, so the battle performs the plain action.
#include "battle/effect_calls.h"

TechniqueEffectEntry g_TechniqueEffectTable[TECHNIQUE_TABLE_SIZE] = {};

TaskSlot* Tech200_Start(ISprite**, int, Vec3) { return nullptr; }
TaskSlot* Tech201_Start(ISprite**, int, ISprite*) { return nullptr; }
TaskSlot* TechIceWallUnit_Start(ISprite*) { return nullptr; }
TaskSlot* TechUnitRing_Start(ISprite*) { return nullptr; }
TaskSlot* TechSpellHit_Start(float, float, float, int) { return nullptr; }
void Fx_HitSparkAtUnit(ISprite*, int) {}
