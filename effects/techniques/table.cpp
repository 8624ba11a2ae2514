// The technique effect table the battle starts effects through: entries 0 to 20 for effect
// ids 1 to 21, entries 21 to 41 for ids 100 to 120; an empty entry makes the battle perform the
// plain action.
#include "battle/effect_calls.h"
#include "effects/techniques/techniques.h"

TechniqueEffectEntry g_TechniqueEffectTable[TECHNIQUE_TABLE_SIZE] = {
    {Tech01_Start, nullptr},         // 1 light burst
    {nullptr, nullptr},              // 2
    {nullptr, nullptr},              // 3
    {Tech04_Start, nullptr},         // 4 electric burst
    {Tech05_Start, nullptr},         // 5 thunderstorm
    {nullptr, nullptr},              // 6
    {nullptr, nullptr},              // 7
    {nullptr, nullptr},              // 8
    {Tech09_Start, nullptr},         // 9 crimson burst
    {nullptr, nullptr},              // 10
    {nullptr, nullptr},              // 11
    {TechSparkBolt_Start, nullptr},  // 12 spark bolt
    {Tech13_Start, nullptr},         // 13 radiant blast
    // The rest, ids 14 to 21 and 100 to 120, stay empty until their effects are built.
};
