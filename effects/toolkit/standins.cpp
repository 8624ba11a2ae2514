// Stand-ins for the effect toolkit's operations until the toolkit is built: no effect starts.
#include "effects/toolkit/toolkit_calls.h"

TaskSlot* FxShatter_Start(IDDSurface*) { return nullptr; }
