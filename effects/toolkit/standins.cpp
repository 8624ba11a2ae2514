// Stand-ins for the effect toolkit's operations that are built later: the screen shatter starts
// nothing, flash rings and electric arcs show nothing.
#include "battle/effect_calls.h"
#include "effects/toolkit/toolkit_calls.h"

TaskSlot* FxShatter_Start(IDDSurface*) { return nullptr; }

void Fx_SpawnFlashRing(float, float, float, float, float, float, float, int) {}
void Fx_SpawnElectricArc(DWORD, float, float, float, float) {}
