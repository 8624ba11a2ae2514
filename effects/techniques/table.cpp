// The technique effect table the battle starts effects through: entries 0 to 20 for effect
// ids 1 to 21, entries 21 to 41 for ids 100 to 120; an empty entry makes the battle perform the
// plain action.
#include "battle/effect_calls.h"
#include "effects/techniques/techniques.h"

TechniqueEffectEntry g_TechniqueEffectTable[TECHNIQUE_TABLE_SIZE] = {};
