// Stand-ins for the effect toolkit's parts the techniques use that are not built yet: each
// starts nothing, so the techniques play without them. Each goes when its part arrives.
#include "effects/toolkit/fx_parts.h"

TaskSlot* Fx_SpawnFlashAtUnit(ISprite*, int, float, int) { return nullptr; }
ISprite* Fx_ElementLight(DWORD, float, float, float, int) { return nullptr; }
TaskSlot* Fx_ElementAura(float, float, float, int) { return nullptr; }
TaskSlot* Fx_ElementAuraEx(DWORD, float, float, float, int) { return nullptr; }
TaskSlot* Fx_SpawnExplosion3(float, float, float) { return nullptr; }
TaskSlot* Fx_SpawnShock(float, float, float) { return nullptr; }
TaskSlot* Fx_SpawnThunderStrike(float, float, float) { return nullptr; }
TaskSlot* Fx_SpawnFlashRing6Unit(DWORD, float, float, float, float, float, float, int) { return nullptr; }
