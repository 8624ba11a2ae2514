// Stand-ins for the effect toolkit's operations that are built later: each starts nothing.
#include "battle/effect_calls.h"
#include "effects/toolkit/toolkit_calls.h"

TaskSlot* FxShatter_Start(IDDSurface*) { return nullptr; }
