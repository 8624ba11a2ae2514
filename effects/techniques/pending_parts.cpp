// Stand-ins for the toolkit's lights and textured flashes until they are built: each starts
// nothing.
#include "effects/toolkit/fx.h"

ISprite* Fx_ElementLight(DWORD, float, float, float, int) { return nullptr; }
ISprite* Fx_ElementLightAtUnit(DWORD, ISprite*, int) { return nullptr; }
TaskSlot* Fx_ElementAura(float, float, float, int) { return nullptr; }
TaskSlot* Fx_ElementAuraEx(DWORD, float, float, float, int) { return nullptr; }
TaskSlot* Fx_SpawnFlashAtUnit(ISprite*, int, float, int) { return nullptr; }
TaskSlot* Fx_SpawnFlashRing24(DWORD, float, float, float, float, float, float, float, int) { return nullptr; }
TaskSlot* Fx_SpawnFlashRing6Unit(DWORD, float, float, float, float, float, float, int) { return nullptr; }
TaskSlot* Fx_SpawnFlashRing7B(float, float, float, int) { return nullptr; }
