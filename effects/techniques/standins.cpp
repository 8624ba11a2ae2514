// The technique effects until they are built: every direct starter left here refuses, so the
// battle performs the plain action.
#include "battle/effect_calls.h"

TaskSlot* Tech200_Start(ISprite**, int, Vec3) { return nullptr; }
TaskSlot* Tech201_Start(ISprite**, int, ISprite*) { return nullptr; }
TaskSlot* TechIceWallUnit_Start(ISprite*) { return nullptr; }
TaskSlot* TechUnitRing_Start(ISprite*) { return nullptr; }
