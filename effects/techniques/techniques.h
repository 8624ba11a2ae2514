// The technique effects' starters and the pieces that more than one technique shares.
#pragma once

#include "effects/techniques/protocol.h"
