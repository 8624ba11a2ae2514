// Everything of the effect toolkit, for the technique effects.
#pragma once

#include "battle/effect_calls.h"
#include "effects/toolkit/fx_core.h"
#include "effects/toolkit/fx_parts.h"
#include "effects/toolkit/fx_prim.h"
#include "effects/toolkit/fx_screen.h"
#include "effects/toolkit/fx_strike.h"
#include "effects/toolkit/toolkit_calls.h"
