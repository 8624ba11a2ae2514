// The technique effect table the battle starts effects through: entries 0 to 20 for effect
// ids 1 to 21, entries 21 to 41 for ids 100 to 120; an empty entry makes the battle perform the
// plain action.
#include "battle/effect_calls.h"
#include "effects/techniques/another_dimension.h"
#include "effects/techniques/chaotic_gate.h"
#include "effects/techniques/element_areas.h"
#include "effects/techniques/eternal_flame.h"
#include "effects/techniques/ice_pillars.h"
#include "effects/techniques/ice_walls.h"
#include "effects/techniques/meteo_strike.h"
#include "effects/techniques/rush.h"
#include "effects/techniques/scores.h"
#include "effects/techniques/techniques.h"
#include "effects/techniques/thousand_ray.h"
#include "effects/techniques/war_machine.h"

TechniqueEffectEntry g_TechniqueEffectTable[TECHNIQUE_TABLE_SIZE] = {
    {Tech01_Start, nullptr},         // 1 light burst
    {TechFlameRays_Start, nullptr},  // 2 flame rays
    {TechIceTrail_Start, nullptr},   // 3 ice trail
    {Tech04_Start, nullptr},         // 4 electric burst
    {Tech05_Start, nullptr},         // 5 thunderstorm
    {TechMeteoStrike_Start, nullptr},   // 6 meteo strike
    {TechThousandRay_Start, nullptr},   // 7 thousand ray
    {TechEternalFlame_Start, nullptr},  // 8 eternal flame
    {Tech09_Start, nullptr},         // 9 crimson burst
    {TechIceField_Start, nullptr},   // 10 ice field
    {TechWarpRush_Start, nullptr},   // 11 warp rush
    {TechSparkBolt_Start, nullptr},  // 12 spark bolt
    {Tech13_Start, nullptr},         // 13 radiant blast
    {TechFlame_Start, nullptr},      // 14 flame
    {TechJuggle_Start, nullptr},     // 15 juggle
    {TechMonsterStrike_Start, nullptr}, // 16 monster strike
    {TechAngel_Start, nullptr},      // 17 angel
    {TechWarMachine_Start, nullptr}, // 18 war machine
    {TechChaoticGate_Start, nullptr},  // 19 chaotic gate
    {TechAnotherDimension_Start, nullptr},  // 20 another dimension
    {TechArhat_Start, nullptr},      // 21 arhat
    {nullptr, TechTwinkleSpiral_Start},  // 100 twinkle spiral
    {nullptr, TechSpiralPop_Start},  // 101 spiral pop
    {nullptr, TechSparkBurst_Start}, // 102 spark burst
    {nullptr, TechTwinkleRings_Start}, // 103 twinkle rings
    {nullptr, TechTwinColumns_Start}, // 104 twin columns
    {nullptr, TechPoison_Start},     // 105 poison
    {nullptr, TechSmoke_Start},      // 106 smoke
    {nullptr, TechFallingTwinkles_Start}, // 107 falling twinkles
    {nullptr, TechHeart_Start},      // 108 hearts
    {nullptr, TechBlueShower_Start}, // 109 blue shower
    {nullptr, TechElementArea_StartRock},  // 110 earth area
    {nullptr, TechElementArea_StartIce},  // 111 ice area
    {nullptr, TechElementArea_StartGreen},  // 112 green light area
    {nullptr, TechElementArea_StartFire},  // 113 fire area
    {nullptr, TechElementArea_StartThunder},  // 114 thunder area
    {nullptr, TechSmokeScreen_Start}, // 115 smoke screen
    {nullptr, TechFlashBurst_Start}, // 116 flash burst
    {nullptr, TechIceWall_Start},    // 117 ice wall
    {nullptr, TechRockWall_Start},   // 118 rock wall
    {nullptr, TechWhiteSparkBurst_Start}, // 119 white spark burst
    {nullptr, TechRisingSpiral_Start},  // 120 rising spiral
};
