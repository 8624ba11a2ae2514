// The technique effect table the battle starts effects through: entries 0 to 20 for effect
// ids 1 to 21, entries 21 to 41 for ids 100 to 120; an empty entry makes the battle perform the
// plain action.
#include "battle/effect_calls.h"
#include "effects/techniques/scores.h"
#include "effects/techniques/techniques.h"

TechniqueEffectEntry g_TechniqueEffectTable[TECHNIQUE_TABLE_SIZE] = {
    {nullptr, nullptr},  // 1
    {TechFlameRays_Start, nullptr},  // 2
    {nullptr, nullptr},  // 3
    {nullptr, nullptr},  // 4
    {nullptr, nullptr},  // 5
    {nullptr, nullptr},  // 6
    {nullptr, nullptr},  // 7
    {nullptr, nullptr},  // 8
    {nullptr, nullptr},  // 9
    {nullptr, nullptr},  // 10
    {nullptr, nullptr},  // 11
    {nullptr, nullptr},  // 12
    {nullptr, nullptr},  // 13
    {TechFlame_Start, nullptr},  // 14
    {nullptr, nullptr},  // 15
    {nullptr, nullptr},  // 16
    {TechAngel_Start, nullptr},  // 17
    {nullptr, nullptr},  // 18
    {nullptr, nullptr},  // 19
    {nullptr, nullptr},  // 20
    {TechArhat_Start, nullptr},  // 21
    {nullptr, nullptr},  // 100
    {nullptr, nullptr},  // 101
    {nullptr, TechSparkBurst_Start},  // 102
    {nullptr, TechTwinkleRings_Start},  // 103
    {nullptr, TechTwinColumns_Start},  // 104
    {nullptr, TechPoison_Start},  // 105
    {nullptr, TechSmoke_Start},  // 106
    {nullptr, TechFallingTwinkles_Start},  // 107
    {nullptr, TechHeart_Start},  // 108
    {nullptr, TechBlueShower_Start},  // 109
    {nullptr, nullptr},  // 110
    {nullptr, nullptr},  // 111
    {nullptr, nullptr},  // 112
    {nullptr, nullptr},  // 113
    {nullptr, nullptr},  // 114
    {nullptr, TechSmokeScreen_Start},  // 115
    {nullptr, TechFlashBurst_Start},  // 116
    {nullptr, nullptr},  // 117
    {nullptr, nullptr},  // 118
    {nullptr, TechWhiteSparkBurst_Start},  // 119
    {nullptr, nullptr},  // 120
};
