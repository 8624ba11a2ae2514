// The technique effect table until the techniques are built: every entry is empty, so the
// battle performs the plain action.
#include "battle/effect_calls.h"

TechniqueEffectEntry g_TechniqueEffectTable[TECHNIQUE_TABLE_SIZE] = {};
